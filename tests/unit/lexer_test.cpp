/*
 * Feeds short texts to the lexer and compares the outcome as compact strings. lexed() gives the
 * tokens in print notation and kinds() one letter per token, which also shows Joint spacing; both
 * turn a failure into an "error: ..." string, so a failed comparison shows the reason.
 * lex_with_span puts one given span on each token, while lex_source hands out handles that index a
 * table of byte ranges and skips what may precede the code at the start of a file. Each test
 * creates its context before the token lists taken from it, so the context outlives them. The last
 * tests use deep, long and random input.
 */
#include "syntax/lexer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/literal.hpp"

namespace flatcast_derive {
namespace {

constexpr SourceSpan kSpan{7};

// The tokens of `text` in print notation, or "error: message".
std::string lexed(std::string_view text) {
  // The context is declared before the tokens and so is destroyed after them; the returned string
  // is a copy that needs neither.
  ExpansionContext cx;
  Result<TokenList> tokens = lex_with_span(cx, text, kSpan);
  if (!tokens.ok()) return "error: " + tokens.error().message;
  return print_tokens(*tokens);
}

// One letter per token kind, and J for Joint punctuation: a check of what
// print notation leaves implicit.
std::string kinds(const TokenList& tokens) {
  std::string out;
  for (const Token& t : tokens) {
    switch (t.kind) {
      case TokenKind::Identifier:
        out += t.raw ? 'R' : 'I';
        break;
      case TokenKind::Punctuation:
        out += t.spacing == Spacing::Joint ? 'J' : 'P';
        break;
      case TokenKind::Literal:
        out += 'L';
        break;
      case TokenKind::GroupOpen:
        // The delimiter's shape is dropped here: brackets and braces also give round parentheses,
        // so `[u8]` becomes `(I)`. A test that cares about the shape has to use the printed form.
        out += '(';
        break;
      case TokenKind::GroupClose:
        out += ')';
        break;
    }
  }
  return out;
}

// Text arguments pick this overload, which lexes first and then hands the list to the one above.
std::string kinds(std::string_view text) {
  ExpansionContext cx;
  Result<TokenList> tokens = lex_with_span(cx, text, kSpan);
  if (!tokens.ok()) return "error: " + tokens.error().message;
  return kinds(*tokens);
}

// ---------------------------------------------------------------------------
// Literals

struct LiteralCase {
  std::string_view input;
  LiteralKind kind;
  std::string_view suffix = "";
};

TEST(LexerLiterals, EachLiteralIsOneTokenWithItsExactText) {
  ExpansionContext cx;
  // The kind and suffix depend on where the digits end. In `0x1f32` each character after the
  // prefix is a hex digit, so no suffix remains, while `0xABu8` stops at `u`. In `12_u8` the
  // underscore still belongs to the digits and the suffix is `u8`. A lone exponent, as in `1e3`,
  // or a trailing dot, as in `1.`, is enough to make a float. In the raw strings a quote followed
  // by too few `#` is content: `"##y` does not end a string opened with three.
  const LiteralCase cases[] = {
      {.input = "0", .kind = LiteralKind::Integer},
      {.input = "0x1F", .kind = LiteralKind::Integer},
      {.input = "0o17", .kind = LiteralKind::Integer},
      {.input = "0b1010", .kind = LiteralKind::Integer},
      {.input = "1_000", .kind = LiteralKind::Integer},
      {.input = "0x_f", .kind = LiteralKind::Integer},
      {.input = "300u8", .kind = LiteralKind::Integer, .suffix = "u8"},
      {.input = "12_u8", .kind = LiteralKind::Integer, .suffix = "u8"},
      // Hex digits swallow what looks like a float suffix.
      {.input = "0x1f32", .kind = LiteralKind::Integer},
      {.input = "0xABu8", .kind = LiteralKind::Integer, .suffix = "u8"},
      {.input = "1f32", .kind = LiteralKind::Float, .suffix = "f32"},
      {.input = "1e3", .kind = LiteralKind::Float},
      {.input = "1E3", .kind = LiteralKind::Float},
      {.input = "1e_3", .kind = LiteralKind::Float},
      {.input = "1.5", .kind = LiteralKind::Float},
      {.input = "1.", .kind = LiteralKind::Float},
      {.input = "0.5e-7", .kind = LiteralKind::Float},
      {.input = "2.5E-3f64", .kind = LiteralKind::Float, .suffix = "f64"},
      {.input = "1e10", .kind = LiteralKind::Float},
      {.input = "'a'", .kind = LiteralKind::Char},
      {.input = "'\\''", .kind = LiteralKind::Char},
      {.input = "'\"'", .kind = LiteralKind::Char},
      {.input = "'\\u{1F600}'", .kind = LiteralKind::Char},
      {.input = "'\\x7f'", .kind = LiteralKind::Char},
      {.input = "'é'", .kind = LiteralKind::Char},
      {.input = "'a'x", .kind = LiteralKind::Char, .suffix = "x"},
      {.input = "b'A'", .kind = LiteralKind::Byte},
      {.input = "b'\\xff'", .kind = LiteralKind::Byte},
      {.input = "b'a'x", .kind = LiteralKind::Byte, .suffix = "x"},
      {.input = "\"a\\nb\"", .kind = LiteralKind::String},
      {.input = "\"line \\\n   continued\"", .kind = LiteralKind::String},
      {.input = "\"\\\\\"", .kind = LiteralKind::String},
      {.input = "\"a\"x", .kind = LiteralKind::String, .suffix = "x"},
      {.input = "b\"bytes\\xff\"", .kind = LiteralKind::ByteString},
      {.input = "c\"cstr\\xff\\u{e9}\"", .kind = LiteralKind::CString},
      {.input = "r\"raw\\n\"", .kind = LiteralKind::RawString},
      {.input = "r#\"a \"b\" c\"#", .kind = LiteralKind::RawString},
      {.input = "r###\"x\"##y\"###", .kind = LiteralKind::RawString},
      {.input = "r\"x\"y", .kind = LiteralKind::RawString, .suffix = "y"},
      {.input = "br#\"q\"#", .kind = LiteralKind::RawByteString},
      {.input = "cr\"c\"", .kind = LiteralKind::RawCString},
      {.input = "cr##\"c\"##", .kind = LiteralKind::RawCString},
  };
  for (const LiteralCase& c : cases) {
    SCOPED_TRACE(c.input);
    Result<TokenList> tokens = lex_with_span(cx, c.input, kSpan);
    ASSERT_TRUE(tokens.ok()) << tokens.error().message;
    // One token for the whole input is the point of the test: a lexer that split off a suffix or a
    // prefix would give two or more.
    ASSERT_EQ(tokens->size(), 1u);
    EXPECT_TRUE((*tokens)[0].is_literal());
    EXPECT_EQ((*tokens)[0].text, c.input);
    // These two helpers get the text alone, without the token, so they have to find the same
    // boundaries as the lexer did.
    EXPECT_EQ(classify_literal(c.input), c.kind);
    EXPECT_EQ(literal_suffix(c.input), c.suffix);
  }
}

struct PrintCase {
  std::string_view input;
  std::string_view expected;
};

void expect_prints(const PrintCase& c) {
  EXPECT_EQ(lexed(c.input), c.expected) << "input: " << c.input;
}

TEST(LexerLiterals, NumbersStopWhereTheGrammarSays) {
  // A dot joins the number only if no second dot and no identifier start follows it. So `1..2` is
  // a range, and `1.e3` is the integer 1, a dot and the name `e3`, not a float. After a fraction a
  // further dot ends the number, which splits `1.0.0` into `1.0`, `.` and `0`; `x.0.1` in turn
  // holds the single float `0.1`. A raw string takes as many closing `#` as it opened with, and
  // the surplus one becomes punctuation.
  const PrintCase cases[] = {
      {.input = "1..2", .expected = "1 .. 2"},
      {.input = "1..=2", .expected = "1 ..= 2"},
      {.input = "1.foo()", .expected = "1 . foo ( )"},
      {.input = "1.e3", .expected = "1 . e3"},
      {.input = "1.0.0", .expected = "1.0 . 0"},
      {.input = "x.0.1", .expected = "x . 0.1"},
      {.input = "1.0f32.max(x)", .expected = "1.0f32 . max ( x )"},
      {.input = "-1i128", .expected = "- 1i128"},
      {.input = "1.5_f32", .expected = "1.5_f32"},
      {.input = "0u8", .expected = "0u8"},
      {.input = "'a' 'b'", .expected = "'a' 'b'"},
      {.input = "'a''b'", .expected = "'a' 'b'"},
      {.input = "r#\"x\"##", .expected = "r#\"x\"# #"},
  };
  for (const PrintCase& c : cases) expect_prints(c);
}

// ---------------------------------------------------------------------------
// Identifiers, keywords, lifetimes

TEST(LexerIdentifiers, RawUnicodeAndKeywordIdentifiers) {
  ExpansionContext cx;
  // The combining accent U+0301 continues an identifier and comes back unchanged, not merged with
  // the letter before it.
  const PrintCase cases[] = {
      {.input = "r#fn r#type r#union r#x",
       .expected = "r#fn r#type r#union r#x"},
      {.input = "union macro_rules raw safe",
       .expected = "union macro_rules raw safe"},
      {.input = "_ __ _1 self Self super crate",
       .expected = "_ __ _1 self Self super crate"},
      {.input = "über 日本 α_β é\u0301", .expected = "über 日本 α_β é\u0301"},
      // Literal prefixes that are not followed by a quote are identifiers.
      {.input = "b c r br cr bx rx", .expected = "b c r br cr bx rx"},
  };
  for (const PrintCase& c : cases) expect_prints(c);

  Result<TokenList> tokens = lex_with_span(cx, "r#match match", kSpan);
  ASSERT_TRUE(tokens.ok());
  // Raw identifiers keep their prefix as a flag, apart from the text. Both tokens therefore have
  // the text `match`, but is_identifier matches the second one alone, so a parser looking for the
  // keyword does not stop at `r#match`.
  EXPECT_EQ(kinds(*tokens), "RI");
  EXPECT_EQ((*tokens)[0].text, "match");  // stored without `r#`
  EXPECT_FALSE((*tokens)[0].is_identifier("match"));
  EXPECT_TRUE((*tokens)[1].is_identifier("match"));
}

TEST(LexerIdentifiers, LifetimesAreAJointQuoteAndAnIdentifier) {
  // A quote starts a character literal if another quote follows after one character, and a
  // lifetime otherwise. In `'a ' '` the character after `a` is a space, so `'a` is a lifetime and
  // `' '` a character literal.
  const PrintCase cases[] = {
      {.input = "&'a mut T", .expected = "& 'a mut T"},
      {.input = "'static '_ 'r#a", .expected = "'static '_ 'r#a"},
      {.input = "for<'a> 'b: 'c", .expected = "for < 'a > 'b : 'c"},
      {.input = "'outer: loop", .expected = "'outer : loop"},
      {.input = "'a'", .expected = "'a'"},  // a character literal
      {.input = "'a ' '", .expected = "'a ' '"},
      {.input = "'é", .expected = "'é"},
  };
  for (const PrintCase& c : cases) expect_prints(c);

  // `&` is Alone before a lifetime's quote; the quote itself is Joint.
  EXPECT_EQ(kinds("&'a"), "PJI");
  // The raw prefix sits between the quote and the name and ends up on the identifier token, so a
  // raw lifetime is still two tokens.
  EXPECT_EQ(kinds("'r#a"), "JR");
  EXPECT_EQ(kinds("'a'"), "L");
  EXPECT_EQ(kinds("'a 'b'"), "JIL");
}

TEST(LexerIdentifiers, KeywordTable) {
  // The lone underscore counts as a keyword here, as do words that are reserved but have no syntax
  // yet, such as `become`.
  for (std::string_view word :
       {"as",     "break",  "const",   "continue", "crate",  "else",
        "enum",   "extern", "false",   "fn",       "for",    "if",
        "impl",   "in",     "let",     "loop",     "match",  "mod",
        "move",   "mut",    "pub",     "ref",      "return", "self",
        "Self",   "static", "struct",  "super",    "trait",  "true",
        "type",   "unsafe", "use",     "where",    "while",  "abstract",
        "become", "box",    "do",      "final",    "macro",  "override",
        "priv",   "typeof", "unsized", "virtual",  "yield",  "_"}) {
    EXPECT_TRUE(is_keyword(word)) << word;
  }
  // The lookup compares whole words and case: `Fn`, `Struct` and `selfx` differ from a keyword by
  // a capital or one letter. The raw form is no keyword either, since the prefix turns the word
  // into a name.
  for (std::string_view word :
       {"union", "macro_rules", "raw", "safe", "'static", "static_", "Fn",
        "r#fn", "", "Struct", "selfx"}) {
    EXPECT_FALSE(is_keyword(word)) << word;
  }
  // Reserved only from a later edition than the first: names, which may
  // still be written in raw form.
  for (std::string_view word : {"async", "await", "dyn", "try", "gen"}) {
    EXPECT_FALSE(is_keyword(word)) << word;
    EXPECT_TRUE(is_valid_identifier("r#" + std::string(word))) << word;
  }
}

TEST(LexerIdentifiers, ValidIdentifierText) {
  // Bare keywords such as `fn` pass: the function judges the spelling of an identifier token, not
  // whether the word is free to use as a name.
  for (std::string_view text : {"x", "_x", "__", "x1", "fn", "Self", "r#fn",
                                "r#x", "r#union", "über", "日本", "a\u0301"}) {
    EXPECT_TRUE(is_valid_identifier(text)) << text;
  }
  // `_` fails although `__` passes, and the path words `crate`, `self`, `super` and `Self` fail in
  // raw form only. A combining mark may continue a name, as above, but not start one. `\xff` is
  // not UTF-8, and the no-break space is no identifier character.
  for (std::string_view text :
       {"", "_", "1x", "a-b", "a b", "r#", "r#_", "r#crate", "r#self",
        "r#super", "r#Self", "r#r#x", "'a", "\u0301a", "x\xff", "😀",
        "a\u00a0"}) {
    EXPECT_FALSE(is_valid_identifier(text)) << text;
  }
}

// ---------------------------------------------------------------------------
// Punctuation spacing

TEST(LexerSpacing, JointExactlyWhenPunctuationFollowsAtOnce) {
  // Print notation writes a Joint token without a space after it, so the spaces in the expected
  // texts show the spacing. `=>` stays together because `>` follows at once; `+ =` stays apart
  // because of the space. Punctuation before a letter, digit, string, delimiter or lifetime quote
  // is Alone, as in `-1`, which prints as `- 1`. In `/= //` the second slash pair starts a comment
  // and leaves no token.
  const PrintCase cases[] = {
      {.input = "a::b->c=>d", .expected = "a :: b -> c => d"},
      {.input = "<<= >>= ..= ... &&|| != <-",
       .expected = "<<= >>= ..= ... &&|| != <-"},
      {.input = "+ =", .expected = "+ ="},
      // A comment is whitespace; a quote begins a lifetime or a character.
      {.input = "+/**/+ +// c\n+", .expected = "+ + + +"},
      {.input = "/= //", .expected = "/="},
      {.input = "#![x] #[y]", .expected = "#! [ x ] # [ y ]"},
      {.input = "$x ?; @_ ~", .expected = "$ x ?; @ _ ~"},
      {.input = ">'a", .expected = "> 'a"},
      {.input = "=\"s\" -1 . 5 !(x)", .expected = "= \"s\" - 1 . 5 ! ( x )"},
  };
  for (const PrintCase& c : cases) expect_prints(c);

  // The last `>` has nothing after it and is therefore Alone, while the three before it are each
  // followed by punctuation.
  EXPECT_EQ(kinds("::<>"), "JJJP");
  EXPECT_EQ(kinds("x.0"), "IPL");
  // An open parenthesis is a group token and not punctuation, so the minus before it stays Alone.
  EXPECT_EQ(kinds("-(x)"), "P(I)");
  EXPECT_EQ(kinds("+\n+"), "PP");
}

// ---------------------------------------------------------------------------
// Comments and doc comments

TEST(LexerComments, PlainCommentsAreDroppedDocCommentsBecomeAttributes) {
  ExpansionContext cx;
  const PrintCase cases[] = {
      {.input = "a // line\nb", .expected = "a b"},
      {.input = "a /* x /* nested */ y */ b", .expected = "a b"},
      {.input = "a //// four slashes\nb", .expected = "a b"},
      {.input = "a /***/ b /**/ c /*** x */ d", .expected = "a b c d"},
      {.input = "/// x\nstruct", .expected = "# [ doc = \" x\" ] struct"},
      {.input = "///x", .expected = "# [ doc = \"x\" ]"},
      {.input = "///", .expected = "# [ doc = \"\" ]"},
      {.input = "//! inner", .expected = "# ! [ doc = \" inner\" ]"},
      {.input = "/** block */", .expected = "# [ doc = \" block \" ]"},
      {.input = "/*! inner */", .expected = "# ! [ doc = \" inner \" ]"},
      {.input = "/**\n * a /* b */\n */",
       .expected = "# [ doc = \"\\n * a /* b */\\n \" ]"},
      // The literal escapes the text as the compiler writes it: quotes,
      // backslashes, control and combining characters.
      {.input = "/// \"q\" 'a' \\ \t e\u0301",
       .expected = "# [ doc = \" \\\"q\\\" \\'a\\' \\\\ \\t e\\u{301}\" ]"},
      // A CR LF line ending is a line break.
      {.input = "/// crlf\r\nx", .expected = "# [ doc = \" crlf\" ] x"},
      {.input = "/** a\r\nb */", .expected = "# [ doc = \" a\\nb \" ]"},
  };
  for (const PrintCase& c : cases) expect_prints(c);

  // The attribute's tokens: `#` Alone (also before `!`), a bracket group of
  // `doc`, `=` and one string literal whose value is the comment's text.
  EXPECT_EQ(kinds("//! x"), "PP(IPL)");
  Result<TokenList> tokens = lex_with_span(cx, "/// it's \"x\"", kSpan);
  ASSERT_TRUE(tokens.ok());
  // Index 4 is the literal, after `#`, `[`, `doc` and `=`. The value has to be the comment's text
  // again, with the escapes for both kinds of quote undone.
  EXPECT_EQ(string_literal_value((*tokens)[4].text), " it's \"x\"");
}

// ---------------------------------------------------------------------------
// Errors and their ranges

struct ErrorCase {
  std::string_view input;
  std::string_view message;
  std::string_view offending;  // the text the error's range covers
};

TEST(LexerErrors, MessageAndOffendingText) {
  ExpansionContext cx;
  const ErrorCase cases[] = {
      // Delimiters.
      {.input = "a ) b",
       .message = "unexpected closing delimiter: `)`",
       .offending = ")"},
      {.input = "(a]",
       .message = "mismatched closing delimiter: `]`",
       .offending = "]"},
      {.input = "{ (a) [b }",
       .message = "mismatched closing delimiter: `}`",
       .offending = "}"},
      {.input = "{ [ (x) ]",
       .message = "this file contains an unclosed delimiter",
       .offending = "{"},
      {.input = "f(a, [b]",
       .message = "this file contains an unclosed delimiter",
       .offending = "("},
      // Unterminated literals and comments run to where the lexer gave up.
      {.input = "x \"abc",
       .message = "unterminated double quote string",
       .offending = "\"abc"},
      {.input = "b\"abc\\\"",
       .message = "unterminated double quote byte string",
       .offending = "b\"abc\\\""},
      {.input = "c\"abc",
       .message = "unterminated C string",
       .offending = "c\"abc"},
      {.input = "r#\"abc\"",
       .message = "unterminated raw string",
       .offending = "r#\"abc\""},
      {.input = "'",
       .message = "unterminated character literal",
       .offending = "'"},
      {.input = "'\\'",
       .message = "unterminated character literal",
       .offending = "'\\'"},
      {.input = "'\\n /",
       .message = "unterminated character literal",
       .offending = "'\\n "},
      {.input = "b'",
       .message = "unterminated byte constant",
       .offending = "b'"},
      {.input = "a /* x /* y */",
       .message = "unterminated block comment",
       .offending = "/* x /* y */"},
      {.input = "/** doc",
       .message = "unterminated block doc-comment",
       .offending = "/** doc"},
      // Character literals.
      {.input = "''", .message = "empty character literal", .offending = "''"},
      {.input = "'ab'",
       .message = "character literal may only contain one codepoint",
       .offending = "ab"},
      {.input = "b'ab'",
       .message = "character literal may only contain one codepoint",
       .offending = "ab"},
      {.input = "'\t'",
       .message = "character constant must be escaped: `\\t`",
       .offending = "\t"},
      {.input = "b'\n'",
       .message = "byte constant must be escaped: `\\n`",
       .offending = "\n"},
      {.input = "'''",
       .message = "character constant must be escaped: `'`",
       .offending = "'"},
      {.input = "b'é'",
       .message = "non-ASCII character in byte literal",
       .offending = "é"},
      // Escapes.
      {.input = "\"a\\qb\"",
       .message = "unknown character escape: `q`",
       .offending = "\\q"},
      {.input = "'\\\n'",
       .message = "unknown character escape: `\\n`",
       .offending = "\\\n"},
      {.input = "\"\\x80\"",
       .message = "out of range hex escape",
       .offending = "\\x80"},
      {.input = "'\\x1'",
       .message = "numeric character escape is too short",
       .offending = "\\x1"},
      {.input = "\"\\xg0\"",
       .message = "invalid character in numeric character escape: `g`",
       .offending = "g"},
      {.input = "\"\\u1234\"",
       .message = "incorrect unicode escape sequence",
       .offending = "\\u"},
      {.input = "\"\\u{}\"",
       .message = "empty unicode escape",
       .offending = "\\u{}"},
      {.input = "\"\\u{_1}\"",
       .message = "invalid start of unicode escape: `_`",
       .offending = "_"},
      {.input = "\"\\u{12\"",
       .message = "unterminated unicode escape",
       .offending = "\\u{12"},
      {.input = "\"\\u{1 }\"",
       .message = "invalid character in unicode escape: ` `",
       .offending = " "},
      {.input = "\"\\u{1234567}\"",
       .message = "overlong unicode escape",
       .offending = "\\u{1234567}"},
      {.input = "\"\\u{110000}\"",
       .message = "invalid unicode character escape",
       .offending = "\\u{110000}"},
      {.input = "'\\u{D800}'",
       .message = "invalid unicode character escape",
       .offending = "\\u{D800}"},
      {.input = "b\"\\u{41}\"",
       .message = "unicode escape in byte string",
       .offending = "\\u{41}"},
      {.input = "b\"é\"",
       .message = "non-ASCII character in byte string literal",
       .offending = "é"},
      {.input = "br\"é\"",
       .message = "non-ASCII character in raw byte string literal",
       .offending = "é"},
      {.input = "c\"a\\0\"",
       .message = "null characters in C string literals are not supported",
       .offending = "\\0"},
      {.input = "c\"\\u{0}\"",
       .message = "null characters in C string literals are not supported",
       .offending = "\\u{0}"},
      {.input = "\"a\rb\"",
       .message = "bare CR not allowed in string, use `\\r` instead",
       .offending = "\r"},
      {.input = "r\"a\rb\"",
       .message = "bare CR not allowed in raw string",
       .offending = "\r"},
      {.input = "/// a\rb",
       .message = "bare CR not allowed in doc-comment",
       .offending = "\r"},
      {.input = "/** a\rb */",
       .message = "bare CR not allowed in block doc-comment",
       .offending = "\r"},
      // Numbers.
      {.input = "0x",
       .message = "no valid digits found for number",
       .offending = "0x"},
      {.input = "0b_u8",
       .message = "no valid digits found for number",
       .offending = "0b_u8"},
      {.input = "1e+",
       .message = "expected at least one digit in exponent",
       .offending = "1e+"},
      {.input = "0b102",
       .message = "invalid digit for a base 2 literal",
       .offending = "2"},
      {.input = "0o8",
       .message = "invalid digit for a base 8 literal",
       .offending = "8"},
      {.input = "0x1.5",
       .message = "hexadecimal float literal is not supported",
       .offending = "0x1.5"},
      {.input = "0b1e3",
       .message = "binary float literal is not supported",
       .offending = "0b1e3"},
      // Raw strings and identifiers, prefixes, lifetimes.
      {.input = "r##x",
       .message = "found invalid character; only `#` is allowed in raw string "
                  "delimitation: x",
       .offending = "x"},
      {.input = "r#_",
       .message = "`_` cannot be a raw identifier",
       .offending = "r#_"},
      {.input = "r#crate::x",
       .message = "`crate` cannot be a raw identifier",
       .offending = "r#crate"},
      {.input = "'r#self",
       .message = "`self` cannot be a raw lifetime",
       .offending = "'r#self"},
      {.input = "'1a",
       .message = "lifetimes cannot start with a number",
       .offending = "'1a"},
      {.input = "foo\"bar\"",
       .message = "prefix `foo` is unknown",
       .offending = "foo"},
      {.input = "k#x", .message = "prefix `k` is unknown", .offending = "k"},
      {.input = "c'x'", .message = "prefix `c` is unknown", .offending = "c"},
      // Characters that begin no token.
      {.input = "a ` b",
       .message = "unknown start of token: `",
       .offending = "`"},
      {.input = "a\u00a0b",
       .message = "unknown start of token: \\u{a0}",
       .offending = "\u00a0"},
      {.input = std::string_view("a\0b", 3),
       .message = "unknown start of token: \\u{0}",
       .offending = std::string_view("\0", 1)},
      {.input = "\U0001F600",
       .message = "unknown start of token: \\u{1f600}",
       .offending = "\U0001F600"},
      {.input = "a \xC3( b",
       .message = "source text is not valid UTF-8",
       .offending = "\xC3"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.input);
    LexedSource out;
    // The overload with an output parameter is needed here: a failed Result holds the error alone,
    // but the ranges must stay readable to find out what the error's handle refers to. The base of
    // 100 differs from the base 1 used in other tests, so a handle that ignored the base would
    // show.
    Status status = lex_source(cx, c.input, 100, out);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, c.message);
    const SourceSpan span = status.error().first;
    // One handle stands for the whole offending text, so both ends of the error carry the same
    // span.
    EXPECT_EQ(status.error().last, span);
    // This check must come before the subtraction below. The handle is unsigned, and one below 100
    // would wrap to a huge number.
    ASSERT_GE(span.handle, 100u);
    ASSERT_LT(span.handle - 100, out.ranges.size());
    const TextRange range = out.ranges[span.handle - 100];
    ASSERT_LE(range.begin, range.end);
    ASSERT_LE(range.end, c.input.size());
    // Ranges count bytes, not characters, so `é` covers two. For `a ) b` the range is 2 to 3 and
    // the text is `)`. The bounds are checked first because substr throws if its start lies past
    // the end.
    EXPECT_EQ(c.input.substr(range.begin, range.end - range.begin),
              c.offending);

    // The same input with one span for everything fails alike at that span.
    Result<TokenList> with_span = lex_with_span(cx, c.input, kSpan);
    ASSERT_FALSE(with_span.ok());
    EXPECT_EQ(with_span.error().message, c.message);
    EXPECT_EQ(with_span.error().first, kSpan);
    EXPECT_EQ(with_span.error().last, kSpan);
  }
}

// ---------------------------------------------------------------------------
// Spans

std::string_view range_text(const LexedSource& source, std::string_view text,
                            uint32_t first_handle, SourceSpan span) {
  // A handle is first_handle plus an index into the ranges. at() throws for one outside the table,
  // also for one below first_handle, where the unsigned subtraction wraps. The returned view
  // points into `text`, which has to outlive it.
  const TextRange r = source.ranges.at(span.handle - first_handle);
  return text.substr(r.begin, r.end - r.begin);
}

TEST(LexerSpans, EveryTokenAndDelimiterHasItsRange) {
  ExpansionContext cx;
  const std::string_view text = "fn f(a: &'x [u8]) -> u8 {}";
  // This local hides the function lexed() for the rest of the test.
  Result<LexedSource> lexed = lex_source(cx, text, 10);
  ASSERT_TRUE(lexed.ok());
  const TokenList& tokens = lexed->tokens;
  std::vector<std::string> seen;
  std::vector<uint32_t> handles;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    std::string entry(range_text(*lexed, text, 10, t.span));
    if (t.is_group_open()) {
      // An open token has two spans, its own delimiter and the whole group, so it adds two handles
      // and an entry of the form `( / (a)`.
      entry += " / " + std::string(range_text(*lexed, text, 10, t.group_span));
      handles.push_back(t.group_span.handle);
    }
    seen.push_back(entry);
    handles.push_back(t.span.handle);
  }
  // The entries follow the token order: `->` gives two, one for each character, and `'x` appears
  // twice because the quote and the name share one range.
  const std::vector<std::string> expected = {
      "fn",     "f",  "( / (a: &'x [u8])",
      "a",      ":",  "&",
      "'x",     "'x", "[ / [u8]",
      "u8",     "]",  ")",
      "-",      ">",  "u8",
      "{ / {}", "}"};
  EXPECT_EQ(seen, expected);
  // Handles are first_handle + k, one per range, none shared except by the
  // two tokens of a lifetime.
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(
      std::adjacent_find(handles.begin(), handles.end()) - handles.begin(),
      7);  // the lifetime's quote and identifier
  EXPECT_EQ(handles.front(), 10u);
  // The highest handle in use belongs to the last range, so the table has no unused entry at its
  // end.
  EXPECT_EQ(handles.back(), 10u + lexed->ranges.size() - 1);
  // The extent is a distance in tokens: the parenthesis opens at index 2 and closes at 2 + 9 = 11.
  EXPECT_EQ(tokens[2].extent, 9u);  // `(` to its `)`
  EXPECT_EQ(print_tokens(tokens), "fn f ( a : & 'x [ u8 ] ) -> u8 { }");
}

