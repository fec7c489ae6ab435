//! Casts to types whose bit patterns are tested first, through
//! [`CheckedBitPattern`].

use core::mem::{align_of, size_of};

use crate::{bytes_of, CastError, CheckedBitPattern, NoUninit};

fn assert_bits_layout<T: CheckedBitPattern>() {
    assert!(
        size_of::<T>() == size_of::<T::Bits>() && align_of::<T>() == align_of::<T::Bits>(),
        "flatcast: a CheckedBitPattern type's Bits differ from it in layout"
    );
}

/// Views bytes as a value after testing them; they must be exactly as long
/// as the value and aligned for it.
pub fn try_from_bytes<T: CheckedBitPattern>(bytes: &[u8]) -> Result<&T, CastError> {
    assert_bits_layout::<T>();
    let bits: &T::Bits = crate::try_from_bytes(bytes)?;
    if !T::is_valid_bit_pattern(bits) {
        return Err(CastError::InvalidBitPattern);
    }
    // SAFETY: `Bits` has `T`'s layout and the pattern is valid for `T`.
    Ok(unsafe { &*(bits as *const T::Bits as *const T) })
}

/// Reads a value from bytes of exactly its size, at any alignment, after
/// testing them.
pub fn try_read_from_bytes<T: CheckedBitPattern>(bytes: &[u8]) -> Result<T, CastError> {
    assert_bits_layout::<T>();
    let bits: T::Bits = crate::try_read_from_bytes(bytes)?;
    if !T::is_valid_bit_pattern(&bits) {
        return Err(CastError::InvalidBitPattern);
    }
    // SAFETY: as for `try_from_bytes`.
    Ok(unsafe { core::mem::transmute_copy::<T::Bits, T>(&bits) })
}

/// Converts a value into another type of the same size whose bit patterns
/// are tested.
pub fn try_cast<A: NoUninit, B: CheckedBitPattern>(a: A) -> Result<B, CastError> {
    try_read_from_bytes(bytes_of(&a))
}
