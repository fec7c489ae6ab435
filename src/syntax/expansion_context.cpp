#include "syntax/expansion_context.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "syntax/error.hpp"

namespace flatcast_derive {

struct TextStore::Block {
  Block* next;
};

TextStore::~TextStore() {
  while (blocks_ != nullptr) {
    Block* next = blocks_->next;
    std::free(blocks_);
    blocks_ = next;
  }
}

char* TextStore::grow(size_t size) {
  // Blocks double in size, so a store holding n bytes has made O(log n)
  // allocations; a text larger than the next block gets a block of its own.
  size_t bytes = next_block_size_;
  if (size > bytes / 2) {
    bytes = size;
  } else if (next_block_size_ < (size_t{1} << 24)) {
    next_block_size_ *= 2;
  }
  if (bytes > SIZE_MAX - sizeof(Block)) throw std::bad_alloc();
  void* memory = std::malloc(sizeof(Block) + bytes);
  if (memory == nullptr) throw std::bad_alloc();
  Block* block = static_cast<Block*>(memory);
  block->next = blocks_;
  blocks_ = block;
  char* data = reinterpret_cast<char*>(block + 1);
  if (bytes == size) return data;  // a block of its own; the current one stays
  next_ = data + size;
  end_ = data + bytes;
  return data;
}

char* TextStore::allocate(size_t size) {
  if (static_cast<size_t>(end_ - next_) >= size) {
    char* at = next_;
    next_ += size;
    return at;
  }
  return grow(size);
}

std::string_view TextStore::store(std::string_view text) {
  if (text.empty()) return {};
  char* at = allocate(text.size());
  std::memcpy(at, text.data(), text.size());
  return {at, text.size()};
}

TokenText ExpansionContext::text(std::string_view text) {
  if (text.size() > UINT32_MAX) panic("internal error: token text too long");
  return TokenText::borrow(texts_.store(text));
}

SourceSpan ExpansionContext::join_spans(SourceSpan first,
                                        SourceSpan last) const {
  if (first == last || joiner_.join == nullptr) return first;
  SourceSpan joined;
  if (joiner_.join(joiner_.host, first, last, &joined)) return joined;
  return first;
}

}  // namespace flatcast_derive
