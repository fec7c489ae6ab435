//! AnyBitPattern under the real compiler: any layout, generic or not, and
//! unions; every derive also gives Zeroable, and values read from any bytes.
//! The programs that must not compile are in `tests/ui/anybitpattern`.

#![allow(dead_code)]

use core::mem::size_of;

use flatcast::{cast_slice, try_read_from_bytes, AnyBitPattern, CheckedBitPattern, Zeroable};

// No repr, generic: padding and field order are the compiler's business.
#[derive(Clone, Copy, Debug, PartialEq, AnyBitPattern)]
struct Sample<T> {
    left: T,
    right: T,
    gain: f32,
}

#[derive(Clone, Copy, Debug, PartialEq, AnyBitPattern)]
#[repr(C)]
struct Padded {
    a: u8,
    b: u32,
}

#[derive(Clone, Copy, AnyBitPattern)]
#[repr(C)]
union Bits {
    int: u32,
    float: f32,
}

#[derive(Clone, Copy, AnyBitPattern)]
union Either<A: Copy, B: Copy> {
    a: A,
    b: B,
}

fn assert_any_bit_pattern<T: AnyBitPattern>() {}
fn assert_checked<T: CheckedBitPattern>() {}

#[test]
fn derived_types_are_zeroable() {
    assert_eq!(Sample::<u16>::zeroed(), Sample { left: 0, right: 0, gain: 0.0 });
    assert_eq!(Padded::zeroed(), Padded { a: 0, b: 0 });
    // SAFETY: every field of these unions is valid for any bits.
    unsafe {
        assert_eq!(Bits::zeroed().int, 0);
        assert_eq!(Either::<u64, [u8; 3]>::zeroed().a, 0);
    }
}

#[test]
fn values_read_from_any_bytes() {
    assert_any_bit_pattern::<Sample<i64>>();
    assert_any_bit_pattern::<Either<f64, u8>>();
    // The runtime's blanket impl makes each of them checked as well.
    assert_checked::<Padded>();

    let bytes = [0xFFu8; 8];
    let padded: Padded = try_read_from_bytes(&bytes).unwrap();
    assert_eq!(padded, Padded { a: 0xFF, b: u32::MAX });

    let sample: Sample<u16> = try_read_from_bytes(&[1u8; 8]).unwrap();
    assert_eq!((sample.left, sample.right), (0x0101, 0x0101));
    assert_eq!(size_of::<Sample<u16>>(), 8);

    let words = [1.5f32.to_bits(), 7];
    let unions: &[Bits] = cast_slice(&words[..]);
    // SAFETY: every field of `Bits` is valid for any bits.
    unsafe {
        assert_eq!(unions[0].float, 1.5);
        assert_eq!(unions[1].int, 7);
    }
}

#[test]
fn compile_fail() {
    trybuild::TestCases::new().compile_fail("tests/ui/anybitpattern/*.rs");
}
