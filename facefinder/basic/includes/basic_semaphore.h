// Counting semaphores. `semaphore` spins briefly and sleeps on a kernel
// semaphore only when contended; `timed_semaphore` is a plain kernel
// semaphore that also offers try and deadline waits.
#pragma once

#include "basic_assure.h"
#include <atomic>
#include <cstdint>
#include <semaphore.h>

namespace basic {

// Set once at load: 0 on a single usable processor, else 1024.
extern std::uint64_t spin_count;

class semaphore {
public:
    explicit semaphore(int value, std::uint64_t spin = spin_count);
    ~semaphore();
    semaphore(const semaphore&) = delete;
    semaphore& operator=(const semaphore&) = delete;

    void wait();
    void release();
    // Current count; negative: that many threads sleep or are about to.
    long value() const { return _value.load(); }

private:
    cache_pad _pad0;
    std::atomic<long> _value;
    cache_pad _pad1;
    std::uint64_t _spin;
    sem_t _semaphore;
    cache_pad _pad2;
};

class timed_semaphore {
public:
    timed_semaphore(int value, std::uint64_t spin = spin_count);
    ~timed_semaphore();
    timed_semaphore(const timed_semaphore&) = delete;
    timed_semaphore& operator=(const timed_semaphore&) = delete;

    void wait();
    bool try_wait();
    // deadline: absolute tick count (basic_time.h); false on time-out.
    bool timed_wait(std::int64_t deadline);
    void release();

private:
    cache_pad _pad0;
    sem_t _semaphore;
    cache_pad _pad1;
};

class mutex {
public:
    explicit mutex(std::uint64_t spin = spin_count) : _sem(1, spin) {}
    void lock() { _sem.wait(); }
    void unlock() { _sem.release(); }

private:
    semaphore _sem;
};

class scoped_lock {
public:
    explicit scoped_lock(mutex* m, bool owns = true) : _mutex(m), _owns(owns)
    {
        if (_owns && _mutex)
            _mutex->lock();
    }
    ~scoped_lock()
    {
        if (_owns && _mutex)
            _mutex->unlock();
    }
    scoped_lock(const scoped_lock&) = delete;
    scoped_lock& operator=(const scoped_lock&) = delete;

private:
    mutex* _mutex;
    bool _owns;
};

class scoped_unlock {
public:
    explicit scoped_unlock(mutex* m, bool held = true) : _mutex(m), _held(held)
    {
        if (_held && _mutex)
            _mutex->unlock();
    }
    ~scoped_unlock()
    {
        if (_held && _mutex)
            _mutex->lock();
    }
    scoped_unlock(const scoped_unlock&) = delete;
    scoped_unlock& operator=(const scoped_unlock&) = delete;

private:
    mutex* _mutex;
    bool _held;
};

} // namespace basic
