//! End-to-end tests of the derives: see `tests/`. Each test file is a crate
//! that the real compiler builds with the derives and the stand-in runtime;
//! `tests/ui` holds the programs that must fail to compile, with the
//! compiler's expected messages beside them.
