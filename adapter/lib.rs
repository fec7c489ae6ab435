//! Derive macros for the traits of the `flatcast` runtime library.
//!
//! Each derive checks what it can see of a type's layout (its `repr`
//! attributes, fields, enum discriminants and generic parameters), rejects a
//! type that cannot meet its trait's rules with a compile error, and emits the
//! trait's `unsafe impl` after compile-time assertions that leave the rest to
//! the compiler: that every field type implements the trait, and that the type
//! has no padding bytes.
//!
//! The emitted code names the runtime library as `::flatcast`. An item can name
//! it under another path with `#[flatcast(crate = "path::to::flatcast")]`.
//!
//! The derives themselves are written in C++ and compiled by this crate's build
//! script; this crate only hands each derive's tokens to the C++ library and
//! its answer back to the compiler.

#![cfg_attr(flatcast_span_join, feature(proc_macro_span))]

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
#[cfg(flatcast_span_join)]
use std::ffi::c_int;
use std::ffi::{c_char, c_void, CStr};
use std::str::FromStr;

/// Makes a type `Pod` ("plain old data"): every bit pattern is a valid value
/// and the type has no padding, so it can be read from and written as bytes.
///
/// Requires a struct marked `#[repr(C)]` or `#[repr(transparent)]` whose
/// fields are all `Pod`. A generic struct must be `#[repr(transparent)]` or
/// `#[repr(C, packed)]`, since padding cannot be checked otherwise. Enums and
/// unions are rejected.
///
/// Emits assertions that the struct's size is the sum of its fields' sizes and
/// that every field type is `Pod`, then `unsafe impl Pod`. Each type parameter
/// is bounded on `Pod`.
#[proc_macro_derive(Pod, attributes(flatcast))]
pub fn derive_pod(input: TokenStream) -> TokenStream {
    expand(0, "Pod", input)
}

/// Makes a type `AnyBitPattern`: every bit pattern is a valid value, though
/// the type may contain padding, so it can be read from bytes but not viewed
/// as bytes.
///
/// Requires a struct whose fields are all `AnyBitPattern`, or a union (whose
/// fields are not checked). Enums are rejected.
///
/// Emits assertions that every field type is `AnyBitPattern`, then
/// `unsafe impl AnyBitPattern` and `unsafe impl Zeroable`, both with each
/// type parameter bounded on `AnyBitPattern`.
#[proc_macro_derive(AnyBitPattern, attributes(flatcast))]
pub fn derive_anybitpattern(input: TokenStream) -> TokenStream {
    expand(1, "AnyBitPattern", input)
}

/// Makes a type `Zeroable`: the all-zero bit pattern is a valid value.
///
/// Requires a struct or union whose fields are zeroable, or an enum marked
/// `#[repr(C)]` or with an integer `repr` that has a variant whose
/// discriminant is 0; then only that variant's fields must be `Zeroable`.
///
/// Emits assertions that those fields are `Zeroable`, then
/// `unsafe impl Zeroable`, bounding each type parameter on `Zeroable`. With
/// `#[zeroable(bound = "T: Trait, ...")]` the impl instead carries the given
/// predicates and one bound per field type, so that a type parameter used
/// only inside always-zeroable fields needs no bound.
#[proc_macro_derive(Zeroable, attributes(flatcast, zeroable))]
pub fn derive_zeroable(input: TokenStream) -> TokenStream {
    expand(2, "Zeroable", input)
}

/// Makes a type `NoUninit`: it has no padding or uninitialised bytes, so any
/// value can be viewed as bytes, though not every bit pattern need be valid.
///
/// Requires a struct marked `#[repr(C)]`, `#[repr(transparent)]` or
/// `#[repr(packed)]` whose fields are `NoUninit`; a fieldless enum marked
/// `#[repr(C)]` or with an integer `repr`; or an enum with fields and an
/// explicit `repr`, each variant without padding. Generic types must be
/// transparent or packed. Unions are rejected.
///
/// Emits the padding and per-field assertions, then `unsafe impl NoUninit`.
#[proc_macro_derive(NoUninit, attributes(flatcast))]
pub fn derive_no_uninit(input: TokenStream) -> TokenStream {
    expand(3, "NoUninit", input)
}

