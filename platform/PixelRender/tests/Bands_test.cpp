// Conversions split into row bands, streamed stores and the vector rows of
// the float path: each gives the same bytes as the plain way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "TestImages.h"

using namespace pxrtest;

namespace {

// Runs the tasks on threads of their own, last first, so the bands run at
// once and out of order.
void ThreadsBackwards(void*, int32_t count, PXR_Task task, void* context)
{
    std::vector<std::thread> threads;
    for (int32_t i = count - 1; i >= 0; --i)
        threads.emplace_back([=] { task(context, i); });
    for (auto& t : threads)
        t.join();
}

struct ExecutorScope {
    ExecutorScope() { PXR_SetExecutor(&ThreadsBackwards, nullptr); }
    ~ExecutorScope() { PXR_SetExecutor(nullptr, nullptr); }
};

Buffer Made(PixelRenderPixelFormat f, int32_t w, int32_t h)
{
    const Buffer rgb = RandomBGRA(w, h, uint32_t(w + h));
    Buffer out(f, w, h);
    EXPECT_EQ(0, Convert(rgb, out));
    return out;
}

} // namespace

// Fast and float paths, packed and planar, per-frame and per-field chroma,
// heights that leave a short last band.
TEST(PixelRenderBands, BandedConversionsWriteTheSameBytesAsOneThread)
{
    const PixelRenderPixelFormat pairs[][2] = {
        {kPXR_YV12_8u, kPXR_BGRA_8u},  {kPXR_YVI2_8u, kPXR_ARGB_8u},  {kPXR_BGRA_8u, kPXR_YV12_8u},
        {kPXR_BGRA_8u, kPXR_YVI7_8u},  {kPXR_BGRA_8u, kPXR_UYVY_8u},  {kPXR_UYVY_8u, kPXR_BGRA_8u},
        {kPXR_V210, kPXR_BGRA_8u},     {kPXR_BGRA_8u, kPXR_V210_709}, {kPXR_BGRA_8u, kPXR_VUYA_32f},
        {kPXR_BGRA_32f, kPXR_YV12_8u}, {kPXR_YVI2_8u, kPXR_BGRA_32f}, {kPXR_ARGB_8u, kPXR_BGRA_8u},
        {kPXR_VUYA_32f, kPXR_YVI2_8u}, {kPXR_BGRA_32f, kPXR_UYVY_8u},
    };
    for (const auto& p : pairs)
        for (int32_t h : {1080, 1083}) {
            const int32_t w = 1920;
            const Buffer src = Made(p[0], w, h);
            Buffer one(p[1], w, h), banded(p[1], w, h);
            ASSERT_EQ(0, Convert(src, one));
            {
                ExecutorScope scope;
                ASSERT_EQ(0, Convert(src, banded));
            }
            ASSERT_TRUE(one.bytes == banded.bytes) << p[0] << " to " << p[1] << " height " << h;
        }
}

// Small pictures never reach the executor.
TEST(PixelRenderBands, SmallPicturesStayOnTheCallingThread)
{
    static std::atomic<int> calls{0};
    PXR_SetExecutor(
        [](void*, int32_t count, PXR_Task task, void* context) {
            ++calls;
            for (int32_t i = 0; i < count; ++i)
                task(context, i);
        },
        nullptr);
    const Buffer src = Made(kPXR_YV12_8u, 640, 480);
    Buffer dst(kPXR_BGRA_8u, 640, 480);
    EXPECT_EQ(0, Convert(src, dst));
    PXR_SetExecutor(nullptr, nullptr);
    EXPECT_EQ(0, calls.load());
}

// A picture large enough to be streamed past the caches (aligned rows)
// gives the bytes of the same picture written normally (rows off the
// alignment): 4:2:0 to RGB per frame and per field, and the float path's
// float pictures.
TEST(PixelRenderBands, StreamedRowsMatchNormalRows)
{
    const int32_t w = 1280, h = 1024; // 5 MiB of BGRA, 20 MiB of floats
    const PixelRenderPixelFormat pairs[][2] = {{kPXR_YV12_8u, kPXR_BGRA_8u},
                                               {kPXR_YVI7_8u, kPXR_BGRA_8u},
                                               {kPXR_BGRA_8u, kPXR_BGRA_32f},
                                               {kPXR_UYVY_8u, kPXR_VUYA_32f}};
    for (const auto& p : pairs) {
        const Buffer src = Made(p[0], w, h);
        const int32_t rowBytes = PXR_GetRowBytes(p[1], w);
        const size_t bytes = size_t(rowBytes) * h;
        uint8_t* aligned = static_cast<uint8_t*>(std::aligned_alloc(64, bytes + 64));
        ASSERT_NE(nullptr, aligned);
        std::vector<uint8_t> offset(bytes + 8);
        ASSERT_EQ(0, PXR_Convert(src.data(), src.rowBytes, p[0], aligned, rowBytes, p[1], w, h, 4));
        ASSERT_EQ(0, PXR_Convert(src.data(), src.rowBytes, p[0], offset.data() + 4, rowBytes, p[1], w, h, 4));
        EXPECT_EQ(0, std::memcmp(aligned, offset.data() + 4, bytes)) << p[0] << " to " << p[1];
        std::free(aligned);
    }
}

