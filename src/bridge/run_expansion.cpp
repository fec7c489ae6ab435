#include "bridge/run_expansion.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "bridge/wire.hpp"
#include "syntax/error.hpp"
#include "syntax/token_blocks.hpp"

namespace flatcast_derive {

namespace {

// The result and its bytes live in one block: a prefix that records the
// block's size, the FlatcastResult header, then the data. The block comes
// from the expansion's block storage, so that a large output is written to
// memory that is already mapped, or mapped in huge pages.
constexpr size_t kResultPrefix = alignof(std::max_align_t) > sizeof(size_t)
                                     ? alignof(std::max_align_t)
                                     : sizeof(size_t);

// Writes the prefix and the header into a block of `bytes` whose data
// (`length` bytes after the header) is in place.
FlatcastResult* place_result(void* block, size_t bytes, uint32_t kind,
                             size_t length) {
  std::memcpy(block, &bytes, sizeof bytes);
  auto* result = reinterpret_cast<FlatcastResult*>(static_cast<char*>(block) +
                                                   kResultPrefix);
  result->kind = kind;
  result->data = reinterpret_cast<const uint8_t*>(result + 1);
  result->length = length;
  return result;
}

FlatcastResult* allocate_result(uint32_t kind, size_t length) noexcept {
  if (length > SIZE_MAX - kResultPrefix - sizeof(FlatcastResult))
    return nullptr;
  size_t bytes = kResultPrefix + sizeof(FlatcastResult) + length;
  void* block = nullptr;
  try {
    block = allocate_block(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return place_result(block, bytes, kind, length);
}

void free_result(FlatcastResult* result) {
  char* block = reinterpret_cast<char*>(result) - kResultPrefix;
  size_t bytes;
  std::memcpy(&bytes, block, sizeof bytes);
  free_block(block, bytes);
}

uint8_t* result_bytes(FlatcastResult* result) {
  return reinterpret_cast<uint8_t*>(result + 1);
}

// Given when even a small panic result cannot be allocated. The host only
// reads it, and flatcast_derive_free_result recognises and keeps it.
FlatcastResult out_of_memory_result = {
    FLATCAST_RESULT_PANIC,
    reinterpret_cast<const uint8_t*>(kOutOfMemoryText.data()),
    kOutOfMemoryText.size(),
};

FlatcastResult panic_without_text_fallback = {
    FLATCAST_RESULT_PANIC_WITHOUT_TEXT, nullptr, 0};

// Lets the library's join_spans reach the host's joiner, translating handles
// both ways.
bool join_through_host(void* context, SourceSpan first, SourceSpan last,
                       SourceSpan* out) {
  const auto* expansion = static_cast<const FlatcastExpansion*>(context);
  uint32_t joined = FLATCAST_DERIVE_INVALID_SPAN;
  if (expansion->join_spans(
          expansion->host, span_to_host(first, expansion->call_site),
          span_to_host(last, expansion->call_site), &joined) == 0) {
    return false;
  }
  if (joined == FLATCAST_DERIVE_INVALID_SPAN) return false;
  *out = SourceSpan{joined + 1};
  return true;
}

}  // namespace

FlatcastResult* to_compiler_tokens(const TokenList& tokens,
                                   uint32_t call_site) {
  // Encoded straight into the result's block, after room for
  // the prefix and the header.
  const WireBlock encoded = encode_wire_tokens_to_block(
      tokens, call_site, kResultPrefix + sizeof(FlatcastResult));
  return place_result(encoded.block, encoded.bytes, FLATCAST_RESULT_TOKENS,
                      encoded.length);
}

FlatcastResult* make_panic_result(std::string_view text) noexcept {
  FlatcastResult* result = allocate_result(FLATCAST_RESULT_PANIC, text.size());
  if (result == nullptr) return &out_of_memory_result;
  if (!text.empty())
    std::memcpy(result_bytes(result), text.data(), text.size());
  return result;
}

FlatcastResult* make_panic_without_text_result() noexcept {
  FlatcastResult* result =
      allocate_result(FLATCAST_RESULT_PANIC_WITHOUT_TEXT, 0);
  return result != nullptr ? result : &panic_without_text_fallback;
}

FlatcastResult* run_guarded(FunctionRef<FlatcastResult*()> body) noexcept {
  try {
    FlatcastResult* result = body();
    return result != nullptr ? result : make_panic_without_text_result();
  } catch (const Panic& p) {
    return make_panic_result(p.message);
  } catch (const std::bad_alloc&) {
    return make_panic_result(kOutOfMemoryText);
  } catch (const std::exception& e) {
    const char* what = e.what();
    return make_panic_result(what != nullptr ? std::string_view(what)
                                             : std::string_view());
  } catch (...) {
    return make_panic_without_text_result();
  }
}

FlatcastResult* run_expansion(const FlatcastExpansion* expansion,
                              EntryFunction entry) noexcept {
  return run_guarded([&]() -> FlatcastResult* {
    if (expansion == nullptr) panic("malformed expansion from the host: null");
    if (expansion->input == nullptr && expansion->input_length != 0) {
      panic("malformed expansion from the host: null input");
    }
    if (expansion->call_site == FLATCAST_DERIVE_INVALID_SPAN) {
      panic("malformed expansion from the host: reserved call-site handle");
    }
    // Every token of the call, its output included, lives and dies inside
    // this scope; the input's texts stay in the host's buffer, which the
    // host keeps until the call returns.
    TokenTextScope texts;
    TokenList input =
        decode_wire_tokens_in_place(expansion->input, expansion->input_length);
    SpanJoiner joiner;
    if (expansion->join_spans != nullptr) {
      joiner.host = const_cast<FlatcastExpansion*>(expansion);
      joiner.join = &join_through_host;
    }
    SpanJoinScope scope(joiner);
    TokenList output = entry(input);
    return to_compiler_tokens(output, expansion->call_site);
  });
}

}  // namespace flatcast_derive

extern "C" void flatcast_derive_free_result(FlatcastResult* result) {
  using namespace flatcast_derive;
  if (result == nullptr || result == &out_of_memory_result ||
      result == &panic_without_text_fallback) {
    return;
  }
  free_result(result);
}
