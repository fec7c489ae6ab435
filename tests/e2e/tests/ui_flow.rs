//! Programs that must not compile: generic items used with arguments that
//! miss the derived impls' bounds (`tests/ui/flow`), and malformed crate
//! path attributes (`tests/ui/crate_path`). See `compile_fail.rs` for how a
//! snapshot is written.

#[test]
fn flow_and_crate_path_compile_fail() {
    let cases = trybuild::TestCases::new();
    cases.compile_fail("tests/ui/flow/*.rs");
    cases.compile_fail("tests/ui/crate_path/*.rs");
}
