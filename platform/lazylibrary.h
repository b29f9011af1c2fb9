// Libraries the program opens at their first use instead of having the loader
// open them before main. The folder that uses such a library keeps a table of
// the library's functions (one slot per name, filled by dlsym) behind a function
// Loaded() that opens the library once and answers the table, with `ok` set when
// every function was found; then it defines each function it calls under the
// library's own name with OVX_LAZY_FORWARD. The definitions are hidden, so a
// program that also links the library itself keeps the library's own calls
// inside the library.
#pragma once

#define OVX_LAZY_HIDDEN __attribute__((visibility("hidden")))

// One library function under its own name: calls the library's when it is open,
// otherwise answers `fallback` (the answer the library gives for a bad input).
#define OVX_LAZY_FORWARD(type, name, params, args, fallback)                                                   \
    extern "C" OVX_LAZY_HIDDEN type name params                                                                \
    {                                                                                                          \
        const auto& library = Loaded();                                                                        \
        return library.ok ? library.name args : fallback;                                                      \
    }
