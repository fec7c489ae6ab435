//! Every derive and every helper attribute in use, as a user writes them.
//! The compiler accepts a helper attribute only where a derive on the item
//! registers it, so this file compiling proves that each derive registers
//! its attributes, and that the C++ library accepts each input.
#![allow(dead_code)]

use core::marker::PhantomData;

use flatcast::{
    AnyBitPattern, ByteEq, ByteHash, CheckedBitPattern, Contiguous, NoUninit, Pod,
    TransparentWrapper, Zeroable,
};

#[derive(Clone, Copy, Pod, Zeroable)]
#[repr(C)]
#[flatcast(crate = "::flatcast")]
struct Pair {
    a: u16,
    b: u16,
}

#[derive(Clone, Copy, AnyBitPattern)]
#[repr(C)]
#[flatcast(crate = "::flatcast")]
union Word {
    word: u32,
    bytes: [u8; 4],
}

#[derive(Clone, Copy, Zeroable)]
#[zeroable(bound = "")]
#[flatcast(crate = "::flatcast")]
#[repr(C)]
struct Holder<T> {
    marker: PhantomData<T>,
    value: u32,
}

#[derive(Clone, Copy, NoUninit)]
#[repr(u8)]
#[flatcast(crate = "::flatcast")]
enum Level {
    Low = 1,
    High = 2,
}

#[derive(Clone, Copy, CheckedBitPattern)]
#[repr(C)]
struct Flag {
    on: bool,
    code: u8,
}

#[derive(TransparentWrapper)]
#[repr(transparent)]
#[transparent(u32)]
#[flatcast(crate = "::flatcast")]
struct Id {
    value: u32,
    marker: PhantomData<()>,
}

#[derive(Clone, Copy, Contiguous)]
#[repr(u8)]
enum Digit {
    Zero,
    One,
    Two,
}

#[derive(Clone, Copy, Pod, Zeroable, ByteEq, ByteHash)]
#[repr(C)]
struct Color {
    r#type: u8,
    rgb: [u8; 3],
}

// Items from a declarative macro reach the derives with invisible groups
// around substituted fragments (an empty one for an empty `$vis`) and with
// `$crate` paths.
macro_rules! generated {
    ($vis:vis, $field:ty, $len:expr) => {
        #[derive(Clone, Copy, Pod, Zeroable)]
        #[repr(C)]
        $vis struct Generated {
            value: $field,
            tail: [u8; $len],
            pair: $crate::Pair,
        }
    };
}

generated!(, u32, 4);

#[test]
fn every_derive_and_helper_attribute_is_registered() {
    let pair = Pair { a: 1, b: 2 };
    let values = (
        pair,
        Word { word: 0 },
        Holder::<String> { marker: PhantomData, value: 3 },
        Level::High,
        Flag { on: true, code: 4 },
        Id { value: 5, marker: PhantomData },
        Digit::Two,
        Color { r#type: 6, rgb: [7, 8, 9] },
        Generated { value: 10, tail: [0; 4], pair },
    );
    assert_eq!(values.0.b, 2);
}
