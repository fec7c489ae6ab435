// Layout hints: get_repr over an item's attributes (one attribute's hints,
// the merge across attributes, every failure with its span) and the two
// token writers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "parser_test_support.hpp"
#include "syntax/parser.hpp"
#include "syntax/quote.hpp"
#include "traits.hpp"

namespace flatcast_derive {
namespace {

using parser_test::expected_offset;
using parser_test::lex;
using parser_test::Position;
using parser_test::printed;
using parser_test::span_offset;

// An item with the given attributes, parsed from source.
struct ItemFixture {
  // The texts of the fixture's tokens.
  ExpansionContext cx;
  // Members are initialized in declaration order, and the constructor lexes source into lexed by
  // way of cx, so both must stay declared ahead of lexed.
  std::string source;
  LexedSource lexed;
  DeriveItem item;

  // The attributes come first in source, so an offset into a row's attribute text is also the
  // offset into the parsed source. A parse failure is recorded with EXPECT because GoogleTest's
  // ASSERT macros cannot be used in a constructor; item then stays default-constructed and the
  // test goes on.
  explicit ItemFixture(std::string_view attributes)
      : source(std::string(attributes) + " struct S;"), lexed(lex(cx, source)) {
    Result<DeriveItem> parsed = parse_derive_item(lexed.tokens);
    EXPECT_TRUE(parsed.ok()) << parsed.error().message;
    if (parsed.ok()) item = std::move(parsed).value();
  }
};

// Prints the attribute that append_representation makes for repr. The context and the token list
// end with this call, and the caller gets a plain string that does not depend on them.
std::string written(const Representation& repr) {
  ExpansionContext cx;
  TokenList out;
  append_representation(cx, out, repr);
  return print_tokens(out);
}

// The defaults describe an item without hints, so a row names just what differs from that. The U8
// default is also the expected value of the `C u8` and `u8, C,` rows, which leave integer out.
struct ReadCase {
  std::string_view attributes;
  ReprKind::Tag kind = ReprKind::Rust;
  IntegerRepr integer = IntegerRepr::U8;  // for Int and CWithDiscriminant
  // No value means that no such hint was given, which differs from a stated zero: the row with
  // `packed(0), align(0)` expects 0 in both fields.
  std::optional<uint32_t> packed = std::nullopt;
  std::optional<uint32_t> align = std::nullopt;
  // The order here is fixed whatever order the source used: kind, then packed, then align. Bare
  // `packed` comes back as `packed(1)` and numbers come back as plain decimals, so `align(8u8),
  // packed(1_0)` is written as `packed(10), align(8)`.
  std::string_view written;  // the record written back
};

// An attribute takes part when its whole path is `repr`: `core::repr` and `reprx` leave the record
// as empty as no attribute at all. An empty `repr()` adds nothing either, and standing between two
// others it does not disturb their merge.
TEST(GetRepr, HintsAndMergeRules) {
  const ReadCase cases[] = {
      {.attributes = "", .written = "#[repr()]"},
      {.attributes = "#[repr()]", .written = "#[repr()]"},
      {.attributes = "#[doc = \"x\"] #[core::repr(C)] #[reprx(C)]",
       .written = "#[repr()]"},
      {.attributes = "#[repr(C)]",
       .kind = ReprKind::C,
       .written = "#[repr(C)]"},
      {.attributes = "#[repr(transparent)]",
       .kind = ReprKind::Transparent,
       .written = "#[repr(transparent)]"},
      // C and one integer type combine in either order, commas optional.
      {.attributes = "#[repr(C u8)]",
       .kind = ReprKind::CWithDiscriminant,
       .written = "#[repr(C, u8)]"},
      {.attributes = "#[repr(u8, C,)]",
       .kind = ReprKind::CWithDiscriminant,
       .written = "#[repr(C, u8)]"},
      {.attributes = "#[repr(i128, C)]",
       .kind = ReprKind::CWithDiscriminant,
       .integer = IntegerRepr::I128,
       .written = "#[repr(C, i128)]"},
      // Across attributes the kind of one and `packed` of another merge.
      {.attributes = "#[repr(C)] #[repr(packed)] #[repr(align(4))]",
       .kind = ReprKind::C,
       .packed = 1,
       .align = 4,
       .written = "#[repr(C, packed(1), align(4))]"},
      {.attributes = "#[repr(packed(2))] #[repr(usize)]",
       .kind = ReprKind::Int,
       .integer = IntegerRepr::Usize,
       .packed = 2,
       .written = "#[repr(usize, packed(2))]"},
      // Two `packed` in one attribute: the last wins.
      {.attributes = "#[repr(packed(4), packed)]",
       .packed = 1,
       .written = "#[repr(packed(1))]"},
      {.attributes = "#[repr(packed, packed(2))]",
       .packed = 2,
       .written = "#[repr(packed(2))]"},
      // Two `align` resolve to the larger, in one attribute or in two.
      {.attributes = "#[repr(align(2), align(8))]",
       .align = 8,
       .written = "#[repr(align(8))]"},
      {.attributes = "#[repr(align(8))] #[repr(align(2))]",
       .align = 8,
       .written = "#[repr(align(8))]"},
      {.attributes = "#[repr(align(0x10))]",
       .align = 16,
       .written = "#[repr(align(16))]"},
      {.attributes = "#[repr(align(8u8), packed(1_0))]",
       .packed = 10,
       .align = 8,
       .written = "#[repr(packed(10), align(8))]"},
      {.attributes = "#[repr(align(4294967295))]",
       .align = 4294967295u,
       .written = "#[repr(align(4294967295))]"},
      // No power-of-two test.
      {.attributes = "#[repr(packed(0), align(0))]",
       .packed = 0,
       .align = 0,
       .written = "#[repr(packed(0), align(0))]"},
      {.attributes = "#[repr(C)] #[repr()] #[repr(align(2))]",
       .kind = ReprKind::C,
       .align = 2,
       .written = "#[repr(C, align(2))]"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.attributes);
    ItemFixture f(c.attributes);
    Result<Representation> repr = get_repr(f.item.attributes);
    // ASSERT leaves the test at the first row that cannot be read, because the checks below
    // dereference repr.
    ASSERT_TRUE(repr.ok()) << repr.error().message;
    EXPECT_EQ(repr->kind.tag, c.kind);
    // The other kinds have no integer type, so for them the field is left unchecked.
    if (c.kind == ReprKind::Int || c.kind == ReprKind::CWithDiscriminant) {
      EXPECT_EQ(repr->kind.integer, c.integer);
    }
    EXPECT_EQ(repr->packed, c.packed);
    EXPECT_EQ(repr->align, c.align);
    // The table uses ordinary source spacing, while print_tokens puts spaces between tokens;
    // printed brings the expected text to that same notation.
    EXPECT_EQ(written(*repr), printed(c.written));
  }
}

// Every integer type is read by its name, alone and beside C, and written
// back under the same name.
TEST(GetRepr, TheTwelveIntegerTypes) {
  // The order is part of the test: each index is cast to IntegerRepr below, so the names must
  // follow the enumerators. Note that i128 (8) stands before u128 (9), while in the other pairs
  // the unsigned type comes first.
  const std::string_view names[] = {"u8",   "i8",   "u16",   "i16",
                                    "u32",  "i32",  "u64",   "i64",
                                    "i128", "u128", "usize", "isize"};
  for (size_t i = 0; i < std::size(names); ++i) {
    const std::string name(names[i]);
    SCOPED_TRACE(name);
    const IntegerRepr expected = static_cast<IntegerRepr>(i);
    // Ties the cast to the name: if the enumerators and the list above got out of step, this check
    // would fail before the parsing checks could mislead.
    EXPECT_EQ(integer_repr_name(expected), name);

    ItemFixture alone("#[repr(" + name + ")]");
    Result<Representation> repr = get_repr(alone.item.attributes);
    ASSERT_TRUE(repr.ok()) << repr.error().message;
    EXPECT_EQ(repr->kind, (ReprKind{ReprKind::Int, expected}));
    EXPECT_EQ(written(*repr), printed("#[repr(" + name + ")]"));

    // The integer type is given before C here but must be written after it, so this also checks
    // that the writer does not follow the source order.
    ItemFixture with_c("#[repr(" + name + ", C)]");
    repr = get_repr(with_c.item.attributes);
    ASSERT_TRUE(repr.ok()) << repr.error().message;
    EXPECT_EQ(repr->kind, (ReprKind{ReprKind::CWithDiscriminant, expected}));
    EXPECT_EQ(written(*repr), printed("#[repr(C, " + name + ")]"));

    // The writer for a bare integer type must add exactly one identifier token. The size is
    // asserted first because the next checks index the list.
    TokenList ident;
    append_integer_repr(ident, expected);
    ASSERT_EQ(ident.size(), 1u);
    EXPECT_TRUE(ident[0].is_identifier(name));
    EXPECT_TRUE(ident[0].span.is_call_site());
  }
}

// The record keeps values and not source tokens, so writing it makes new ones: `0x10` returns as
// `16`, and two attributes return as one. Every token of the result, group delimiters included,
// must have the call-site span and not a span of the input.
TEST(GetRepr, WrittenTokensCarryTheCallSite) {
  ExpansionContext cx;
  ItemFixture f("#[repr(C, u8)] #[repr(packed(2), align(0x10))]");
  Result<Representation> repr = get_repr(f.item.attributes);
  ASSERT_TRUE(repr.ok()) << repr.error().message;
  TokenList out;
  append_representation(cx, out, *repr);
  EXPECT_EQ(print_tokens(out), printed("#[repr(C, u8, packed(2), align(16))]"));
  for (const Token& t : out) EXPECT_TRUE(t.span.is_call_site());
}

struct FailureCase {
  std::string_view attributes;
  std::string_view message;
  // In the rows, the number after the text tells which occurrence is meant, counted from 0. For
  // `#[repr(C, C, packed)]`, `{",", 1}` is the second comma, the one after the duplicate C.
  Position first = {};                          // empty text: the call site
  std::optional<Position> last = std::nullopt;  // default: as first
};

// Rows pin the exact message as well as the span. Repeating `packed` with another value is
// accepted inside one attribute but is a conflict across two, so the merge has its own rules and
// its errors have no single token to point at.
TEST(GetRepr, FailuresAndTheirSpans) {
  // The same mistake gives two messages, depending on what follows it. In `c, u8` a comma follows
  // the bad hint, so the error is plain and sits on the comma. In `simd` nothing follows, so the
  // message gains `unexpected end of input, ` and the span is the closing parenthesis. Of the
  // number rows, 4294967296 is one more than a uint32_t holds, and `0x1_0000_0000` is the same
  // value in hexadecimal.
  const FailureCase cases[] = {
      {"#[repr]",
       "expected attribute arguments in parentheses: #[repr(...)]",
       {"repr"}},
      {"#[repr = \"C\"]", "expected parentheses: #[repr(...)]", {"="}},
      {"#[repr(1)]", "expected identifier", {"1"}},
      {"#[repr(C, ::u8)]", "expected identifier", {":"}},
      {"#[repr(struct)]",
       "expected identifier, found keyword `struct`",
       {"struct"}},
      {"#[repr(_)]", "expected identifier, found keyword `_`", {"_"}},
      // Unrecognized and duplicate hints point at the token after the hint.
      {"#[repr(Rust)]",
       "unexpected end of input, unrecognized representation hint",
       {")"}},
      {"#[repr(simd)]",
       "unexpected end of input, unrecognized representation hint",
       {")"}},
      {"#[repr(c, u8)]", "unrecognized representation hint", {","}},
      {"#[repr(r#C)]",
       "unexpected end of input, unrecognized representation hint",
       {")"}},
      {"#[repr(C, C)]",
       "unexpected end of input, duplicate representation hint",
       {")"}},
      {"#[repr(C, C, packed)]", "duplicate representation hint", {",", 1}},
      {"#[repr(transparent C)]",
       "unexpected end of input, duplicate representation hint",
       {")"}},
      {"#[repr(C, transparent, align(2))]",
       "duplicate representation hint",
       {",", 1}},
      {"#[repr(u8 i8)]",
       "unexpected end of input, duplicate representation hint",
       {")"}},
      {"#[repr(C, u8, C)]",
       "unexpected end of input, duplicate representation hint",
       {")"}},
      {"#[repr(u8, C, u16)]",
       "unexpected end of input, duplicate representation hint",
       {")"}},
      {"#[repr(align)]",
       "unexpected end of input, expected parentheses",
       {")"}},
      {"#[repr(align, C)]", "expected parentheses", {","}},
      {"#[repr(align[4])]", "expected parentheses", {"[", 1}},
      {"#[repr(packed = 2)]", "expected identifier", {"="}},
      {"#[repr(align())]",
       "unexpected end of input, expected integer literal",
       {")"}},
      {"#[repr(packed(x))]", "expected integer literal", {"x"}},
      {"#[repr(align(\"8\"))]", "expected integer literal", {"\"8\""}},
      {"#[repr(align(4294967296))]",
       "number too large to fit in target type",
       {"4294967296"}},
      {"#[repr(packed(0x1_0000_0000))]",
       "number too large to fit in target type",
       {"0x1_0000_0000"}},
      {"#[repr(align(-1))]", "invalid digit found in string", {"-"}, {{"1"}}},
      {"#[repr(align(8 16))]", "unexpected token, expected `)`", {"16"}},
      // An error of the hints goes before a leftover token.
      {"#[repr(align(8 16), simd)]",
       "unexpected end of input, unrecognized representation hint",
       {")", 1}},
      // Across attributes.
      {"#[repr(C)] #[repr(u8)]", "conflicting representation hints"},
      {"#[repr(transparent)] #[repr(C)]", "conflicting representation hints"},
      {"#[repr(packed)] #[repr(packed(2))]",
       "conflicting representation hints"},
      {"#[repr(u8, packed)] #[repr(align(4), packed)]",
       "conflicting representation hints"},
      // The first failure in attribute order wins.
      {"#[repr(C)] #[repr(u8)] #[repr(simd)]",
       "conflicting representation hints"},
      {"#[repr(simd)] #[repr(C)] #[repr(u8)]",
       "unexpected end of input, unrecognized representation hint",
       {")"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.attributes);
    ItemFixture f(c.attributes);
    Result<Representation> repr = get_repr(f.item.attributes);
    // Reading the error needs a failed result, so a row that is accepted ends the test here.
    ASSERT_FALSE(repr.ok()) << "expected: " << c.message;
    EXPECT_EQ(repr.error().message, c.message);
    // Both ends of the span are compared as source offsets. They differ in the `align(-1)` row,
    // where the error runs from the minus sign to the digit; elsewhere last falls back to first,
    // which for conflicts means the call site at both ends.
    EXPECT_EQ(span_offset(f.lexed, repr.error().first),
              expected_offset(f.source, c.first))
        << "first span";
    EXPECT_EQ(span_offset(f.lexed, repr.error().last),
              expected_offset(f.source, c.last.value_or(c.first)))
        << "last span";
  }
}

}  // namespace
}  // namespace flatcast_derive
