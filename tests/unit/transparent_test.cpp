// The wrapped-type attribute's argument: what the derive looks through
// before reading it as a type. The attribute forms themselves are covered by
// the expansion cases; these are the inputs that source text cannot write
// there.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "parser_test_support.hpp"
#include "syntax/parser.hpp"
#include "traits.hpp"

namespace flatcast_derive {
namespace {

using parser_test::lex;

std::string wrapped_text(const TokenList& tokens) {
  std::optional<TypeExpr> type = get_wrapped_type_from_stream(tokens);
  return type ? print_tokens(type->tokens) : "<no type>";
}

// Wraps `inner` in `depth` groups of the given delimiter.
TokenList nested(const TokenList& inner, Delimiter delimiter, size_t depth) {
  TokenList out;
  std::vector<size_t> opens;
  for (size_t i = 0; i < depth; ++i) {
    opens.push_back(
        out.open_group(delimiter, call_site_span(), call_site_span()));
  }
  out.append(inner);
  for (size_t i = depth; i-- > 0;) out.close_group(opens[i], call_site_span());
  return out;
}

TEST(WrappedTypeFromStream, LooksThroughInvisibleGroupsOfAMacro) {
  ExpansionContext cx;
  // A macro's `$t:ty` reaches the attribute inside an invisible group; the
  // group is removed like any other that makes up the whole argument.
  EXPECT_EQ(wrapped_text(nested(lex(cx, "Vec<u8>").tokens, Delimiter::None, 1)),
            "Vec < u8 >");
  EXPECT_EQ(wrapped_text(nested(lex(cx, "(u16)").tokens, Delimiter::None, 2)),
            "u16");
  // The array inside is then a group too, and its contents are no type.
  EXPECT_EQ(wrapped_text(nested(lex(cx, "[u8; 4]").tokens, Delimiter::None, 1)),
            "<no type>");
  TokenList followed = nested(lex(cx, "u16").tokens, Delimiter::None, 1);
  followed.append(lex(cx, "u8").tokens);
  EXPECT_EQ(wrapped_text(followed), "<no type>");
  EXPECT_EQ(wrapped_text(TokenList{}), "<no type>");
}

TEST(WrappedTypeFromStream, DeepNestingIsLinearAndNeedsNoStack) {
  ExpansionContext cx;
  // Copying each group's contents before looking inside would cost time
  // quadratic in the depth; looking through must stay linear.
  constexpr size_t kDepth = 50000;
  EXPECT_EQ(wrapped_text(
                nested(lex(cx, "u16").tokens, Delimiter::Parenthesis, kDepth)),
            "u16");
  EXPECT_EQ(wrapped_text(nested(TokenList{}, Delimiter::Bracket, kDepth)),
            "<no type>");
}

}  // namespace
}  // namespace flatcast_derive