/// Makes a type `CheckedBitPattern`: a bit pattern can be tested for being a
/// valid value before it is cast, as for `bool`, `char` and enums.
///
/// Requires a struct marked `#[repr(C)]` or `#[repr(transparent)]` whose
/// fields are `CheckedBitPattern`, a fieldless enum marked `#[repr(C)]` or
/// with an integer `repr`, or an enum with fields and an explicit `repr`.
/// Generic types are rejected.
///
/// Emits the impl with its `Bits` type and `is_valid_bit_pattern` test: for a
/// fieldless enum the integer type and a test of the discriminant values; for
/// a struct or an enum with fields a generated `...Bits` type (with `Debug`)
/// that mirrors the layout and checks every field and the enum's tag.
///
/// The generated types derive `AnyBitPattern` or `CheckedBitPattern`
/// themselves and carry the item's `#[flatcast(crate = "...")]` attributes,
/// so their own derives reach the runtime library under the same path.
#[proc_macro_derive(CheckedBitPattern, attributes(flatcast))]
pub fn derive_checked_bit_pattern(input: TokenStream) -> TokenStream {
    expand(4, "CheckedBitPattern", input)
}

/// Makes a `#[repr(transparent)]` struct a `TransparentWrapper` of its one
/// non-zero-sized field, so references can be converted between the wrapper
/// and the wrapped type.
///
/// Requires a struct marked `#[repr(transparent)]`. The wrapped type is the
/// type of its only field, or the type named by `#[transparent(Type)]`; then
/// exactly one field must be written as that type, and every other field must
/// be zero-sized, aligned to 1 and `Zeroable`.
///
/// Emits assertions for the other fields, then
/// `unsafe impl TransparentWrapper<Wrapped>` with the struct's own where
/// clause.
#[proc_macro_derive(TransparentWrapper, attributes(flatcast, transparent))]
pub fn derive_transparent(input: TokenStream) -> TokenStream {
    expand(5, "TransparentWrapper", input)
}

/// Makes a fieldless enum `Contiguous`: its discriminants form one unbroken
/// range of its integer type, so integers convert to and from it by a range
/// check.
///
/// Requires a fieldless enum with an integer `repr` (such as `#[repr(u8)]`)
/// whose discriminants have no gaps.
///
/// Emits `unsafe impl Contiguous` with `Int`, `MIN_VALUE`, `MAX_VALUE` and the
/// conversions `from_integer` and `into_integer`.
#[proc_macro_derive(Contiguous)]
pub fn derive_contiguous(input: TokenStream) -> TokenStream {
    expand(6, "Contiguous", input)
}

/// Implements `PartialEq` and `Eq` by comparing the values' bytes.
///
/// Requires a type that `flatcast::bytes_of` accepts (`NoUninit`); the
/// compiler checks this at the emitted code. The fields' own comparisons play
/// no part, and no bound is added to type parameters.
#[proc_macro_derive(ByteEq)]
pub fn derive_byte_eq(input: TokenStream) -> TokenStream {
    expand(7, "ByteEq", input)
}

/// Implements `Hash` by feeding the value's bytes to the hasher; a slice of
/// values is hashed as the bytes of all its elements.
///
/// Requires a type that `flatcast::bytes_of` and `flatcast::cast_slice` accept;
/// the compiler checks this at the emitted code. No bound is added to type
/// parameters.
#[proc_macro_derive(ByteHash)]
pub fn derive_byte_hash(input: TokenStream) -> TokenStream {
    expand(8, "ByteHash", input)
}

/// The C interface of `include/flatcast_derive/abi.h`.
mod abi {
    use std::ffi::{c_char, c_int, c_void};

