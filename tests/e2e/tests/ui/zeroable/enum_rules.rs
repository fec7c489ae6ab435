// An enum needs an explicit integer or C layout and a variant whose
// discriminant is 0; under perfect derive a missing zero variant, and any
// union, is reported at the trait path.
use flatcast::Zeroable;

#[derive(Zeroable)]
enum NoLayout {
    A,
}

#[derive(Zeroable)]
#[repr(transparent)]
enum Transparent {
    A(u8),
}

#[derive(Zeroable)]
#[repr(u8)]
enum NoZero {
    A = 1,
    B = 2,
}

#[derive(Zeroable)]
#[repr(u8)]
enum NotAnInteger {
    A = 1,
    B = 1 + 1,
}

#[derive(Zeroable)]
#[zeroable(bound = "")]
#[repr(u8)]
enum PerfectNoZero {
    A = 1,
}

#[derive(Zeroable)]
#[zeroable(bound = "")]
union PerfectUnion {
    a: u8,
}

fn main() {}
