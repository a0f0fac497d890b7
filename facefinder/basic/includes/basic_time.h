// Processor queries and the library's time base. Ticks are nanoseconds of the
// monotonic clock; every sample is taken by the one time-server thread.
#pragma once

#include <cstdint>

namespace basic {

using affinity_mask = std::uint64_t;

unsigned processor_count();
unsigned usable_processor_count();
affinity_mask process_affinity();
void set_process_affinity(affinity_mask mask);
affinity_mask thread_affinity();
void set_thread_affinity(affinity_mask mask);

double seconds_per_tick();
std::int64_t to_ticks(double seconds);
double to_seconds(std::int64_t ticks);
std::int64_t now();
std::int64_t deadline_in(double seconds);
void sleep_until(std::int64_t deadline);
void yield();
// Milliseconds a kernel wait for this deadline lasts (0 when it has passed).
std::int64_t wait_milliseconds(std::int64_t deadline);

} // namespace basic