    pub const ABI_VERSION: u32 = 2;
    pub const INVALID_SPAN: u32 = u32::MAX;

    pub const WIRE_GROUP: u8 = 1;
    pub const WIRE_END: u8 = 2;
    pub const WIRE_IDENT: u8 = 3;
    pub const WIRE_PUNCT: u8 = 4;
    pub const WIRE_LITERAL: u8 = 5;
    pub const WIRE_TEXT: u8 = 6;

    pub const RESULT_TOKENS: u32 = 0;
    pub const RESULT_PANIC: u32 = 1;
    pub const RESULT_PANIC_WITHOUT_TEXT: u32 = 2;

    #[repr(C)]
    pub struct HandleCounters {
        _spans: u32,
        _reserved: [u32; 7],
    }

    pub type JoinSpans =
        unsafe extern "C" fn(host: *mut c_void, first: u32, last: u32, out: *mut u32) -> c_int;

    #[repr(C)]
    pub struct Expansion {
        pub input: *const u8,
        pub input_length: usize,
        pub call_site: u32,
        pub def_site: u32,
        pub mixed_site: u32,
        pub host: *mut c_void,
        pub join_spans: Option<JoinSpans>,
    }

    #[repr(C)]
    pub struct RunResult {
        pub kind: u32,
        pub data: *const u8,
        pub length: usize,
    }

    pub type Run = unsafe extern "C" fn(expansion: *const Expansion) -> *mut RunResult;

    #[repr(C)]
    pub struct DeriveEntry {
        pub kind: u32,
        pub name: *const c_char,
        pub attributes: *const *const c_char,
        pub attribute_count: usize,
        pub handle_counters: *mut HandleCounters,
        pub run: Option<Run>,
    }

    #[repr(C)]
    pub struct DeriveTable {
        pub abi_version: u32,
        pub entry_count: u32,
        pub entries: *const DeriveEntry,
    }

    extern "C" {
        pub static flatcast_derive_table: DeriveTable;
        pub fn flatcast_derive_free_result(result: *mut RunResult);
    }
}

/// The spans of one expansion: a token's span handle is its index here.
struct SpanTable {
    spans: Vec<Span>,
}

impl SpanTable {
    fn add(&mut self, span: Span) -> u32 {
        let handle = self.spans.len();
        if handle >= abi::INVALID_SPAN as usize {
            panic!("flatcast-derive: too many tokens in one derive input");
        }
        self.spans.push(span);
        handle as u32
    }

    fn get(&self, handle: u32) -> Span {
        match self.spans.get(handle as usize) {
            Some(span) => *span,
            None => panic!("flatcast-derive: the library returned the unknown span handle {handle}"),
        }
    }
}

/// Joins two spans for the library where the compiler can (nightly only).
#[cfg(flatcast_span_join)]
unsafe extern "C" fn join_spans(host: *mut c_void, first: u32, last: u32, out: *mut u32) -> c_int {
    // SAFETY: `host` is the `SpanTable` of the running expansion, which
    // nothing else touches while the library runs.
    let table = unsafe { &mut *(host as *mut SpanTable) };
    let (Some(a), Some(b)) = (table.spans.get(first as usize), table.spans.get(last as usize)) else {
        return 0;
    };
    let Some(joined) = a.join(*b) else { return 0 };
    if table.spans.len() >= abi::INVALID_SPAN as usize {
        return 0;
    }
    table.spans.push(joined);
    // SAFETY: the library passes a valid pointer for the result.
    unsafe { *out = (table.spans.len() - 1) as u32 };
    1
}

#[cfg(not(flatcast_span_join))]
const JOIN_SPANS: Option<abi::JoinSpans> = None;
#[cfg(flatcast_span_join)]
const JOIN_SPANS: Option<abi::JoinSpans> = Some(join_spans);

