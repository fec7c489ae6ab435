use flatcast::CheckedBitPattern;

#[derive(Clone, Copy, CheckedBitPattern)]
struct Header {
    version: u8,
    flags: bool,
}

fn main() {}
