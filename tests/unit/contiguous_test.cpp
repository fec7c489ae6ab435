// Where the tokens of a Contiguous impl point: the range constants at the
// enum, everything the derive writes itself at the call site.
#include <gtest/gtest.h>

#include <string>

#include "lib.hpp"
#include "parser_test_support.hpp"

namespace flatcast_derive {
namespace {

using parser_test::lex;

TEST(ContiguousSpans, RangeLiteralsPointAtTheItem) {
  ExpansionContext cx;
  // No host joins spans in this test, so the item's span is its first
  // token's.
  LexedSource lexed = lex(cx, "#[repr(i8)] enum E { A = -2, B }");
  const SourceSpan item_span = lexed.tokens.front().span;
  ASSERT_FALSE(item_span.is_call_site());
  const TokenList out = derive_contiguous(cx, lexed.tokens);
  ASSERT_NE(print_tokens(out).find("const MIN_VALUE : i8 = - 2 ;"),
            std::string::npos)
      << print_tokens(out);

  // Each literal follows `=` in the body; the minus sign carries the span
  // as well.
  std::string spanned;
  for (size_t i = 0; i < out.size(); ++i) {
    const Token& t = out[i];
    if (t.is_identifier("E")) {
      EXPECT_FALSE(t.span.is_call_site()) << "the item's identifier";
      continue;
    }
    if (t.span == item_span) {
      spanned += print_tokens(&t, 1) + " ";
      continue;
    }
    EXPECT_TRUE(t.span.is_call_site())
        << "token " << i << " `" << print_tokens(&t, 1) << "`";
  }
  EXPECT_EQ(spanned, "- 2 - 1 ");
}

}  // namespace
}  // namespace flatcast_derive
