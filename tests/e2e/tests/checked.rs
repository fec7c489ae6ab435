//! CheckedBitPattern under the real compiler: the generated validity tests
//! accept exactly the bit patterns of valid values, for structs, fieldless
//! enums and enums with fields in each layout, and the generated bit-pattern
//! types compile, print and are reachable where the item is.

#![allow(dead_code)]

use core::mem::size_of;

use flatcast::checked::{try_cast, try_read_from_bytes};
use flatcast::{bytes_of, CastError, CheckedBitPattern, NoUninit};

/// The bytes accepted as a one-byte type, in increasing order.
fn accepted_bytes<T: CheckedBitPattern>() -> Vec<u8> {
    (0..=255u8).filter(|&b| try_cast::<u8, T>(b).is_ok()).collect()
}

// ---------------------------------------------------------------------------
// Fieldless enums

#[derive(Clone, Copy, Debug, PartialEq, CheckedBitPattern)]
#[repr(u8)]
enum Dense {
    A,
    B,
    C,
    D,
}

#[derive(Clone, Copy, Debug, PartialEq, CheckedBitPattern)]
#[repr(u8)]
enum Gapped {
    A = 1,
    B = 3,
    C = 0xC8,
    D = b'A',
}

// Declared out of order; still one range.
#[derive(Clone, Copy, Debug, PartialEq, CheckedBitPattern)]
#[repr(u8)]
enum Shuffled {
    A = 2,
    B = 0,
    C = 1,
}

#[derive(Clone, Copy, Debug, PartialEq, CheckedBitPattern)]
#[repr(i8)]
enum SignedRange {
    A = -2,
    B,
    C,
}

#[derive(Clone, Copy, Debug, PartialEq, CheckedBitPattern)]
#[repr(i8)]
enum SignedGapped {
    Min = -128,
    A = -3,
    B = -1,
    C = 5,
    Max = 127,
}

#[derive(Clone, Copy, Debug, PartialEq, CheckedBitPattern)]
#[repr(u8)]
enum Single {
    Only = 5,
}

#[test]
fn one_byte_fieldless_enums_accept_exactly_their_discriminants() {
    assert_eq!(accepted_bytes::<Dense>(), [0, 1, 2, 3]);
    assert_eq!(accepted_bytes::<Gapped>(), [1, 3, 65, 200]);
    assert_eq!(accepted_bytes::<Shuffled>(), [0, 1, 2]);
    // Bytes as the signed values they hold: -2, -1, 0.
    assert_eq!(accepted_bytes::<SignedRange>(), [0, 254, 255]);
    // -128, -3, -1, 5, 127.
    assert_eq!(accepted_bytes::<SignedGapped>(), [5, 127, 128, 253, 255]);
    assert_eq!(accepted_bytes::<Single>(), [5]);
}

#[test]
fn fieldless_enum_casts_give_the_variant_of_the_value() {
    assert_eq!(try_cast::<u8, Dense>(2), Ok(Dense::C));
    assert_eq!(try_cast::<u8, Gapped>(200), Ok(Gapped::C));
    assert_eq!(try_cast::<u8, Gapped>(65), Ok(Gapped::D));
    assert_eq!(try_cast::<u8, Gapped>(2), Err(CastError::InvalidBitPattern));
    assert_eq!(try_cast::<i8, SignedRange>(-1), Ok(SignedRange::B));
    assert_eq!(try_cast::<i8, SignedGapped>(-128), Ok(SignedGapped::Min));
    assert_eq!(try_cast::<i8, SignedGapped>(-2), Err(CastError::InvalidBitPattern));
}

// A `repr(C)` fieldless enum tests values of the integer type as wide as the
// enum itself.
#[derive(Clone, Copy, Debug, PartialEq, CheckedBitPattern)]
#[repr(C)]
enum Color {
    Red,
    Green = 5,
    Blue,
}

#[test]
fn c_layout_fieldless_enum_tests_a_tag_as_wide_as_the_enum() {
    let _: <Color as CheckedBitPattern>::Bits = 0i32;
    assert_eq!(size_of::<<Color as CheckedBitPattern>::Bits>(), size_of::<Color>());
    assert_eq!(try_cast::<i32, Color>(6), Ok(Color::Blue));
    for bad in [1, 4, 7, -1, i32::MIN, i32::MAX] {
        assert_eq!(try_cast::<i32, Color>(bad), Err(CastError::InvalidBitPattern), "{bad}");
    }
}

