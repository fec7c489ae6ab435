//! The derives at work: a handful of types derive the flatcast traits, and
//! each section shows what a trait lets a program do with them.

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
#[allow(dead_code)] // its values are only ever read from bytes
enum Kind {
    Text = 1,
    Image = 2,
    Sound = 3,
}

/// Weekdays numbered 0 to 6, convertible from and to their number.
#[derive(Clone, Copy, Debug, Contiguous)]
#[repr(u8)]
#[allow(dead_code)] // its values are made from their numbers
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

/// A sensor sample whose bytes are what it is compared and hashed by.
#[derive(Clone, Copy, Debug, NoUninit, ByteEq, ByteHash)]
#[repr(C)]
struct Sample {
    channel: u32,
    value: f32,
}

/// A message whose payload depends on its tag (0, 1 or 2, in the first
/// byte); only some byte patterns are messages.
#[derive(Clone, Copy, Debug, CheckedBitPattern)]
#[repr(u8)]
#[allow(dead_code)] // its values are only ever read from bytes
enum Message {
    Ping,
    Move { dx: i8, dy: i8 },
    Flag(bool),
}

fn pod_section() {
    println!("Round trips through bytes (Pod):");
    show_round_trip("Rgba", Rgba { r: 0xff, g: 0x80, b: 0x00, a: 0x40 });
    let pixels = [Rgba { r: 1, g: 2, b: 3, a: 4 }, Rgba { r: 5, g: 6, b: 7, a: 8 }];
    let words: &[u32] = flatcast::cast_slice(&pixels);
    println!("  two Rgba as u32 words: {words:08x?}");
}

fn checked_section() {
    println!("Checked casts (CheckedBitPattern):");
    show_checked::<Kind>("Kind", &[2]);
    show_checked::<Kind>("Kind", &[4]);
    show_checked::<Message>("Message", &[1, 0xff, 2]);
    show_checked::<Message>("Message", &[2, 1, 0]);
    // The tag of `Flag`, then a byte that is no bool; then an unknown tag.
    show_checked::<Message>("Message", &[2, 2, 0]);
    show_checked::<Message>("Message", &[9, 0, 0]);
}

fn contiguous_section() {
    println!("Enums as integers (Contiguous):");
    println!(
        "  Weekday spans {}..={}; 4 is {:?}, 7 is {:?}; Sunday is {}",
        Weekday::MIN_VALUE,
        Weekday::MAX_VALUE,
        Weekday::from_integer(4),
        Weekday::from_integer(7),
        Weekday::Sunday.into_integer()
    );
}

fn transparent_section() {
    println!("Wrapping without copying (TransparentWrapper):");
    let lengths = [1.5f64, 2.0, 0.25];
    let meters: &[Meters] = &[
        Meters::wrap(lengths[0]),
        Meters::wrap(lengths[1]),
        Meters::wrap(lengths[2]),
    ];
    let inner: &f64 = Meters::peel_ref(&meters[0]);
    println!("  {:?} peels to {inner}; {:?} wraps a reference", meters, Meters::wrap_ref(&lengths[1]));
}

fn any_bit_pattern_section() {
    println!("Any bytes are a value (AnyBitPattern):");
    let halves: Halves = flatcast::try_read_from_bytes(&[0x01, 0x02, 0x03, 0x04]).expect("4 bytes");
    // SAFETY: every field of `Halves` is valid for any bytes.
    let (word, half) = unsafe { (halves.word, halves.half) };
    println!("  [01 02 03 04] as Halves: word {word:08x}, halves {half:04x?}");
    show_any_bits::<[u16; 2]>("[u16; 2]", &[0x01, 0x02, 0x03, 0x04]);
}

fn zeroable_section() {
    println!("Zeroed values (Zeroable):");
    show_zeroed::<Rgba>("Rgba");
    // `String` is not zeroable, but a counter of strings is: the custom bound
    // asks only that the fields be zeroable.
    show_zeroed::<Counter<String>>("Counter<String>");
}

fn byte_eq_section() {
    use std::collections::hash_map::DefaultHasher;
    use std::hash::{Hash, Hasher};

    println!("Byte-wise equality and hashing (ByteEq, ByteHash):");
    let zero = Sample { channel: 1, value: 0.0 };
    let negative_zero = Sample { channel: 1, value: -0.0 };
    let nan = Sample { channel: 1, value: f32::NAN };
    println!(
        "  0.0 vs -0.0: `==` of the fields says {}, ByteEq says {}",
        zero.value == negative_zero.value,
        zero == negative_zero
    );
    println!("  NaN vs itself: `==` of the fields says {}, ByteEq says {}", nan.value == nan.value, nan == nan);
    let hash = |s: &Sample| {
        let mut hasher = DefaultHasher::new();
        s.hash(&mut hasher);
        hasher.finish()
    };
    println!("  equal samples hash alike: {}", hash(&nan) == hash(&Sample { ..nan }));
}

fn main() {
    pod_section();
    checked_section();
    contiguous_section();
    transparent_section();
    any_bit_pattern_section();
    zeroable_section();
    byte_eq_section();
}
