mod shapes {
    use flatcast::CheckedBitPattern;

    #[derive(Clone, Copy, CheckedBitPattern)]
    #[repr(u8)]
    enum Shape {
        Dot(u8),
        Line(u8, u8),
    }
}

fn main() {
    let _: Option<shapes::ShapeBits> = None;
    let _: Option<shapes::ShapeVariantDot> = None;
}
