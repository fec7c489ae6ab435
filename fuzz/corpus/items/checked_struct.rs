#[repr(C)]
struct Flagged {
    on: bool,
    letter: char,
    value: u16,
}