TEST(LexerSpans, DocCommentTokensShareTheCommentsRange) {
  ExpansionContext cx;
  const std::string_view text = "x /// doc\ny";
  Result<LexedSource> lexed = lex_source(cx, text, 1);
  ASSERT_TRUE(lexed.ok());
  const TokenList& tokens = lexed->tokens;
  // The comment becomes the six tokens `#`, `[`, `doc`, `=`, the literal and `]`; with `x` before
  // and `y` after that makes 8, and the loop covers indexes 1 to 6.
  ASSERT_EQ(tokens.size(), 8u);
  for (size_t i = 1; i < 7; ++i) {
    EXPECT_EQ(range_text(*lexed, text, 1, tokens[i].span), "/// doc");
  }
  // The bracket group was not written in the source, so its group span also has to refer to the
  // comment. The range ends before the line break.
  EXPECT_EQ(range_text(*lexed, text, 1, tokens[2].group_span), "/// doc");
  EXPECT_EQ(range_text(*lexed, text, 1, tokens[7].span), "y");
}

TEST(LexerSpans, WithSpanEveryTokenCarriesTheOneSpan) {
  ExpansionContext cx;
  Result<TokenList> tokens =
      lex_with_span(cx, "a::b<'c, [u8; 2]> /// d", kSpan);
  ASSERT_TRUE(tokens.ok());
  // The text mixes a lifetime, a nested group and a doc comment, so tokens that the lexer builds
  // in different ways are all held to the same span.
  for (const Token& t : *tokens) {
    EXPECT_EQ(t.span, kSpan);
    if (t.is_group_open()) {
      EXPECT_EQ(t.group_span, kSpan);
    }
  }
}

