#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "Formats.h"
#include "Scale.h"

using namespace pxr;

namespace {

bool MakePicture(const void* data, int32_t rowBytes, int32_t w, int32_t h, PixelRenderPixelFormat f, Picture& p)
{
    if (!data || w <= 0 || h <= 0 || !Describe(f, p.info))
        return false;
    const int32_t need = PXR_GetRowBytes(f, w);
    const int32_t mag = rowBytes < 0 ? -rowBytes : rowBytes;
    if (mag < need)
        return false;
    // Planar pictures are addressed plane by plane from their first line.
    if (p.info.layout == Layout::Planar420 && rowBytes < 0)
        return false;
    p.base = static_cast<uint8_t*>(const_cast<void*>(data));
    p.rowBytes = rowBytes;
    p.width = w;
    p.height = h;
    return true;
}

void CopySame(const Picture& s, const Picture& d)
{
    if (s.info.layout == Layout::Planar420) {
        const Planes a = PlanarPlanes(s.base, s.rowBytes, s.height), b = PlanarPlanes(d.base, d.rowBytes, d.height);
        const int32_t cw = (s.width + 1) / 2, ch = (s.height + 1) / 2;
        for (int32_t y = 0; y < s.height; ++y)
            std::memmove(b.p[0] + ptrdiff_t(y) * b.rb[0], a.p[0] + ptrdiff_t(y) * a.rb[0], size_t(s.width));
        for (int pl = 1; pl < 3; ++pl)
            for (int32_t y = 0; y < ch; ++y)
                std::memmove(b.p[pl] + ptrdiff_t(y) * b.rb[pl], a.p[pl] + ptrdiff_t(y) * a.rb[pl], size_t(cw));
        return;
    }
    size_t bytes;
    if (s.info.layout == Layout::V210)
        bytes = size_t((s.width + 5) / 6) * 16;
    else if (s.info.bytesPerPixel == 2)
        bytes = size_t((s.width + 1) / 2) * 4;
    else
        bytes = size_t(s.width) * s.info.bytesPerPixel;
    for (int32_t y = 0; y < s.height; ++y)
        std::memmove(d.Row(y), s.Row(y), bytes);
}

// Rows of the float path at a time: little enough for the floats to stay
// in the processor's cache between decoding and encoding, a multiple of
// four so no 4:2:0 chroma row is split.
constexpr int32_t kFloatRows = 8;

// Asks for the source rows of the next chunk while this one is encoded, so
// that reading the source and working on it overlap. Planar sources are
// small beside their floats and left to the hardware.
void PrefetchRows(const Picture& s, int32_t y0, int32_t y1)
{
    if (s.info.layout == Layout::Planar420)
        return;
    const size_t bytes = size_t(s.rowBytes < 0 ? -s.rowBytes : s.rowBytes);
    for (int32_t y = y0; y < y1; ++y)
        for (size_t i = 0; i < bytes; i += 64)
            __builtin_prefetch(s.Row(y) + i, 0, 3);
}

// Rows [y0, y1) through float pixels, kFloatRows at a time.
bool FloatChunks(const Picture& s, const Picture& d, int32_t quality, int32_t y0, int32_t y1)
{
    if (DecodesInto(s.info, d.info)) {
        DecodeRowsInto(s, d, quality, y0, y1);
        return true;
    }
    const bool encodesFrom = EncodesFrom(s.info, d.info), prefetch = !EncodesInOnePass(s.info, d.info);
    FloatImage img;
    try {
        if (!encodesFrom)
            img.resize(size_t(s.width) * std::min(kFloatRows, y1 - y0) * 4);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t a = y0; a < y1; a += kFloatRows) {
        const int32_t b = std::min(a + kFloatRows, y1);
        if (encodesFrom) {
            if (prefetch)
                PrefetchRows(s, b, std::min(b + kFloatRows, y1));
            EncodeRowsFrom(s, d, a, b);
            continue;
        }
        // The codecs of some layouts change colour space on whole rows
        // themselves, which is quicker; the rest goes through TransformSpace.
        const bool rgbDecoded = DecodeRows(s, img.data(), quality, a, b, !d.info.yuv);
        PrefetchRows(s, b, std::min(b + kFloatRows, y1));
        const bool encodeFromRgb = (rgbDecoded || !s.info.yuv) && d.info.yuv && EncodesFromRgb(d.info);
        if (!rgbDecoded && !encodeFromRgb)
            TransformSpace(img.data(), size_t(s.width) * (b - a), s.info, d.info);
        EncodeRows(d, img.data(), a, b, encodeFromRgb);
    }
    return true;
}

// The float path, in one pass where the pair allows it.
bool FloatConvert(const Picture& s, const Picture& d, int32_t quality, int32_t y0, int32_t y1)
{
    const int32_t done = FusedInterleavedRows(s, d, y0, y1);
    if (done == 0)
        return FloatChunks(s, d, quality, y0, y1);
    if (done == s.width)
        return true;
    Picture rs = s, rd = d;
    rs.base += ptrdiff_t(done) * s.info.bytesPerPixel;
    rd.base += ptrdiff_t(done) * d.info.bytesPerPixel;
    rs.width = rd.width = s.width - done;
    return FloatChunks(rs, rd, quality, y0, y1);
}

std::atomic<PXR_Executor> gExecutor{nullptr};
std::atomic<void*> gExecutorContext{nullptr};

// Pictures this large are worth splitting among threads.
constexpr int64_t kBandedPixels = int64_t(1920) * 1080;
// Bands per picture: enough for the executor to even out its threads.
constexpr int32_t kBands = 16;

struct Banded {
    const Picture* s;
    const Picture* d;
    int32_t quality;
    bool fast;
    int32_t rows; // per band, a multiple of four
    std::atomic<bool> failed{false};
};

bool RunRows(const Picture& s, const Picture& d, int32_t quality, bool fast, int32_t y0, int32_t y1)
{
    return fast ? FastConvert(s, d, quality, y0, y1) : FloatConvert(s, d, quality, y0, y1);
}

void RunBand(void* context, int32_t index)
{
    Banded& b = *static_cast<Banded*>(context);
    const int32_t y0 = index * b.rows, y1 = std::min(y0 + b.rows, b.s->height);
    if (y0 < y1 && !RunRows(*b.s, *b.d, b.quality, b.fast, y0, y1))
        b.failed = true;
}

int32_t ConvertRows(const Picture& s, const Picture& d, int32_t quality)
{
    const bool fast = HasFastPath(s, d);
    const PXR_Executor executor = gExecutor.load();
    if (!executor || int64_t(s.width) * s.height < kBandedPixels)
        return RunRows(s, d, quality, fast, 0, s.height) ? kPXR_NoErr : kPXR_ErrNoMemory;
    Banded b;
    b.s = &s;
    b.d = &d;
    b.quality = quality;
    b.fast = fast;
    b.rows = ((s.height + kBands - 1) / kBands + 3) / 4 * 4;
    executor(gExecutorContext.load(), (s.height + b.rows - 1) / b.rows, RunBand, &b);
    return b.failed ? kPXR_ErrNoMemory : kPXR_NoErr;
}

} // namespace

