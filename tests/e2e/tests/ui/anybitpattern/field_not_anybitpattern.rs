// A field type for which not every bit pattern is valid fails its check.
use flatcast::AnyBitPattern;

#[derive(Clone, Copy, AnyBitPattern)]
struct HasBool {
    flag: bool,
    count: u32,
}

// Generic: the check runs under the bound on the parameter, so only the
// concrete field fails.
#[derive(Clone, Copy, AnyBitPattern)]
struct Generic<T> {
    value: T,
    letter: char,
}

fn main() {}
