// Process-ending checks of the basic library: a broken threading invariant
// cannot be recovered from, so it is reported and the process stops.
#pragma once

namespace basic {

[[noreturn]] void assure_failed(const char* condition, const char* file, int line);

// Keeps objects that several threads touch on cache lines of their own.
struct cache_pad {
    char _bytes[256];
};

} // namespace basic

#define BASIC_ASSURE(cond)                                     \
    do {                                                       \
        if (!(cond))                                           \
            ::basic::assure_failed(#cond, __FILE__, __LINE__); \
    } while (0)
#define BASIC_ASSURE_TEXT(cond, text)                         \
    do {                                                      \
        if (!(cond))                                          \
            ::basic::assure_failed(text, __FILE__, __LINE__); \
    } while (0)
