// The assertion generators called directly: the choice of fields (which the
// derives reach only in part: no derive hands them a union together with a
// variant, or an enum without one) and the spans of what they write.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "parser_test_support.hpp"
#include "syntax/quote.hpp"
#include "traits.hpp"

namespace flatcast_derive {
namespace {

using parser_test::expect_slice_of_input;
using parser_test::lex;

// Uses EXPECT because a fatal assertion needs a function returning void. After a parse failure the
// caller goes on with an empty item, and the test is already marked as failed.
DeriveItem parse_item(const LexedSource& lexed) {
  Result<DeriveItem> item = parse_derive_item(lexed.tokens);
  EXPECT_TRUE(item.ok()) << item.error().message;
  return item.ok() ? std::move(item).value() : DeriveItem{};
}

// The path of `Pod` under the crate root `::flatcast`, built by the same helper that takes a crate
// path as tokens.
PathExpr pod_path() {
  TokenList crate_path;
  append_punctuation(crate_path, "::");
  append_identifier(crate_path, "flatcast");
  return crate_trait_path(crate_path, "Pod");
}

// Checks which field list both generators choose: a struct or union uses its own fields whatever
// variant is passed, an enum uses the fields of the given variant.
TEST(AssertGenerators, FieldListSelection) {
  ExpansionContext cx;
  // A variant to hand over with items that are not enums.
  const LexedSource other = lex(cx, "enum Other { V(u64) }");
  // Its `u64` field occurs in none of the items below, so a `u64` in the output would show that
  // fields were taken from this variant by mistake.
  const DeriveItem other_enum = parse_item(other);

  struct Case {
    std::string_view source;
    int variant;  // index into the item's own variants; -1: Other's; -2: none
    // The right-hand side of the size comparison as print_tokens spaces it. For an enum the
    // discriminant's size comes first: `B { x: u32, y: u8 }` gives three terms but only two field
    // checks, and the empty `A()` gives one term and none.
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
    const LexedSource lexed = lex(cx, c.source);
    const DeriveItem item = parse_item(lexed);
    // -1 passes the foreign variant and -2 a null pointer; other values index the item's own
    // variants.
    const EnumVariant* variant = c.variant == -1 ? &other_enum.body.variants[0]
                                 : c.variant == -2
                                     ? nullptr
                                     : &item.body.variants[c.variant];

    Result<TokenList> padding =
        generate_assert_no_padding(cx, item, variant, "Pod");
    ASSERT_TRUE(padding.ok()) << padding.error().message;
    const std::string printed = print_tokens(*padding);
    // The parentheses and the comma around the sum make this an exact match: a missing, extra or
    // reordered term fails it.
    EXPECT_NE(printed.find("== ( " + std::string(c.sum) + " ) ,"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("u64"), std::string::npos) << printed;

    Result<TokenList> checks =
        generate_fields_are_trait(item, variant, pod_path());
    ASSERT_TRUE(checks.ok()) << checks.error().message;
    const std::string checks_text = print_tokens(*checks);
    int item_count = 0;
    // Counts the generated functions, one per checked field. The search resumes one character
    // further on, so the same match is not found twice.
    for (size_t at = checks_text.find("fn check"); at != std::string::npos;
         at = checks_text.find("fn check", at + 1)) {
      ++item_count;
    }
    EXPECT_EQ(item_count, c.checks) << checks_text;
    EXPECT_EQ(checks_text.find("u64"), std::string::npos) << checks_text;
  }
}

// Without a variant an enum has no single field list, so both generators must return an error and
// not pick one.
TEST(AssertGenerators, EnumWithoutVariantIsAnError) {
  ExpansionContext cx;
  const LexedSource lexed = lex(cx, "enum E { A(u8) }");
  const DeriveItem item = parse_item(lexed);
  Result<TokenList> padding =
      generate_assert_no_padding(cx, item, nullptr, "Pod");
  Result<TokenList> checks =
      generate_fields_are_trait(item, nullptr, pod_path());
  for (const Result<TokenList>* result : {&padding, &checks}) {
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().message,
              "deriving this trait is not supported for enums");
    // No part of the item is singled out by this error, so both ends of its range are the derive's
    // call site.
    EXPECT_TRUE(result->error().first.is_call_site());
    EXPECT_TRUE(result->error().last.is_call_site());
  }
}

// The struct has a lifetime, a bounded type parameter with a default, a const parameter and a
// where clause, so every part of the copied generics is exercised.
TEST(AssertGenerators, GenericItem) {
  ExpansionContext cx;
  const LexedSource lexed =
      lex(cx,
          "struct G<'a, T: Copy = u8, const N: usize> where T: 'a "
          "{ a: [T; N], b: &'a T }");
  const DeriveItem item = parse_item(lexed);

  // The padding assertion names the bare identifier; generic arguments
  // there would need the parameters in scope.
  Result<TokenList> padding =
      generate_assert_no_padding(cx, item, nullptr, "Pod");
  ASSERT_TRUE(padding.ok());
  const std::string padding_text = print_tokens(*padding);
  EXPECT_NE(padding_text.find("size_of :: < G > ( ) =="), std::string::npos)
      << padding_text;

  Result<TokenList> checks =
      generate_fields_are_trait(item, nullptr, pod_path());
  ASSERT_TRUE(checks.ok());
  // The bounds and the where clause are repeated, but the default `= u8` is gone: Rust does not
  // accept defaults for type parameters of a function.
  const std::string header =
      "fn check < 'a , T : Copy , const N : usize > ( ) where T : 'a {";
  const std::string checks_text = print_tokens(*checks);
  const size_t first = checks_text.find(header);
  ASSERT_NE(first, std::string::npos) << checks_text;
  // The header must occur twice, as the fields `a` and `b` each get a function that declares the
  // parameters for itself.
  EXPECT_NE(checks_text.find(header, first + 1), std::string::npos)
      << checks_text;
}

// Names taken from the item must keep the spans of the source, while text the generators add must
// carry the call site, which decides where the compiler points and how names resolve.
TEST(AssertGenerators, Spans) {
  ExpansionContext cx;
  const std::string_view source = "enum E<T> where T: Copy { A(Vec<T>) }";
  const LexedSource lexed = lex(cx, source);
  const DeriveItem item = parse_item(lexed);
  const EnumVariant& variant = item.body.variants[0];
  const TypeExpr& field_type = variant.fields.fields[0].type;

  Result<TokenList> padding =
      generate_assert_no_padding(cx, item, &variant, "NoUninit");
  ASSERT_TRUE(padding.ok());
  // The checks in the loop run only for tokens that are present. These flags make the test fail if
  // the tokens are missing altogether.
  bool saw_item_ident = false;
  bool saw_discriminant = false;
  bool saw_message = false;
  for (const Token& t : *padding) {
    if (t.is_identifier("E")) {
      EXPECT_EQ(t.span, item.ident.span);
      saw_item_ident = true;
    } else if (t.is_identifier("EDiscriminant")) {
      // This name is not in the source, yet it takes the span of the item's own identifier and not
      // the call site.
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
    // `Copy` occurs only in the where clause of the source, so the copied clause must not have
    // been given call-site spans.
    if (t.is_identifier("Copy")) {
      EXPECT_FALSE(t.span.is_call_site());
    }
  }
}

/// Every GroupOpen's extent reaches the GroupClose that matches it.
void expect_consistent_extents(const TokenList& tokens) {
  // Indices of the groups still open, innermost last.
  std::vector<size_t> open;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].is_group_open()) {
      open.push_back(i);
    } else if (tokens[i].is_group_close()) {
      // Guards the back() and pop_back() below. A fatal failure leaves only this helper; the
      // calling test goes on.
      ASSERT_FALSE(open.empty());
      EXPECT_EQ(tokens.group_close(open.back()), i);
      open.pop_back();
    }
  }
  // Anything left here is a group that was opened and never closed.
  EXPECT_TRUE(open.empty());
}

