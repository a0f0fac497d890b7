#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "TestImages.h"

using namespace pxrtest;

namespace {

// A flat-chroma picture: a luma ramp plus one colour offset, in gamut.
Buffer FlatChroma(PixelRenderPixelFormat f, int32_t w, int32_t h)
{
    Buffer rgb(kPXR_BGRA_32f, w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const float t = 0.2f + 0.5f * float(x + y * w) / float(w * h);
            const float px[4] = {t + 0.1f, t + 0.05f, t - 0.08f, 1.f}; // B, G, R, A
            std::memcpy(rgb.Row(y) + x * 16, px, 16);
        }
    Buffer out(f, w, h);
    EXPECT_EQ(0, Convert(rgb, out));
    return out;
}

// The picture's YUV code values at the given scale, chroma not interpolated.
std::vector<float> Codes(const Buffer& b, bool bt709, float ys, float cs)
{
    Buffer f(bt709 ? kPXR_VUYA_32f_709 : kPXR_VUYA_32f, b.width, b.height);
    EXPECT_EQ(0, Convert(b, f, 0));
    std::vector<float> v;
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) {
            v.push_back(PixelF(f, x, y, 2) * ys);
            v.push_back(PixelF(f, x, y, 1) * cs);
            v.push_back(PixelF(f, x, y, 0) * cs);
        }
    return v;
}

} // namespace

// Reordering 8-bit RGB pixels loses nothing, whatever the row padding.
TEST(PixelRenderConvert, RgbOrdersRoundTripExactly)
{
    const Buffer src = RandomBGRA(37, 11, 1);
    for (PixelRenderPixelFormat mid : {kPXR_ARGB_8u, kPXR_BGRA_8u, kPXR_BGRA_16u, kPXR_BGRA_32f, kPXR_ARGB_32f}) {
        Buffer m(mid, src.width, src.height, 12), back(kPXR_BGRA_8u, src.width, src.height, 4);
        ASSERT_EQ(0, Convert(src, m));
        // BGRA to ARGB reverses every pixel's bytes, in the vector part of
        // a line (eight pixels at a time) and in its tail alike.
        if (mid == kPXR_ARGB_8u) {
            for (int32_t y = 0; y < src.height; ++y)
                for (int32_t x = 0; x < src.width; ++x)
                    for (int32_t c = 0; c < 4; ++c) {
                        ASSERT_EQ(m.Row(y)[x * 4 + c], src.bytes[size_t(y) * src.rowBytes + x * 4 + 3 - c])
                            << x << "," << y << " byte " << c;
                    }
        }
        ASSERT_EQ(0, Convert(m, back));
        for (int32_t y = 0; y < src.height; ++y)
            ASSERT_EQ(0, std::memcmp(src.bytes.data() + y * src.rowBytes, back.Row(y), size_t(src.width) * 4))
                << "through format " << mid << " line " << y;
    }
    // ARGB stores alpha first.
    Buffer one(kPXR_BGRA_8u, 1, 1), argb(kPXR_ARGB_8u, 1, 1);
    const uint8_t px[4] = {1, 2, 3, 4};
    std::memcpy(one.data(), px, 4);
    ASSERT_EQ(0, Convert(one, argb));
    EXPECT_EQ((std::vector<uint8_t>{4, 3, 2, 1}), std::vector<uint8_t>(argb.bytes.begin(), argb.bytes.begin() + 4));
}

