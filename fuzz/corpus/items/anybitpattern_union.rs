#[repr(C)]
union Bits {
    a: u32,
    b: [u8; 4],
}
