// Where the tokens that the CheckedBitPattern derive generates point. The
// expansion ring compares token text only, so the spans of generated names
// and literals are checked here: each one is looked up in the output and the
// source text its span covers is compared.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "lib.hpp"
#include "parser_test_support.hpp"

namespace flatcast_derive {
namespace {

using parser_test::kFirstHandle;

/// A host for one expansion: it knows the byte range of every lexed span,
/// and joins spans as a compiler does, giving the joined range a new handle.
class SpanHost {
 public:
  explicit SpanHost(std::string_view source)
      : cx_(SpanJoiner{this, &SpanHost::join}),
        source_(source),
        lexed_(parser_test::lex(cx_, source)),
        ranges_(lexed_.ranges) {}

  TokenList expand() { return derive_maybe_pod(cx_, lexed_.tokens); }

  /// The source text under a span, or "<call site>".
  std::string text(SourceSpan span) const {
    if (span.is_call_site()) return "<call site>";
    const size_t index = span.handle - kFirstHandle;
    if (index >= ranges_.size()) return "<unknown span>";
    const TextRange range = ranges_[index];
    return std::string(source_.substr(range.begin, range.end - range.begin));
  }

 private:
  static bool join(void* self, SourceSpan first, SourceSpan last,
                   SourceSpan* out) {
    auto& host = *static_cast<SpanHost*>(self);
    if (first.is_call_site() || last.is_call_site()) return false;
    const size_t a = first.handle - kFirstHandle;
    const size_t b = last.handle - kFirstHandle;
    if (a >= host.ranges_.size() || b >= host.ranges_.size()) return false;
    host.ranges_.push_back({host.ranges_[a].begin, host.ranges_[b].end});
    out->handle = static_cast<uint32_t>(kFirstHandle + host.ranges_.size() - 1);
    return true;
  }

  // Joins through this host; declared first, as the tokens' texts live in
  // it.
  ExpansionContext cx_;
  std::string_view source_;
  LexedSource lexed_;
  std::vector<TextRange> ranges_;
};

/// An identifier or literal of the output, its occurrence among the tokens
/// of that text, and the source text its span must cover.
struct SpanCheck {
  std::string_view token;
  int occurrence = 0;
  std::string_view span;
};

struct SpanCase {
  std::string_view name;
  std::string_view source;
  std::vector<SpanCheck> checks;
};

constexpr std::string_view kEnumRange = "#[repr(i8)]\nenum E { A = -1, B, C }";
constexpr std::string_view kEnumList = "#[repr(u8)]\nenum E { A = 0, B = 2 }";
constexpr std::string_view kIntegerLayout =
    "#[repr(i8)]\nenum E { A(u8) = -2, B { x: u16 } }";
constexpr std::string_view kCLayout = "#[repr(C)]\nenum E { A(u32), B }";
constexpr std::string_view kTransparentLayout =
    "#[repr(transparent)]\nenum E { A(u32) }";

const SpanCase kCases[] = {
    {.name = "range literals carry the whole item",
     .source = kEnumRange,
     .checks = {{"1", 0, kEnumRange},
                {"1", 1, kEnumRange},
                {"Bits", 0, "<call site>"}}},
    {.name = "list literals carry the whole item",
     .source = kEnumList,
     .checks = {{"0", 0, kEnumList},
                {"2", 0, kEnumList},
                {"matches", 0, "<call site>"}}},
    {.name = "a struct's names carry its identifier; its field types their own",
     .source = "#[repr(C)]\nstruct P(u8, bool);",
     .checks = {{"PBits", 0, "P"},
                {"PBits", 3, "P"},
                {"field0", 0, "P"},
                {"field1", 2, "P"},
                {"bool", 1, "bool"},
                {"P", 0, "P"},
                {"AnyBitPattern", 0, "<call site>"}}},
    {.name = "integer layout: per-variant names and tags carry the variant",
     .source = kIntegerLayout,
     .checks = {{"EBits", 0, kIntegerLayout},
                {"EBits", 2, kIntegerLayout},
                {"EVariantABits", 0, kIntegerLayout},
                {"EVariantA", 0, "A(u8) = -2"},
                {"EVariantA", 1, "A(u8) = -2"},
                {"EVariantB", 0, "B { x: u16 }"},
                {"2", 0, "A(u8) = -2"},
                {"1", 0, "B { x: u16 }"},
                {"A", 0, "A"},
                {"B", 1, "B"},
                {"u16", 0, "u16"},
                {"i8", 0, "<call site>"},
                {"__tag", 0, "<call site>"}}},
    {.name = "C layout: generated types carry the whole item",
     .source = kCLayout,
     .checks = {{"EBits", 0, kCLayout},
                {"EVariants", 0, kCLayout},
                {"EVariants", 2, kCLayout},
                {"EVariantBBits", 0, kCLayout},
                {"EVariantB", 0, "B"},
                {"0", 0, "A(u32)"},
                {"1", 0, "B"},
                {"tag", 0, "<call site>"}}},
    {.name = "transparent layout: the struct carries the whole item",
     .source = kTransparentLayout,
     .checks = {{"EBits", 0, kTransparentLayout},
                {"EBits", 2, kTransparentLayout},
                {"u32", 0, "u32"}}},
};

/// The index of the `occurrence`-th identifier or literal printed as
/// `text`; the output's size when there is none.
size_t find_token(const TokenList& tokens, std::string_view text,
                  int occurrence) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (!token.is_identifier() && !token.is_literal()) continue;
    if (print_tokens(&token, 1) != text) continue;
    if (occurrence-- == 0) return i;
  }
  return tokens.size();
}

TEST(CheckedSpansTest, GeneratedTokensPointWhereTheyShould) {
  for (const SpanCase& c : kCases) {
    SCOPED_TRACE(c.name);
    SpanHost host(c.source);
    const TokenList output = host.expand();
    ASSERT_EQ(find_token(output, "compile_error", 0), output.size())
        << print_tokens(output);
    for (const SpanCheck& check : c.checks) {
      SCOPED_TRACE(std::string(check.token) + " #" +
                   std::to_string(check.occurrence));
      const size_t index = find_token(output, check.token, check.occurrence);
      ASSERT_LT(index, output.size()) << "not in the output";
      EXPECT_EQ(host.text(output[index].span), check.span);
      // A negative literal's minus sign goes with it.
      if (output[index].is_literal() && index > 0 &&
          output[index - 1].is_punct('-') &&
          output[index - 1].spacing == Spacing::Alone) {
        EXPECT_EQ(host.text(output[index - 1].span), check.span)
            << "the minus sign";
      }
    }
  }
}

}  // namespace
}  // namespace flatcast_derive