// Walks the chain token by token as a small parser, alternating between terms and operators, and
// keeps a stack of term counts for the nested parentheses.
TEST(OperatorChain, LongChainsAreGroupedShallowlyWithTheTermsInOrder) {
  ExpansionContext cx;
  struct Case {
    size_t count;
    // With at most 64 terms per level, 64 fit without parentheses and 65 need one level. One level
    // reaches 64 * 64 = 4096, so 4097 needs a second, which would last up to 262,144 terms.
    size_t depth;  // parentheses nested around the deepest term
  };
  // Runs of runs take the same steps at every level, so two levels show
  // them; 20,000 terms are a struct the compiler failed on when flat.
  const Case cases[] = {{1, 0},    {2, 0},    {64, 0},   {65, 1},
                        {4096, 1}, {4097, 2}, {20000, 2}};
  // `+` is one token and `&&` two, so both a simple and a joined operator are written between the
  // terms.
  for (const std::string_view op : {"+", "&&"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(op) + " " + std::to_string(c.count));
      TokenList chain;
      // Each term is its own index as a literal, which lets the loop below see a lost, repeated or
      // swapped term.
      append_operator_chain(chain, c.count, op, [&](TokenList& out, size_t i) {
        append_literal_text(out, cx.text(std::to_string(i)));
      });
      expect_consistent_extents(chain);

      // Without its parentheses the chain is the flat one, so an associative
      // operator gives the same value; no level holds more than 64 terms.
      std::vector<size_t> terms_at_level{0};
      // The level list starts with one entry for the unparenthesised outside, hence the `- 1`
      // where the depth is computed.
      size_t deepest = 0;
      size_t next_term = 0;
      bool expect_term = true;
      for (size_t i = 0; i < chain.size(); ++i) {
        const Token& t = chain[i];
        if (t.is_group_open(Delimiter::Parenthesis)) {
          ASSERT_TRUE(expect_term);
          // A group counts as one term of the level around it, so it is added before the new level
          // is pushed. A term is still expected after the opening parenthesis.
          ++terms_at_level.back();
          terms_at_level.push_back(0);
          deepest = std::max(deepest, terms_at_level.size() - 1);
        } else if (t.is_group_close()) {
          // Refuses empty parentheses and an operator just before the closing one. The flag stays
          // false, because the closed group is itself a finished term.
          ASSERT_FALSE(expect_term);
          EXPECT_LE(terms_at_level.back(), kMaxChainTerms);
          terms_at_level.pop_back();
        } else if (t.is_literal()) {
          ASSERT_TRUE(expect_term);
          // The terms must come as 0, 1, 2 and so on across all groups: grouping may add
          // parentheses but not change the order.
          ASSERT_EQ(t.text, std::to_string(next_term++));
          ++terms_at_level.back();
          expect_term = false;
        } else {
          // The operator: `+` alone, or `&&` as a joint `&` and a lone `&`.
          ASSERT_FALSE(expect_term) << print_tokens(&t, 1);
          if (op == "&&") {
            ASSERT_TRUE(t.is_punct('&') && t.spacing == Spacing::Joint);
            // Steps over the second `&`, so that the loop takes the pair as a single operator.
            ++i;
            ASSERT_TRUE(chain[i].is_punct('&') &&
                        chain[i].spacing == Spacing::Alone);
          } else {
            ASSERT_TRUE(t.is_punct('+') && t.spacing == Spacing::Alone);
          }
          expect_term = true;
        }
      }
      // The order was checked on the way; this shows that no terms are missing at the end.
      EXPECT_EQ(next_term, c.count);
      // The outermost level has no closing parenthesis at which its count would have been checked.
      EXPECT_LE(terms_at_level.front(), kMaxChainTerms);
      EXPECT_EQ(deepest, c.depth);
    }
  }
}

