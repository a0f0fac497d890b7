#include "Formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pxr {

bool Describe(PixelRenderPixelFormat f, FormatInfo& o)
{
    switch (f) {
    case kPXR_BGRA_8u: o = {Layout::BGRA, Depth::U8, false, false, false, 4, true}; return true;
    case kPXR_ARGB_8u: o = {Layout::ARGB, Depth::U8, false, false, false, 4, true}; return true;
    case kPXR_BGRX_8u: o = {Layout::BGRX, Depth::U8, false, false, false, 4, false}; return true;
    case kPXR_BGRA_16u: o = {Layout::BGRA, Depth::U16, false, false, false, 8, true}; return true;
    case kPXR_ARGB_16u: o = {Layout::ARGB, Depth::U16, false, false, false, 8, true}; return true;
    case kPXR_BGRA_32f: o = {Layout::BGRA, Depth::F32, false, false, false, 16, true}; return true;
    case kPXR_ARGB_32f: o = {Layout::ARGB, Depth::F32, false, false, false, 16, true}; return true;
    case kPXR_VUYA_8u: o = {Layout::VUYA, Depth::U8, true, false, false, 4, true}; return true;
    case kPXR_VUYA_8u_709:
    case kPXR_VUYA_8u_709_Alt: o = {Layout::VUYA, Depth::U8, true, true, false, 4, true}; return true;
    case kPXR_VUYA_16u: o = {Layout::VUYA, Depth::U16, true, false, false, 8, true}; return true;
    case kPXR_VUYA_32f: o = {Layout::VUYA, Depth::F32, true, false, false, 16, true}; return true;
    case kPXR_VUYA_32f_709: o = {Layout::VUYA, Depth::F32, true, true, false, 16, true}; return true;
    case kPXR_UYVY_8u: o = {Layout::UYVY, Depth::U8, true, false, false, 2, false}; return true;
    case kPXR_UYVY_8u_709: o = {Layout::UYVY, Depth::U8, true, true, false, 2, false}; return true;
    case kPXR_YUY2_8u: o = {Layout::YUY2, Depth::U8, true, false, false, 2, false}; return true;
    case kPXR_YUY2_8u_709: o = {Layout::YUY2, Depth::U8, true, true, false, 2, false}; return true;
    case kPXR_V210: o = {Layout::V210, Depth::U10, true, false, false, 0, false}; return true;
    case kPXR_V210_709: o = {Layout::V210, Depth::U10, true, true, false, 0, false}; return true;
    case kPXR_YV12_8u: o = {Layout::Planar420, Depth::U8, true, false, false, 0, false}; return true;
    case kPXR_YV12_8u_709: o = {Layout::Planar420, Depth::U8, true, true, false, 0, false}; return true;
    case kPXR_YVI2_8u: o = {Layout::Planar420, Depth::U8, true, false, true, 0, false}; return true;
    case kPXR_YVI7_8u: o = {Layout::Planar420, Depth::U8, true, true, true, 0, false}; return true;
    default: return false;
    }
}

Planes PlanarPlanes(uint8_t* base, int32_t rowBytes, int32_t height)
{
    Planes pl;
    const int32_t crb = (rowBytes + 1) / 2;
    const int32_t ch = (height + 1) / 2;
    pl.p[0] = base;
    pl.p[1] = base + ptrdiff_t(rowBytes) * height;
    pl.p[2] = pl.p[1] + ptrdiff_t(crb) * ch;
    pl.rb[0] = rowBytes;
    pl.rb[1] = pl.rb[2] = crb;
    return pl;
}

namespace {

inline float Clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }
inline int RoundClamp(float v, int hi)
{
    if (!(v > 0.f))
        return 0;
    const int r = int(v + 0.5f);
    return r > hi ? hi : r;
}

// Quantisation of normalised YUV values.
inline float Y8(float y) { return 16.f + 219.f * y; }
inline float C8(float c) { return 128.f + 224.f * c; }
inline float Y8n(float v) { return (v - 16.f) / 219.f; }
inline float C8n(float v) { return (v - 128.f) / 224.f; }
inline float Y10n(float v) { return (v - 64.f) / 876.f; }
inline float C10n(float v) { return (v - 512.f) / 896.f; }

