/*
 * Checks the functions that read the text of one literal into a value, kind or suffix, and those
 * that write a value back as literal text. Integer cases are built by hand as an `IntegerLiteral`,
 * evaluated against a target and compared as decimal text, while string, byte and classification
 * cases mostly hand over source text directly. The last tests go the other way, from a value to
 * its escaped notation, and then read that notation back. Most tests are tables walked by one
 * loop, in which a row for bad input holds an error message, an empty optional or the kind
 * `Invalid`.
 */
#include "syntax/literal.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "syntax/lexer.hpp"

namespace flatcast_derive {
namespace {

// The two spans differ so that the ends of an error's range show which token each came from.
constexpr SourceSpan kMinusSpan{3};
constexpr SourceSpan kLiteralSpan{4};

constexpr u128 kU128Max = ~u128{0};
// Dropping the top bit leaves 2^127 - 1, which fits the signed type, so the cast keeps the value.
constexpr i128 kI128Max = static_cast<i128>(kU128Max >> 1);
// Built from the maximum because 2^127 itself does not fit in `i128` and so cannot simply be
// negated.
constexpr i128 kI128Min = -kI128Max - 1;

// Builds the literal without the lexer, so that a case can carry digits that are no single literal
// token, such as `12+3` or `_`, or a suffix still attached to its digits. The token text is stored
// through `cx`, which must therefore outlive the literal.
IntegerLiteral integer_literal(ExpansionContext& cx, std::string_view digits,
                               bool negative, std::string_view suffix = "") {
  IntegerLiteral literal;
  literal.digits = digits;
  literal.suffix = suffix;
  literal.negative = negative;
  literal.span = kLiteralSpan;
  // Pushed before the digits so that the tokens stand in source order; the error range of a
  // negative literal is expected to start at this sign.
  if (negative)
    literal.tokens.push(make_punct_token('-', Spacing::Alone, kMinusSpan));
  // Digits and suffix form one token, as in source: "300" and "u8" become `300u8`, although the
  // fields above keep them apart.
  literal.tokens.push(make_literal_token(
      cx.text(std::string(digits) + std::string(suffix)), kLiteralSpan));
  return literal;
}

// ---------------------------------------------------------------------------
// Integers

struct IntegerCase {
  std::string_view digits;
  bool negative = false;
  // Defaults to the signed 128-bit target, so that rows about bases, underscores and suffixes stay
  // clear of its limits.
  IntegerTarget target = IntegerTarget::I128;
  std::string_view suffix = "";
  std::string_view value = "";    // decimal, when it evaluates
  // Decides which way a row is checked: when it is empty the evaluation must succeed and give
  // `value`, otherwise it must fail with exactly this text.
  std::string_view message = "";  // the error otherwise
};

TEST(LiteralIntegers, ValuesAndLimitsInEveryBase) {
  ExpansionContext cx;
  constexpr IntegerTarget U32 = IntegerTarget::U32;
  // Designators must follow the order in which the fields are declared. The target alone sets the
  // range, not the suffix: 300 with the suffix `u8` still evaluates to 300. Underscores are
  // skipped and hex digits may mix case, so `0x_fF` is 15 * 16 + 15 = 255.
  const IntegerCase cases[] = {
      {.digits = "0", .value = "0"},
      {.digits = "1_000", .value = "1000"},
      {.digits = "300", .suffix = "u8", .value = "300"},
      {.digits = "0x10", .value = "16"},
      {.digits = "0x_fF", .value = "255"},
      {.digits = "0o17", .value = "15"},
      {.digits = "0b1010", .value = "10"},
      {.digits = "0b1010", .negative = true, .value = "-10"},
      // A suffix left in the digits' text is a suffix all the same.
      {.digits = "0x1Fu8", .value = "31"},
      {.digits = "300u8", .target = U32, .value = "300"},
      // Unsigned 32-bit: 2^32 - 1 fits, 2^32 does not.
      {.digits = "4294967295", .target = U32, .value = "4294967295"},
      {.digits = "0xFFFF_FFFF", .target = U32, .value = "4294967295"},
      {.digits = "4294967296",
       .target = U32,
       .message = "number too large to fit in target type"},
      {.digits = "0x1_0000_0000",
       .target = U32,
       .message = "number too large to fit in target type"},
      {.digits = "0b1_00000000_00000000_00000000_00000000",
       .target = U32,
       .message = "number too large to fit in target type"},
      // An unsigned target takes no minus sign at all, whatever follows it.
      {.digits = "5",
       .negative = true,
       .target = U32,
       .message = "invalid digit found in string"},
      {.digits = "0",
       .negative = true,
       .target = U32,
       .message = "invalid digit found in string"},
      {.digits = "99999999999",
       .negative = true,
       .target = U32,
       .message = "invalid digit found in string"},
      // Signed 128-bit: at most 2^127 - 1, with or without the minus sign.
      {.digits = "170141183460469231731687303715884105727",
       .value = "170141183460469231731687303715884105727"},
      {.digits = "170141183460469231731687303715884105727",
       .negative = true,
       .value = "-170141183460469231731687303715884105727"},
      {.digits = "0x7fff_ffff_ffff_ffff_ffff_ffff_ffff_ffff",
       .value = "170141183460469231731687303715884105727"},
      {.digits = "170141183460469231731687303715884105728",
       .message = "number too large to fit in target type"},
      {.digits = "170141183460469231731687303715884105728",
       .negative = true,
       .message = "number too large to fit in target type"},
      {.digits = "0x8000_0000_0000_0000_0000_0000_0000_0000",
       .message = "number too large to fit in target type"},
      {.digits = "340282366920938463463374607431768211455",
       .message = "number too large to fit in target type"},
      {.digits = "0x1_0000_0000_0000_0000_0000_0000_0000_0000",
       .message = "number too large to fit in target type"},
      {.digits = "99999999999999999999999999999999999999999999999999",
       .message = "number too large to fit in target type"},
      // Digits outside the base.
      {.digits = "0b102", .message = "invalid digit found in string"},
      {.digits = "0o78", .message = "invalid digit found in string"},
      {.digits = "12+3", .message = "invalid digit found in string"},
      {.digits = "0x", .message = "cannot parse integer from empty string"},
      {.digits = "_", .message = "cannot parse integer from empty string"},
  };
  for (const IntegerCase& c : cases) {
    // Names the row in a failure; the sign is included because some rows differ only in it.
    SCOPED_TRACE(std::string(c.negative ? "-" : "") + std::string(c.digits));
    Result<i128> result = evaluate_integer_literal(
        integer_literal(cx, c.digits, c.negative, c.suffix), c.target);
    if (c.message.empty()) {
      // The result is dereferenced next, so a failure here has to leave the test; the rows after
      // it are then not run.
      ASSERT_TRUE(result.ok()) << result.error().message;
      // C++ has no 128-bit integer literals, so the expected values are written as text. This
      // makes the check depend on `decimal_text` too, which has its own test below.
      EXPECT_EQ(decimal_text(*result), c.value);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().message, c.message);
    }
  }
}

TEST(LiteralIntegers, ErrorsSpanFromTheMinusSignToTheLiteral) {
  ExpansionContext cx;
  // An unsigned target refuses the minus sign, and the error must cover both tokens, from the sign
  // to the digits.
  Result<i128> negative = evaluate_integer_literal(
      integer_literal(cx, "7", /*negative=*/true), IntegerTarget::U32);
  ASSERT_FALSE(negative.ok());
  EXPECT_EQ(negative.error().first, kMinusSpan);
  EXPECT_EQ(negative.error().last, kLiteralSpan);

  // Without a sign both ends are the literal's own span. The value is 2^32, the first that does
  // not fit the target.
  Result<i128> large = evaluate_integer_literal(
      integer_literal(cx, "4294967296", /*negative=*/false),
      IntegerTarget::U32);
  ASSERT_FALSE(large.ok());
  EXPECT_EQ(large.error().first, kLiteralSpan);
  EXPECT_EQ(large.error().last, kLiteralSpan);
}

TEST(LiteralIntegers, DecimalText) {
  EXPECT_EQ(decimal_text(i128{0}), "0");
  EXPECT_EQ(decimal_text(i128{-1}), "-1");
  EXPECT_EQ(decimal_text(i128{4294967296}), "4294967296");
  EXPECT_EQ(decimal_text(kI128Max), "170141183460469231731687303715884105727");
  // The minimum has no positive counterpart in `i128`, so negating it before writing the digits
  // would overflow. The integer table cannot reach this value, since it expects -2^127 to be
  // refused.
  EXPECT_EQ(decimal_text(kI128Min), "-170141183460469231731687303715884105728");
  EXPECT_EQ(decimal_text(u128{0}), "0");
  // Needs the unsigned reading: the same bits taken as `i128` would be -1.
  EXPECT_EQ(decimal_text(kU128Max), "340282366920938463463374607431768211455");
}

// ---------------------------------------------------------------------------
// Strings

struct StringCase {
  std::string_view source;
  // An empty text and no value are different answers: `""` is a valid literal whose value is
  // empty, while an unterminated one has no value.
  std::optional<std::string_view> value;  // nothing: not a valid string
};

TEST(LiteralStrings, ValuesWithEveryEscape) {
  using namespace std::string_view_literals;
  // Values that contain a NUL need the `sv` suffix, since a view made from a plain pointer ends at
  // the first NUL. A backslash before a line break drops the break and the whitespace after it, so
  // both sides join to `ab`. A CR LF pair reads as LF, even in a raw string, but a lone CR makes
  // the literal invalid. `\x` stops at 7F, so `\x80` is refused.
  const StringCase cases[] = {
      {.source = R"("plain")", .value = "plain"},
      {.source = R"("\n\r\t\\\0\'\"")", .value = "\n\r\t\\\0'\""sv},
      {.source = R"("\x00\x41\x7F")", .value = "\0A\x7F"sv},
      {.source = R"("\u{0}\u{e9}\u{1_F6_00}\u{10FFFF}")",
       .value = "\0é\U0001F600\U0010FFFF"sv},
      {.source = "\"a\\\n   \t b\"", .value = "ab"},
      {.source = "\"a\\\n\n  b\"", .value = "ab"},
      {.source = "\"a\\\r\n  b\"", .value = "ab"},
      {.source = "\"line\r\nfeed\"", .value = "line\nfeed"},
      {.source = "\"tab\tand\nnewline\"", .value = "tab\tand\nnewline"},
      {.source = R"("日本 😀")", .value = "日本 😀"},
      {.source = R"("a"suffix)", .value = "a"},
      {.source = R"("")", .value = ""},
      // Raw strings are taken as written.
      {.source = R"(r"a\nb")", .value = R"(a\nb)"},
      {.source = R"(r#"a "b" c"#)", .value = R"(a "b" c)"},
      {.source = R"(r##"x"#y"##)", .value = R"(x"#y)"},
      {.source = R"(r#""#x)", .value = ""},
      {.source = "r\"a\r\nb\"", .value = "a\nb"},
      // No string, or no valid one.
      {.source = R"("\q")", .value = std::nullopt},
      {.source = R"("\x80")", .value = std::nullopt},
      {.source = R"("\u{D800}")", .value = std::nullopt},
      {.source = R"("\u{110000}")", .value = std::nullopt},
      {.source = "\"a\rb\"", .value = std::nullopt},
      {.source = R"("abc)", .value = std::nullopt},
      {.source = R"("a" )", .value = std::nullopt},
      {.source = R"("a"_)", .value = std::nullopt},
      {.source = R"(b"bytes")", .value = std::nullopt},
      {.source = R"(c"c")", .value = std::nullopt},
      {.source = R"(br"raw")", .value = std::nullopt},
      {.source = R"('c')", .value = std::nullopt},
      {.source = "1", .value = std::nullopt},
      {.source = "", .value = std::nullopt},
      {.source = "\"\xff\"", .value = std::nullopt},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.source);
    std::optional<std::string> value = string_literal_value(c.source);
    // Once both sides agree on having a value, testing `value` alone is enough to dereference
    // both.
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (value) {
      EXPECT_EQ(*value, *c.value);
    }
  }
}

TEST(LiteralStrings, StringLiteralFromToken) {
  // A raw string with hashes and a suffix: the backslash must survive in the value, and the suffix
  // starts only after the closing hash.
  const Token token = make_literal_token(R"(r#"a\b"#sfx)", kLiteralSpan);
  std::optional<StringLiteral> literal = string_literal_from_token(token);
  ASSERT_TRUE(literal.has_value());
  EXPECT_EQ(literal->value, R"(a\b)");
  EXPECT_EQ(literal->suffix, "sfx");
  EXPECT_EQ(literal_suffix(*literal), "sfx");
  EXPECT_EQ(literal->span, kLiteralSpan);
  ASSERT_EQ(literal->tokens.size(), 1u);
  // The token keeps the text as written, with its prefix, hashes and suffix, not the decoded
  // value.
  EXPECT_EQ(literal->tokens[0].text, token.text);

  EXPECT_FALSE(
      string_literal_from_token(make_literal_token(R"(b"x")", kLiteralSpan)));
  EXPECT_FALSE(
      string_literal_from_token(make_literal_token("1", kLiteralSpan)));
  // This text would read as a string, but the token is an identifier, so the token's kind has to
  // be checked as well as its text.
  EXPECT_FALSE(string_literal_from_token(
      make_identifier_token("\"x\"", false, kLiteralSpan)));
}

TEST(LiteralBytes, ByteLiteralValues) {
  const struct {
    std::string_view source;
    // Wider than the `uint8_t` result, which is promoted for the comparison, so 255 compares as
    // 255.
    std::optional<int> value;
  } cases[] = {
      {"b'A'", 65},
      {"b'\\xff'", 255},
      {"b'\\x00'", 0},
      {"b'\\''", 39},
      {"b'\"'", 34},
      {"b'\\\\'", 92},
      {"b'\\n'", 10},
      {"b'\\r'", 13},
      {"b'\\t'", 9},
      {"b'\\0'", 0},
      {"b'a'x", 97},
      {"b'é'", std::nullopt},
      {"b'\\u{41}'", std::nullopt},
      {"b''", std::nullopt},
      {"b'ab'", std::nullopt},
      {"'a'", std::nullopt},
      {"b\"a\"", std::nullopt},
      {"b'\\q'", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    std::optional<uint8_t> value = byte_literal_value(c.source);
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (value) {
      EXPECT_EQ(*value, *c.value);
    }
  }
}

TEST(LiteralClassify, KindsOfWholeTexts) {
  // The base decides how letters are read: in `1f64` the `f64` is a suffix and makes a float, but
  // after `0x` the same characters are hex digits, so `0x1f64` is an integer. Text left over after
  // a literal, like the second hash in `r#"a"##`, makes the whole text invalid.
  const struct {
    std::string_view source;
    LiteralKind kind;
  } cases[] = {
      {"0x10u8", LiteralKind::Integer},
      {"1f64", LiteralKind::Float},
      {"0x1f64", LiteralKind::Integer},
      {"1.", LiteralKind::Float},
      {"'a'", LiteralKind::Char},
      {"b'a'", LiteralKind::Byte},
      {"\"s\"", LiteralKind::String},
      {"b\"s\"", LiteralKind::ByteString},
      {"c\"s\"", LiteralKind::CString},
      {"r\"s\"", LiteralKind::RawString},
      {"br#\"s\"#", LiteralKind::RawByteString},
      {"cr\"s\"", LiteralKind::RawCString},
      // Not exactly one valid literal.
      {"", LiteralKind::Invalid},
      {"x", LiteralKind::Invalid},
      {"r#x", LiteralKind::Invalid},
      {"-1", LiteralKind::Invalid},
      {"1 2", LiteralKind::Invalid},
      {"1..2", LiteralKind::Invalid},
      {"'a", LiteralKind::Invalid},
      {"\"a", LiteralKind::Invalid},
      {"0x", LiteralKind::Invalid},
      {"0b102", LiteralKind::Invalid},
      {"'\\q'", LiteralKind::Invalid},
      {"r#\"a\"##", LiteralKind::Invalid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_literal(c.source), c.kind) << c.source;
  }
  EXPECT_EQ(literal_suffix("1.0f32"), "f32");
  EXPECT_EQ(literal_suffix("b'a'x"), "x");
  EXPECT_EQ(literal_suffix("r#\"a\"#é"), "é");
  // The F is a hex digit here, not a suffix.
  EXPECT_EQ(literal_suffix("0x1F"), "");
  // An empty answer therefore does not tell a literal without a suffix from text that is no
  // literal; `classify_literal` does.
  EXPECT_EQ(literal_suffix("not a literal"), "");
}

// ---------------------------------------------------------------------------
// Writing strings

struct DebugCase {
  std::string_view value;
  // Includes the surrounding quotes, which are part of the notation.
  std::string_view expected;
};

TEST(LiteralDebugString, RustsDebugNotation) {
  using namespace std::string_view_literals;
  const DebugCase cases[] = {
      {.value = "", .expected = R"("")"},
      {.value = "a::b", .expected = R"("a::b")"},
      {.value = "a b", .expected = R"("a b")"},
      {.value = "\"q\" 'single' \\", .expected = R"("\"q\" 'single' \\")"},
      {.value = "\t\r\n\0"sv, .expected = R"("\t\r\n\0")"},
      {.value = "\x01\x1b\x7f", .expected = R"("\u{1}\u{1b}\u{7f}")"},
      // Separators other than the space, format and private-use
      // characters, and unassigned code points.
      {.value = "\u00a0\u2028\u2029\u3000",
       .expected = R"("\u{a0}\u{2028}\u{2029}\u{3000}")"},
      {.value = "\u00ad\u200d\ufeff",
       .expected = R"("\u{ad}\u{200d}\u{feff}")"},
      {.value = "\ue000\U0010FFFD", .expected = R"("\u{e000}\u{10fffd}")"},
      {.value = "\u0378\U000E0080", .expected = R"("\u{378}\u{e0080}")"},
      // Combining marks are escaped wherever they stand.
      {.value = "\u0301a", .expected = R"("\u{301}a")"},
      {.value = "e\u0301", .expected = R"("e\u{301}")"},
      {.value = "é 日本 😀 ß", .expected = R"("é 日本 😀 ß")"},
      // Bytes that are no UTF-8 read as the replacement character.
      {.value = "a\xffz", .expected = "\"a\uFFFDz\""},
  };
  for (const DebugCase& c : cases) {
    EXPECT_EQ(rust_debug_string(c.value), c.expected) << c.expected;
  }
}

TEST(LiteralDebugString, StringLiteralTokensReadBackToTheirValue) {
  ExpansionContext cx;
  using namespace std::string_view_literals;
  for (std::string_view value :
       {""sv, "plain"sv, "derive(Pod) was applied to a type with padding"sv,
        "\"quoted\" \\ back"sv, "\t\r\n\0\x1b\x7f"sv, "'"sv,
        "\u00a0\u2028\u0301\ue000 é 😀"sv, "Failed to parse path: \"a b\""sv}) {
    SCOPED_TRACE(value);
    const Token token = make_string_literal_token(cx, value, kLiteralSpan);
    EXPECT_TRUE(token.is_literal());
    EXPECT_EQ(token.span, kLiteralSpan);
    EXPECT_EQ(classify_literal(token.text), LiteralKind::String);
    EXPECT_EQ(string_literal_value(token.text), std::string(value));
    // Lexing the text again must give exactly one token; a quote left unescaped inside the value
    // would end the literal early.
    Result<TokenList> relexed = lex_with_span(cx, token.text, kLiteralSpan);
    ASSERT_TRUE(relexed.ok());
    EXPECT_EQ(relexed->size(), 1u);
  }
}

}  // namespace
}  // namespace flatcast_derive
