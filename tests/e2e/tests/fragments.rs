//! Items that `macro_rules!` macros build from fragments of every kind
//! (`lifetime`, `literal`, `expr`, `block`, `path`, `ty`, `stmt`, `item`,
//! `meta`, `vis`), substituted into every position where the derives' parser
//! meets one, attribute arguments included. The compiler hands each
//! substituted fragment to the derives inside an invisible group; the
//! derives must read it as the fragment it holds, and every item here
//! compiles without the derives too.
#![allow(dead_code)]
// `{ $s; $v }`: the `;` after a `stmt` fragment is one more statement.
#![allow(redundant_semicolons)]

use core::marker::PhantomData;
use core::mem::size_of;
use std::collections::hash_map::DefaultHasher;
use std::hash::{Hash, Hasher};

use flatcast::{
    ByteEq, ByteHash, CheckedBitPattern, Contiguous, NoUninit, Pod, TransparentWrapper, Zeroable,
};

fn hash_of<T: Hash>(value: &T) -> u64 {
    let mut hasher = DefaultHasher::new();
    value.hash(&mut hasher);
    hasher.finish()
}

fn is_zeroable<T: Zeroable>() {}

// ---------------------------------------------------------------------------
// Lifetimes: parameters, references, arguments, bounds and binders.

/// A type that takes a lifetime argument.
#[derive(Clone, Copy, Zeroable)]
#[repr(C)]
struct Cell<'a>(PhantomData<&'a ()>);

macro_rules! lifetime_items {
    ($lt:lifetime, $other:lifetime, $bound:lifetime) => {
        #[derive(Clone, Copy, Zeroable)]
        #[repr(C)]
        struct Borrows<$lt, $other: $lt, T: $lt>
        where
            $lt: $other,
            for<$bound> &$bound T: Copy,
        {
            outer: PhantomData<&$other ()>,
            shared: PhantomData<&$lt T>,
            unique: PhantomData<&$lt mut T>,
            cell: Cell<$lt>,
            callback: PhantomData<for<$bound> fn(&$bound u8) -> &$bound u8>,
        }

        #[derive(TransparentWrapper)]
        #[repr(transparent)]
        struct Ref<$lt, T: $lt>(&$lt T);
    };
}

