#[repr(i64)]
enum Values {
    A = 1_000i64,
    B = -0b1010,
    C = 0o17 + 2,
    D = { 5 } as i64,
    E = f::<u8, u16>(),
}
