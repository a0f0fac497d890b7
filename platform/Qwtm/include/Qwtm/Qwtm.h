// Qwtm (stand-in): the start and stop of the print and separation library, which the design
// tool's native library starts for its services; nothing else of it exists.
#pragma once

#include <cstdint>

extern "C" {

// Records "QwtmStartUp(lookup)"; answers 1 unless a test chose another answer.
int32_t QwtmStartUp(void* lookup);
// Records "QwtmShutDown()"; answers 1 unless a test chose another answer.
int32_t QwtmShutDown();
}
