// Resampling filters shared by the scalers.
#pragma once

#include <cstdint>
#include <vector>

namespace pxr {

// For each output sample: the first input sample and the weights of the
// inputs that follow it (summing to 1).
struct Filter {
    std::vector<int32_t> start;
    std::vector<int32_t> count;
    std::vector<float> weights; // maxTaps per output
    int32_t maxTaps = 0;
};

// Nearest input below quality 2; otherwise bilinear when enlarging and the
// area average when reducing.
Filter BuildFilter(int32_t srcN, int32_t dstN, int32_t quality);

// Scales a float picture of four channels per pixel.
void ScaleFloat(const float* src, int32_t sw, int32_t sh, float* dst, int32_t dw, int32_t dh, int32_t quality);

} // namespace pxr
