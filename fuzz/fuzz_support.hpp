// What the fuzz targets share: running a row of the derive table the way a
// compiler host does, and the checks every answer must pass.
//
// A failed check ends the process through fuzz_fail, which prints what went
// wrong and aborts, so libFuzzer records the input as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flatcast_derive/abi.h"
#include "syntax/expansion_context.hpp"
#include "syntax/token.hpp"

namespace flatcast_derive::fuzz {

/// Prints `what` (and `detail`, when given) and aborts.
[[noreturn]] void fuzz_fail(std::string_view what,
                            std::string_view detail = {});

/// The span handles a host has handed out for one expansion: those of the
/// input tokens, the three expansion spans, and every span it joined on the
/// library's request. An answer may only carry these.
class HostSpans {
 public:
  /// `input_count` handles 0..input_count-1 belong to the input; the call
  /// site, definition site and mixed site follow.
  explicit HostSpans(uint32_t input_count);

  uint32_t call_site() const { return call_site_; }
  bool is_known(uint32_t handle) const { return handle < count_; }
  /// Whether joining is offered to the library.
  bool can_join = true;

  /// The callback of FlatcastExpansion::join_spans; `host` is a HostSpans.
  static int join(void* host, uint32_t first, uint32_t last, uint32_t* out);

 private:
  uint32_t call_site_;
  uint32_t count_;
};

/// One answer of a run function, copied out of its result buffer.
struct Answer {
  uint32_t kind = FLATCAST_RESULT_TOKENS;
  std::vector<uint8_t> bytes;  // tokens in the wire format, or panic text

  std::string_view text() const {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
  friend bool operator==(const Answer&, const Answer&) = default;
};

/// Calls `entry` with `wire` as the input, the way a host does.
Answer run_row(const FlatcastDeriveEntry& entry,
               const std::vector<uint8_t>& wire, HostSpans& spans);

/// Encodes host tokens (spans are host handles) in the wire format.
std::vector<uint8_t> encode_host(const TokenList& tokens);

/// The panic texts that the library documents for its internal states. They
/// should stay out of reach of any parsed input, so reaching one is worth a
/// report, but it is no crash.
bool is_documented_panic(std::string_view text);

/// Why the compiler could not have handed over or taken back `tokens`: an
/// identifier that is none, a literal that is not exactly one valid
/// literal, a `'` that starts no lifetime, or (without invisible groups) a
/// printed form that lexes back as other tokens. Empty when there is no
/// fault. Punctuation spacing is compared only where printing keeps it.
std::string token_fault(const TokenList& tokens);

/// Decodes the tokens of a TOKENS answer and checks them as the Rust adapter
/// will, and a little more: every record decodes, every span is one the
/// host handed out, identifiers are valid identifiers, each literal is
/// exactly one valid literal, and the output reads back as the same tokens
/// when printed and lexed again. An output that begins with
/// `::core::compile_error` must be exactly one
/// `::core::compile_error! { "..." }`. Gives the
/// decoded tokens, with host handles, their texts in `cx`.
TokenList check_output_tokens(ExpansionContext& cx, const Answer& answer,
                              const HostSpans& spans);

/// Checks any answer to input the compiler could have produced: tokens as
/// above, or a documented panic (reported once per text on stderr, and the
/// input saved when FLATCAST_FUZZ_PANIC_DIR names a directory).
void check_answer(const Answer& answer, const HostSpans& spans,
                  std::string_view entry_name, const uint8_t* input,
                  size_t input_size);

/// Whether two token lists are the same token trees: kinds, texts,
/// delimiters, raw flags and spacing, and, when `compare_spans` is set,
/// spans, where the call site of `a` is `call_site_in_b` in `b`.
bool same_tokens(const TokenList& a, const TokenList& b, bool compare_spans,
                 SourceSpan call_site_in_b = call_site_span());

}  // namespace flatcast_derive::fuzz
