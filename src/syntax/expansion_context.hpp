// The context of one expansion: what a call of the library needs beyond its
// arguments, made by the caller and passed down to where it is used.
#pragma once

#include <cstddef>
#include <string_view>

#include "syntax/token.hpp"

namespace flatcast_derive {

/// The host's span-joining service, for a host that can join spans (a
/// nightly compiler, the test host).
struct SpanJoiner {
  void* host = nullptr;
  /// Returns false when the two spans cannot be joined.
  bool (*join)(void* host, SourceSpan first, SourceSpan last,
               SourceSpan* out) = nullptr;
};

/// Keeps the texts stored in it until it is destroyed. Storage grows in
/// blocks (the first inside the store itself) and is freed only at the end,
/// so a stored text's bytes never move.
class TextStore {
 public:
  TextStore() = default;
  ~TextStore();
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;

  /// Copies `text` into the store; the view stays valid until it ends.
  std::string_view store(std::string_view text);

 private:
  struct Block;
  static constexpr size_t kFirstBytes = 512;

  /// `size` bytes of the store.
  char* allocate(size_t size);
  char* grow(size_t size);

  Block* blocks_ = nullptr;
  char* next_ = first_;
  char* end_ = first_ + kFirstBytes;
  size_t next_block_size_ = 4096;
  char first_[kFirstBytes];
};

/// What one expansion needs beyond its arguments: the store that keeps the
/// texts of the tokens it makes (generated names, literals, lexed strings)
/// for as long as the expansion runs, and the host's span joiner. The bridge
/// makes one per call and passes it down; a function that takes it may make
/// texts or join spans, one that does not cannot. Tests, tools, fuzzers and
/// benchmarks make their own around the work whose tokens they read. Texts
/// that are static or in the host's input stay where they are; only made
/// texts go to the store.
class ExpansionContext {
 public:
  /// A context whose spans cannot be joined.
  ExpansionContext() = default;
  explicit ExpansionContext(SpanJoiner joiner) : joiner_(joiner) {}
  ExpansionContext(const ExpansionContext&) = delete;
  ExpansionContext& operator=(const ExpansionContext&) = delete;

  /// `text` copied into the store, as a token text that stays valid until
  /// the context ends. Text longer than a token can hold panics.
  TokenText text(std::string_view text);

  /// The two spans joined into one through the host where it can join them;
  /// otherwise `first`.
  SourceSpan join_spans(SourceSpan first, SourceSpan last) const;

 private:
  TextStore texts_;
  SpanJoiner joiner_;
};

}  // namespace flatcast_derive
