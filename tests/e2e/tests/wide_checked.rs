//! CheckedBitPattern on a `repr(C)` struct of 20,000 `bool` fields, which
//! the build script writes: the validity test's `&&` chain of 20,000 checks
//! compiles, and it tests every field.
#![allow(dead_code)]

use flatcast::checked::try_from_bytes;
use flatcast::CheckedBitPattern;

include!(concat!(env!("OUT_DIR"), "/wide_checked.rs"));

#[test]
fn every_field_is_tested() {
    let mut bytes = vec![0u8; FIELDS];
    bytes[FIELDS - 1] = 1;
    let value: &WideChecked = try_from_bytes(&bytes).expect("valid bools");
    assert!(!value.f0 && value.f19999);

    for index in [0, 63, 64, 4_095, 4_096, 10_000, FIELDS - 1] {
        let mut invalid = bytes.clone();
        invalid[index] = 2;
        assert!(
            try_from_bytes::<WideChecked>(&invalid).is_err(),
            "byte {index} holds no bool"
        );
    }
}
