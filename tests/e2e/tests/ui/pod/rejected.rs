// Every rejection that the Pod derive itself reports, each at its span.
use flatcast::Pod;

#[derive(Pod)]
struct NoRepr {
    a: u8,
}

#[derive(Pod)]
#[repr(packed)]
struct PackedAlone {
    a: u8,
}

#[derive(Pod)]
#[repr(u8)]
enum IntegerEnum {
    A,
}

#[derive(Pod)]
#[repr(C)]
enum CEnum {
    A,
}

#[derive(Pod)]
#[repr(C)]
union CUnion {
    a: u8,
}

#[derive(Pod)]
#[repr(C)]
union GenericUnion<T: Copy> {
    a: T,
}

#[derive(Pod)]
#[repr(C)]
struct Generic<T, U> {
    a: T,
    b: U,
}

#[derive(Pod)]
#[repr(C)]
struct Lifetime<'a> {
    a: &'a u8,
}

#[derive(Pod)]
#[repr(C, packed(2))]
struct PackedTwo<const N: usize> {
    a: [u8; N],
}

fn main() {}
