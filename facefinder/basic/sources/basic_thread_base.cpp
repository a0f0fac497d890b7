/*
 * Wraps one pthread that runs a thread_function. start() passes the function through a handshake
 * on its own stack and waits until the new thread has copied it; entry() then attaches an
 * allocator, runs the function and detaches. _started is true from creation until a join succeeds,
 * after which the object can be started again.
 */
#include "basic_thread_base.h"
#include "basic_allocator.h"
#include "basic_time.h"

#include <cerrno>
#include <ctime>

namespace basic {

namespace {

struct handshake {
    thread_base* base;
    thread_function* function;
    semaphore started{0};
};

void* entry(void* arg)
{
    try {
        int status = 0;
        auto* hs = static_cast<handshake*>(arg);
        thread_function* function = hs->function;
        hs->started.release(); // hs is gone after this
        allocator_group::attach_thread();
        try {
            function->run(&status);
        } catch (...) {
            assure_failed("unexpected exception", __FILE__, __LINE__);
        }
        allocator_group::detach_thread();
    } catch (...) {
        assure_failed("unexpected exception", __FILE__, __LINE__);
    }
    return nullptr;
}

// Small stacks also hold the process's static thread-local storage.
constexpr std::uint64_t kMinStack = 0x10000;

} // namespace

void thread_base::set_function(thread_function* f)
{
    BASIC_ASSURE_TEXT(!_started, "_thread == 0");
    _function = f;
}

void thread_base::start()
{
    BASIC_ASSURE_TEXT(!_started && _function != nullptr, "_thread == 0 && _function != 0");
    handshake hs{this, _function};
    // Builds the allocator group in the creating thread, so attach_thread in the new one finds it
    // ready.
    allocator_group::instance();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    std::uint32_t size = static_cast<std::uint32_t>(_stack_size);
    // Zero keeps the system's default stack size, and a small size is raised: 0x4000 becomes
    // 0x10000.
    if (size != 0)
        pthread_attr_setstacksize(&attr, size < kMinStack ? kMinStack : size);
    int r = pthread_create(&_thread, &attr, &entry, &hs);
    pthread_attr_destroy(&attr);
    BASIC_ASSURE_TEXT(r == 0, "_thread != 0");
    _started = true;
    hs.started.wait();
}

void thread_base::join()
{
    BASIC_ASSURE_TEXT(_started, "_thread != 0");
    int r = pthread_join(_thread, nullptr);
    BASIC_ASSURE_TEXT(r == 0, "pthread_join(_thread, 0) == 0");
    _started = false;
}

bool thread_base::try_join()
{
    BASIC_ASSURE_TEXT(_started, "_thread != 0");
    int r = pthread_tryjoin_np(_thread, nullptr);
    // EBUSY means the thread still runs; it stays joinable and _started stays true.
    if (r == EBUSY)
        return false;
    BASIC_ASSURE_TEXT(r == 0, "r == 0");
    _started = false;
    return true;
}

bool thread_base::timed_join(std::int64_t deadline)
{
    BASIC_ASSURE_TEXT(_started, "_thread != 0");
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer's runtime does not see pthread_clockjoin_np, so
    // a thread joined by it would count as running for ever; it polls the
    // join it does see instead.
    for (;;) {
        // Joining is tried before the deadline is checked, so a past deadline still gets one try.
        if (try_join())
            return true;
        if (wait_milliseconds(deadline) <= 0)
            return false;
        const timespec pause{0, 1000000L};
        nanosleep(&pause, nullptr);
    }
#endif
    // A past deadline gives 0 milliseconds, so abs is the present time and the join hardly waits.
    std::int64_t ms = wait_milliseconds(deadline);
    timespec abs{};
    clock_gettime(CLOCK_MONOTONIC, &abs);
    abs.tv_sec += static_cast<time_t>(ms / 1000);
    abs.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (abs.tv_nsec >= 1000000000L) {
        abs.tv_sec += 1;
        abs.tv_nsec -= 1000000000L;
    }
    int r = pthread_clockjoin_np(_thread, nullptr, CLOCK_MONOTONIC, &abs);
    // Timing out leaves the thread joinable, so a later join is still needed.
    if (r == ETIMEDOUT)
        return false;
    BASIC_ASSURE_TEXT(r == 0, "r == 0");
    _started = false;
    return true;
}

} // namespace basic