/// Releases a result buffer of the library when dropped.
struct ResultGuard(*mut abi::RunResult);

impl Drop for ResultGuard {
    fn drop(&mut self) {
        // SAFETY: the pointer came from a run function and is freed once.
        unsafe { abi::flatcast_derive_free_result(self.0) }
    }
}

/// Runs row `row` of the derive table, which must be the derive `name`.
fn expand(row: usize, name: &str, input: TokenStream) -> TokenStream {
    // SAFETY: the table is immutable data of the linked library.
    let table = unsafe { &abi::flatcast_derive_table };
    if table.abi_version != abi::ABI_VERSION || row >= table.entry_count as usize {
        panic!("flatcast-derive: the linked C++ library does not match this crate");
    }
    // SAFETY: `row` is within the table, checked above.
    let entry = unsafe { &*table.entries.add(row) };
    // SAFETY: the library's names are NUL-terminated static strings.
    let entry_name = unsafe { CStr::from_ptr(entry.name as *const c_char) };
    let Some(run) = entry.run.filter(|_| entry_name.to_bytes() == name.as_bytes()) else {
        panic!("flatcast-derive: the derive table has no row {row} for `{name}`");
    };

    let mut spans = SpanTable { spans: Vec::new() };
    let call_site = spans.add(Span::call_site());
    let def_site = spans.add(Span::call_site());
    let mixed_site = spans.add(Span::mixed_site());
    let wire = encode(input, &mut spans);

    let expansion = abi::Expansion {
        input: wire.as_ptr(),
        input_length: wire.len(),
        call_site,
        def_site,
        mixed_site,
        host: &mut spans as *mut SpanTable as *mut c_void,
        join_spans: JOIN_SPANS,
    };
    // SAFETY: the expansion and everything it points to outlive the call;
    // the run function never unwinds and always returns a result.
    let result = ResultGuard(unsafe { run(&expansion) });
    if result.0.is_null() {
        panic!("flatcast-derive: the library returned no result");
    }
    // SAFETY: the result stays valid until the guard frees it.
    let (kind, bytes) = unsafe {
        let r = &*result.0;
        let bytes: &[u8] =
            if r.length == 0 { &[] } else { std::slice::from_raw_parts(r.data, r.length) };
        (r.kind, bytes)
    };
    match kind {
        abi::RESULT_TOKENS => decode(bytes, &spans),
        abi::RESULT_PANIC => {
            let text = String::from_utf8_lossy(bytes).into_owned();
            drop(result);
            panic!("{}", text)
        }
        abi::RESULT_PANIC_WITHOUT_TEXT => {
            drop(result);
            std::panic::panic_any(())
        }
        other => panic!("flatcast-derive: unknown result kind {other}"),
    }
}

fn delimiter_code(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => 0,
        Delimiter::Brace => 1,
        Delimiter::Bracket => 2,
        Delimiter::None => 3,
    }
}

