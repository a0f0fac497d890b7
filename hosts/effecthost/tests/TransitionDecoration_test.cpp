// The decorated pass's pixel operations on frame handles: alpha forced,
// saved and restored, the coverage mask, the border and the smoothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "FrameKit/FrameKit.h"
#include "Memory/Memory.h"
#include "effecthost/TransitionDecoration.h"

namespace {

using qelmediatypes::PixelFormat;

// A cleared frame of the format lent as a frame handle.
struct TestFrame {
    TestFrame(PixelFormat format, int32_t w, int32_t h) : width(w), height(h)
    {
        EXPECT_EQ(FK::CreateVideoFrame(frame, format, w, h, qelmediatypes::kPixelAspectRatio_Square, true, true), 0);
        handle = FK::NewVOviFromVideoFrame(frame);
        EXPECT_NE(handle, nullptr);
    }
    ~TestFrame() { FK::DisposeVOviFromVideoFrame(handle); }
    uint8_t* At(int32_t x, int32_t y, uint32_t ps)
    {
        return static_cast<uint8_t*>(voviGetPixels(handle)) + ptrdiff_t(y) * voviGetRowbytes(handle) + size_t(x) * ps;
    }
    std::vector<uint8_t> Bytes(uint32_t ps)
    {
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < height; ++y)
            out.insert(out.end(), At(0, y, ps), At(width, y, ps));
        return out;
    }
    // Every byte a different value, so a copy to the wrong place shows.
    void Pattern(uint32_t ps)
    {
        for (int32_t y = 0; y < height; ++y)
            for (size_t i = 0; i < size_t(width) * ps; ++i)
                At(0, y, ps)[i] = uint8_t(i * 7 + size_t(y) * 13 + 1);
    }
    int32_t LockCount() const { return (*handle)->lockCount; }

    FK::VideoFrameRef frame;
    VOviHandle handle = nullptr;
    int32_t width, height;
};

