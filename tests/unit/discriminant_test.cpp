// Enum discriminants: the value of every variant, the zero variant, the tag
// type of an enum, and the companion enum whose size is the tag's.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser_test_support.hpp"
#include "syntax/literal.hpp"
#include "syntax/parser.hpp"
#include "syntax/quote.hpp"
#include "traits.hpp"

namespace flatcast_derive {
namespace {

using parser_test::expect_tokens_from_input;
using parser_test::expected_offset;
using parser_test::lex;
using parser_test::Position;
using parser_test::printed;
using parser_test::span_offset;

struct ItemFixture {
  // The texts of the fixture's tokens.
  ExpansionContext cx;
  std::string source;
  LexedSource lexed;
  DeriveItem item;

  explicit ItemFixture(std::string_view text)
      : source(text), lexed(lex(cx, source)) {
    Result<DeriveItem> parsed = parse_derive_item(lexed.tokens);
    EXPECT_TRUE(parsed.ok()) << parsed.error().message << " in: " << text;
    if (parsed.ok()) item = std::move(parsed).value();
  }
  const std::vector<EnumVariant>& variants() const {
    return item.body.variants;
  }
};

// The walk over all variants: each value in decimal, or "error: message" for
// a step that failed (the walk goes on after it, to show what the next
// implicit value is based on).
std::vector<std::string> walk(const std::vector<EnumVariant>& variants) {
  std::vector<std::string> out;
  VariantDiscriminantIterator iterator(variants);
  while (std::optional<Result<VariantDiscriminantIterator::Step>> step =
             iterator.next()) {
    if (step->ok()) {
      out.push_back(decimal_text((*step)->value));
    } else {
      out.push_back("error: " + step->error().message);
    }
  }
  return out;
}

struct ValueCase {
  std::string_view variants;
  std::vector<std::string> values;
};

TEST(VariantDiscriminants, ValuesInDeclarationOrder) {
  const ValueCase cases[] = {
      {"A, B = 5, C, D = -1, F", {"0", "5", "6", "-1", "0"}},
      {"A = -1, B", {"-1", "0"}},
      {"A = b'A', B = -b'A', C = b'\\xff', D = b'\\n'",
       {"65", "-65", "255", "10"}},
      {"A = - -3, B = - - -3, C = -0", {"3", "-3", "0"}},
      {"A = 3u8, B = 300u8, C = 0x10, D = 0o17, E = 0b1_01, F = 1_000i64",
       {"3", "300", "16", "15", "5", "1000"}},
      // Wrapping after the largest value.
      {"A = 170141183460469231731687303715884105727, B, C",
       {"170141183460469231731687303715884105727",
        "-170141183460469231731687303715884105728",
        "-170141183460469231731687303715884105727"}},
      {"A = -170141183460469231731687303715884105727, B = - -5",
       {"-170141183460469231731687303715884105727", "5"}},
      {"A = 0xffff_ffff_ffff_ffff_ffff_ffff_ffff_ffffu128",
       {"error: number too large to fit in target type"}},
      // A failed step leaves the previous value as it was.
      {"A = 5, B = N, C", {"5", "error: Not an integer expression", "6"}},
      {"", {}},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.variants);
    ItemFixture f("enum E { " + std::string(c.variants) + " }");
    EXPECT_EQ(walk(f.variants()), c.values);
  }
}

struct ErrorCase {
  std::string_view discriminant;
  std::string_view message = "Not an integer expression";
  Position at = {};  // empty text: the call site
};

TEST(VariantDiscriminants, ExpressionsThatAreNoInteger) {
  const ErrorCase cases[] = {
      {"(1)"},
      {"1 + 1"},
      {"N"},
      {"self::N"},
      {"'a'"},
      {"true"},
      {"\"1\""},
      {"1.0"},
      {"-N"},
      {"-(1)"},
      {"!0"},
      {"*p"},
      {"1 as u8"},
      {"{ 1 }"},
      {"m!()"},
      {"170141183460469231731687303715884105728",
       "number too large to fit in target type",
       {"170141183460469231731687303715884105728"}},
      // -2^127 cannot be written: its literal is out of range.
      {"-170141183460469231731687303715884105728",
       "number too large to fit in target type",
       {"170141183460469231731687303715884105728"}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.discriminant);
    ItemFixture f("enum E { A = " + std::string(c.discriminant) + " }");
    ASSERT_EQ(f.variants().size(), 1u);
    ASSERT_TRUE(f.variants()[0].discriminant.has_value());
    Result<i128> value = parse_int_expr(*f.variants()[0].discriminant);
    ASSERT_FALSE(value.ok()) << decimal_text(*value);
    EXPECT_EQ(value.error().message, c.message);
    EXPECT_EQ(span_offset(f.lexed, value.error().first),
              expected_offset(f.source, c.at));
  }
}

// A literal that a macro substituted arrives in an invisible group: that is
// no integer expression either.
TEST(VariantDiscriminants, InvisibleGroupIsNoInteger) {
  ExpansionContext cx;
  LexedSource head = lex(cx, "enum E");
  LexedSource body = lex(cx, "A =");
  LexedSource one = lex(cx, "1");
  TokenList input = head.tokens;
  size_t open =
      input.open_group(Delimiter::Brace, call_site_span(), call_site_span());
  input.append(body.tokens);
  input.append(parser_test::invisible(one.tokens));
  input.close_group(open, call_site_span());
  Result<DeriveItem> item = parse_derive_item(input);
  ASSERT_TRUE(item.ok()) << item.error().message;
  ASSERT_TRUE(item->body.variants.at(0).discriminant.has_value());
  Result<i128> value = parse_int_expr(*item->body.variants[0].discriminant);
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.error().message, "Not an integer expression");
  EXPECT_TRUE(value.error().first.is_call_site());
}