// Streamed 4:2:0 pictures whose rows go through scratch rows first: the
// rows above a band (a band's chroma row is primed from them) and the last
// partial vector step of a width that is not a whole number of steps.
// Each gives the bytes of the same picture written normally.
TEST(PixelRenderBands, StreamedRowsThroughScratchRowsMatchNormalRows)
{
    struct Case {
        int32_t w, h, rowBytes;
        bool banded;
    } cases[] = {{1920, 1080, 1920 * 4, true}, {1300, 1024, 5248, false}, {1300, 1024, 5248, true}};
    for (const Case& c : cases) {
        const Buffer src = Made(kPXR_YV12_8u, c.w, c.h);
        const size_t bytes = size_t(c.rowBytes) * c.h;
        uint8_t* aligned = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
        ASSERT_NE(nullptr, aligned);
        std::vector<uint8_t> offset(bytes + 8);
        // Several times over, so that scratch rows land on every alignment.
        for (int run = 0; run < 4; ++run) {
            std::optional<ExecutorScope> scope;
            if (c.banded)
                scope.emplace();
            ASSERT_EQ(
                0, PXR_Convert(src.data(), src.rowBytes, kPXR_YV12_8u, aligned, c.rowBytes, kPXR_BGRA_8u, c.w, c.h, 4));
        }
        ASSERT_EQ(0, PXR_Convert(src.data(), src.rowBytes, kPXR_YV12_8u, offset.data() + 4, c.rowBytes, kPXR_BGRA_8u,
                                 c.w, c.h, 4));
        for (int32_t y = 0; y < c.h; ++y)
            ASSERT_EQ(0, std::memcmp(aligned + size_t(y) * c.rowBytes, offset.data() + 4 + size_t(y) * c.rowBytes,
                                     size_t(c.w) * 4))
                << c.w << " x " << c.h << " banded " << c.banded << " line " << y;
        std::free(aligned);
    }
}

// 4:2:0 pictures too large to stay in the cache (16 MiB of BGRA or more)
// are streamed past it when their rows lie on vector boundaries: per frame
// and per field, with a partial last vector step and in bands, each gives
// the bytes of the same picture written normally.
TEST(PixelRenderBands, PicturesPastTheCacheStreamTheSameBytes)
{
    struct Case {
        int32_t w, h, rowBytes;
        PixelRenderPixelFormat format;
        bool banded;
    } cases[] = {{2048, 2048, 2048 * 4, kPXR_YV12_8u, false},
                 {2100, 2000, 8448, kPXR_YVI7_8u, false},
                 {2100, 2000, 8448, kPXR_YV12_8u, true}};
    for (const Case& c : cases) {
        const Buffer src = Made(c.format, c.w, c.h);
        const size_t bytes = size_t(c.rowBytes) * c.h;
        uint8_t* aligned = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
        ASSERT_NE(nullptr, aligned);
        std::vector<uint8_t> offset(bytes + 8);
        {
            std::optional<ExecutorScope> scope;
            if (c.banded)
                scope.emplace();
            ASSERT_EQ(0,
                      PXR_Convert(src.data(), src.rowBytes, c.format, aligned, c.rowBytes, kPXR_BGRA_8u, c.w, c.h, 4));
        }
        ASSERT_EQ(0, PXR_Convert(src.data(), src.rowBytes, c.format, offset.data() + 4, c.rowBytes, kPXR_BGRA_8u, c.w,
                                 c.h, 4));
        for (int32_t y = 0; y < c.h; ++y)
            ASSERT_EQ(0, std::memcmp(aligned + size_t(y) * c.rowBytes, offset.data() + 4 + size_t(y) * c.rowBytes,
                                     size_t(c.w) * 4))
                << c.w << " x " << c.h << " format " << c.format << " banded " << c.banded << " line " << y;
        std::free(aligned);
    }
}

