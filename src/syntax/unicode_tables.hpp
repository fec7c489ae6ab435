// Characters: the classes of the lexer and the string escaper, UTF-8 coding,
// and how messages and escapes write a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace flatcast_derive {

/// Unicode XID_Start: may begin an identifier (besides `_`).
bool is_xid_start(char32_t c);
/// Unicode XID_Continue: may follow the first character of an identifier.
bool is_xid_continue(char32_t c);
/// Unicode Grapheme_Extend: combining marks and the like, which Rust's debug
/// notation escapes because they would attach to the preceding quote.
bool is_grapheme_extend(char32_t c);
/// Whether Rust's debug notation prints the character as itself: false for
/// control, format, surrogate, private-use and unassigned code points and
/// for every separator except the plain space.
bool is_printable(char32_t c);

inline bool is_identifier_start(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  }
  return is_xid_start(c);
}

inline bool is_identifier_continue(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_';
  }
  return is_xid_continue(c);
}

/// One character decoded from UTF-8; `length` is 0 for an invalid or
/// truncated sequence (overlong forms and surrogates are invalid).
struct DecodedChar {
  char32_t value = 0;
  uint32_t length = 0;
};

/// The value of a DecodedChar read past the end of a text (length 0): no
/// code point has it.
inline constexpr char32_t kNoCodePoint = 0xFFFFFFFF;

/// Decodes the character at `pos`; precondition: pos < text.size().
inline DecodedChar decode_utf8(std::string_view text, size_t pos) {
  const auto byte = [&](size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1};
  uint32_t length;
  char32_t value;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, value = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, value = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, value = b0 & 0x07, min = 0x10000;
  } else {
    return {};
  }
  if (text.size() - pos < length) return {};
  for (uint32_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return {};
    value = (value << 6) | (b & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {};
  }
  return {value, length};
}

/// Appends `c` (a Unicode scalar value) in UTF-8.
inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

/// The first byte of `text` at which no valid UTF-8 character begins, or
/// npos when the whole text is valid UTF-8.
size_t first_invalid_utf8(std::string_view text);

/// The value of a hexadecimal digit of either case, or -1.
inline int hex_digit_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

/// Appends the escape `\u{hex}` of `c`, lower-case digits without leading
/// zeros.
void append_unicode_escape(std::string& out, char32_t c);

/// A character as messages show it: tab, line feed and carriage return as
/// `\t`, `\n`, `\r`, printable ASCII as itself, anything else as
/// `\u{hex}`.
std::string shown_char(char32_t c);

}  // namespace flatcast_derive
