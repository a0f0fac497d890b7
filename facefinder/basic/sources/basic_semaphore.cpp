/*
 * Two counting semaphores over POSIX sem_t. semaphore keeps its own atomic count and enters the
 * kernel only when a wait must block or a release must wake a waiter. timed_semaphore keeps the
 * count in sem_t itself and adds polling and waiting up to a deadline.
 */
#include "basic_semaphore.h"
#include "basic_time.h"

#include <cerrno>
#include <ctime>

namespace basic {

// With one usable processor the releasing thread cannot run during a spin, so waiters skip
// spinning.
std::uint64_t spin_count = usable_processor_count() == 1 ? 0 : 1024;

namespace {

inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

bool kernel_wait(sem_t* s)
{
    int r;
    do {
        r = sem_wait(s);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

} // namespace

semaphore::semaphore(int value, std::uint64_t spin) : _value(value), _spin(spin)
{
    BASIC_ASSURE(_value >= 0);
    int made = sem_init(&_semaphore, 0, 0);
    BASIC_ASSURE_TEXT(made == 0, "sem_init(&_semaphore, 0, 0) == 0");
}

semaphore::~semaphore()
{
    int r = sem_destroy(&_semaphore);
    BASIC_ASSURE_TEXT(r == 0, "sem_destroy(&_semaphore) == 0");
}

void semaphore::wait()
{
    if (_value.load() <= 0) {
        pause();
        for (std::uint64_t i = 0; i < _spin; ++i) {
            if (_value.load() > 0)
                break;
            pause();
        }
    }
    // The spin only reads; this decrement claims a unit. A negative count is the number of waiters
    // owed a kernel post: from 1, two waits give 0 and -1, and the second sleeps until a release
    // brings -1 to 0 and posts.
    if (_value.fetch_sub(1) - 1 < 0) {
        bool ok = kernel_wait(&_semaphore);
        BASIC_ASSURE_TEXT(ok, "sem_wait(&_semaphore) == 0");
    }
}

void semaphore::release()
{
    if (_value.fetch_add(1) + 1 <= 0) {
        int r = sem_post(&_semaphore);
        BASIC_ASSURE_TEXT(r == 0, "sem_post(&_semaphore) == 0");
    }
}

timed_semaphore::timed_semaphore(int value, std::uint64_t)
{
    BASIC_ASSURE(value >= 0);
    int made = sem_init(&_semaphore, 0, static_cast<unsigned>(value));
    BASIC_ASSURE_TEXT(made == 0, "sem_init(&_semaphore, 0, value) == 0");
}

timed_semaphore::~timed_semaphore()
{
    int r = sem_destroy(&_semaphore);
    BASIC_ASSURE_TEXT(r == 0, "sem_destroy(&_semaphore) == 0");
}

void timed_semaphore::wait()
{
    bool ok = kernel_wait(&_semaphore);
    BASIC_ASSURE_TEXT(ok, "sem_wait(&_semaphore) == 0");
}

bool timed_semaphore::try_wait()
{
    int r;
    do {
        r = sem_trywait(&_semaphore);
    } while (r != 0 && errno == EINTR);
    if (r == 0)
        return true;
    BASIC_ASSURE_TEXT(errno == EAGAIN, "result == 0");
    return false;
}

bool timed_semaphore::timed_wait(std::int64_t deadline)
{
    std::int64_t ms = wait_milliseconds(deadline);
    // wait_milliseconds rounds, so less than half a millisecond left also ends here as a single
    // try.
    if (ms <= 0)
        return try_wait();
    timespec abs{};
    clock_gettime(CLOCK_MONOTONIC, &abs);
    abs.tv_sec += static_cast<time_t>(ms / 1000);
    abs.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    // Keeps tv_nsec below one second: 700 ms on the clock plus 500 ms gives 1200000000, stored as
    // one more second and 200000000.
    if (abs.tv_nsec >= 1000000000L) {
        abs.tv_sec += 1;
        abs.tv_nsec -= 1000000000L;
    }
    int r;
    do {
        // The end time is absolute, so a retry after a signal does not lengthen the wait.
        r = sem_clockwait(&_semaphore, CLOCK_MONOTONIC, &abs);
    } while (r != 0 && errno == EINTR);
    if (r == 0)
        return true;
    BASIC_ASSURE_TEXT(errno == ETIMEDOUT, "result == 0");
    return false;
}

void timed_semaphore::release()
{
    int r = sem_post(&_semaphore);
    BASIC_ASSURE_TEXT(r == 0, "sem_post(&_semaphore) == 0");
}

} // namespace basic
