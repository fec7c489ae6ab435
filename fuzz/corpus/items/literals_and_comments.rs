#!/usr/bin/env run
//! Inner doc.
/** Block doc /* nested */ */
#[doc = "a\tb\\c\u{7FFF}\x41"]
#[flatcast(crate = r##"::a::b"##)]
#[repr(C)]
struct Lit<'r#a> {
    a: [u8; 0x_ff_u16 as usize],
    b: [u8; 1e3 as usize],
    c: [u8; b'\n' as usize + '\'' as usize],
    d: &'static [u8; b"by\x7fte".len()],
    e: [(); c"cstr".count_bytes()],
    f: [(); br#"raw"#.len() + 'é' as usize + "\
        continued".len()],
    r#type: r#u8,
}
