//! A small stand-in for the runtime library that the code emitted by
//! `flatcast-derive` names through `::flatcast`.
//!
//! It exists for the tests and examples of this repository and holds exactly
//! what they and the emitted code need: the seven unsafe marker traits with
//! their items, impls for the primitive types, byte views and casts with
//! their size and alignment checks, checked casts that test bit patterns,
//! the `derive` module that enum tags name, and the nine derives under the
//! names of their traits. It is not meant as a general library.
//!
//! Every unsafe operation here relies only on what the traits' safety
//! contracts promise, and every cast checks sizes and alignment first.

#![no_std]
#![deny(unsafe_op_in_unsafe_fn)]

use core::marker::PhantomData;
use core::mem::{align_of, size_of, size_of_val, ManuallyDrop};

pub use flatcast_derive::{
    AnyBitPattern, ByteEq, ByteHash, CheckedBitPattern, Contiguous, NoUninit, Pod,
    TransparentWrapper, Zeroable,
};

pub mod checked;
pub mod derive;

/// Types for which the all-zero bit pattern is a valid value.
///
/// # Safety
///
/// A value whose bytes are all zero must be a valid value of the type.
pub unsafe trait Zeroable {
    /// The value whose bytes are all zero.
    fn zeroed() -> Self
    where
        Self: Sized,
    {
        // SAFETY: the trait's contract makes the all-zero value valid.
        unsafe { core::mem::zeroed() }
    }
}

/// Plain old data: every bit pattern is valid and no byte is padding.
///
/// # Safety
///
/// Every bit pattern of the type's size must be a valid value, the type must
/// have no padding or uninitialised bytes, and it must not hold references.
pub unsafe trait Pod: Zeroable + Copy + 'static {}

/// Types for which every bit pattern is a valid value (padding allowed).
///
/// # Safety
///
/// Every bit pattern of the type's size must be a valid value.
pub unsafe trait AnyBitPattern: Zeroable + Copy + 'static {}

/// Types without padding or uninitialised bytes, whose values may therefore
/// be viewed as bytes.
///
/// # Safety
///
/// No value of the type may contain padding or uninitialised bytes.
pub unsafe trait NoUninit: Copy + 'static {}

/// Types whose bit patterns can be tested for validity before a cast.
///
/// # Safety
///
/// `Bits` must have the same size and alignment as `Self`, and every bit
/// pattern for which `is_valid_bit_pattern` returns true must be a valid
/// value of `Self`.
pub unsafe trait CheckedBitPattern: Copy {
    /// A type with the layout of `Self` for which every bit pattern is valid.
    type Bits: AnyBitPattern;

    /// Whether `bits` holds a valid value of `Self`.
    fn is_valid_bit_pattern(bits: &Self::Bits) -> bool;
}

/// A wrapper type that has the same layout as the type it wraps, so values,
/// references and mutable references convert between the two.
///
/// # Safety
///
/// `Self` must be `#[repr(transparent)]` around a field of type `Inner`, all
/// other fields zero-sized, so that `Self` and `Inner` have the same size,
/// alignment, validity and pointer metadata.
pub unsafe trait TransparentWrapper<Inner: ?Sized> {
    /// Wraps a value.
    fn wrap(inner: Inner) -> Self
    where
        Self: Sized,
        Inner: Sized,
    {
        assert_same_size::<Inner, Self>();
        let inner = ManuallyDrop::new(inner);
        // SAFETY: same layout and validity by the trait's contract; the
        // source is not dropped.
        unsafe { core::mem::transmute_copy::<Inner, Self>(&inner) }
    }

    /// Views a reference to the inner type as a reference to the wrapper.
    fn wrap_ref(inner: &Inner) -> &Self {
        assert_same_size::<*const Inner, *const Self>();
        // SAFETY: same layout and pointer metadata by the trait's contract.
        unsafe { core::mem::transmute_copy::<&Inner, &Self>(&inner) }
    }

