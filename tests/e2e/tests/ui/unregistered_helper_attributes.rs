// A helper attribute is known only on an item whose derives register it:
// `zeroable` belongs to Zeroable, `transparent` to TransparentWrapper, and
// `flatcast` is not registered by ByteEq.
use flatcast::{ByteEq, Pod, Zeroable};

#[derive(Clone, Copy, Pod)]
#[zeroable(bound = "")]
#[repr(C)]
struct NotZeroableDerive {
    a: u8,
}

#[derive(Zeroable)]
#[transparent(u8)]
#[repr(transparent)]
struct NotTransparentDerive(u8);

#[derive(ByteEq)]
#[flatcast(crate = "::flatcast")]
struct NoCrateAttribute;

fn main() {}