/// Encodes the input in the wire format, recording every span. Groups are
/// walked with an explicit stack, so depth costs no native stack. Each
/// record's fixed fields are appended at once.
fn encode(input: TokenStream, spans: &mut SpanTable) -> Vec<u8> {
    let mut out = Vec::with_capacity(1024);
    let mut stack = vec![input.into_iter()];
    while let Some(iter) = stack.last_mut() {
        let Some(tree) = iter.next() else {
            stack.pop();
            if !stack.is_empty() {
                out.push(abi::WIRE_END);
            }
            continue;
        };
        match tree {
            TokenTree::Group(group) => {
                let [s0, s1, s2, s3] = spans.add(group.span()).to_le_bytes();
                let [o0, o1, o2, o3] = spans.add(group.span_open()).to_le_bytes();
                let [c0, c1, c2, c3] = spans.add(group.span_close()).to_le_bytes();
                let delimiter = delimiter_code(group.delimiter());
                out.extend_from_slice(&[
                    abi::WIRE_GROUP,
                    delimiter,
                    s0,
                    s1,
                    s2,
                    s3,
                    o0,
                    o1,
                    o2,
                    o3,
                    c0,
                    c1,
                    c2,
                    c3,
                ]);
                stack.push(group.stream().into_iter());
            }
            TokenTree::Ident(ident) => {
                let text = ident.to_string();
                let (raw, name) = match text.strip_prefix("r#") {
                    Some(name) => (1u8, name),
                    None => (0u8, text.as_str()),
                };
                let [s0, s1, s2, s3] = spans.add(ident.span()).to_le_bytes();
                let [l0, l1, l2, l3] = (name.len() as u32).to_le_bytes();
                out.extend_from_slice(&[abi::WIRE_IDENT, s0, s1, s2, s3, raw, l0, l1, l2, l3]);
                out.extend_from_slice(name.as_bytes());
            }
            TokenTree::Punct(punct) => {
                let [s0, s1, s2, s3] = spans.add(punct.span()).to_le_bytes();
                let joint = matches!(punct.spacing(), Spacing::Joint) as u8;
                out.extend_from_slice(&[abi::WIRE_PUNCT, s0, s1, s2, s3, punct.as_char() as u8, joint]);
            }
            TokenTree::Literal(literal) => {
                let text = literal.to_string();
                let [s0, s1, s2, s3] = spans.add(literal.span()).to_le_bytes();
                let [l0, l1, l2, l3] = (text.len() as u32).to_le_bytes();
                out.extend_from_slice(&[abi::WIRE_LITERAL, s0, s1, s2, s3, l0, l1, l2, l3]);
                out.extend_from_slice(text.as_bytes());
            }
        }
    }
    out
}

/// Reads the library's output: each record checked, each span looked up.
struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    fn take(&mut self, n: usize) -> &'a [u8] {
        match self.bytes.get(self.pos..self.pos + n) {
            Some(slice) => {
                self.pos += n;
                slice
            }
            None => panic!("flatcast-derive: the library's output is truncated at byte {}", self.pos),
        }
    }
    fn u8(&mut self) -> u8 {
        self.take(1)[0]
    }
    fn u32(&mut self) -> u32 {
        let b = self.take(4);
        u32::from_le_bytes([b[0], b[1], b[2], b[3]])
    }
    fn text(&mut self) -> &'a str {
        let length = self.u32() as usize;
        match std::str::from_utf8(self.take(length)) {
            Ok(text) => text,
            Err(_) => panic!("flatcast-derive: the library's output holds text that is not UTF-8"),
        }
    }
}

/// A literal from its source text. Plain decimal integers, the most common
/// literal in emitted code, skip the compiler's lexer.
fn make_literal(text: &str, span: Span) -> Literal {
    let plain_decimal = !text.is_empty()
        && text.len() <= 38
        && text.bytes().all(|b| b.is_ascii_digit())
        && (text == "0" || !text.starts_with('0'));
    let mut literal = if plain_decimal {
        match text.parse::<u128>() {
            Ok(value) => Literal::u128_unsuffixed(value),
            Err(_) => parse_literal(text),
        }
    } else {
        parse_literal(text)
    };
    literal.set_span(span);
    literal
}

fn parse_literal(text: &str) -> Literal {
    match text.parse::<Literal>() {
        Ok(literal) => literal,
        Err(_) => panic!("flatcast-derive: the library emitted the invalid literal `{text}`"),
    }
}

