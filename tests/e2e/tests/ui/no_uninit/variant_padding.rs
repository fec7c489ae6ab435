// A variant whose fields do not fill the enum after the tag fails its
// padding assertion; the other variants are checked the same way.
use flatcast::NoUninit;

#[derive(Clone, Copy, NoUninit)]
#[repr(u8)]
enum GapAfterTag {
    A(u32),
}

#[derive(Clone, Copy, NoUninit)]
#[repr(C)]
enum ShortVariant {
    Long(u32),
    Short(u8),
}

fn main() {}
