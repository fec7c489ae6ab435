//! The nine derives on public items of every shape, in a crate that denies
//! every warning and every missing doc: the code they emit, and the types
//! that CheckedBitPattern generates beside the items (which carry the items'
//! visibility), must not draw a lint of their own. That this crate compiles
//! is the test; the tests below check that the items work.
#![deny(warnings, missing_docs)]

use core::marker::PhantomData;

use flatcast::{
    AnyBitPattern, ByteEq, ByteHash, CheckedBitPattern, Contiguous, NoUninit, Pod,
    TransparentWrapper, Zeroable,
};

/// A struct with named fields.
#[derive(Clone, Copy, Debug, Pod, Zeroable, ByteEq, ByteHash)]
#[repr(C)]
pub struct Point {
    /// Across.
    pub x: i32,
    /// Down.
    pub y: i32,
}

/// A tuple struct with a field that not every bit pattern fills.
#[derive(Clone, Copy, Debug, NoUninit, CheckedBitPattern, ByteEq, ByteHash)]
#[repr(C)]
pub struct Flagged(pub bool, pub u8);

/// A unit struct.
#[derive(Clone, Copy, Debug, Zeroable, NoUninit, CheckedBitPattern, ByteEq, ByteHash)]
#[repr(C)]
pub struct Nothing;

/// A generic wrapper.
#[derive(Clone, Copy, Debug, Pod, Zeroable, TransparentWrapper, ByteEq, ByteHash)]
#[repr(transparent)]
pub struct Wrapper<T: Pod>(pub T);

/// A wrapper with a marker beside the wrapped field.
#[derive(TransparentWrapper)]
#[repr(transparent)]
#[transparent(u64)]
pub struct Tagged<T> {
    /// The value.
    pub value: u64,
    /// What the value stands for.
    pub marker: PhantomData<T>,
}

/// A union.
#[derive(Clone, Copy, AnyBitPattern)]
#[repr(C)]
pub union Word {
    /// As one number.
    pub value: u32,
    /// As bytes.
    pub bytes: [u8; 4],
}

/// Zeroable for every `T`, through a custom bound.
#[derive(Clone, Copy, Zeroable)]
#[zeroable(bound = "")]
#[repr(C)]
pub struct Slot<T> {
    /// The slot's contents.
    pub value: u32,
    /// What the slot holds.
    pub marker: PhantomData<T>,
}

/// A fieldless enum.
#[derive(
    Clone, Copy, Debug, Zeroable, NoUninit, CheckedBitPattern, Contiguous, ByteEq, ByteHash,
)]
#[repr(u8)]
pub enum Level {
    /// The least.
    Low,
    /// Between.
    Middle,
    /// The most.
    High,
}

/// An enum with fields and an integer layout.
#[derive(Clone, Copy, Debug, Zeroable, NoUninit, CheckedBitPattern)]
#[repr(u8)]
pub enum Shape {
    /// A dot.
    Dot(u8),
    /// A line.
    Line {
        /// How long it is.
        length: u8,
    },
}

/// An enum with fields and the C layout.
#[derive(Clone, Copy, Debug, Zeroable, NoUninit, CheckedBitPattern)]
#[repr(C)]
pub enum Reading {
    /// A count.
    Count(u32),
    /// A level.
    Level(i32),
}

/// An enum with fields, the C layout and an integer tag.
#[derive(Clone, Copy, Debug, Zeroable, NoUninit, CheckedBitPattern)]
#[repr(C, u8)]
pub enum Toggle {
    /// Off, with a reason.
    Off(u8),
    /// On, and how bright.
    On(u8),
}

/// A transparent enum of one variant.
#[derive(Clone, Copy, Debug, NoUninit, CheckedBitPattern)]
#[repr(transparent)]
pub enum Code {
    /// The only variant.
    Value(u16),
}

/// Items visible in the crate alone get the same treatment.
#[derive(Clone, Copy, Debug, NoUninit, CheckedBitPattern)]
#[repr(u8)]
pub(crate) enum Internal {
    /// One.
    One(u8),
    /// Two.
    Two(u8),
}

/// The bytes of a value of the crate's own enum, and its field read back.
pub fn internal_round_trip(second: bool, value: u8) -> ([u8; 2], u8) {
    let internal = if second {
        Internal::Two(value)
    } else {
        Internal::One(value)
    };
    let bytes = flatcast::bytes_of(&internal);
    let (Internal::One(read) | Internal::Two(read)) = internal;
    ([bytes[0], bytes[1]], read)
}

#[cfg(test)]
mod tests {
    use super::*;
    use flatcast::checked::try_read_from_bytes as checked_read;
    use flatcast::{bytes_of, try_read_from_bytes};

    #[test]
    fn the_items_work() {
        let point: Point = try_read_from_bytes(&[1, 0, 0, 0, 2, 0, 0, 0]).unwrap();
        assert_eq!((point.x, point.y), (1, 2));
        assert!(point == Point { x: 1, y: 2 });

        assert!(checked_read::<Flagged>(&[1, 9]).is_ok());
        assert!(checked_read::<Flagged>(&[2, 9]).is_err());
        assert!(checked_read::<Nothing>(&[]).is_ok());

        assert_eq!(Wrapper::wrap_ref(&5u16).0, 5);
        assert_eq!(Tagged::<()>::wrap_ref(&9).value, 9);
        assert_eq!(unsafe { Word::zeroed().value }, 0);
        assert_eq!(Slot::<String>::zeroed().value, 0);

        assert_eq!(Level::from_integer(2), Some(Level::High));
        assert_eq!(bytes_of(&Level::Middle), &[1]);

        assert!(checked_read::<Shape>(&[1, 4]).is_ok());
        assert!(checked_read::<Shape>(&[2, 4]).is_err());
        assert!(checked_read::<Reading>(&[1, 0, 0, 0, 7, 0, 0, 0]).is_ok());
        assert!(checked_read::<Reading>(&[2, 0, 0, 0, 7, 0, 0, 0]).is_err());
        assert!(checked_read::<Toggle>(&[1, 3]).is_ok());
        assert!(checked_read::<Toggle>(&[2, 3]).is_err());
        assert!(checked_read::<Code>(&[3, 0]).is_ok());
        assert_eq!(internal_round_trip(true, 4), ([1, 4], 4));
        assert_eq!(internal_round_trip(false, 5), ([0, 5], 5));
    }
}
