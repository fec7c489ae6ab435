// Scanning the source text of literals as the compiler's lexer does: where a
// literal ends, what kind it is, whether its body is well formed, and the
// value of a string or byte literal, read by the same body reader that checks
// it. Integer values, encoding and debug strings are in literal.cpp.
#include <string>
#include <utility>

#include "syntax/literal.hpp"
#include "syntax/unicode_tables.hpp"

namespace flatcast_derive {

namespace {

// ---------------------------------------------------------------------------
// Messages

constexpr std::string_view kNoDigits = "no valid digits found for number";
constexpr std::string_view kEmptyExponent =
    "expected at least one digit in exponent";
constexpr std::string_view kUnterminatedChar = "unterminated character literal";
constexpr std::string_view kUnterminatedByte = "unterminated byte constant";
constexpr std::string_view kUnterminatedString =
    "unterminated double quote string";
constexpr std::string_view kUnterminatedByteString =
    "unterminated double quote byte string";
constexpr std::string_view kUnterminatedCString = "unterminated C string";
constexpr std::string_view kUnterminatedRawString = "unterminated raw string";
constexpr std::string_view kEmptyChar = "empty character literal";
constexpr std::string_view kManyChars =
    "character literal may only contain one codepoint";
constexpr std::string_view kBareCrString =
    "bare CR not allowed in string, use `\\r` instead";
constexpr std::string_view kBareCrRawString =
    "bare CR not allowed in raw string";
constexpr std::string_view kNulInCString =
    "null characters in C string literals are not supported";
constexpr std::string_view kNonAsciiByte =
    "non-ASCII character in byte literal";
constexpr std::string_view kNonAsciiByteString =
    "non-ASCII character in byte string literal";
constexpr std::string_view kNonAsciiRawByteString =
    "non-ASCII character in raw byte string literal";
constexpr std::string_view kHexEscapeTooShort =
    "numeric character escape is too short";
constexpr std::string_view kHexEscapeOutOfRange = "out of range hex escape";
constexpr std::string_view kUnicodeNoBrace =
    "incorrect unicode escape sequence";
constexpr std::string_view kUnicodeUnterminated = "unterminated unicode escape";
constexpr std::string_view kUnicodeEmpty = "empty unicode escape";
constexpr std::string_view kUnicodeLeadingUnderscore =
    "invalid start of unicode escape: `_`";
constexpr std::string_view kUnicodeOverlong = "overlong unicode escape";
// Out of range (above 10FFFF) or a surrogate.
constexpr std::string_view kUnicodeInvalid = "invalid unicode character escape";
constexpr std::string_view kUnicodeInByte = "unicode escape in byte string";
constexpr std::string_view kLiteralNotUtf8 = "literal is not valid UTF-8";
constexpr std::string_view kUnderscoreSuffix =
    "underscore literal suffix is not allowed";

// ---------------------------------------------------------------------------
// Characters

// The character at `pos`, or kNoCodePoint at the end. A byte that begins no
// valid UTF-8 sequence reads as a one-byte character U+FFFD, so scanning moves
// on; the checks of the literal's body report it.
DecodedChar literal_char_at(std::string_view text, size_t pos) {
  if (pos >= text.size()) return {kNoCodePoint, 0};
  DecodedChar c = decode_utf8(text, pos);
  if (c.length == 0) return {0xFFFD, 1};
  return c;
}

bool is_decimal_digit(char32_t c) { return c >= '0' && c <= '9'; }

// ---------------------------------------------------------------------------
// Bodies of quoted literals

enum class QuoteMode : uint8_t { Char, Byte, Str, ByteStr, CStr };

bool is_byte_mode(QuoteMode mode) {
  return mode == QuoteMode::Byte || mode == QuoteMode::ByteStr;
}

struct Fault {
  std::string message;
  size_t begin = 0;
  size_t end = 0;
};

// The result of reading a quoted body: its fault, if any, and for the
// single-character modes the one value.
struct BodyResult {
  std::optional<Fault> fault;
  char32_t single = 0;
};

Fault make_fault(std::string_view message, size_t begin, size_t end) {
  return Fault{std::string(message), begin, end};
}

// Appends one unit of a literal's value: a character of a string (UTF-8) or
// a byte of a byte or C string.
void emit_unit(std::string* out, QuoteMode mode, char32_t unit, bool is_byte) {
  if (out == nullptr) return;
  if (is_byte || is_byte_mode(mode)) {
    *out += static_cast<char>(unit);
  } else {
    append_utf8(*out, unit);
  }
}

// Reads one escape sequence starting at the backslash at `pos`. On success
// stores the unit and whether it is a byte (a `\x` escape of a byte or C
// string) and returns the index after the escape; a line continuation gives
// no unit (`unit` is kNoCodePoint).
size_t read_escape(std::string_view body, size_t pos, QuoteMode mode,
                   char32_t& unit, bool& is_byte, std::optional<Fault>& fault) {
  is_byte = false;
  DecodedChar e = literal_char_at(body, pos + 1);
  size_t next = pos + 1 + e.length;
  switch (e.value) {
    case 'n':
      unit = '\n';
      return next;
    case 'r':
      unit = '\r';
      return next;
    case 't':
      unit = '\t';
      return next;
    case '\\':
      unit = '\\';
      return next;
    case '\'':
      unit = '\'';
      return next;
    case '"':
      unit = '"';
      return next;
    case '0':
      if (mode == QuoteMode::CStr) {
        fault = make_fault(kNulInCString, pos, next);
        return next;
      }
      unit = 0;
      return next;
    case 'x': {
      int value = 0;
      size_t p = next;
      for (int i = 0; i < 2; ++i) {
        DecodedChar h = literal_char_at(body, p);
        if (h.value == kNoCodePoint) {
          fault = make_fault(kHexEscapeTooShort, pos, p);
          return p;
        }
        int digit = hex_digit_value(h.value);
        if (digit < 0) {
          fault =
              make_fault("invalid character in numeric character escape: `" +
                             shown_char(h.value) + "`",
                         p, p + h.length);
          return p;
        }
        value = value * 16 + digit;
        p += h.length;
      }
      if ((mode == QuoteMode::Char || mode == QuoteMode::Str) && value > 0x7F) {
        fault = make_fault(kHexEscapeOutOfRange, pos, p);
        return p;
      }
      if (mode == QuoteMode::CStr && value == 0) {
        fault = make_fault(kNulInCString, pos, p);
        return p;
      }
      unit = static_cast<char32_t>(value);
      is_byte = mode != QuoteMode::Char && mode != QuoteMode::Str;
      return p;
    }
    case 'u': {
      size_t p = next;
      if (literal_char_at(body, p).value != '{') {
        fault = make_fault(kUnicodeNoBrace, pos, p);
        return p;
      }
      ++p;
      uint32_t value = 0;
      int digits = 0;
      for (;;) {
        DecodedChar h = literal_char_at(body, p);
        if (h.value == kNoCodePoint) {
          fault = make_fault(kUnicodeUnterminated, pos, p);
          return p;
        }
        if (h.value == '}') {
          ++p;
          break;
        }
        if (h.value == '_') {
          if (digits == 0) {
            fault = make_fault(kUnicodeLeadingUnderscore, p, p + 1);
            return p;
          }
          ++p;
          continue;
        }
        int digit = hex_digit_value(h.value);
        if (digit < 0) {
          fault = make_fault("invalid character in unicode escape: `" +
                                 shown_char(h.value) + "`",
                             p, p + h.length);
          return p;
        }
        // Past six digits the value is wrong anyway; stop growing it.
        if (++digits <= 6) value = value * 16 + static_cast<uint32_t>(digit);
        p += h.length;
      }
      if (digits == 0) {
        fault = make_fault(kUnicodeEmpty, pos, p);
        return p;
      }
      if (digits > 6) {
        fault = make_fault(kUnicodeOverlong, pos, p);
        return p;
      }
      if (is_byte_mode(mode)) {
        fault = make_fault(kUnicodeInByte, pos, p);
        return p;
      }
      if (value > 0x10FFFF) {
        fault = make_fault(kUnicodeInvalid, pos, p);
        return p;
      }
      if (value >= 0xD800 && value <= 0xDFFF) {
        fault = make_fault(kUnicodeInvalid, pos, p);
        return p;
      }
      if (mode == QuoteMode::CStr && value == 0) {
        fault = make_fault(kNulInCString, pos, p);
        return p;
      }
      unit = value;
      return p;
    }
    case '\r':
    case '\n': {
      // A line continuation (CR LF counts as a line feed): the line break and
      // the whitespace after it are no part of the value.
      bool is_continuation =
          mode != QuoteMode::Char && mode != QuoteMode::Byte &&
          (e.value == '\n' || literal_char_at(body, next).value == '\n');
      if (is_continuation) {
        size_t p = next;
        while (p < body.size() && (body[p] == ' ' || body[p] == '\t' ||
                                   body[p] == '\n' || body[p] == '\r')) {
          ++p;
        }
        unit = kNoCodePoint;
        return p;
      }
      break;
    }
    case kNoCodePoint:
      fault = make_fault("unknown character escape: `\\`", pos, pos + 1);
      return next;
    default:
      break;
  }
  fault = make_fault("unknown character escape: `" + shown_char(e.value) + "`",
                     pos, next);
  return next;
}

// Reads the body of a quoted literal (the text between its quotes), checking
// it the way the compiler does. Appends the value to `out` when given.
BodyResult read_quoted_body(std::string_view body, QuoteMode mode,
                            std::string* out) {
  BodyResult result;
  const bool single = mode == QuoteMode::Char || mode == QuoteMode::Byte;
  size_t units = 0;
  size_t pos = 0;
  while (pos < body.size()) {
    if (single && units == 1) {
      result.fault = make_fault(kManyChars, 0, body.size());
      return result;
    }
    const size_t start = pos;
    DecodedChar d = decode_utf8(body, pos);
    if (d.length == 0) {
      result.fault = make_fault(kLiteralNotUtf8, pos, pos + 1);
      return result;
    }
    char32_t c = d.value;
    char32_t unit = c;
    bool is_byte = false;
    if (c == '\\') {
      pos = read_escape(body, pos, mode, unit, is_byte, result.fault);
      if (result.fault) return result;
      if (unit == kNoCodePoint) continue;  // a line continuation
    } else {
      pos += d.length;
      if (c == '\r') {
        if (!single && pos < body.size() && body[pos] == '\n') {
          // CR LF is a line feed, as the compiler reads source files.
          unit = '\n';
          ++pos;
        } else {
          result.fault = make_fault(
              single ? (mode == QuoteMode::Char
                            ? "character constant must be escaped: `\\r`"
                            : "byte constant must be escaped: `\\r`")
                     : kBareCrString,
              start, pos);
          return result;
        }
      } else if (single && (c == '\n' || c == '\t' || c == '\'')) {
        std::string message = mode == QuoteMode::Char
                                  ? "character constant must be escaped: `"
                                  : "byte constant must be escaped: `";
        message += shown_char(c);
        message += '`';
        result.fault = make_fault(message, start, pos);
        return result;
      } else if (is_byte_mode(mode) && c >= 0x80) {
        result.fault = make_fault(
            mode == QuoteMode::Byte ? kNonAsciiByte : kNonAsciiByteString,
            start, pos);
        return result;
      } else if (mode == QuoteMode::CStr && c == 0) {
        result.fault = make_fault(kNulInCString, start, pos);
        return result;
      }
    }
    ++units;
    result.single = unit;
    emit_unit(out, mode, unit, is_byte);
  }
  if (single && units == 0) {
    result.fault = make_fault(kEmptyChar, 0, 0);
  }
  return result;
}

// Checks the body of a raw string, and appends it to `out` when given (CR LF
// read as a line feed).
std::optional<Fault> read_raw_body(std::string_view body, LiteralKind kind,
                                   std::string* out) {
  for (size_t pos = 0; pos < body.size();) {
    DecodedChar d = decode_utf8(body, pos);
    if (d.length == 0) return make_fault(kLiteralNotUtf8, pos, pos + 1);
    if (d.value == '\r') {
      if (pos + 1 >= body.size() || body[pos + 1] != '\n') {
        return make_fault(kBareCrRawString, pos, pos + 1);
      }
      ++pos;  // the CR of CR LF
      continue;
    }
    if (kind == LiteralKind::RawByteString && d.value >= 0x80) {
      return make_fault(kNonAsciiRawByteString, pos, pos + d.length);
    }
    if (kind == LiteralKind::RawCString && d.value == 0) {
      return make_fault(kNulInCString, pos, pos + 1);
    }
    if (out != nullptr) out->append(body.substr(pos, d.length));
    pos += d.length;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Scanning

class LiteralScanner {
 public:
  explicit LiteralScanner(std::string_view text) : text_(text) {}

  ScannedLiteral scan() {
    DecodedChar c = literal_char_at(text_, 0);
    switch (c.value) {
      case '"':
        return double_quoted(0, LiteralKind::String);
      case '\'':
        return single_quoted(0, LiteralKind::Char);
      case 'b':
        switch (at(1)) {
          case '\'':
            return single_quoted(1, LiteralKind::Byte);
          case '"':
            return double_quoted(1, LiteralKind::ByteString);
          case 'r':
            if (at(2) == '"' || at(2) == '#') {
              return raw(2, LiteralKind::RawByteString);
            }
            return {};
          default:
            return {};
        }
      case 'c':
        switch (at(1)) {
          case '"':
            return double_quoted(1, LiteralKind::CString);
          case 'r':
            if (at(2) == '"' || at(2) == '#') {
              return raw(2, LiteralKind::RawCString);
            }
            return {};
          default:
            return {};
        }
      case 'r':
        if (at(1) == '"') return raw(1, LiteralKind::RawString);
        if (at(1) == '#') {
          if (is_identifier_start(literal_char_at(text_, 2).value))
            return {};  // r#x
          return raw(1, LiteralKind::RawString);
        }
        return {};
      default:
        if (is_decimal_digit(c.value)) return number();
        return {};
    }
  }

 private:
  char32_t at(size_t pos) const {
    return pos < text_.size() ? static_cast<unsigned char>(text_[pos])
                              : kNoCodePoint;
  }

  // Eats an identifier at `pos` when one begins there; returns where it ends.
  size_t eat_identifier(size_t pos) const {
    DecodedChar c = literal_char_at(text_, pos);
    if (!is_identifier_start(c.value)) return pos;
    pos += c.length;
    for (;;) {
      c = literal_char_at(text_, pos);
      if (!is_identifier_continue(c.value)) return pos;
      pos += c.length;
    }
  }

  ScannedLiteral finish(LiteralKind kind, size_t body_end) const {
    ScannedLiteral out;
    out.kind = kind;
    out.suffix_begin = body_end;
    out.end = eat_identifier(body_end);
    if (out.end == body_end + 1 && text_[body_end] == '_') {
      out.fault = kUnderscoreSuffix;
      out.fault_begin = body_end;
      out.fault_end = out.end;
    }
    return out;
  }

  static ScannedLiteral fail(ScannedLiteral out, std::string_view message,
                             size_t begin, size_t end) {
    out.fault = message;
    out.fault_begin = begin;
    out.fault_end = end;
    return out;
  }

  static ScannedLiteral fail_body(ScannedLiteral out, const Fault& fault,
                                  size_t body_begin) {
    return fail(std::move(out), fault.message, body_begin + fault.begin,
                body_begin + fault.end);
  }

  // A character or byte literal whose quote is at `quote`.
  ScannedLiteral single_quoted(size_t quote, LiteralKind kind) const {
    const size_t begin = quote + 1;
    DecodedChar first = literal_char_at(text_, begin);
    DecodedChar second = literal_char_at(text_, begin + first.length);
    size_t pos = begin;
    bool terminated = false;
    if (first.value != kNoCodePoint && second.value == '\'' &&
        first.value != '\\') {
      // The common one-character literal.
      pos = begin + first.length + 1;
      terminated = true;
    } else {
      for (;;) {
        DecodedChar c = literal_char_at(text_, pos);
        if (c.value == '\'') {
          ++pos;
          terminated = true;
          break;
        }
        // A `/` probably starts a comment, and a line break without a quote
        // right after it ends the attempt: the literal is unterminated.
        if (c.value == kNoCodePoint || c.value == '/') break;
        if (c.value == '\n' && literal_char_at(text_, pos + 1).value != '\'')
          break;
        pos += c.length;
        if (c.value == '\\') pos += literal_char_at(text_, pos).length;
      }
    }
    ScannedLiteral out = finish(kind, pos);
    if (!terminated) {
      out.suffix_begin = out.end = pos;
      return fail(
          std::move(out),
          kind == LiteralKind::Char ? kUnterminatedChar : kUnterminatedByte, 0,
          pos);
    }
    BodyResult body = read_quoted_body(
        text_.substr(begin, pos - 1 - begin),
        kind == LiteralKind::Char ? QuoteMode::Char : QuoteMode::Byte, nullptr);
    if (body.fault) {
      // An empty literal has no body to point at; point at its quotes.
      if (body.fault->begin == body.fault->end) {
        return fail(std::move(out), body.fault->message, 0, pos);
      }
      return fail_body(std::move(out), *body.fault, begin);
    }
    return out;
  }

  // A string, byte string or C string whose quote is at `quote`.
  ScannedLiteral double_quoted(size_t quote, LiteralKind kind) const {
    const size_t begin = quote + 1;
    size_t pos = begin;
    bool terminated = false;
    while (pos < text_.size()) {
      char c = text_[pos++];
      if (c == '"') {
        terminated = true;
        break;
      }
      if (c == '\\' && pos < text_.size() &&
          (text_[pos] == '\\' || text_[pos] == '"')) {
        ++pos;
      }
    }
    ScannedLiteral out = finish(kind, pos);
    if (!terminated) {
      out.suffix_begin = out.end = pos;
      std::string_view message =
          kind == LiteralKind::String       ? kUnterminatedString
          : kind == LiteralKind::ByteString ? kUnterminatedByteString
                                            : kUnterminatedCString;
      return fail(std::move(out), message, 0, pos);
    }
    QuoteMode mode = kind == LiteralKind::String       ? QuoteMode::Str
                     : kind == LiteralKind::ByteString ? QuoteMode::ByteStr
                                                       : QuoteMode::CStr;
    BodyResult body =
        read_quoted_body(text_.substr(begin, pos - 1 - begin), mode, nullptr);
    if (body.fault) return fail_body(std::move(out), *body.fault, begin);
    return out;
  }

  // A raw string of any kind; `hashes` is where its `#`s or quote begin.
  ScannedLiteral raw(size_t hashes, LiteralKind kind) const {
    size_t pos = hashes;
    while (pos < text_.size() && text_[pos] == '#') ++pos;
    const size_t count = pos - hashes;
    ScannedLiteral out;
    out.kind = kind;
    DecodedChar quote = literal_char_at(text_, pos);
    if (quote.value != '"') {
      out.suffix_begin = out.end = pos;
      if (quote.value == kNoCodePoint) {
        return fail(std::move(out), kUnterminatedRawString, 0, pos);
      }
      return fail(std::move(out),
                  "found invalid character; only `#` is allowed in raw string "
                  "delimitation: " +
                      shown_char(quote.value),
                  pos, pos + quote.length);
    }
    const size_t begin = pos + 1;
    pos = begin;
    for (;;) {
      size_t close = text_.find('"', pos);
      if (close == std::string_view::npos) {
        out.suffix_begin = out.end = text_.size();
        return fail(std::move(out), kUnterminatedRawString, 0, text_.size());
      }
      // Only as many `#` as opened close the string; more are not eaten.
      size_t p = close + 1;
      while (p < text_.size() && p - (close + 1) < count && text_[p] == '#')
        ++p;
      if (p - (close + 1) == count) {
        out = finish(kind, p);
        if (count > 255) {
          return fail(
              std::move(out),
              "too many `#` symbols: raw strings may be delimited by up "
              "to 255 `#` symbols, but found " +
                  std::to_string(count),
              0, begin);
        }
        std::optional<Fault> fault =
            read_raw_body(text_.substr(begin, close - begin), kind, nullptr);
        if (fault) return fail_body(std::move(out), *fault, begin);
        return out;
      }
      pos = close + 1;
    }
  }

  // Eats digits and underscores of the given kind; tells whether any digit
  // was among them.
  bool eat_digits(size_t& pos, bool hex) const {
    bool any = false;
    while (pos < text_.size()) {
      char c = text_[pos];
      if (c == '_') {
        ++pos;
      } else if (hex ? hex_digit_value(static_cast<unsigned char>(c)) >= 0
                     : is_decimal_digit(static_cast<unsigned char>(c))) {
        any = true;
        ++pos;
      } else {
        break;
      }
    }
    return any;
  }

  // An exponent after its `e`: an optional sign and decimal digits.
  bool eat_exponent(size_t& pos) const {
    if (at(pos) == '+' || at(pos) == '-') ++pos;
    return eat_digits(pos, false);
  }

  ScannedLiteral number() const {
    int base = 10;
    size_t pos = 1;
    if (text_[0] == '0') {
      const char32_t c = at(1);
      if (c == 'b' || c == 'o' || c == 'x') {
        base = c == 'b' ? 2 : c == 'o' ? 8 : 16;
        pos = 2;
        if (!eat_digits(pos, base == 16)) {
          ScannedLiteral out = finish(LiteralKind::Integer, pos);
          return fail(std::move(out), kNoDigits, 0, out.end);
        }
      } else if (is_decimal_digit(c) || c == '_') {
        eat_digits(pos, false);
      } else if (c != '.' && c != 'e' && c != 'E') {
        return integer(1, base);
      }
    } else {
      eat_digits(pos, false);
    }

    LiteralKind kind = LiteralKind::Integer;
    bool empty_exponent = false;
    const char32_t c = at(pos);
    // `1..2` and `1.foo()` keep the integer: the dot is no part of it.
    if (c == '.' && at(pos + 1) != '.' &&
        !is_identifier_start(literal_char_at(text_, pos + 1).value)) {
      kind = LiteralKind::Float;
      ++pos;
      if (is_decimal_digit(at(pos))) {
        eat_digits(pos, false);
        if (at(pos) == 'e' || at(pos) == 'E') {
          ++pos;
          empty_exponent = !eat_exponent(pos);
        }
      }
    } else if (c == 'e' || c == 'E') {
      kind = LiteralKind::Float;
      ++pos;
      empty_exponent = !eat_exponent(pos);
    }
    if (kind == LiteralKind::Integer) return integer(pos, base);

    ScannedLiteral out = finish(kind, pos);
    if (empty_exponent) return fail(std::move(out), kEmptyExponent, 0, pos);
    if (base != 10) {
      std::string_view name = base == 2   ? "binary"
                              : base == 8 ? "octal"
                                          : "hexadecimal";
      return fail(std::move(out),
                  std::string(name) + " float literal is not supported", 0,
                  pos);
    }
    return out;
  }

  // An integer whose body ends at `body_end`; binary and octal digits are
  // checked against their base. A decimal integer with a float suffix
  // (`1f32`) is a float.
  ScannedLiteral integer(size_t body_end, int base) const {
    ScannedLiteral out = finish(LiteralKind::Integer, body_end);
    if (base == 2 || base == 8) {
      for (size_t i = 2; i < body_end; ++i) {
        char c = text_[i];
        if (c != '_' && c - '0' >= base) {
          return fail(
              std::move(out),
              "invalid digit for a base " + std::to_string(base) + " literal",
              i, i + 1);
        }
      }
    }
    std::string_view suffix =
        text_.substr(out.suffix_begin, out.end - out.suffix_begin);
    if (base == 10 && (suffix == "f16" || suffix == "f32" || suffix == "f64" ||
                       suffix == "f128")) {
      out.kind = LiteralKind::Float;
    }
    return out;
  }

  std::string_view text_;
};

// The scan of a whole text as one literal; Invalid when the text is not
// exactly one well-formed literal.
ScannedLiteral scan_whole(std::string_view text) {
  ScannedLiteral scanned = scan_literal(text);
  if (scanned.end != text.size() || !scanned.fault.empty()) {
    scanned.kind = LiteralKind::Invalid;
  }
  return scanned;
}

}  // namespace

ScannedLiteral scan_literal(std::string_view text) {
  if (text.empty()) return {};
  return LiteralScanner(text).scan();
}

LiteralKind classify_literal(std::string_view source_text) {
  return scan_whole(source_text).kind;
}

std::string_view literal_suffix(std::string_view source_text) {
  ScannedLiteral scanned = scan_whole(source_text);
  if (scanned.kind == LiteralKind::Invalid) return {};
  return source_text.substr(scanned.suffix_begin);
}

std::optional<std::string> string_literal_value(std::string_view source_text) {
  ScannedLiteral scanned = scan_whole(source_text);
  std::string value;
  if (scanned.kind == LiteralKind::String) {
    // The body lies between the quotes, before the suffix.
    std::string_view body = source_text.substr(1, scanned.suffix_begin - 2);
    if (read_quoted_body(body, QuoteMode::Str, &value).fault)
      return std::nullopt;
    return value;
  }
  if (scanned.kind == LiteralKind::RawString) {
    const size_t hashes = source_text.find('"') - 1;
    const size_t begin = hashes + 2;
    const size_t end = scanned.suffix_begin - hashes - 1;
    if (read_raw_body(source_text.substr(begin, end - begin),
                      LiteralKind::RawString, &value)) {
      return std::nullopt;
    }
    return value;
  }
  return std::nullopt;
}

std::optional<uint8_t> byte_literal_value(std::string_view source_text) {
  ScannedLiteral scanned = scan_whole(source_text);
  if (scanned.kind != LiteralKind::Byte) return std::nullopt;
  // `b'` before the body, `'` after it.
  BodyResult body =
      read_quoted_body(source_text.substr(2, scanned.suffix_begin - 3),
                       QuoteMode::Byte, nullptr);
  if (body.fault) return std::nullopt;
  return static_cast<uint8_t>(body.single);
}

}  // namespace flatcast_derive
