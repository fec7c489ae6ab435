#include "syntax/unicode_tables.hpp"

namespace flatcast_derive {

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

#include "syntax/unicode_tables.inc"

template <size_t N>
bool in_table(const CodePointRange (&table)[N], char32_t c) {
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
  return low < N && table[low].first <= c;
}

}  // namespace

bool is_xid_start(char32_t c) { return in_table(kXidStart, c); }
bool is_xid_continue(char32_t c) { return in_table(kXidContinue, c); }
bool is_grapheme_extend(char32_t c) {
  return c >= 0x300 && in_table(kGraphemeExtend, c);
}
bool is_printable(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return true;
  return !in_table(kUnprintable, c);
}

}  // namespace flatcast_derive
