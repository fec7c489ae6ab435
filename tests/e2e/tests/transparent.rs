//! TransparentWrapper through the real compiler: derived wrappers convert
//! values, references and mutable references both ways through the
//! runtime's provided methods, and the programs in
//! `tests/ui/transparent` must not compile.
//!
//! Warnings are errors here: the emitted items must not trip a lint in a
//! crate that denies them.
#![deny(warnings)]

use core::marker::PhantomData;

use flatcast::TransparentWrapper;

/// Wrapped type named by the attribute, beside a zero-sized marker field.
#[derive(Debug, PartialEq, TransparentWrapper)]
#[repr(transparent)]
#[transparent(T)]
struct Tagged<T, Tag> {
    value: T,
    tag: PhantomData<Tag>,
}

#[derive(Debug, PartialEq)]
struct Meters;

#[derive(Debug, PartialEq, TransparentWrapper)]
#[repr(transparent)]
struct Celsius(f64);

/// An unsized wrapped type: only the reference conversions apply.
#[derive(TransparentWrapper)]
#[repr(transparent)]
struct Text(str);

/// The impl carries the struct's own where clause.
#[derive(TransparentWrapper)]
#[repr(transparent)]
struct Copied<T>(T)
where
    T: Copy;

/// The type reaches the attribute and the field through a macro, inside
/// the invisible groups of its substitution.
macro_rules! wrapper {
    ($name:ident, $inner:ty) => {
        #[derive(TransparentWrapper)]
        #[repr(transparent)]
        #[transparent($inner)]
        struct $name {
            unit: (),
            value: $inner,
        }
    };
}
wrapper!(ViaMacro, Option<u16>);

mod reexport {
    pub use ::flatcast as runtime;
}

#[derive(TransparentWrapper)]
#[repr(transparent)]
#[flatcast(crate = "reexport::runtime")]
struct ThroughCratePath(u32);

// The wrapped type written with its operator characters joined otherwise
// than in the field: `>>` against `> >`, `&&` against `& &`. (Kept so by the
// formatter's skip.)
#[rustfmt::skip]
#[derive(TransparentWrapper)]
#[repr(transparent)]
#[transparent(Vec<Vec<u8>>)]
struct Rows {
    rows: Vec<Vec<u8> >,
    marker: PhantomData<()>,
}

#[rustfmt::skip]
#[derive(TransparentWrapper)]
#[repr(transparent)]
#[transparent(fn(& &u8) -> u8)]
struct Reader(fn(&&u8) -> u8, ());

fn implements<Outer: TransparentWrapper<Inner> + ?Sized, Inner: ?Sized>() {}

#[test]
fn generic_wrapper_round_trips_by_value() {
    let wrapped: Tagged<u32, Meters> = Tagged::wrap(7);
    assert_eq!(wrapped, Tagged { value: 7, tag: PhantomData });
    assert_eq!(Tagged::<u32, Meters>::peel(wrapped), 7);

    // An owned value with a destructor moves through without being dropped
    // twice or leaked.
    let text: Tagged<String, Meters> = Tagged::wrap(String::from("owned"));
    assert_eq!(text.value, "owned");
    assert_eq!(Tagged::<String, Meters>::peel(text), "owned");
}

#[test]
fn generic_wrapper_round_trips_by_reference() {
    let mut inner = 5u64;
    let wrapper: &Tagged<u64, Meters> = Tagged::wrap_ref(&inner);
    assert_eq!(wrapper.value, 5);
    assert!(core::ptr::eq(Tagged::peel_ref(wrapper), &inner));

    let wrapper: &mut Tagged<u64, Meters> = Tagged::wrap_mut(&mut inner);
    wrapper.value = 6;
    *Tagged::peel_mut(wrapper) += 1;
    assert_eq!(inner, 7);
}

#[test]
fn single_field_wrappers_convert() {
    let mut degrees = 20.5;
    assert_eq!(Celsius::wrap_ref(&degrees), &Celsius(20.5));
    Celsius::wrap_mut(&mut degrees).0 = 21.0;
    assert_eq!(degrees, 21.0);
    assert_eq!(Celsius::peel(Celsius::wrap(1.5)), 1.5);

    let text = Text::wrap_ref("unsized");
    assert_eq!(&text.0, "unsized");
    assert_eq!(Text::peel_ref(text), "unsized");

    assert_eq!(Copied::peel(Copied::wrap(3u8)), 3);
    assert_eq!(ViaMacro::wrap(Some(4)).value, Some(4));
    assert_eq!(ThroughCratePath::peel(ThroughCratePath::wrap(9)), 9);

    let rows = Rows::wrap(vec![vec![1, 2], vec![3]]);
    assert_eq!(Rows::peel(rows), vec![vec![1, 2], vec![3]]);
    fn first(value: &&u8) -> u8 {
        **value
    }
    assert_eq!((Reader::wrap(first).0)(&&5), 5);
}

#[test]
fn impls_name_the_wrapped_type() {
    implements::<Tagged<u8, Meters>, u8>();
    implements::<Celsius, f64>();
    implements::<Text, str>();
    implements::<Copied<char>, char>();
    implements::<ViaMacro, Option<u16>>();
    implements::<ThroughCratePath, u32>();
    implements::<Rows, Vec<Vec<u8>>>();
    implements::<Reader, fn(&&u8) -> u8>();
}

#[test]
fn compile_fail() {
    trybuild::TestCases::new().compile_fail("tests/ui/transparent/*.rs");
}
