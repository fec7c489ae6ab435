/*
 * Tests how a DeriveError is turned into tokens and how Result and Status carry either a value or
 * an error. The rendering tests index into the token list by position, so they rest on its exact
 * order of ten tokens. The Result tests count live instances while assignments switch between
 * value and error, and use small helper functions to run the early-return macros. Reading the
 * member that is not held must throw Panic, which the tests catch as an ordinary C++ exception.
 */
#include "syntax/error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/expansion_context.hpp"
#include "syntax/literal.hpp"

namespace flatcast_derive {
namespace {

TEST(RenderCompileError, TokensAndSpans) {
  ExpansionContext cx;
  const SourceSpan first{3}, last{7};
  const TokenList out =
      render_compile_error(cx, DeriveError{"bad thing", first, last});
  EXPECT_EQ(print_tokens(out), ":: core :: compile_error ! { \"bad thing\" }");
  // Each `::` prints as one word but is two punctuation tokens. So the path and `!` make 2 + 1 + 2
  // + 1 + 1 = 7 tokens, and `{`, the literal and `}` bring the list to 10. The ASSERT ends the
  // test before the indexing below could run past a shorter list.
  ASSERT_EQ(out.size(), 10u);
  // `::core::compile_error!` at the first span ...
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(out[i].span, first) << i;
  // ... the brace group (open, whole group, close) and the literal at the
  // last, so that a compiler that cannot join spans underlines the range.
  EXPECT_TRUE(out[7].is_group_open(Delimiter::Brace));
  EXPECT_EQ(out[7].span, last);
  EXPECT_EQ(out[7].group_span, last);
  EXPECT_EQ(out.group_close(7), 9u);
  EXPECT_TRUE(out[8].is_literal());
  EXPECT_EQ(out[8].span, last);
  EXPECT_EQ(out[9].span, last);
}

TEST(RenderCompileError, MessageIsAnEscapedStringLiteral) {
  ExpansionContext cx;
  // The nul case passes its length of 5, because a std::string built from the bare pointer would
  // end at `nul`. The empty message must still give a literal, so the token count stays 10.
  const std::string messages[] = {
      "Expected flatcast `crate` attribute to be a string: `crate = \"...\"`",
      "back\\slash, tab\t, newline\n, nul", std::string("nul\0!", 5),
      "unicode \xC3\xA9 \xF0\x9F\x98\x80", ""};
  for (const std::string& message : messages) {
    const TokenList out =
        render_compile_error(cx, error_at_span(call_site_span(), message));
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(classify_literal(out[8].text), LiteralKind::String);
    // Decoding the literal and comparing the value keeps the test independent of which escape
    // spelling the renderer picks.
    EXPECT_EQ(string_literal_value(out[8].text), message) << out[8].text;
  }
}

TEST(ErrorAtNode, SpansTheFirstAndLastToken) {
  EXPECT_EQ(error_at_span(SourceSpan{5}, "m").first, SourceSpan{5});
  EXPECT_EQ(error_at_span(SourceSpan{5}, "m").last, SourceSpan{5});

  // A node without tokens has no first or last span to take, so both ends fall back to the call
  // site.
  TokenList empty;
  const DeriveError at_call_site = error_at_node(empty, "m");
  EXPECT_EQ(at_call_site.first, call_site_span());
  EXPECT_EQ(at_call_site.last, call_site_span());

  // A list that starts and ends with groups: the open delimiter of the first
  // and the close delimiter of the last.
  TokenList list;
  // The first span belongs to the open delimiter, the second to the whole group. All seven spans
  // differ, so the result shows which were picked: 1 and not the group's 2, 7 and not the last
  // group's 5 or 6.
  const size_t open =
      list.open_group(Delimiter::Parenthesis, SourceSpan{1}, SourceSpan{2});
  list.close_group(open, SourceSpan{3});
  list.push(make_identifier_token("x", false, SourceSpan{4}));
  const size_t last =
      list.open_group(Delimiter::Bracket, SourceSpan{5}, SourceSpan{6});
  list.close_group(last, SourceSpan{7});
  // A `tokens` member is all this struct has, and error_at_node accepts it as it accepts the bare
  // list above.
  struct Piece {
    TokenList tokens;
  } piece{list};
  const DeriveError e = error_at_node(piece, "message");
  EXPECT_EQ(e.message, "message");
  EXPECT_EQ(e.first, SourceSpan{1});
  EXPECT_EQ(e.last, SourceSpan{7});
}

TEST(Panic, MessagesAndType) {
  try {
    panic("the text");
    // Reached only if panic() returns. FAIL() records the failure and leaves the test function, so
    // the handler below cannot hide it.
    FAIL();
  } catch (const Panic& p) {
    EXPECT_EQ(p.message, "the text");
  }
  try {
    unreachable();
    FAIL();
  } catch (const Panic& p) {
    EXPECT_EQ(p.message, "internal error: entered unreachable code");
  }
}

// A value type that counts its live instances, to catch double destruction
// and leaks across the Result's member switches.
struct Counted {
  static inline int live = 0;
  std::string text;
  explicit Counted(std::string t) : text(std::move(t)) { ++live; }
  Counted(const Counted& o) : text(o.text) { ++live; }
  // A moved-from object is still destroyed later, so the move constructor has to count as well or
  // the total would drop below zero.
  Counted(Counted&& o) noexcept : text(std::move(o.text)) { ++live; }
  // Assignment creates and destroys no object, so the defaulted operators leave the count alone.
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) = default;
  ~Counted() { --live; }
};

TEST(Result, AssignmentBetweenValueAndError) {
  {
    Result<Counted> a = Counted("one");
    Result<Counted> b = error_at_span(SourceSpan{2}, "failed");
    EXPECT_EQ(Counted::live, 1);

    a = b;  // value <- error
    EXPECT_FALSE(a.ok());
    EXPECT_EQ(a.error().message, "failed");
    // The switch to an error must destroy the value `a` held; b never had one, so nothing is left
    // alive.
    EXPECT_EQ(Counted::live, 0);

    b = Result<Counted>(Counted("two"));  // error <- value
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(b->text, "two");
    EXPECT_EQ(Counted::live, 1);

    // b keeps its moved-from value and does not become an error. That is why the count further
    // down is 3: a, b and c.
    a = std::move(b);  // error <- value, by move
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a->text, "two");

    Result<Counted> c = Counted("three");
    a = c;  // value <- value
    EXPECT_EQ(a->text, "three");
    EXPECT_EQ(Counted::live, 3);

    Result<Counted>& self = a;
    // The cast selects copy assignment, the next line move assignment. An operator that destroyed
    // its own member before reading the source would lose "three" here.
    a = static_cast<const Result<Counted>&>(self);  // self-assignment
    a = std::move(self);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a->text, "three");