// ---------------------------------------------------------------------------
// Structs

#[derive(Clone, Copy, Debug, PartialEq, CheckedBitPattern)]
#[repr(C)]
struct Flags {
    on: bool,
    level: u8,
}

#[derive(Clone, Copy, Debug, PartialEq, CheckedBitPattern)]
#[repr(transparent)]
struct Letter(char);

// The packed bit-pattern type reads its fields through copies.
#[derive(Clone, Copy, CheckedBitPattern)]
#[repr(C, packed)]
struct Packed {
    tag: u8,
    code: Letter,
    flag: bool,
}

// Fields whose types are derived themselves: their tests are composed.
#[derive(Clone, Copy, Debug, PartialEq, CheckedBitPattern)]
#[repr(C)]
struct Nested {
    flags: Flags,
    shade: Gapped,
}

#[derive(Clone, Copy, Debug, PartialEq, CheckedBitPattern)]
#[repr(C)]
struct Empty;

#[test]
fn struct_tests_every_field() {
    assert_eq!(try_read_from_bytes::<Flags>(&[1, 7]), Ok(Flags { on: true, level: 7 }));
    assert_eq!(try_read_from_bytes::<Flags>(&[2, 7]), Err(CastError::InvalidBitPattern));
    assert_eq!(try_read_from_bytes::<Flags>(&[0, 255]), Ok(Flags { on: false, level: 255 }));

    assert_eq!(try_cast::<u32, Letter>(0x41), Ok(Letter('A')));
    assert_eq!(try_cast::<u32, Letter>(0xD800), Err(CastError::InvalidBitPattern));

    let mut bytes = [0u8; 6];
    bytes[1..5].copy_from_slice(&0x263Au32.to_ne_bytes());
    bytes[5] = 1;
    let packed = try_read_from_bytes::<Packed>(&bytes).unwrap();
    assert_eq!({ packed.code }, Letter('\u{263A}'));
    bytes[5] = 2;
    assert!(try_read_from_bytes::<Packed>(&bytes).is_err());
    bytes[5] = 0;
    bytes[1..5].copy_from_slice(&0x11_0000u32.to_ne_bytes());
    assert!(try_read_from_bytes::<Packed>(&bytes).is_err());

    assert_eq!(
        try_read_from_bytes::<Nested>(&[1, 2, 3]),
        Ok(Nested { flags: Flags { on: true, level: 2 }, shade: Gapped::B })
    );
    assert!(try_read_from_bytes::<Nested>(&[1, 2, 4]).is_err());
    assert!(try_read_from_bytes::<Nested>(&[3, 2, 3]).is_err());

    assert_eq!(try_read_from_bytes::<Empty>(&[]), Ok(Empty));
}

// ---------------------------------------------------------------------------
// Enums with fields

// Each enum here has variants that fill the whole enum, so that it has no
// padding and its values can be viewed as bytes.

#[derive(Clone, Copy, Debug, PartialEq, NoUninit, CheckedBitPattern)]
#[repr(C)]
enum Shape {
    Circle(u32),
    Rect { w: u16, h: u16 },
    Flag(bool, u8, u16),
}

#[derive(Clone, Copy, Debug, PartialEq, NoUninit, CheckedBitPattern)]
#[repr(C, u16)]
enum Tagged {
    Word(u16),
    Pair(bool, u8),
    Bytes([u8; 2]) = 7,
}

#[derive(Clone, Copy, Debug, PartialEq, NoUninit, CheckedBitPattern)]
#[repr(u8)]
enum Op {
    Load([u8; 3]),
    Test { flag: bool, a: u8, b: u8 },
    Wide(u8, u16),
}

#[derive(Clone, Copy, Debug, PartialEq, NoUninit, CheckedBitPattern)]
#[repr(i8)]
enum Signed {
    A(bool) = -2,
    B(u8),
    C(u8) = 5,
}

#[derive(Clone, Copy, Debug, PartialEq, CheckedBitPattern)]
#[repr(transparent)]
enum Code {
    Point { value: char },
}

