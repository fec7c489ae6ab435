#[repr(transparent)]
struct Meters(pub f64);