// Channel indices in memory of (c0, c1, c2, alpha) where c0..c2 are R, G, B
// or Y, Cb, Cr.
struct Order {
    int c0, c1, c2, a;
};
inline Order OrderOf(Layout l)
{
    switch (l) {
    case Layout::BGRA:
    case Layout::BGRX: return {2, 1, 0, 3};
    case Layout::ARGB: return {1, 2, 3, 0};
    case Layout::VUYA: return {2, 1, 0, 3}; // Y at 2, Cb (U) at 1, Cr (V) at 0
    default: return {0, 1, 2, 3};
    }
}

float DecodeChannel(float v, Depth d, bool yuv, int channel)
{
    switch (d) {
    case Depth::U8:
        if (!yuv || channel == 3)
            return v / 255.f;
        return channel == 0 ? Y8n(v) : C8n(v);
    case Depth::U16:
        if (!yuv || channel == 3)
            return v / 32768.f;
        return channel == 0 ? Y8n(v * 255.f / 32768.f) : C8n(v * 255.f / 32768.f);
    default: return v;
    }
}

void DecodeInterleaved(const Picture& pic, float* out)
{
    const Order o = OrderOf(pic.info.layout);
    const int idx[4] = {o.c0, o.c1, o.c2, o.a};
    for (int32_t y = 0; y < pic.height; ++y) {
        const uint8_t* row = pic.Row(y);
        float* dst = out + size_t(y) * pic.width * 4;
        for (int32_t x = 0; x < pic.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                float v;
                if (pic.info.depth == Depth::U8)
                    v = row[x * 4 + idx[c]];
                else if (pic.info.depth == Depth::U16) {
                    uint16_t s;
                    std::memcpy(&s, row + x * 8 + idx[c] * 2, 2);
                    v = s;
                } else
                    std::memcpy(&v, row + x * 16 + idx[c] * 4, 4);
                dst[x * 4 + c] = DecodeChannel(v, pic.info.depth, pic.info.yuv, c);
            }
            if (pic.info.layout == Layout::BGRX)
                dst[x * 4 + 3] = 1.f;
        }
    }
}

// Chroma sited between two luma samples, interpolated at 1/4 and 3/4.
inline float Upsample(const float* c, int32_t n, int32_t x, bool interpolate)
{
    const int32_t k = x >> 1;
    if (!interpolate || n < 2)
        return c[std::min(k, n - 1)];
    const int32_t kk = std::min(k, n - 1);
    const int32_t nb = (x & 1) ? std::min(kk + 1, n - 1) : std::max(kk - 1, 0);
    return 0.75f * c[kk] + 0.25f * c[nb];
}

void DecodeYuv422(const Picture& pic, float* out, int32_t quality)
{
    const int32_t n = (pic.width + 1) / 2;
    std::vector<float> yv(pic.width + 6), cb(n + 3), cr(n + 3);
    const bool yuy2 = pic.info.layout == Layout::YUY2;
    for (int32_t y = 0; y < pic.height; ++y) {
        const uint8_t* row = pic.Row(y);
        if (pic.info.layout == Layout::V210) {
            const int32_t groups = (pic.width + 5) / 6;
            for (int32_t g = 0; g < groups; ++g) {
                uint32_t w[4];
                std::memcpy(w, row + g * 16, 16);
                auto f = [&](int i, int s) { return float((w[i] >> s) & 0x3FF); };
                const float cbs[3] = {f(0, 0), f(1, 10), f(2, 20)};
                const float crs[3] = {f(0, 20), f(2, 0), f(3, 10)};
                const float ys[6] = {f(0, 10), f(1, 0), f(1, 20), f(2, 10), f(3, 0), f(3, 20)};
                for (int i = 0; i < 6; ++i)
                    if (g * 6 + i < pic.width)
                        yv[g * 6 + i] = Y10n(ys[i]);
                for (int i = 0; i < 3; ++i)
                    if (g * 3 + i < n) {
                        cb[g * 3 + i] = C10n(cbs[i]);
                        cr[g * 3 + i] = C10n(crs[i]);
                    }
            }
        } else {
            for (int32_t k = 0; k < n; ++k) {
                const uint8_t* p = row + k * 4;
                const int32_t x0 = 2 * k;
                if (yuy2) {
                    yv[x0] = Y8n(p[0]);
                    if (x0 + 1 < pic.width)
                        yv[x0 + 1] = Y8n(p[2]);
                    cb[k] = C8n(p[1]);
                    cr[k] = C8n(p[3]);
                } else {
                    yv[x0] = Y8n(p[1]);
                    if (x0 + 1 < pic.width)
                        yv[x0 + 1] = Y8n(p[3]);
                    cb[k] = C8n(p[0]);
                    cr[k] = C8n(p[2]);
                }
            }
        }
        float* dst = out + size_t(y) * pic.width * 4;
        for (int32_t x = 0; x < pic.width; ++x) {
            dst[x * 4 + 0] = yv[x];
            dst[x * 4 + 1] = Upsample(cb.data(), n, x, quality >= 3);
            dst[x * 4 + 2] = Upsample(cr.data(), n, x, quality >= 3);
            dst[x * 4 + 3] = 1.f;
        }
    }
}

