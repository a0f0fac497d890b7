// What the converters know about each format: layout, depth, colour
// matrix, and the float codecs every conversion can fall back on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PixelRender/PixelRender.h"

namespace pxr {

enum class Layout { BGRA, ARGB, BGRX, VUYA, UYVY, YUY2, V210, Planar420 };
enum class Depth { U8, U10, U16, F32 };

struct FormatInfo {
    Layout layout;
    Depth depth;
    bool yuv;
    bool bt709;
    bool interlacedChroma; // 4:2:0 chroma per field
    int32_t bytesPerPixel; // 0 when pixels do not start on a byte of their own
    bool hasAlpha;
};

// False for an unknown format number.
bool Describe(PixelRenderPixelFormat format, FormatInfo& out);

// One picture as the converters see it.
struct Picture {
    uint8_t* base;
    int32_t rowBytes;
    int32_t width, height;
    FormatInfo info;
    uint8_t* Row(int32_t y) const { return base + ptrdiff_t(y) * rowBytes; }
};

// The three planes of a planar picture.
struct Planes {
    uint8_t* p[3];
    int32_t rb[3];
};
Planes PlanarPlanes(uint8_t* base, int32_t rowBytes, int32_t height);

// Float pixels in the picture's own colour space: RGB as (R, G, B, A) in
// 0..1; YUV as (Y, Cb, Cr, A) with Y 0..1 and chroma -0.5..0.5. In both,
// all zero is transparent black.
using FloatImage = std::vector<float>;

// Whole pictures, or rows [y0, y1) to and from rows of floats that start
// with row y0.
void DecodePicture(const Picture& pic, float* out, int32_t quality);
void EncodePicture(const Picture& pic, const float* in);
// With toRgb, a YUV picture may come out already in RGB: the answer says
// whether it did (TransformSpace then has nothing left to do).
bool DecodeRows(const Picture& pic, float* out, int32_t quality, int32_t y0, int32_t y1, bool toRgb);
// YUV layouts decode straight into float BGRA and VUYA pictures (in their
// colour space), rows [y0, y1).
bool DecodesInto(const FormatInfo& src, const FormatInfo& dst);
void DecodeRowsInto(const Picture& pic, const Picture& dst, int32_t quality, int32_t y0, int32_t y1);
// With fromRgb, the floats are RGB and the encoder of a layout that
// EncodesFromRgb turns them into the picture's YUV itself.
bool EncodesFromRgb(const FormatInfo& f);
void EncodeRows(const Picture& pic, const float* in, int32_t y0, int32_t y1, bool fromRgb);
// Interleaved four-channel pictures of which one is float, rows [y0, y1)
// in one pass with the float path's arithmetic: answers the pixels of each
// row done (from the left; the float path takes the rest), 0 for other
// pairs.
int32_t FusedInterleavedRows(const Picture& s, const Picture& d, int32_t y0, int32_t y1);
// Float BGRA and VUYA pictures encode straight into the layouts that
// EncodesFromRgb, rows [y0, y1) (a multiple of four from y0).
bool EncodesFrom(const FormatInfo& src, const FormatInfo& dst);
void EncodeRowsFrom(const Picture& src, const Picture& pic, int32_t y0, int32_t y1);
// True when EncodeRowsFrom reads each source row once, straight through:
// the processor's own prefetching keeps up with that, and rows asked for
// ahead only get in its way.
bool EncodesInOnePass(const FormatInfo& src, const FormatInfo& dst);
// Converts count float pixels between colour spaces in place.
void TransformSpace(float* px, size_t count, const FormatInfo& from, const FormatInfo& to);

// Colour matrix constants of BT.601 and BT.709.
struct Matrix {
    double kr, kg, kb;
};
inline Matrix MatrixFor(bool bt709) { return bt709 ? Matrix{0.2126, 0.7152, 0.0722} : Matrix{0.299, 0.587, 0.114}; }

// Conversions work on ranges of rows [y0, y1) that start on a multiple of
// four, so that no 4:2:0 chroma row (per frame or per field) is split
// between two ranges; ranges of one picture may run at once.

// The integer converters for the common 8-bit pairs; false when the pair
// has no fast path (the caller then takes the float path).
bool HasFastPath(const Picture& src, const Picture& dst);
bool FastConvert(const Picture& src, const Picture& dst, int32_t quality, int32_t y0, int32_t y1);

// Planar 4:2:0 (chroma per frame or per field) to 8-bit BGRA, BGRX or
// ARGB; chroma interpolated at 1/4 and 3/4 when asked, else repeated.
void Planar420ToRgb(const Picture& src, const Picture& dst, bool interpolate, int32_t y0, int32_t y1,
                    bool stream = true);

// One line of planar Y, Cb and Cr whose pixels each take the chroma sample
// of their own block (chroma shift 0, 1 or 2 across) as 8-bit BGRA, in
// fixed point: within one code value of the float path from 'vuya'.
// cb16 and cr16 are working rows of w values.
void PlanarBlockRowToBgra(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int32_t chromaShift, int32_t w,
                          bool bt709, int16_t* cb16, int16_t* cr16, uint8_t* dst);

// Scales 8-bit four-channel pictures of one layout; false when not such.
bool FastScale(const Picture& src, const Picture& dst, int32_t quality);

// An 8-bit 4:2:0 picture into an 8-bit four-channel one at another size:
// the same bytes as converting it whole at its own size and then
// FastScale, with the source converted a band of rows at a time into a
// buffer the thread keeps, so the rows are scaled while they are in the
// caches and no picture-sized buffer is made; false when not such.
bool FastScalePlanar420(const Picture& src, const Picture& dst, int32_t quality);

} // namespace pxr