    /// Views a mutable reference to the inner type as one to the wrapper.
    fn wrap_mut(inner: &mut Inner) -> &mut Self {
        assert_same_size::<*mut Inner, *mut Self>();
        let inner = ManuallyDrop::new(inner);
        // SAFETY: as for `wrap_ref`; the one reference is moved, not copied.
        unsafe { core::mem::transmute_copy::<&mut Inner, &mut Self>(&inner) }
    }

    /// Unwraps a value.
    fn peel(wrapper: Self) -> Inner
    where
        Self: Sized,
        Inner: Sized,
    {
        assert_same_size::<Self, Inner>();
        let wrapper = ManuallyDrop::new(wrapper);
        // SAFETY: as for `wrap`.
        unsafe { core::mem::transmute_copy::<Self, Inner>(&wrapper) }
    }

    /// Views a reference to the wrapper as a reference to the inner type.
    fn peel_ref(wrapper: &Self) -> &Inner {
        assert_same_size::<*const Self, *const Inner>();
        // SAFETY: as for `wrap_ref`.
        unsafe { core::mem::transmute_copy::<&Self, &Inner>(&wrapper) }
    }

    /// Views a mutable reference to the wrapper as one to the inner type.
    fn peel_mut(wrapper: &mut Self) -> &mut Inner {
        assert_same_size::<*mut Self, *mut Inner>();
        let wrapper = ManuallyDrop::new(wrapper);
        // SAFETY: as for `wrap_mut`.
        unsafe { core::mem::transmute_copy::<&mut Self, &mut Inner>(&wrapper) }
    }
}

/// Fieldless enums whose values are exactly the integers of one range of
/// their integer type.
///
/// # Safety
///
/// `Self` must have the size of `Int`, and every integer from `MIN_VALUE` to
/// `MAX_VALUE` (and no other) must be the representation of a value.
pub unsafe trait Contiguous: Copy + 'static {
    /// The integer type of the representation.
    type Int: Copy + Ord;
    /// The largest integer that is a value.
    const MAX_VALUE: Self::Int;
    /// The smallest integer that is a value.
    const MIN_VALUE: Self::Int;

    /// The value represented by `value`, if `value` is in the range.
    fn from_integer(value: Self::Int) -> Option<Self> {
        assert_same_size::<Self, Self::Int>();
        if Self::MIN_VALUE <= value && value <= Self::MAX_VALUE {
            // SAFETY: in the range, so a valid value by the contract.
            Some(unsafe { core::mem::transmute_copy::<Self::Int, Self>(&value) })
        } else {
            None
        }
    }

    /// The integer that represents the value.
    fn into_integer(self) -> Self::Int {
        assert_same_size::<Self, Self::Int>();
        // SAFETY: same size, and every value is an integer of the range.
        unsafe { core::mem::transmute_copy::<Self, Self::Int>(&self) }
    }
}

fn assert_same_size<A, B>() {
    assert!(
        size_of::<A>() == size_of::<B>(),
        "flatcast: a trait's contract is broken: the two types differ in size"
    );
}

unsafe impl<T: Pod> AnyBitPattern for T {}
unsafe impl<T: Pod> NoUninit for T {}

unsafe impl<T: AnyBitPattern> CheckedBitPattern for T {
    type Bits = T;

    #[inline]
    fn is_valid_bit_pattern(_bits: &T) -> bool {
        true
    }
}

macro_rules! impl_pod {
    ($($t:ty),* $(,)?) => {
        $(
            unsafe impl Zeroable for $t {}
            unsafe impl Pod for $t {}
        )*
    };
}

impl_pod!(u8, u16, u32, u64, u128, usize, i8, i16, i32, i64, i128, isize, f32, f64, ());

unsafe impl<T: Zeroable, const N: usize> Zeroable for [T; N] {}
unsafe impl<T: Pod, const N: usize> Pod for [T; N] {}

