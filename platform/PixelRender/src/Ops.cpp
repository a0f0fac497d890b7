/*
 * Fills, deinterlaces, resamples, copies and halves pictures in the caller's memory, and turns
 * floats into integers, behind a set of C functions. Colour fills end in FillBGRA, which encodes
 * through TransformSpace and EncodePicture and then repeats the result. PXR_Motion picks the
 * MotionT for the sample type, and that asks Sample for each pixel it writes. CheckBuffer guards
 * the fills, the deinterlacer and the motion call. Nothing is remembered between calls, so they
 * need no order.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "Formats.h"

using namespace pxr;

namespace {

// Leaves out 2-byte 4:2:2 pixels, which share chroma in pairs, and formats with 0 here; what
// remains can be written one pixel at a time.
bool Interleaved(const FormatInfo& i) { return i.bytesPerPixel >= 4; }

// One pixel of the colour (R, G, B, A floats 0..1) in an interleaved format.
void EncodeOne(const FormatInfo& info, float r, float g, float b, float a, uint8_t* out)
{
    // Runs the colour through the general encoder as a 1 by 1 picture, so it matches what whole
    // pictures get. out needs room for bytesPerPixel bytes.
    float px[4] = {r, g, b, a};
    FormatInfo rgb{Layout::BGRA, Depth::F32, false, false, false, 16, true};
    TransformSpace(px, 1, rgb, info);
    Picture p{out, info.bytesPerPixel, 1, 1, info};
    EncodePicture(p, px);
}

// Takes one of three ways: interleaved formats repeat one encoded pixel, larger 8-bit 4:2:2 and
// planar pictures repeat an encoded block, and the rest build a float picture. Callers check the
// buffer first.
int32_t FillBGRA(void* data, int32_t rowBytes, int32_t w, int32_t h, PixelRenderPixelFormat format,
                 const uint8_t bgra[4])
{
    FormatInfo info;
    if (!Describe(format, info))
        return kPXR_ErrUnsupportedFormat;
    const float r = bgra[2] / 255.f, g = bgra[1] / 255.f, b = bgra[0] / 255.f, a = bgra[3] / 255.f;
    if (Interleaved(info)) {
        uint8_t px[16];
        EncodeOne(info, r, g, b, a, px);
        const size_t size = size_t(info.bytesPerPixel);
        // Fills run over whole frames and their borders: a row of zero
        // bytes is one clear, and a pixel of a fixed size is one store, not
        // a call per pixel.
        const bool zero = std::all_of(px, px + size, [](uint8_t v) { return v == 0; });
        auto fill = [&](auto bytes) {
            for (int32_t y = 0; y < h; ++y) {
                uint8_t* row = static_cast<uint8_t*>(data) + ptrdiff_t(y) * rowBytes;
                if (zero) {
                    std::memset(row, 0, size * size_t(w));
                    continue;
                }
                for (int32_t x = 0; x < w; ++x)
                    std::memcpy(row + size_t(x) * size, px, decltype(bytes)::value);
            }
        };
        if (size == 4)
            fill(std::integral_constant<size_t, 4>{});
        else if (size == 8)
            fill(std::integral_constant<size_t, 8>{});
        else if (size == 16)
            fill(std::integral_constant<size_t, 16>{});
        else
            for (int32_t y = 0; y < h; ++y) {
                uint8_t* row = static_cast<uint8_t*>(data) + ptrdiff_t(y) * rowBytes;
                for (int32_t x = 0; x < w; ++x)
                    std::memcpy(row + size_t(x) * size, px, size);
            }
        return kPXR_NoErr;
    }
    if (info.layout == Layout::Planar420 && rowBytes < 0)
        return kPXR_ErrBadArgument;
    // A uniform colour: encode one small block the general way and repeat
    // it, rather than a float picture of the whole frame.
    if ((info.layout == Layout::UYVY || info.layout == Layout::YUY2 || info.layout == Layout::Planar420) &&
        info.depth == Depth::U8 && (w > 2 || h > 2)) {
        // Planar needs 8 bytes of luma rows and 2 for each chroma plane, 12 in all; packed 4:2:2
        // needs 8.
        uint8_t block[2 * 4 + 2 * 2 + 2];
        std::memset(block, 0, sizeof block);
        const bool planar = info.layout == Layout::Planar420;
        // The recursion ends after one level: at 2 by 2 the size test above fails, and the call
        // goes on to the float picture below.
        if (const int32_t r0 = FillBGRA(block, 4, 2, 2, format, bgra); r0 != kPXR_NoErr)
            return r0;
        if (planar) {
            const Planes pl = PlanarPlanes(static_cast<uint8_t*>(data), rowBytes, h);
            // With stride 4 and height 2 the planes start at bytes 0, 8 and 10, so these offsets
            // must follow the layout of PlanarPlanes.
            const uint8_t values[3] = {block[0], block[8], block[10]};
            for (int p = 0; p < 3; ++p) {
                const int32_t pw = p ? (w + 1) / 2 : w, ph = p ? (h + 1) / 2 : h;
                for (int32_t y = 0; y < ph; ++y)
                    std::memset(pl.p[p] + ptrdiff_t(y) * pl.rb[p], values[p], size_t(pw));
            }
        } else {
            // A group holds two pixels, and an odd width still gets a whole last one: 5 pixels
            // make 3 groups, 12 bytes a row.
            const int32_t groups = (w + 1) / 2;
            for (int32_t y = 0; y < h; ++y) {
                uint8_t* row = static_cast<uint8_t*>(data) + ptrdiff_t(y) * rowBytes;
                for (int32_t x = 0; x < groups; ++x)
                    std::memcpy(row + size_t(x) * 4, block, 4);
            }
        }
        return kPXR_NoErr;
    }
    // Needs 16 bytes a pixel, about 33 MB at 1920 by 1080. A failed allocation becomes a result
    // code, so that it does not leave the C functions as an exception.
    std::vector<float> img;
    try {
        img.resize(size_t(w) * h * 4);
    } catch (const std::bad_alloc&) {
        return kPXR_ErrNoMemory;
    }
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        img[i * 4] = r, img[i * 4 + 1] = g, img[i * 4 + 2] = b, img[i * 4 + 3] = a;
    }
    FormatInfo rgb{Layout::BGRA, Depth::F32, false, false, false, 16, true};
    TransformSpace(img.data(), size_t(w) * h, rgb, info);
    EncodePicture(Picture{static_cast<uint8_t*>(data), rowBytes, w, h, info}, img.data());
    return kPXR_NoErr;
}

// A negative stride is accepted for bottom-up pictures, so its magnitude is compared with the
// bytes of a row. False gives no reason: the fill and motion functions ask PXR_IsFormatSupported
// to choose the error.
bool CheckBuffer(const void* data, int32_t rowBytes, int32_t w, int32_t h, PixelRenderPixelFormat f)
{
    if (!data || w <= 0 || h <= 0)
        return false;
    const int32_t need = PXR_GetRowBytes(f, w);
    return need > 0 && (rowBytes < 0 ? -rowBytes : rowBytes) >= need;
}

template <class T>
inline T Lerp4(const T* a, const T* b, float f, int c)
{
    return T(a[c] + (b[c] - a[c]) * f);
}

// Bilinear sample of channel values at (x, y) in top-down source lines.
template <class T>
void Sample(const uint8_t* base, int32_t rb, int32_t sw, int32_t sh, bool bottomUp, float x, float y, const T* outside,
            T* out)
{
    // floor, not a cast, because positions left of or above the picture are negative: x of -0.5
    // gives column -1 and fx 0.5, so the outside pixel and column 0 get half the weight each.
    const int32_t ix = int32_t(std::floor(x)), iy = int32_t(std::floor(y));
    const float fx = x - ix, fy = y - iy;
    float acc[4] = {0, 0, 0, 0};
    const float wts[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    // Bit 0 of k picks the right column and bit 1 the lower row, in the order of wts.
    for (int k = 0; k < 4; ++k) {
        const int32_t px = ix + (k & 1), py = iy + (k >> 1);
        const T* p;
        if (px < 0 || py < 0 || px >= sw || py >= sh)
            p = outside;
        else {
            const int32_t line = bottomUp ? sh - 1 - py : py;
            p = reinterpret_cast<const T*>(base + ptrdiff_t(line) * rb + ptrdiff_t(px) * 4 * sizeof(T));
        }
        for (int c = 0; c < 4; ++c)
            acc[c] += wts[k] * float(p[c]);
    }
    // Integers are rounded and clamped before the cast, 127.5 becoming 128; floats keep values
    // beyond 0..1.
    for (int c = 0; c < 4; ++c) {
        if constexpr (std::is_floating_point_v<T>)
            out[c] = acc[c];
        else
            out[c] = T(std::min(float(std::numeric_limits<T>::max()), std::max(0.f, acc[c] + 0.5f)));
    }
}

// Walks the destination and looks up a source position for each pixel, so enlarging leaves no
// holes. T must match the depth of the format both pictures share. An overlapping destination
// would change pixels that later samples still read.
template <class T>
int32_t MotionT(const Picture& s, const Picture& d, int32_t fieldMode, double ox, double oy, double sx, double sy)
{
    T outside[4];
    uint8_t black[16];
    // Transparent black is encoded in the picture's own format, since zero bytes need not mean
    // black in a YUV one.
    EncodeOne(d.info, 0, 0, 0, 0, black);
    std::memcpy(outside, black, sizeof outside);
    const bool sUp = s.rowBytes < 0, dUp = d.rowBytes < 0;
    // The row pointer the caller gave is the first line in memory order; a
    // negative stride starts from the picture's last line.
    const uint8_t* sbase = s.base;
    for (int32_t i = 0; i < d.height; ++i) {
        const int32_t t = dUp ? d.height - 1 - i : i; // line from the top
        if ((fieldMode == 1 && (t & 1)) || (fieldMode == 2 && !(t & 1)))
            continue;
        T* row = reinterpret_cast<T*>(d.Row(i));
        const double ty = s.height * (1.0 - oy) + (t + 0.5) / sy - 0.5;
        for (int32_t x = 0; x < d.width; ++x) {
            const double tx = ox * s.width + (x + 0.5) / sx - 0.5;
            Sample<T>(sbase, s.rowBytes, s.width, s.height, sUp, float(tx), float(ty), outside, row + x * 4);
        }
    }
    return kPXR_NoErr;
}

// Scales by two to the power of minus scaleExponent: -15 turns 0.5 into 16384, while 1.0 becomes
// 32768 and is clamped to 32767 for int16_t. Null pointers pass when count is 0.
template <class I>
int32_t FloatToInt(const float* src, I* dst, size_t count, int32_t rounding, int32_t scaleExponent)
{
    if ((!src || !dst) && count)
        return kPXR_ErrBadArgument;
    const double scale = std::ldexp(1.0, -scaleExponent);
    // Doubles hold both limits of int32_t exactly; a float would round 2147483647 up to a value
    // that no longer fits.
    const double lo = double(std::numeric_limits<I>::min()), hi = double(std::numeric_limits<I>::max());
    for (size_t i = 0; i < count; ++i) {
        double v = double(src[i]) * scale;
        // Mode 0 rounds halves away from zero, as the cast below drops the fraction: 2.5 becomes 3
        // and -2.5 becomes -3. Other modes just cut, so -2.7 gives -2.
        v = rounding == 0 ? (v < 0 ? v - 0.5 : v + 0.5) : v;
        v = v < lo ? lo : (v > hi ? hi : v);
        dst[i] = I(v);
    }
    return kPXR_NoErr;
}

} // namespace

extern "C" {

// A null color means four zero bytes. The BGRA kind encodes them as a colour; the native kind
// writes them as they are.
int32_t PXR_FillWithColor(void* data, int32_t rowBytes, int32_t width, int32_t height, PixelRenderPixelFormat format,
                          const void* color, int32_t fillKind)
{
    if (!CheckBuffer(data, rowBytes, width, height, format))
        return PXR_IsFormatSupported(format) ? kPXR_ErrBadArgument : kPXR_ErrUnsupportedFormat;
    uint8_t c[4] = {0, 0, 0, 0};
    if (color)
        std::memcpy(c, color, 4);
    if (fillKind == kPXR_FillFromBGRA)
        return FillBGRA(data, rowBytes, width, height, format, c);
    if (fillKind != kPXR_FillNative)
        return kPXR_ErrBadArgument;
    FormatInfo info;
    Describe(format, info);
    if (info.layout == Layout::Planar420)
        return kPXR_ErrUnsupportedFormat;
    const int32_t bytes = PXR_GetRowBytes(format, width);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(data) + ptrdiff_t(y) * rowBytes;
        // The pattern restarts on each row and ignores the pixel size: an 8-byte pixel gets the
        // four bytes twice.
        for (int32_t i = 0; i < bytes; ++i)
            row[i] = c[i & 3];
    }
    return kPXR_NoErr;
}

// The colour is taken in the integer's memory order: on a little-endian processor 0xFF0000FF, read
// as BGRA, is opaque blue.
int32_t PX_FillWithColor(void* data, int32_t rowBytes, int32_t width, int32_t height, PixelRenderPixelFormat format,
                         uint32_t color, int32_t fillKind)
{
    uint8_t c[4];
    std::memcpy(c, &color, 4);
    return PXR_FillWithColor(data, rowBytes, width, height, format, c, fillKind);
}

// Uses the BGRA kind rather than native zeros, so that YUV and planar formats get their own coding
// of black.
int32_t PXR_FillWithTransparentBlack(void* data, int32_t rowBytes, int32_t width, int32_t height,
                                     PixelRenderPixelFormat format)
{
    static const uint8_t zero[4] = {0, 0, 0, 0};
    return PXR_FillWithColor(data, rowBytes, width, height, format, zero, kPXR_FillFromBGRA);
}

// Works out an address and touches no pixels. No width or height comes in, so staying inside the
// picture on the right and at the bottom is up to the caller.
int32_t PXR_ClipBufferToRect(void* data, int32_t rowBytes, int32_t originX, int32_t originY,
                             PixelRenderPixelFormat format, int32_t left, int32_t top, void** outFirst)
{
    FormatInfo info;
    if (!outFirst)
        return kPXR_ErrBadArgument;
    *outFirst = nullptr;
    if (!data)
        return kPXR_ErrBadArgument;
    if (!Describe(format, info))
        return kPXR_ErrUnsupportedFormat;
    const int32_t dx = left - originX, dy = top - originY;
    // An odd dx at 2 bytes a pixel would start in the middle of a chroma pair. With stride 100, dx
    // 6 and dy 3 lead to byte 312.
    if (dx < 0 || dy < 0 || info.bytesPerPixel == 0 || (info.bytesPerPixel == 2 && (dx & 1)))
        return kPXR_ErrBadArgument;
    *outFirst = static_cast<uint8_t*>(data) + ptrdiff_t(dy) * rowBytes + ptrdiff_t(dx) * info.bytesPerPixel;
    return kPXR_NoErr;
}

// Works in place: rows whose parity equals keepField stay, and the others are rebuilt from the
// kept rows beside them, so the loop never reads a row it has rewritten.
int32_t PXR_Deinterlace(void* buffer, int32_t rowBytes, PixelRenderPixelFormat format, int32_t width, int32_t height,
                        int32_t keepField, int32_t mode)
{
    FormatInfo info;
    if (!Describe(format, info))
        return kPXR_ErrUnsupportedFormat;
    if (!CheckBuffer(buffer, rowBytes, width, height, format) || info.bytesPerPixel == 0 || (keepField & ~1))
        return kPXR_ErrBadArgument;
    if (height < 2)
        return kPXR_NoErr;
    auto* base = static_cast<uint8_t*>(buffer);
    const int32_t bytes = PXR_GetRowBytes(format, width);
    auto row = [&](int32_t y) { return base + ptrdiff_t(y) * rowBytes; };
    for (int32_t y = 0; y < height; ++y) {
        if ((y & 1) == keepField)
            continue;
        const int32_t above = y - 1, below = y + 1 < height ? y + 1 : -1;
        // With keepField 1, row 0 has nothing above and takes row 1. Mode 0 repeats one neighbour;
        // other modes average two where both exist.
        const uint8_t* a = above >= 0 ? row(above) : row(below);
        const uint8_t* b = (mode != 0 && below >= 0 && above >= 0) ? row(below) : a;
        uint8_t* d = row(y);
        if (a == b) {
            std::memcpy(d, a, size_t(bytes));
            continue;
        }
        if (info.depth == Depth::F32) {
            for (int32_t i = 0; i < bytes / 4; ++i) {
                float p, q;
                std::memcpy(&p, a + i * 4, 4);
                std::memcpy(&q, b + i * 4, 4);
                const float m = 0.5f * (p + q);
                std::memcpy(d + i * 4, &m, 4);
            }
        } else if (info.depth == Depth::U16) {
            for (int32_t i = 0; i < bytes / 2; ++i) {
                uint16_t p, q;
                std::memcpy(&p, a + i * 2, 2);
                std::memcpy(&q, b + i * 2, 2);
                // Adding 1 rounds halves up, 10 and 13 giving 12; the sum is an int, so two
                // samples of 65535 do not wrap.
                const uint16_t m = uint16_t((p + q + 1) >> 1);
                std::memcpy(d + i * 2, &m, 2);
            }
        } else {
            for (int32_t i = 0; i < bytes; ++i)
                d[i] = uint8_t((a[i] + b[i] + 1) >> 1);
        }
    }
    return kPXR_NoErr;
}

int32_t PXR_Motion(const void* src, int32_t srcRowBytes, int32_t srcWidth, int32_t srcHeight,
                   PixelRenderPixelFormat srcFormat, void* dst, int32_t dstRowBytes, int32_t dstWidth,
                   int32_t dstHeight, PixelRenderPixelFormat dstFormat, int32_t fieldMode, double offsetX,
                   double offsetY, double scaleX, double scaleY)
{
    if (!CheckBuffer(src, srcRowBytes, srcWidth, srcHeight, srcFormat) ||
        !CheckBuffer(dst, dstRowBytes, dstWidth, dstHeight, dstFormat))
        return PXR_IsFormatSupported(srcFormat) && PXR_IsFormatSupported(dstFormat) ? kPXR_ErrBadArgument
                                                                                    : kPXR_ErrUnsupportedFormat;
    if (srcFormat != dstFormat)
        return kPXR_ErrUnsupportedFormat;
    // Written as !(scale > 0) so that NaN is refused along with zero and negative scales; MotionT
    // divides by both.
    if (!(scaleX > 0) || !(scaleY > 0) || !std::isfinite(offsetX) || !std::isfinite(offsetY))
        return kPXR_ErrBadArgument;
    Picture s, d;
    Describe(srcFormat, s.info);
    d.info = s.info;
    if (!Interleaved(s.info))
        return kPXR_ErrUnsupportedFormat;
    // Describe has to fill s.info before this line, which carries it over. The const_cast is
    // needed because Picture has one pointer type for reading and writing; MotionT only reads s.
    s = {static_cast<uint8_t*>(const_cast<void*>(src)), srcRowBytes, srcWidth, srcHeight, s.info};
    d = {static_cast<uint8_t*>(dst), dstRowBytes, dstWidth, dstHeight, d.info};
    switch (s.info.depth) {
    case Depth::U8: return MotionT<uint8_t>(s, d, fieldMode, offsetX, offsetY, scaleX, scaleY);
    case Depth::U16: return MotionT<uint16_t>(s, d, fieldMode, offsetX, offsetY, scaleX, scaleY);
    default: return MotionT<float>(s, d, fieldMode, offsetX, offsetY, scaleX, scaleY);
    }
}

void PX_CopyMemory(void* dst, const void* src, size_t count)
{
    if (dst && src && count)
        std::memmove(dst, src, count);
}

// Hands out pointers into the caller's buffer and copies no pixels. Outputs are written after the
// last check, so a failure leaves them as they were.
int32_t PXR_GetPlanarBuffers(void* buffer, int32_t rowBytes, int32_t height, PixelRenderPixelFormat format,
                             void* outPlanes[3], int32_t outRowBytes[3])
{
    FormatInfo info;
    if (!outPlanes || !outRowBytes)
        return kPXR_ErrBadArgument;
    if (!Describe(format, info) || info.layout != Layout::Planar420)
        return kPXR_ErrUnsupportedFormat;
    if (!buffer || rowBytes <= 0 || height <= 0)
        return kPXR_ErrBadArgument;
    const Planes pl = PlanarPlanes(static_cast<uint8_t*>(buffer), rowBytes, height);
    for (int i = 0; i < 3; ++i) {
        outPlanes[i] = pl.p[i];
        outRowBytes[i] = pl.rb[i];
    }
    return kPXR_NoErr;
}

// Planes are checked one at a time, so a null in a later plane stops the call with the earlier
// ones already copied. Chroma sizes round up: 5 by 3 luma has 3 by 2 chroma.
int32_t PXR_CopyPlanar_8u(const void* const srcPlanes[3], const int32_t srcRowBytes[3], void* const dstPlanes[3],
                          const int32_t dstRowBytes[3], int32_t width, int32_t height)
{
    if (!srcPlanes || !srcRowBytes || !dstPlanes || !dstRowBytes || width <= 0 || height <= 0)
        return kPXR_ErrBadArgument;
    for (int pl = 0; pl < 3; ++pl) {
        if (!srcPlanes[pl] || !dstPlanes[pl])
            return kPXR_ErrBadArgument;
        const int32_t w = pl ? (width + 1) / 2 : width, h = pl ? (height + 1) / 2 : height;
        for (int32_t y = 0; y < h; ++y)
            std::memmove(static_cast<uint8_t*>(dstPlanes[pl]) + ptrdiff_t(y) * dstRowBytes[pl],
                         static_cast<const uint8_t*>(srcPlanes[pl]) + ptrdiff_t(y) * srcRowBytes[pl], size_t(w));
    }
    return kPXR_NoErr;
}

int32_t PXR_QuarterScalePlanar420_8u(const void* const srcPlanes[3], const int32_t srcRowBytes[3],
                                     void* const dstPlanes[3], const int32_t dstRowBytes[3], int32_t width,
                                     int32_t height, int32_t lumaStep, int32_t chromaStep)
{
    if (!srcPlanes || !srcRowBytes || !dstPlanes || !dstRowBytes || width < 2 || height < 2 || lumaStep < 1 ||
        lumaStep > 2 || chromaStep < 1 || chromaStep > 2)
        return kPXR_ErrBadArgument;
    for (int pl = 0; pl < 3; ++pl) {
        if (!srcPlanes[pl] || !dstPlanes[pl])
            return kPXR_ErrBadArgument;
        const int32_t sw = pl ? (width + 1) / 2 : width, sh = pl ? (height + 1) / 2 : height;
        const int32_t step = pl ? chromaStep : lumaStep;
        // An odd last column is not read: 5 across gives 2, from columns 0 to 3.
        const int32_t dw = sw / 2, dh = sh / 2;
        const auto* s = static_cast<const uint8_t*>(srcPlanes[pl]);
        auto* d = static_cast<uint8_t*>(dstPlanes[pl]);
        for (int32_t r = 0; r < dh; ++r) {
            // Lines `step` apart, so a step of 2 keeps each field's lines together.
            int32_t r0 = (r / step) * 2 * step + (r % step), r1 = r0 + step;
            r0 = std::min(r0, sh - 1);
            r1 = std::min(r1, sh - 1);
            const uint8_t* a = s + ptrdiff_t(r0) * srcRowBytes[pl];
            const uint8_t* b = s + ptrdiff_t(r1) * srcRowBytes[pl];
            uint8_t* o = d + ptrdiff_t(r) * dstRowBytes[pl];
            // Adding 2 before the shift rounds to nearest: 10, 11, 12 and 13 sum to 46 and give
            // 12.
            for (int32_t x = 0; x < dw; ++x)
                o[x] = uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
        }
    }
    return kPXR_NoErr;
}

int32_t PXR_ConvertFloatToInt16(const float* src, int16_t* dst, size_t count, int32_t roundingMode,
                                int32_t scaleExponent)
{
    return FloatToInt(src, dst, count, roundingMode, scaleExponent);
}

int32_t PXR_ConvertFloatToInt32(const float* src, int32_t* dst, size_t count, int32_t roundingMode,
                                int32_t scaleExponent)
{
    return FloatToInt(src, dst, count, roundingMode, scaleExponent);
}

} // extern "C"
