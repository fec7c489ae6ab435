//! The impls of the marker derives on generic items hold for the arguments
//! that meet their bounds (one per type parameter, after the item's own where
//! predicates), and the crate path attribute makes the emitted code reach the
//! runtime library under another path. The arguments that miss a bound are
//! in `tests/ui/flow`, the malformed attributes in `tests/ui/crate_path`.
#![allow(dead_code)]

use core::marker::PhantomData;

use flatcast::{
    AnyBitPattern, CheckedBitPattern, Contiguous, NoUninit, Pod, TransparentWrapper, Zeroable,
};

fn is_zeroable<T: Zeroable>() {}
fn is_any_bit_pattern<T: AnyBitPattern>() {}

#[derive(Clone, Copy, Zeroable)]
#[repr(C)]
struct Grid<'a, T, const N: usize>
where
    T: Copy + 'a,
{
    cells: [T; N],
    origin: PhantomData<&'a T>,
}

#[derive(Clone, Copy, Zeroable)]
#[repr(u8)]
enum Slot<'a, T: Copy, const N: usize>
where
    T: 'a,
{
    Empty,
    Full([T; N], PhantomData<&'a T>),
}

#[derive(Clone, Copy, AnyBitPattern)]
#[repr(C)]
struct Raw<T: Copy, const N: usize> {
    value: T,
    tail: [u8; N],
}

#[derive(Clone, Copy, Pod, Zeroable)]
#[repr(transparent)]
struct Meters<T: Copy + 'static>(T);

#[derive(TransparentWrapper)]
#[repr(transparent)]
struct Wrap<T>(T)
where
    T: Copy;

fn with_local_lifetime<'x>(_: &'x u8) {
    is_zeroable::<Grid<'x, u16, 3>>();
    is_zeroable::<Slot<'x, i64, 2>>();
}

#[test]
fn generic_impls_hold_for_conforming_arguments() {
    with_local_lifetime(&0);

    let grid: Grid<'static, u32, 4> = Grid::zeroed();
    assert_eq!(grid.cells, [0; 4]);

    match Slot::<'static, u8, 3>::zeroed() {
        Slot::Empty => {}
        Slot::Full(..) => panic!("the zero value of Slot is its first variant"),
    }

    // AnyBitPattern brings its Zeroable impl, under the same bounds.
    is_any_bit_pattern::<Raw<u16, 2>>();
    is_zeroable::<Raw<u16, 2>>();
    let bytes = [1u8, 2, 3, 4, 5, 6, 7, 8];
    let raw: Raw<u32, 4> = flatcast::try_read_from_bytes(&bytes).unwrap();
    assert_eq!(raw.value, u32::from_ne_bytes([1, 2, 3, 4]));
    assert_eq!(raw.tail, [5, 6, 7, 8]);
    assert_eq!(Raw::<u8, 3>::zeroed().tail, [0; 3]);

    let meters = Meters(2.5f64);
    assert_eq!(flatcast::bytes_of(&meters), &2.5f64.to_ne_bytes());

    // The wrapper's impl carries only the item's own bound, `T: Copy`: u32
    // is no TransparentWrapper of itself.
    let wrapped: Wrap<u32> = Wrap::wrap(7);
    assert_eq!(wrapped.0, 7);
    assert_eq!(Wrap::peel(wrapped), 7);
}

// The crate path under other names for the runtime library.
mod rt {
    pub use flatcast::*;
}

use flatcast as fc;

#[derive(Clone, Copy, Pod, Zeroable)]
#[repr(C)]
#[flatcast(crate = "rt")]
struct ViaModule {
    a: u32,
    b: [u8; 4],
}

#[derive(Clone, Copy, AnyBitPattern)]
#[repr(C)]
#[flatcast(crate = "crate::fc")]
union ViaRename {
    word: u32,
    bytes: [u8; 4],
}

#[derive(Clone, Copy, NoUninit, CheckedBitPattern, Contiguous)]
#[repr(u8)]
#[flatcast(crate = "self::rt")]
enum Mode {
    Off,
    On,
}

#[derive(TransparentWrapper)]
#[repr(transparent)]
#[flatcast(crate = r#"::flatcast"#)]
struct Celsius(f32);

// A trait of the same name in another module: the impl and the field checks
// name the trait where the path says, so this compiles only if the path is
// followed.
mod elsewhere {
    pub unsafe trait Zeroable {}
    unsafe impl Zeroable for u8 {}
}

#[derive(Zeroable)]
#[flatcast(crate = "elsewhere")]
struct Elsewhere<T> {
    a: u8,
    b: T,
}

fn is_elsewhere_zeroable<T: elsewhere::Zeroable>() {}

// A declarative macro passes the string on as an `expr` fragment, in an
// invisible group, or as a `literal` fragment.
macro_rules! with_expr_crate {
    ($name:ident, $path:expr) => {
        #[derive(Clone, Copy, Pod, Zeroable)]
        #[repr(C)]
        #[flatcast(crate = $path)]
        struct $name {
            a: u16,
        }
    };
}

macro_rules! with_literal_crate {
    ($name:ident, $path:literal) => {
        #[derive(Clone, Copy, Zeroable, NoUninit)]
        #[repr(C)]
        #[flatcast(crate = $path)]
        struct $name {
            a: u16,
        }
    };
}

with_expr_crate!(FromExpr, "rt");
with_literal_crate!(FromLiteral, "fc");

#[test]
fn the_crate_attribute_names_reexports_of_the_runtime() {
    let value = ViaModule { a: 1, b: [2; 4] };
    assert_eq!(rt::bytes_of(&value).len(), 8);
    assert_eq!(ViaModule::zeroed().a, 0);

    is_any_bit_pattern::<ViaRename>();
    is_zeroable::<ViaRename>();

    assert_eq!(Mode::from_integer(1).map(Mode::into_integer), Some(1));
    assert_eq!(flatcast::checked::try_cast::<u8, Mode>(2).ok().map(|m| m as u8), None);

    assert_eq!(Celsius::peel(Celsius::wrap(-4.0)), -4.0);

    is_elsewhere_zeroable::<Elsewhere<u8>>();

    assert_eq!(fc::bytes_of(&FromExpr { a: 0x0102 }), &0x0102u16.to_ne_bytes());
    assert_eq!(FromLiteral::zeroed().a, 0);
}
