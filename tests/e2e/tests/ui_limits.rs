//! Programs that must not compile: nesting past the parser's limit
//! (`tests/ui/limits`). See `compile_fail.rs` for how a snapshot is written.

#[test]
fn limits_compile_fail() {
    trybuild::TestCases::new().compile_fail("tests/ui/limits/*.rs");
}
