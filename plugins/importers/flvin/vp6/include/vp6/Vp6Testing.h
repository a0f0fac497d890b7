// What the decoder shows its tests and its closest callers beyond the six
// operations: the planes of the last frame, the time budget, the clock.
#pragma once

#include <cstdint>
#include <functional>

#include "vp6/Vp6.h"

namespace vp6 {

struct Planes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    const uint8_t* alpha = nullptr;
    int32_t yStride = 0;
    int32_t chromaStride = 0;
    int32_t alphaStride = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The planes set by the last successful Vp6GetFrame.
Planes LastPlanes(const Vp6Decoder* decoder);

// The budget of the post-processing level choice (70 at creation; 0 keeps
// the level where it is).
void SetTimeBudget(Vp6Decoder* decoder, int32_t budget);
void SetPostProcessingLevel(Vp6Decoder* decoder, int32_t level);
int32_t PostProcessingLevel(const Vp6Decoder* decoder);

// Seconds of a monotonic clock; empty puts back the platform's counter.
void SetClock(Vp6Decoder* decoder, std::function<double()> seconds);

// Forces the table-driven colour conversion (or gives back the choice by
// processor).
void UseTableColourConversion(bool on);

} // namespace vp6
