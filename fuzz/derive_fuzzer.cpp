// Fuzz target: all nine derives through the C interface, on token streams
// lexed from (mutated) Rust items.
//
// Each row of the derive table runs on the item as a compiler host would
// call it. Every answer must be well-formed output tokens, or exactly one
// compile error, or one of the documented internal panics (reported, not a
// crash); and each row runs twice, giving the same bytes both times.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "flatcast_derive/abi.h"
#include "fuzz_support.hpp"
#include "syntax/lexer.hpp"

using namespace flatcast_derive;
using namespace flatcast_derive::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The texts of this run's tokens, freed when it ends.
  ExpansionContext cx;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Host handles start at 0, as a compiler's span table does.
  Result<LexedSource> lexed = lex_source(cx, text, 0);
  if (!lexed) return -1;
  const std::vector<uint8_t> wire = encode_host(lexed->tokens);
  const uint32_t span_count = static_cast<uint32_t>(lexed->ranges.size());
  // Whether the host can join spans (a nightly compiler) is taken from the
  // input, so both kinds of host are covered.
  const bool can_join = size > 0 && (data[size - 1] & 1) != 0;

  for (uint32_t row = 0; row < flatcast_derive_table.entry_count; ++row) {
    const FlatcastDeriveEntry& entry = flatcast_derive_table.entries[row];
    HostSpans spans(span_count);
    spans.can_join = can_join;
    Answer first = run_row(entry, wire, spans);
    check_answer(first, spans, entry.name, data, size);
    HostSpans again_spans(span_count);
    again_spans.can_join = can_join;
    if (run_row(entry, wire, again_spans) != first) {
      fuzz_fail("the same input gave another answer the second time",
                entry.name);
    }
  }
  return 0;
}
