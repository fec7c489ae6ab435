// AnyBitPattern refuses enums: not every bit pattern is a variant.
use flatcast::AnyBitPattern;

#[derive(Clone, Copy, AnyBitPattern)]
#[repr(u8)]
enum Level {
    Low,
    High,
}

fn main() {}
