use flatcast::CheckedBitPattern;

const BASE: u8 = 4;

#[derive(Clone, Copy, CheckedBitPattern)]
#[repr(u8)]
enum Level {
    Low = BASE,
    High,
}

fn main() {}
