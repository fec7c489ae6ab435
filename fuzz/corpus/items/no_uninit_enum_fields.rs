#[repr(C, u16)]
enum Shape {
    Circle { radius: f32 },
    Square(u32, u32),
    Empty,
}
