// Whether this test program is built with AddressSanitizer: some tests cannot run under it (an
// address-space limit) or run fewer rounds (the sanitizers make every frame several times slower).
#pragma once

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool addressSanitizer = true;
#else
constexpr bool addressSanitizer = false;
#endif
#else
constexpr bool addressSanitizer = false;
#endif

}  // namespace testsupport
