/*
 * Integer samples are put together byte by byte, so host byte order and input alignment do not
 * matter, then sign-extended and divided by full scale into -1.0 to 1.0. Float samples are copied
 * or narrowed without scaling or clamping. SampleBytes serves ConvertSamples both as the check of
 * the code and as the input stride, so its table and the switch must agree.
 */
#include "P2In/AudioSamples.h"

#include <cstring>

namespace P2In {

namespace {
int32_t Signed(uint32_t v, int bits)
{
    // Needs the bits above the sample to be zero. For 24 bits, 0xFFFFFF ^ 0x800000 is 0x7FFFFF,
    // and subtracting 0x800000 wraps to 0xFFFFFFFF, which is -1.
    uint32_t sign = 1u << (bits - 1);
    return int32_t((v ^ sign) - sign);
}
uint32_t LE(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
uint32_t BE(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}
} // namespace

size_t SampleBytes(int code)
{
    static const size_t bytes[] = {0, 1, 1, 2, 3, 4, 4, 8, 2, 3, 4, 4};
    return code >= 1 && code <= 11 ? bytes[code] : 0;
}

bool ConvertSamples(int code, const uint8_t* in, size_t count, float* out)
{
    const size_t step = SampleBytes(code);
    if (!step)
        return false;
    for (size_t i = 0; i < count; ++i, in += step) {
        switch (code) {
        case 1: out[i] = float(int8_t(in[0])) / 128.0f; break;
        case 2: out[i] = (float(in[0]) - 128.0f) / 128.0f; break;
        case 3: out[i] = float(Signed(LE(in, 2), 16)) / 32768.0f; break;
        case 4: out[i] = float(Signed(LE(in, 3), 24)) / 8388608.0f; break;
        // Double holds each 32-bit integer exactly, so the only rounding is the last one, to
        // float.
        case 5: out[i] = float(double(int32_t(LE(in, 4))) / 2147483648.0); break;
        case 6: std::memcpy(&out[i], in, 4); break;
        case 7: {
            double d;
            std::memcpy(&d, in, 8);
            out[i] = float(d);
            break;
        }
        case 8: out[i] = float(Signed(BE(in, 2), 16)) / 32768.0f; break;
        case 9: out[i] = float(Signed(BE(in, 3), 24)) / 8388608.0f; break;
        case 10: out[i] = float(double(int32_t(BE(in, 4))) / 2147483648.0); break;
        case 11: {
            uint32_t v = BE(in, 4);
            std::memcpy(&out[i], &v, 4);
            break;
        }
        }
    }
    return true;
}

uint64_t SegmentAudioLimit(uint32_t rateNumerator, uint32_t rateDenominator, uint64_t frames, uint32_t sampleRate)
{
    if (rateNumerator == 0)
        return 0;
    // Dividing once keeps fractions from adding up: at 30000/1001 and 48000 Hz one frame gives
    // 1601 (from 1601.6), but 30 frames give 48048, not 30 x 1601 = 48030.
    return uint64_t(__int128(rateDenominator) * frames * sampleRate / rateNumerator);
}

} // namespace P2In
