// Stand-in engines for tests of the program's engine binding; never shipped.
//   STUB_VERSION=<n>   : callback answers n (an engine of another interface version)
//   STUB_NO_CALLBACK   : a library that lacks the callback export altogether
#include <cstdint>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef STUB_NO_CALLBACK
STUB_EXPORT std::int32_t callback(std::int32_t)
{
    return STUB_VERSION;
}
#endif

STUB_EXPORT std::int32_t setcallback(std::int32_t (*)(std::int32_t))
{
    return 1;
}
