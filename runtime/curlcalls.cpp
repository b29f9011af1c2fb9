/*
 * Resolves five libcurl entry points at run time into one table, which the header's inline
 * wrappers call through.
 */
#include "runtime/curlcalls.h"

#include <dlfcn.h>

namespace curlcalls {

const Functions* Loaded()
{
    // Runs once, even when threads race here; a failure is kept too, so later calls get nullptr
    // without another try.
    static const Functions* const loaded = []() -> const Functions* {
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return nullptr;
        static Functions f;
        f.easyInit = reinterpret_cast<CURL* (*)()>(dlsym(lib, "curl_easy_init"));
        f.easySetopt = reinterpret_cast<CURLcode (*)(CURL*, CURLoption, ...)>(dlsym(lib, "curl_easy_setopt"));
        f.easyGetinfo = reinterpret_cast<CURLcode (*)(CURL*, CURLINFO, ...)>(dlsym(lib, "curl_easy_getinfo"));
        f.easyPerform = reinterpret_cast<CURLcode (*)(CURL*)>(dlsym(lib, "curl_easy_perform"));
        f.easyCleanup = reinterpret_cast<void (*)(CURL*)>(dlsym(lib, "curl_easy_cleanup"));
        // One missing symbol refuses the whole table, because the wrappers test no single pointer
        // before calling it.
        if (!f.easyInit || !f.easySetopt || !f.easyGetinfo || !f.easyPerform || !f.easyCleanup)
            return nullptr;
        return &f;
    }();
    return loaded;
}

}  // namespace curlcalls
