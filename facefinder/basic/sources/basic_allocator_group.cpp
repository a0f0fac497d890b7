/*
 * Gives each attached thread its own allocator, created under one root, and runs a background
 * thread that trims the root. The first use builds the root, a shared allocator and the group
 * through call_once. attach_thread takes a parked allocator or makes one and stores it in the
 * thread's slot; detach_thread parks it for a later thread. A thread with an empty slot falls back
 * to the shared allocator.
 */
#include "basic_allocator.h"
#include "basic_time.h"

#include <algorithm>
#include <atomic>

namespace basic {

namespace {

once_flag g_group_once;
allocator_group* g_group = nullptr;
allocator* g_root = nullptr;
allocator* g_free_threads = nullptr; // guarded by the root's mutex

} // namespace

void allocator_group::make()
{
    try {
        g_root = new allocator(nullptr);
        allocator* shared = new allocator(g_root);
        g_group = new allocator_group(shared);
    } catch (...) {
        assure_failed("unexpected exception", __FILE__, __LINE__);
    }
}

allocator_group& allocator_group::instance()
{
    call_once(&make, &g_group_once);
    return *g_group;
}

allocator* allocator_group::root()
{
    instance();
    return g_root;
}

allocator* allocator_group::current()
{
    allocator_group& g = instance();
    auto* a = static_cast<allocator*>(g._current.get());
    return a ? a : g._default;
}

void allocator_group::attach_thread()
{
    allocator_group& g = instance();
    // Only the list head moves under the lock; activating or creating an allocator happens after
    // it is released.
    g_root->_mutex.lock();
    allocator* a = g_free_threads;
    if (a)
        g_free_threads = a->_next_free;
    g_root->_mutex.unlock();
    if (a)
        a->activate();
    else
        a = new allocator(g_root);
    g._current.set(a);
}

void allocator_group::detach_thread()
{
    allocator_group& g = instance();
    auto* a = static_cast<allocator*>(g._current.get());
    if (!a)
        return;
    // Deactivate before parking: once on the list, the allocator can be taken and activated by
    // another thread at once.
    a->deactivate();
    g_root->_mutex.lock();
    a->_next_free = g_free_threads;
    g_free_threads = a;
    g_root->_mutex.unlock();
}

void allocator_group::activate_current() { current()->activate(); }
void allocator_group::deactivate_current() { current()->deactivate(); }
void allocator_group::flush_current() { current()->flush(); }

namespace {

class recycler_function : public thread_function {
public:
    explicit recycler_function(std::atomic<bool>* stop) : _stop(stop) {}
    void run(int*) override
    {
        std::int64_t p = to_ticks(_period);
        std::int64_t next = now() + p;
        while (!_stop->load()) {
            // Sleeping in steps of 0.1 seconds lets stop() join without waiting out a whole
            // period.
            sleep_until(deadline_in(0.1));
            // Trims at most once per pass. After a stall of 25 seconds with a 10-second period,
            // the inner loop moves next past the missed turns instead of trimming for each.
            if (next < now()) {
                allocator_group::root()->trim(0.3, true);
                while (next < now())
                    next += p;
            }
        }
    }
    double _period = 10.0;

private:
    std::atomic<bool>* _stop;
};

struct recycler_state {
    std::atomic<bool> stop{false};
    double period = 10.0;
    recycler_function function{&stop};
    thread_base base{0x10000};
    bool started = false;
};

recycler_state& recycler()
{
    static recycler_state* r = new recycler_state(); // lives for the process
    return *r;
}

once_flag g_recycler_once;

void start_recycler()
{
    recycler_state& r = recycler();
    r.started = true;
    r.function._period = r.period;
    r.base.set_function(&r.function);
    r.base.start();
}

} // namespace

void allocator_recycler::start(double period_seconds)
{
    allocator_group::instance();
    recycler_state& r = recycler();
    // The period is fixed once the recycler has started. A first call with 0.2 gives 1.0, and a
    // following 5.0 changes nothing.
    if (!r.started)
        r.period = std::max(period_seconds, 1.0);
    call_once(&start_recycler, &g_recycler_once);
}

void allocator_recycler::stop()
{
    recycler_state& r = recycler();
    if (r.started && r.base.running()) {
        r.stop = true;
        r.base.join();
    }
}

double allocator_recycler::period()
{
    recycler_state& r = recycler();
    return r.started ? r.function._period : 0.0;
}

} // namespace basic
