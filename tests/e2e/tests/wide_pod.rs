//! Pod, ByteEq and ByteHash on a `repr(C)` struct of 20,000 `u8` fields,
//! which the build script writes: the padding assertion's sum of 20,000
//! terms compiles, and the derived traits work on the whole value.
#![allow(dead_code)]

use std::collections::hash_map::DefaultHasher;
use std::hash::{Hash, Hasher};

use flatcast::{bytes_of, bytes_of_mut, from_bytes, ByteEq, ByteHash, Pod, Zeroable};

include!(concat!(env!("OUT_DIR"), "/wide_pod.rs"));

unsafe impl Zeroable for WidePod {}

fn hash_of<T: Hash>(value: &T) -> u64 {
    let mut hasher = DefaultHasher::new();
    value.hash(&mut hasher);
    hasher.finish()
}

#[test]
fn every_byte_is_a_field() {
    let mut value = WidePod::zeroed();
    assert_eq!(bytes_of(&value), &[0u8; FIELDS][..]);
    bytes_of_mut(&mut value)[FIELDS - 1] = 7;
    value.f0 = 1;
    assert_eq!(value.f19999, 7);
    assert_eq!(bytes_of(&value)[0], 1);

    let mut bytes = vec![0u8; FIELDS];
    bytes[10_000] = 3;
    let read: &WidePod = from_bytes(&bytes);
    assert_eq!(read.f10000, 3);
}

#[test]
fn equality_and_hash_take_every_byte() {
    let a = WidePod::zeroed();
    let mut b = a;
    assert!(a == b);
    assert_eq!(hash_of(&a), hash_of(&b));
    b.f19999 = 1;
    assert!(a != b);

    // The hash is that of the value's bytes.
    let mut hasher = DefaultHasher::new();
    u8::hash_slice(bytes_of(&b), &mut hasher);
    assert_eq!(hash_of(&b), hasher.finish());
}
