// The assertion generators called directly: the choice of fields (which the
// derives reach only in part: no derive hands them a union together with a
// variant, or an enum without one) and the spans of what they write.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "parser_test_support.hpp"
#include "syntax/quote.hpp"
#include "traits.hpp"

namespace flatcast_derive {
namespace {

using parser_test::expect_slice_of_input;
using parser_test::lex;

DeriveItem parse_item(const LexedSource& lexed) {
  Result<DeriveItem> item = parse_derive_item(lexed.tokens);
  EXPECT_TRUE(item.ok()) << item.error().message;
  return item.ok() ? std::move(item).value() : DeriveItem{};
}

PathExpr pod_path() {
  TokenList crate_path;
  append_punctuation(crate_path, "::");
  append_identifier(crate_path, "flatcast");
  return crate_trait_path(crate_path, "Pod");
}

TEST(AssertGenerators, FieldListSelection) {
  // A variant to hand over with items that are not enums.
  const LexedSource other = lex("enum Other { V(u64) }");
  const DeriveItem other_enum = parse_item(other);

  struct Case {
    std::string_view source;
    int variant;  // index into the item's own variants; -1: Other's; -2: none
    std::string_view sum;
    int checks;  // per-field items expected
  };
  const Case cases[] = {
      {.source = "union U { a: u8, b: u16 }",
       .variant = -1,
       .sum = ":: core :: mem :: size_of :: < u8 > ( ) + "
              ":: core :: mem :: size_of :: < u16 > ( )",
       .checks = 2},
      {.source = "struct S(u32);",
       .variant = -1,
       .sum = ":: core :: mem :: size_of :: < u32 > ( )",
       .checks = 1},
      {.source = "union U { a: u8 }",
       .variant = -2,
       .sum = ":: core :: mem :: size_of :: < u8 > ( )",
       .checks = 1},
      {.source = "enum E { A, B { x: u32, y: u8 } }",
       .variant = 1,
       .sum = ":: core :: mem :: size_of :: < EDiscriminant > ( ) + "
              ":: core :: mem :: size_of :: < u32 > ( ) + "
              ":: core :: mem :: size_of :: < u8 > ( )",
       .checks = 2},
      {.source = "enum E { A(), B(u8) }",
       .variant = 0,
       .sum = ":: core :: mem :: size_of :: < EDiscriminant > ( )",
       .checks = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const LexedSource lexed = lex(c.source);
    const DeriveItem item = parse_item(lexed);
    const EnumVariant* variant = c.variant == -1 ? &other_enum.body.variants[0]
                                 : c.variant == -2
                                     ? nullptr
                                     : &item.body.variants[c.variant];

    Result<TokenList> padding =
        generate_assert_no_padding(item, variant, "Pod");
    ASSERT_TRUE(padding.ok()) << padding.error().message;
    const std::string printed = print_tokens(*padding);
    EXPECT_NE(printed.find("== ( " + std::string(c.sum) + " ) ,"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("u64"), std::string::npos) << printed;

    Result<TokenList> checks =
        generate_fields_are_trait(item, variant, pod_path());
    ASSERT_TRUE(checks.ok()) << checks.error().message;
    const std::string checks_text = print_tokens(*checks);
    int item_count = 0;
    for (size_t at = checks_text.find("fn check"); at != std::string::npos;
         at = checks_text.find("fn check", at + 1)) {
      ++item_count;
    }
    EXPECT_EQ(item_count, c.checks) << checks_text;
    EXPECT_EQ(checks_text.find("u64"), std::string::npos) << checks_text;
  }
}

TEST(AssertGenerators, EnumWithoutVariantIsAnError) {
  const LexedSource lexed = lex("enum E { A(u8) }");
  const DeriveItem item = parse_item(lexed);
  Result<TokenList> padding = generate_assert_no_padding(item, nullptr, "Pod");
  Result<TokenList> checks =
      generate_fields_are_trait(item, nullptr, pod_path());
  for (const Result<TokenList>* result : {&padding, &checks}) {
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().message,
              "deriving this trait is not supported for enums");
    EXPECT_TRUE(result->error().first.is_call_site());
    EXPECT_TRUE(result->error().last.is_call_site());
  }
}

TEST(AssertGenerators, GenericItem) {
  const LexedSource lexed =
      lex("struct G<'a, T: Copy = u8, const N: usize> where T: 'a "
          "{ a: [T; N], b: &'a T }");
  const DeriveItem item = parse_item(lexed);

  // The padding assertion names the bare identifier; generic arguments
  // there would need the parameters in scope.
  Result<TokenList> padding = generate_assert_no_padding(item, nullptr, "Pod");
  ASSERT_TRUE(padding.ok());
  const std::string padding_text = print_tokens(*padding);
  EXPECT_NE(padding_text.find("size_of :: < G > ( ) =="), std::string::npos)
      << padding_text;

  Result<TokenList> checks =
      generate_fields_are_trait(item, nullptr, pod_path());
  ASSERT_TRUE(checks.ok());
  const std::string header =
      "fn check < 'a , T : Copy , const N : usize > ( ) where T : 'a {";
  const std::string checks_text = print_tokens(*checks);
  const size_t first = checks_text.find(header);
  ASSERT_NE(first, std::string::npos) << checks_text;
  EXPECT_NE(checks_text.find(header, first + 1), std::string::npos)
      << checks_text;
}

TEST(AssertGenerators, Spans) {
  const std::string_view source = "enum E<T> where T: Copy { A(Vec<T>) }";
  const LexedSource lexed = lex(source);
  const DeriveItem item = parse_item(lexed);
  const EnumVariant& variant = item.body.variants[0];
  const TypeExpr& field_type = variant.fields.fields[0].type;

  Result<TokenList> padding =
      generate_assert_no_padding(item, &variant, "NoUninit");
  ASSERT_TRUE(padding.ok());
  bool saw_item_ident = false;
  bool saw_discriminant = false;
  bool saw_message = false;
  for (const Token& t : *padding) {
    if (t.is_identifier("E")) {
      EXPECT_EQ(t.span, item.ident.span);
      saw_item_ident = true;
    } else if (t.is_identifier("EDiscriminant")) {
      EXPECT_EQ(t.span, item.ident.span);
      saw_discriminant = true;
    } else if (t.is_literal()) {
      EXPECT_EQ(t.text,
                "\"derive(NoUninit) was applied to a type with padding\"");
      EXPECT_TRUE(t.span.is_call_site());
      saw_message = true;
    } else if (t.is_identifier("assert") || t.is_identifier("size_of") ||
               t.is_punct('+') || t.is_group_open()) {
      EXPECT_TRUE(t.span.is_call_site()) << print_tokens(&t, 1);
    }
  }
  EXPECT_TRUE(saw_item_ident && saw_discriminant && saw_message);
  // The field's type is copied with its spans.
  TokenList type_tokens = field_type.tokens;
  expect_slice_of_input(type_tokens, *padding, "type in the padding sum");

  Result<TokenList> checks =
      generate_fields_are_trait(item, &variant, pod_path());
  ASSERT_TRUE(checks.ok());
  expect_slice_of_input(type_tokens, *checks, "checked type");
  for (const Token& t : *checks) {
    if (t.is_identifier("check") || t.is_identifier("assert_impl") ||
        t.is_identifier("const")) {
      EXPECT_TRUE(t.span.is_call_site());
    }
    if (t.is_identifier("Copy")) {
      EXPECT_FALSE(t.span.is_call_site());
    }
  }
}

}  // namespace
}  // namespace flatcast_derive
