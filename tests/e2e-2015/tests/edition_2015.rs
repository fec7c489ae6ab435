//! `async`, `await`, `try` and `dyn` are names in edition 2015: fields,
//! variants, type parameters, a crate path segment and local variables are
//! called so here, and every derive takes them; `dyn` still begins a trait
//! object where a type stands.
#![allow(dead_code, non_camel_case_types)]

extern crate flatcast;

use flatcast::{
    AnyBitPattern, ByteEq, ByteHash, CheckedBitPattern, Contiguous, NoUninit, Pod,
    TransparentWrapper, Zeroable,
};
use std::marker::PhantomData;

mod try {
    pub use flatcast::*;
}

#[derive(Clone, Copy, Pod, Zeroable, ByteEq, ByteHash)]
#[repr(C)]
#[flatcast(crate = "try")]
struct Words {
    async: u32,
    await: u32,
    try: u32,
    dyn: u32,
}

#[derive(Clone, Copy, Debug, PartialEq, Contiguous, CheckedBitPattern, NoUninit)]
#[repr(u8)]
enum Word {
    async,
    await,
    try,
    dyn,
}

#[derive(Clone, Copy, AnyBitPattern)]
#[repr(C)]
struct Params<async: Copy, dyn: Copy> {
    a: async,
    b: PhantomData<dyn>,
}

#[derive(Clone, Copy, NoUninit, ByteEq)]
#[repr(u8)]
enum Tagged {
    First(u8) = {
        let async = 1;
        let await = async + 1;
        await
    },
    Second(u8),
}

#[derive(TransparentWrapper)]
#[repr(transparent)]
struct Callback(Box<dyn Fn(u8) -> u8>);

#[test]
fn later_keywords_are_names() {
    let words = Words {
        async: 1,
        await: 2,
        try: 3,
        dyn: 4,
    };
    assert!(words == words);
    assert!(words != Words::zeroed());
    assert_eq!(try::bytes_of(&words).len(), 16);

    assert_eq!(Word::from_integer(3), Some(Word::dyn));
    assert_eq!(Word::await.into_integer(), 1);
    assert!(flatcast::checked::try_cast::<u8, Word>(4).is_err());

    assert_eq!(Params::<u8, u16>::zeroed().a, 0);

    assert_eq!(flatcast::bytes_of(&Tagged::First(5)), &[2, 5]);
    assert!(Tagged::Second(1) == Tagged::Second(1));

    let callback = Callback::wrap(Box::new(|x| x + 1));
    assert_eq!((Callback::peel_ref(&callback))(1), 2);
}