// A mask block of the frame's size, 255 on the columns below `split`.
CwlPtr HalfMask(int32_t w, int32_t h, int32_t split)
{
    CwlPtr m = CwlNewPtr(uint32_t(w * h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            m[y * w + x] = char(x < split ? 255 : 0);
    return m;
}

template <typename T>
T Read(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// The opaque value sits in the format's alpha channel: 255 for the integer
// formats whatever their depth, 1.0 for floats; transparent writes 0.
TEST(TransitionDecoration, FillAlphaWritesTheFormatsOpaqueValueIntoItsAlphaChannel)
{
    struct Case {
        PixelFormat format;
        uint32_t pixelSize, alphaOffset;
        int kind; // 1: byte, 2: 16-bit, 4: float
    };
    const Case cases[] = {
        {Kvx::kPixelFormat_BGRA_4444_8u, 4, 3, 1},   {Kvx::kPixelFormat_VUYA_4444_8u_709, 4, 3, 1},
        {Kvx::kPixelFormat_BGRA_4444_16u, 8, 6, 2},  {Kvx::kPixelFormat_ARGB_4444_16u, 8, 0, 2},
        {Kvx::kPixelFormat_ARGB_4444_32f, 16, 0, 4}, {Kvx::kPixelFormat_VUYA_4444_32f, 16, 12, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixelSize * 100 + c.alphaOffset);
        TestFrame f(c.format, 5, 3);
        const std::vector<uint8_t> before = f.Bytes(c.pixelSize);
        Zq::FillAlpha(f.handle, true);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                const uint8_t* a = f.At(x, y, c.pixelSize) + c.alphaOffset;
                if (c.kind == 1)
                    EXPECT_EQ(*a, 255);
                else if (c.kind == 2)
                    EXPECT_EQ(Read<uint16_t>(a), 255);
                else
                    EXPECT_EQ(Read<float>(a), 1.0f);
            }
        // Only the alpha bytes changed.
        std::vector<uint8_t> after = f.Bytes(c.pixelSize), expected = before;
        for (size_t p = 0; p < expected.size(); p += c.pixelSize)
            std::memcpy(&expected[p + c.alphaOffset], &after[p + c.alphaOffset], c.kind);
        EXPECT_EQ(after, expected);
        Zq::FillAlpha(f.handle, false);
        EXPECT_EQ(f.Bytes(c.pixelSize), before);
        EXPECT_EQ(f.LockCount(), 0);
    }
}

// A saved block carries the alpha through a fill and back, nothing else.
TEST(TransitionDecoration, SavedAlphaComesBackAfterAFill)
{
    TestFrame f(Kvx::kPixelFormat_BGRA_4444_16u, 7, 4);
    f.Pattern(8);
    const std::vector<uint8_t> before = f.Bytes(8);
    CwlPtr saved = Zq::SaveAlpha(f.handle);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(CwlGetPtrSize(saved), 7u * 4u * 2u);
    Zq::FillAlpha(f.handle, true);
    EXPECT_NE(f.Bytes(8), before);
    Zq::RestoreAlpha(saved, f.handle);
    EXPECT_EQ(f.Bytes(8), before);
    // A block too small for the frame is not used.
    CwlPtr small = CwlNewPtrClear(10);
    Zq::RestoreAlpha(small, f.handle);
    EXPECT_EQ(f.Bytes(8), before);
    CwlDisposePtr(small);
    CwlDisposePtr(saved);
    EXPECT_EQ(f.LockCount(), 0);
}

// A scratch block is reused while it is large enough, replaced by a larger
// one for a larger frame, and still carries the alpha of a smaller frame;
// a frame outside the table leaves the block as it was.
TEST(TransitionDecoration, ScratchBlocksAreReusedAcrossFrames)
{
    TestFrame big(Kvx::kPixelFormat_BGRA_4444_8u, 16, 4), small(Kvx::kPixelFormat_BGRA_4444_8u, 5, 3);
    big.Pattern(4);
    small.Pattern(4);
    Zq::DecorationScratch scratch;
    ASSERT_TRUE(Zq::SaveAlphaInto(small.handle, scratch.alpha1));
    const CwlPtr first = scratch.alpha1;
    ASSERT_TRUE(Zq::SaveAlphaInto(small.handle, scratch.alpha1));
    EXPECT_EQ(scratch.alpha1, first);
    ASSERT_TRUE(Zq::SaveAlphaInto(big.handle, scratch.alpha1));
    EXPECT_GE(CwlGetPtrSize(scratch.alpha1), 16u * 4u);
    const CwlPtr grown = scratch.alpha1;
    const std::vector<uint8_t> before = small.Bytes(4);
    ASSERT_TRUE(Zq::SaveAlphaInto(small.handle, scratch.alpha1));
    EXPECT_EQ(scratch.alpha1, grown);
    Zq::FillAlpha(small.handle, false);
    Zq::RestoreAlpha(scratch.alpha1, small.handle);
    EXPECT_EQ(small.Bytes(4), before);
    ASSERT_TRUE(Zq::MakeCoverageMaskInto(small.handle, scratch.mask));
    const CwlPtr mask = scratch.mask;
    ASSERT_TRUE(Zq::MakeCoverageMaskInto(small.handle, scratch.mask));
    EXPECT_EQ(scratch.mask, mask);
    TestFrame other(Kvx::kPixelFormat_ARGB_4444_8u, 4, 2);
    EXPECT_FALSE(Zq::SaveAlphaInto(other.handle, scratch.alpha1));
    EXPECT_EQ(scratch.alpha1, grown);
}

// Coverage: any alpha but 0 covers, a negative float included.
TEST(TransitionDecoration, CoverageMaskMarksEveryAlphaButZero)
{
    TestFrame f(Kvx::kPixelFormat_BGRA_4444_32f, 4, 1);
    const float alphas[4] = {-0.5f, 0.0f, 0.25f, -0.0f};
    for (int32_t x = 0; x < 4; ++x)
        std::memcpy(f.At(x, 0, 16) + 12, &alphas[x], 4);
    CwlPtr mask = Zq::MakeCoverageMask(f.handle);
    ASSERT_NE(mask, nullptr);
    const uint8_t expected[4] = {255, 0, 255, 0};
    EXPECT_EQ(std::memcmp(mask, expected, 4), 0);
    CwlDisposePtr(mask);
}

// Each border pass paints the mask's edge pixels and widens the line by
// one pixel a side: 2, 4 and 6 columns around a vertical edge.
TEST(TransitionDecoration, BorderPassesWidenALineAlongTheCoverageEdge)
{
    const int32_t w = 12, h = 5;
    struct Case {
        uint8_t passes;
        int32_t first, last; // painted columns
    };
    for (const Case c : {Case{1, 5, 6}, Case{2, 4, 7}, Case{3, 3, 8}}) {
        SCOPED_TRACE(int(c.passes));
        TestFrame f(Kvx::kPixelFormat_BGRA_4444_8u, w, h);
        f.Pattern(4);
        const std::vector<uint8_t> before = f.Bytes(4);
        CwlPtr mask = HalfMask(w, h, 6);
        Zq::DrawBorder(f.handle, mask, 1.0f, 0.0f, 0.0f, c.passes);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const bool inBand = x >= c.first && x <= c.last;
                EXPECT_EQ(uint8_t(mask[y * w + x]), inBand ? 255 : 0) << x << "," << y;
                const uint8_t* p = f.At(x, y, 4);
                if (inBand) {
                    const uint8_t red[4] = {0, 0, 255, 255}; // B, G, R, A
                    EXPECT_EQ(std::memcmp(p, red, 4), 0) << x << "," << y;
                } else {
                    EXPECT_EQ(std::memcmp(p, &before[(size_t(y) * w + x) * 4], 4), 0) << x << "," << y;
                }
            }
        CwlDisposePtr(mask);
        EXPECT_EQ(f.LockCount(), 0);
    }
}

// Masks without an edge, no passes and the frame's own edges leave every
// pixel as it was.
TEST(TransitionDecoration, NothingIsDrawnWithoutAnEdgeInsideTheFrame)
{
    const int32_t w = 6, h = 4;
    struct Case {
        int32_t split; // columns below it are 255
        uint8_t passes;
    };
    for (const Case c : {Case{0, 3}, Case{w, 3}, Case{3, 0}}) {
        SCOPED_TRACE(c.split * 10 + c.passes);
        TestFrame f(Kvx::kPixelFormat_BGRA_4444_8u, w, h);
        f.Pattern(4);
        const std::vector<uint8_t> before = f.Bytes(4);
        CwlPtr mask = HalfMask(w, h, c.split);
        Zq::DrawBorder(f.handle, mask, 1.0f, 1.0f, 1.0f, c.passes);
        EXPECT_EQ(f.Bytes(4), before);
        CwlPtr mask2 = HalfMask(w, h, c.split);
        Zq::SmoothEdges(f.handle, mask2, c.passes);
        EXPECT_EQ(f.Bytes(4), before);
        CwlDisposePtr(mask);
        CwlDisposePtr(mask2);
    }
}

// Smoothing writes (4 x centre + four neighbours) / 8 on the edge pixels
// only, from the pixels as they were before the pass; a frame edge repeats
// the pixel itself.
TEST(TransitionDecoration, SmoothingAveragesEdgePixelsWithTheirCross)
{
    const int32_t w = 4, h = 3;
    TestFrame f8(Kvx::kPixelFormat_BGRA_4444_8u, w, h);
    TestFrame ff(Kvx::kPixelFormat_ARGB_4444_32f, w, h);
    auto value = [](int32_t x, int32_t y, int ch) { return uint32_t(x * 40 + y * 11 + ch * 3 + 1); };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                f8.At(x, y, 4)[ch] = uint8_t(value(x, y, ch));
                const float v = float(value(x, y, ch));
                std::memcpy(ff.At(x, y, 16) + ch * 4, &v, 4);
            }
    auto cross = [&](int32_t x, int32_t y, int ch) {
        auto at = [&](int32_t cx, int32_t cy) {
            cx = std::clamp(cx, 0, w - 1);
            cy = std::clamp(cy, 0, h - 1);
            return value(cx, cy, ch);
        };
        return 4 * at(x, y) + at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1);
    };
    CwlPtr m8 = HalfMask(w, h, 2), mf = HalfMask(w, h, 2);
    Zq::SmoothEdges(f8.handle, m8, 1);
    Zq::SmoothEdges(ff.handle, mf, 1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const bool edge = x == 1 || x == 2;
            EXPECT_EQ(uint8_t(m8[y * w + x]), edge ? 255 : 0);
            EXPECT_EQ(uint8_t(mf[y * w + x]), edge ? 255 : 0);
            for (int ch = 0; ch < 4; ++ch) {
                const uint32_t want = edge ? cross(x, y, ch) / 8 : value(x, y, ch);
                EXPECT_EQ(f8.At(x, y, 4)[ch], want) << x << "," << y << "," << ch;
                const float wantF = edge ? float(cross(x, y, ch)) * 0.125f : float(value(x, y, ch));
                EXPECT_FLOAT_EQ(Read<float>(ff.At(x, y, 16) + ch * 4), wantF) << x << "," << y << "," << ch;
            }
        }
    CwlDisposePtr(m8);
    CwlDisposePtr(mf);
}

// A format outside the table: no blocks, and no pixel changes.
TEST(TransitionDecoration, AFormatOutsideTheTableIsLeftAlone)
{
    TestFrame f(Kvx::kPixelFormat_ARGB_4444_8u, 6, 3);
    f.Pattern(4);
    const std::vector<uint8_t> before = f.Bytes(4);
    EXPECT_EQ(Zq::SaveAlpha(f.handle), nullptr);
    EXPECT_EQ(Zq::MakeCoverageMask(f.handle), nullptr);
    CwlPtr block = HalfMask(6, 3, 3);
    Zq::FillAlpha(f.handle, true);
    Zq::RestoreAlpha(block, f.handle);
    Zq::DrawBorder(f.handle, block, 1.0f, 0.0f, 0.0f, 2);
    Zq::SmoothEdges(f.handle, block, 2);
    EXPECT_EQ(f.Bytes(4), before);
    EXPECT_EQ(f.LockCount(), 0);
    CwlDisposePtr(block);
    EXPECT_EQ(Zq::SaveAlpha(nullptr), nullptr);
}

} // namespace
