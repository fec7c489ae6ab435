// A C struct whose fields leave a gap: the padding assertion fails when the
// crate is compiled.
use flatcast::{Pod, Zeroable};

#[derive(Clone, Copy, Pod)]
#[repr(C)]
struct Padded {
    a: u8,
    b: u32,
}
unsafe impl Zeroable for Padded {}

// Trailing padding counts as well.
#[derive(Clone, Copy, Pod)]
#[repr(C)]
struct TrailingPadding {
    a: u64,
    b: u8,
}
unsafe impl Zeroable for TrailingPadding {}

fn main() {}