// YUV pictures with flat chroma survive a trip through RGB, to the stated
// number of code values.
TEST(PixelRenderConvert, YuvRoundTripsWithinTolerance)
{
    struct Case {
        PixelRenderPixelFormat format, through;
        bool bt709;
        float ys, cs, tolerance;
    };
    const Case cases[] = {
        {kPXR_UYVY_8u, kPXR_BGRA_8u, false, 219, 224, 1},       {kPXR_UYVY_8u_709, kPXR_BGRA_8u, true, 219, 224, 1},
        {kPXR_YUY2_8u, kPXR_ARGB_8u, false, 219, 224, 1},       {kPXR_YUY2_8u_709, kPXR_BGRA_8u, true, 219, 224, 1},
        {kPXR_YV12_8u, kPXR_BGRA_8u, false, 219, 224, 1},       {kPXR_YV12_8u_709, kPXR_BGRA_8u, true, 219, 224, 1},
        {kPXR_YVI2_8u, kPXR_BGRA_8u, false, 219, 224, 1},       {kPXR_YVI7_8u, kPXR_BGRA_8u, true, 219, 224, 1},
        {kPXR_VUYA_8u, kPXR_BGRA_8u, false, 219, 224, 1},       {kPXR_VUYA_8u_709, kPXR_BGRA_8u, true, 219, 224, 1},
        {kPXR_V210, kPXR_BGRA_16u, false, 876, 896, 1},         {kPXR_V210_709, kPXR_BGRA_32f, true, 876, 896, 1},
        {kPXR_VUYA_16u, kPXR_BGRA_16u, false, 219, 224, 0.05f}, {kPXR_VUYA_32f, kPXR_BGRA_32f, false, 876, 896, 0.01f},
        {kPXR_UYVY_8u, kPXR_V210, false, 219, 224, 0.5f},       {kPXR_UYVY_8u_709, kPXR_YVI7_8u, true, 219, 224, 1},
    };
    for (const Case& c : cases) {
        const Buffer a = FlatChroma(c.format, 48, 12);
        Buffer mid(c.through, a.width, a.height), b(c.format, a.width, a.height);
        ASSERT_EQ(0, Convert(a, mid));
        ASSERT_EQ(0, Convert(mid, b));
        const auto ca = Codes(a, c.bt709, c.ys, c.cs), cb = Codes(b, c.bt709, c.ys, c.cs);
        float worst = 0;
        for (size_t i = 0; i < ca.size(); ++i)
            worst = std::max(worst, std::fabs(ca[i] - cb[i]));
        EXPECT_LE(worst, c.tolerance + 1e-3f) << "format " << c.format << " through " << c.through;
    }
}

// Reference colours land on the code values of the standard matrices.
TEST(PixelRenderConvert, KnownColoursGiveStandardCodes)
{
    struct Case {
        uint8_t b, g, r;
        PixelRenderPixelFormat f;
        int y, u, v;
    };
    const Case cases[] = {
        {255, 255, 255, kPXR_UYVY_8u, 235, 128, 128}, {0, 0, 0, kPXR_UYVY_8u, 16, 128, 128},
        {0, 0, 255, kPXR_UYVY_8u, 81, 90, 240},       {0, 0, 255, kPXR_UYVY_8u_709, 63, 102, 240},
        {255, 0, 0, kPXR_YUY2_8u, 41, 240, 110},      {0, 255, 0, kPXR_UYVY_8u_709, 173, 42, 26},
    };
    for (const Case& c : cases) {
        Buffer s(kPXR_BGRA_8u, 2, 1), d(c.f, 2, 1);
        for (int i = 0; i < 2; ++i) {
            s.data()[i * 4] = c.b, s.data()[i * 4 + 1] = c.g, s.data()[i * 4 + 2] = c.r, s.data()[i * 4 + 3] = 255;
        }
        ASSERT_EQ(0, Convert(s, d));
        const uint8_t* p = d.data();
        const bool yuy2 = c.f == kPXR_YUY2_8u;
        EXPECT_NEAR(yuy2 ? p[0] : p[1], c.y, 1) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_NEAR(yuy2 ? p[1] : p[0], c.u, 1);
        EXPECT_NEAR(yuy2 ? p[3] : p[2], c.v, 1);
    }
    // v210 white: luma 940, chroma 512.
    Buffer w(kPXR_BGRA_8u, 6, 1), v(kPXR_V210, 6, 1);
    std::fill(w.bytes.begin(), w.bytes.begin() + 24, 255);
    ASSERT_EQ(0, Convert(w, v));
    uint32_t word0;
    std::memcpy(&word0, v.data(), 4);
    EXPECT_EQ(512u, word0 & 0x3FF);
    EXPECT_EQ(940u, (word0 >> 10) & 0x3FF);
    EXPECT_EQ(512u, word0 >> 20);
}

// The integer paths and the float path agree to one code value.
TEST(PixelRenderConvert, FastPathsMatchTheFloatPath)
{
    const Buffer src = RandomBGRA(64, 8, 7);
    Buffer f32(kPXR_BGRA_32f, 64, 8);
    ASSERT_EQ(0, Convert(src, f32));
    for (PixelRenderPixelFormat f : {kPXR_UYVY_8u, kPXR_UYVY_8u_709, kPXR_YUY2_8u, kPXR_YV12_8u, kPXR_YV12_8u_709}) {
        Buffer fast(f, 64, 8), slow(f, 64, 8);
        ASSERT_EQ(0, Convert(src, fast));
        ASSERT_EQ(0, Convert(f32, slow));
        for (size_t i = 0; i < fast.bytes.size(); ++i)
            ASSERT_NEAR(fast.bytes[i], slow.bytes[i], 1) << "to format " << f << " byte " << i;
        // And back to RGB.
        Buffer b1(kPXR_BGRA_8u, 64, 8), b2f(kPXR_BGRA_32f, 64, 8), b2(kPXR_BGRA_8u, 64, 8);
        ASSERT_EQ(0, Convert(fast, b1));
        ASSERT_EQ(0, Convert(fast, b2f));
        ASSERT_EQ(0, Convert(b2f, b2));
        for (size_t i = 0; i < b1.bytes.size(); ++i)
            ASSERT_NEAR(b1.bytes[i], b2.bytes[i], 1) << "from format " << f << " byte " << i;
    }
}

