#pragma once

namespace railfix::testing {

// Whether this build runs under AddressSanitizer or ThreadSanitizer: their
// runtimes reserve address space and descriptors of their own, so the tests
// of those limits skip themselves there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace railfix::testing
