/*
 * Checks that templates given as string arguments to `quote` turn into the right tokens at the end
 * of an output list, and that the append and make functions build single tokens and groups
 * correctly. Most tests build a list, then compare `print_tokens` for its text and `kinds` for
 * spacing, raw flags and invisible groups, which the printed form may not show. Lists with groups
 * also go through `expect_consistent_extents`. Spans carry small distinct handles, so a test can
 * tell spliced tokens from the template's own, which sit at the call site. Malformed templates are
 * tested by static assertions, while bad splices and bad texts must throw `Panic` at run time.
 */
#include "syntax/quote.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/error.hpp"
#include "syntax/lexer.hpp"
#include "syntax/literal.hpp"

namespace flatcast_derive {
namespace {

using template_detail::CompiledTemplate;
using template_detail::count_pieces;
using template_detail::TemplateText;

// One character per token: i identifier, r raw identifier, j Joint and p
// Alone punctuation, l literal, and the delimiters of groups (`<` `>` for an
// invisible group).
std::string kinds(const TokenList& list) {
  // Each token adds exactly one character, so an index into the result is also an index into the
  // list, and the two sizes match.
  std::string out;
  for (const Token& t : list) {
    switch (t.kind) {
      case TokenKind::Identifier:
        out += t.raw ? 'r' : 'i';
        break;
      case TokenKind::Punctuation:
        out += t.spacing == Spacing::Joint ? 'j' : 'p';
        break;
      case TokenKind::Literal:
        out += 'l';
        break;
      case TokenKind::GroupOpen:
      case TokenKind::GroupClose: {
        const bool open = t.kind == TokenKind::GroupOpen;
        switch (t.delimiter) {
          case Delimiter::Parenthesis:
            out += open ? '(' : ')';
            break;
          case Delimiter::Bracket:
            out += open ? '[' : ']';
            break;
          case Delimiter::Brace:
            out += open ? '{' : '}';
            break;
          // Angle brackets are free for this use because real `<` and `>` tokens are punctuation
          // and show up as `j` or `p`.
          case Delimiter::None:
            out += open ? '<' : '>';
            break;
        }
        break;
      }
    }
  }
  return out;
}

// Every GroupOpen's extent must lead to the GroupClose of the same group.
void expect_consistent_extents(const TokenList& list) {
  // Stack of the indices of groups still open, innermost last, so a close is always matched
  // against `open.back()`.
  std::vector<size_t> open;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].is_group_open()) open.push_back(i);
    if (list[i].is_group_close()) {
      // This must stop the helper, since the lines below read `open.back()`. It returns only from
      // here, so the calling test goes on.
      ASSERT_FALSE(open.empty()) << "close without open at " << i;
      EXPECT_EQ(list.group_close(open.back()), i) << "group at " << open.back();
      EXPECT_EQ(list[open.back()].delimiter, list[i].delimiter);
      open.pop_back();
    }
  }
  // An index left over here is a group that was never closed.
  EXPECT_TRUE(open.empty());
}

// Gives the tokens of `text` the one span passed in, which later marks where they came from. A
// lexer failure is recorded and yields an empty list, so the test continues and may report further
// mismatches.
TokenList lexed(ExpansionContext& cx, std::string_view text, SourceSpan span) {
  Result<TokenList> tokens = lex_with_span(cx, text, span);
  if (!tokens.ok()) {
    ADD_FAILURE() << "cannot lex " << text << ": " << tokens.error().message;
    return {};
  }
  return std::move(tokens).value();
}

// The text is a template argument, so it is checked while compiling. Without a splice list, the
// result holds nothing but the template's own tokens.
template <TemplateText Text>
TokenList plain() {
  TokenList out;
  quote<Text>(out);
  return out;
}

// ---------------------------------------------------------------------------
// Templates without splices