// The float path's 8-bit and float rows, at widths that leave every tail
// of the vector loops, against the codecs' formulas one value at a time.
TEST(PixelRenderBands, FloatRowsFollowTheFormulas)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {0.f, 1.f, -0.25f, 1.75f, nan, 0.5f / 255.f, 1.5f / 255.f, 254.5f / 255.f, 1e30f, -1e30f};
    for (int32_t w = 1; w <= 17; ++w) {
        // 8-bit to float: every code over the rows.
        Buffer bgra(kPXR_BGRA_8u, w, 4);
        for (size_t i = 0; i < bgra.bytes.size(); ++i)
            bgra.bytes[i] = uint8_t(i * 37);
        Buffer f(kPXR_ARGB_32f, w, 4);
        ASSERT_EQ(0, Convert(bgra, f));
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* p = bgra.Row(y) + x * 4;
                const float want[4] = {p[3] / 255.f, p[2] / 255.f, p[1] / 255.f, p[0] / 255.f}; // A, R, G, B
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(want[c], PixelF(f, x, y, c)) << "width " << w << " pixel " << x << " channel " << c;
            }
        // Float to 8-bit: rounding, clamping and NaN.
        Buffer src(kPXR_BGRA_32f, w, 1);
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                const float v = specials[(x * 4 + c) % std::size(specials)];
                std::memcpy(src.Row(0) + x * 16 + c * 4, &v, 4);
            }
        for (PixelRenderPixelFormat to : {kPXR_BGRA_8u, kPXR_BGRX_8u}) {
            Buffer out(to, w, 1);
            ASSERT_EQ(0, Convert(src, out));
            for (int32_t x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    const float v = PixelF(src, x, 0, c);
                    int want = !(v > 0.f) ? 0 : std::min(255, int(std::min(255.f * v + 0.5f, 256.f)));
                    if (to == kPXR_BGRX_8u && c == 3)
                        want = 255;
                    ASSERT_EQ(want, out.Row(0)[x * 4 + c]) << "width " << w << " value " << v;
                }
        }
    }
}

// YUV floats to RGB floats and 8-bit RGB, and 8-bit RGB to YUV floats,
// through the colour matrices in one pass or through float rows, vector
// steps and tails alike, against the matrix formulas.
TEST(PixelRenderBands, FloatMatricesFollowTheFormulas)
{
    auto code = [](float v) {
        float c = 0.f + 255.f * v;
        c = c > 0.f ? c + 0.5f : 0.f;
        return int(c < 255.f ? c : 255.f);
    };
    for (int32_t w : {1, 2, 3, 8, 9, 17}) {
        Buffer yuv(kPXR_VUYA_32f_709, w, 2);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const float px[4] = {0.1f * x - 0.3f, -0.2f + 0.05f * y, 0.3f + 0.07f * x, 0.5f}; // V, U, Y, A
                std::memcpy(yuv.Row(y) + x * 16, px, 16);
            }
        Buffer rgb(kPXR_BGRA_32f, w, 2), rgb8(kPXR_BGRA_8u, w, 2);
        ASSERT_EQ(0, Convert(yuv, rgb));
        ASSERT_EQ(0, Convert(yuv, rgb8));
        const double kr = 0.2126, kg = 0.7152, kb = 0.0722;
        const float rv = float(2 * (1 - kr)), bu = float(2 * (1 - kb));
        const float gu = float(-2 * (1 - kb) * kb / kg), gv = float(-2 * (1 - kr) * kr / kg);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const float V = PixelF(yuv, x, y, 0), U = PixelF(yuv, x, y, 1), Y = PixelF(yuv, x, y, 2);
                const float want[4] = {Y + bu * U, Y + gu * U + gv * V, Y + rv * V, 0.5f}; // B, G, R, A
                for (int c = 0; c < 4; ++c) {
                    EXPECT_EQ(want[c], PixelF(rgb, x, y, c)) << "width " << w << " pixel " << x << " channel " << c;
                    EXPECT_EQ(code(want[c]), rgb8.Row(y)[x * 4 + c]) << "width " << w << " pixel " << x;
                }
            }
        // And 8-bit RGB to BT.601 YUV floats.
        const Buffer src = RandomBGRA(w, 2, uint32_t(w));
        Buffer back(kPXR_VUYA_32f, w, 2);
        ASSERT_EQ(0, Convert(src, back));
        const float r6 = float(0.299), g6 = float(0.587), b6 = float(0.114);
        const float su = float(0.5 / (1 - 0.114)), sv = float(0.5 / (1 - 0.299));
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* p = src.data() + size_t(y) * src.rowBytes + x * 4;
                const float B = (float(p[0]) - 0.f) / 255.f, G = (float(p[1]) - 0.f) / 255.f,
                            R = (float(p[2]) - 0.f) / 255.f, A = (float(p[3]) - 0.f) / 255.f;
                const float Yv = r6 * R + g6 * G + b6 * B;
                const float want[4] = {(R - Yv) * sv, (B - Yv) * su, Yv, A}; // V, U, Y, A
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(want[c], PixelF(back, x, y, c)) << "width " << w << " pixel " << x << " channel " << c;
            }
    }
}

