// The item the demo expands with flatcast-expand.

#[derive(Clone, Copy, Pod)]
#[repr(C)]
struct Rgba {
    r: u8,
    g: u8,
    b: u8,
    a: u8,
}