TEST(Template, JoiningLifetimesLiteralsAndGroups) {
  struct Case {
    TokenList tokens;
    const char* printed;
    const char* kinds;
  };
  // A pair shows as `jp`, a Joint character followed by an Alone one, and prints without a space.
  // For example, `<==` gives the pair `<=` and then a lone `=`, so it prints as `<= =` with kinds
  // `jpp`. A lifetime is a Joint quote plus an identifier, `ji`, while the character literal `'c'`
  // is a single `l`.
  const Case cases[] = {
      {plain<"::core::mem">(), ":: core :: mem", "jpijpi"},
      {plain<"-> => == && || <= >=">(),
       "-> => == && || <= >=", "jpjpjpjpjpjpjp"},
      // Only the eight pairs join; `>>` and `!=` are lone characters, and
      // the second character of a pair never starts another pair.
      {plain<">> << != += .. ::: <== ->> &&&">(),
       "> > < < ! = + = . . :: : <= = -> > && &", "ppppppppppjppjppjppjpp"},
      {plain<"- > : : = =">(), "- > : : = =", "pppppp"},
      {plain<"&'a mut Formatter<'_, 'static>">(),
       "& 'a mut Formatter < '_ , 'static >", "pjiiipjipjip"},
      {plain<"\"spirv\" \"a\\\"b\\\\\" \"\\u{1F600}\\x7f\\0\" 0 0x10u8 1_000 "
             "'c' '\\n' '\\''">(),
       "\"spirv\" \"a\\\"b\\\\\" \"\\u{1F600}\\x7f\\0\" 0 0x10u8 1_000 'c' "
       "'\\n' '\\''",
       "lllllllll"},
      {plain<"f(a[b]{c}) ()">(), "f ( a [ b ] { c } ) ( )", "i(i[i]{i})()"},
      {plain<"#[doc = \" `flatcast`-generated type\"] pub struct X;">(),
       "# [ doc = \" `flatcast`-generated type\" ] pub struct X ;",
       "p[ipl]iiip"},
      {plain<"  \n\t ">(), "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(print_tokens(c.tokens), c.printed);
    EXPECT_EQ(kinds(c.tokens), c.kinds) << c.printed;
    expect_consistent_extents(c.tokens);
    for (const Token& t : c.tokens) {
      // With no splices there is no other source of spans, so even the delimiters must be at the
      // call site.
      EXPECT_EQ(t.span, call_site_span());
      if (t.is_group_open()) {
        EXPECT_EQ(t.group_span, call_site_span());
      }
      if (t.is_literal()) {
        // The literal's text has to be one that the shared classifier also accepts, not merely one
        // that the template parser let through.
        EXPECT_NE(classify_literal(t.text), LiteralKind::Invalid) << t.text;
      }
    }
  }
}

TEST(Template, KeywordsAndRawIdentifiers) {
  const TokenList out = plain<"unsafe impl r#type _ Self r#match">();
  EXPECT_EQ(print_tokens(out), "unsafe impl r#type _ Self r#match");
  EXPECT_EQ(kinds(out), "iiriir");
  // The `r#` prefix is not part of the token's text and survives only in the `raw` flag.
  EXPECT_EQ(out[2].text, "type");
  EXPECT_TRUE(out[2].raw);
}

// The expansion ring compares emitted tokens with expected text through the
// lexer, so a template must give exactly the tokens the lexer gives for the
// same text when that text spaces every non-joined punctuation character.
TEST(Template, AgreesWithTheLexerOnTemplateTexts) {
  ExpansionContext cx;
  struct Case {
    TokenList tokens;
    std::string_view text;
  };
  // The second text of each case spaces out what the template may write tightly. In
  // `assert_impl::<u8>` the second colon is Alone, so the lexer is given `:: <`; fed `::<`, it
  // could see that colon as touching the `<`.
  const Case cases[] = {
      {plain<"const _: fn() = || { #[allow(clippy::missing_const_for_fn)] "
             "#[doc(hidden)] fn check() { fn assert_impl<T: X>() {} "
             "assert_impl::<u8>(); } };">(),
       "const _ : fn ( ) = || { # [ allow ( clippy :: missing_const_for_fn "
       ") ] # [ doc ( hidden ) ] fn check ( ) { fn assert_impl < T : X > ( ) "
       "{ } assert_impl :: < u8 > ( ) ; } } ;"},
      {plain<"#[allow(unexpected_cfgs)] const _: () = { "
             "#[cfg(not(target_arch = \"spirv\"))] impl ::core::fmt::Debug "
             "for X { fn fmt(&self, f: &mut ::core::fmt::Formatter<'_>) -> "
             "::core::fmt::Result { ::core::fmt::DebugStruct::finish(&mut "
             "d) } } };">(),
       "# [ allow ( unexpected_cfgs ) ] const _ : ( ) = { # [ cfg ( not ( "
       "target_arch = \"spirv\" ) ) ] impl :: core :: fmt :: Debug for X { fn "
       "fmt ( & self , f : & mut :: core :: fmt :: Formatter < '_ > ) -> :: "
       "core :: fmt :: Result { :: core :: fmt :: DebugStruct :: finish ( & "
       "mut d ) } } } ;"},
      {plain<"match *self { 0 => true, x if x >= 2 && x <= 7 => x == 3, _ => "
             "false }">(),
       "match * self { 0 => true , x if x >= 2 && x <= 7 => x == 3 , _ => "
       "false }"},
  };
  for (const Case& c : cases) {
    const TokenList expected = lexed(cx, c.text, call_site_span());
    EXPECT_EQ(print_tokens(c.tokens), print_tokens(expected));
    // Comparing kinds as well catches differences in spacing or raw flags that equal printed text
    // could hide.
    EXPECT_EQ(kinds(c.tokens), kinds(expected)) << c.text;
  }
}

// A malformed template must not compile. Checking the counting step in a
// requires-expression turns that compile error into a testable `false`.
template <TemplateText Text>
concept WellFormed = requires {
  typename CompiledTemplate<count_pieces(Text.view())>;
};

// This accepted template mixes nested delimiters, a lifetime, literals, a raw identifier and a
// splice. It also guards the refusals below, which would all hold trivially if the concept were
// false for every text.
static_assert(WellFormed<"a :: b ( [ { } ] ) 'a 'c' \"s\" 0u8 r#type $x">);
static_assert(!WellFormed<"( a">);  // unclosed
static_assert(!WellFormed<"a )">);  // unopened
static_assert(!WellFormed<"( ]">);  // mismatched
static_assert(!WellFormed<"$">);    // splice without a name
static_assert(!WellFormed<"$1">);
static_assert(!WellFormed<"\"open">);         // unterminated string
static_assert(!WellFormed<"\"\\q\"">);        // unknown escape
static_assert(!WellFormed<"\"\\x80\"">);      // \x beyond 7F
static_assert(!WellFormed<"\"\\u{D800}\"">);  // surrogate
static_assert(!WellFormed<"\"s\"x">);         // suffix on a string
static_assert(!WellFormed<"1.5">);            // float
static_assert(!WellFormed<"1e3">);            // float written with e
static_assert(!WellFormed<"0x">);             // no digits
static_assert(!WellFormed<"0b102">);          // digit outside base
static_assert(!WellFormed<"b\"x\"">);         // prefixed literals
static_assert(!WellFormed<"r\"x\"">);
static_assert(!WellFormed<"r#\"x\"#">);
static_assert(!WellFormed<"b'x'">);
static_assert(!WellFormed<"r#crate">);  // no raw form
static_assert(!WellFormed<"'">);        // lone quote
// Two characters between quotes are neither a character literal nor a lifetime.
static_assert(!WellFormed<"'ab'">);
static_assert(!WellFormed<"a // comment">);
static_assert(!WellFormed<"a /* comment */">);
static_assert(!WellFormed<"\\">);
static_assert(!WellFormed<"`a`">);
static_assert(!WellFormed<"\xC3\xA9">);     // non-ASCII identifier
static_assert(WellFormed<"\"\xC3\xA9\"">);  // ... but fine in a string
// The deepest nesting accepted. The closing half is two adjacent string literals of 16 characters,
// which the compiler joins.
static_assert(WellFormed<"(((((((((((((((((((((((((((((((("
                         "))))))))))))))))"
                         "))))))))))))))))">);  // 32 levels
// The delimiters balance here too, with 16 + 17 closers, so only the depth can be the reason for
// refusal.
static_assert(!WellFormed<"((((((((((((((((((((((((((((((((("
                          "))))))))))))))))"
                          ")))))))))))))))))">);  // 33 levels

// ---------------------------------------------------------------------------
// Splices

TEST(Template, SplicesKeepTheirTokensAndSpans) {
  ExpansionContext cx;
  // Parameters, type and item name get handles 5, 6 and 7, so a span in the output tells which
  // splice it came from.
  const SourceSpan item{7};
  const TokenList params =
      lexed(cx, "<T: Copy, const N: usize>", SourceSpan{5});
  const Token ident = make_identifier("Pair", item);
  TypeExpr type{lexed(cx, "[T; N]", SourceSpan{6})};
  const TokenList empty;

  TokenList out;
  // Bindings are found by name, not by position: `where` is bound last but used before `ty`. `$ty`
  // is bound once and used twice, and the empty `$where` adds no tokens.
  quote<"unsafe impl $params X for $ident $where { fn f() -> $ty { $ty } }">(
      out,
      {{"params", params}, {"ident", ident}, {"ty", type}, {"where", empty}});
  EXPECT_EQ(print_tokens(out),
            "unsafe impl < T : Copy , const N : usize > X for Pair { fn f ( ) "
            "-> [ T ; N ] { [ T ; N ] } }");
  expect_consistent_extents(out);

  // Template tokens at the call site, spliced tokens with their own spans.
  const std::string shape = kinds(out);
  ASSERT_EQ(out.size(), shape.size());
  EXPECT_EQ(out[0].span, call_site_span());
  // The parameters start at index 2, after `unsafe` and `impl`. They are 10 tokens, so they fill
  // indices 2 to 11.
  for (size_t i = 2; i < 2 + params.size(); ++i) {
    EXPECT_EQ(out[i].span, SourceSpan{5}) << i;
  }
  // Skips the two leading tokens, the parameters, and then `X` and `for`: 2 + 10 + 2 = 14.
  const size_t at_ident = 2 + params.size() + 2;
  EXPECT_EQ(out[at_ident].text, "Pair");
  EXPECT_EQ(out[at_ident].span, item);
  EXPECT_EQ(out[at_ident + 1].span, call_site_span());  // the `{`
}

TEST(Template, GroupExtentsAfterSplicingGroupsInsideNestedGroups) {
  ExpansionContext cx;
  const TokenList nested = lexed(cx, "( a [ b { c } ] ) { }", SourceSpan{3});
  const TokenList one = lexed(cx, "x", SourceSpan{4});
  TokenList out;
  // A token already in the output shifts the groups away from their positions in the template, so
  // extents have to be right for the output list rather than for the template alone.
  out.push(make_identifier_token("before", false, SourceSpan{1}));
  // `$n` holds 11 tokens with groups of its own and is spliced four times at different depths, so
  // each enclosing group has to grow by the full length of its splices.
  quote<"a { b ( $n $one [ $n ] ) $n } c { $n ( ) }">(
      out, {{"n", nested}, {"one", one}});
  EXPECT_EQ(print_tokens(out),
            "before a { b ( ( a [ b { c } ] ) { } x [ ( a [ b { c } ] ) { } ] "
            ") ( a [ b { c } ] ) { } } c { ( a [ b { c } ] ) { } ( ) }");
  expect_consistent_extents(out);
  // The outer brace group reaches over every spliced token.
  ASSERT_TRUE(out[2].is_group_open(Delimiter::Brace));
  // `next_tree(2)` steps from the opening brace to the token after its matching close. Too short
  // an extent would land inside the group instead of on `c`.
  EXPECT_TRUE(out[out.next_tree(2)].is_identifier("c"));
}

TEST(Template, SplicingTheOutputIntoItself) {
  ExpansionContext cx;
  TokenList out = lexed(cx, "( a )", SourceSpan{2});
  // The list is both source and destination. `$all` must mean its contents before the call,
  // although `[` is appended before the splice is reached. A round therefore turns n tokens into
  // 2n + 2, as in 3 to 8.
  for (int i = 0; i < 5; ++i) quote<"[ $all ]">(out, {{"all", out}});
  expect_consistent_extents(out);
  // Each round wraps the whole list and appends it: 3, 8, 18, 38, 78, 158.
  EXPECT_EQ(out.size(), 158u);
  TokenList once = lexed(cx, "( a )", SourceSpan{2});
  quote<"[ $all ]">(once, {{"all", once}});
  // Spells out one round, showing that the copy inside the brackets does not include the new `[`
  // itself.
  EXPECT_EQ(print_tokens(once), "( a ) [ ( a ) ]");
}

TEST(Template, WriterSplicesWriteInPlaceAmongOtherSplices) {
  ExpansionContext cx;
  // A writer that quotes templates of its own into the output, with groups,
  // inside nested groups of the outer template, beside a list splice and a
  // splice of the output itself.
  const TokenList nested = lexed(cx, "( a [ b ] )", SourceSpan{3});
  TokenList out = lexed(cx, "x", SourceSpan{5});
  // A splice may be a callable that appends straight to the output. How many tokens it adds is
  // known only once it has run, so the groups around it cannot take their extents from the
  // template alone.
  auto write = [&](TokenList& o) {
    for (int i = 0; i < 3; ++i) quote<"f ( $n ) ,">(o, {{"n", nested}});
  };
  // `$w` is used twice, so its tokens appear twice. `$self` gives only `x`, the list as it was
  // before this call, even though the first `$w` has already written to it by then.
  quote<"a { b ( $w [ $n ] ) $self $w } c">(
      out, {{"w", write}, {"n", nested}, {"self", out}});
  const std::string three =
      "f ( ( a [ b ] ) ) , f ( ( a [ b ] ) ) , "
      "f ( ( a [ b ] ) ) ,";
  EXPECT_EQ(print_tokens(out),
            "x a { b ( " + three + " [ ( a [ b ] ) ] ) x " + three + " } c");
  expect_consistent_extents(out);
  ASSERT_TRUE(out[2].is_group_open(Delimiter::Brace));
  EXPECT_TRUE(out[out.next_tree(2)].is_identifier("c"));
  // A writer that writes nothing leaves the groups as the template has them.
  TokenList empty;
  quote<"( $w )">(empty, {{"w", [](TokenList&) {}}});
  EXPECT_EQ(print_tokens(empty), "( )");
  expect_consistent_extents(empty);
}

TEST(Template, UnboundOrBrokenSplicesPanic) {
  ExpansionContext cx;
  TokenList out;
  try {
    // The template itself is well formed, so it compiles; the absent name is noticed only when the
    // bindings are looked up at run time.
    quote<"a $missing b">(out, {{"other", out}});
    FAIL() << "an unbound splice must panic";
  } catch (const Panic& p) {
    EXPECT_EQ(p.message,
              "internal error: template splice `$missing` is not bound");
  }
  const TokenList group = lexed(cx, "( )", SourceSpan{1});
  // `group[0]` is the opening parenthesis alone. Splicing it would leave the output with a group
  // that has no close.
  EXPECT_THROW(quote<"$half">(out, {{"half", group[0]}}), Panic);
}

// ---------------------------------------------------------------------------
// Appending single tokens

TEST(AppendIdentifier, ValidTextAndRawForm) {
  struct Case {
    TokenText text;
    std::string_view token_text;
    bool raw;
  };
  // The prefix decides the raw flag, not whether the name is a keyword: `r#a` stays raw, and plain
  // `struct` is accepted as not raw.
  const Case cases[] = {
      {"a", "a", false},
      {"_private", "_private", false},
      {"struct", "struct", false},
      {"_", "_", false},
      {"r#type", "type", true},
      {"r#a", "a", true},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false},
  };
  for (const Case& c : cases) {
    TokenList out;
    append_identifier(out, c.text, SourceSpan{4});
    ASSERT_EQ(out.size(), 1u) << c.text;
    EXPECT_TRUE(out[0].is_identifier());
    EXPECT_EQ(out[0].text, c.token_text);
    EXPECT_EQ(out[0].raw, c.raw);
    EXPECT_EQ(out[0].span, SourceSpan{4});
    // `identifier_text` puts the `r#` back, so it returns the text passed in, while
    // `identifier_base_text` leaves it off.
    EXPECT_EQ(identifier_text(out[0]), c.text);
    EXPECT_EQ(identifier_base_text(out[0]), c.token_text);
  }
  // A made text is copied into the context first.
  ExpansionContext cx;
  const std::string made = "r#made";
  const Token copied = make_identifier(cx, made, SourceSpan{4});
  EXPECT_EQ(copied.text, "made");
  EXPECT_TRUE(copied.raw);
  // `made.data() + 2` is where the name starts after `r#`. An equal pointer would mean that the
  // token still points into the local string.
  EXPECT_NE(copied.text.data(), made.data() + 2);
}

