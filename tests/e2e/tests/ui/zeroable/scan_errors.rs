// Malformed custom-bound attributes: the usage message at the path, at the
// contents of the group (the derive when it is empty) or at the key, and
// the predicate parser's message at the string.
use flatcast::Zeroable;

#[derive(Zeroable)]
#[zeroable]
struct Bare;

#[derive(Zeroable)]
#[zeroable = "T: Copy"]
struct NameValue;

#[derive(Zeroable)]
#[zeroable()]
struct Empty;

#[derive(Zeroable)]
#[zeroable(bound)]
struct NoValue;

#[derive(Zeroable)]
#[zeroable(bound = "A: Copy", bound = "B: Copy")]
struct TwoPairs;

#[derive(Zeroable)]
#[zeroable(bounds = "T: Copy")]
struct OtherKey;

#[derive(Zeroable)]
#[zeroable(bound = 1)]
struct NotAString;

#[derive(Zeroable)]
#[zeroable(bound = ("T: Copy"))]
struct Parenthesised;

#[derive(Zeroable)]
#[zeroable(bound = "T")]
struct NoBounds<T>(T);

#[derive(Zeroable)]
#[zeroable(bound = "T: Copy"x)]
struct Suffix<T>(T);

// The first malformed attribute is reported; the second is never read.
#[derive(Zeroable)]
#[zeroable(bound = "T: Copy")]
#[zeroable(bound = "T Copy")]
#[zeroable]
struct AfterValid<T>(T);

fn main() {}
