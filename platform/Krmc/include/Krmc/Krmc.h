// Krmc (stand-in): the start and stop of the colour engine, which the design
// tool's native library starts for its services; nothing else of it exists.
#pragma once

#include <cstdint>

extern "C" {

// Records "KrmcStartUp(lookup, flags)"; answers 1 unless a test chose another answer.
int32_t KrmcStartUp(void* lookup, int32_t flags);
// Records "KrmcShutDown()"; answers 1 unless a test chose another answer.
int32_t KrmcShutDown();
}
