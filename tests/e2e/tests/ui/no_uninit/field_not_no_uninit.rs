// A field type without NoUninit fails the field's check, in a struct and in
// an enum's variant.
use flatcast::NoUninit;

#[derive(Clone, Copy)]
struct Opaque(u32);

#[derive(Clone, Copy, NoUninit)]
#[repr(C)]
struct InStruct {
    a: u32,
    b: Opaque,
}

#[derive(Clone, Copy, NoUninit)]
#[repr(u32)]
enum InVariant {
    A(u32),
    B(Opaque),
}

fn main() {}
