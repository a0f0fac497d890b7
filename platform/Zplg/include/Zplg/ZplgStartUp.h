// The graphics manager's start and stop entries, as a library that starts
// the graphics manager itself calls them (in place of its numbered entries).
#pragma once

#include <cstdint>

extern "C" {

// (lookup, flags, 0, 0): starts the graphics manager with the broker's
// lookup; 1 when it runs. Recorded in the broker's shared call record.
int32_t ZplgStartUp(void* lookup, int32_t flags, int32_t reserved1, int32_t reserved2);
// Stops what ZplgStartUp started; answers 1. Recorded.
int32_t ZplgShutDown();
}
