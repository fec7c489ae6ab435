//! Writes the items of the tests whose sources are too large to keep in the
//! repository: structs of 20,000 fields (`tests/wide_*.rs`), on which the
//! derives must emit code whose expressions stay shallow enough for the
//! compiler. Each file holds one struct and is included by one test crate,
//! so that the three compile side by side.

use std::env;
use std::fmt::Write as _;
use std::fs;
use std::path::Path;

/// The number of fields of every wide struct.
const FIELDS: usize = 20_000;

/// `#[derive(..)] #[repr(C)] pub struct NAME { f0: TYPE, .. }` with FIELDS
/// fields, and the constant `NAME_FIELDS`.
fn wide_struct(derives: &str, name: &str, field_type: &str) -> String {
    let mut source = String::new();
    writeln!(source, "#[derive({derives})]\n#[repr(C)]\npub struct {name} {{").unwrap();
    for index in 0..FIELDS {
        writeln!(source, "    pub f{index}: {field_type},").unwrap();
    }
    source.push_str("}\n");
    source
}

fn main() {
    let out = env::var_os("OUT_DIR").expect("cargo sets OUT_DIR for build scripts");
    let files = [
        (
            "wide_pod.rs",
            wide_struct("Clone, Copy, Pod, ByteEq, ByteHash", "WidePod", "u8"),
        ),
        (
            "wide_no_uninit.rs",
            wide_struct("Clone, Copy, Default, NoUninit", "WideNoUninit", "bool"),
        ),
        (
            "wide_checked.rs",
            wide_struct("Clone, Copy, CheckedBitPattern", "WideChecked", "bool"),
        ),
    ];
    for (file, source) in files {
        let source = format!("pub const FIELDS: usize = {FIELDS};\n\n{source}");
        fs::write(Path::new(&out).join(file), source).expect("writing a wide item");
    }
    println!("cargo:rerun-if-changed=build.rs");
}