// The chroma row of a 4:2:0 picture that covers luma row y, and its
// neighbour towards y's side, for progressive or per-field siting.
void ChromaRowsFor(int32_t y, int32_t chromaRows, bool interlaced, int32_t& row, int32_t& neighbour)
{
    if (!interlaced) {
        row = std::min(y >> 1, chromaRows - 1);
        neighbour = (y & 1) ? row + 1 : row - 1;
    } else {
        const int32_t f = y & 1, m = (y >> 1) >> 1;
        row = std::min(2 * m + f, chromaRows - 1);
        if (((row & 1) != f) && row > 0)
            row -= 1;
        neighbour = ((y >> 1) & 1) ? row + 2 : row - 2;
    }
    if (neighbour < 0 || neighbour >= chromaRows || ((neighbour & 1) != (row & 1) && interlaced))
        neighbour = row;
}

void DecodePlanar(const Picture& pic, float* out, int32_t quality)
{
    const Planes pl = PlanarPlanes(pic.base, pic.rowBytes, pic.height);
    const int32_t cw = (pic.width + 1) / 2, ch = (pic.height + 1) / 2;
    std::vector<float> cb(cw), cr(cw);
    for (int32_t y = 0; y < pic.height; ++y) {
        int32_t r, nb;
        ChromaRowsFor(y, ch, pic.info.interlacedChroma, r, nb);
        if (quality < 3)
            nb = r;
        const uint8_t* u0 = pl.p[1] + ptrdiff_t(r) * pl.rb[1];
        const uint8_t* u1 = pl.p[1] + ptrdiff_t(nb) * pl.rb[1];
        const uint8_t* v0 = pl.p[2] + ptrdiff_t(r) * pl.rb[2];
        const uint8_t* v1 = pl.p[2] + ptrdiff_t(nb) * pl.rb[2];
        for (int32_t k = 0; k < cw; ++k) {
            cb[k] = C8n(0.75f * u0[k] + 0.25f * u1[k]);
            cr[k] = C8n(0.75f * v0[k] + 0.25f * v1[k]);
        }
        const uint8_t* yr = pl.p[0] + ptrdiff_t(y) * pl.rb[0];
        float* dst = out + size_t(y) * pic.width * 4;
        for (int32_t x = 0; x < pic.width; ++x) {
            dst[x * 4 + 0] = Y8n(yr[x]);
            dst[x * 4 + 1] = Upsample(cb.data(), cw, x, quality >= 3);
            dst[x * 4 + 2] = Upsample(cr.data(), cw, x, quality >= 3);
            dst[x * 4 + 3] = 1.f;
        }
    }
}

void EncodeInterleaved(const Picture& pic, const float* in)
{
    const Order o = OrderOf(pic.info.layout);
    const int idx[4] = {o.c0, o.c1, o.c2, o.a};
    const bool yuv = pic.info.yuv;
    for (int32_t y = 0; y < pic.height; ++y) {
        uint8_t* row = pic.Row(y);
        const float* src = in + size_t(y) * pic.width * 4;
        for (int32_t x = 0; x < pic.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                const float v = src[x * 4 + c];
                if (pic.info.depth == Depth::F32) {
                    std::memcpy(row + x * 16 + idx[c] * 4, &v, 4);
                    continue;
                }
                float code; // in 8-bit units for U8 and U16
                if (!yuv || c == 3)
                    code = (pic.info.layout == Layout::BGRX && c == 3) ? 255.f : 255.f * Clamp01(v);
                else
                    code = c == 0 ? Y8(v) : C8(v);
                if (pic.info.depth == Depth::U8)
                    row[x * 4 + idx[c]] = uint8_t(RoundClamp(code, 255));
                else {
                    const uint16_t s = uint16_t(RoundClamp(code * 32768.f / 255.f, 32768));
                    std::memcpy(row + x * 8 + idx[c] * 2, &s, 2);
                }
            }
        }
    }
}

