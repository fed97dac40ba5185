#pragma once

namespace qev::test {

// Whether this build runs under AddressSanitizer, which makes the station's
// own work some times slower: time bounds are looser there.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

} // namespace qev::test