// 8-bit RGB to v210 in fixed point: every 10-bit code within one of the
// float path's, at widths that fill, split and pad the six-pixel groups,
// with the row padding zeroed.
TEST(PixelRenderConvert, V210FastPathMatchesTheFloatPath)
{
    for (int32_t w : {6, 7, 11, 64, 100}) {
        const Buffer src = RandomBGRA(w, 3, uint32_t(w));
        Buffer f32(kPXR_BGRA_32f, w, 3);
        ASSERT_EQ(0, Convert(src, f32));
        for (PixelRenderPixelFormat f : {kPXR_V210, kPXR_V210_709}) {
            Buffer fast(f, w, 3), slow(f, w, 3);
            std::fill(fast.bytes.begin(), fast.bytes.end(), 0xAB);
            ASSERT_EQ(0, Convert(src, fast));
            ASSERT_EQ(0, Convert(f32, slow));
            const int32_t used = (w + 5) / 6 * 16;
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t i = 0; i < PXR_GetRowBytes(f, w); i += 4) {
                    uint32_t a, b;
                    std::memcpy(&a, fast.Row(y) + i, 4);
                    std::memcpy(&b, slow.Row(y) + i, 4);
                    if (i >= used) {
                        ASSERT_EQ(a, 0u) << "padding, width " << w;
                        continue;
                    }
                    for (int k = 0; k < 3; ++k)
                        ASSERT_NEAR(int((a >> (10 * k)) & 0x3FF), int((b >> (10 * k)) & 0x3FF), 1)
                            << "format " << f << " width " << w << " row " << y << " word " << i / 4;
                }
        }
    }
}

// 8-bit 4:2:2 to v210 of the same matrix: each code times four, chroma
// pairs as they are (the float path's bytes with chroma repeated), the
// last pixel and pair filling the last group, the padding zeroed; at any
// quality. Another matrix goes on through the float path.
TEST(PixelRenderConvert, Yuv422ToV210KeepsEveryCode)
{
    struct Case {
        PixelRenderPixelFormat from, to;
    };
    const Case cases[] = {{kPXR_UYVY_8u, kPXR_V210},
                          {kPXR_YUY2_8u, kPXR_V210},
                          {kPXR_UYVY_8u_709, kPXR_V210_709},
                          {kPXR_YUY2_8u_709, kPXR_V210_709},
                          {kPXR_UYVY_8u, kPXR_V210_709}};
    for (const Case& c : cases)
        for (int32_t w : {6, 7, 11, 64, 100}) {
            Buffer src(c.from, w, 3);
            std::mt19937 rng{uint32_t(w)};
            for (auto& b : src.bytes)
                b = uint8_t(rng());
            const bool yuy2 = c.from == kPXR_YUY2_8u || c.from == kPXR_YUY2_8u_709;
            const bool sameMatrix =
                (c.from == kPXR_UYVY_8u_709 || c.from == kPXR_YUY2_8u_709) == (c.to == kPXR_V210_709);
            Buffer got(c.to, w, 3), slow(c.to, w, 3);
            std::fill(got.bytes.begin(), got.bytes.end(), 0xAB);
            ASSERT_EQ(0, Convert(src, got, 4));
            // The float path through float pixels: with chroma repeated for
            // the same matrix, as the conversion itself for another.
            const int32_t quality = sameMatrix ? 1 : 4;
            Buffer f32(sameMatrix && c.to == kPXR_V210_709 ? kPXR_VUYA_32f_709 : kPXR_VUYA_32f, w, 3);
            ASSERT_EQ(0, Convert(src, f32, quality));
            ASSERT_EQ(0, Convert(f32, slow, quality));
            const int32_t groups = (w + 5) / 6, used = groups * 16, n = (w + 1) / 2;
            for (int32_t y = 0; y < 3; ++y) {
                const uint8_t* s = src.Row(y);
                std::vector<int> codes; // the v210 row's samples in order: Cb Y Cr Y per pair
                for (int32_t k = 0; k < groups * 3; ++k) {
                    const int32_t p = std::min(k, n - 1);
                    const int32_t x0 = std::min(2 * k, w - 1), x1 = std::min(2 * k + 1, w - 1);
                    const int yOf0 = s[4 * (x0 / 2) + (yuy2 ? 0 : 1) + 2 * (x0 % 2)];
                    const int yOf1 = s[4 * (x1 / 2) + (yuy2 ? 0 : 1) + 2 * (x1 % 2)];
                    codes.insert(codes.end(),
                                 {s[4 * p + (yuy2 ? 1 : 0)] * 4, yOf0 * 4, s[4 * p + (yuy2 ? 3 : 2)] * 4, yOf1 * 4});
                }
                for (int32_t i = 0; i < PXR_GetRowBytes(c.to, w); i += 4) {
                    uint32_t a, b;
                    std::memcpy(&a, got.Row(y) + i, 4);
                    std::memcpy(&b, slow.Row(y) + i, 4);
                    if (i >= used) {
                        ASSERT_EQ(a, 0u) << "padding, width " << w;
                        continue;
                    }
                    for (int k = 0; k < 3; ++k) {
                        const int code = int((a >> (10 * k)) & 0x3FF), other = int((b >> (10 * k)) & 0x3FF);
                        if (sameMatrix) {
                            ASSERT_EQ(code, codes[size_t(i / 4 * 3 + k)])
                                << "format " << c.from << " width " << w << " row " << y << " word " << i / 4;
                            ASSERT_EQ(code, other) << "against the float path, width " << w;
                        } else {
                            ASSERT_NEAR(code, other, 1) << "another matrix, width " << w;
                        }
                    }
                }
            }
        }
}