/// The states of the automaton that checks a TEXT record's text, one byte
/// at a time: where the text stands after the bytes read so far.
mod text_form {
    /// Before a token, at the start or after a token's space.
    pub const START: u8 = 0;
    /// In an identifier, an integer or a lifetime's name.
    pub const WORD: u8 = 1;
    /// After a punctuation character other than the three below.
    pub const PUNCT: u8 = 2;
    /// After `/`, `-` or `#`, which some characters must not follow.
    pub const SLASH: u8 = 3;
    pub const MINUS: u8 = 4;
    pub const HASH: u8 = 5;
    /// In a string, and after a backslash in one.
    pub const STRING: u8 = 6;
    pub const ESCAPE: u8 = 7;
    /// After a token that a space must follow (a string, a delimiter).
    pub const SPACE: u8 = 8;
    /// After the quote of a lifetime.
    pub const QUOTE: u8 = 9;
    /// Not the text form; and the delimiters, which a stack checks.
    pub const ERROR: u8 = 10;
    pub const OPEN: u8 = 11;
    pub const CLOSE: u8 = 12;
    const STATES: usize = 10;

    /// The state after each punctuation character (PUNCT records' but `'`).
    const fn after_punct(c: u8) -> u8 {
        match c {
            b'/' => SLASH,
            b'-' => MINUS,
            b'#' => HASH,
            b'=' | b'<' | b'>' | b'!' | b'~' | b'+' | b'*' | b'%' | b'^' | b'&' | b'|' | b'@' | b'.' | b','
            | b';' | b':' | b'$' | b'?' => PUNCT,
            _ => ERROR,
        }
    }

    const fn is_word(c: u8) -> bool {
        c.is_ascii_alphanumeric() || c == b'_'
    }

    const fn next(state: u8, c: u8) -> u8 {
        match state {
            START => {
                if is_word(c) {
                    WORD
                } else if c == b'"' {
                    STRING
                } else if c == b'\'' {
                    QUOTE
                } else if c == b'(' || c == b'[' || c == b'{' {
                    OPEN
                } else if c == b')' || c == b']' || c == b'}' {
                    CLOSE
                } else {
                    after_punct(c)
                }
            }
            WORD => {
                if is_word(c) {
                    WORD
                } else if c == b' ' {
                    START
                } else {
                    ERROR
                }
            }
            PUNCT | SLASH | MINUS | HASH => {
                if c == b' ' {
                    START
                } else if (state == SLASH && (c == b'/' || c == b'*'))
                    || (state == MINUS && c == b'-')
                    || (state == HASH && c == b'!')
                {
                    ERROR
                } else {
                    // Joint punctuation: the next character follows at once.
                    after_punct(c)
                }
            }
            STRING => {
                if c == b'\\' {
                    ESCAPE
                } else if c == b'"' {
                    SPACE
                } else {
                    STRING
                }
            }
            ESCAPE => STRING,
            SPACE => {
                if c == b' ' {
                    START
                } else {
                    ERROR
                }
            }
            QUOTE => {
                if c.is_ascii_alphabetic() || c == b'_' {
                    WORD
                } else {
                    ERROR
                }
            }
            _ => ERROR,
        }
    }

    const fn table() -> [u8; STATES * 256] {
        let mut table = [ERROR; STATES * 256];
        let mut state = 0;
        while state < STATES {
            let mut c = 0;
            while c < 256 {
                table[state * 256 + c] = next(state as u8, c as u8);
                c += 1;
            }
            state += 1;
        }
        table
    }

    /// The next state for each state and byte, at `state * 256 + byte`.
    pub static NEXT: [u8; STATES * 256] = table();
}

