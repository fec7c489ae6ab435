// A C struct with a gap between its fields fails its padding assertion.
use flatcast::NoUninit;

#[derive(Clone, Copy, NoUninit)]
#[repr(C)]
struct Padded {
    a: u16,
    b: u64,
}

// Packing to 2 still leaves room for padding, so the assertion is kept.
#[derive(Clone, Copy, NoUninit)]
#[repr(packed(2))]
struct PackedTwo {
    a: u8,
    b: u16,
}

fn main() {}
