// Fuzz target: the host's view of the library's answers.
//
// For a (mutated) Rust item, each of the nine entry functions runs in
// process; its output must survive the wire codec unchanged (a host decodes
// it, text records lexed, as exactly the output, spans included, and
// encoding the decoded tokens gives the same bytes), must be exactly what
// the C interface answers for the same input, and must hold only tokens that
// the Rust adapter can build.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/wire.hpp"
#include "flatcast_derive/abi.h"
#include "fuzz_support.hpp"
#include "host.hpp"
#include "lib.hpp"
#include "syntax/error.hpp"
#include "syntax/lexer.hpp"

using namespace flatcast_derive;
using namespace flatcast_derive::fuzz;

namespace {

using Entry = TokenList (*)(ExpansionContext&, const TokenList&);

// The library span of a host handle in an output: the call site is the
// library's own, every other handle h is h + 1.
SourceSpan library_span(SourceSpan host, uint32_t call_site) {
  return host.handle == call_site ? call_site_span()
                                  : SourceSpan{host.handle + 1};
}

// In the order of the derive table's rows.
constexpr Entry kEntries[] = {
    derive_pod,        derive_anybitpattern, derive_zeroable,
    derive_no_uninit,  derive_maybe_pod,     derive_transparent,
    derive_contiguous, derive_byte_eq,       derive_byte_hash,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The texts of this run's tokens, freed when it ends.
  ExpansionContext cx;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Result<LexedSource> lexed = lex_source(cx, text, 0);
  if (!lexed) return -1;
  const std::vector<uint8_t> host_wire = encode_host(lexed->tokens);
  const uint32_t span_count = static_cast<uint32_t>(lexed->ranges.size());
  const uint32_t call_site = span_count;

  // The input as the library sees it, and back.
  TokenList input =
      decode_wire_tokens_in_place(host_wire.data(), host_wire.size());
  if (host::encode_wire_tokens(input, call_site) != host_wire) {
    fuzz_fail("the input does not encode back to the host's bytes");
  }

  if (flatcast_derive_table.entry_count != std::size(kEntries)) {
    fuzz_fail("the derive table has another number of rows");
  }
  for (size_t row = 0; row < std::size(kEntries); ++row) {
    const FlatcastDeriveEntry& entry = flatcast_derive_table.entries[row];
    TokenList output;
    try {
      output = kEntries[row](cx, input);
    } catch (const Panic& p) {
      if (!is_documented_panic(p.message)) {
        fuzz_fail("a panic that is no documented one: " + p.message,
                  entry.name);
      }
      continue;
    }
    const std::vector<uint8_t> bytes =
        host::encode_wire_tokens(output, call_site);
    std::string error;
    std::optional<TokenList> read =
        host::decode_output(cx, bytes.data(), bytes.size(), call_site, error);
    if (!read) fuzz_fail("the output does not decode", error);
    // Back to library handles: the host's call site is the library's.
    TokenList decoded = std::move(*read);
    for (size_t i = 0; i < decoded.size(); ++i) {
      Token& t = decoded[i];
      t.span = library_span(t.span, call_site);
      if (t.is_group_open())
        t.group_span = library_span(t.group_span, call_site);
    }
    if (!same_tokens(output, decoded, true)) {
      fuzz_fail("decode(encode(output)) is not the output", entry.name);
    }
    if (host::encode_wire_tokens(decoded, call_site) != bytes) {
      fuzz_fail("the decoded output encodes to other bytes", entry.name);
    }

    // The C interface gives the same bytes (without a span joiner, as in
    // the call above).
    HostSpans spans(span_count);
    spans.can_join = false;
    Answer answer = run_row(entry, host_wire, spans);
    if (answer.kind != FLATCAST_RESULT_TOKENS || answer.bytes != bytes) {
      fuzz_fail("the run function answers otherwise than its entry",
                entry.name);
    }
    check_output_tokens(cx, answer, spans);
  }
  return 0;
}