/// Checks that the text of the TEXT record at byte `record` has the form of
/// abi.h, so that the compiler's lexer reads from it exactly the tokens the
/// records would have given, with the same spacing, and nothing else: no
/// comment, no raw or prefixed token, no token joined to the next one unless
/// both are punctuation. One table lookup per byte, and a stack for the
/// delimiters.
fn check_text(text: &[u8], record: usize) -> &str {
    let Ok(utf8) = std::str::from_utf8(text) else {
        panic!("flatcast-derive: the library's output holds a text record that is not UTF-8 at byte {record}")
    };
    let mut open: Vec<u8> = Vec::new();
    let mut state = text_form::START;
    let mut i = 0;
    while i < text.len() {
        let c = text[i];
        state = text_form::NEXT[(state as usize) << 8 | c as usize];
        if state >= text_form::ERROR {
            let balanced = match state {
                text_form::OPEN => {
                    open.push(c);
                    true
                }
                text_form::CLOSE => {
                    let opener = if c == b')' { b'(' } else if c == b']' { b'[' } else { b'{' };
                    open.pop() == Some(opener)
                }
                _ => false,
            };
            if !balanced {
                panic!(
                    "flatcast-derive: the library's output holds a text record at byte {record} that is not in the text form, at its byte {i}"
                );
            }
            state = text_form::SPACE;
        }
        i += 1;
    }
    if text.is_empty() || state != text_form::START || !open.is_empty() {
        panic!(
            "flatcast-derive: the library's output holds a text record at byte {record} that is empty or ends inside a token or a group"
        );
    }
    utf8
}

/// One open group of the output, or the whole output: its tokens so far.
/// Trees are collected until a TEXT record comes; from then on the group's
/// tokens are one stream that grows in place, by the trees collected since
/// and by each text's tokens.
struct Frame {
    delimiter: Delimiter,
    span: Span,
    stream: Option<TokenStream>,
    trees: Vec<TokenTree>,
}

impl Frame {
    fn new(delimiter: Delimiter, span: Span) -> Frame {
        Frame { delimiter, span, stream: None, trees: Vec::new() }
    }

    fn push_text(&mut self, tokens: TokenStream) {
        let trees = std::mem::take(&mut self.trees);
        match &mut self.stream {
            Some(stream) => {
                if !trees.is_empty() {
                    stream.extend(trees);
                }
                stream.extend(std::iter::once(tokens));
            }
            None if trees.is_empty() => self.stream = Some(tokens),
            None => {
                let mut stream: TokenStream = trees.into_iter().collect();
                stream.extend(std::iter::once(tokens));
                self.stream = Some(stream);
            }
        }
    }

    fn finish(self) -> TokenStream {
        match self.stream {
            None => self.trees.into_iter().collect(),
            Some(mut stream) => {
                if !self.trees.is_empty() {
                    stream.extend(self.trees);
                }
                stream
            }
        }
    }
}

/// How many distinct texts of an output decode remembers.
const RECENT_TEXTS: usize = 32;

