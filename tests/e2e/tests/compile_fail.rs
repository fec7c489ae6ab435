//! Programs that must not compile, each in `tests/ui/NAME.rs` with the
//! compiler's expected output in `tests/ui/NAME.stderr`. The snapshots pin
//! both the message and where the compiler points.
//!
//! A new case is a new `.rs` file; its snapshot is written for review by
//! running this test once with `TRYBUILD=overwrite` (the test scripts'
//! environment makes cargo find its crates offline; see
//! scripts/cargo-env.sh).

#[test]
fn compile_fail() {
    let cases = trybuild::TestCases::new();
    cases.compile_fail("tests/ui/*.rs");
}
