//! `gen`, which only the 2024 edition reserves, is a name in this crate's
//! edition (2021): a field, a variant, a type parameter and a segment of the
//! crate path are called `gen`, and every derive takes them. The edition-2015
//! words are in the `flatcast-e2e-2015` crate.
#![allow(dead_code, non_camel_case_types)]

use flatcast::{
    AnyBitPattern, ByteEq, ByteHash, CheckedBitPattern, Contiguous, NoUninit, Pod,
    TransparentWrapper, Zeroable,
};

mod gen {
    pub use flatcast::*;
}

#[derive(Clone, Copy, Pod, Zeroable, ByteEq, ByteHash)]
#[repr(C)]
#[flatcast(crate = "gen")]
struct Generated {
    gen: u32,
}

#[derive(Clone, Copy, Debug, PartialEq, Contiguous, CheckedBitPattern, NoUninit)]
#[repr(u8)]
enum Phase {
    gen,
    Run,
}

#[derive(Clone, Copy, AnyBitPattern)]
#[repr(C)]
struct Holder<gen: Copy> {
    gen: gen,
}

#[derive(TransparentWrapper)]
#[repr(transparent)]
struct Wrapper<gen>(gen);

#[test]
fn gen_is_a_name() {
    assert!(Generated { gen: 5 } == Generated { gen: 5 });
    assert_eq!(gen::bytes_of(&Generated { gen: 1 }).len(), 4);
    assert_eq!(Phase::from_integer(0), Some(Phase::gen));
    assert_eq!(Phase::Run.into_integer(), 1);
    assert!(flatcast::checked::try_cast::<u8, Phase>(2).is_err());
    assert_eq!(Holder::<u16>::zeroed().gen, 0);
    assert_eq!(Wrapper::peel(Wrapper::wrap(3u8)), 3);
}
