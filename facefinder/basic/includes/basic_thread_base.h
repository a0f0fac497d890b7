// Kernel threads and what they run.
#pragma once

#include "basic_semaphore.h"
#include <cstdint>
#include <pthread.h>

namespace basic {

class thread_function {
public:
    virtual ~thread_function() = default;
    // status points at an int the caller has set to 0.
    virtual void run(int* status) { (void)status; }
};

class thread_base {
public:
    explicit thread_base(std::uint64_t stack_size) : _stack_size(stack_size) {}
    // Neither joins nor detaches: the owner decides.
    ~thread_base() = default;
    thread_base(const thread_base&) = delete;
    thread_base& operator=(const thread_base&) = delete;

    void set_function(thread_function* f);
    void start();
    void join();
    bool try_join();
    bool timed_join(std::int64_t deadline);
    bool running() const { return _started; }

private:
    std::uint64_t _stack_size;
    pthread_t _thread{};
    bool _started = false;
    thread_function* _function = nullptr;
};

// One per process; serves every clock sample from a thread bound to the
// first processor.
class time_server : public thread_function {
public:
    time_server();
    void run(int* status) override;
    std::int64_t now();
    static time_server& instance();

private:
    cache_pad _pad0;
    thread_base _base;
    mutex _mutex;
    semaphore _request;
    semaphore _reply;
    std::int64_t _last_sample = 0;
    cache_pad _pad1;
};

} // namespace basic
