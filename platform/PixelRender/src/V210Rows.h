// Rows of 10-bit v210 (groups of six pixels in four little-endian words of
// three 10-bit samples: Cb Y Cr, Y Cb Y, Cr Y Cb, Y Cr Y) to and from 8-bit
// RGB in fixed point, and the packing of rows of codes for the float path.
//
// Each row has a plain form and, on x86 processors with AVX2 or AVX-512
// BW and VNNI, vector forms giving the same bytes; callers take Best() and
// tests compare them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pxr {

// The fixed-point colour matrices: RGB to YUV at 2^16 times the scale from
// 8-bit RGB codes to 8-bit YUV codes, YUV to RGB at 2^16 times the inverse.
struct RgbToYuv {
    int32_t yr, yg, yb, ur, ug, ub, vr, vg, vb;
};
struct YuvToRgb {
    int32_t cy, crv, cgu, cgv, cbu;
};
const RgbToYuv& RgbToYuvFor(bool bt709);
const YuvToRgb& YuvToRgbFor(bool bt709);

// Byte places of R, G, B, A in a 4-byte RGB pixel; alpha -1 when the
// fourth byte carries nothing.
struct RgbOrder {
    int r, g, b, a;
};

namespace v210 {

// 8-bit RGB to 10-bit luma, the code being bits 20 and up of
// k1 (cb B + cg G) + k2 (cr R + cf 128): two sums of byte products that
// fit 16 bits, each with a 16-bit multiplier, which one byte multiply-add
// and one word multiply-add make. The weights are the matrix's, fitted to
// that shape, and the 128 carries the offset and the rounding.
struct LumaForm {
    int32_t cb, cg, cr, cf, k1, k2;
};
constexpr int32_t kLumaFill = 128, kLumaShift = 20;
LumaForm LumaFormFor(const RgbToYuv& c);

enum class Rows { Plain, Avx2, Avx512 };
// The widest the processor has.
Rows Best();
bool Supported(Rows rows);

// Working rows for one picture's width, reused from row to row.
struct Scratch {
    std::vector<uint16_t> a, b, c;
    std::vector<uint32_t> ya, cba, cra;
    std::vector<uint16_t> cc; // Cb and Cr of each pair side by side, a pair outside each end
    // The plain row's blue and red terms of each pair (a pair outside each
    // end) and of each pixel.
    std::vector<int16_t> tb, tr, xb, xr;
    // The vector rows' constants for the channel order and matrix of the
    // last row, so that the rows of a picture make them once.
    int32_t setupKey[16] = {};
    unsigned char setup[1024];
    // The same for the one-pass AVX2 rows from RGB.
    int32_t fusedKey[16] = {};
    unsigned char fusedSetup[640];
    // The luma form of the last matrix's weights.
    int32_t lumaKey[3] = {};
    bool lumaKnown = false;
    LumaForm luma{};
    explicit Scratch(int32_t width);
};

// 8-bit RGB (BGRA, BGRX or ARGB places) to one v210 row of rowTotal bytes:
// luma of every pixel, chroma of each pair averaged (an odd row's last
// pixel pairs with itself), the last pixel and pair repeated to fill the
// last group, the rest of the row zeroed.
void FromRgb(Rows rows, const uint8_t* s, int32_t w, RgbOrder o, const RgbToYuv& c, uint8_t* d, int32_t rowTotal,
             Scratch& t);
// count such rows, row i from s + i * sStep to d + i * dStep: the rows'
// constants are made once.
void FromRgbRows(Rows rows, const uint8_t* s, ptrdiff_t sStep, int32_t w, RgbOrder o, const RgbToYuv& c, uint8_t* d,
                 ptrdiff_t dStep, int32_t rowTotal, int32_t count, Scratch& t);

// One v210 row to 8-bit RGB (BGRA, BGRX or ARGB; the fourth byte opaque):
// chroma at 1/4 and 3/4 between pair centres when interpolating, else
// repeated.
void ToRgb(Rows rows, const uint8_t* s, int32_t w, bool interpolate, const YuvToRgb& c, RgbOrder o, uint8_t* d,
           Scratch& t);

// One v210 row's 10-bit codes: luma in t.a, chroma in t.b and t.c from
// their second place (groups * 6 and groups * 3 of them).
void Unpack(Rows rows, const uint8_t* s, int32_t w, Scratch& t);

// Rows of 10-bit codes (y of groups * 6, cb and cr of groups * 3) as the
// groups of a v210 row.
void Pack(Rows rows, const uint16_t* y, const uint16_t* cb, const uint16_t* cr, int32_t groups, uint8_t* d, Scratch& t);

} // namespace v210
} // namespace pxr
