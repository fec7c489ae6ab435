// Every rejection that the NoUninit derive itself reports, each at its span.
use flatcast::NoUninit;

#[derive(NoUninit)]
struct StructWithoutRepr {
    a: u8,
}

#[derive(NoUninit)]
enum FieldsWithoutRepr {
    A(u8),
    B,
}

#[derive(NoUninit)]
#[repr(C, u8)]
enum FieldlessCAndInteger {
    A,
    B,
}

#[derive(NoUninit)]
#[repr(transparent)]
enum FieldlessTransparent {
    A,
}

#[derive(NoUninit)]
#[repr(C)]
union Union {
    a: u8,
}

#[derive(NoUninit)]
#[repr(packed(4))]
struct PackedFour<T> {
    a: T,
}

#[derive(NoUninit)]
#[repr(u8)]
enum GenericEnum<'a> {
    A(&'a u8),
}

fn main() {}