// ---------------------------------------------------------------------------
// File prefixes

TEST(LexerFiles, ShebangAndByteOrderMarkAtTheStartOfAFile) {
  ExpansionContext cx;
  // The byte order mark goes first and then the shebang line, which is why the second case loses
  // both. `#!` is a shebang unless the next token, past blanks and comments, is `[`. The string
  // with the mark before `fn` is written in two pieces because a hex escape in C++ takes as many
  // hex digits as follow, so `\xBFfn` would swallow the `f`.
  const PrintCase cases[] = {
      {.input = "#!/usr/bin/env run\nfn x", .expected = "fn x"},
      {.input = "\xEF\xBB\xBF#!shebang\nx", .expected = "x"},
      {.input = "\xEF\xBB\xBF"
                "fn",
       .expected = "fn"},
      // `#!` before `[` is an inner attribute, also past comments.
      {.input = "#![allow(x)] y", .expected = "#! [ allow ( x ) ] y"},
      {.input = "#! /* c */ // d\n [a]", .expected = "#! [ a ]"},
      {.input = "#!", .expected = ""},
  };
  for (const PrintCase& c : cases) {
    // The local name hides the function lexed() inside this loop only; the calls after the loop
    // reach the function again.
    Result<LexedSource> lexed = lex_source(cx, c.input, 1);
    ASSERT_TRUE(lexed.ok()) << c.input << ": " << lexed.error().message;
    EXPECT_EQ(print_tokens(lexed->tokens), c.expected) << c.input;
  }
  // Text re-read from a string literal is no file: nothing is skipped.
  EXPECT_EQ(lexed("#!x"), "#! x");
  EXPECT_EQ(lexed("\xEF\xBB\xBFx"), "error: unknown start of token: \\u{feff}");
}

