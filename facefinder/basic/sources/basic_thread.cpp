/*
 * Runs user functions on reusable kernel threads. thread::start borrows a worker from the pool,
 * hands it the function and wakes it; a successful join gives the worker back once the job is
 * done. Between jobs a worker waits on _start. The pool is a skip list of idle workers ordered by
 * stack size and guarded by one mutex; borrowed workers are not in it.
 */
#include "basic_thread.h"
#include "basic_allocator.h"

#include <new>

namespace basic {
namespace detail {

thread_function_base::thread_function_base(std::uint64_t stack_size)
    : _start(0, spin_count), _done(0, spin_count), _stack_size(stack_size), _base(stack_size)
{
    _base.set_function(this);
    _base.start();
}

thread_function_base::~thread_function_base()
{
    // Set before the wake-up, so the loop in run() sees it and leaves instead of starting a job.
    _stop = true;
    _start.release();
    _base.join();
}

void thread_function_base::run(int* status)
{
    *status = 0;
    // While the worker is parked its allocator is inactive, so blocks freed by other threads are
    // processed at once and do not pile up waiting for it.
    allocator_group::deactivate_current();
    for (;;) {
        _start.wait();
        if (_stop)
            break;
        allocator_group::activate_current();
        int job_status = 0;
        try {
            _user->run(&job_status);
        } catch (...) {
            assure_failed("unexpected exception", __FILE__, __LINE__);
        }
        allocator_group::deactivate_current();
        _done.release();
    }
    // The entry procedure detaches an active allocator.
    allocator_group::activate_current();
}

struct thread_pool::node {
    std::uint64_t key;
    thread_function_base* worker;
    int level;
    node* next[32];
};

std::int32_t thread_pool::level_source::next()
{
    // Park-Miller minimal standard with Schrage's split.
    std::int32_t hi = seed / 127773;
    std::int32_t lo = seed % 127773;
    // 127773 and 2836 are the quotient and remainder of 2147483647 by 16807, which keeps both
    // products within 32 bits. A seed of 1 gives 16807.
    std::int32_t t = 16807 * lo - 2836 * hi;
    if (t <= 0)
        t += 2147483647;
    seed = t;
    return t;
}

thread_pool::thread_pool() : _mutex(spin_count), _head(new node{0, nullptr, 32, {}}) {}

thread_pool::~thread_pool()
{
    // Idle workers are stopped and joined; lent ones belong to their threads.
    node* n = _head->next[0];
    while (n) {
        node* next = n->next[0];
        delete n->worker;
        delete n;
        n = next;
    }
    delete _head;
}

int thread_pool::random_level()
{
    if (_count < 2)
        return 1;
    int level = 1;
    while (level < _level_limit) {
        if (_random.next() > 0x3FFFFFFF)
            break;
        ++level;
    }
    // The result stays below _level_limit: with a limit of 4, climbs to 1, 2, 3 and 4 give levels
    // 1, 1, 2 and 3.
    if (level > 1)
        --level;
    return level;
}

thread_function_base* thread_pool::acquire(std::uint64_t stack_size)
{
    _mutex.lock();
    node* update[32];
    node* x = _head;
    for (int i = 31; i >= 0; --i) {
        while (x->next[i] && x->next[i]->key < stack_size)
            x = x->next[i];
        update[i] = x;
    }
    node* found = x->next[0];
    // found has the smallest idle stack that fits. One four times the request or larger stays
    // idle: a request for 0x10000 takes a worker below 0x40000, otherwise a new one is made.
    if (found && found->key < 4 * stack_size) {
        for (int i = 0; i < found->level; ++i)
            if (update[i]->next[i] == found)
                update[i]->next[i] = found->next[i];
        --_count;
        thread_function_base* w = found->worker;
        _mutex.unlock();
        delete found;
        return w;
    }
    _mutex.unlock();
    try {
        // Made outside the lock, because the constructor starts a kernel thread and waits for it
        // to come up.
        return new thread_function_base(stack_size);
    } catch (...) {
        assure_failed("unexpected exception", __FILE__, __LINE__);
    }
}

void thread_pool::release(thread_function_base* worker)
{
    _mutex.lock();
    node* n = new (std::nothrow) node{worker->stack_size(), worker, 1, {}};
    if (!n) {
        delete worker; // stops and joins its kernel thread
    } else {
        // From 2 the limit grows to 4, 8, 16 and 32 when the list holds 4, 16, 256 and 65536 idle
        // workers.
        if (_level_limit < 2)
            _level_limit = 2;
        else if (_level_limit < 32 && _count == (std::size_t(1) << _level_limit))
            _level_limit = _level_limit * 2 > 32 ? 32 : _level_limit * 2;
        n->level = random_level();
        // Before the equal keys: the most recently returned is found first.
        node* x = _head;
        for (int i = 31; i >= 0; --i) {
            while (x->next[i] && x->next[i]->key < n->key)
                x = x->next[i];
            if (i < n->level) {
                n->next[i] = x->next[i];
                x->next[i] = n;
            }
        }
        ++_count;
    }
    _mutex.unlock();
    allocator_group::flush_current();
}

std::size_t thread_pool::size()
{
    _mutex.lock();
    std::size_t n = _count;
    _mutex.unlock();
    return n;
}

thread_pool& thread_pool::instance()
{
    static thread_pool pool;
    return pool;
}

} // namespace detail

// _acquired is true while no worker is borrowed, so a started thread must be joined before it is
// destroyed.
thread::~thread() { BASIC_ASSURE(_acquired); }

void thread::set_function(thread_function* f)
{
    BASIC_ASSURE(_acquired);
    _function = f;
}

void thread::start()
{
    BASIC_ASSURE(_acquired && _function != 0);
    _worker = detail::thread_pool::instance().acquire(_stack_size);
    _worker->set_user_function(_function);
    _worker->start();
    _acquired = false;
}

void thread::join()
{
    BASIC_ASSURE(!_acquired);
    _worker->wait_done();
    _acquired = true;
    detail::thread_pool::instance().release(_worker);
    _worker = nullptr;
}

bool thread::try_join()
{
    // After a false result the call can be repeated; after a true one the worker is gone and this
    // assert fires.
    BASIC_ASSURE(!_acquired);
    _acquired = _worker->try_wait_done();
    if (_acquired) {
        detail::thread_pool::instance().release(_worker);
        _worker = nullptr;
    }
    return _acquired;
}

bool thread::timed_join(std::int64_t deadline)
{
    BASIC_ASSURE(!_acquired);
    _acquired = _worker->timed_wait_done(deadline);
    if (_acquired) {
        detail::thread_pool::instance().release(_worker);
        _worker = nullptr;
    }
    return _acquired;
}

} // namespace basic
