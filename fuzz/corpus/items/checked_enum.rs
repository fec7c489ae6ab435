#[repr(u8)]
enum Op {
    Add = b'+',
    Sub = 10,
    Neg,
    Mul = - - 3,
}