lifetime_items!('a, 'b, 'h);

#[test]
fn lifetime_fragments() {
    let zeroed: Borrows<'static, 'static, u32> = Zeroable::zeroed();
    assert_eq!(size_of::<Borrows<'static, 'static, u32>>(), 0);
    let _ = zeroed.cell;

    let x = 7u8;
    let r = &x;
    assert_eq!(*Ref::wrap_ref(&r).0, 7);
    assert_eq!(*Ref::peel(Ref::wrap(r)), 7);
}

// ---------------------------------------------------------------------------
// Const arguments: a literal, an expression and a block.

#[derive(Clone, Copy, Pod, Zeroable)]
#[repr(transparent)]
struct Lit<const N: usize>([u8; N]);

#[derive(Clone, Copy, Pod, Zeroable)]
#[repr(transparent)]
struct Signed<const N: i8>([u8; 0]);

impl<const N: i8> Signed<N> {
    const VALUE: i8 = N;
}

macro_rules! const_argument_items {
    ($n:literal, $e:expr, $b:block, $negative:literal) => {
        #[derive(Clone, Copy, Pod, Zeroable, ByteEq, ByteHash)]
        #[repr(C)]
        struct Lengths {
            literal: Lit<$n>,
            expr: Lit<$e>,
            block: Lit<$b>,
            length: [u8; $n],
            negative: Signed<$negative>,
            negated: Signed<-$n>,
        }
    };
}

const_argument_items!(2, 3, { 1 + 3 }, -1);

#[test]
fn const_argument_fragments() {
    assert_eq!(size_of::<Lengths>(), 2 + 3 + 4 + 2);
    assert_eq!(Signed::<-1>::VALUE, -1);
    let a = Lengths::zeroed();
    let mut b = a;
    assert!(a == b);
    assert_eq!(hash_of(&a), hash_of(&b));
    b.block.0[3] = 1;
    assert!(a != b);
    assert_eq!(flatcast::bytes_of(&b)[2 + 3 + 3], 1);
}

// ---------------------------------------------------------------------------
// Paths: visibilities, attributes, traits, bounds, an ABI, and patterns and
// struct literals in a constant expression.

trait HasAssoc {
    type A;
}

impl HasAssoc for u8 {
    type A = u16;
}

struct Pair(usize);

struct Named {
    v: usize,
}

extern "C" fn double(x: u8) -> u8 {
    x * 2
}

macro_rules! path_items {
    ($list:path, $value:path, $tr:path, $sized:path, $abi:literal, $tuple:path, $named:path,
     $vis:vis) => {
        #[$list(unused)]
        #[$value = "Documented through a `path` fragment."]
        #[derive(Zeroable)]
        #[repr(C)]
        struct Projected<T: $tr + ?$sized>
        where
            T: for<'x> $tr,
            <T as $tr>::A: Zeroable,
        {
            $vis assoc: <T as $tr>::A,
            marker: PhantomData<T>,
        }

        #[derive(TransparentWrapper)]
        #[repr(transparent)]
        struct Callback(extern $abi fn(u8) -> u8);

        #[derive(Clone, Copy, Pod, Zeroable)]
        #[repr(C)]
        struct Matched {
            bytes: [u8; {
                let $tuple(a) = $tuple(2);
                let $named { v: b } = Named { v: 3 };
                match ($tuple(a), b) {
                    ($tuple(x), 3) => x + b,
                    _ => 0,
                }
            }],
        }
    };
}

path_items!(allow, doc, HasAssoc, Sized, "C", Pair, Named, pub(crate));

mod scope {
    macro_rules! restricted {
        ($p:path) => {
            #[derive(Clone, Copy, flatcast::Pod, flatcast::Zeroable)]
            #[repr(C)]
            pub(in $p) struct Restricted {
                pub(in $p) a: u16,
            }
        };
    }

    pub mod inner {
        restricted!(crate::scope);
    }

    pub fn bytes() -> usize {
        flatcast::bytes_of(&inner::Restricted { a: 3 }).len()
    }
}

#[test]
fn path_fragments() {
    let projected: Projected<u8> = Zeroable::zeroed();
    assert_eq!(projected.assoc, 0u16);
    assert_eq!((Callback::wrap(double as extern "C" fn(u8) -> u8).0)(4), 8);
    assert_eq!(size_of::<Matched>(), 5);
    assert_eq!(scope::bytes(), 2);
}

// ---------------------------------------------------------------------------
// Statements, items and blocks in array lengths, discriminants and const
// defaults.

macro_rules! block_items {
    ($s:stmt, $v:expr, $i:item, $size:ident, $l:lifetime, $then:block, $else:block,
     $brk:block, $init:stmt, $cond:expr, $step:block, $count:expr) => {
        #[derive(Clone, Copy, Pod, Zeroable, ByteEq, ByteHash)]
        #[repr(C)]
        struct Blocks {
            statement: [u8; { $s; $v }],
            item: [u8; { $i $size }],
            label: [u8; $l: { break $l 3 }],
            branch: [u8; if true $then else $else],
            looped: [u8; loop $brk],
            counted: [u8; { $init; while $cond $step $count }],
            inline: [u8; const $then],
        }

        #[derive(Clone, Copy, NoUninit, ByteEq, ByteHash)]
        #[repr(u8)]
        enum Tagged {
            First(u8) = { $s; $v },
            Second(u8) = $l: { break $l 9 },
        }

        #[derive(Clone, Copy, Zeroable)]
        #[repr(C)]
        struct Defaulted<const N: usize = { $s; $v }> {
            data: [u8; N],
        }
    };
}

block_items!(
    let four = 4,
    four,
    const SIZE: usize = 2;,
    SIZE,
    'l,
    { 5 },
    { 0 },
    { break 6 },
    let mut n = 0,
    n < 7,
    { n += 1; },
    n
);

#[test]
fn statement_and_block_fragments() {
    assert_eq!(size_of::<Blocks>(), 4 + 2 + 3 + 5 + 6 + 7 + 5);
    let zeroed = Blocks::zeroed();
    assert!(zeroed == zeroed);

    assert_eq!(flatcast::bytes_of(&Tagged::First(1)), &[4, 1]);
    assert_eq!(flatcast::bytes_of(&Tagged::Second(7)), &[9, 7]);
    assert!(Tagged::Second(7) == Tagged::Second(7));
    assert!(Tagged::First(7) != Tagged::Second(7));
    assert_eq!(hash_of(&Tagged::First(2)), hash_of(&Tagged::First(2)));

    let defaulted: Defaulted = Zeroable::zeroed();
    assert_eq!(defaulted.data.len(), 4);
}

// ---------------------------------------------------------------------------
// Attribute arguments: `ty`, `path` and `meta` fragments in `repr`, and
// `meta` fragments in `flatcast` and `zeroable`.

/// A module whose own `Zeroable` only a derive that read the crate path
/// implements.
mod rt {
    pub unsafe trait Zeroable {}
    unsafe impl Zeroable for u16 {}
}

fn is_rt_zeroable<T: rt::Zeroable>() {}

/// Not zeroable: only a derive that bounds the field types, not the type
/// parameters, makes a holder of it zeroable.
struct NotZeroable(Box<u8>);

macro_rules! attribute_items {
    ($t:ty, $p:path, $c:meta, $packed:meta, $krate:meta, $bound:meta) => {
        #[derive(Clone, Copy, Debug, PartialEq, Contiguous, CheckedBitPattern, NoUninit)]
        #[repr($t)]
        enum Level {
            Low = 1,
            Mid = 2,
            High = 3,
        }

        #[derive(Clone, Copy, Debug, PartialEq, Contiguous, NoUninit)]
        #[repr($p)]
        enum Step {
            A,
            B,
        }

        #[derive(Clone, Copy, Pod, Zeroable)]
        #[repr($c)]
        struct Layout {
            a: u32,
            b: u16,
            c: u16,
        }

        #[derive(Clone, Copy, Pod, Zeroable)]
        #[repr($c, $packed)]
        struct Packed {
            a: u8,
            b: u32,
        }

        #[derive(Zeroable)]
        #[repr(C)]
        #[flatcast($krate)]
        struct Renamed {
            a: u16,
        }

        #[derive(Zeroable)]
        #[zeroable($bound)]
        struct Holder<T> {
            marker: PhantomData<T>,
        }
    };
}

attribute_items!(u8, u16, C, packed, crate = "rt", bound = "");

#[test]
fn attribute_argument_fragments() {
    let high: u8 = Level::High.into_integer();
    assert_eq!(high, 3);
    assert_eq!(Level::from_integer(2), Some(Level::Mid));
    assert_eq!(Level::from_integer(4), None);
    assert!(flatcast::checked::try_cast::<u8, Level>(3).is_ok());
    assert!(flatcast::checked::try_cast::<u8, Level>(0).is_err());

    let b: u16 = Step::B.into_integer();
    assert_eq!(b, 1);
    assert_eq!(Step::from_integer(0), Some(Step::A));

    assert_eq!(flatcast::bytes_of(&Layout::zeroed()).len(), 8);
    assert_eq!(size_of::<Packed>(), 5);
    assert_eq!(flatcast::bytes_of(&Packed { a: 1, b: 2 }).len(), 5);

    is_rt_zeroable::<Renamed>();
    is_zeroable::<Holder<NotZeroable>>();
}

// ---------------------------------------------------------------------------
// A whole item passed on as an `item` fragment.

macro_rules! whole_item {
    ($i:item) => {
        $i
    };
}

whole_item! {
    #[derive(Clone, Copy, Pod, Zeroable, ByteEq)]
    #[repr(C)]
    pub struct Whole {
        pub a: u32,
    }
}

#[test]
fn item_fragment() {
    assert!(Whole { a: 1 } == Whole { a: 1 });
    assert_eq!(Whole::zeroed().a, 0);
}
