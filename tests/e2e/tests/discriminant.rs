//! The companion enum that sizes the tag of a C-layout enum with fields,
//! under the real compiler: it copies only the variants' documentation, so a
//! helper attribute of another derive on a variant does not follow it where
//! that derive's attributes are not in scope.

use flatcast::checked::try_cast;
use flatcast::CheckedBitPattern;

#[derive(Clone, Copy, Debug, Default, PartialEq, CheckedBitPattern)]
#[repr(C)]
enum WithDefault {
    /// The default.
    #[default]
    Empty,
    Full(u8),
}

#[test]
fn helper_attributes_of_other_derives_stay_on_the_item() {
    assert_eq!(WithDefault::default(), WithDefault::Empty);
    let tag = core::mem::size_of::<core::ffi::c_int>();
    let mut bytes = [0u8; core::mem::size_of::<WithDefault>()];
    bytes[..tag].copy_from_slice(&1i32.to_ne_bytes()[..tag]);
    bytes[tag] = 7;
    assert_eq!(try_cast::<_, WithDefault>(bytes), Ok(WithDefault::Full(7)));
}
