#include <cstring>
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

int32_t FloatConvert(const Picture& s, const Picture& d, int32_t quality)
{
    FloatImage img;
    try {
        img.resize(size_t(s.width) * s.height * 4);
    } catch (const std::bad_alloc&) {
        return kPXR_ErrNoMemory;
    }
    DecodePicture(s, img.data(), quality);
    TransformSpace(img.data(), size_t(s.width) * s.height, s.info, d.info);
    EncodePicture(d, img.data());
    return kPXR_NoErr;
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
    if (srcFormat == dstFormat || (s.info.layout == d.info.layout && s.info.depth == d.info.depth &&
                                   s.info.yuv == d.info.yuv && s.info.bt709 == d.info.bt709 &&
                                   s.info.interlacedChroma == d.info.interlacedChroma)) {
        CopySame(s, d);
        return kPXR_NoErr;
    }
    if (FastConvert(s, d, quality))
        return kPXR_NoErr;
    return FloatConvert(s, d, quality);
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
