// User-facing threads that borrow pooled kernel threads.
#pragma once

#include "basic_semaphore.h"
#include "basic_thread_base.h"
#include <cstddef>
#include <cstdint>

namespace basic {
namespace detail {

// A pooled worker: a kernel thread that runs one job after another.
class thread_function_base : public thread_function {
public:
    explicit thread_function_base(std::uint64_t stack_size);
    ~thread_function_base() override;
    void run(int* status) override;

    void set_user_function(thread_function* f) { _user = f; }
    void start() { _start.release(); }
    void wait_done() { _done.wait(); }
    bool try_wait_done() { return _done.try_wait(); }
    bool timed_wait_done(std::int64_t deadline) { return _done.timed_wait(deadline); }
    std::uint64_t stack_size() const { return _stack_size; }

private:
    cache_pad _pad0;
    semaphore _start;
    thread_function* _user = nullptr;
    bool _stop = false;
    timed_semaphore _done;
    std::uint64_t _stack_size;
    thread_base _base;
    cache_pad _pad1;
};

// Idle workers ordered by stack size in a skip list; the most recently
// returned worker of a size is found first.
class thread_pool {
public:
    thread_pool();
    ~thread_pool();
    thread_function_base* acquire(std::uint64_t stack_size);
    void release(thread_function_base* worker);
    std::size_t size();
    static thread_pool& instance();

    // The level generator, exposed for tests.
    struct level_source {
        std::int32_t seed = 1;
        std::int32_t next();
    };

private:
    struct node;
    int random_level();

    cache_pad _pad0;
    mutex _mutex;
    node* _head;
    std::size_t _count = 0;
    int _level_limit = 1;
    level_source _random;
    cache_pad _pad1;
};

} // namespace detail

class thread {
public:
    explicit thread(std::uint64_t stack_size) : _stack_size(stack_size) {}
    ~thread();
    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;

    void set_function(thread_function* f);
    void start();
    void join();
    bool try_join();
    bool timed_join(std::int64_t deadline);
    bool joinable() const { return !_acquired; }

private:
    cache_pad _pad0;
    std::uint64_t _stack_size;
    bool _acquired = true;
    thread_function* _function = nullptr;
    detail::thread_function_base* _worker = nullptr;
    cache_pad _pad1;
};

} // namespace basic
