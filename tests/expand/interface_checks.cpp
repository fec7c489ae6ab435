/*
 * Checks a loaded derive library from the host side, through its table of entries and through the
 * expansions its rows return. The table is compared with a fixed list first, then the first row is
 * fed broken input, then the listed rows are run on one plain struct. The last two steps need at
 * least one row, so they are skipped for an empty table. A failed check prints a line and is
 * counted, and the run goes on, so one pass can report several faults. The counts are added to the
 * caller's totals at the end.
 */
#include "interface_checks.hpp"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace flatcast_derive::host {

namespace {

// Order matters in both directions: rows are compared by index, and so are the helper attributes
// within a row.
struct ExpectedRow {
  const char* name;
  std::vector<std::string_view> attributes;
};

// The rows a compiler registers, in order.
const ExpectedRow kExpectedRows[] = {
    {"Pod", {"flatcast"}},
    {"AnyBitPattern", {"flatcast"}},
    {"Zeroable", {"flatcast", "zeroable"}},
    {"NoUninit", {"flatcast"}},
    {"CheckedBitPattern", {"flatcast"}},
    {"TransparentWrapper", {"flatcast", "transparent"}},
    {"Contiguous", {}},
    {"ByteEq", {}},
    {"ByteHash", {}},
};

class Checker {
 public:
  void check(bool ok, const std::string& what) {
    if (ok) {
      ++passed;
    } else {
      ++failed;
      std::cout << "FAIL interface: " << what << "\n";
    }
  }
  size_t passed = 0;
  size_t failed = 0;
};

void check_table(const DeriveLibrary& library, Checker& c) {
  const FlatcastDeriveTable& table = library.table();
  constexpr size_t kRows = sizeof kExpectedRows / sizeof kExpectedRows[0];
  c.check(table.entry_count == kRows,
          "the table has " + std::to_string(table.entry_count) + " rows");
  // The loop below indexes the library's table up to kRows, so a shorter table would be read past
  // its end.
  if (table.entry_count != kRows) return;
  for (size_t i = 0; i < kRows; ++i) {
    const FlatcastDeriveEntry& row = table.entries[i];
    const ExpectedRow& want = kExpectedRows[i];
    // Rows are numbered from 1 in messages: i = 2 gives "row 3 (Zeroable)".
    std::string at = "row " + std::to_string(i + 1) + " (" + want.name + ")";
    c.check(row.kind == FLATCAST_ENTRY_DERIVE, at + " is a derive");
    c.check(row.name != nullptr && std::string_view(row.name) == want.name,
            at + " has the name " + (row.name ? row.name : "(null)"));
    bool same = row.attribute_count == want.attributes.size();
    // Starting from equal counts keeps k inside both lists, and the loop stops at the first
    // mismatch.
    for (size_t k = 0; same && k < row.attribute_count; ++k) {
      same = row.attributes[k] != nullptr &&
             row.attributes[k] == want.attributes[k];
    }
    c.check(same, at + " registers its helper attributes");
    c.check(row.run != nullptr, at + " has a run function");
    c.check(row.handle_counters != nullptr &&
                row.handle_counters == table.entries[0].handle_counters,
            at + " points at the shared handle counters");
  }
  c.check(library.symbol("flatcast_derive_free_result") != nullptr,
          "flatcast_derive_free_result is exported");
}

void check_malformed_input(const DeriveLibrary& library, Checker& c) {
  ExpansionContext cx;
  const FlatcastDeriveEntry& row = library.table().entries[0];
  struct Malformed {
    const char* what;
    std::vector<uint8_t> wire;
    std::string_view text;
  };
  const Malformed cases[] = {
      {"unknown tag", {0x09}, "unknown record tag 0x09 at byte 0"},
      {"truncated punctuation", {FLATCAST_WIRE_PUNCT, 0, 0}, "is truncated"},
      {"group left open",
       {FLATCAST_WIRE_GROUP, FLATCAST_DELIMITER_BRACE, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0},
       "1 group(s) left open at the end"},
  };
  for (const Malformed& m : cases) {
    Expansion result = run_wire(cx, row, m.wire, 0);
    // The prefix must stand at position 0, while the case's own text may appear anywhere in the
    // message.
    bool ok =
        result.kind == Expansion::Kind::Panic &&
        result.panic_text.find("malformed token buffer from the host: ") == 0 &&
        result.panic_text.find(m.text) != std::string::npos;
    c.check(ok, std::string("malformed input (") + m.what +
                    ") gives a panic, got `" + result.panic_text + "`");
  }
  // The wire buffer is empty here, so the panic text has to come from the call-site handle and not
  // from a bad record.
  Expansion reserved = run_wire(cx, row, {}, FLATCAST_DERIVE_INVALID_SPAN);
  c.check(reserved.kind == Expansion::Kind::Panic &&
              reserved.panic_text.find("reserved call-site handle") !=
                  std::string::npos,
          "the reserved call-site handle gives a panic");
}

// A well-formed item goes through every row without a panic.
void check_every_row_runs(const DeriveLibrary& library, Checker& c) {
  ExpansionContext cx;
  std::string error;
  std::optional<SourceText> source = SourceText::lex(cx, "struct S;", error);
  if (!source) {
    c.check(false, "lexing `struct S;`: " + error);
    return;
  }
  for (uint32_t i = 0; i < library.table().entry_count; ++i) {
    const FlatcastDeriveEntry& row = library.table().entries[i];
    // `struct S;` has no repr, which Pod's rules reject, so a derive's refusal must also come back
    // as tokens and not as a panic.
    Expansion result = run_derive(cx, row, source->tokens(), 0, *source);
    c.check(result.kind == Expansion::Kind::Tokens,
            std::string(row.name) +
                " answers `struct S;` without a panic, got `" +
                result.panic_text + "`");
  }
}

}  // namespace

void run_interface_checks(const DeriveLibrary& library, size_t& passed,
                          size_t& failed) {
  Checker c;
  check_table(library, c);
  if (library.table().entry_count > 0) {
    check_malformed_input(library, c);
    check_every_row_runs(library, c);
  }
  passed += c.passed;
  failed += c.failed;
}

}  // namespace flatcast_derive::host