TEST(AppendIdentifier, InvalidTextPanics) {
  ExpansionContext cx;
  // The last entry gives its length explicitly to keep the embedded NUL. Without it the string
  // would end at `a`, which is a valid identifier and would not panic.
  const std::string invalid[] = {
      "",    "1a",      "a-b", "a b",  "r#",
      "r#_", "r#crate", "'a",  "a::b", std::string("a\0b", 3)};
  for (const std::string& text : invalid) {
    TokenList out;
    EXPECT_THROW(append_identifier(out, cx.text(text)), Panic) << text;
    EXPECT_THROW((void)make_identifier(cx, text, call_site_span()), Panic)
        << text;
    // The text must be refused without leaving a partial token behind.
    EXPECT_TRUE(out.empty());
  }
  try {
    (void)make_identifier("1a", call_site_span());
  } catch (const Panic& p) {
    EXPECT_EQ(p.message, "internal error: `1a` is not a valid identifier");
  }
}

TEST(AppendPunctuation, AllJointButTheLast) {
  struct Case {
    std::string_view op;
    const char* kinds;
  };
  // All characters but the last are Joint, whatever the operator, so `..=` gives `jjp`. Templates
  // differ: there only the eight pairs join, and `..` gives two Alone characters.
  const Case cases[] = {{":", "p"},     {"::", "jp"}, {"->", "jp"},
                        {"..=", "jjp"}, {"'", "p"},   {"$", "p"}};
  for (const Case& c : cases) {
    TokenList out;
    append_punctuation(out, c.op, SourceSpan{9});
    EXPECT_EQ(kinds(out), c.kinds) << c.op;
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].punct, c.op[i]);
      EXPECT_EQ(out[i].span, SourceSpan{9});
    }
  }
  // `:a` and `::)` begin with valid characters, so the empty output checked below shows that a
  // refused operator leaves none of its leading characters in the list.
  for (std::string_view bad : {"", "a", "(", ":a", " ", "::)"}) {
    TokenList out;
    EXPECT_THROW(append_punctuation(out, bad), Panic) << bad;
    EXPECT_TRUE(out.empty()) << bad;
  }
}

