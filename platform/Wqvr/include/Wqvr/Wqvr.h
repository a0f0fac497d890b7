// Wqvr (stand-in): the start and stop of the rendering engine, which the design
// tool's native library starts for its services; nothing else of it exists.
#pragma once

#include <cstdint>

extern "C" {

// Records "WqvrStartUp(lookup)"; answers 1 unless a test chose another answer.
int32_t WqvrStartUp(void* lookup);
// Records "WqvrShutDown()"; answers 1 unless a test chose another answer.
int32_t WqvrShutDown();
}