// Float YUV to 8-bit 4:2:2, 4:2:0 and v210 codes, vector rows and tails
// alike: every code RoundClamp(offset + scale v) of its sample or of the
// average of its pair (or 2 x 2 block), NaN and infinities included.
TEST(PixelRenderBands, FloatCodesFollowTheFormulas)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float specials[] = {0.f,   1.f,  -0.25f, 1.75f,  nan,          inf,  -inf,           0.3f,
                              -0.5f, 0.5f, 1e30f,  -1e30f, 0.5f / 219.f, 0.1f, 120.5f / 876.f, -0.49f};
    auto code = [](float v, float add, float mul, float top) {
        float c = add + mul * v;
        c = c > 0.f ? c + 0.5f : 0.f;
        return int(c < top ? c : top);
    };
    const int32_t h = 2;
    for (int32_t w : {1, 2, 5, 31, 33, 63, 64, 65, 97}) {
        Buffer src(kPXR_VUYA_32f, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    const float v = specials[(x * 3 + c * 5 + y * 7) % std::size(specials)];
                    std::memcpy(src.Row(y) + x * 16 + c * 4, &v, 4);
                }
        // Channel k (0 Y, 1 Cb, 2 Cr) of pixel x, row y: VUYA keeps Y at 2, Cb at 1, Cr at 0.
        auto at = [&](int32_t x, int32_t y, int k) { return PixelF(src, std::min(x, w - 1), y, 2 - k); };
        auto pair = [&](int32_t k, int32_t y, int k2) { return 0.5f * (at(2 * k, y, k2) + at(2 * k + 1, y, k2)); };
        const int32_t n = (w + 1) / 2;

        Buffer uyvy(kPXR_UYVY_8u, w, h);
        ASSERT_EQ(0, Convert(src, uyvy));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t k = 0; k < n; ++k) {
                const uint8_t* p = uyvy.Row(y) + 4 * k;
                ASSERT_EQ(code(pair(k, y, 1), 128.f, 224.f, 255.f), p[0]) << "width " << w << " pair " << k;
                ASSERT_EQ(code(at(2 * k, y, 0), 16.f, 219.f, 255.f), p[1]) << "width " << w << " pair " << k;
                ASSERT_EQ(code(pair(k, y, 2), 128.f, 224.f, 255.f), p[2]) << "width " << w << " pair " << k;
                ASSERT_EQ(code(at(2 * k + 1, y, 0), 16.f, 219.f, 255.f), p[3]) << "width " << w << " pair " << k;
            }

        Buffer v210(kPXR_V210, w, h);
        ASSERT_EQ(0, Convert(src, v210));
        // Sample s of a group (Cb Y Cr Y Cb Y Cr Y Cb Y Cr Y) and what it codes.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t g = 0; g < (w + 5) / 6; ++g)
                for (int s = 0; s < 12; ++s) {
                    uint32_t word;
                    std::memcpy(&word, v210.Row(y) + 16 * g + 4 * (s / 3), 4);
                    const int got = int((word >> (10 * (s % 3))) & 0x3FF);
                    const int32_t k = std::min(3 * g + s / 4, n - 1); // pairs past the row repeat the last
                    const int want = s % 2 ? code(at(std::min(6 * g + s / 2, w - 1), y, 0), 64.f, 876.f, 1023.f)
                                           : code(pair(k, y, s % 4 == 0 ? 1 : 2), 512.f, 896.f, 1023.f);
                    ASSERT_EQ(want, got) << "width " << w << " group " << g << " sample " << s;
                }

        Buffer yv12(kPXR_YV12_8u, w, h);
        ASSERT_EQ(0, Convert(src, yv12));
        const uint8_t* luma = yv12.data();
        const uint8_t* cbPlane = luma + size_t(w) * h;
        const uint8_t* crPlane = cbPlane + size_t(n) * ((h + 1) / 2);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(code(at(x, y, 0), 16.f, 219.f, 255.f), luma[size_t(y) * w + x]) << "width " << w;
        for (int32_t k = 0; k < n; ++k)
            for (int c = 1; c < 3; ++c) {
                const float q = 0.25f * (at(2 * k, 0, c) + at(2 * k + 1, 0, c) + at(2 * k, 1, c) + at(2 * k + 1, 1, c));
                ASSERT_EQ(code(q, 128.f, 224.f, 255.f), (c == 1 ? cbPlane : crPlane)[k])
                    << "width " << w << " chroma " << c << " at " << k;
            }
    }
}

