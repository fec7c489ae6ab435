//! The derives at work: a handful of types derive the flatcast traits, and
//! each section shows what a trait lets a program do with them.
//!
//! Each section is a generic function over its trait, called with values of
//! types that implement it, so a derived type and a built-in one go through
//! the same code.

use core::fmt::Debug;
use core::marker::PhantomData;

use flatcast::{
    checked, AnyBitPattern, ByteEq, ByteHash, CheckedBitPattern, Contiguous, NoUninit, Pod,
    TransparentWrapper, Zeroable,
};

/// A pixel: four bytes, no padding, any bit pattern valid.
#[derive(Clone, Copy, Debug, Pod, Zeroable, ByteEq, ByteHash)]
#[repr(C)]
struct Rgba {
    r: u8,
    g: u8,
    b: u8,
    a: u8,
}

/// A header whose `kind` must be one of the listed values.
#[derive(Clone, Copy, Debug, CheckedBitPattern, NoUninit)]
#[repr(u8)]
enum Kind {
    Text = 1,
    Image = 2,
    Sound = 3,
}

/// Weekdays numbered 0 to 6, convertible from and to their number.
#[derive(Clone, Copy, Debug, Contiguous)]
#[repr(u8)]
enum Weekday {
    Monday,
    Tuesday,
    Wednesday,
    Thursday,
    Friday,
    Saturday,
    Sunday,
}

/// A length in meters, with the layout of its `f64`.
#[derive(Debug, TransparentWrapper)]
#[repr(transparent)]
struct Meters(f64);

/// A value that starts out all zero, whatever `T` is.
#[derive(Clone, Copy, Debug, Zeroable)]
#[zeroable(bound = "")]
#[repr(C)]
struct Counter<T> {
    count: u64,
    unit: PhantomData<T>,
}

/// Two halves of a word, readable from any four bytes.
#[derive(Clone, Copy, AnyBitPattern)]
#[repr(C)]
union Halves {
    word: u32,
    half: [u16; 2],
}

fn hex(bytes: &[u8]) -> String {
    bytes.iter().map(|b| format!("{b:02x}")).collect::<Vec<_>>().join(" ")
}

/// Round trip through bytes: a `Pod` value as bytes, and back.
fn show_round_trip<T: Pod + Debug>(name: &str, value: T) {
    let bytes = flatcast::bytes_of(&value);
    let back: T = flatcast::try_read_from_bytes(bytes).expect("same size");
    println!("  {name:<10} {value:?} -> [{}] -> {back:?}", hex(bytes));
}

/// A checked cast: bytes become a value only when they hold a valid one.
fn show_checked<T: CheckedBitPattern + Debug>(name: &str, bytes: &[u8]) {
    match checked::try_read_from_bytes::<T>(bytes) {
        Ok(value) => println!("  {name:<10} [{}] accepted as {value:?}", hex(bytes)),
        Err(e) => println!("  {name:<10} [{}] refused: {e}", hex(bytes)),
    }
}

/// Any bytes read as a value.
fn show_any_bits<T: AnyBitPattern + Debug>(name: &str, bytes: &[u8]) {
    let value: T = flatcast::try_read_from_bytes(bytes).expect("same size");
    println!("  {name:<10} [{}] -> {value:?}", hex(bytes));
}

/// A zeroed value.
fn show_zeroed<T: Zeroable + Debug>(name: &str) {
    println!("  {name:<10} {:?}", T::zeroed());
}

/// Equality of the values' bytes, which is what `ByteEq` compares (and
/// `ByteHash` hashes): it can differ from a type's own `==`.
fn show_bytes_equal<T: NoUninit + PartialEq + Debug>(a: T, b: T) {
    let bytes_equal = flatcast::bytes_of(&a) == flatcast::bytes_of(&b);
    println!("  {a:?} and {b:?}: `==` says {}, the bytes say {bytes_equal}", a == b);
}

fn pod_section() {
    println!("Round trips through bytes (Pod):");
    show_round_trip("u32", 0x1234_5678u32);
    show_round_trip("[i16; 2]", [-1i16, 2]);
}

fn checked_section() {
    println!("Checked casts (CheckedBitPattern):");
    show_checked::<bool>("bool", &[1]);
    show_checked::<bool>("bool", &[2]);
    show_checked::<char>("char", &0x1F600u32.to_ne_bytes());
    show_checked::<char>("char", &0xD800u32.to_ne_bytes());
}

fn any_bit_pattern_section() {
    println!("Any bytes are a value (AnyBitPattern):");
    show_any_bits::<[u16; 2]>("[u16; 2]", &[0x01, 0x02, 0x03, 0x04]);
    show_any_bits::<f32>("f32", &[0x00, 0x00, 0xc0, 0x7f]);
}

fn zeroable_section() {
    println!("Zeroed values (Zeroable):");
    show_zeroed::<u64>("u64");
    show_zeroed::<[f32; 3]>("[f32; 3]");
}

fn byte_eq_section() {
    println!("Byte-wise equality (ByteEq, ByteHash):");
    show_bytes_equal(0.0f32, -0.0f32);
    show_bytes_equal(f32::NAN, f32::NAN);
}

fn derived_types_section() {
    println!("Types deriving the traits:");
    println!("  {:?}", Rgba { r: 0xff, g: 0x80, b: 0x00, a: 0x40 });
    println!("  {:?} {:?} {:?}", Kind::Text, Kind::Image, Kind::Sound);
    println!("  {:?} .. {:?}", Weekday::Monday, Weekday::Sunday);
    println!("  {:?}", Meters(1.5));
    println!("  {:?}", Counter::<String> { count: 0, unit: PhantomData });
    let halves = Halves { word: 0x0403_0201 };
    // SAFETY: both fields of `Halves` are valid for any bytes.
    println!("  Halves {{ half: {:04x?} }}", unsafe { halves.half });
    let _ = (Weekday::Tuesday, Weekday::Wednesday, Weekday::Thursday);
    let _ = (Weekday::Friday, Weekday::Saturday);
}

fn main() {
    pod_section();
    checked_section();
    any_bit_pattern_section();
    zeroable_section();
    byte_eq_section();
    derived_types_section();
}
