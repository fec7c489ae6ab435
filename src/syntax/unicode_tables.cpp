#include "syntax/unicode_tables.hpp"

#include <algorithm>
#include <iterator>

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
  const CodePointRange* it =
      std::lower_bound(std::begin(table), std::end(table), c,
                       [](const CodePointRange& range, char32_t value) {
                         return range.last < value;
                       });
  return it != std::end(table) && it->first <= c;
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