TEST(AppendGroupAndTokens, KeepContentsAndSpans) {
  ExpansionContext cx;
  const TokenList inner = lexed(cx, "a [ b ]", SourceSpan{2});
  TokenList out;
  append_group(out, Delimiter::Brace, inner, SourceSpan{8});
  append_group(out, Delimiter::None, TokenList{}, SourceSpan{9});
  append_tokens(out, inner);
  // The invisible group leaves no trace in the printed text; only the `<>` in the kinds below
  // shows that it is there.
  EXPECT_EQ(print_tokens(out), "{ a [ b ] } a [ b ]");
  EXPECT_EQ(kinds(out), "{i[i]}<>i[i]");
  expect_consistent_extents(out);
  EXPECT_EQ(out[0].span, SourceSpan{8});
  EXPECT_EQ(out[0].group_span, SourceSpan{8});
  // Index 5 is the closing brace, after the opening one and the four tokens of `inner`. Both
  // delimiters take the group's span, while the contents keep theirs.
  EXPECT_EQ(out[5].span, SourceSpan{8});
  EXPECT_EQ(out[1].span, SourceSpan{2});

  // A bare struct with a `tokens` member is enough for `append_syntax`, which appends that list.
  struct Piece {
    TokenList tokens;
  } piece{inner};
  TokenList syntax;
  append_syntax(syntax, piece);
  EXPECT_EQ(print_tokens(syntax), "a [ b ]");
}