// v210 and UYVY to float YUV with chroma repeated, and to float RGB: every
// v210 sample (code - 64) / 876 or (code - 512) / 896 of its 10-bit code,
// and the RGB floats the BT.601 matrix makes of the YUV ones, vector rows
// and tails alike.
TEST(PixelRenderBands, YuvFloatsFollowTheFormulas)
{
    const double kr = 0.299, kg = 0.587, kb = 0.114;
    const float rv = float(2 * (1 - kr)), bu = float(2 * (1 - kb));
    const float gu = float(-2 * (1 - kb) * kb / kg), gv = float(-2 * (1 - kr) * kr / kg);
    for (PixelRenderPixelFormat f : {kPXR_V210, kPXR_UYVY_8u})
        for (int32_t w : {1, 5, 6, 7, 13, 48, 49}) {
            Buffer src = RandomBGRA(int32_t(PXR_GetRowBytes(f, w) / 4), 2, uint32_t(w));
            src.format = f, src.width = w;
            Buffer yuv(kPXR_VUYA_32f, w, 2), rgb(kPXR_BGRA_32f, w, 2);
            ASSERT_EQ(0, Convert(src, yuv, 2));
            ASSERT_EQ(0, Convert(src, rgb, 2));
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const float V = PixelF(yuv, x, y, 0), U = PixelF(yuv, x, y, 1), Y = PixelF(yuv, x, y, 2);
                    EXPECT_EQ(Y + bu * U, PixelF(rgb, x, y, 0)) << f << " width " << w << " x " << x;
                    EXPECT_EQ(Y + gu * U + gv * V, PixelF(rgb, x, y, 1)) << f << " width " << w << " x " << x;
                    EXPECT_EQ(Y + rv * V, PixelF(rgb, x, y, 2)) << f << " width " << w << " x " << x;
                    EXPECT_EQ(1.f, PixelF(rgb, x, y, 3));
                    if (f != kPXR_V210)
                        continue;
                    // Sample places in a group: Y at 1 3 5 7 9 11, Cb at 0 4 8, Cr at 2 6 10.
                    auto sample = [&](int s) {
                        uint32_t word;
                        std::memcpy(&word, src.Row(y) + 16 * (x / 6) + 4 * (s / 3), 4);
                        return float((word >> (10 * (s % 3))) & 0x3FF);
                    };
                    const int p = x % 6, k = p / 2;
                    EXPECT_EQ((sample(2 * p + 1) - 64.f) / 876.f, Y) << "width " << w << " x " << x;
                    EXPECT_EQ((sample(4 * k) - 512.f) / 896.f, U) << "width " << w << " x " << x;
                    EXPECT_EQ((sample(4 * k + 2) - 512.f) / 896.f, V) << "width " << w << " x " << x;
                }
        }
}