/// The bytes of a value, copied so that they can be changed.
fn bytes_vec<T: NoUninit>(value: &T) -> Vec<u8> {
    bytes_of(value).to_vec()
}

/// Reads a value back from its own bytes.
fn round_trip<T: NoUninit + CheckedBitPattern + PartialEq + core::fmt::Debug>(value: T) {
    assert_eq!(try_read_from_bytes::<T>(bytes_of(&value)), Ok(value));
}

#[test]
fn c_layout_accepts_its_values_and_rejects_bad_tags_and_payloads() {
    round_trip(Shape::Circle(0xDEAD_BEEF));
    round_trip(Shape::Rect { w: 3, h: 4 });
    round_trip(Shape::Flag(true, 9, 0xFFFF));

    // The tag is a C `int`, the payload follows it.
    let mut bytes = bytes_vec(&Shape::Flag(false, 1, 2));
    let tag_size = size_of::<Shape>() - 4;
    bytes[tag_size] = 2;
    assert_eq!(try_read_from_bytes::<Shape>(&bytes), Err(CastError::InvalidBitPattern));
    bytes[tag_size] = 1;
    assert_eq!(try_read_from_bytes::<Shape>(&bytes), Ok(Shape::Flag(true, 1, 2)));
    for tag in [3i32, -1, 0x100] {
        bytes[..tag_size].copy_from_slice(&tag.to_ne_bytes()[..tag_size]);
        assert_eq!(
            try_read_from_bytes::<Shape>(&bytes),
            Err(CastError::InvalidBitPattern),
            "{tag}"
        );
    }
}

#[test]
fn c_layout_with_an_integer_tag() {
    assert_eq!(size_of::<Tagged>(), 4);
    round_trip(Tagged::Word(0x1234));
    round_trip(Tagged::Pair(true, 200));
    round_trip(Tagged::Bytes([1, 2]));

    let mut bytes = bytes_vec(&Tagged::Pair(true, 0));
    bytes[2] = 2;
    assert_eq!(try_read_from_bytes::<Tagged>(&bytes), Err(CastError::InvalidBitPattern));
    // Tags 0, 1 and 7 are the variants; every other tag is rejected, 2
    // (which follows 1) included.
    for tag in [2u16, 6, 8, 0xFFFF] {
        bytes[..2].copy_from_slice(&tag.to_ne_bytes());
        assert!(try_read_from_bytes::<Tagged>(&bytes).is_err(), "{tag}");
    }
    bytes[..2].copy_from_slice(&7u16.to_ne_bytes());
    assert_eq!(try_read_from_bytes::<Tagged>(&bytes), Ok(Tagged::Bytes([2, 0])));
}

#[test]
fn integer_layout_accepts_its_values_and_rejects_bad_tags_and_payloads() {
    round_trip(Op::Load([1, 2, 3]));
    round_trip(Op::Test { flag: true, a: 4, b: 5 });
    round_trip(Op::Wide(6, 0x0708));

    let mut bytes = bytes_vec(&Op::Test { flag: false, a: 0, b: 0 });
    assert_eq!(bytes[0], 1);
    bytes[1] = 2;
    assert_eq!(try_read_from_bytes::<Op>(&bytes), Err(CastError::InvalidBitPattern));
    bytes[0] = 0;
    assert_eq!(try_read_from_bytes::<Op>(&bytes), Ok(Op::Load([2, 0, 0])));
    bytes[0] = 3;
    assert_eq!(try_read_from_bytes::<Op>(&bytes), Err(CastError::InvalidBitPattern));
}

#[test]
fn integer_layout_with_negative_discriminants() {
    round_trip(Signed::A(true));
    round_trip(Signed::B(1));
    round_trip(Signed::C(2));
    let tags: Vec<u8> =
        (0..=255u8).filter(|&tag| try_read_from_bytes::<Signed>(&[tag, 0]).is_ok()).collect();
    assert_eq!(tags, [5, 254, 255]);
    assert_eq!(try_read_from_bytes::<Signed>(&[254, 2]), Err(CastError::InvalidBitPattern));
    assert_eq!(try_read_from_bytes::<Signed>(&[255, 2]), Ok(Signed::B(2)));
}

