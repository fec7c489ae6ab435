//! Pod under the real compiler: derived types compile with their padding
//! assertions and per-field checks, and their values go to bytes and back
//! unchanged, for a plain `repr(C)` struct, a generic `repr(transparent)`
//! wrapper and a generic `repr(C, packed)` struct. The programs that must
//! not compile are in `tests/ui/pod`.

#![allow(dead_code)]

use core::marker::PhantomData;
use core::mem::size_of;

use flatcast::{bytes_of, cast_slice, from_bytes, try_read_from_bytes, Pod, Zeroable};

#[derive(Clone, Copy, Debug, PartialEq, Pod)]
#[repr(C)]
struct Rgba {
    r: u8,
    g: u8,
    b: u8,
    a: u8,
}
unsafe impl Zeroable for Rgba {}

// Fields of different sizes, laid out without a gap.
#[derive(Clone, Copy, Debug, PartialEq, Pod)]
#[repr(C)]
struct Header {
    magic: u32,
    version: u16,
    flags: [u8; 2],
    length: u64,
}
unsafe impl Zeroable for Header {}

#[derive(Clone, Copy, Debug, PartialEq, Pod)]
#[repr(C)]
struct Unit;
unsafe impl Zeroable for Unit {}

#[derive(Clone, Copy, Debug, PartialEq, Pod)]
#[repr(transparent)]
struct Wrapper<T>(T);
unsafe impl<T: Zeroable> Zeroable for Wrapper<T> {}

// Zero-sized fields beside the wrapped one, as transparent allows.
#[derive(Clone, Copy, Debug, PartialEq, Pod)]
#[repr(transparent)]
struct Tagged<T> {
    unit: (),
    value: T,
    marker: PhantomData<T>,
}
unsafe impl<T: Zeroable> Zeroable for Tagged<T> {}

#[derive(Clone, Copy, Debug, PartialEq, Pod)]
#[repr(C, packed)]
struct Packed<T> {
    kind: u8,
    value: T,
}
unsafe impl<T: Zeroable> Zeroable for Packed<T> {}

// The derive's bounds and assertions also work for a path-named runtime.
mod renamed {
    pub use flatcast::*;
}

#[derive(Clone, Copy, Debug, PartialEq, Pod)]
#[flatcast(crate = "renamed")]
#[repr(C)]
struct ThroughRenamedPath {
    a: u16,
    b: u16,
}
unsafe impl Zeroable for ThroughRenamedPath {}

fn assert_pod<T: Pod>() {}

#[test]
fn plain_struct_round_trips_through_bytes() {
    let colour = Rgba { r: 1, g: 2, b: 3, a: 4 };
    assert_eq!(bytes_of(&colour), &[1, 2, 3, 4]);
    assert_eq!(*from_bytes::<Rgba>(&[9, 8, 7, 6]), Rgba { r: 9, g: 8, b: 7, a: 6 });

    let header = Header { magic: 0x4643_4154, version: 3, flags: [1, 0], length: 1 << 40 };
    let bytes = bytes_of(&header);
    assert_eq!(bytes.len(), size_of::<Header>());
    assert_eq!(&bytes[..4], &0x4643_4154u32.to_ne_bytes());
    assert_eq!(&bytes[6..8], &[1, 0]);
    assert_eq!(try_read_from_bytes::<Header>(bytes), Ok(header));

    assert_eq!(bytes_of(&Unit), &[] as &[u8]);
}

#[test]
fn slices_cast_to_bytes_and_back() {
    let colours = [Rgba { r: 1, g: 2, b: 3, a: 4 }, Rgba { r: 5, g: 6, b: 7, a: 8 }];
    let bytes: &[u8] = cast_slice(&colours[..]);
    assert_eq!(bytes, &[1, 2, 3, 4, 5, 6, 7, 8]);
    let back: &[Rgba] = cast_slice(bytes);
    assert_eq!(back, &colours[..]);

    // A Pod struct also casts to another Pod type of a fitting size.
    let words: &[u32] = cast_slice(&colours[..]);
    assert_eq!(words[1], u32::from_ne_bytes([5, 6, 7, 8]));
}

#[test]
fn generic_transparent_wrapper() {
    assert_pod::<Wrapper<u64>>();
    assert_pod::<Wrapper<[u16; 3]>>();
    assert_pod::<Tagged<i32>>();

    let values = [Wrapper(0x0102_0304u32), Wrapper(7)];
    let bytes: &[u8] = cast_slice(&values[..]);
    assert_eq!(&bytes[..4], &0x0102_0304u32.to_ne_bytes());
    let words: &[u32] = cast_slice(&values[..]);
    assert_eq!(words, &[0x0102_0304, 7]);
    let back: &[Wrapper<u32>] = cast_slice(words);
    assert_eq!(back, &values[..]);

    let tagged = Tagged { unit: (), value: 0xBEEFu16, marker: PhantomData };
    assert_eq!(bytes_of(&tagged), &0xBEEFu16.to_ne_bytes());
}

#[test]
fn generic_packed_struct() {
    assert_eq!(size_of::<Packed<u32>>(), 5);
    assert_eq!(size_of::<Packed<u64>>(), 9);

    let value = Packed { kind: 2, value: 0x1122_3344u32 };
    let bytes = bytes_of(&value);
    assert_eq!(bytes[0], 2);
    assert_eq!(&bytes[1..], &0x1122_3344u32.to_ne_bytes());
    assert_eq!(try_read_from_bytes::<Packed<u32>>(bytes), Ok(value));

    // Packed to 1, so any slice of bytes of a fitting length will do.
    let pair = [value, Packed { kind: 3, value: 9 }];
    let bytes: &[u8] = cast_slice(&pair[..]);
    assert_eq!(bytes.len(), 10);
    let back: &[Packed<u32>] = cast_slice(bytes);
    assert_eq!(back, &pair[..]);
}

#[test]
fn crate_path_attribute() {
    assert_pod::<ThroughRenamedPath>();
    let value = ThroughRenamedPath { a: 1, b: 2 };
    assert_eq!(bytes_of(&value).len(), 4);
}

#[test]
fn compile_fail() {
    trybuild::TestCases::new().compile_fail("tests/ui/pod/*.rs");
}