extern "C" {

int32_t PXR_Convert(const void* src, int32_t srcRowBytes, PixelRenderPixelFormat srcFormat, void* dst,
                    int32_t dstRowBytes, PixelRenderPixelFormat dstFormat, int32_t width, int32_t height,
                    int32_t quality)
{
    Picture s, d;
    if (!src || !dst || width <= 0 || height <= 0)
        return kPXR_ErrBadArgument;
    if (!PXR_IsFormatSupported(srcFormat) || !PXR_IsFormatSupported(dstFormat))
        return kPXR_ErrUnsupportedFormat;
    if (!MakePicture(src, srcRowBytes, width, height, srcFormat, s) ||
        !MakePicture(dst, dstRowBytes, width, height, dstFormat, d))
        return kPXR_ErrBadArgument;
    if (srcFormat == dstFormat ||
        (s.info.layout == d.info.layout && s.info.depth == d.info.depth && s.info.yuv == d.info.yuv &&
         s.info.bt709 == d.info.bt709 && s.info.interlacedChroma == d.info.interlacedChroma)) {
        CopySame(s, d);
        return kPXR_NoErr;
    }
    return ConvertRows(s, d, quality);
}

void PXR_SetExecutor(PXR_Executor executor, void* executorContext)
{
    gExecutorContext.store(executorContext);
    gExecutor.store(executor);
}

int32_t PXR_ScaleConvert(const void* src, int32_t srcRowBytes, int32_t srcWidth, int32_t srcHeight,
                         PixelRenderPixelFormat srcFormat, int32_t srcFlags, void* dst, int32_t dstRowBytes,
                         int32_t dstWidth, int32_t dstHeight, PixelRenderPixelFormat dstFormat, int32_t dstFlags,
                         int32_t quality)
{
    if (srcFlags != 0 || dstFlags != 0)
        return kPXR_ErrBadArgument;
    if (srcWidth == dstWidth && srcHeight == dstHeight)
        return PXR_Convert(src, srcRowBytes, srcFormat, dst, dstRowBytes, dstFormat, srcWidth, srcHeight, quality);
    if (!PXR_IsFormatSupported(srcFormat) || !PXR_IsFormatSupported(dstFormat))
        return kPXR_ErrUnsupportedFormat;
    Picture s, d;
    if (!MakePicture(src, srcRowBytes, srcWidth, srcHeight, srcFormat, s) ||
        !MakePicture(dst, dstRowBytes, dstWidth, dstHeight, dstFormat, d))
        return kPXR_ErrBadArgument;
    if (srcFormat == dstFormat && FastScale(s, d, quality))
        return kPXR_NoErr;
    // An 8-bit 4:2:0 picture scaled into 8-bit four-byte pixels (a decoded
    // video frame fitted into a smaller or larger render): converted at its
    // own size by the fast converters, then scaled by the integer scaler,
    // several times quicker than the floating-point way.
    // Where the fast converter takes the pair, a band of rows at a time.
    if (FastScalePlanar420(s, d, quality))
        return kPXR_NoErr;
    if (s.info.layout == Layout::Planar420 && s.info.depth == Depth::U8 && d.info.depth == Depth::U8 &&
        d.info.bytesPerPixel == 4) {
        const int32_t rowBytes = srcWidth * 4;
        // Every byte is written by the conversion: not cleared first.
        std::unique_ptr<uint8_t[]> same(new (std::nothrow) uint8_t[size_t(rowBytes) * srcHeight]);
        if (!same)
            return kPXR_ErrNoMemory;
        Picture m;
        if (PXR_Convert(src, srcRowBytes, srcFormat, same.get(), rowBytes, dstFormat, srcWidth, srcHeight, quality) ==
                kPXR_NoErr &&
            MakePicture(same.get(), rowBytes, srcWidth, srcHeight, dstFormat, m) && FastScale(m, d, quality))
            return kPXR_NoErr;
    }
    FloatImage a, b;
    try {
        a.resize(size_t(srcWidth) * srcHeight * 4);
        b.resize(size_t(dstWidth) * dstHeight * 4);
    } catch (const std::bad_alloc&) {
        return kPXR_ErrNoMemory;
    }
    DecodePicture(s, a.data(), quality);
    ScaleFloat(a.data(), srcWidth, srcHeight, b.data(), dstWidth, dstHeight, quality);
    TransformSpace(b.data(), b.size() / 4, s.info, d.info);
    EncodePicture(d, b.data());
    return kPXR_NoErr;
}

} // extern "C"
