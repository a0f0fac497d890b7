// The context the library's classes are templates over: narrow UTF-8
// strings and the standard allocator. The library has one instantiation.
#pragma once

#include <memory>
#include <string>

namespace pkg {

struct BaseAppContext {
    using Char = char;
    using String = std::string;
    template <class T>
    using Allocator = std::allocator<T>;
};

// Open-mode bits (those of the standard streams).
enum : int32_t {
    kModeIn = 1,
    kModeOut = 2,
    kModeAte = 4,
    kModeApp = 8,
    kModeTrunc = 0x10,
    kModeBinary = 0x20,
};

} // namespace pkg
