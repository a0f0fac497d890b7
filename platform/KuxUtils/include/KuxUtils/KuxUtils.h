// KuxUtils (stand-in): the start and stop of the broker utility library, which the design
// tool's native library starts for its services; nothing else of it exists.
#pragma once

#include <cstdint>

extern "C" {

// Records "KuxUtilsStartUp(lookup)"; answers 1 unless a test chose another answer.
int32_t KuxUtilsStartUp(void* lookup);
// Records "KuxUtilsShutDown()"; answers 1 unless a test chose another answer.
int32_t KuxUtilsShutDown();
}
