// Storage for the large blocks of an expansion: the blocks of TokenLists and
// the result buffers handed to the host.
//
// Every block is the allocator's own and goes back to it when released: the
// library keeps no memory from one call to the next. Growing a block goes
// through realloc, which for the largest blocks moves pages rather than
// copying bytes (the contents are trivially copyable tokens or bytes).
#pragma once

#include <cstddef>

namespace flatcast_derive {

/// Blocks smaller than this may also be handled with malloc, realloc and
/// free directly on a hot path; every block is a malloc block in fact, the
/// threshold only marks where the functions below are worth a call.
inline constexpr size_t kSmallBlockBytes = size_t{1} << 16;

/// A block of at least `bytes` bytes (their values unspecified); `bytes` is
/// updated to the size of the block, which free_block needs. Throws
/// std::bad_alloc.
void* allocate_block(size_t& bytes);

/// Moves the first `used` bytes of `block` (of `old_bytes`, or null) into a
/// block of at least `bytes`, releasing the old one; `bytes` is updated as
/// by allocate_block.
void* resize_block(void* block, size_t used, size_t old_bytes, size_t& bytes);

/// Releases a block of this file with the size it was given.
void free_block(void* block, size_t bytes);

}  // namespace flatcast_derive
