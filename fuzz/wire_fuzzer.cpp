// Fuzz target: the wire decoder on arbitrary bytes, as the host sends them.
//
// The first byte chooses a row of the derive table (or none); the rest is
// the input buffer. A malformed buffer must be refused with the decoder's
// panic, through the run function as well; a buffer that decodes must
// encode back to the same bytes. The same bytes, read as an output by the
// host's decoder (text records included), are refused or read back the same
// after the library writes them again. When the decoded tokens are ones a
// compiler could send, the chosen row runs on them and its answer is checked
// like every other answer.
#include <algorithm>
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
#include "syntax/error.hpp"

using namespace flatcast_derive;
using namespace flatcast_derive::fuzz;

namespace {

constexpr std::string_view kMalformedBuffer =
    "malformed token buffer from the host: ";

bool is_malformed_panic(const Answer& answer) {
  return answer.kind == FLATCAST_RESULT_PANIC &&
         answer.text().substr(0, kMalformedBuffer.size()) == kMalformedBuffer;
}

// The same bytes read as an output, the way a host reads one: refused with
// its error, or tokens that the library writes again as bytes a host reads
// as the same tokens.
void check_as_output(const std::vector<uint8_t>& wire) {
  constexpr uint32_t kCallSite = 7;
  ExpansionContext cx;
  std::string error;
  std::optional<TokenList> tokens =
      host::decode_output(cx, wire.data(), wire.size(), kCallSite, error);
  if (!tokens) {
    if (error.rfind("host: ", 0) != 0) {
      fuzz_fail("the host refused an output without its error", error);
    }
    return;
  }
  // As library tokens: the host's call site is the library's, every other
  // handle h is h + 1 (and the reserved handle cannot come back).
  TokenList library = *tokens;
  for (size_t i = 0; i < library.size(); ++i) {
    Token& t = library[i];
    for (SourceSpan* span : {&t.span, &t.group_span}) {
      if (span->handle == FLATCAST_DERIVE_INVALID_SPAN) return;
      *span = span->handle == kCallSite ? call_site_span()
                                        : SourceSpan{span->handle + 1};
    }
  }
  const std::vector<uint8_t> again =
      host::encode_wire_tokens(library, kCallSite);
  std::optional<TokenList> reread =
      host::decode_output(cx, again.data(), again.size(), kCallSite, error);
  if (!reread) fuzz_fail("the library's writing does not read back", error);
  if (!same_tokens(*tokens, *reread, true)) {
    fuzz_fail("an output read back as other tokens");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The texts of this run's tokens, freed when it ends.
  ExpansionContext cx;
  if (size == 0) return -1;
  const unsigned row = data[0] % 16;
  std::vector<uint8_t> wire(data + 1, data + size);

  TokenList tokens;
  bool decoded = false;
  try {
    tokens = decode_wire_tokens_in_place(wire.data(), wire.size());
    decoded = true;
  } catch (const Panic& p) {
    if (std::string_view(p.message).substr(0, kMalformedBuffer.size()) !=
        kMalformedBuffer) {
      fuzz_fail("the decoder refused a buffer with another panic", p.message);
    }
  }

  check_as_output(wire);

  uint32_t highest = 0;
  if (decoded) {
    // Host handles come back unchanged: decoding adds one, encoding takes
    // it away, and no decoded span is the call site.
    if (host::encode_wire_tokens(tokens, 0) != wire) {
      fuzz_fail("decoded tokens do not encode back to the same bytes");
    }
    for (const Token& t : tokens) {
      highest = std::max({highest, t.span.handle, t.group_span.handle});
    }
    // The three expansion spans go after the input's; leave the reserved
    // handle alone.
    if (highest >= FLATCAST_DERIVE_INVALID_SPAN - 8) return 0;
  }
  if (row >= flatcast_derive_table.entry_count) return 0;
  const FlatcastDeriveEntry& entry = flatcast_derive_table.entries[row];

  HostSpans spans(decoded ? highest : 0);
  spans.can_join = (data[0] & 0x10) != 0;
  if (!decoded) {
    if (!is_malformed_panic(run_row(entry, wire, spans))) {
      fuzz_fail("a run function accepted a buffer the decoder refuses",
                entry.name);
    }
    return 0;
  }
  if (!token_fault(tokens).empty()) return 0;
  Answer answer = run_row(entry, wire, spans);
  check_answer(answer, spans, entry.name, data, size);
  return 0;
}