void EncodeYuv422(const Picture& pic, const float* in)
{
    const int32_t n = (pic.width + 1) / 2;
    std::vector<float> cb(n + 3), cr(n + 3), yv(pic.width + 6);
    for (int32_t y = 0; y < pic.height; ++y) {
        const float* src = in + size_t(y) * pic.width * 4;
        for (int32_t x = 0; x < pic.width; ++x)
            yv[x] = src[x * 4];
        for (int32_t k = 0; k < n; ++k) {
            const int32_t x0 = 2 * k, x1 = std::min(x0 + 1, pic.width - 1);
            cb[k] = 0.5f * (src[x0 * 4 + 1] + src[x1 * 4 + 1]);
            cr[k] = 0.5f * (src[x0 * 4 + 2] + src[x1 * 4 + 2]);
        }
        uint8_t* row = pic.Row(y);
        if (pic.info.layout == Layout::V210) {
            const int32_t groups = (pic.width + 5) / 6;
            for (int32_t x = pic.width; x < groups * 6; ++x)
                yv[x] = yv[pic.width - 1];
            for (int32_t k = n; k < groups * 3; ++k) {
                cb[k] = cb[n - 1];
                cr[k] = cr[n - 1];
            }
            auto Y = [&](int32_t i) { return uint32_t(RoundClamp(64.f + 876.f * yv[i], 1023)); };
            auto Cb = [&](int32_t i) { return uint32_t(RoundClamp(512.f + 896.f * cb[i], 1023)); };
            auto Cr = [&](int32_t i) { return uint32_t(RoundClamp(512.f + 896.f * cr[i], 1023)); };
            for (int32_t g = 0; g < groups; ++g) {
                const int32_t a = g * 6, c = g * 3;
                const uint32_t w[4] = {Cb(c) | Y(a) << 10 | Cr(c) << 20, Y(a + 1) | Cb(c + 1) << 10 | Y(a + 2) << 20,
                                       Cr(c + 1) | Y(a + 3) << 10 | Cb(c + 2) << 20,
                                       Y(a + 4) | Cr(c + 2) << 10 | Y(a + 5) << 20};
                std::memcpy(row + g * 16, w, 16);
            }
            const int32_t used = groups * 16, total = PXR_GetRowBytes(kPXR_V210, pic.width);
            if (total > used)
                std::memset(row + used, 0, size_t(total - used));
            continue;
        }
        const bool yuy2 = pic.info.layout == Layout::YUY2;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t x0 = 2 * k, x1 = std::min(x0 + 1, pic.width - 1);
            const uint8_t y0 = uint8_t(RoundClamp(Y8(yv[x0]), 255)), y1 = uint8_t(RoundClamp(Y8(yv[x1]), 255));
            const uint8_t u = uint8_t(RoundClamp(C8(cb[k]), 255)), v = uint8_t(RoundClamp(C8(cr[k]), 255));
            uint8_t* p = row + k * 4;
            if (yuy2) {
                p[0] = y0, p[1] = u, p[2] = y1, p[3] = v;
            } else {
                p[0] = u, p[1] = y0, p[2] = v, p[3] = y1;
            }
        }
    }
}

void EncodePlanar(const Picture& pic, const float* in)
{
    const Planes pl = PlanarPlanes(pic.base, pic.rowBytes, pic.height);
    const int32_t cw = (pic.width + 1) / 2, ch = (pic.height + 1) / 2;
    for (int32_t y = 0; y < pic.height; ++y) {
        uint8_t* yr = pl.p[0] + ptrdiff_t(y) * pl.rb[0];
        const float* src = in + size_t(y) * pic.width * 4;
        for (int32_t x = 0; x < pic.width; ++x)
            yr[x] = uint8_t(RoundClamp(Y8(src[x * 4]), 255));
    }
    for (int32_t j = 0; j < ch; ++j) {
        int32_t r0, r1;
        if (!pic.info.interlacedChroma) {
            r0 = 2 * j;
            r1 = 2 * j + 1;
        } else {
            const int32_t f = j & 1, m = j >> 1;
            r0 = 4 * m + f;
            r1 = r0 + 2;
        }
        r0 = std::min(r0, pic.height - 1);
        r1 = r1 < pic.height ? r1 : r0;
        const float* a = in + size_t(r0) * pic.width * 4;
        const float* b = in + size_t(r1) * pic.width * 4;
        uint8_t* u = pl.p[1] + ptrdiff_t(j) * pl.rb[1];
        uint8_t* v = pl.p[2] + ptrdiff_t(j) * pl.rb[2];
        for (int32_t k = 0; k < cw; ++k) {
            const int32_t x0 = 2 * k, x1 = std::min(x0 + 1, pic.width - 1);
            const float sb = a[x0 * 4 + 1] + a[x1 * 4 + 1] + b[x0 * 4 + 1] + b[x1 * 4 + 1];
            const float sr = a[x0 * 4 + 2] + a[x1 * 4 + 2] + b[x0 * 4 + 2] + b[x1 * 4 + 2];
            u[k] = uint8_t(RoundClamp(C8(0.25f * sb), 255));
            v[k] = uint8_t(RoundClamp(C8(0.25f * sr), 255));
        }
    }
}

} // namespace