// v210 to 8-bit RGB in fixed point: every byte within one of the float
// path's, for pictures made from RGB and for words of noise (codes out of
// video range), chroma interpolated and repeated, and nothing written past
// a row's pixels.
TEST(PixelRenderConvert, V210ToRgbFastPathMatchesTheFloatPath)
{
    for (int32_t w : {1, 6, 7, 11, 64, 100})
        for (PixelRenderPixelFormat f : {kPXR_V210, kPXR_V210_709})
            for (bool noise : {false, true}) {
                Buffer src(f, w, 3);
                if (noise) {
                    src = RandomBGRA(int32_t(PXR_GetRowBytes(f, w) / 4), 3, uint32_t(w));
                    src.format = f, src.width = w;
                } else
                    ASSERT_EQ(0, Convert(RandomBGRA(w, 3, uint32_t(w)), src));
                for (PixelRenderPixelFormat rgb : {kPXR_BGRA_8u, kPXR_ARGB_8u, kPXR_BGRX_8u})
                    for (int32_t quality : {2, 4}) {
                        Buffer fast(rgb, w, 3, 8), f32(kPXR_BGRA_32f, w, 3), slow(rgb, w, 3, 8);
                        std::fill(fast.bytes.begin(), fast.bytes.end(), 0xA5);
                        ASSERT_EQ(0, Convert(src, fast, quality));
                        ASSERT_EQ(0, Convert(src, f32, quality));
                        ASSERT_EQ(0, Convert(f32, slow));
                        for (int32_t y = 0; y < 3; ++y) {
                            for (int32_t x = 0; x < w * 4; ++x)
                                ASSERT_NEAR(fast.Row(y)[x], slow.Row(y)[x], 1)
                                    << "width " << w << " format " << f << " noise " << noise << " to " << rgb
                                    << " quality " << quality << " byte " << x << " line " << y;
                            for (int32_t x = w * 4; x < fast.rowBytes; ++x)
                                ASSERT_EQ(0xA5, fast.Row(y)[x]) << "padding of line " << y << ", width " << w;
                        }
                    }
            }
}

