// The wire codec: token lists to and from the byte format of the C ABI
// (include/flatcast_derive/abi.h describes the records).
//
// Span handles are translated at the boundary. The library reserves handle 0
// for the call site, so a host handle h becomes library handle h + 1 on the
// way in, and on the way out library handle h becomes host handle h - 1,
// with 0 becoming the call-site handle the host passed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "syntax/token.hpp"

namespace flatcast_derive {

/// The library span of a host handle; the reserved handle 0xFFFFFFFF panics
/// ("malformed ...").
SourceSpan span_from_host(uint32_t host_handle);
/// The host handle of a library span; the call site maps to `call_site`.
inline uint32_t span_to_host(SourceSpan span, uint32_t call_site) {
  return span.is_call_site() ? call_site : span.handle - 1;
}

/// Decodes tokens sent by the host. Every field is validated; a malformed
/// buffer (a TEXT record included: only output holds them) panics with a
/// text that names the fault and its byte offset. Decoding is iterative, so
/// group depth costs no stack. The tokens' texts are left in the buffer, so
/// it must stay unchanged for as long as the tokens are used (the input of
/// an expansion, which the host keeps until the call returns).
TokenList decode_wire_tokens_in_place(const uint8_t* data, size_t length);

/// An encoding in a malloc block: `length` bytes from `offset`; the block
/// has `bytes` bytes and is released with `free`.
struct WireBlock {
  void* block = nullptr;
  size_t bytes = 0;
  size_t offset = 0;
  size_t length = 0;
};

/// Encodes tokens for the host, in one pass, after `offset` bytes of a new
/// block that grows as needed (for the caller's header); the caller owns
/// the block. Spans are translated with `call_site` for the call site. Runs
/// of generated tokens that the TEXT record's form allows are written as
/// TEXT records, everything else as one record per token. A list whose
/// groups are not well formed panics (it is the library's own output).
WireBlock encode_wire_tokens_to_block(const TokenList& tokens,
                                      uint32_t call_site, size_t offset);

}  // namespace flatcast_derive