void DecodePicture(const Picture& pic, float* out, int32_t quality)
{
    switch (pic.info.layout) {
    case Layout::UYVY:
    case Layout::YUY2:
    case Layout::V210: DecodeYuv422(pic, out, quality); break;
    case Layout::Planar420: DecodePlanar(pic, out, quality); break;
    default: DecodeInterleaved(pic, out); break;
    }
}

void EncodePicture(const Picture& pic, const float* in)
{
    switch (pic.info.layout) {
    case Layout::UYVY:
    case Layout::YUY2:
    case Layout::V210: EncodeYuv422(pic, in); break;
    case Layout::Planar420: EncodePlanar(pic, in); break;
    default: EncodeInterleaved(pic, in); break;
    }
}

void TransformSpace(float* px, size_t count, const FormatInfo& from, const FormatInfo& to)
{
    if (from.yuv == to.yuv && (!from.yuv || from.bt709 == to.bt709))
        return;
    if (from.yuv) {
        const Matrix m = MatrixFor(from.bt709);
        const float rv = float(2 * (1 - m.kr)), bu = float(2 * (1 - m.kb));
        const float gu = float(-2 * (1 - m.kb) * m.kb / m.kg), gv = float(-2 * (1 - m.kr) * m.kr / m.kg);
        for (size_t i = 0; i < count; ++i) {
            float* p = px + i * 4;
            const float Y = p[0], U = p[1], V = p[2];
            p[0] = Y + rv * V;
            p[1] = Y + gu * U + gv * V;
            p[2] = Y + bu * U;
        }
    }
    if (to.yuv) {
        const Matrix m = MatrixFor(to.bt709);
        const float kr = float(m.kr), kg = float(m.kg), kb = float(m.kb);
        const float su = float(0.5 / (1 - m.kb)), sv = float(0.5 / (1 - m.kr));
        for (size_t i = 0; i < count; ++i) {
            float* p = px + i * 4;
            const float R = p[0], G = p[1], B = p[2];
            const float Y = kr * R + kg * G + kb * B;
            p[0] = Y;
            p[1] = (B - Y) * su;
            p[2] = (R - Y) * sv;
        }
    }
}

} // namespace pxr

using namespace pxr;

extern "C" {

int32_t PXR_GetRowBytes(PixelRenderPixelFormat format, int32_t width)
{
    FormatInfo info;
    if (!Describe(format, info) || width < 0)
        return 0;
    if (info.layout == Layout::V210)
        return ((width + 47) / 48) * 128;
    if (info.layout == Layout::Planar420)
        return width;
    if (info.bytesPerPixel == 2)
        return ((width + 1) / 2) * 4;
    return width * info.bytesPerPixel;
}

int64_t PXR_GetBufferSize(PixelRenderPixelFormat format, int32_t width, int32_t height)
{
    FormatInfo info;
    if (!Describe(format, info) || width < 0 || height < 0)
        return 0;
    const int64_t rb = PXR_GetRowBytes(format, width);
    if (info.layout == Layout::Planar420)
        return rb * height + 2 * ((rb + 1) / 2) * ((height + 1) / 2);
    return rb * height;
}

int32_t PXR_GetBytesPerPixel(PixelRenderPixelFormat format)
{
    FormatInfo info;
    if (!Describe(format, info) || info.bytesPerPixel == 2)
        return 0;
    return info.bytesPerPixel;
}

int32_t PXR_IsFormatSupported(PixelRenderPixelFormat format)
{
    FormatInfo info;
    return Describe(format, info) ? 1 : 0;
}

int32_t PXR_IsYUV(PixelRenderPixelFormat format)
{
    FormatInfo info;
    return Describe(format, info) && info.yuv ? 1 : 0;
}

int32_t PXR_IsOriginBottomLeft(PixelRenderPixelFormat) { return 1; }

} // extern "C"