// Planar 4:2:0 (chroma per frame or per field) to RGB at sizes that leave
// partial vector steps, odd rows and odd columns, padded rows, both byte
// orders and both chroma modes:
// every pixel within one code value of the float path, nothing written past
// a row's pixels.
TEST(PixelRenderConvert, Planar420ToRgbMatchesFloatPathAtAnySize)
{
    const int32_t sizes[][2] = {{1, 1}, {2, 3}, {5, 2}, {33, 5}, {64, 4}, {97, 7}, {130, 3}, {70, 9}, {3, 6}};
    for (const auto& sz : sizes)
        for (PixelRenderPixelFormat yuv : {kPXR_YV12_8u, kPXR_YV12_8u_709, kPXR_YVI2_8u, kPXR_YVI7_8u})
            for (PixelRenderPixelFormat rgb : {kPXR_BGRA_8u, kPXR_ARGB_8u})
                for (int32_t quality : {2, 4}) {
                    const int32_t w = sz[0], h = sz[1];
                    const Buffer noise = RandomBGRA(w, h, uint32_t(w * 31 + h));
                    Buffer src(yuv, w, h, 3);
                    ASSERT_EQ(0, Convert(noise, src));
                    Buffer fast(rgb, w, h, 8), f32(kPXR_BGRA_32f, w, h), slow(rgb, w, h, 8);
                    std::fill(fast.bytes.begin(), fast.bytes.end(), 0xA5);
                    ASSERT_EQ(0, Convert(src, fast, quality));
                    ASSERT_EQ(0, Convert(src, f32, quality));
                    ASSERT_EQ(0, Convert(f32, slow));
                    for (int32_t y = 0; y < h; ++y) {
                        for (int32_t x = 0; x < w * 4; ++x)
                            ASSERT_NEAR(fast.Row(y)[x], slow.Row(y)[x], 1)
                                << w << "x" << h << " format " << yuv << " to " << rgb << " quality " << quality
                                << " at byte " << x << " line " << y;
                        for (int32_t x = w * 4; x < fast.rowBytes; ++x)
                            ASSERT_EQ(0xA5, fast.Row(y)[x]) << w << "x" << h << " padding of line " << y;
                    }
                }
}

// Negative row bytes address a picture from its last line.
TEST(PixelRenderConvert, NegativeRowBytesFlipThePicture)
{
    const Buffer src = RandomBGRA(5, 3, 3);
    Buffer dst(kPXR_ARGB_8u, 5, 3);
    ASSERT_EQ(0, PXR_Convert(src.data(), src.rowBytes, kPXR_BGRA_8u, dst.Row(2), -dst.rowBytes, kPXR_ARGB_8u, 5, 3, 4));
    for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(src.data()[x * 4], dst.Row(2)[x * 4 + 3]);
}

// Bad arguments are refused before anything is written.
TEST(PixelRenderConvert, RefusesBadArguments)
{
    Buffer a(kPXR_BGRA_8u, 4, 4), b(kPXR_UYVY_8u, 4, 4), p(kPXR_YV12_8u, 4, 4);
    EXPECT_EQ(kPXR_ErrBadArgument, PXR_Convert(nullptr, 16, kPXR_BGRA_8u, b.data(), 8, kPXR_UYVY_8u, 4, 4, 4));
    EXPECT_EQ(kPXR_ErrUnsupportedFormat, PXR_Convert(a.data(), 16, 0x777, b.data(), 8, kPXR_UYVY_8u, 4, 4, 4));
    EXPECT_EQ(kPXR_ErrBadArgument, PXR_Convert(a.data(), 15, kPXR_BGRA_8u, b.data(), 8, kPXR_UYVY_8u, 4, 4, 4));
    EXPECT_EQ(kPXR_ErrBadArgument, PXR_Convert(a.data(), 16, kPXR_BGRA_8u, p.data(), -4, kPXR_YV12_8u, 4, 4, 4));
    EXPECT_EQ(kPXR_ErrBadArgument, PXR_Convert(a.data(), 16, kPXR_BGRA_8u, b.data(), 8, kPXR_UYVY_8u, 0, 4, 4));
    // DV frames are coded, not pixels: no conversion from them.
    EXPECT_EQ(kPXR_ErrUnsupportedFormat, PXR_Convert(a.data(), 16, 0x1000021, b.data(), 8, kPXR_UYVY_8u, 4, 4, 4));
}

// Row sizes of the layouts the writers size their buffers by.
TEST(PixelRenderConvert, RowBytesPerLayout)
{
    struct Case {
        PixelRenderPixelFormat f;
        int32_t width, rowBytes;
    } cases[] = {{kPXR_UYVY_8u, 720, 1440},   {kPXR_UYVY_8u_709, 1920, 3840}, {kPXR_V210, 720, 1920},
                 {kPXR_V210_709, 1920, 5120}, {kPXR_V210, 1280, 3456},        {kPXR_BGRA_8u, 3, 12},
                 {kPXR_BGRA_32f, 3, 48},      {kPXR_YV12_8u, 7, 7},           {0x777, 10, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.rowBytes, PXR_GetRowBytes(c.f, c.width)) << c.f << " " << c.width;
    EXPECT_EQ(4 * 4 + 2 * 2 * 2, PXR_GetBufferSize(kPXR_YV12_8u, 4, 4));
}