// ---------------------------------------------------------------------------
// Robustness

TEST(LexerRobustness, DeepNestingIsLexedWithoutRecursion) {
  ExpansionContext cx;
  // A lexer that called itself for each group would need 200000 nested calls here and could
  // exhaust the stack.
  constexpr size_t kDepth = 200000;
  std::string text(kDepth, '(');
  text += std::string(kDepth, ')');
  Result<TokenList> tokens = lex_with_span(cx, text, kSpan);
  ASSERT_TRUE(tokens.ok());
  ASSERT_EQ(tokens->size(), 2 * kDepth);
  // The outermost group spans the whole list, from index 0 to 399999. The innermost one opens at
  // kDepth - 1 and closes at the next token, so its extent is 1.
  EXPECT_EQ((*tokens)[0].extent, 2 * kDepth - 1);
  EXPECT_EQ((*tokens)[kDepth - 1].extent, 1u);

  EXPECT_EQ(lexed(std::string(kDepth, '[')),
            "error: this file contains an unclosed delimiter");
  std::string comments;
  for (size_t i = 0; i < kDepth; ++i) comments += "/*";
  EXPECT_EQ(lexed(comments), "error: unterminated block comment");
  for (size_t i = 0; i < kDepth; ++i) comments += "*/";
  // The 200000 closers balance the openers exactly, so the `x` after them is code again. A depth
  // count that was off by one would either report an error or print more than `x`.
  EXPECT_EQ(lexed(comments + "x"), "x");
}