TEST(AppendLifetime, QuoteJointBeforeTheName) {
  ExpansionContext cx;
  // The name is passed without its quote, which the function adds as a Joint token so that the two
  // print as one lifetime.
  for (std::string_view name : {"a", "_", "static"}) {
    TokenList out;
    append_lifetime(out, cx.text(name), SourceSpan{3});
    EXPECT_EQ(print_tokens(out), "'" + std::string(name));
    EXPECT_EQ(kinds(out), "ji");
    EXPECT_EQ(out[0].span, SourceSpan{3});
    EXPECT_EQ(out[1].span, SourceSpan{3});
  }
  // `'a` is refused because the quote is not part of the name.
  for (std::string_view bad : {"", "'a", "1", "a b"}) {
    TokenList out;
    EXPECT_THROW(append_lifetime(out, cx.text(bad)), Panic) << bad;
  }
}

TEST(AppendLiterals, StringsAndSourceText) {
  ExpansionContext cx;
  TokenList out;
  append_string_literal(cx, out, "say \"hi\"\n\\", SourceSpan{5});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].span, SourceSpan{5});
  // Decoding the literal must give back the quotes, newline and backslash. The check fixes the
  // value, not which escapes are used to write it.
  EXPECT_EQ(string_literal_value(out[0].text), "say \"hi\"\n\\");

  // The text is kept exactly as written. Byte, float and raw string literals work here although
  // templates refuse them.
  for (std::string_view text :
       {"0", "\"spirv\"", "b'A'", "1.5f32", "r#\"x\"#", "'\\n'", "0x10u8"}) {
    TokenList one;
    append_literal_text(one, cx.text(text), SourceSpan{6});
    ASSERT_EQ(one.size(), 1u) << text;
    EXPECT_TRUE(one[0].is_literal());
    EXPECT_EQ(one[0].text, text);
    EXPECT_EQ(one[0].span, SourceSpan{6});
  }
  // The text must be exactly one literal. `1 2` is two, `-1` starts with a punctuation token, and
  // `'a` is a lifetime.
  for (std::string_view bad : {"", "a", "1 2", "-1", "\"open", "(1)", "'a"}) {
    TokenList none;
    EXPECT_THROW(append_literal_text(none, cx.text(bad)), Panic) << bad;
    EXPECT_TRUE(none.empty()) << bad;
  }
}

