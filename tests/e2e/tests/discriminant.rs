//! The companion enum that sizes the tag of an enum with fields, under the
//! real compiler: it copies the variants' documentation and lint levels, and
//! nothing else, so a helper attribute of another derive on a variant does
//! not follow it where that derive's attributes are not in scope, while a
//! lint level that the variant's discriminant needs does.

#![allow(dead_code)]

use flatcast::checked::try_cast;
use flatcast::{bytes_of, CheckedBitPattern, NoUninit};

#[derive(Clone, Copy, Debug, Default, PartialEq, CheckedBitPattern)]
#[repr(C)]
enum WithDefault {
    /// The default.
    #[default]
    Empty,
    Full(u8),
}

#[test]
fn helper_attributes_of_other_derives_stay_on_the_item() {
    assert_eq!(WithDefault::default(), WithDefault::Empty);
    let tag = core::mem::size_of::<core::ffi::c_int>();
    let mut bytes = [0u8; core::mem::size_of::<WithDefault>()];
    bytes[..tag].copy_from_slice(&1i32.to_ne_bytes()[..tag]);
    bytes[tag] = 7;
    assert_eq!(try_cast::<_, WithDefault>(bytes), Ok(WithDefault::Full(7)));
}

/// `0xFF` is out of range for `i8` and wraps to -1 where the lint allows it.
#[derive(Clone, Copy, NoUninit)]
#[repr(i8)]
enum Wrapped {
    #[allow(overflowing_literals)]
    Top(i8) = 0xFF,
    Next(i8),
}

#[test]
fn lint_levels_go_with_the_discriminant() {
    assert_eq!(bytes_of(&Wrapped::Top(3)), &[0xFF, 3]);
    assert_eq!(bytes_of(&Wrapped::Next(4)), &[0, 4]);
}
