// Whether the test program is built with AddressSanitizer. Tests whose
// figures the sanitizer changes (stack depth, resident memory, the heap in
// use) use it to choose their limits or to skip a step.
#pragma once

namespace flatcast_derive::testing_support {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace flatcast_derive::testing_support
