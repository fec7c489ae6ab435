//! End-to-end tests of the derives in an edition-2015 crate: see `tests/`.