TEST(LexerRobustness, SpanHandlesNeverOverflow) {
  ExpansionContext cx;
  // Near the top of the handle space the lexer refuses rather than wraps.
  Result<LexedSource> high = lex_source(cx, "(x)", UINT32_MAX - 4);
  ASSERT_FALSE(high.ok());
  EXPECT_EQ(high.error().message, "source text is too large");
  // Even a refusal needs a handle for its error, and the first one is the one that exists for
  // certain.
  EXPECT_EQ(high.error().first.handle, UINT32_MAX - 4);
  // A little lower the few handles for `(x)` fit, which shows that the refusal depends on the room
  // left and not on the mere size of the first handle.
  EXPECT_TRUE(lex_source(cx, "(x)", UINT32_MAX - 20).ok());
}

TEST(LexerRobustness, LongRawStringDelimiters) {
  std::string hashes(300, '#');
  // The message gives the full count of 300, so the lexer has to count past the limit before it
  // reports.
  EXPECT_EQ(lexed("r" + hashes + "\"x\"" + hashes),
            "error: too many `#` symbols: raw strings may be delimited by up "
            "to 255 `#` symbols, but found 300");
  std::string ok(255, '#');
  // 255 is the last count allowed and still gives a single literal token.
  EXPECT_EQ(kinds("r" + ok + "\"x\"" + ok), "L");
  // Many near-terminators are scanned in linear time.
  std::string text = "r" + ok + "\"";
  // Each quote is followed by 254 `#`, one short of the 255 needed, so none of them ends the
  // string. The text grows to about 20000 * 255 = 5.1 million characters, enough for a scan that
  // went back to the start at each quote to become very slow.
  for (int i = 0; i < 20000; ++i) text += "\"" + std::string(254, '#');
  EXPECT_EQ(lexed(text), "error: unterminated raw string");
}

