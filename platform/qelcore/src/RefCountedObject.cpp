/*
 * Deletes the object when its last reference goes, unless mNoDelete is set.
 */
#include "qelcore/RefCountedObject.h"

namespace zereviz::utility {

void RefCountedObject::Release() const
{
    if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && !mDeleting && !mNoDelete) {
        // Keeps a Release made during destruction from deleting again.
        mDeleting = true;
        delete this;
    }
}

} // namespace zereviz::utility
