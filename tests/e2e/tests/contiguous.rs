//! Contiguous through the real compiler: every integer of the enum's type
//! converts to exactly the variant it represents, the variants convert back,
//! and the range constants agree; the programs in `tests/ui/contiguous` must
//! not compile.
//!
//! Warnings are errors here: the emitted items must not trip a lint in a
//! crate that denies them.
#![deny(warnings)]

use core::fmt::Debug;

use flatcast::Contiguous;

#[derive(Clone, Copy, Debug, PartialEq, Eq, Contiguous)]
#[repr(u8)]
enum Level {
    Low,
    Mid,
    High,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq, Contiguous)]
#[repr(i8)]
enum Offset {
    MinusTwo = -2,
    MinusOne,
    Zero,
    PlusOne,
}

/// Declared out of order, off zero, in a wider type.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Contiguous)]
#[repr(u16)]
enum Shuffled {
    Twelve = 12,
    Ten = 10,
    Eleven = 0xB,
}

/// The ends of a type's range.
#[derive(Clone, Copy, Debug, PartialEq, Eq, Contiguous)]
#[repr(i8)]
enum Bottom {
    Min = -128,
    Next,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq, Contiguous)]
#[repr(u8)]
enum Top {
    BeforeMax = 254,
    Max,
}

#[derive(Clone, Copy, Debug, PartialEq, Eq, Contiguous)]
#[repr(i64, align(8))]
enum Single {
    Only = -7,
}

/// Checks `from_integer` on every integer of the type against the variants
/// and their discriminants, and `into_integer` and the constants against
/// them too.
fn check_whole_range<E, I>(integers: I, variants: &[(E, i128)])
where
    E: Contiguous + Debug + PartialEq,
    E::Int: Into<i128>,
    I: IntoIterator<Item = E::Int>,
{
    let mut seen = 0;
    for integer in integers {
        let value: i128 = integer.into();
        let expected = variants.iter().find(|(_, d)| *d == value).map(|(v, _)| *v);
        assert_eq!(E::from_integer(integer), expected, "from_integer({value})");
        seen += usize::from(expected.is_some());
    }
    assert_eq!(seen, variants.len(), "every variant is reached");
    for (variant, discriminant) in variants {
        assert_eq!(variant.into_integer().into(), *discriminant);
    }
    let discriminants = variants.iter().map(|(_, d)| *d);
    assert_eq!(E::MIN_VALUE.into(), discriminants.clone().min().unwrap());
    assert_eq!(E::MAX_VALUE.into(), discriminants.max().unwrap());
}

#[test]
fn unsigned_from_zero() {
    check_whole_range(
        u8::MIN..=u8::MAX,
        &[(Level::Low, 0), (Level::Mid, 1), (Level::High, 2)],
    );
}

#[test]
fn signed_with_negative_values() {
    check_whole_range(
        i8::MIN..=i8::MAX,
        &[
            (Offset::MinusTwo, -2),
            (Offset::MinusOne, -1),
            (Offset::Zero, 0),
            (Offset::PlusOne, 1),
        ],
    );
}

#[test]
fn declaration_order_plays_no_part() {
    check_whole_range(
        u16::MIN..=u16::MAX,
        &[(Shuffled::Ten, 10), (Shuffled::Eleven, 11), (Shuffled::Twelve, 12)],
    );
}

#[test]
fn ranges_at_the_ends_of_the_type() {
    check_whole_range(i8::MIN..=i8::MAX, &[(Bottom::Min, -128), (Bottom::Next, -127)]);
    check_whole_range(u8::MIN..=u8::MAX, &[(Top::BeforeMax, 254), (Top::Max, 255)]);
}

#[test]
fn a_single_variant() {
    assert_eq!(Single::MIN_VALUE, -7);
    assert_eq!(Single::MAX_VALUE, -7);
    assert_eq!(Single::from_integer(-7), Some(Single::Only));
    assert_eq!(Single::from_integer(-8), None);
    assert_eq!(Single::from_integer(-6), None);
    assert_eq!(Single::from_integer(i64::MIN), None);
    assert_eq!(Single::Only.into_integer(), -7);
}

#[test]
fn compile_fail() {
    trybuild::TestCases::new().compile_fail("tests/ui/contiguous/*.rs");
}
