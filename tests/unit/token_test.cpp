/*
 * Checks the token list, its printer and the comparison that ignores spacing, on lists made by
 * hand and not by the lexer. Build appends tokens and group boundaries through chained calls, and
 * the tests then look at the printed text or at the list's indices. The TokenList tests share
 * expect_consistent_extents, which walks a list and matches each group's recorded end with its
 * real one, since slicing and appending move groups to new positions. In a Build chain each begin
 * needs its own end before the list is used as a whole.
 */
#include "syntax/token.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace flatcast_derive {
namespace {

// A tiny builder for hand-made token lists: each element is one token or
// one group boundary, so a test can write spacing exactly as it means it.
struct Build {
  TokenList list;
  // Indices of the groups not yet closed, the innermost last, so that end() closes them in the
  // right order.
  std::vector<size_t> open;
  // Shared by all tokens of the list; these tests do not look at spans.
  SourceSpan span;

  // A raw identifier is passed without its prefix: `id("type", true)` prints as `r#type`.
  Build& id(TokenText text, bool raw = false) {
    list.push(make_identifier_token(text, raw, span));
    return *this;
  }
  // Joint means that the next token follows with no space between, as the first colon of `::`
  // does.
  Build& joint(char c) {
    list.push(make_punct_token(c, Spacing::Joint, span));
    return *this;
  }
  Build& alone(char c) {
    list.push(make_punct_token(c, Spacing::Alone, span));
    return *this;
  }
  // The text is the literal exactly as source spells it, with quotes, prefix and suffix.
  Build& lit(TokenText text) {
    list.push(make_literal_token(text, span));
    return *this;
  }
  // For ">>=" this adds Joint, Joint, Alone. Comparing i + 1 with the size, not i with size - 1,
  // avoids unsigned wrap-around.
  Build& op(std::string_view text) {  // all Joint but the last
    for (size_t i = 0; i < text.size(); ++i) {
      if (i + 1 < text.size())
        joint(text[i]);
      else
        alone(text[i]);
    }
    return *this;
  }
  // open_group returns the index of the opening token, which close_group needs later to record
  // where the group ends.
  Build& begin(Delimiter d) {
    open.push_back(list.open_group(d, span, span));
    return *this;
  }
  // Closes the innermost open group, so a begin() must be pending: back() on an empty vector is
  // undefined.
  Build& end() {
    list.close_group(open.back(), span);
    open.pop_back();
    return *this;
  }
};

TEST(PrintTokens, ImplHeaderInTheNotationOfExpectedOutput) {
  Build b;
  b.id("unsafe").id("impl").alone('<').id("T").alone('>');
  b.op("::").id("flatcast").op("::").id("Zeroable").id("for").id("Pair");
  b.alone('<').id("T").alone('>').id("where").id("T").alone(':');
  b.op("::").id("flatcast").op("::").id("Zeroable");
  b.begin(Delimiter::Brace).end();
  EXPECT_EQ(print_tokens(b.list),
            "unsafe impl < T > :: flatcast :: Zeroable for Pair < T > where "
            "T : :: flatcast :: Zeroable { }");
}

TEST(PrintTokens, SpacingAndKinds) {
  struct Case {
    const char* name;
    TokenList tokens;
    const char* printed;
  };
  // The printer puts one space between tokens, except after Joint punctuation. Invisible groups
  // add neither text nor space, and a Joint before one still holds for the first token inside it:
  // Joint `:`, then a group with `:` and `a`, gives `:: a`. Each row copies the list out of its
  // temporary Build, which is gone once the row is built.
  const Case cases[] = {
      {.name = "empty", .tokens = Build{}.list, .printed = ""},
      {.name = "lifetime",
       .tokens = Build{}.alone('&').joint('\'').id("a").id("mut").list,
       .printed = "& 'a mut"},
      {.name = "joint runs and lone pairs",
       .tokens = Build{}.op("->").op(">>=").alone('>').alone('>').list,
       .printed = "-> >>= > >"},
      {.name = "raw identifier and literals",
       .tokens = Build{}
                     .id("type", true)
                     .lit("0x10u8")
                     .lit("r#\"a \"\" b\"#")
                     .lit("b'A'")
                     .list,
       .printed = "r#type 0x10u8 r#\"a \"\" b\"# b'A'"},
      {.name = "joint punctuation before a literal",
       .tokens = Build{}.joint('-').lit("1").alone('-').lit("2").list,
       .printed = "-1 - 2"},
      {.name = "nested groups",
       .tokens = Build{}
                     .id("f")
                     .begin(Delimiter::Parenthesis)
                     .begin(Delimiter::Bracket)
                     .lit("1")
                     .alone(';')
                     .begin(Delimiter::Brace)
                     .end()
                     .end()
                     .alone(',')
                     .end()
                     .list,
       .printed = "f ( [ 1 ; { } ] , )"},
      {.name = "invisible groups print their contents alone",
       .tokens = Build{}
                     .alone('-')
                     .begin(Delimiter::None)
                     .begin(Delimiter::None)
                     .lit("1")
                     .end()
                     .end()
                     .begin(Delimiter::None)
                     .end()
                     .id("x")
                     .list,
       .printed = "- 1 x"},
      {.name = "joint punctuation before an invisible group stays adjacent",
       .tokens = Build{}
                     .joint(':')
                     .begin(Delimiter::None)
                     .alone(':')
                     .id("a")
                     .end()
                     .list,
       .printed = ":: a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(print_tokens(c.tokens), c.printed) << c.name;
  }
}

TEST(PrintTokens, SliceOfAList) {
  Build b;
  b.id("a").begin(Delimiter::Parenthesis).id("b").end().id("c");
  // The tokens are a, (, b, ), c at indices 0 to 4, so three tokens from index 1 are the whole
  // group. The printer takes a pointer and a count, and needs no list of its own.
  EXPECT_EQ(print_tokens(b.list.data() + 1, 3), "( b )");
  EXPECT_EQ(print_tokens(b.list.data() + 4, 1), "c");
}

// Every GroupOpen's extent must lead to the GroupClose of the same group.
void expect_consistent_extents(const TokenList& list) {
  std::vector<size_t> open;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].is_group_open()) open.push_back(i);
    if (list[i].is_group_close()) {
      // ASSERT returns from this helper alone, before back() would read an empty stack; the
      // calling test continues.
      ASSERT_FALSE(open.empty()) << "close without open at " << i;
      EXPECT_EQ(list.group_close(open.back()), i);
      EXPECT_EQ(list[open.back()].delimiter, list[i].delimiter);
      open.pop_back();
    }
  }
  // An index left over here is a group that was opened and never closed.
  EXPECT_TRUE(open.empty());
}

