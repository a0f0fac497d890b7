// Condition variables built from semaphores. A timed wait is composed by the
// caller around its own mutex: begin_wait, unlock, waiter().timed_wait,
// end_wait, lock.
#pragma once

#include "basic_semaphore.h"
#include <atomic>
#include <cstdint>

namespace basic {

class condition {
public:
    explicit condition(std::uint64_t spin = spin_count);
    void begin_wait();
    void end_wait(bool signaled);
    void notify_one();
    void notify_all();
    timed_semaphore& waiter() { return _waiter; }
    // Waiters register from other threads: an atomic count.
    std::uint64_t queued() const;
    std::uint64_t released() const;

private:
    cache_pad _pad0;
    mutable mutex _m;
    std::atomic<std::uint64_t> _queued{0};
    std::uint64_t _released = 0;
    semaphore _gate;
    timed_semaphore _waiter;
    cache_pad _pad1;
};

class fast_condition {
public:
    explicit fast_condition(std::uint64_t spin = spin_count);
    void begin_wait();
    // After an untimed waiter().wait().
    void end_wait();
    void notify_one();
    void notify_all();
    semaphore& waiter() { return _waiter; }

private:
    cache_pad _pad0;
    mutex _m;
    std::atomic<std::uint64_t> _queued{0};
    std::uint64_t _released = 0;
    semaphore _gate;
    semaphore _waiter;
    cache_pad _pad1;
};

} // namespace basic