TEST(MakeIntegerLiteral, UnsuffixedDecimalWithMinusSign) {
  ExpansionContext cx;
  // All 128 bits set, shifted right by one, gives 2^127 - 1, the largest signed value.
  constexpr i128 kMax = static_cast<i128>(~static_cast<u128>(0) >> 1);
  // The minimum is reached in two steps because its magnitude, 2^127, does not fit in `i128` and
  // so cannot be negated directly.
  constexpr i128 kMin = -kMax - 1;
  struct Case {
    std::string text;
    const char* printed;
  };
  const Case cases[] = {
      {"0", "0"},
      {"42", "42"},
      {"-1", "- 1"},
      {"-0", "- 0"},
      {decimal_text(kMax), "170141183460469231731687303715884105727"},
      {decimal_text(kMin), "- 170141183460469231731687303715884105728"},
      {decimal_text(~static_cast<u128>(0)),
       "340282366920938463463374607431768211455"},
  };
  for (const Case& c : cases) {
    const TokenList out = make_integer_literal(cx, c.text, SourceSpan{11});
    EXPECT_EQ(print_tokens(out), c.printed);
    const bool negative = c.text[0] == '-';
    // A minus sign becomes an Alone punctuation token of its own before the literal, and `-0`
    // keeps it.
    EXPECT_EQ(kinds(out), negative ? "pl" : "l") << c.text;
    for (const Token& t : out) EXPECT_EQ(t.span, SourceSpan{11});
    // The literal is the last token with or without a sign, so `back()` finds it in both cases.
    EXPECT_EQ(classify_literal(out.back().text), LiteralKind::Integer);
    EXPECT_EQ(literal_suffix(out.back().text), "");
  }
  // Only decimal digits with an optional leading minus are accepted. `1_000`, `0x10` and `1u8` are
  // valid Rust literals but are still refused here.
  for (std::string_view bad :
       {"", "-", "+1", "--1", "1_000", "0x10", "1.5", "1u8", " 1", "1-"}) {
    EXPECT_THROW((void)make_integer_literal(cx, bad, call_site_span()), Panic)
        << bad;
  }
}

}  // namespace
}  // namespace flatcast_derive
