#pragma once

// OVX_UNDER_ASAN is defined when the test program is built with AddressSanitizer,
// whose shadow memory takes more address space than any limit a test sets.
#if defined(__SANITIZE_ADDRESS__)
#define OVX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OVX_UNDER_ASAN 1
#endif
#endif