TEST(TokenList, GroupsAndTreeNavigation) {
  Build b;
  b.id("a")
      .begin(Delimiter::Bracket)
      .id("b")
      .begin(Delimiter::Brace)
      .end()
      .end()
      .id("c");
  // The indices are a 0, [ 1, b 2, { 3, } 4, ] 5, c 6. So next_tree steps from 0 to 1 over a
  // single token, but from 1 to 6 over the whole bracket group.
  const TokenList& list = b.list;
  ASSERT_EQ(list.size(), 7u);
  expect_consistent_extents(list);
  EXPECT_EQ(list.next_tree(0), 1u);
  EXPECT_EQ(list.next_tree(1), 6u);
  EXPECT_EQ(list.group_close(3), 4u);

  // The range is half open and takes tokens 1 to 5. In the slice the bracket group starts at 0, so
  // its extent must still lead to its close there.
  const TokenList inner = list.slice(1, 6);
  expect_consistent_extents(inner);
  EXPECT_EQ(print_tokens(inner), "[ b { } ]");
}

TEST(TokenList, AppendingAListOrARangeOfItselfToItself) {
  Build b;
  b.id("a").begin(Delimiter::Parenthesis).id("b").end();
  TokenList list = b.list;
  // Enough rounds to force reallocation while the source is the list.
  for (int i = 0; i < 6; ++i) list.append(list);
  // Each round doubles the list: four tokens become 8, 16 and so on up to 256.
  EXPECT_EQ(list.size(), 4u << 6);
  expect_consistent_extents(list);

  TokenList ranged = b.list;
  // The range points into the list's own storage, which may move while it grows. Tokens 1 to 3 are
  // `( b )`, so the group appears twice.
  ranged.append_range(ranged.data() + 1, 3);
  EXPECT_EQ(print_tokens(ranged), "a ( b ) ( b )");
  expect_consistent_extents(ranged);
}

TEST(SameTokensIgnoringSpacing, OnlySpacingAndInvisibleDelimitersAreIgnored) {
  // `Vec<Vec<u8>>` as the lexer gives it, then with the closing angles apart.
  Build joined;
  joined.id("Vec").alone('<').id("Vec").alone('<').id("u8").joint('>').alone(
      '>');
  Build apart;
  apart.id("Vec").alone('<').id("Vec").alone('<').id("u8").alone('>').alone(
      '>');
  Build ref_joined;  // &&T
  ref_joined.joint('&').alone('&').id("T");
  Build ref_apart;  // & &T
  ref_apart.alone('&').alone('&').id("T");
  Build invisible;  // a macro's `$t` holding `& &T`
  invisible.begin(Delimiter::None).alone('&').alone('&').id("T").end();
  Build parenthesised;  // (&&T)
  parenthesised.begin(Delimiter::Parenthesis).op("&&").id("T").end();
  Build raw;  // r#T
  raw.joint('&').alone('&').id("T", /*raw=*/true);
  Build other;  // &&U
  other.op("&&").id("U");
  Build longer;  // &&T T
  longer.op("&&").id("T").id("T");

  // Rows point at the lists of the Builds above, which outlive the table.
  struct Case {
    const TokenList* a;
    const TokenList* b;
    bool same;
  };
  const Case cases[] = {
      {&joined.list, &apart.list, true},
      {&ref_joined.list, &ref_apart.list, true},
      {&ref_joined.list, &invisible.list, true},
      {&ref_joined.list, &parenthesised.list, false},
      {&ref_joined.list, &raw.list, false},
      {&ref_joined.list, &other.list, false},
      {&ref_joined.list, &longer.list, false},
      {&longer.list, &ref_joined.list, false},
  };
  // Both argument orders are tried, as the result must not depend on which list is the longer or
  // holds the invisible group.
  for (const Case& c : cases) {
    SCOPED_TRACE(print_tokens(*c.a) + " / " + print_tokens(*c.b));
    EXPECT_EQ(same_tokens_ignoring_spacing(*c.a, *c.b), c.same);
    EXPECT_EQ(same_tokens_ignoring_spacing(*c.b, *c.a), c.same);
  }
}

}  // namespace
}  // namespace flatcast_derive
