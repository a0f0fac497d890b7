// Row lengths and pixel depth conversion of bitmap writers.
#include "AvUtils/AvUtils.h"

extern "C" {

int32_t CalcRowBytes(int32_t width, int32_t depth)
{
    if (width <= 0 || depth <= 0)
        return 0;
    const int64_t bits = int64_t(width) * int64_t(depth);
    // Rounds up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4 words or 16 bytes.
    const int64_t bytes = ((bits + 31) / 32) * 4;
    return bytes > INT32_MAX ? 0 : int32_t(bytes);
}

void DepthCon32To24(const void* source, void* destination, int32_t pixelCount, int32_t, int32_t, int32_t)
{
    if (!source || !destination || pixelCount <= 0)
        return;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint8_t* out = static_cast<uint8_t*>(destination);
    // The fourth byte of each pixel is dropped. Writing never gets ahead of reading, so both
    // pointers may name the same buffer.
    for (int32_t i = 0; i < pixelCount; ++i, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
    }
}

} // extern "C"