unsafe impl<T: ?Sized> Zeroable for PhantomData<T> {}
unsafe impl<T: ?Sized + 'static> Pod for PhantomData<T> {}

unsafe impl<T> Zeroable for *const T {}
unsafe impl<T> Zeroable for *mut T {}

unsafe impl Zeroable for bool {}
unsafe impl NoUninit for bool {}
unsafe impl CheckedBitPattern for bool {
    type Bits = u8;

    #[inline]
    fn is_valid_bit_pattern(bits: &u8) -> bool {
        *bits <= 1
    }
}

unsafe impl Zeroable for char {}
unsafe impl NoUninit for char {}
unsafe impl CheckedBitPattern for char {
    type Bits = u32;

    #[inline]
    fn is_valid_bit_pattern(bits: &u32) -> bool {
        char::from_u32(*bits).is_some()
    }
}

/// Why a cast was refused.
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub enum CastError {
    /// The source's size does not fit the target type.
    SizeMismatch,
    /// The source is not aligned for the target type.
    AlignmentMismatch,
    /// The bytes hold no valid value of the target type.
    InvalidBitPattern,
}

impl core::fmt::Display for CastError {
    fn fmt(&self, f: &mut core::fmt::Formatter<'_>) -> core::fmt::Result {
        f.write_str(match self {
            CastError::SizeMismatch => "size mismatch",
            CastError::AlignmentMismatch => "alignment mismatch",
            CastError::InvalidBitPattern => "invalid bit pattern",
        })
    }
}

/// The bytes of a value.
#[inline]
pub fn bytes_of<T: NoUninit>(value: &T) -> &[u8] {
    // SAFETY: `T` has no uninitialised bytes, and the slice borrows `value`.
    unsafe { core::slice::from_raw_parts(value as *const T as *const u8, size_of::<T>()) }
}

/// The bytes of a value, writable, since every bit pattern is valid.
#[inline]
pub fn bytes_of_mut<T: Pod>(value: &mut T) -> &mut [u8] {
    // SAFETY: as for `bytes_of`, and any bytes written make a valid `T`.
    unsafe { core::slice::from_raw_parts_mut(value as *mut T as *mut u8, size_of::<T>()) }
}

/// Views a slice as a slice of another type covering the same bytes.
///
/// Fails when the slice is not aligned for `B` or its size in bytes is no
/// multiple of `B`'s size (a zero-sized `B` only fits a zero-sized `A`).
pub fn try_cast_slice<A: NoUninit, B: AnyBitPattern>(a: &[A]) -> Result<&[B], CastError> {
    if (a.as_ptr() as usize) % align_of::<B>() != 0 {
        return Err(CastError::AlignmentMismatch);
    }
    let length = if size_of::<B>() == 0 {
        if size_of::<A>() != 0 {
            return Err(CastError::SizeMismatch);
        }
        a.len()
    } else {
        let bytes = size_of_val(a);
        if bytes % size_of::<B>() != 0 {
            return Err(CastError::SizeMismatch);
        }
        bytes / size_of::<B>()
    };
    // SAFETY: aligned, within the same bytes, initialised bytes (`A:
    // NoUninit`) that are valid for any `B` (`B: AnyBitPattern`).
    Ok(unsafe { core::slice::from_raw_parts(a.as_ptr() as *const B, length) })
}

/// [`try_cast_slice`], panicking on failure.
#[inline]
pub fn cast_slice<A: NoUninit, B: AnyBitPattern>(a: &[A]) -> &[B] {
    match try_cast_slice(a) {
        Ok(b) => b,
        Err(e) => panic!("cast_slice: {e}"),
    }
}

