// The struct itself is a valid transparent struct around `len`, but the
// attribute names the zero-sized field as the wrapped one: the other field
// is not zero-sized, so the wrapper would not have the wrapped type's layout.
use core::marker::PhantomData;

use flatcast::TransparentWrapper;

#[derive(TransparentWrapper)]
#[repr(transparent)]
#[transparent(PhantomData<u8>)]
struct WrongField {
    marker: PhantomData<u8>,
    len: u32,
}

fn main() {}
