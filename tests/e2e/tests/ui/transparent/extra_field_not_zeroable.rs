// An extra field must be Zeroable, even when it is zero-sized.
use core::marker::PhantomData;

use flatcast::TransparentWrapper;

struct Marker;

#[derive(TransparentWrapper)]
#[repr(transparent)]
#[transparent(u32)]
struct Tagged {
    value: u32,
    marker: Marker,
    fine: PhantomData<Marker>,
}

fn main() {}
