//! ByteEq compares values by their bytes and ByteHash hashes their bytes,
//! whatever the fields' own comparison and hashing would do.
#![allow(dead_code)]

use std::cell::Cell;
use std::collections::hash_map::DefaultHasher;
use std::collections::HashSet;
use std::hash::{Hash, Hasher};

use flatcast::{ByteEq, ByteHash, NoUninit, Pod, Zeroable};

#[derive(Clone, Copy, Debug, Pod, Zeroable, ByteEq, ByteHash)]
#[repr(C)]
struct Sample {
    value: f32,
    tag: u32,
}

/// The same fields with the structural comparison, to show where the two
/// part ways.
#[derive(Clone, Copy, PartialEq)]
struct Structural {
    value: f32,
    tag: u32,
}

#[derive(Clone, Copy, Debug, NoUninit, ByteEq, ByteHash)]
#[repr(u16)]
enum Level {
    Low = 1,
    High = 0x0100,
}

/// A generic item: its own where clause is what lets the emitted calls
/// accept it.
#[derive(Clone, Copy, Debug, Pod, Zeroable, ByteEq, ByteHash)]
#[repr(transparent)]
struct Tagged<T: Copy + 'static>(T)
where
    T: Pod;

/// Records the bytes that a hash writes, in order.
#[derive(Default)]
struct Recorder(Vec<u8>);

impl Hasher for Recorder {
    fn finish(&self) -> u64 {
        0
    }
    fn write(&mut self, bytes: &[u8]) {
        self.0.extend_from_slice(bytes);
    }
}

fn recorded<T: Hash + ?Sized>(value: &T) -> Vec<u8> {
    let mut recorder = Recorder::default();
    value.hash(&mut recorder);
    recorder.0
}

fn default_hash<T: Hash + ?Sized>(value: &T) -> u64 {
    let mut hasher = DefaultHasher::new();
    value.hash(&mut hasher);
    hasher.finish()
}

fn sample(bits: u32, tag: u32) -> Sample {
    Sample { value: f32::from_bits(bits), tag }
}

fn assert_eq_trait<T: Eq>() {}

#[test]
fn byte_eq_compares_exactly_the_bytes() {
    let nan = 0x7fc0_0000;
    let other_nan = 0x7fc0_0001;
    let cases = [
        (sample(nan, 1), sample(nan, 1)),
        (sample(nan, 1), sample(other_nan, 1)),
        (sample(0, 1), sample((-0.0f32).to_bits(), 1)),
        (sample(1.5f32.to_bits(), 7), sample(1.5f32.to_bits(), 7)),
        (sample(1.5f32.to_bits(), 7), sample(1.5f32.to_bits(), 8)),
    ];
    for (a, b) in cases {
        let same_bytes = flatcast::bytes_of(&a) == flatcast::bytes_of(&b);
        assert_eq!(a == b, same_bytes, "{a:?} and {b:?}");
        assert_eq!(a != b, !same_bytes, "{a:?} and {b:?}");
    }

    // Where the structural comparison disagrees: a NaN equals itself by its
    // bytes, and the two zeros differ by their sign bit.
    assert!(sample(nan, 1) == sample(nan, 1));
    assert!(Structural { value: f32::NAN, tag: 1 } != Structural { value: f32::NAN, tag: 1 });
    assert!(sample(0, 1) != sample((-0.0f32).to_bits(), 1));
    assert!(Structural { value: 0.0, tag: 1 } == Structural { value: -0.0, tag: 1 });

    assert_eq_trait::<Sample>();
    assert!(Level::Low == Level::Low);
    assert!(Level::Low != Level::High);
    assert!(Tagged(3u64) == Tagged(3u64));
    assert!(Tagged([1u8, 2]) != Tagged([1u8, 3]));
}

#[test]
fn byte_hash_hashes_the_bytes_and_slices_as_all_their_bytes() {
    let values = [sample(0x7fc0_0000, 1), sample(0, 2), sample((-0.0f32).to_bits(), 3)];
    for value in &values {
        // Exactly the value's bytes, with nothing added.
        assert_eq!(recorded(value), flatcast::bytes_of(value));
        let mut expected = DefaultHasher::new();
        Hash::hash_slice(flatcast::bytes_of(value), &mut expected);
        assert_eq!(default_hash(value), expected.finish());
        assert_eq!(default_hash(value), default_hash(&value.clone()));
    }

    // A slice: its length, as every slice writes it, then the bytes of all
    // elements in one piece.
    let mut sliced = Recorder::default();
    Hash::hash_slice(&values[..], &mut sliced);
    assert_eq!(sliced.0, flatcast::cast_slice::<_, u8>(&values[..]));
    let mut expected = DefaultHasher::new();
    Hash::hash_slice(flatcast::cast_slice::<Sample, u8>(&values[..]), &mut expected);
    let mut actual = DefaultHasher::new();
    Hash::hash_slice(&values[..], &mut actual);
    assert_eq!(actual.finish(), expected.finish());

    let mut expected = DefaultHasher::new();
    values.len().hash(&mut expected);
    Hash::hash_slice(flatcast::cast_slice::<Sample, u8>(&values[..]), &mut expected);
    assert_eq!(default_hash(&values[..]), expected.finish());

    assert_eq!(recorded(&Level::High), 0x0100u16.to_ne_bytes());
    assert_eq!(recorded(&Tagged(0x0102_0304u32)), 0x0102_0304u32.to_ne_bytes());

    // Equal values hash alike, so the bytes decide set membership.
    let set: HashSet<Sample> = [sample(0x7fc0_0000, 1), sample(0x7fc0_0000, 1), sample(0, 1)]
        .into_iter()
        .collect();
    assert_eq!(set.len(), 2);
    assert!(set.contains(&sample(0x7fc0_0000, 1)));
    assert!(!set.contains(&sample((-0.0f32).to_bits(), 1)));
}

// The crate attribute reaches the byte derives: this module's byte views
// count their calls before they hand on to the runtime library's.
mod counting {
    use std::cell::Cell;

    pub use flatcast::{NoUninit, Pod, Zeroable};

    thread_local! {
        pub static CALLS: Cell<u32> = const { Cell::new(0) };
    }

    pub fn bytes_of<T: NoUninit>(value: &T) -> &[u8] {
        CALLS.with(|calls| calls.set(calls.get() + 1));
        flatcast::bytes_of(value)
    }

    pub fn cast_slice<A: NoUninit, B: flatcast::AnyBitPattern>(data: &[A]) -> &[B] {
        CALLS.with(|calls| calls.set(calls.get() + 100));
        flatcast::cast_slice(data)
    }
}

#[derive(Clone, Copy, Pod, Zeroable, ByteEq, ByteHash)]
#[repr(C)]
#[flatcast(crate = "counting")]
struct Counted {
    a: u32,
}

fn calls() -> u32 {
    counting::CALLS.with(Cell::get)
}

#[test]
fn the_crate_attribute_reaches_the_byte_derives() {
    let start = calls();
    assert!(Counted { a: 1 } == Counted { a: 1 });
    assert_eq!(calls() - start, 2);
    recorded(&Counted { a: 2 });
    assert_eq!(calls() - start, 3);
    recorded(&[Counted { a: 3 }, Counted { a: 4 }][..]);
    assert_eq!(calls() - start, 103);
}
