// 4:2:0 to 32-bit BGRA: the packed-arithmetic form (processors with SSE)
// and the table-driven form, with the alpha rules.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "vp6/Vp6Testing.h"
#include "Vp6Internal.h"

namespace vp6 {

namespace {
std::atomic<bool> gForceTables{false};

bool ProcessorHasSse()
{
#if defined(__x86_64__) || defined(__SSE__) || defined(_M_X64)
    return true;
#else
    return false;
#endif
}

inline int Sat16(int v) { return std::clamp(v, -32768, 32767); }
inline uint8_t Clamp255(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

struct Bgr {
    uint8_t b, g, r;
};

// The packed form's arithmetic for one pixel.
Bgr PackedPixel(int Y, int U, int V)
{
    const int y = Sat16(Y - 16);
    const int t = Sat16(static_cast<int16_t>(y * 74) + (y >> 1));
    const int u = U - 128, v = V - 128;
    return {Clamp255(Sat16(u * 129 + t) >> 6), Clamp255(Sat16(t - Sat16(u * 25 + v * 52)) >> 6),
            Clamp255(Sat16(v * 102 + t) >> 6)};
}

// The 32-bit integer formula of the odd last column and row.
Bgr IntegerPixel(const ColourConverter& cc, int Y, int U, int V)
{
    const int f = (Y - cc.offset) * cc.gain / 2;
    const int u = U - 128, v = V - 128;
    return {Clamp255((f + u * cc.ub) / 64), Clamp255((f - u * cc.uu - v * cc.vg) / 64), Clamp255((f + v * cc.vr) / 64)};
}

Bgr TablePixel(const ColourConverter& cc, int Y, int U, int V)
{
    const int l = cc.lumaTable[Y];
    return {Clamp255(l + cc.bTable[U]), Clamp255(l + cc.guTable[U] + cc.gvTable[V]), Clamp255(l + cc.rTable[V])};
}

inline void Put(uint8_t* out, Bgr c, const uint8_t* alpha)
{
    if (!alpha) {
        out[0] = c.b;
        out[1] = c.g;
        out[2] = c.r;
        out[3] = 255;
        return;
    }
    const uint8_t a = *alpha;
    if (a == 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    out[0] = std::min(c.b, a);
    out[1] = std::min(c.g, a);
    out[2] = std::min(c.r, a);
    out[3] = a;
}

int FloorDiv256(double v)
{
    const long t = static_cast<long>(std::trunc(v));
    return static_cast<int>(t >= 0 ? t / 256 : -((-t + 255) / 256));
}
} // namespace

void UseTableColourConversion(bool on) { gForceTables = on; }

bool ColourUsesTables() { return gForceTables || !ProcessorHasSse(); }

void ColourConverter::Make(int matrix, bool fullRange)
{
    static constexpr double kKr[4] = {0.299, 0.2126, 0.212, 0.3};
    static constexpr double kKb[4] = {0.114, 0.0722, 0.087, 0.11};
    const int m = std::clamp(matrix, 0, 3);
    const double kr = kKr[m], kb = kKb[m], kg = 1 - kr - kb;
    const double g = fullRange ? 1.0 : 255.0 / 219.0;
    const double c = fullRange ? 1.0 : 255.0 / 224.0;
    offset = fullRange ? 0 : 16;
    gReal = g;
    vrReal = c * (2 - 2 * kr);
    ubReal = c * (2 - 2 * kb);
    vgReal = c * kr * (2 - 2 * kr) / kg;
    uuReal = c * kb * (2 - 2 * kb) / kg;
    gain = static_cast<int>(std::trunc(128 * g + 0.5));
    vr = static_cast<int>(std::trunc(64 * vrReal + 0.5));
    ub = static_cast<int>(std::trunc(64 * ubReal + 0.5));
    vg = static_cast<int>(std::trunc(64 * vgReal + 0.5));
    uu = static_cast<int>(std::trunc(64 * uuReal + 0.5));
    for (int i = 0; i < 256; ++i) {
        lumaTable[i] = FloorDiv256(256 * g * (std::clamp(i, 16, 235) - offset) + 128);
        const int cv = std::clamp(i - 128, -112, 112);
        bTable[i] = FloorDiv256(256 * cv * ubReal + 128);
        guTable[i] = FloorDiv256(-256 * cv * uuReal + 128);
        gvTable[i] = FloorDiv256(-256 * cv * vgReal + 128);
        rTable[i] = FloorDiv256(256 * cv * vrReal + 128);
    }
}

int Convert(const ColourConverter& cc, const uint8_t* y, const uint8_t* u, const uint8_t* v, const uint8_t* alpha,
            int yStride, int cStride, int aStride, int width, int height, const Vp6OutputTarget& target)
{
    if (target.kind != 3)
        return 50;
    if (!target.firstRow || !y || !u || !v)
        return 50;
    width = std::min(width, target.width);
    height = std::min(height, target.height);
    const bool tables = ColourUsesTables();
    const int evenW = width & ~1, evenH = height & ~1;
    for (int row = 0; row < height; ++row) {
        const int outRow = tables && target.flip ? height - 1 - row : row;
        uint8_t* out = target.firstRow + static_cast<ptrdiff_t>(outRow) * target.rowStep;
        const uint8_t* yr = y + static_cast<ptrdiff_t>(row) * yStride;
        const uint8_t* ur = u + static_cast<ptrdiff_t>(row / 2) * cStride;
        const uint8_t* vr = v + static_cast<ptrdiff_t>(row / 2) * cStride;
        const uint8_t* ar = alpha ? alpha + static_cast<ptrdiff_t>(row) * aStride : nullptr;
        for (int x = 0; x < width; ++x) {
            Bgr c;
            if (tables)
                c = TablePixel(cc, yr[x], ur[x / 2], vr[x / 2]);
            else if (x >= evenW || row >= evenH)
                c = IntegerPixel(cc, yr[x], ur[x / 2], vr[x / 2]);
            else
                c = PackedPixel(yr[x], ur[x / 2], vr[x / 2]);
            Put(out + 4 * x, c, ar ? ar + x : nullptr);
        }
    }
    return 0;
}

} // namespace vp6