#[test]
fn transparent_layout_tests_the_single_variant() {
    assert_eq!(size_of::<<Code as CheckedBitPattern>::Bits>(), 4);
    assert_eq!(try_cast::<u32, Code>(0x1F600), Ok(Code::Point { value: '\u{1F600}' }));
    for bad in [0xD800u32, 0xDFFF, 0x11_0000] {
        assert_eq!(try_cast::<u32, Code>(bad), Err(CastError::InvalidBitPattern));
    }
    // SAFETY: a transparent enum has the layout of its single field.
    let raw: u32 = unsafe { core::mem::transmute(Code::Point { value: 'z' }) };
    assert_eq!(try_cast::<u32, Code>(raw), Ok(Code::Point { value: 'z' }));
}

// Unit and empty variants of enums with fields carry no payload to test.
#[derive(Clone, Copy, Debug, PartialEq, CheckedBitPattern)]
#[repr(u8)]
enum Sparse {
    Unit,
    Empty(),
    Braces {},
    Value(bool) = 9,
}

#[derive(Clone, Copy, Debug, PartialEq, CheckedBitPattern)]
#[repr(C)]
enum CSparse {
    Unit,
    Value(bool),
}

#[test]
fn variants_without_fields_accept_any_payload() {
    assert_eq!(try_read_from_bytes::<Sparse>(&[0, 7]), Ok(Sparse::Unit));
    assert_eq!(try_read_from_bytes::<Sparse>(&[1, 7]), Ok(Sparse::Empty()));
    assert_eq!(try_read_from_bytes::<Sparse>(&[2, 7]), Ok(Sparse::Braces {}));
    assert_eq!(try_read_from_bytes::<Sparse>(&[9, 1]), Ok(Sparse::Value(true)));
    assert!(try_read_from_bytes::<Sparse>(&[9, 7]).is_err());
    assert!(try_read_from_bytes::<Sparse>(&[3, 0]).is_err());

    let mut bytes = [0u8; size_of::<CSparse>()];
    bytes[4] = 5;
    assert_eq!(try_read_from_bytes::<CSparse>(&bytes), Ok(CSparse::Unit));
    bytes[..4].copy_from_slice(&1i32.to_ne_bytes());
    assert!(try_read_from_bytes::<CSparse>(&bytes).is_err());
    bytes[4] = 1;
    assert_eq!(try_read_from_bytes::<CSparse>(&bytes), Ok(CSparse::Value(true)));
}

// ---------------------------------------------------------------------------
// The generated types

/// The bit pattern of `T` held in `bytes`, whatever they are.
fn bits_of<T: CheckedBitPattern>(bytes: &[u8]) -> T::Bits {
    flatcast::try_read_from_bytes(bytes).unwrap()
}

#[test]
fn generated_bit_pattern_types_print() {
    assert_eq!(format!("{:?}", bits_of::<Flags>(&[2, 7])), "FlagsBits { on: 2, level: 7 }");
    assert_eq!(
        format!("{:?}", bits_of::<Letter>(&0x41u32.to_ne_bytes())),
        "LetterBits { field0: 65 }"
    );
    assert_eq!(format!("{:?}", bits_of::<Empty>(&[])), "EmptyBits");
    assert_eq!(
        format!("{:?}", bits_of::<Nested>(&[1, 2, 3])),
        "NestedBits { flags: FlagsBits { on: 1, level: 2 }, shade: 3 }"
    );
    assert_eq!(
        format!("{:?}", bits_of::<Shape>(bytes_of(&Shape::Circle(1)))),
        "ShapeBits { tag: 0, payload: ShapeVariants { .. } }"
    );
    assert_eq!(
        format!("{:?}", bits_of::<Tagged>(bytes_of(&Tagged::Bytes([0, 0])))),
        "TaggedBits { tag: 7, payload: TaggedVariants { .. } }"
    );
    assert_eq!(format!("{:?}", bits_of::<Op>(&[2, 0, 0, 0])), "OpBits { tag: 2, .. }");
    assert_eq!(format!("{:?}", bits_of::<Signed>(&[254, 0])), "SignedBits { tag: -2, .. }");
    let bits: <Code as CheckedBitPattern>::Bits = bits_of::<Code>(&0x41u32.to_ne_bytes());
    assert_eq!(format!("{bits:?}"), "CodeBitsBits { field0: 65 }");
}