    Result<Counted> d = error_at_span(SourceSpan{1}, "first");
    d = Result<Counted>(
        error_at_span(SourceSpan{1}, "second"));  // error <- error
    EXPECT_EQ(d.error().message, "second");
  }
  // The inner scope has ended, so each value must be gone by now; a positive count is a leak, a
  // negative one a double destruction.
  EXPECT_EQ(Counted::live, 0);
}

TEST(Result, ReadingTheWrongMemberPanics) {
  Result<int> failed = error_at_span(call_site_span(), "no");
  EXPECT_THROW((void)failed.value(), Panic);
  EXPECT_THROW((void)*failed, Panic);
  Result<int> good = 3;
  EXPECT_THROW((void)good.error(), Panic);
  EXPECT_EQ(*good, 3);
}

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return error_at_span(SourceSpan{9}, "not a digit");
  return c - '0';
}

Status check_even(int n) {
  if (n % 2 != 0) return error_at_span(SourceSpan{8}, "odd");
  return ok_status();
}

// Either macro leaves this function with the callee's error; otherwise the first one declares
// `digit` for the lines after it. '4' gives 4, passes the even check and returns 8; 'x' stops at
// the first macro and '3' at the second with "odd".
Result<int> twice_even_digit(char c) {
  FCD_ASSIGN_OR_RETURN(int digit, parse_digit(c));
  FCD_TRY(check_even(digit));
  return digit * 2;
}

TEST(Result, EarlyReturnMacros) {
  EXPECT_EQ(*twice_even_digit('4'), 8);
  const Result<int> not_digit = twice_even_digit('x');
  ASSERT_FALSE(not_digit.ok());
  EXPECT_EQ(not_digit.error().message, "not a digit");
  EXPECT_EQ(not_digit.error().first, SourceSpan{9});
  EXPECT_EQ(twice_even_digit('3').error().message, "odd");
}

TEST(Result, HoldsMoveOnlyValues) {
  struct MoveOnly {
    std::vector<int> v;
    MoveOnly() = default;
    MoveOnly(MoveOnly&&) = default;
    MoveOnly& operator=(MoveOnly&&) = default;
  };
  // Result has to report that it cannot be copied, rather than offer a copy constructor that fails
  // to compile once it is used.
  static_assert(!std::is_copy_constructible_v<Result<MoveOnly>>);
  static_assert(std::is_move_constructible_v<Result<MoveOnly>>);
  Result<MoveOnly> r = MoveOnly{};
  r->v.push_back(1);
  Result<MoveOnly> moved = std::move(r);
  EXPECT_EQ(moved->v.size(), 1u);
}

}  // namespace
}  // namespace flatcast_derive
