// The crate path's tokens carry the string's span, so the compiler points
// at the string when the path names nothing.
use flatcast::{ByteEq, Zeroable};

#[derive(Clone, Copy, Zeroable, ByteEq)]
#[repr(C)]
#[flatcast(crate = "nowhere")]
struct Lost {
    a: u8,
}

fn main() {}
