#[repr(i8)]
enum Level {
    Low = -1,
    Zero = 0,
    High = 0x7f,
}
