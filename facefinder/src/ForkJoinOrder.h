// The order TBB gives a parallel reduction, told to ThreadSanitizer: TBB is
// built without it, so its hand-over of the work to its workers and of the
// results back is invisible. Bodies see what the caller wrote before the
// run; the caller and the joins see what the bodies wrote. Nothing in other
// builds.
#pragma once

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace FaceFinder {

class ForkJoinOrder {
public:
    // The caller, before the run; a body or a split copy, as it starts.
    void fork() { release(&mFork); }
    void enterBody() { acquire(&mFork); }
    // A body, as it ends; a join and the caller after the run.
    void leaveBody() { release(&mJoin); }
    void join() { acquire(&mJoin); }

private:
#if defined(__SANITIZE_THREAD__)
    static void acquire(void* a) { __tsan_acquire(a); }
    static void release(void* a) { __tsan_release(a); }
#else
    static void acquire(void*) {}
    static void release(void*) {}
#endif
    char mFork = 0;
    char mJoin = 0;
};

} // namespace FaceFinder
