// Literal tokens: decoding their values and encoding new ones.
#pragma once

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

/// A valid, escaped string literal token for `value`.
Token make_string_literal_token(std::string_view value, SourceSpan span);

/// `value` in Rust's debug notation for strings: in double quotes, `"` and
/// `\` escaped, tab, carriage return, line feed and NUL as `\t \r \n \0`,
/// other non-printable characters as `\u{hex}`; `'` is not escaped.
std::string rust_debug_string(std::string_view value);

}  // namespace flatcast_derive
