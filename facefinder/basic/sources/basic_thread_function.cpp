// Processor counts and affinity masks (the first 64 processors).
#include "basic_assure.h"
#include "basic_time.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace basic {

namespace {

affinity_mask system_mask()
{
    long n = sysconf(_SC_NPROCESSORS_CONF);
    if (n <= 0)
        n = 1;
    // Shifting a 64-bit mask by 64 is undefined, so that size is handled apart. Four processors
    // give (1 << 4) - 1 = 0xF.
    if (n >= 64)
        return ~affinity_mask(0);
    return (affinity_mask(1) << n) - 1;
}

affinity_mask to_mask(const cpu_set_t& set)
{
    affinity_mask m = 0;
    for (int i = 0; i < 64; ++i)
        if (CPU_ISSET(i, &set))
            m |= affinity_mask(1) << i;
    return m;
}

cpu_set_t to_set(affinity_mask m)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < 64; ++i)
        if (m & (affinity_mask(1) << i))
            CPU_SET(i, &set);
    return set;
}

affinity_mask process_mask()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 means the calling thread on Linux, so the result is that thread's mask.
    int r = sched_getaffinity(0, sizeof set, &set);
    BASIC_ASSURE_TEXT(r == 0, "sched_getaffinity(0, sizeof set, &set) == 0");
    return to_mask(set);
}

} // namespace

unsigned processor_count()
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

// Counts the set bits: a mask of 0xB gives 3.
unsigned usable_processor_count() { return static_cast<unsigned>(__builtin_popcountll(process_affinity())); }

affinity_mask process_affinity() { return process_mask() & system_mask(); }

void set_process_affinity(affinity_mask mask)
{
    // Unconfigured processors are masked out. If none remain the set is empty, the call fails and
    // the assert ends the process.
    cpu_set_t set = to_set(mask & system_mask());
    // Applies to the calling thread; threads it creates later inherit the mask.
    int r = sched_setaffinity(0, sizeof set, &set);
    BASIC_ASSURE_TEXT(r == 0, "sched_setaffinity(0, sizeof set, &set) == 0");
}

affinity_mask thread_affinity()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int r = pthread_getaffinity_np(pthread_self(), sizeof set, &set);
    BASIC_ASSURE_TEXT(r == 0, "pthread_getaffinity_np(pthread_self(), sizeof set, &set) == 0");
    affinity_mask m = to_mask(set);
    // A thread allowed only on processors from 64 up has no bit here and fails the assert.
    BASIC_ASSURE_TEXT(m != 0, "affinity != 0");
    return m;
}

void set_thread_affinity(affinity_mask mask)
{
    cpu_set_t set = to_set(mask & system_mask());
    int r = pthread_setaffinity_np(pthread_self(), sizeof set, &set);
    BASIC_ASSURE_TEXT(r == 0, "pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0");
}

} // namespace basic