// Every 8-bit code, quarter code (4:2:0 chroma blended between rows) and
// 10-bit code the float path decodes, in each layout that decodes them:
// (code - offset) / divisor to the last bit, vector steps and tails alike.
TEST(PixelRenderBands, EveryCodeDecodesToItsQuotient)
{
    auto y8 = [](float c) { return (c - 16.f) / 219.f; };
    auto c8 = [](float c) { return (c - 128.f) / 224.f; };
    // Interleaved 8-bit: byte c of pixel x holds (x + 64 c) % 256.
    struct Interleaved {
        PixelRenderPixelFormat from, to;
        float off[4], div[4];
    };
    const Interleaved cases[] = {
        {kPXR_BGRA_8u, kPXR_BGRA_32f, {0.f, 0.f, 0.f, 0.f}, {255.f, 255.f, 255.f, 255.f}},
        {kPXR_VUYA_8u, kPXR_VUYA_32f, {128.f, 128.f, 16.f, 0.f}, {224.f, 224.f, 219.f, 255.f}},
    };
    for (const Interleaved& k : cases) {
        const int32_t w = 259;
        Buffer src(k.from, w, 1), out(k.to, w, 1);
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                src.Row(0)[x * 4 + c] = uint8_t(x + 64 * c);
        ASSERT_EQ(0, Convert(src, out));
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ((float(uint8_t(x + 64 * c)) - k.off[c]) / k.div[c], PixelF(out, x, 0, c))
                    << k.from << " pixel " << x << " channel " << c;
    }
    // UYVY and YUY2, chroma repeated: luma x % 256, pair k's Cb k % 256,
    // Cr (k + 128) % 256.
    for (PixelRenderPixelFormat f : {kPXR_UYVY_8u, kPXR_YUY2_8u}) {
        const int32_t w = 512;
        Buffer src(f, w, 1), out(kPXR_VUYA_32f, w, 1);
        for (int32_t k = 0; k < w / 2; ++k) {
            uint8_t* p = src.Row(0) + 4 * k;
            const uint8_t y0 = uint8_t(2 * k), y1 = uint8_t(2 * k + 1), u = uint8_t(k), v = uint8_t(k + 128);
            if (f == kPXR_UYVY_8u)
                p[0] = u, p[1] = y0, p[2] = v, p[3] = y1;
            else
                p[0] = y0, p[1] = u, p[2] = y1, p[3] = v;
        }
        ASSERT_EQ(0, Convert(src, out, 2));
        for (int32_t x = 0; x < w; ++x) {
            ASSERT_EQ(y8(float(x % 256)), PixelF(out, x, 0, 2)) << f << " pixel " << x;
            ASSERT_EQ(c8(float((x / 2) % 256)), PixelF(out, x, 0, 1)) << f << " pixel " << x;
            ASSERT_EQ(c8(float((x / 2 + 128) % 256)), PixelF(out, x, 0, 0)) << f << " pixel " << x;
        }
    }
    // 4:2:0 with chroma interpolated: chroma rows a and b, blended 3 : 1,
    // give every quarter code 0.75 a + 0.25 b once across the columns.
    {
        const int32_t n = 1021, w = 2 * n, h = 4;
        Buffer src(kPXR_YV12_8u, w, h), out(kPXR_VUYA_32f, w, h);
        uint8_t* luma = src.data();
        uint8_t* cb = luma + size_t(w) * h;
        uint8_t* cr = cb + size_t(n) * (h / 2);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                luma[size_t(y) * w + x] = uint8_t(x + y);
        for (int32_t t = 0; t < n; ++t) {
            const int32_t a = std::min(255, t / 3), b = t - 3 * a; // 3 a + b = t
            cb[t] = uint8_t(a), cb[n + t] = uint8_t(b);
            cr[t] = uint8_t(b), cr[n + t] = uint8_t(a);
        }
        ASSERT_EQ(0, Convert(src, out, 4));
        // Rows 1 and 2 blend chroma rows 0 and 1, each towards its own side.
        for (int32_t y : {1, 2}) {
            const uint8_t* near = (y == 1 ? 0 : n) + cb;
            const uint8_t* far = (y == 1 ? n : 0) + cb;
            const uint8_t* nearR = (y == 1 ? 0 : n) + cr;
            const uint8_t* farR = (y == 1 ? n : 0) + cr;
            std::vector<float> u(n), v(n);
            for (int32_t k = 0; k < n; ++k) {
                u[k] = c8(0.75f * near[k] + 0.25f * far[k]);
                v[k] = c8(0.75f * nearR[k] + 0.25f * farR[k]);
            }
            for (int32_t x = 0; x < w; ++x) {
                const int32_t k = x / 2, nb = x % 2 ? std::min(k + 1, n - 1) : std::max(k - 1, 0);
                ASSERT_EQ(y8(float(uint8_t(x + y))), PixelF(out, x, y, 2)) << "row " << y << " pixel " << x;
                ASSERT_EQ(0.75f * u[k] + 0.25f * u[nb], PixelF(out, x, y, 1)) << "row " << y << " pixel " << x;
                ASSERT_EQ(0.75f * v[k] + 0.25f * v[nb], PixelF(out, x, y, 0)) << "row " << y << " pixel " << x;
            }
        }
    }
    // v210, chroma repeated: group g's luma 6 g + p, its Cb and Cr pairs
    // 3 g + k on (plus 513 on the second row, Cr 256 more): every 10-bit code.
    {
        const int32_t groups = 171, w = 6 * groups, h = 2;
        Buffer src(kPXR_V210, w, h), out(kPXR_VUYA_32f, w, h);
        auto yc = [](int32_t g, int p) { return (6 * g + p) % 1024; };
        auto cbc = [](int32_t g, int k, int32_t row) { return (3 * g + k + 513 * row) % 1024; };
        auto crc = [](int32_t g, int k, int32_t row) { return (3 * g + k + 513 * row + 256) % 1024; };
        for (int32_t row = 0; row < h; ++row)
            for (int32_t g = 0; g < groups; ++g) {
                const uint32_t words[4] = {uint32_t(cbc(g, 0, row) | yc(g, 0) << 10 | crc(g, 0, row) << 20),
                                           uint32_t(yc(g, 1) | cbc(g, 1, row) << 10 | yc(g, 2) << 20),
                                           uint32_t(crc(g, 1, row) | yc(g, 3) << 10 | cbc(g, 2, row) << 20),
                                           uint32_t(yc(g, 4) | crc(g, 2, row) << 10 | yc(g, 5) << 20)};
                std::memcpy(src.Row(row) + 16 * g, words, 16);
            }
        ASSERT_EQ(0, Convert(src, out, 2));
        for (int32_t row = 0; row < h; ++row)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t g = x / 6, p = x % 6;
                ASSERT_EQ((float(yc(g, p)) - 64.f) / 876.f, PixelF(out, x, row, 2)) << "pixel " << x;
                ASSERT_EQ((float(cbc(g, p / 2, row)) - 512.f) / 896.f, PixelF(out, x, row, 1)) << "pixel " << x;
                ASSERT_EQ((float(crc(g, p / 2, row)) - 512.f) / 896.f, PixelF(out, x, row, 0)) << "pixel " << x;
            }
    }
}

