// Shows one toolkit cursor for a scope and another at its end (long steps:
// the wait cursor, then the arrow), also when the scope ends by an
// exception.
#pragma once

#include <cstdint>

namespace QVTUI {

class ScopedCursor {
public:
    ScopedCursor(int32_t cursor, int32_t restore);
    ~ScopedCursor();
    ScopedCursor(const ScopedCursor&) = delete;
    ScopedCursor& operator=(const ScopedCursor&) = delete;

private:
    int32_t mRestore;
};

} // namespace QVTUI
