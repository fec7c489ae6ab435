// Every field of a struct, and of an enum's zero variant, must be zeroable,
// with or without the attribute.
use flatcast::Zeroable;

struct NotZeroable;

#[derive(Zeroable)]
struct Struct {
    ok: u8,
    bad: NotZeroable,
}

#[derive(Zeroable)]
#[repr(u8)]
enum ZeroVariant {
    Other(u8) = 1,
    Zero(u8, NotZeroable) = 0,
}

#[derive(Zeroable)]
#[zeroable(bound = "")]
#[repr(C)]
enum PerfectZeroVariant {
    Zero { bad: NotZeroable },
}

fn main() {}