// Float RGB to 4:2:2 and 4:2:0 (chroma per frame and per field, with an
// odd field's last row left to luma alone), vector rows and tails alike:
// every code that of the BT.601 matrix's Y, Cb and Cr of its pixel, pair
// or 2 x 2 block, summed in order.
TEST(PixelRenderBands, FloatRgbEncodesFollowTheFormulas)
{
    const float kr = float(0.299), kg = float(0.587), kb = float(0.114);
    const float su = float(0.5 / (1 - 0.114)), sv = float(0.5 / (1 - 0.299));
    auto code = [](float v, float add, float mul) {
        float c = add + mul * v;
        c = c > 0.f ? c + 0.5f : 0.f;
        return int(c < 255.f ? c : 255.f);
    };
    for (int32_t w : {16, 33, 47})
        for (int32_t h : {2, 6}) {
            const Buffer rgb8 = RandomBGRA(w, h, uint32_t(w * h));
            Buffer src(kPXR_BGRA_32f, w, h);
            ASSERT_EQ(0, Convert(rgb8, src));
            // Channel k (0 Y, 1 Cb, 2 Cr) of pixel x (the last repeated past the row), row y.
            auto yuv = [&](int32_t x, int32_t y, int k) {
                x = std::min(x, w - 1);
                const float B = PixelF(src, x, y, 0), G = PixelF(src, x, y, 1), R = PixelF(src, x, y, 2);
                const float Y = kr * R + kg * G + kb * B;
                return k == 0 ? Y : k == 1 ? (B - Y) * su : (R - Y) * sv;
            };
            const int32_t n = (w + 1) / 2;
            Buffer uyvy(kPXR_UYVY_8u, w, h);
            ASSERT_EQ(0, Convert(src, uyvy));
            for (int32_t y = 0; y < h; ++y)
                for (int32_t k = 0; k < n; ++k) {
                    const uint8_t* p = uyvy.Row(y) + 4 * k;
                    const float u = 0.5f * (yuv(2 * k, y, 1) + yuv(2 * k + 1, y, 1));
                    const float v = 0.5f * (yuv(2 * k, y, 2) + yuv(2 * k + 1, y, 2));
                    ASSERT_EQ(code(u, 128.f, 224.f), p[0]) << "width " << w << " pair " << k;
                    ASSERT_EQ(code(yuv(2 * k, y, 0), 16.f, 219.f), p[1]) << "width " << w << " pair " << k;
                    ASSERT_EQ(code(v, 128.f, 224.f), p[2]) << "width " << w << " pair " << k;
                    ASSERT_EQ(code(yuv(2 * k + 1, y, 0), 16.f, 219.f), p[3]) << "width " << w << " pair " << k;
                }
            for (PixelRenderPixelFormat f : {kPXR_YV12_8u, kPXR_YVI2_8u}) {
                Buffer out(f, w, h);
                ASSERT_EQ(0, Convert(src, out));
                const int32_t ch = (h + 1) / 2;
                const uint8_t* luma = out.data();
                const uint8_t* planes[2] = {luma + size_t(w) * h, luma + size_t(w) * h + size_t(n) * ch};
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x)
                        ASSERT_EQ(code(yuv(x, y, 0), 16.f, 219.f), luma[size_t(y) * w + x])
                            << f << " width " << w << " row " << y << " pixel " << x;
                for (int32_t j = 0; j < ch; ++j) {
                    // Rows 2j and 2j + 1, or per field 4m + f and the next of its field.
                    int32_t r0 = 2 * j, r1 = 2 * j + 1;
                    if (f == kPXR_YVI2_8u)
                        r0 = 4 * (j / 2) + j % 2, r1 = r0 + 2;
                    r0 = std::min(r0, h - 1);
                    r1 = r1 < h ? r1 : r0;
                    for (int32_t k = 0; k < n; ++k)
                        for (int c = 1; c < 3; ++c) {
                            const float q = 0.25f * (yuv(2 * k, r0, c) + yuv(2 * k + 1, r0, c) + yuv(2 * k, r1, c) +
                                                     yuv(2 * k + 1, r1, c));
                            ASSERT_EQ(code(q, 128.f, 224.f), planes[c - 1][size_t(j) * n + k])
                                << f << " width " << w << " chroma row " << j << " at " << k;
                        }
                }
            }
        }
}

