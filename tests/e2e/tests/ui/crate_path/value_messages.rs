// A `crate` value that is no usable string: the error stands at the derive's
// name in `#[derive(...)]`, once for every derive of the item that reads
// the attribute.
use flatcast::{ByteEq, ByteHash, NoUninit, Pod, Zeroable};

#[derive(Clone, Copy, Zeroable)]
#[flatcast(crate = 5)]
struct NotAString;

#[derive(Clone, Copy, Zeroable)]
#[flatcast(crate = ("flatcast"))]
struct InParentheses;

#[derive(Clone, Copy, Pod, Zeroable)]
#[repr(C)]
#[flatcast(crate = "flatcast"x)]
struct Suffix;

#[derive(Clone, Copy, Zeroable)]
#[flatcast(crate = "flat cast")]
struct NoPath;

#[derive(Clone, Copy, Zeroable)]
#[flatcast(crate = "a\nb")]
struct LineFeed;

#[derive(Clone, Copy, NoUninit, ByteEq, ByteHash)]
#[repr(u8)]
#[flatcast(crate = "")]
enum Empty {
    A,
}

fn main() {}
