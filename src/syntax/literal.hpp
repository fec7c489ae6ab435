// Literal tokens: decoding their values and encoding new ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "syntax/ast.hpp"
#include "syntax/error.hpp"

namespace flatcast_derive {

using i128 = __int128;
using u128 = unsigned __int128;

enum class LiteralKind : uint8_t {
  Integer,
  Float,
  Char,
  Byte,
  String,
  ByteString,
  CString,
  RawString,
  RawByteString,
  RawCString,
  Invalid,  // text that is no Rust literal
};

/// The kind of a literal's source text (`b'A'` is Byte, `r#"x"#` RawString).
LiteralKind classify_literal(std::string_view source_text);

/// The suffix written after a literal (`u8` of `300u8`, `x` of `"a"x`);
/// empty when there is none.
std::string_view literal_suffix(std::string_view source_text);
inline std::string_view literal_suffix(const StringLiteral& literal) {
  return literal.suffix;
}

/// The string literal of a literal token (plain or raw string), with its
/// value resolved; nothing for any other literal.
std::optional<StringLiteral> string_literal_from_token(const Token& token);

/// The value of a string literal's source text, every escape resolved
/// (`\n \r \t \\ \0 \' \" \x7F \u{10FFFF}`, line continuation), raw strings
/// taken as written; nothing when the text is no valid string literal.
std::optional<std::string> string_literal_value(std::string_view source_text);
inline const std::string& string_literal_value(const StringLiteral& literal) {
  return literal.value;
}

/// The value of a byte literal (`b'A'`, `b'\x7f'`), 0 to 255.
std::optional<uint8_t> byte_literal_value(std::string_view source_text);

enum class IntegerTarget : uint8_t { U32, I128 };

/// The literal's value in the target type, in any base, underscores and
/// suffix ignored. Errors at the literal: "number too large to fit in target
/// type" when the value does not fit, "invalid digit found in string" for a
/// negative literal and an unsigned target or a digit outside the base.
Result<i128> evaluate_integer_literal(const IntegerLiteral& literal,
                                      IntegerTarget target);

/// `value` in decimal, a negative value with its minus sign.
std::string decimal_text(i128 value);
std::string decimal_text(u128 value);

/// A literal found at the start of a text, the way the lexer finds it.
struct ScannedLiteral {
  LiteralKind kind = LiteralKind::Invalid;
  /// Where the literal's body ends and its suffix begins.
  size_t suffix_begin = 0;
  /// Where the token ends, suffix included; 0 when no literal begins the
  /// text.
  size_t end = 0;
  /// Why the literal is malformed (an unterminated body, an invalid escape,
  /// a number without digits, ...); empty when it is well formed. The fault
  /// concerns the bytes [fault_begin, fault_end) of the text.
  std::string fault;
  size_t fault_begin = 0;
  size_t fault_end = 0;
};

/// Scans the literal that begins `text`: a number, or a character, byte,
/// string, byte string or C string literal in plain or raw form, with its
/// suffix, and checks it as the compiler's lexer does (escapes, digits of
/// the base, delimiters of raw strings). A text that begins with `'` is
/// taken as a character literal: telling a lifetime apart is the caller's
/// part. An identifier such as `r#x` or `bx` begins no literal.
ScannedLiteral scan_literal(std::string_view text);

/// A valid, escaped string literal token for `value`, its text in the
/// context's store.
Token make_string_literal_token(ExpansionContext& cx, std::string_view value,
                                SourceSpan span);

/// `value` in Rust's debug notation for strings: in double quotes, `"` and
/// `\` escaped, tab, carriage return, line feed and NUL as `\t \r \n \0`,
/// other non-printable characters as `\u{hex}`; `'` is not escaped.
std::string rust_debug_string(std::string_view value);

/// The string literal the compiler writes for a doc comment's text in its
/// `doc` attribute: like rust_debug_string, but with `'` escaped too.
std::string doc_comment_literal_text(std::string_view value);

}  // namespace flatcast_derive
