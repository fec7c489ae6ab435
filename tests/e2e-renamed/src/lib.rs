//! A crate that reaches the runtime library only as `fc`, a dependency
//! renamed in Cargo.toml, or through a re-export of it (`crate::runtime`):
//! every item names the path with `#[flatcast(crate = "...")]`, and the
//! types that CheckedBitPattern generates carry it on to their own derives.
//! No `::flatcast` path resolves in this crate, so an emitted path that
//! ignored the attribute would not compile.
#![deny(warnings)]
#![allow(dead_code)]

use core::marker::PhantomData;

use fc::{
    AnyBitPattern, ByteEq, ByteHash, CheckedBitPattern, Contiguous, NoUninit, Pod,
    TransparentWrapper, Zeroable,
};

/// The runtime library re-exported under a path of this crate.
pub mod runtime {
    pub use fc::*;
}

#[derive(Clone, Copy, Debug, Pod, Zeroable, ByteEq, ByteHash)]
#[repr(C)]
#[flatcast(crate = "fc")]
pub struct Point {
    pub x: i16,
    pub y: i16,
}

#[derive(Clone, Copy, AnyBitPattern)]
#[repr(C)]
#[flatcast(crate = "fc")]
pub union Word {
    pub value: u16,
    pub bytes: [u8; 2],
}

#[derive(Clone, Copy, Zeroable)]
#[zeroable(bound = "")]
#[repr(C)]
#[flatcast(crate = "crate::runtime")]
pub struct Slot<T> {
    pub value: u8,
    pub marker: PhantomData<T>,
}

#[derive(TransparentWrapper)]
#[repr(transparent)]
#[flatcast(crate = "fc")]
pub struct Meters(pub f32);

#[derive(Clone, Copy, Debug, CheckedBitPattern)]
#[repr(C)]
#[flatcast(crate = "fc")]
pub struct Flags {
    pub on: bool,
    pub code: u8,
}

#[derive(Clone, Copy, Debug, PartialEq, NoUninit, CheckedBitPattern, Contiguous)]
#[repr(u8)]
#[flatcast(crate = "fc")]
pub enum Digit {
    Zero,
    One,
    Two,
}

// An enum with fields in each of its three layouts: the bit-pattern types,
// the payload union and the per-variant structs all derive through `fc`.
#[derive(Clone, Copy, Debug, NoUninit, CheckedBitPattern)]
#[repr(u8)]
#[flatcast(crate = "fc")]
pub enum IntegerLayout {
    Flag(bool),
    Pair { a: u8 },
}

#[derive(Clone, Copy, Debug, CheckedBitPattern)]
#[repr(C)]
#[flatcast(crate = "crate::runtime")]
pub enum CLayout {
    Flag(bool),
    Empty,
}

#[derive(Clone, Copy, Debug, CheckedBitPattern)]
#[repr(C, u8)]
#[flatcast(crate = "fc")]
pub enum CWithTag {
    Flag(bool),
    Byte(u8),
}

#[derive(Clone, Copy, Debug, CheckedBitPattern)]
#[repr(transparent)]
#[flatcast(crate = "fc")]
pub enum Single {
    Flag(bool),
}

#[cfg(test)]
mod tests {
    use super::*;
    use fc::checked::try_read_from_bytes as checked_read;
    use fc::{bytes_of, try_read_from_bytes};

    #[test]
    fn the_derived_traits_work_under_the_renamed_path() {
        let point: Point = try_read_from_bytes(&[1, 0, 2, 0]).unwrap();
        assert_eq!((point.x, point.y), (1, 2));
        assert!(point == Point { x: 1, y: 2 });
        assert_eq!(unsafe { Word::zeroed().value }, 0);
        assert_eq!(Slot::<String>::zeroed().value, 0);
        assert_eq!(Meters::wrap_ref(&1.5).0, 1.5);

        assert!(checked_read::<Flags>(&[1, 7]).is_ok());
        assert!(checked_read::<Flags>(&[2, 7]).is_err());
        assert_eq!(Digit::from_integer(1), Some(Digit::One));
        assert!(checked_read::<Digit>(&[3]).is_err());

        assert!(matches!(checked_read::<IntegerLayout>(&[0, 1]), Ok(IntegerLayout::Flag(true))));
        assert!(checked_read::<IntegerLayout>(&[0, 2]).is_err());
        assert!(checked_read::<IntegerLayout>(&[1, 2]).is_ok());
        assert_eq!(bytes_of(&IntegerLayout::Pair { a: 9 }), &[1, 9]);

        // A C tag as wide as a C `int`, then the payload.
        let mut bytes = [0u8; 8];
        assert!(matches!(checked_read::<CLayout>(&bytes), Ok(CLayout::Flag(false))));
        bytes[4] = 2;
        assert!(checked_read::<CLayout>(&bytes).is_err());
        bytes[0] = 1;
        assert!(matches!(checked_read::<CLayout>(&bytes), Ok(CLayout::Empty)));
        bytes[0] = 2;
        assert!(checked_read::<CLayout>(&bytes).is_err());

        assert!(checked_read::<CWithTag>(&[0, 2]).is_err());
        assert!(checked_read::<CWithTag>(&[1, 2]).is_ok());
        assert!(checked_read::<CWithTag>(&[2, 2]).is_err());
        assert!(checked_read::<Single>(&[1]).is_ok());
        assert!(checked_read::<Single>(&[2]).is_err());
    }
}
