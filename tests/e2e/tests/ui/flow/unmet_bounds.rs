// Each derived impl is bounded on its trait per type parameter, so a type
// argument that lacks the trait leaves the item without the impl.
use core::marker::PhantomData;
use core::num::NonZeroU8;

use flatcast::{AnyBitPattern, Zeroable};

#[derive(Clone, Copy, Zeroable)]
#[repr(C)]
struct Grid<'a, T, const N: usize>
where
    T: Copy + 'a,
{
    cells: [T; N],
    origin: PhantomData<&'a T>,
}

// The zero variant holds no `T`, yet the bound is on `T`.
#[derive(Clone, Copy, Zeroable)]
#[repr(u8)]
enum Slot<T: Copy> {
    Empty,
    Full(T),
}

#[derive(Clone, Copy, AnyBitPattern)]
#[repr(C)]
struct Raw<T: Copy> {
    value: T,
}

fn is_zeroable<T: Zeroable>() {}

fn main() {
    is_zeroable::<Grid<'static, u8, 2>>();
    is_zeroable::<Grid<'static, NonZeroU8, 2>>();
    is_zeroable::<Slot<NonZeroU8>>();
    // `bool` is Zeroable but no AnyBitPattern, and the implied Zeroable impl
    // is bounded on AnyBitPattern.
    is_zeroable::<Raw<bool>>();
}
