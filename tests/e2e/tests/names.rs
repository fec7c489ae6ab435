//! The emitted code among the names of the user's code: a generic parameter
//! named like the one of ByteHash's methods, field types that name `Self`,
//! and a module whose own items take every bare name that the emitted code
//! could otherwise use (the standard macros, `Option` and its variants, the
//! `Clone` and `Copy` derives).
#![allow(dead_code)]

use core::marker::PhantomData;
use std::collections::hash_map::DefaultHasher;
use std::hash::{Hash, Hasher};

use flatcast::checked::try_read_from_bytes as checked_read;
use flatcast::{
    bytes_of, ByteEq, ByteHash, CheckedBitPattern, Contiguous, NoUninit, Pod, TransparentWrapper,
    Zeroable,
};

fn hash_of<T: Hash>(value: &T) -> u64 {
    let mut hasher = DefaultHasher::new();
    value.hash(&mut hasher);
    hasher.finish()
}

// ---------------------------------------------------------------------------
// Generic parameters named like the hashing methods' own

#[derive(Clone, Copy, Pod, Zeroable, ByteEq, ByteHash)]
#[repr(transparent)]
struct Header<H: Pod>(H);

#[derive(Clone, Copy, Pod, Zeroable, ByteEq, ByteHash)]
#[repr(transparent)]
struct Table<H: Pod, const H1: usize>([H; H1]);

#[test]
fn hashing_beside_a_parameter_named_h() {
    assert_eq!(hash_of(&Header(7u32)), hash_of(&Header(7u32)));
    assert!(Header(1u8) != Header(2u8));
    let table = Table([1u16, 2]);
    let mut hasher = DefaultHasher::new();
    u8::hash_slice(bytes_of(&table), &mut hasher);
    assert_eq!(hash_of(&table), hasher.finish());
}

// ---------------------------------------------------------------------------
// Field types that name `Self`

#[derive(Zeroable)]
#[repr(C)]
struct Node<T> {
    value: T,
    marker: PhantomData<Self>,
    next: *const Self,
}

// The custom bound makes the field types bounds of the impl, and of the
// per-field checks.
#[derive(Zeroable)]
#[zeroable(bound = "")]
#[repr(C)]
struct Unbounded<T> {
    marker: PhantomData<T>,
    next: *const Self,
}

#[derive(Clone, Copy, Pod, Zeroable)]
#[repr(C)]
struct Linked {
    value: u32,
    previous: PhantomData<*const Self>,
}

#[derive(Clone, Copy, CheckedBitPattern)]
#[repr(C)]
struct Marked {
    on: bool,
    marker: PhantomData<Self>,
}

#[derive(Clone, Copy, NoUninit, CheckedBitPattern)]
#[repr(u8)]
enum Chain {
    Link(bool, PhantomData<Self>),
    End(u8),
}

#[derive(TransparentWrapper)]
#[repr(transparent)]
#[transparent(T)]
struct Labelled<T> {
    value: T,
    marker: PhantomData<Self>,
}

#[test]
fn fields_naming_self() {
    let node = Node::<u64>::zeroed();
    assert!(node.next.is_null() && node.value == 0);
    assert!(Unbounded::<String>::zeroed().next.is_null());
    assert_eq!(bytes_of(&Linked { value: 3, previous: PhantomData }), &3u32.to_ne_bytes());
    assert!(checked_read::<Marked>(&[1]).is_ok());
    assert!(checked_read::<Marked>(&[2]).is_err());
    assert!(checked_read::<Chain>(&[0, 1]).is_ok());
    assert!(checked_read::<Chain>(&[0, 2]).is_err());
    assert_eq!(bytes_of(&Chain::Link(true, PhantomData)), &[0, 1]);
    assert_eq!(Labelled::<u8>::wrap_ref(&4).value, 4);
}

// ---------------------------------------------------------------------------
// A module whose items take the bare names

mod taken {
    #![allow(unused_macros, unused_imports)]

    use flatcast::{CheckedBitPattern, Contiguous, NoUninit, Pod, Zeroable};

    // Each of these fails the build if the emitted code reached it.
    macro_rules! assert {
        ($($tokens:tt)*) => {
            compile_error!("the emitted code used the module's `assert`")
        };
    }
    macro_rules! matches {
        ($($tokens:tt)*) => {
            compile_error!("the emitted code used the module's `matches`")
        };
    }
    macro_rules! Clone {
        ($($tokens:tt)*) => {};
    }
    macro_rules! Copy {
        ($($tokens:tt)*) => {};
    }

    /// Takes `Option` from the prelude.
    pub struct Option;

    /// Its variants take `None` and `Some`, through the glob import.
    #[derive(
        ::core::clone::Clone,
        ::core::marker::Copy,
        Debug,
        PartialEq,
        NoUninit,
        CheckedBitPattern,
        Contiguous,
    )]
    #[repr(u8)]
    pub enum Fill {
        None,
        Some,
        All,
    }
    use Fill::*;

    /// A padding assertion (`assert`).
    #[derive(::core::clone::Clone, ::core::marker::Copy, Pod, Zeroable)]
    #[repr(C)]
    pub struct Pair {
        pub a: u16,
        pub b: u16,
    }

    /// A validity test of values with a gap (`matches`).
    #[derive(::core::clone::Clone, ::core::marker::Copy, Debug, CheckedBitPattern)]
    #[repr(u8)]
    pub enum Sparse {
        One = 1,
        Four = 4,
    }

    /// A generated bit-pattern type (its `Clone` and `Copy` derives).
    #[derive(::core::clone::Clone, ::core::marker::Copy, CheckedBitPattern)]
    #[repr(C)]
    pub struct Flags {
        pub fill: Fill,
        pub on: bool,
    }
}

#[test]
fn names_taken_in_the_items_module() {
    use taken::{Fill, Flags, Pair, Sparse};

    assert_eq!(Fill::from_integer(1), Some(Fill::Some));
    assert_eq!(Fill::from_integer(3), None);
    assert_eq!(bytes_of(&Pair { a: 1, b: 2 }).len(), 4);
    assert!(checked_read::<Sparse>(&[4]).is_ok());
    assert!(checked_read::<Sparse>(&[2]).is_err());
    assert!(checked_read::<Flags>(&[2, 1]).is_ok());
    assert!(checked_read::<Flags>(&[3, 1]).is_err());
}
