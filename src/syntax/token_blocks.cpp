/*
 * Wraps malloc, realloc and free so that a failed allocation throws instead of returning null.
 */
#include "syntax/token_blocks.hpp"

#include <cstdlib>
#include <new>

namespace flatcast_derive {

void* allocate_block(size_t& bytes) {
  // malloc(0) may return null, which would be mistaken for a failure.
  void* memory = std::malloc(bytes == 0 ? 1 : bytes);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* resize_block(void* block, size_t used, size_t old_bytes, size_t& bytes) {
  // realloc keeps the first min(old, new) bytes, which covers `used`.
  (void)used;
  (void)old_bytes;
  void* memory = std::realloc(block, bytes == 0 ? 1 : bytes);
  // The old block remains allocated on this throw.
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void free_block(void* block, size_t bytes) {
  (void)bytes;
  std::free(block);
}

}  // namespace flatcast_derive
