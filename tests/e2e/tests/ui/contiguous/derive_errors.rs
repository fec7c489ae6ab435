// Every message that the Contiguous derive raises itself, at the derive but
// for fields (the whole enum). The compiler rejects `repr(u8)` on a struct.
use flatcast::Contiguous;

#[derive(Clone, Copy, Contiguous)]
#[repr(C)]
enum NotAnIntegerRepr {
    A,
}

#[derive(Clone, Copy, Contiguous)]
#[repr(u8)]
struct NotAnEnum(u8);

#[derive(Clone, Copy, Contiguous)]
#[repr(u8)]
enum WithFields {
    A(),
    B,
}

#[derive(Clone, Copy, Contiguous)]
#[repr(u8)]
enum WithAGap {
    A = 0,
    B = 2,
}

#[derive(Clone, Copy, Contiguous)]
#[repr(u8)]
enum Computed {
    A = 1 + 1,
}

fn main() {}
