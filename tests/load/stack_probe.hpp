// Measures how much native stack a piece of work uses: the work runs on a
// thread whose stack this probe allocates and paints with a pattern
// beforehand; afterwards the deepest byte no longer holding the pattern
// marks the stack's high-water mark. A guard page below the stack turns an
// overflow into a fault instead of silent corruption.
#pragma once

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace flatcast_derive::probe {

class StackProbe {
 public:
  /// `stack_size` is the stack the work may use at most.
  explicit StackProbe(size_t stack_size) : size_(round_up(stack_size)) {}

  /// Runs `work(context)` on the probe's thread; returns the bytes of
  /// stack it used, or 0 when the thread could not be set up.
  size_t run(void (*work)(void*), void* context) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* block = mmap(nullptr, size_ + page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return 0;
    auto* base = static_cast<uint8_t*>(block);
    mprotect(base, page, PROT_NONE);  // guard page at the low end
    uint8_t* stack = base + page;
    std::memset(stack, kPaint, size_);

    Call call{work, context};
    size_t used = 0;
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) == 0 &&
        pthread_attr_setstack(&attr, stack, size_) == 0 &&
        pthread_create(&thread, &attr, &trampoline, &call) == 0) {
      pthread_join(thread, nullptr);
      size_t untouched = 0;
      while (untouched < size_ && stack[untouched] == kPaint) ++untouched;
      used = size_ - untouched;
    }
    pthread_attr_destroy(&attr);
    munmap(block, size_ + page);
    return used;
  }

 private:
  static constexpr uint8_t kPaint = 0xA5;

  struct Call {
    void (*work)(void*);
    void* context;
  };

  static void* trampoline(void* argument) {
    auto* call = static_cast<Call*>(argument);
    call->work(call->context);
    return nullptr;
  }

  static size_t round_up(size_t n) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (n + page - 1) / page * page;
  }

  size_t size_;
};

}  // namespace flatcast_derive::probe
