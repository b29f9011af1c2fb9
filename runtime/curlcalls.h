// The transfer library's calls, opened at the first transfer: a run that never
// downloads (a batch job over local tiles) does not map the library and its
// dependencies at start-up. The calls keep the library's own names and
// arguments; without the library, easy_init gives no handle, and the callers
// report that as they report any handle that cannot be opened.
#pragma once

#include <curl/curl.h>

namespace curlcalls {

struct Functions {
    CURL* (*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
};

// The library's functions, opened once; nullptr when the library is not there.
const Functions* Loaded();

inline CURL* easy_init()
{
    const Functions* f = Loaded();
    return f ? f->easyInit() : nullptr;
}

// The calls below take a handle from easy_init, so the library is open.
template <class T>
CURLcode easy_setopt(CURL* h, CURLoption option, T value)
{
    return Loaded()->easySetopt(h, option, value);
}

template <class T>
CURLcode easy_getinfo(CURL* h, CURLINFO info, T* out)
{
    return Loaded()->easyGetinfo(h, info, out);
}

inline CURLcode easy_perform(CURL* h) { return Loaded()->easyPerform(h); }

inline void easy_cleanup(CURL* h)
{
    if (h)
        Loaded()->easyCleanup(h);
}

}  // namespace curlcalls
