//! NoUninit under the real compiler: structs in each accepted layout and
//! enums with and without fields compile with their assertions, and the
//! bytes of their values show the fields and the enum tags. The programs
//! that must not compile are in `tests/ui/no_uninit`.

#![allow(dead_code)]

use core::mem::size_of;

use flatcast::{bytes_of, cast_slice, NoUninit};

// ---------------------------------------------------------------------------
// Structs

#[derive(Clone, Copy, NoUninit)]
#[repr(C)]
struct Flags {
    letter: char,
    count: u16,
    on: bool,
    level: u8,
}

#[derive(Clone, Copy, NoUninit)]
#[repr(transparent)]
struct Id<T>(T);

// Packed to 1: generic, and no padding is possible.
#[derive(Clone, Copy, NoUninit)]
#[repr(packed)]
struct Packet<T> {
    kind: u8,
    value: T,
}

// Packed to 4 keeps the padding assertion, which these fields pass.
#[derive(Clone, Copy, NoUninit)]
#[repr(packed(4))]
struct PackedFour {
    a: u32,
    b: u16,
    c: u16,
}

#[test]
fn struct_bytes_show_the_fields() {
    let flags = Flags { letter: 'A', count: 0x0102, on: true, level: 5 };
    let bytes = bytes_of(&flags);
    assert_eq!(&bytes[..4], &0x41u32.to_ne_bytes());
    assert_eq!(&bytes[4..6], &0x0102u16.to_ne_bytes());
    assert_eq!(&bytes[6..], &[1, 5]);

    assert_eq!(bytes_of(&Id('z')), &('z' as u32).to_ne_bytes());
    assert_eq!(bytes_of(&Id(true)), &[1]);

    let packet = Packet { kind: 9, value: 0xA1B2_C3D4u32 };
    assert_eq!(size_of::<Packet<u32>>(), 5);
    assert_eq!(bytes_of(&packet)[0], 9);
    assert_eq!(&bytes_of(&packet)[1..], &0xA1B2_C3D4u32.to_ne_bytes());

    let four = PackedFour { a: 1, b: 2, c: 3 };
    assert_eq!(bytes_of(&four).len(), 8);
}

// ---------------------------------------------------------------------------
// Fieldless enums: the value is the tag

#[derive(Clone, Copy, NoUninit)]
#[repr(u8)]
enum Level {
    Low = 1,
    High = 200,
}

#[derive(Clone, Copy, NoUninit)]
#[repr(i16)]
enum Signed {
    Minus = -2,
    Zero = 0,
}

#[derive(Clone, Copy, NoUninit)]
#[repr(C)]
enum CFieldless {
    A,
    B,
    C,
}

#[test]
fn fieldless_enum_bytes_are_the_tag() {
    assert_eq!(bytes_of(&Level::Low), &[1]);
    assert_eq!(bytes_of(&Level::High), &[200]);
    assert_eq!(bytes_of(&Signed::Minus), &(-2i16).to_ne_bytes());
    assert_eq!(bytes_of(&CFieldless::C), &2i32.to_ne_bytes()[..size_of::<CFieldless>()]);
    let levels = [Level::High, Level::Low];
    assert_eq!(cast_slice::<Level, u8>(&levels), &[200, 1]);
}

// ---------------------------------------------------------------------------
// Enums with fields: every variant fills the whole value after its tag

#[derive(Clone, Copy, NoUninit)]
#[repr(u16)]
enum Message {
    Ping(u16) = 7,
    Data(u8, u8),
    Pair { low: u8, high: u8 },
}

#[derive(Clone, Copy, NoUninit)]
#[repr(C)]
enum Shape {
    Square(u32),
    Rect(u16, u16),
}

#[derive(Clone, Copy, NoUninit)]
#[repr(C, u8)]
enum Tagged {
    Byte(u8),
    Flag(bool),
}

// Unit-like variants written with empty brackets still get their tag-only
// padding assertion, which a variantless payload satisfies.
#[derive(Clone, Copy, NoUninit)]
#[repr(u8)]
enum Empty {
    A(),
    B {},
}

#[test]
fn enum_with_fields_bytes_show_tag_then_fields() {
    assert_eq!(size_of::<Message>(), 4);
    let ping = bytes_of(&Message::Ping(0x0A0B));
    assert_eq!(&ping[..2], &7u16.to_ne_bytes());
    assert_eq!(&ping[2..], &0x0A0Bu16.to_ne_bytes());
    let data = bytes_of(&Message::Data(1, 2));
    assert_eq!(&data[..2], &8u16.to_ne_bytes());
    assert_eq!(&data[2..], &[1, 2]);
    assert_eq!(&bytes_of(&Message::Pair { low: 3, high: 4 })[..2], &9u16.to_ne_bytes());

    // The tag of a C enum is a C `int`.
    assert_eq!(size_of::<Shape>(), 8);
    let rect = bytes_of(&Shape::Rect(5, 6));
    assert_eq!(&rect[..4], &1i32.to_ne_bytes());
    assert_eq!(&rect[4..6], &5u16.to_ne_bytes());
    assert_eq!(&bytes_of(&Shape::Square(0xFFFF_0000))[4..], &0xFFFF_0000u32.to_ne_bytes());

    assert_eq!(bytes_of(&Tagged::Byte(42)), &[0, 42]);
    assert_eq!(bytes_of(&Tagged::Flag(true)), &[1, 1]);

    assert_eq!(bytes_of(&Empty::B {}), &[1]);
}

// A transparent enum has the layout of its one field and no tag: the
// per-field checks are its whole proof, and it may be generic.
#[derive(Clone, Copy, NoUninit)]
#[repr(transparent)]
enum Single<T> {
    Only(T),
}

#[test]
fn transparent_enum_bytes_are_its_field() {
    assert_eq!(bytes_of(&Single::Only(0x1234u16)), &0x1234u16.to_ne_bytes());
    assert_eq!(bytes_of(&Single::Only(Level::High)), &[200]);
}

#[test]
fn compile_fail() {
    trybuild::TestCases::new().compile_fail("tests/ui/no_uninit/*.rs");
}
