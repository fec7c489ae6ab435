// A malformed `flatcast` attribute: the error points into the attribute.
use flatcast::Zeroable;

#[derive(Zeroable)]
#[flatcast]
struct NoArguments;

#[derive(Zeroable)]
#[flatcast = "flatcast"]
struct NameValue;

#[derive(Zeroable)]
#[flatcast("flatcast")]
struct Literal;

#[derive(Zeroable)]
#[flatcast(crate = "flatcast", , )]
struct DoubleComma;

#[derive(Zeroable)]
#[flatcast(::)]
struct LonePathSeparator;

#[derive(Zeroable)]
#[flatcast(key::)]
struct PathEnds;

#[derive(Zeroable)]
#[flatcast(crate)]
struct NoValue;

#[derive(Zeroable)]
#[flatcast(other = 1)]
struct OtherKeyWithValue;

#[derive(Zeroable)]
#[flatcast(crate = "flatcast" "x")]
struct TokenAfterValue;

fn main() {}