// `align` stays on the bit-pattern type itself; the payload union and the
// per-variant structs take `repr(C)` alone.
#[derive(Clone, Copy, CheckedBitPattern)]
#[repr(C, align(8))]
enum AlignedC {
    A(u8),
    B(u16),
}

#[derive(Clone, Copy, CheckedBitPattern)]
#[repr(u8, align(4))]
enum AlignedInt {
    A(u16),
    B,
}

#[derive(Clone, Copy, CheckedBitPattern)]
#[repr(C, align(16))]
struct AlignedStruct {
    flag: bool,
}

#[test]
fn bit_pattern_types_have_the_layout_of_their_item() {
    fn same_layout<T: CheckedBitPattern>() {
        assert_eq!(size_of::<T>(), size_of::<T::Bits>(), "{}", core::any::type_name::<T>());
        assert_eq!(
            core::mem::align_of::<T>(),
            core::mem::align_of::<T::Bits>(),
            "{}",
            core::any::type_name::<T>()
        );
    }
    same_layout::<Flags>();
    same_layout::<Packed>();
    same_layout::<Nested>();
    same_layout::<Shape>();
    same_layout::<Tagged>();
    same_layout::<Op>();
    same_layout::<Signed>();
    same_layout::<Code>();
    same_layout::<Sparse>();
    same_layout::<CSparse>();
    same_layout::<Color>();
    same_layout::<AlignedC>();
    same_layout::<AlignedInt>();
    same_layout::<AlignedStruct>();
    assert_eq!(core::mem::align_of::<<AlignedC as CheckedBitPattern>::Bits>(), 8);
    assert_eq!(core::mem::align_of::<<AlignedInt as CheckedBitPattern>::Bits>(), 4);
}

// Items and variants named by raw identifiers: generated names drop the
// `r#`, fields and variants keep it where they are named.
#[allow(non_camel_case_types)]
mod raw {
    use flatcast::CheckedBitPattern;

    #[derive(Clone, Copy, Debug, PartialEq, CheckedBitPattern)]
    #[repr(u8)]
    pub enum r#enum {
        r#type(bool),
        r#fn,
    }

    #[derive(Clone, Copy, Debug, PartialEq, CheckedBitPattern)]
    #[repr(C)]
    pub struct r#struct {
        pub r#type: r#enum,
    }
}

#[test]
fn raw_identifiers() {
    use raw::{r#enum, r#struct};
    let _: Option<raw::enumBits> = None;
    let _: Option<raw::enumVarianttype> = None;
    let _: Option<raw::structBits> = None;
    assert_eq!(
        try_read_from_bytes::<r#struct>(&[0, 1]),
        Ok(r#struct { r#type: r#enum::r#type(true) })
    );
    assert_eq!(try_read_from_bytes::<r#enum>(&[1, 9]), Ok(r#enum::r#fn));
    assert!(try_read_from_bytes::<r#struct>(&[0, 2]).is_err());
    assert_eq!(
        format!("{:?}", bits_of::<r#struct>(&[1, 0])),
        "structBits { r#type: enumBits { tag: 1, .. } }"
    );
}

mod items {
    use flatcast::CheckedBitPattern;

    #[derive(Clone, Copy, CheckedBitPattern)]
    #[repr(C)]
    pub(crate) enum Message {
        Ping(u8),
        Quit,
    }

    #[derive(Clone, Copy, CheckedBitPattern)]
    #[repr(u8)]
    pub(crate) enum Command {
        Go(bool),
    }

    #[derive(Clone, Copy, CheckedBitPattern)]
    #[repr(C)]
    pub(crate) struct Point {
        pub(crate) x: u8,
    }
}

// The helpers of a `pub(crate)` enum are `pub(crate)` too, so another module
// can name them; a struct's bit-pattern type is always `pub`.
#[test]
fn helpers_are_visible_where_the_item_is() {
    let _: Option<items::MessageBits> = None;
    let _: Option<items::MessageVariants> = None;
    let _: Option<items::MessageVariantPing> = None;
    let _: Option<items::MessageVariantQuit> = None;
    let _: Option<items::CommandBits> = None;
    let _: Option<items::CommandVariantGo> = None;
    let _: Option<items::PointBits> = None;
    assert!(try_read_from_bytes::<items::Command>(&[0, 1]).is_ok());
}
