// Literal values: integers evaluated from their digits, decimal text, new
// string literal tokens, and strings in Rust's debug notation. Scanning a
// literal's source text is in literal_scan.cpp.
#include "syntax/literal.hpp"

#include <string>
#include <utility>

#include "syntax/expansion_context.hpp"
#include "syntax/unicode_tables.hpp"

namespace flatcast_derive {

namespace {

// The wording matches Rust's own integer parsing errors, so a bad literal reads like a failed
// `str::parse`.
constexpr std::string_view kNumberTooLarge =
    "number too large to fit in target type";
constexpr std::string_view kInvalidDigit = "invalid digit found in string";
constexpr std::string_view kEmptyInteger =
    "cannot parse integer from empty string";

// Whether an identifier (a literal's suffix) begins at `pos`.
bool identifier_starts_at(std::string_view text, size_t pos) {
  // A length of 0 marks a failed decode, so it is tested before the value is used.
  const DecodedChar c = decode_utf8(text, pos);
  return c.length != 0 && is_identifier_start(c.value);
}

// Appends `value` escaped as the body of a string literal, the way Rust's
// debug notation writes it. Bytes that are no valid UTF-8 become U+FFFD.
void append_escaped(std::string& out, std::string_view value,
                    bool escape_single_quote) {
  for (size_t pos = 0; pos < value.size();) {
    DecodedChar d = decode_utf8(value, pos);
    // A malformed byte is replaced and stepped over singly, so the loop moves on and two stray
    // bytes give two U+FFFD.
    char32_t c = d.length == 0 ? 0xFFFD : d.value;
    size_t length = d.length == 0 ? 1 : d.length;
    switch (c) {
      case '\0':
        // Rust has no octal escapes, so `\0` stays unambiguous even when a digit follows.
        out += "\\0";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\'':
        out += escape_single_quote ? "\\'" : "'";
        break;
      default:
        // A combining mark such as U+0301 would attach itself to the character or quote before it,
        // so it is escaped even if printable.
        if (is_grapheme_extend(c) || !is_printable(c)) {
          append_unicode_escape(out, c);
        } else {
          append_utf8(out, c);
        }
        break;
    }
    pos += length;
  }
}

}  // namespace

std::optional<StringLiteral> string_literal_from_token(const Token& token) {
  if (!token.is_literal()) return std::nullopt;
  // Character, byte, C string and malformed literals drop out here, because the value reader
  // accepts only well-formed plain and raw strings.
  std::optional<std::string> value = string_literal_value(token.text);
  if (!value) return std::nullopt;
  StringLiteral literal;
  literal.value = std::move(*value);
  literal.suffix = literal_suffix(token.text);
  literal.span = token.span;
  literal.tokens.push(token);
  return literal;
}

Result<i128> evaluate_integer_literal(const IntegerLiteral& literal,
                                      IntegerTarget target) {
  // Errors carry two spans, the first token's and the literal's own; without tokens both are the
  // literal's.
  const SourceSpan first =
      literal.tokens.empty() ? literal.span : literal.tokens.front().span;
  const auto error = [&](std::string_view message) {
    return DeriveError{std::string(message), first, literal.span};
  };
  // An unsigned type takes no sign at all, not even `-0`.
  if (literal.negative && target == IntegerTarget::U32) {
    return error(kInvalidDigit);
  }

  std::string_view digits = literal.digits;
  unsigned base = 10;
  // Only lower-case prefixes count. After `0x` is removed nothing may be left, which the empty
  // check below catches.
  if (digits.size() >= 2 && digits[0] == '0' &&
      (digits[1] == 'x' || digits[1] == 'o' || digits[1] == 'b')) {
    base = digits[1] == 'x' ? 16 : digits[1] == 'o' ? 8 : 2;
    digits.remove_prefix(2);
  }
  const u128 limit =
      target == IntegerTarget::U32 ? u128{0xFFFFFFFFu} : (u128{1} << 127) - 1;
  u128 value = 0;
  bool any_digit = false;
  for (size_t i = 0; i < digits.size(); ++i) {
    const char c = digits[i];
    if (c == '_') continue;
    const int digit = base == 16
                          ? hex_digit_value(static_cast<unsigned char>(c))
                      : (c >= '0' && c <= '9') ? c - '0'
                                               : -1;
    if (digit < 0) {
      // The digits end where a suffix begins (`300u8` written as one text).
      if (any_digit && identifier_starts_at(digits, i)) break;
      return error(kInvalidDigit);
    }
    // Catches decimal digits outside a smaller base, such as the 8 in `0o8`.
    if (static_cast<unsigned>(digit) >= base) return error(kInvalidDigit);
    any_digit = true;
    // Testing before multiplying keeps the arithmetic from wrapping. For U32 and 4294967295, the
    // last step compares 429496729 with (4294967295 - 5) / 10 = 429496729 and passes; a final 6
    // gives 429496728 and fails.
    if (value > (limit - static_cast<unsigned>(digit)) / base) {
      return error(kNumberTooLarge);
    }
    value = value * base + static_cast<unsigned>(digit);
  }
  // Reached by empty text and by underscores alone, since those are skipped without counting as
  // digits.
  if (!any_digit) return error(kEmptyInteger);
  // The limit is at most 2^127 - 1, so neither this cast nor the negation can overflow.
  const i128 magnitude = static_cast<i128>(value);
  return literal.negative ? -magnitude : magnitude;
}

std::string decimal_text(u128 value) {
  // The largest u128 has 39 decimal digits, so 40 places suffice without a terminator.
  char digits[40];
  int n = 0;
  // Digits come out lowest first and are reversed below; testing at the end makes zero yield `0`.
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  std::string out;
  out.reserve(static_cast<size_t>(n));
  while (n > 0) out += digits[--n];
  return out;
}

std::string decimal_text(i128 value) {
  if (value >= 0) return decimal_text(static_cast<u128>(value));
  // Negating in unsigned arithmetic also covers -2^127.
  return "-" + decimal_text(u128{0} - static_cast<u128>(value));
}

Token make_string_literal_token(ExpansionContext& cx, std::string_view value,
                                SourceSpan span) {
  // The escaped string is a temporary, so its text goes into the context's store before the token
  // is built on it.
  return make_literal_token(cx.text(rust_debug_string(value)), span);
}

std::string rust_debug_string(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  append_escaped(out, value, /*escape_single_quote=*/false);
  out += '"';
  return out;
}

std::string doc_comment_literal_text(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  // Here `it's` becomes `"it\'s"`, where rust_debug_string leaves the quote bare.
  append_escaped(out, value, /*escape_single_quote=*/true);
  out += '"';
  return out;
}

}  // namespace flatcast_derive
