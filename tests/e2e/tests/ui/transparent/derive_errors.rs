// Every message that the TransparentWrapper derive raises itself; each
// points at the derive.
use core::marker::PhantomData;

use flatcast::TransparentWrapper;

#[derive(TransparentWrapper)]
#[repr(transparent)]
enum NotAStruct {
    A(u8),
}

#[derive(TransparentWrapper)]
#[repr(transparent)]
struct NoWrappedType(u8, ());

#[derive(TransparentWrapper)]
#[repr(C)]
struct NotTransparent(u8);

#[derive(TransparentWrapper)]
#[repr(transparent)]
#[transparent(u8)]
struct NoFieldOfWrappedType(::core::primitive::u8, ());

#[derive(TransparentWrapper)]
#[repr(transparent)]
#[transparent(PhantomData<u8>)]
struct TwoFieldsOfWrappedType(PhantomData<u8>, PhantomData<u8>);

fn main() {}