/// Views bytes as a value; they must be exactly as long as the value and
/// aligned for it.
pub fn try_from_bytes<T: AnyBitPattern>(bytes: &[u8]) -> Result<&T, CastError> {
    if bytes.len() != size_of::<T>() {
        return Err(CastError::SizeMismatch);
    }
    if (bytes.as_ptr() as usize) % align_of::<T>() != 0 {
        return Err(CastError::AlignmentMismatch);
    }
    // SAFETY: right size and alignment, and any bytes make a valid `T`.
    Ok(unsafe { &*(bytes.as_ptr() as *const T) })
}

/// [`try_from_bytes`], panicking on failure.
pub fn from_bytes<T: AnyBitPattern>(bytes: &[u8]) -> &T {
    match try_from_bytes(bytes) {
        Ok(t) => t,
        Err(e) => panic!("from_bytes: {e}"),
    }
}

/// Reads a value from bytes of exactly its size, at any alignment.
pub fn try_read_from_bytes<T: AnyBitPattern>(bytes: &[u8]) -> Result<T, CastError> {
    if bytes.len() != size_of::<T>() {
        return Err(CastError::SizeMismatch);
    }
    // SAFETY: `size_of::<T>()` readable bytes, and any bytes make a valid
    // `T`.
    Ok(unsafe { core::ptr::read_unaligned(bytes.as_ptr() as *const T) })
}

/// Converts a value into another type of the same size.
pub fn try_cast<A: NoUninit, B: AnyBitPattern>(a: A) -> Result<B, CastError> {
    try_read_from_bytes(bytes_of(&a))
}

#[cfg(test)]
mod tests {
    use super::*;

    #[test]
    fn casts_check_size_and_alignment() {
        let words: [u32; 2] = [0x0403_0201, 0x0807_0605];
        let bytes: &[u8] = cast_slice(&words[..]);
        assert_eq!(bytes, &[1, 2, 3, 4, 5, 6, 7, 8]);
        assert_eq!(try_cast_slice::<u8, u32>(&bytes[..3]), Err(CastError::SizeMismatch));
        assert_eq!(try_cast_slice::<u8, u32>(&bytes[1..5]), Err(CastError::AlignmentMismatch));
        assert_eq!(try_cast_slice::<u8, ()>(bytes), Err(CastError::SizeMismatch));
        assert_eq!(try_from_bytes::<u32>(&bytes[..4]), Ok(&0x0403_0201));
        assert_eq!(try_read_from_bytes::<u32>(&bytes[1..5]), Ok(0x0504_0302));
        assert_eq!(try_cast::<u32, [u8; 4]>(1), Ok(1u32.to_ne_bytes()));
        assert_eq!(try_cast::<u32, u16>(1), Err(CastError::SizeMismatch));
    }

    #[test]
    fn bool_and_char_accept_only_valid_patterns() {
        assert_eq!(checked::try_cast::<u8, bool>(1), Ok(true));
        assert_eq!(checked::try_cast::<u8, bool>(2), Err(CastError::InvalidBitPattern));
        assert_eq!(checked::try_cast::<u32, char>(0x41), Ok('A'));
        assert_eq!(checked::try_cast::<u32, char>(0xD800), Err(CastError::InvalidBitPattern));
        assert_eq!(checked::try_cast::<u32, char>(0x11_0000), Err(CastError::InvalidBitPattern));
    }

    #[repr(transparent)]
    struct Meters(f64);
    unsafe impl TransparentWrapper<f64> for Meters {}

    #[repr(transparent)]
    struct Text(str);
    unsafe impl TransparentWrapper<str> for Text {}

    #[test]
    fn transparent_wrappers_convert_both_ways() {
        let mut x = 2.5f64;
        assert_eq!(Meters::wrap_ref(&x).0, 2.5);
        Meters::wrap_mut(&mut x).0 = 3.0;
        assert_eq!(x, 3.0);
        assert_eq!(Meters::peel(Meters::wrap(1.5)), 1.5);
        let text = Text::wrap_ref("unsized");
        assert_eq!(Text::peel_ref(text), "unsized");
    }
}
