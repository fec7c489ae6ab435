//! NoUninit on a `repr(C)` struct of 20,000 `bool` fields, which the build
//! script writes: the padding assertion's sum of 20,000 terms compiles, and
//! the value's bytes are its fields.
#![allow(dead_code)]

use flatcast::{bytes_of, NoUninit};

include!(concat!(env!("OUT_DIR"), "/wide_no_uninit.rs"));

#[test]
fn the_bytes_are_the_fields() {
    let mut value = WideNoUninit::default();
    value.f0 = true;
    value.f19999 = true;
    let bytes = bytes_of(&value);
    assert_eq!(bytes.len(), FIELDS);
    assert_eq!((bytes[0], bytes[1], bytes[FIELDS - 1]), (1, 0, 1));
    assert_eq!(bytes.iter().filter(|&&b| b != 0).count(), 2);
}
