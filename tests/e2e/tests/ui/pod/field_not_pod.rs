// A field type without Pod fails the field's check, at the field's type.
use flatcast::{Pod, Zeroable};

#[derive(Clone, Copy, Pod)]
#[repr(C)]
struct HasBool {
    a: u8,
    flag: bool,
}
unsafe impl Zeroable for HasBool {}

#[derive(Clone, Copy)]
struct Marker;

// In a generic wrapper the parameter's field passes under the added bound;
// the zero-sized field beside it is checked too.
#[derive(Clone, Copy, Pod)]
#[repr(transparent)]
struct Wrapper<T: Copy>(T, Marker);
unsafe impl<T: Copy + Zeroable> Zeroable for Wrapper<T> {}

fn main() {}
