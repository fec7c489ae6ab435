//! CheckedBitPattern uses that must not compile: the derive's own messages,
//! where the compiler shows them, and generated helpers that are as private
//! as the item. Each case's snapshot stands beside it in `tests/ui/checked/`.

#[test]
fn checked_compile_fail() {
    trybuild::TestCases::new().compile_fail("tests/ui/checked/*.rs");
}
