// A driver for profilers: runs one derive over one item through the C
// interface a given number of times, with nothing else in the process, so
// that callgrind's instruction counts or `perf stat`'s counters divide
// cleanly by the number of expansions (and, for wide items, of fields).
//
//   core_profile DERIVE FIELDS REPEATS
//
// FIELDS = 0 expands the four-field struct of the headline figure; any
// other count a struct (for Contiguous, a fieldless enum) of that many
// fields or variants, as the benchmark's per-field figures use.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/wire.hpp"
#include "corpus.hpp"
#include "flatcast_derive/abi.h"
#include "host.hpp"
#include "syntax/lexer.hpp"

int main(int argc, char** argv) {
  using namespace flatcast_derive;
  if (argc != 4) {
    std::fprintf(stderr, "usage: core_profile DERIVE FIELDS REPEATS\n");
    return 2;
  }
  const std::string derive = argv[1];
  const size_t fields = std::strtoull(argv[2], nullptr, 10);
  const size_t repeats = std::strtoull(argv[3], nullptr, 10);
  const FlatcastDeriveEntry* row = nullptr;
  for (uint32_t i = 0; i < flatcast_derive_table.entry_count; ++i) {
    if (derive == flatcast_derive_table.entries[i].name) {
      row = &flatcast_derive_table.entries[i];
    }
  }
  if (row == nullptr) {
    std::fprintf(stderr, "core_profile: no derive %s\n", derive.c_str());
    return 2;
  }
  const std::string source = fields == 0 ? bench::four_field_struct()
                             : derive == "Contiguous"
                                 ? bench::wide_enum(fields)
                                 : bench::wide_struct(fields);
  std::vector<uint8_t> wire;
  uint32_t call_site = 0;
  {
    ExpansionContext cx;
    Result<LexedSource> lexed = lex_source(cx, source, 1);
    if (!lexed) {
      std::fprintf(stderr, "core_profile: the item does not lex\n");
      return 2;
    }
    call_site = static_cast<uint32_t>(lexed->ranges.size());
    wire = host::encode_wire_tokens(lexed->tokens, call_site);
  }
  size_t bytes = 0;
  for (size_t i = 0; i < repeats; ++i) {
    FlatcastExpansion expansion{wire.data(), wire.size(), call_site, call_site,
                                call_site,   nullptr,     nullptr};
    FlatcastResult* result = row->run(&expansion);
    if (result->kind != FLATCAST_RESULT_TOKENS) {
      std::fprintf(stderr, "core_profile: the derive panicked\n");
      return 1;
    }
    bytes += result->length;
    flatcast_derive_free_result(result);
  }
  std::printf("%zu expansions, %zu output bytes each\n", repeats,
              repeats == 0 ? 0 : bytes / repeats);
  return 0;
}