struct ZeroCase {
  std::string_view variants;
  std::string_view zero;  // empty: none
  std::string_view error = "";
};

TEST(GetZeroVariant, FirstZeroAndLazyWalk) {
  const ZeroCase cases[] = {
      {"A, B = 5, C, D = -1, F", "A"},
      {"A = 1, B = -1, C", "C"},
      {"A = 1, B = 2", ""},
      {"", ""},
      {"A = 2, B = -b'\\x01', C(u8), D", "C"},
      // The variants after the zero one are never evaluated.
      {"A = 0, B = N", "A"},
      {"A = N, B = 0", "", "Not an integer expression"},
      {"A = 1, B = (0)", "", "Not an integer expression"},
  };
  for (const ZeroCase& c : cases) {
    SCOPED_TRACE(c.variants);
    ItemFixture f("enum E { " + std::string(c.variants) + " }");
    Result<const EnumVariant*> zero = get_zero_variant(f.variants());
    if (!c.error.empty()) {
      ASSERT_FALSE(zero.ok());
      EXPECT_EQ(zero.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(zero.ok()) << zero.error().message;
    if (c.zero.empty()) {
      EXPECT_EQ(*zero, nullptr);
    } else {
      ASSERT_NE(*zero, nullptr);
      EXPECT_TRUE((*zero)->ident.is_identifier(c.zero));
    }
  }
}

TokenList crate_path(ExpansionContext& cx, std::string_view text) {
  Result<TokenList> tokens = lex_with_span(cx, text, call_site_span());
  EXPECT_TRUE(tokens.ok());
  return tokens.ok() ? *tokens : TokenList{};
}

struct TagCase {
  std::string_view item;
  std::string_view tag_type;
  std::string_view extra_items = "";
  std::string_view crate = "::flatcast";
};

// The C-layout template sizes the item itself when every variant is a unit
// variant, and its companion enum otherwise (empty parentheses or braces
// count as fields). Written as the template emits it: `:: <` and `> ::` are
// separate operators, unlike `::<` in source.
TEST(GetEnumDiscriminant, TagTypes) {
  ExpansionContext cx;
  const TagCase cases[] = {
      {"#[repr(C)] enum E { A, B }",
       "<[::core::primitive::u8; ::core::mem::size_of:: <E>()] as "
       "::flatcast::derive::EnumTagIntegerBytes> ::Integer"},
      {"#[repr(C)] enum E { A(), B }",
       "<[::core::primitive::u8; ::core::mem::size_of:: <EDiscriminant>()] as "
       "::flatcast::derive::EnumTagIntegerBytes> ::Integer",
       "#[repr(C)] #[allow(dead_code)] enum EDiscriminant { A, B, }"},
      {"#[repr(C)] enum E { A, B {} = 4 }",
       "<[::core::primitive::u8; ::core::mem::size_of:: <EDiscriminant>()] as "
       "::flatcast::derive::EnumTagIntegerBytes> ::Integer",
       "#[repr(C)] #[allow(dead_code)] enum EDiscriminant { A, B = 4, }"},
      {"#[repr(C, align(8))] enum E { A(u8) }",
       "<[::core::primitive::u8; ::core::mem::size_of:: <EDiscriminant>()] as "
       "other::path::derive::EnumTagIntegerBytes> ::Integer",
       "#[repr(C)] #[allow(dead_code)] enum EDiscriminant { A, }",
       "other::path"},
      // A raw identifier is written as it stands where it names the item,
      // and without its `r#` inside a generated name.
      {"#[repr(C)] enum r#E { A }",
       "<[::core::primitive::u8; ::core::mem::size_of:: <r#E>()] as "
       "::flatcast::derive::EnumTagIntegerBytes> ::Integer"},
      {"#[repr(C)] enum r#E { A { a: u8 } }",
       "<[::core::primitive::u8; ::core::mem::size_of:: <EDiscriminant>()] as "
       "::flatcast::derive::EnumTagIntegerBytes> ::Integer",
       "#[repr(C)] #[allow(dead_code)] enum EDiscriminant { A, }"},
      {"#[repr(u16)] enum E { A(u8) }", "u16"},
      {"#[repr(C, i32)] enum E { A(u8) }", "i32"},
      {"#[repr(isize)] #[repr(align(4))] enum E { A }", "isize"},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.item);
    ItemFixture f(c.item);
    Result<EnumDiscriminant> tag =
        get_enum_discriminant(cx, f.item, crate_path(cx, c.crate));
    ASSERT_TRUE(tag.ok()) << tag.error().message;
    EXPECT_EQ(print_tokens(tag->tag_type), printed(c.tag_type));
    EXPECT_EQ(print_tokens(tag->extra_items), printed(c.extra_items));
  }
}

// The size type keeps the span of the item's identifier, and so does the
// companion enum's name; the template's own tokens are at the call site.
TEST(GetEnumDiscriminant, Spans) {
  ExpansionContext cx;
  for (std::string_view text :
       {"#[repr(C)] enum E { A }", "#[repr(C)] enum E { A(u8) }"}) {
    SCOPED_TRACE(text);
    ItemFixture f(text);
    Result<EnumDiscriminant> tag =
        get_enum_discriminant(cx, f.item, crate_path(cx, "::flatcast"));
    ASSERT_TRUE(tag.ok()) << tag.error().message;
    size_t named = 0;
    for (const Token& t : tag->tag_type) {
      if (t.is_identifier("E") || t.is_identifier("EDiscriminant")) {
        EXPECT_EQ(t.span, f.item.ident.span);
        ++named;
      } else {
        EXPECT_TRUE(t.span.is_call_site()) << print_tokens(&t, 1);
      }
    }
    EXPECT_EQ(named, 1u);
  }
}

TEST(GetEnumDiscriminant, LayoutErrorsAndExcludedCalls) {
  ExpansionContext cx;
  ItemFixture conflict("#[repr(C)] #[repr(u8)] enum E { A }");
  Result<EnumDiscriminant> tag =
      get_enum_discriminant(cx, conflict.item, crate_path(cx, "::flatcast"));
  ASSERT_FALSE(tag.ok());
  EXPECT_EQ(tag.error().message, "conflicting representation hints");

  // The callers test the layout first; a call outside what they let through
  // is an internal error.
  for (std::string_view text :
       {"enum E { A }", "#[repr(transparent)] enum E { A(u8) }",
        "#[repr(C)] struct S;"}) {
    SCOPED_TRACE(text);
    ItemFixture f(text);
    try {
      (void)get_enum_discriminant(cx, f.item, crate_path(cx, "::flatcast"));
      ADD_FAILURE() << "no panic";
    } catch (const Panic& p) {
      EXPECT_EQ(p.message, "internal error: entered unreachable code");
    }
  }
}

struct CompanionCase {
  std::string_view item;
  std::string_view expected;  // or the error message
  bool error = false;
};

TEST(GenerateEnumDiscriminant, CompanionEnums) {
  ExpansionContext cx;
  const CompanionCase cases[] = {
      {"#[repr(C, u8)] enum E<T> { A(T) = 2, #[doc = \"b\"] B { x: u16 }, C }",
       "#[repr(u8)] #[allow(dead_code)] enum EDiscriminant "
       "{ A = 2, #[doc = \"b\"] B, C, }"},
      // Discriminants are copied as written; only the integer type, or C, is
      // kept of the layout.
      {"#[repr(i64, packed)] #[repr(align(16))] "
       "pub enum Tagged where u8: Copy { X = -0x1, Y(u8) = 1 + 1, Z }",
       "#[repr(i64)] #[allow(dead_code)] enum TaggedDiscriminant "
       "{ X = -0x1, Y = 1 + 1, Z, }"},
      // Only documentation is copied of the variants' attributes: a helper
      // attribute of another derive would not be in scope on the copy.
      {"#[repr(C)] enum E { /// doc\n #[default] A, #[serde(rename = \"b\")] "
       "#[doc(hidden)] B(u8) }",
       "#[repr(C)] #[allow(dead_code)] enum EDiscriminant "
       "{ #[doc = \" doc\"] A, #[doc(hidden)] B, }"},
      {"#[repr(C)] enum Empty {}",
       "#[repr(C)] #[allow(dead_code)] enum EmptyDiscriminant { }"},
      {"#[repr(u8)] #[repr(u16)] enum E { A }",
       "conflicting representation hints", true},
  };
  for (const CompanionCase& c : cases) {
    SCOPED_TRACE(c.item);
    ItemFixture f(c.item);
    Result<TokenList> companion = generate_enum_discriminant(cx, f.item);
    if (c.error) {
      ASSERT_FALSE(companion.ok());
      EXPECT_EQ(companion.error().message, c.expected);
      continue;
    }
    ASSERT_TRUE(companion.ok()) << companion.error().message;
    EXPECT_EQ(print_tokens(*companion), printed(c.expected));
  }
}

// The variants' attributes, identifiers, `=` and expressions keep their own
// spans; every other token, the name aside, is at the call site.
TEST(GenerateEnumDiscriminant, SpansOfCopiedTokens) {
  ExpansionContext cx;
  ItemFixture f(
      "#[repr(C, u8)] enum E<T> { A(T) = 2, #[doc = \"b\"] B { x: u16 }, C }");
  Result<TokenList> companion = generate_enum_discriminant(cx, f.item);
  ASSERT_TRUE(companion.ok()) << companion.error().message;
  const TokenList& out = *companion;
  // `#[repr(u8)] #[allow(dead_code)] enum EDiscriminant {`: 11 generated
  // tokens before the name and the brace.
  size_t name_index = 0;
  while (name_index < out.size() &&
         !out[name_index].is_identifier("EDiscriminant")) {
    ++name_index;
  }
  ASSERT_LT(name_index, out.size());
  EXPECT_EQ(out[name_index].span, f.item.ident.span);
  for (size_t i = 0; i < name_index; ++i) {
    EXPECT_TRUE(out[i].span.is_call_site()) << print_tokens(&out[i], 1);
  }
  TokenList copied;
  for (size_t i = name_index + 2; i + 1 < out.size(); ++i) {
    if (out[i].is_punct(',')) {
      EXPECT_TRUE(out[i].span.is_call_site());
    } else {
      copied.push(out[i]);
    }
  }
  EXPECT_EQ(print_tokens(copied), printed("A = 2 #[doc = \"b\"] B C"));
  expect_tokens_from_input(copied, f.lexed.tokens, "variant tokens");
}

TEST(GenerateEnumDiscriminant, ExcludedCallsPanic) {
  ExpansionContext cx;
  for (std::string_view text :
       {"struct S;", "#[repr(u8)] union U { a: u8 }", "enum E { A }",
        "#[repr(transparent)] enum E { A }"}) {
    SCOPED_TRACE(text);
    ItemFixture f(text);
    try {
      (void)generate_enum_discriminant(cx, f.item);
      ADD_FAILURE() << "no panic";
    } catch (const Panic& p) {
      EXPECT_EQ(p.message, "internal error: entered unreachable code");
    }
  }
}

}  // namespace
}  // namespace flatcast_derive
