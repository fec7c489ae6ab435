// More fields than one level of the padding assertion's sum holds: the sum
// is written in parenthesised runs, and the assertion still fails for the
// gap before the last field.
use flatcast::{Pod, Zeroable};

#[rustfmt::skip]
#[derive(Clone, Copy, Pod)]
#[repr(C)]
struct ManyFields {
    b00: u8, b01: u8, b02: u8, b03: u8, b04: u8, b05: u8, b06: u8, b07: u8,
    b08: u8, b09: u8, b10: u8, b11: u8, b12: u8, b13: u8, b14: u8, b15: u8,
    b16: u8, b17: u8, b18: u8, b19: u8, b20: u8, b21: u8, b22: u8, b23: u8,
    b24: u8, b25: u8, b26: u8, b27: u8, b28: u8, b29: u8, b30: u8, b31: u8,
    b32: u8, b33: u8, b34: u8, b35: u8, b36: u8, b37: u8, b38: u8, b39: u8,
    b40: u8, b41: u8, b42: u8, b43: u8, b44: u8, b45: u8, b46: u8, b47: u8,
    b48: u8, b49: u8, b50: u8, b51: u8, b52: u8, b53: u8, b54: u8, b55: u8,
    b56: u8, b57: u8, b58: u8, b59: u8, b60: u8, b61: u8, b62: u8, b63: u8,
    b64: u8, b65: u8, b66: u8, b67: u8, b68: u8,
    last: u32,
}
unsafe impl Zeroable for ManyFields {}

fn main() {}