// Checks that each group's extent leads to a matching close.
bool groups_consistent(const TokenList& tokens) {
  // The stack holds the indexes of the groups still open, innermost last.
  std::vector<size_t> open;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].is_group_open()) {
      // The bound is checked before the close is read, so a wrong extent gives false and not a
      // read past the end. An extent of 0 leads back to the open token itself and fails the next
      // check.
      if (i + tokens[i].extent >= tokens.size()) return false;
      const Token& close = tokens[i + tokens[i].extent];
      if (!close.is_group_close() || close.delimiter != tokens[i].delimiter) {
        return false;
      }
      open.push_back(i);
    } else if (tokens[i].is_group_close()) {
      // The first check looks forward from each open; this one looks back from each close. The
      // innermost open group must end exactly here, which rules out groups that cross and closes
      // that no open leads to.
      if (open.empty() || open.back() + tokens[open.back()].extent != i) {
        return false;
      }
      open.pop_back();
    }
  }
  // A group left on the stack was opened but its close was not reached.
  return open.empty();
}

// Random texts from fragments of Rust: each either lexes, with consistent
// groups and a printed form that lexes back to itself, or gives an error.
TEST(LexerRobustness, RandomTextsLexOrFailAndPrintBackToThemselves) {
  ExpansionContext cx;
  const std::string_view fragments[] = {
      "(",  ")",  "[",  "]",  "{",  "}",     "'",     "\"", "#",    "r",
      "b",  "c",  "r#", "br", "a",  "_",     "1",     "0x", "e",    ".",
      "..", "/",  "*",  "/*", "*/", "//",    "///",   "\n", " ",    "\\",
      "u{", "}",  "::", "<",  ">",  "=",     "!",     "-",  "é",    "\u0301",
      "\r", "\t", "$",  "?",  "'a", "'\\''", "\"s\"", "x1", "\xff", "2.5",
  };
  // The fixed seed makes each run produce the same texts, so a failure can be repeated. It must
  // not be zero: the shifts and xors below would then give zero forever.
  uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  int lexed_ok = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // A text has 0 to 23 fragments. The empty one counts as a success with no tokens.
    const size_t length = next() % 24;
    for (size_t i = 0; i < length; ++i) {
      text += fragments[next() % std::size(fragments)];
    }
    LexedSource out;
    Status status = lex_source(cx, text, 1, out);
    if (!status.ok()) {
      // The first handle is 1, so the handle minus 1 is the index. at() throws if the error names
      // a range that is not in the table.
      const TextRange range = out.ranges.at(status.error().first.handle - 1);
      EXPECT_LE(range.begin, range.end);
      EXPECT_LE(range.end, text.size());
      continue;
    }
    ++lexed_ok;
    ASSERT_TRUE(groups_consistent(out.tokens)) << text;
    for (const Token& t : out.tokens) {
      // A handle of 0 wraps to the largest value when 1 is subtracted, so this one comparison
      // catches handles on both sides of the table.
      ASSERT_LT(t.span.handle - 1, out.ranges.size());
    }
    const std::string printed = print_tokens(out.tokens);
    // The printed text is lexed as a fragment and not as a file. A text such as ` #!a` is no
    // shebang because of its leading space, but it prints as `#! a`, and lex_source would drop
    // that as a shebang line.
    Result<TokenList> again = lex_with_span(cx, printed, kSpan);
    ASSERT_TRUE(again.ok()) << text << " printed as " << printed;
    EXPECT_EQ(print_tokens(*again), printed) << text;
    // Equal prints alone would not compare what print notation leaves implicit, so the kinds, with
    // Joint and Alone spacing, are compared as well.
    EXPECT_EQ(kinds(*again), kinds(out.tokens)) << text;
  }
  // Failed rounds skip the checks above, so the test would pass without checking anything if no
  // text lexed. More than 1000 of the 20000 have to succeed.
  EXPECT_GT(lexed_ok, 1000);
}

}  // namespace
}  // namespace flatcast_derive
