// The reference count every object of this library keeps: guarded by the
// object's own lock, and the last release deletes the object outside it.
#pragma once

#include <mutex>

#include "QDR/CriticalSection.h"
#include "qvtfoundation/Types.h"

namespace Pelorin {

inline VUInt32 LockedAddRef(QDR::CriticalSection& lock, VUInt32& count)
{
    std::lock_guard guard(lock);
    return ++count;
}

// `destroy` deletes the object (a lambda of the class, whose destructor
// may be private).
template <class Destroy>
VUInt32 LockedRelease(QDR::CriticalSection& lock, VUInt32& count, Destroy destroy)
{
    VUInt32 left;
    {
        std::lock_guard guard(lock);
        left = --count;
    }
    if (left == 0)
        destroy();
    return left;
}

} // namespace Pelorin
