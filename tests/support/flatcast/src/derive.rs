//! Items that derived code names but users do not.

/// Names the integer type as wide as a byte array: the tag type of a
/// `#[repr(C)]` enum, whose discriminants are signed like C's `int`.
pub trait EnumTagIntegerBytes {
    /// The signed integer type of the array's size.
    type Integer;
}

impl EnumTagIntegerBytes for [u8; 1] {
    type Integer = i8;
}
impl EnumTagIntegerBytes for [u8; 2] {
    type Integer = i16;
}
impl EnumTagIntegerBytes for [u8; 4] {
    type Integer = i32;
}
impl EnumTagIntegerBytes for [u8; 8] {
    type Integer = i64;
}
impl EnumTagIntegerBytes for [u8; 16] {
    type Integer = i128;
}
