// The order TBB gives a parallel reduction, told to ThreadSanitizer: TBB is
// built without it, so its hand-over of a body to a worker, and of a body's
// results back, is invisible. Each body is a point of order at its own
// address: whoever made it or last worked on it hands it on there, and
// whoever uses it next takes it there before reading any of it. Nothing in
// other builds.
#pragma once

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace FaceFinder::ForkJoinOrder {

#if defined(__SANITIZE_THREAD__)
// The sanitizer only keys its clocks on the address; nothing is written there.
inline void take(const void* body) { __tsan_acquire(const_cast<void*>(body)); }
inline void handOn(const void* body) { __tsan_release(const_cast<void*>(body)); }
#else
inline void take(const void*) {}
inline void handOn(const void*) {}
#endif

// The body, once taken: for a constructor that copies from it.
template <class Body>
const Body* taken(const Body& body)
{
    take(&body);
    return &body;
}

// The memory an object lies in: the one made there next is ordered after the
// end of the one before.
struct Place {
    Place() { take(this); }
    ~Place() { handOn(this); }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
};

} // namespace FaceFinder::ForkJoinOrder
