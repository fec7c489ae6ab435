/// A colour.
#[derive(Clone, Copy)]
#[repr(C)]
struct Rgb(u8, u8, u8);