/// Builds the output tokens. Each open group collects its trees until its
/// END; a TEXT record becomes the tokens the compiler lexes from its text,
/// every one at the call site.
fn decode(bytes: &[u8], spans: &SpanTable) -> TokenStream {
    let mut reader = Reader { bytes, pos: 0 };
    let mut stack = vec![Frame::new(Delimiter::None, Span::call_site())];
    // The most recent distinct texts with their tokens: a text that comes
    // again (templates repeat per field) is a copy of those tokens instead
    // of another run of the lexer. Bounded, so that a long output costs no
    // more per record than a short one.
    let mut recent: Vec<(&[u8], TokenStream)> = Vec::with_capacity(RECENT_TEXTS);
    let mut oldest = 0;
    while reader.pos < bytes.len() {
        let record = reader.pos;
        let tag = reader.u8();
        let tree = match tag {
            abi::WIRE_GROUP => {
                let delimiter = match reader.u8() {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    d => panic!("flatcast-derive: the library emitted the unknown delimiter {d}"),
                };
                let span = spans.get(reader.u32());
                let _open = reader.u32();
                let _close = reader.u32();
                stack.push(Frame::new(delimiter, span));
                continue;
            }
            abi::WIRE_END => {
                if stack.len() < 2 {
                    panic!("flatcast-derive: the library's output closes a group it never opened");
                }
                let frame = stack.pop().unwrap();
                let (delimiter, span) = (frame.delimiter, frame.span);
                let mut group = Group::new(delimiter, frame.finish());
                group.set_span(span);
                TokenTree::Group(group)
            }
            abi::WIRE_IDENT => {
                let span = spans.get(reader.u32());
                let raw = reader.u8() != 0;
                let text = reader.text();
                TokenTree::Ident(if raw { Ident::new_raw(text, span) } else { Ident::new(text, span) })
            }
            abi::WIRE_PUNCT => {
                let span = spans.get(reader.u32());
                let c = reader.u8() as char;
                let spacing = if reader.u8() != 0 { Spacing::Joint } else { Spacing::Alone };
                let mut punct = Punct::new(c, spacing);
                punct.set_span(span);
                TokenTree::Punct(punct)
            }
            abi::WIRE_LITERAL => {
                let span = spans.get(reader.u32());
                TokenTree::Literal(make_literal(reader.text(), span))
            }
            abi::WIRE_TEXT => {
                let length = reader.u32() as usize;
                let text = reader.take(length);
                let piece = match recent.iter().find(|(seen, _)| *seen == text) {
                    Some((_, tokens)) => tokens.clone(),
                    None => {
                        let Ok(tokens) = TokenStream::from_str(check_text(text, record)) else {
                            panic!("flatcast-derive: the compiler could not lex the text record at byte {record}")
                        };
                        if recent.len() < RECENT_TEXTS {
                            recent.push((text, tokens.clone()));
                        } else {
                            recent[oldest] = (text, tokens.clone());
                            oldest = (oldest + 1) % RECENT_TEXTS;
                        }
                        tokens
                    }
                };
                stack.last_mut().unwrap().push_text(piece);
                continue;
            }
            other => panic!("flatcast-derive: the library's output holds the unknown record tag {other}"),
        };
        stack.last_mut().unwrap().trees.push(tree);
    }
    if stack.len() != 1 {
        panic!("flatcast-derive: the library's output leaves a group open");
    }
    stack.pop().unwrap().finish()
}

#[cfg(test)]
mod tests {
    use super::check_text;

    /// Whether check_text refuses a text, with a panic naming the record.
    fn refused(text: &str) -> bool {
        match std::panic::catch_unwind(|| {
            check_text(text.as_bytes(), 7);
        }) {
            Ok(()) => false,
            Err(payload) => {
                let message = payload.downcast_ref::<String>().map(String::as_str).unwrap_or("");
                assert!(message.contains("text record") && message.contains("byte 7"), "{message}");
                true
            }
        }
    }

    #[test]
    fn check_text_takes_the_form_the_library_writes_and_nothing_else() {
        let accepted = [
            "a ",
            "unsafe impl :: flatcast :: Pod for S { } ",
            "const _ : fn ( ) = || { # [ doc ( hidden ) ] fn check ( ) { } } ; ",
            "< '_ > -> & 'static str => a && b <= c >= d == e ..= f ",
            "0 0x10u8 1_000 ",
            "\"a \\\" b\" \"\\\\\" \"\u{e9}\" ",
            "( [ { } ] ) ",
            "! */ ",
        ];
        let previous = std::panic::take_hook();
        std::panic::set_hook(Box::new(|_| {}));
        let refusals: Vec<(&str, bool)> = [
            "",
            "a",
            " a ",
            "a  b ",
            "r#a ",
            "b\"x\" ",
            "\"s\"x ",
            "'a' ",
            "'1 ",
            "& 'a str",
            "&'a ",
            "1.5 ",
            "-1 ",
            "// ",
            "/ /* ",
            "- -- ",
            "#! [ ",
            "( ",
            ") ",
            "( ] ",
            "\"unterminated ",
            "\u{e9} ",
            "a\tb ",
        ]
        .iter()
        .map(|text| (*text, refused(text)))
        .collect();
        let accepted: Vec<(&str, bool)> = accepted.iter().map(|text| (*text, refused(text))).collect();
        std::panic::set_hook(previous);
        for (text, refused) in refusals {
            assert!(refused, "accepted {text:?}");
        }
        for (text, refused) in accepted {
            assert!(!refused, "refused {text:?}");
        }
    }
}
