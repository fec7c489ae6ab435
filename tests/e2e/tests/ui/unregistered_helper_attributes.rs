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

#[derive(Clone, Copy, ByteEq)]
#[flatcast(crate = "::flatcast")]
struct NoCrateAttribute;

// The impls the derives would otherwise miss, so that only the attribute
// errors remain.
unsafe impl flatcast::Zeroable for NotZeroableDerive {}
unsafe impl flatcast::NoUninit for NoCrateAttribute {}

fn main() {}
