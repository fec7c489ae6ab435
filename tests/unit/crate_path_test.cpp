// The crate path as the derives see it in token forms that source text
// cannot show: a string substituted by a declarative macro (wrapped in
// invisible groups), and the spans the path's tokens carry into the output.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "lib.hpp"
#include "parser_test_support.hpp"

namespace flatcast_derive {
namespace {

using parser_test::lex;
using parser_test::span_offset;

// Copies `tokens`, wrapping every literal whose text is `literal` in `depth`
// invisible groups, as a macro's substitution of an `expr` fragment does.
TokenList wrap_literal(const TokenList& tokens, std::string_view literal,
                       int depth) {
  TokenList out;
  std::vector<size_t> open;
  for (const Token& token : tokens) {
    if (token.is_group_open()) {
      open.push_back(
          out.open_group(token.delimiter, token.span, token.group_span));
    } else if (token.is_group_close()) {
      out.close_group(open.back(), token.span);
      open.pop_back();
    } else if (token.is_literal() && token.text == literal) {
      std::vector<size_t> wrappers;
      for (int i = 0; i < depth; ++i) {
        wrappers.push_back(
            out.open_group(Delimiter::None, token.span, token.span));
      }
      out.push(token);
      for (int i = depth - 1; i >= 0; --i) {
        out.close_group(wrappers[i], token.span);
      }
    } else {
      out.push(token);
    }
  }
  return out;
}

// The output's tokens with the byte offset at which each token's span
// begins (-1 for the call site).
std::vector<std::pair<std::string, long>> tokens_with_offsets(
    const LexedSource& lexed, const TokenList& output) {
  std::vector<std::pair<std::string, long>> out;
  for (const Token& token : output) {
    out.emplace_back(print_tokens(&token, 1), span_offset(lexed, token.span));
  }
  return out;
}

TEST(CratePath, StringInInvisibleGroupsIsRead) {
  ExpansionContext cx;
  const std::string source = "#[flatcast(crate = \"a::b\")] union U { a: u8 }";
  LexedSource lexed = lex(cx, source);
  for (int depth : {1, 3}) {
    TokenList output =
        derive_zeroable(cx, wrap_literal(lexed.tokens, "\"a::b\"", depth));
    EXPECT_EQ(print_tokens(output), "unsafe impl a :: b :: Zeroable for U { }")
        << "depth " << depth;
  }
}

TEST(CratePath, InvisibleGroupsAroundANumberAreNoString) {
  ExpansionContext cx;
  const std::string source = "#[flatcast(crate = 5)] union U { a: u8 }";
  LexedSource lexed = lex(cx, source);
  TokenList output = derive_zeroable(cx, wrap_literal(lexed.tokens, "5", 2));
  EXPECT_NE(print_tokens(output).find(
                "Expected flatcast `crate` attribute to be a string"),
            std::string::npos)
      << print_tokens(output);
}

// The path's tokens carry the string's span, so that an error the compiler
// reports on emitted code at the crate path points at the string; the rest
// of the trait path and the default path stand at the call site.
TEST(CratePath, SpansOfThePathTokens) {
  ExpansionContext cx;
  const std::string source = "#[flatcast(crate = \"rt::x\")] union U { a: u8 }";
  const long string_at = static_cast<long>(source.find("\"rt::x\""));
  LexedSource lexed = lex(cx, source);
  std::vector<std::pair<std::string, long>> moved =
      tokens_with_offsets(lexed, derive_zeroable(cx, lexed.tokens));
  std::vector<std::pair<std::string, long>> expected = {
      {"unsafe", -1},
      {"impl", -1},
      {"rt", string_at},
      {":", string_at},
      {":", string_at},
      {"x", string_at},
      {":", -1},
      {":", -1},
      {"Zeroable", -1},
      {"for", -1},
      {"U", static_cast<long>(source.find("U {"))},
      {"{", -1},
      {"}", -1}};
  EXPECT_EQ(moved, expected);

  LexedSource plain = lex(cx, "union U { a: u8 }");
  std::vector<std::pair<std::string, long>> by_default =
      tokens_with_offsets(plain, derive_byte_eq(cx, plain.tokens));
  for (const auto& [text, offset] : by_default) {
    if (text != "U") {
      EXPECT_EQ(offset, -1) << text;
    }
  }
}

TEST(CratePath, ByteDerivesCarryTheStringSpanToo) {
  ExpansionContext cx;
  const std::string source = "#[flatcast(crate = \"rt\")] struct P;";
  const long string_at = static_cast<long>(source.find("\"rt\""));
  LexedSource lexed = lex(cx, source);
  int crate_tokens = 0;
  for (const auto& [text, offset] :
       tokens_with_offsets(lexed, derive_byte_hash(cx, lexed.tokens))) {
    if (text == "rt") {
      EXPECT_EQ(offset, string_at);
      ++crate_tokens;
    }
  }
  EXPECT_EQ(crate_tokens, 2);  // bytes_of in hash, cast_slice in hash_slice
}

}  // namespace
}  // namespace flatcast_derive