// `Self` must be replaced by the item's name with its generic arguments wherever it is nested:
// behind a reference, two levels deep in angle brackets, and inside an array type.
TEST(AssertGenerators, SelfInAFieldTypeNamesTheItem) {
  ExpansionContext cx;
  // The per-field checks are free functions and the padding assertion a
  // constant, where `Self` names nothing; only types that name it change.
  const LexedSource lexed = lex(cx,
                                "struct S<'a, T> { a: PhantomData<&'a Self>, "
                                "b: Option<Box<Self>>, c: [Self; 0], d: u8 }");
  const DeriveItem item = parse_item(lexed);
  Result<TokenList> checks =
      generate_fields_are_trait(item, nullptr, pod_path());
  ASSERT_TRUE(checks.ok());
  // Replacing the single token `Self` by several moves the closing bracket of `[Self; 0]`, so the
  // extent of that group has to follow.
  expect_consistent_extents(*checks);
  // Compared without spaces: the joints of `>>` come from the source.
  const auto without_spaces = [](std::string text) {
    std::erase(text, ' ');
    return text;
  };
  // With the spaces gone, `&'a S<'a, T>` reads `&'aS<'a,T>` in the expected texts below.
  const std::string text = without_spaces(print_tokens(*checks));
  for (const std::string_view expected :
       {"assert_impl::<PhantomData<&'aS<'a,T>>>();",
        "assert_impl::<Option<Box<S<'a,T>>>>();",
        "assert_impl::<[S<'a,T>;0]>();", "assert_impl::<u8>();"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n"
                                                      << text;
  }
  // The four matches above would not notice a `Self` left somewhere else in the output.
  EXPECT_EQ(text.find("Self"), std::string::npos) << text;
  // The unchanged field keeps its tokens and spans.
  expect_slice_of_input(item.body.fields.fields[3].type.tokens, *checks,
                        "field without Self");

  // An item without generics is named by its bare identifier, so `PhantomData<Self>` becomes
  // `PhantomData<P>`. This half covers the padding assertion, which builds its sum separately from
  // the field checks.
  const LexedSource plain = lex(cx, "struct P { a: PhantomData<Self>, b: u8 }");
  Result<TokenList> padding =
      generate_assert_no_padding(cx, parse_item(plain), nullptr, "Pod");
  ASSERT_TRUE(padding.ok());
  expect_consistent_extents(*padding);
  EXPECT_NE(
      without_spaces(print_tokens(*padding))
          .find("size_of::<PhantomData<P>>()+::core::mem::size_of::<u8>()"),
      std::string::npos)
      << print_tokens(*padding);
}

}  // namespace
}  // namespace flatcast_derive
