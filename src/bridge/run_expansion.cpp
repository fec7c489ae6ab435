#include "bridge/run_expansion.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "bridge/wire.hpp"
#include "syntax/error.hpp"
#include "syntax/expansion_context.hpp"

namespace flatcast_derive {

namespace {

// The result and its bytes live in one malloc block: the FlatcastResult
// header, then the data.
constexpr size_t kResultHeader = sizeof(FlatcastResult);

// Writes the header into a block whose data (`length` bytes after the
// header) is in place.
FlatcastResult* place_result(void* block, uint32_t kind, size_t length) {
  auto* result = static_cast<FlatcastResult*>(block);
  result->kind = kind;
  result->data = reinterpret_cast<const uint8_t*>(result + 1);
  result->length = length;
  return result;
}

FlatcastResult* allocate_result(uint32_t kind, size_t length) noexcept {
  if (length > SIZE_MAX - kResultHeader) return nullptr;
  void* block = std::malloc(kResultHeader + length);
  if (block == nullptr) return nullptr;
  return place_result(block, kind, length);
}

uint8_t* result_bytes(FlatcastResult* result) {
  return reinterpret_cast<uint8_t*>(result + 1);
}

// Given when even a small panic result cannot be allocated. Both are
// constant: a host only reads a result, and flatcast_derive_free_result
// recognises these two and keeps them. They leave through the interface's
// pointer to a mutable result, which nothing writes through.
const FlatcastResult out_of_memory_result = {
    FLATCAST_RESULT_PANIC,
    reinterpret_cast<const uint8_t*>(kOutOfMemoryText.data()),
    kOutOfMemoryText.size(),
};

const FlatcastResult panic_without_text_fallback = {
    FLATCAST_RESULT_PANIC_WITHOUT_TEXT, nullptr, 0};

FlatcastResult* static_result(const FlatcastResult& result) {
  return const_cast<FlatcastResult*>(&result);
}

// The span joiner of a call's context: reaches the host's joiner, translating
// handles both ways.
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
  // Encoded straight into the result's block, after room for the header.
  const WireBlock encoded =
      encode_wire_tokens_to_block(tokens, call_site, kResultHeader);
  return place_result(encoded.block, FLATCAST_RESULT_TOKENS, encoded.length);
}

FlatcastResult* make_panic_result(std::string_view text) noexcept {
  FlatcastResult* result = allocate_result(FLATCAST_RESULT_PANIC, text.size());
  if (result == nullptr) return static_result(out_of_memory_result);
  if (!text.empty())
    std::memcpy(result_bytes(result), text.data(), text.size());
  return result;
}

FlatcastResult* make_panic_without_text_result() noexcept {
  FlatcastResult* result =
      allocate_result(FLATCAST_RESULT_PANIC_WITHOUT_TEXT, 0);
  return result != nullptr ? result
                           : static_result(panic_without_text_fallback);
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
    // Every token of the call, its output included, lives and dies with
    // this context; the input's texts stay in the host's buffer, which the
    // host keeps until the call returns.
    SpanJoiner joiner;
    if (expansion->join_spans != nullptr) {
      joiner.host = const_cast<FlatcastExpansion*>(expansion);
      joiner.join = &join_through_host;
    }
    ExpansionContext cx(joiner);
    TokenList input =
        decode_wire_tokens_in_place(expansion->input, expansion->input_length);
    TokenList output = entry(cx, input);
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
  std::free(result);
}
