/*
 * Answers character-class questions by searching sorted range tables, finds the first invalid byte
 * of a UTF-8 text, and writes characters as escapes for output.
 */
#include "syntax/unicode_tables.hpp"

namespace flatcast_derive {

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "syntax/unicode_tables.inc"

// The table must be sorted with ranges that do not overlap, both ends inclusive.
template <size_t N>
bool in_code_point_table(const CodePointRange (&table)[N], char32_t c) {
  // The first range whose last code point is not below c holds c, if any.
  // A binary search of its own spares every unit that includes this file
  // the parsing of <algorithm>.
  size_t low = 0;
  size_t high = N;
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (table[mid].last < c)
      low = mid + 1;
    else
      high = mid;
  }
  // low equals N when c lies above every range, so the bound is tested before the table is read.
  return low < N && table[low].first <= c;
}

}  // namespace

bool is_xid_start(char32_t c) { return in_code_point_table(kXidStart, c); }
bool is_xid_continue(char32_t c) {
  return in_code_point_table(kXidContinue, c);
}
bool is_grapheme_extend(char32_t c) {
  // Code points below 0x300 are answered without a search.
  return c >= 0x300 && in_code_point_table(kGraphemeExtend, c);
}
bool is_printable(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return true;
  return !in_code_point_table(kUnprintable, c);
}

size_t first_invalid_utf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const DecodedChar c = decode_utf8(text, pos);
    // Length 0 marks a bad sequence; advancing by it would loop forever.
    if (c.length == 0) return pos;
    pos += c.length;
  }
  return std::string_view::npos;
}

void append_unicode_escape(std::string& out, char32_t c) {
  char digits[8];
  int n = 0;
  uint32_t value = c;
  do {
    digits[n++] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  out += "\\u{";
  while (n > 0) out += digits[--n];
  out += '}';
}

std::string shown_char(char32_t c) {
  switch (c) {
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    default:
      break;
  }
  std::string out;
  if (c >= 0x20 && c < 0x7F) {
    out += static_cast<char>(c);
  } else {
    append_unicode_escape(out, c);
  }
  return out;
}

}  // namespace flatcast_derive
