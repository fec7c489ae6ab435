#[repr(u32)]
enum Channel {
    Red = 4,
    Green,
    Blue,
}
