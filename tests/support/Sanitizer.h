#pragma once

// Whether this build runs under the address sanitizer: its allocator holds freed blocks in quarantine (so resident
// growth counts every block made, not the most held at once), and its programs start and run several times slower.
namespace Sanitizer {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddress = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddress = true;
#else
inline constexpr bool kAddress = false;
#endif
#else
inline constexpr bool kAddress = false;
#endif

} // namespace Sanitizer
