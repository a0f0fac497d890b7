/*
 * Tells time in ticks of one nanosecond, converts them to and from seconds, and sleeps until a
 * deadline. Each now() asks a single server thread, made on first use, for a sample of the
 * monotonic clock and waits for the reply. Deadlines are tick values on that same clock.
 */
#include "basic_time.h"
#include "basic_once.h"
#include "basic_thread_base.h"

#include <cmath>
#include <ctime>
#include <sched.h>

namespace basic {

namespace {

once_flag g_tick_once;
double g_seconds_per_tick = 0.0;

// The monotonic clock in nanoseconds: samples and tick length share one unit.
void make_tick_length() { g_seconds_per_tick = 1e-9; }

once_flag g_server_once;
time_server* g_server = nullptr;
void make_server() { g_server = new time_server(); }

std::int64_t clock_sample()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

} // namespace

double seconds_per_tick()
{
    call_once(&make_tick_length, &g_tick_once);
    return g_seconds_per_tick;
}

std::int64_t to_ticks(double seconds) { return static_cast<std::int64_t>(seconds / seconds_per_tick()); }

double to_seconds(std::int64_t ticks) { return static_cast<double>(ticks) * seconds_per_tick(); }

std::int64_t now() { return time_server::instance().now(); }

std::int64_t deadline_in(double seconds) { return to_ticks(seconds) + now(); }

// A passed deadline gives 0, and the rest is rounded to the nearest millisecond: 1600000 ticks
// give 2, 400000 give 0.
std::int64_t wait_milliseconds(std::int64_t deadline)
{
    std::int64_t left = deadline - now();
    if (left < 0)
        left = 0;
    // 64-bit: a wait of more than 24.8 days must not wrap.
    return std::llround(1000.0 * to_seconds(left));
}

void sleep_until(std::int64_t deadline)
{
    std::int64_t t = now();
    if (t >= deadline)
        return;
    std::int64_t ms = std::llround(1000.0 * to_seconds(deadline - t));
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the time left back to ts, so a sleep cut short by a signal goes on with the
    // rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void yield() { sched_yield(); }

time_server::time_server() : _base(0x4000), _mutex(spin_count), _request(0, spin_count), _reply(0, spin_count)
{
    _base.set_function(this);
    // The thread starts last, when the mutex and semaphores it works with exist.
    _base.start();
}

void time_server::run(int*)
{
    // Bind to the first processor this process may use, so every sample
    // comes from one processor.
    affinity_mask mask = process_affinity();
    // Keeps only the lowest set bit: a mask of 0xC gives 0x4.
    set_thread_affinity(mask & (~mask + 1));
    for (;;) {
        _request.wait();
        _last_sample = clock_sample();
        _reply.release();
    }
}

std::int64_t time_server::now()
{
    // The lock keeps one request in flight, so _last_sample still holds this caller's answer when
    // it is read.
    _mutex.lock();
    _request.release();
    _reply.wait();
    std::int64_t t = _last_sample;
    _mutex.unlock();
    return t;
}

time_server& time_server::instance()
{
    call_once(&make_server, &g_server_once);
    return *g_server;
}

} // namespace basic
