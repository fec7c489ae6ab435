//! Zeroable under the real compiler: `zeroed()` of derived structs, enums and
//! unions is their zero value, an enum's zero value is its variant whose
//! discriminant is 0, and `#[zeroable(bound = "...")]` makes a generic type
//! zeroable exactly where its field types are. The programs that must not
//! compile are in `tests/ui/zeroable`.

#![allow(dead_code)]

use core::marker::PhantomData;
use core::mem::ManuallyDrop;

use flatcast::Zeroable;

fn assert_zeroable<T: Zeroable>() {}

/// Implements none of the runtime's traits.
#[derive(Debug, PartialEq)]
struct NotZeroable(Box<u8>);

// ---------------------------------------------------------------------------
// Structs

#[derive(Debug, PartialEq, Zeroable)]
struct Named {
    a: u8,
    b: [u16; 3],
    c: bool,
    d: char,
    e: *const u32,
}

#[derive(Debug, PartialEq, Zeroable)]
struct Tuple(i64, f32, ());

#[derive(Debug, PartialEq, Zeroable)]
struct Unit;

// The per-field checks are free functions, which get no bounds implied by the
// struct's own well-formedness: `T: 'a` is written out.
#[derive(Debug, PartialEq, Zeroable)]
struct Pair<'a, T: 'a, const N: usize> {
    a: [T; N],
    b: PhantomData<&'a T>,
}

#[test]
fn struct_zeroed_is_all_zero() {
    let n = Named::zeroed();
    assert_eq!((n.a, n.b, n.c, n.d), (0, [0; 3], false, '\0'));
    assert!(n.e.is_null());
    assert_eq!(Tuple::zeroed(), Tuple(0, 0.0, ()));
    assert_eq!(Unit::zeroed(), Unit);
    assert_eq!(Pair::<u32, 2>::zeroed().a, [0, 0]);
}

// ---------------------------------------------------------------------------
// Custom bounds

// The one field is zeroable for every `T`, so the type is too.
#[derive(Debug, PartialEq, Zeroable)]
#[zeroable(bound = "")]
struct AlwaysZeroable<T> {
    a: PhantomData<T>,
}

// The attribute's predicate stands beside the field bounds.
#[derive(Debug, PartialEq, Zeroable)]
#[zeroable(bound = "T: Copy")]
#[zeroable[bound = "U: Clone,"]]
struct Guarded<T, U>
where
    U: Default,
{
    t: PhantomData<T>,
    u: PhantomData<U>,
    n: u16,
}

#[test]
fn perfect_derive_bounds_fields_not_parameters() {
    assert_zeroable::<AlwaysZeroable<NotZeroable>>();
    assert_eq!(AlwaysZeroable::<NotZeroable>::zeroed(), AlwaysZeroable { a: PhantomData });
    assert_zeroable::<Guarded<u8, String>>();
    assert_eq!(Guarded::<(), u32>::zeroed().n, 0);
}

// ---------------------------------------------------------------------------
// Enums: the zero variant

#[derive(Debug, PartialEq, Zeroable)]
#[repr(u8)]
enum WithFields {
    B(u16) = 1,
    A(u8, u32) = 0,
    C { c: u64 } = 5,
}

// The zero variant comes after a negative one, and the other variants' field
// types need not be zeroable.
#[derive(Debug, PartialEq, Zeroable)]
#[repr(C, i16)]
enum AfterNegative {
    Minus(NotZeroable) = -1,
    Zero { x: i32, y: [u8; 2] },
    One(NotZeroable),
}

#[derive(Debug, PartialEq, Zeroable)]
#[repr(C)]
enum CLayout {
    First = 7,
    Second = 0,
}

#[derive(Debug, PartialEq, Zeroable)]
#[repr(i32)]
enum Unit0 {
    Only,
}

// Perfect derive on an enum: a unit zero variant needs nothing of `T`.
#[derive(Debug, PartialEq, Zeroable)]
#[zeroable(bound = "")]
#[repr(u8)]
enum Maybe<T> {
    Nothing,
    Just(T),
}

// Perfect derive with a zero variant that holds a `T`.
#[derive(Debug, PartialEq, Zeroable)]
#[zeroable(bound = "")]
#[repr(u32)]
enum Holder<T> {
    Other(NotZeroable) = 2,
    Held(T, u8) = 0,
}

#[test]
fn enum_zeroed_is_the_zero_variant() {
    assert_eq!(WithFields::zeroed(), WithFields::A(0, 0));
    assert_eq!(AfterNegative::zeroed(), AfterNegative::Zero { x: 0, y: [0; 2] });
    assert_eq!(CLayout::zeroed(), CLayout::Second);
    assert_eq!(Unit0::zeroed(), Unit0::Only);
    assert_eq!(Maybe::<NotZeroable>::zeroed(), Maybe::Nothing);
    assert_eq!(Holder::<u64>::zeroed(), Holder::Held(0, 0));
}

// ---------------------------------------------------------------------------
// Unions: no field is checked

#[derive(Clone, Copy, Zeroable)]
union Bits {
    word: u32,
    bytes: [u8; 4],
}

#[derive(Zeroable)]
union Opaque {
    n: u64,
    other: ManuallyDrop<NotZeroable>,
}

#[test]
fn union_zeroed_is_all_zero() {
    let b = Bits::zeroed();
    // SAFETY: every field of the union is an integer type.
    unsafe {
        assert_eq!(b.word, 0);
        assert_eq!(b.bytes, [0; 4]);
    }
    // SAFETY: `n` is an integer, valid for the all-zero bytes.
    assert_eq!(unsafe { Opaque::zeroed().n }, 0);
}

// ---------------------------------------------------------------------------
// Programs that must not compile

#[test]
fn zeroable_compile_fail() {
    trybuild::TestCases::new().compile_fail("tests/ui/zeroable/*.rs");
}
