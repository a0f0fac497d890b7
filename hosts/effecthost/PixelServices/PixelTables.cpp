// The shared 8-bit tables: multiply and divide in one handle, the sine
// ramp, the noise bytes and the level-to-float table.
#include "effecthost/KFPixelServices.h"

#include <cmath>
#include <cstdlib>

#include "Memory/Memory.h"

namespace Zq {
namespace {
CwlHandle sMulDiv = nullptr;
CwlHandle sSine = nullptr;
CwlPtr sNoise = nullptr;
bool sBuilt = false;

void FreeAll()
{
    if (sMulDiv) {
        CwlHUnlock(sMulDiv);
        CwlDisposeHandle(sMulDiv);
    }
    if (sSine) {
        CwlHUnlock(sSine);
        CwlDisposeHandle(sSine);
    }
    if (sNoise)
        CwlDisposePtr(sNoise);
    sMulDiv = sSine = nullptr;
    sNoise = nullptr;
    gPixelMul = gPixelDiv = gPixelNoise = nullptr;
    gPixelSine = nullptr;
}
} // namespace

const uint8_t* gPixelMul = nullptr;
const uint8_t* gPixelDiv = nullptr;
const float* gPixelSine = nullptr;
const uint8_t* gPixelNoise = nullptr;
const float kLevelToFloat[256] = {
#define L4(i) float(i), float(i + 1), float(i + 2), float(i + 3)
#define L16(i) L4(i), L4(i + 4), L4(i + 8), L4(i + 12)
#define L64(i) L16(i), L16(i + 16), L16(i + 32), L16(i + 48)
    L64(0), L64(64), L64(128), L64(192)
#undef L64
#undef L16
#undef L4
};

PF_Err BuildPixelTables()
{
    if (sBuilt)
        return PF_Err_NONE;
    FreeAll();
    sMulDiv = CwlNewHandle(0x20000);
    if (!sMulDiv)
        return PF_Err_OUT_OF_MEMORY;
    CwlHLock(sMulDiv);
    auto* mul = reinterpret_cast<uint8_t*>(*sMulDiv);
    uint8_t* div = mul + 0x10000;
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c) {
            mul[(a << 8) | c] = uint8_t((a * c + 127) / 255);
            div[(a << 8) | c] = (a == 0 || c > a) ? 255 : uint8_t((a / 2 + 255 * c) / a);
        }
    div[0] = 0;
    sSine = CwlNewHandle(1024);
    if (!sSine) {
        FreeAll();
        return PF_Err_OUT_OF_MEMORY;
    }
    CwlHLock(sSine);
    auto* sine = reinterpret_cast<float*>(*sSine);
    const double halfPi = 2.0 * std::atan(1.0);
    for (int i = 0; i < 256; ++i)
        sine[i] = float(std::sin(i / 255.0 * halfPi));
    sNoise = CwlNewPtr(16384);
    if (!sNoise) {
        FreeAll();
        return PF_Err_OUT_OF_MEMORY;
    }
    // glibc's generator reaches 2^31 - 1; keep the 0..127 range of a
    // 15-bit generator shifted by 8.
    for (int i = 0; i < 16384; ++i)
        sNoise[i] = char((std::rand() & 0x7FFF) >> 8);
    gPixelMul = mul;
    gPixelDiv = div;
    gPixelSine = sine;
    gPixelNoise = reinterpret_cast<const uint8_t*>(sNoise);
    sBuilt = true;
    return PF_Err_NONE;
}

void ReleasePixelTables()
{
    if (!sBuilt)
        return;
    FreeAll();
    sBuilt = false;
}

bool PixelTablesBuilt() { return sBuilt; }

} // namespace Zq
