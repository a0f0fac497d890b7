/*
 * Converts audio samples between the ASIO formats listed in its switches and 32-bit floats, where
 * full scale is -1 to 1. On the way in, integers are scaled down by two to the power of their
 * significant bits less one; on the way out, the helpers here or PixelRender do the reverse.
 * Int32LSB16 to Int32LSB24 keep a shorter value in the low bits of a 32-bit container, so their
 * scale follows the bits and not the container. Both directions return false for an unlisted
 * format and write nothing.
 */
#include "SampleConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PixelRender/PixelRender.h"

namespace Zq {

namespace {

template <class T>
T Load(const uint8_t* p)
{
    // Copying the bytes instead of casting the pointer lets a sample sit at an address not aligned
    // for T.
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <class T>
void ScaleInts(const void* in, float* out, uint32_t n, double scale)
{
    const auto* p = static_cast<const uint8_t*>(in);
    // The product is formed in double because a float cannot hold every 32-bit integer, so
    // precision is lost only once, at the end. For int16_t the output is twice as wide as the
    // input, so the two buffers must not overlap.
    for (uint32_t i = 0; i < n; ++i)
        out[i] = float(double(Load<T>(p + i * sizeof(T))) * scale);
}

// Clamped to [-1, 1], scaled and rounded half away from zero; the top value
// is kept inside the integer range so full scale never wraps.
void ClampScaleRound(const float* in, int32_t* out, uint32_t n, float scale, int32_t maxValue)
{
    for (uint32_t i = 0; i < n; ++i) {
        // With a scale of 32768, a sample of 1 reaches 32768 and is cut to 32767 below, while -1
        // gives -32768, which fits. A NaN fails the comparison in std::max and counts as -1.
        const float v = std::min(1.0f, std::max(-1.0f, in[i])) * scale;
        int32_t r = int32_t(v < 0.0f ? v - 0.5f : v + 0.5f);
        out[i] = std::min(r, maxValue);
    }
}

// Integers in a 32-bit container with `bits` significant bits, brought into
// that range so a driver that uses only those bits cannot wrap.
void ClampBits(int32_t* v, uint32_t n, int bits)
{
    // For 18 bits the range is -131072 to 131071.
    const int32_t hi = int32_t((1u << (bits - 1)) - 1), lo = -hi - 1;
    for (uint32_t i = 0; i < n; ++i)
        v[i] = std::min(hi, std::max(lo, v[i]));
}

} // namespace

uint32_t SampleTypeByteWidth(ASIOSampleType type)
{
    switch (type) {
    case ASIOSTInt16LSB: return 2;
    case ASIOSTInt24LSB: return 3;
    case ASIOSTFloat64LSB: return 8;
    // Formats the converters reject also land here, so a width of 4 does not mean that a type is
    // supported.
    default: return 4;
    }
}

bool ConvertToFloat(ASIOSampleType type, const void* in, float* out, uint32_t n)
{
    switch (type) {
    case ASIOSTInt16LSB: ScaleInts<int16_t>(in, out, n, 1.0 / 32768.0); return true;
    case ASIOSTInt24LSB: {
        const auto* p = static_cast<const uint8_t*>(in);
        for (uint32_t i = 0; i < n; ++i, p += 3) {
            int32_t v = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
            // Extends the sign from bit 23: bytes FF FF FF load as 16777215, and subtracting
            // 16777216 gives -1.
            if (v & 0x800000)
                v -= 0x1000000;
            out[i] = float(double(v) / 8388608.0);
        }
        return true;
    }
    case ASIOSTInt32LSB: ScaleInts<int32_t>(in, out, n, 1.0 / 2147483648.0); return true;
    case ASIOSTFloat32LSB: std::memcpy(out, in, size_t(n) * 4); return true;
    case ASIOSTFloat64LSB: {
        const auto* p = static_cast<const uint8_t*>(in);
        for (uint32_t i = 0; i < n; ++i)
            out[i] = float(Load<double>(p + i * 8));
        return true;
    }
    case ASIOSTInt32LSB16: ScaleInts<int32_t>(in, out, n, 1.0 / 32768.0); return true;
    case ASIOSTInt32LSB18: ScaleInts<int32_t>(in, out, n, 1.0 / 131072.0); return true;
    case ASIOSTInt32LSB20: ScaleInts<int32_t>(in, out, n, 1.0 / 524288.0); return true;
    case ASIOSTInt32LSB24: ScaleInts<int32_t>(in, out, n, 1.0 / 8388608.0); return true;
    default: return false;
    }
}

bool ConvertFromFloat(ASIOSampleType type, float* scratch, void* out, uint32_t n)
{
    switch (type) {
    case ASIOSTInt16LSB: PXR_ConvertFloatToInt16(scratch, static_cast<int16_t*>(out), n, 0, -15); return true;
    case ASIOSTInt24LSB: {
        // Four samples at a time through a small stack block: no allocation
        // on the driver's thread.
        int32_t block[64];
        auto* p = static_cast<uint8_t*>(out);
        for (uint32_t done = 0; done < n;) {
            const uint32_t k = std::min<uint32_t>(64, n - done);
            ClampScaleRound(scratch + done, block, k, 8388608.0f, 8388607);
            for (uint32_t i = 0; i < k; ++i, p += 3) {
                // The unsigned copy keeps the two's complement bits for the shifts: -2 is stored
                // as FE FF FF, low byte first.
                const uint32_t v = uint32_t(block[i]);
                p[0] = uint8_t(v);
                p[1] = uint8_t(v >> 8);
                p[2] = uint8_t(v >> 16);
            }
            done += k;
        }
        return true;
    }
    case ASIOSTInt32LSB: PXR_ConvertFloatToInt32(scratch, static_cast<int32_t*>(out), n, 0, -31); return true;
    // Both float formats pass values beyond -1 to 1 through unclipped.
    case ASIOSTFloat32LSB: std::memcpy(out, scratch, size_t(n) * 4); return true;
    case ASIOSTFloat64LSB: {
        auto* p = static_cast<uint8_t*>(out);
        for (uint32_t i = 0; i < n; ++i) {
            const double d = scratch[i];
            std::memcpy(p + i * 8, &d, 8);
        }
        return true;
    }
    case ASIOSTInt32LSB16: ClampScaleRound(scratch, static_cast<int32_t*>(out), n, 32768.0f, 32767); return true;
    case ASIOSTInt32LSB18:
        PXR_ConvertFloatToInt32(scratch, static_cast<int32_t*>(out), n, 0, -17);
        ClampBits(static_cast<int32_t*>(out), n, 18);
        return true;
    case ASIOSTInt32LSB20:
        PXR_ConvertFloatToInt32(scratch, static_cast<int32_t*>(out), n, 0, -19);
        ClampBits(static_cast<int32_t*>(out), n, 20);
        return true;
    case ASIOSTInt32LSB24:
        PXR_ConvertFloatToInt32(scratch, static_cast<int32_t*>(out), n, 0, -23);
        ClampBits(static_cast<int32_t*>(out), n, 24);
        return true;
    default: return false;
    }
}

} // namespace Zq