// 4:2:2 and 4:2:0 decoded with chroma interpolated (quality 4) into float
// YUV and RGB pictures, at widths that leave every tail of the eight- and
// sixteen-pixel steps: luma (code - 16) / 219, chroma 0.75 and 0.25 of the
// sample and its neighbour (clamped at the ends; for 4:2:0 the rows blended
// 3 : 1 first), and the RGB floats the BT.601 matrix makes of the YUV ones
// (per-field chroma: the matrix only).
TEST(PixelRenderBands, InterpolatedChromaFloatsFollowTheFormulas)
{
    const double kr = 0.299, kg = 0.587, kb = 0.114;
    const float rv = float(2 * (1 - kr)), bu = float(2 * (1 - kb));
    const float gu = float(-2 * (1 - kb) * kb / kg), gv = float(-2 * (1 - kr) * kr / kg);
    auto y8 = [](float c) { return (c - 16.f) / 219.f; };
    auto c8 = [](float c) { return (c - 128.f) / 224.f; };
    auto across = [](const std::vector<float>& c, int32_t x) {
        const int32_t n = int32_t(c.size()), k = std::min(x / 2, n - 1);
        if (n < 2)
            return c[k];
        const int32_t nb = x % 2 ? std::min(k + 1, n - 1) : std::max(k - 1, 0);
        return 0.75f * c[k] + 0.25f * c[nb];
    };
    const int32_t h = 5;
    for (PixelRenderPixelFormat f : {kPXR_UYVY_8u, kPXR_YUY2_8u, kPXR_YV12_8u, kPXR_YVI2_8u})
        for (int32_t w : {1,  2,  3,  7,  8,  9,  15, 16, 17, 23, 24, 25, 26, 31, 32,  33,
                          34, 39, 40, 41, 42, 47, 48, 49, 50, 63, 64, 65, 66, 97, 130, 131}) {
            Buffer src(f, w, h);
            std::mt19937 rng(uint32_t(w * 7 + f));
            for (auto& v : src.bytes)
                v = uint8_t(rng());
            Buffer yuv(kPXR_VUYA_32f, w, h), rgb(kPXR_BGRA_32f, w, h);
            ASSERT_EQ(0, Convert(src, yuv, 4));
            ASSERT_EQ(0, Convert(src, rgb, 4));
            const bool planar = f == kPXR_YV12_8u || f == kPXR_YVI2_8u;
            const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2, crb = (src.rowBytes + 1) / 2;
            const uint8_t* cbPlane = src.data() + size_t(src.rowBytes) * h;
            const uint8_t* crPlane = cbPlane + size_t(crb) * ch;
            for (int32_t y = 0; y < h; ++y) {
                std::vector<float> u(cw), v(cw);
                for (int32_t k = 0; k < cw; ++k) {
                    if (planar) {
                        const int32_t r = std::min(y / 2, ch - 1), o = y % 2 ? r + 1 : r - 1;
                        const int32_t nb = o < 0 || o >= ch ? r : o;
                        u[k] = c8(0.75f * cbPlane[r * crb + k] + 0.25f * cbPlane[nb * crb + k]);
                        v[k] = c8(0.75f * crPlane[r * crb + k] + 0.25f * crPlane[nb * crb + k]);
                    } else {
                        const uint8_t* p = src.Row(y) + 4 * k;
                        u[k] = c8(f == kPXR_UYVY_8u ? p[0] : p[1]);
                        v[k] = c8(f == kPXR_UYVY_8u ? p[2] : p[3]);
                    }
                }
                for (int32_t x = 0; x < w; ++x) {
                    const float V = PixelF(yuv, x, y, 0), U = PixelF(yuv, x, y, 1), Y = PixelF(yuv, x, y, 2);
                    if (f != kPXR_YVI2_8u) {
                        const uint8_t luma =
                            planar ? src.Row(y)[x] : src.Row(y)[4 * (x / 2) + (f == kPXR_UYVY_8u) + 2 * (x % 2)];
                        EXPECT_EQ(y8(luma), Y) << f << " width " << w << " row " << y << " x " << x;
                        EXPECT_EQ(across(u, x), U) << f << " width " << w << " row " << y << " x " << x;
                        EXPECT_EQ(across(v, x), V) << f << " width " << w << " row " << y << " x " << x;
                    }
                    EXPECT_EQ(1.f, PixelF(yuv, x, y, 3));
                    EXPECT_EQ(Y + bu * U, PixelF(rgb, x, y, 0)) << f << " width " << w << " row " << y << " x " << x;
                    EXPECT_EQ(Y + gu * U + gv * V, PixelF(rgb, x, y, 1))
                        << f << " width " << w << " row " << y << " x " << x;
                    EXPECT_EQ(Y + rv * V, PixelF(rgb, x, y, 2)) << f << " width " << w << " row " << y << " x " << x;
                    EXPECT_EQ(1.f, PixelF(rgb, x, y, 3));
                }
            }
        }
}
