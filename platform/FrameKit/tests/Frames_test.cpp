#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FrameKit/FrameKit.h"

using namespace FK;

namespace {
VideoFrameRef Make(PixelFormat f, int32_t w, int32_t h, bool clear = true)
{
    VideoFrameRef frame;
    EXPECT_EQ(0, CreateVideoFrame(frame, f, w, h, qelmediatypes::kPixelAspectRatio_DVNTSC, clear, false));
    return frame;
}
uint8_t* Pixel(const VideoFrameRef& f, int32_t x, int32_t y)
{
    return static_cast<uint8_t*>(f->GetPixels()) + ptrdiff_t(y) * f->GetRowBytes() + x * 4;
}
} // namespace

// A new frame answers its size, format and ratio, and all its faces.
TEST(FrameKitFrames, CreateAndQuery)
{
    VideoFrameRef f = Make(Kvx::kPixelFormat_BGRA_4444_8u, 7, 5);
    ASSERT_TRUE(f);
    EXPECT_EQ((Kvx::FrameRect{0, 0, 7, 5}), f->GetBounds());
    EXPECT_EQ(28, f->GetRowBytes());
    EXPECT_EQ(140u, f->GetBufferSize());
    EXPECT_EQ(qelmediatypes::kPixelAspectRatio_DVNTSC, f->GetPixelAspectRatio());
    f->SetFieldType(qelmediatypes::kFieldType_LowerFirst);
    f->SetOrigin({3, -2});
    EXPECT_EQ(qelmediatypes::kFieldType_LowerFirst, f->GetFieldType());
    EXPECT_EQ((Kvx::FramePoint{3, -2}), f->GetOrigin());
    QDR::InterfaceRef<Kvx::IFrameFieldAccess> fields(f);
    QDR::InterfaceRef<Kvx::IFrameBuffer> buffer(f);
    QDR::InterfaceRef<Kvx::IFrameBufferState> state(f);
    QDR::InterfaceRef<Kvx::IFramePixelAccess> pixels(f);
    ASSERT_TRUE(fields && buffer && state && pixels);
    EXPECT_EQ(static_cast<uint8_t*>(fields->GetFirstFieldLine()) + 28, fields->GetSecondFieldLine());
    EXPECT_EQ(56, fields->GetFieldRowBytes());
    EXPECT_EQ(pixels->GetFirstLine(), buffer->GetData());
    EXPECT_EQ(0, state->GetClearState() < 0 ? 0 : 1); // pixels were handed out above
    state->Clear();
    EXPECT_EQ(0, state->GetClearState());

    VideoFrameRef none;
    EXPECT_LT(CreateVideoFrame(none, Kvx::kPixelFormat_BGRA_4444_8u, 0, 5, {}, false, false), 0);
    EXPECT_LT(CreateVideoFrame(none, Kvx::kPixelFormat_Invalid, 4, 4, {}, false, false), 0);
    EXPECT_FALSE(none);
}

// A cleared YUV frame is transparent black at video levels.
TEST(FrameKitFrames, ClearedYuvFrameIsBlack)
{
    VideoFrameRef f = Make(Kvx::kPixelFormat_VUYA_4444_8u, 2, 2);
    EXPECT_EQ((std::vector<uint8_t>{128, 128, 16, 0}), std::vector<uint8_t>(Pixel(f, 1, 1), Pixel(f, 1, 1) + 4));
}

// The pixel block of a released frame serves the next frame of its size,
// and that frame reads exactly as a fresh one: zeros, or transparent black
// when cleared, however the previous owner left the bytes.
TEST(FrameKitFrames, RecycledBlocksReadAsFresh)
{
    struct Case {
        const char* code;
        int32_t width, height;
    };
    // Three of picture size.
    const Case cases[] = {{"bgra", 8, 5},       {"uyv7", 8, 5}, {"uyvy", 7, 5},       {"yuy2", 6, 5},
                          {"v210", 8, 5},       {"yv12", 8, 5}, {"yvi7", 6, 5},       {"vuya", 5, 5},
                          {"Vuya", 4, 5},       {"VUya", 3, 5}, {"uyv7", 1920, 1080}, {"bgra", 1024, 512},
                          {"yvi7", 1920, 1080}, {"yv12", 7, 5}};
    for (const Case& c : cases) {
        for (bool clear : {false, true}) {
            SCOPED_TRACE(std::string(c.code) + (clear ? " cleared " : " zeroed ") + std::to_string(c.width) + "x" +
                         std::to_string(c.height));
            const PixelFormat format =
                SDKToBEPixelFormat(qelmediatypes::MakeFourCC(c.code[0], c.code[1], c.code[2], c.code[3]));
            const PixelRenderPixelFormat pxr = BEToPXRPixelFormat(format);
            ASSERT_NE(kPXR_Invalid, pxr);
            const int32_t h = c.height;
            // What a fresh zeroed block holds after the frame's set-up.
            std::vector<uint8_t> expected(size_t(PXR_GetBufferSize(pxr, c.width, h)), 0);
            if (clear && PXR_IsYUV(pxr))
                PXR_FillWithTransparentBlack(expected.data(), PXR_GetRowBytes(pxr, c.width), c.width, h, pxr);

            VideoFrameRef used = Make(format, c.width, h, !clear);
            ASSERT_TRUE(used);
            ASSERT_EQ(expected.size(), used->GetBufferSize());
            void* block = used->GetPixels();
            std::memset(block, 0xA5, expected.size());
            used = nullptr;

            VideoFrameRef next = Make(format, c.width, h, clear);
            ASSERT_TRUE(next);
#if !defined(__SANITIZE_ADDRESS__) // that build keeps no blocks
            EXPECT_EQ(block, next->GetPixels()) << "the released block is taken again";
#endif
            const auto* p = static_cast<const uint8_t*>(next->GetPixels());
            EXPECT_EQ(expected, std::vector<uint8_t>(p, p + expected.size()));
            QDR::InterfaceRef<Kvx::IFrameBufferState> state(next);
            VideoFrameRef again = Make(format, c.width, h, clear);
            QDR::InterfaceRef<Kvx::IFrameBufferState> fresh(again);
            EXPECT_EQ(clear || !PXR_IsYUV(pxr) ? 0 : -1, fresh->GetClearState());
        }
    }
}

// A large released block serves a large frame of another size without a
// fresh mapping, growing or shrinking, and the frame reads as a fresh one;
// with no memory kept for released frames every large frame is mapped fresh.
TEST(FrameKitFrames, LargeBlocksServeOtherSizes)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "that build keeps no blocks";
#endif
    struct Case {
        const char* code;
        int32_t width, height;
    };
    // Each frame after the first is made once the one before it is released.
    const Case cases[] = {{"uyvy", 1280, 720}, {"bgra", 1024, 768},  {"uyv7", 1920, 1080},
                          {"bgra", 700, 400},  {"yvi7", 1920, 1080}, {"uyvy", 1280, 720}};
    auto format = [](const char* code) {
        return SDKToBEPixelFormat(qelmediatypes::MakeFourCC(code[0], code[1], code[2], code[3]));
    };
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "memory kept" : "none kept");
        SetReleasedFrameMemory(keep ? uint64_t(128) << 20 : 0);
        uint64_t before = 0;
        for (const Case& c : cases) {
            if (&c == &cases[1])
                before = GetFreshFrameMappingCount(); // the first may have been mapped fresh
            SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
            const PixelRenderPixelFormat pxr = BEToPXRPixelFormat(format(c.code));
            std::vector<uint8_t> black(size_t(PXR_GetBufferSize(pxr, c.width, c.height)), 0);
            PXR_FillWithTransparentBlack(black.data(), PXR_GetRowBytes(pxr, c.width), c.width, c.height, pxr);
            VideoFrameRef f = Make(format(c.code), c.width, c.height);
            ASSERT_TRUE(f);
            const auto* p = static_cast<uint8_t*>(f->GetPixels());
            EXPECT_EQ(black, std::vector<uint8_t>(p, p + black.size()));
            std::memset(f->GetPixels(), 0x5A, black.size()); // what the next frame must not show
        }
        const uint64_t fresh = GetFreshFrameMappingCount() - before;
        EXPECT_EQ(keep ? 0u : std::size(cases) - 1, fresh);
        EXPECT_EQ(0u, keep ? 0 : GetReleasedFrameMemory());
    }
    SetReleasedFrameMemory(uint64_t(128) << 20);
}

// Every plug-in code maps to a media-layer format and back; unknown codes
// and formats give the invalid answers.
TEST(FrameKitFrames, PixelFormatMappingsRoundTrip)
{
    const char* codes[] = {"bgra", "argb", "Bgra", "BGra", "vuya", "VUYA", "Vuya", "VUya", "vUYa", "bgrx",
                           "uyvy", "uyv7", "yuy2", "yuy3", "v210", "v211", "yv12", "yv17", "yvi2", "yvi7"};
    for (const char* c : codes) {
        const uint32_t code = qelmediatypes::MakeFourCC(c[0], c[1], c[2], c[3]);
        const PixelFormat be = SDKToBEPixelFormat(code);
        ASSERT_NE(Kvx::kPixelFormat_Invalid, be) << c;
        EXPECT_EQ(code, BEToSDKPixelFormat(be)) << c;
        EXPECT_NE(kPXR_Invalid, BEToPXRPixelFormat(be)) << c;
        EXPECT_EQ(be, PXRToBEPixelFormat(BEToPXRPixelFormat(be))) << c;
    }
    EXPECT_EQ(Kvx::kPixelFormat_Invalid, SDKToBEPixelFormat(qelmediatypes::MakeFourCC('d', 'v', 'x', '2')));
    // The DV formats are coded frames: a block of the coded size, no layout.
    const std::pair<const char*, uint32_t> coded[] = {{"dvn1", 480000}, {"dvp1", 576000}, {"dvn2", 120000},
                                                      {"dvp2", 144000}, {"dvn5", 240000}, {"dvp5", 288000},
                                                      {"dvn7", 240000}, {"dvp7", 288000}};
    for (const auto& [c, bytes] : coded) {
        const uint32_t code = qelmediatypes::MakeFourCC(c[0], c[1], c[2], c[3]);
        const PixelFormat be = SDKToBEPixelFormat(code);
        ASSERT_NE(Kvx::kPixelFormat_Invalid, be) << c;
        EXPECT_EQ(code, BEToSDKPixelFormat(be)) << c;
        EXPECT_EQ(kPXR_Invalid, BEToPXRPixelFormat(be)) << c;
        EXPECT_EQ(bytes, CodedFrameBytes(be)) << c;
        VideoFrameRef frame;
        ASSERT_EQ(CreateVideoFrame(frame, be, 720, 576, qelmediatypes::kPixelAspectRatio_Square, true, false), 0) << c;
        EXPECT_EQ(frame->GetBufferSize(), bytes) << c;
        EXPECT_EQ(frame->GetRowBytes(), int32_t(bytes)) << c;
        EXPECT_EQ(frame->GetBounds().Width(), 720) << c;
    }
    EXPECT_EQ(0u, CodedFrameBytes(Kvx::kPixelFormat_BGRA_4444_8u));
    EXPECT_EQ(0x66646162u, BEToSDKPixelFormat(Kvx::kPixelFormat_Invalid));
    EXPECT_EQ(kPXR_Invalid, BEToPXRPixelFormat(Kvx::kPixelFormat_Invalid));
    // The codes the effects and writers rely on.
    EXPECT_EQ(kPXR_BGRA_8u, BEToPXRPixelFormat(Kvx::kPixelFormat_BGRA_4444_8u));
    EXPECT_EQ(kPXR_ARGB_8u, BEToPXRPixelFormat(Kvx::kPixelFormat_ARGB_4444_8u));
    EXPECT_EQ(kPXR_VUYA_8u, BEToPXRPixelFormat(Kvx::kPixelFormat_VUYA_4444_8u));
    EXPECT_EQ(0x61726762u, BEToSDKPixelFormat(Kvx::kPixelFormat_BGRA_4444_8u));
}

// Colours, black and white in each format's own layout.
TEST(FrameKitFrames, ColoursPerFormat)
{
    uint8_t px[16];
    ASSERT_EQ(0, ConvertColorToPixelFormattedData(Kvx::kPixelFormat_BGRA_4444_8u, 1.f, 1.f, 0.5f, 0.f, px));
    EXPECT_EQ((std::vector<uint8_t>{0, 128, 255, 255}), std::vector<uint8_t>(px, px + 4));
    ASSERT_EQ(0, GetBlackForPixelFormat(Kvx::kPixelFormat_VUYA_4444_8u, px));
    EXPECT_EQ((std::vector<uint8_t>{128, 128, 16, 255}), std::vector<uint8_t>(px, px + 4));
    ASSERT_EQ(0, GetWhiteForPixelFormat(Kvx::kPixelFormat_ARGB_4444_8u, px));
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 255}), std::vector<uint8_t>(px, px + 4));
    ASSERT_EQ(0, GetWhiteForPixelFormat(Kvx::kPixelFormat_BGRA_4444_32f, px));
    float f[4];
    std::memcpy(f, px, 16);
    EXPECT_EQ(1.f, f[0]);
    EXPECT_LT(GetWhiteForPixelFormat(kPixelFormat_UYVY_422_8u_601, px), 0);
    EXPECT_LT(GetBlackForPixelFormat(Kvx::kPixelFormat_Invalid, px), 0);
}

// Scaled rectangle copies, whole frames and single fields.
TEST(FrameKitFrames, CopiesScaleAndKeepFields)
{
    VideoFrameRef a = Make(Kvx::kPixelFormat_BGRA_4444_8u, 4, 4), b = Make(Kvx::kPixelFormat_BGRA_4444_8u, 2, 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            std::fill(Pixel(a, x, y), Pixel(a, x, y) + 4, uint8_t(16 * (y * 4 + x)));
    ASSERT_EQ(0, VideoFrameManipulators::CopyRect(a, a->GetBounds(), b, b->GetBounds(), 4, 3));
    EXPECT_EQ((0 + 16 + 64 + 80) / 4, Pixel(b, 0, 0)[0]);
    // A rectangle at an offset, unscaled.
    VideoFrameRef c = Make(Kvx::kPixelFormat_BGRA_4444_8u, 6, 6);
    ASSERT_EQ(0, VideoFrameManipulators::CopyRect(a, a->GetBounds(), c, {2, 1, 6, 5}, 4, 3));
    EXPECT_EQ(Pixel(a, 0, 0)[0], Pixel(c, 2, 1)[0]);
    EXPECT_EQ(Pixel(a, 3, 3)[0], Pixel(c, 5, 4)[0]);
    EXPECT_EQ(0, Pixel(c, 1, 1)[0]);
    // Field 1 of a 4-line frame: lines 1 and 3 from the two source lines.
    VideoFrameRef half = Make(Kvx::kPixelFormat_BGRA_4444_8u, 4, 2), d = Make(Kvx::kPixelFormat_BGRA_4444_8u, 4, 4);
    std::fill(Pixel(half, 0, 0), Pixel(half, 0, 0) + 16, 7);
    std::fill(Pixel(half, 0, 1), Pixel(half, 0, 1) + 16, 9);
    ASSERT_EQ(0, FrameKitManipulators::CopyField(half, d, 1, 4));
    EXPECT_EQ(0, Pixel(d, 0, 0)[0]);
    EXPECT_EQ(7, Pixel(d, 0, 1)[0]);
    EXPECT_EQ(0, Pixel(d, 0, 2)[0]);
    EXPECT_EQ(9, Pixel(d, 0, 3)[0]);
    // Across formats.
    VideoFrameRef u = Make(kPixelFormat_UYVY_422_8u_601, 4, 4);
    ASSERT_EQ(0, FrameKitManipulators::CopyFrame(a, u, 4));
    EXPECT_LT(VideoFrameManipulators::CopyRect(a, {0, 0, 5, 4}, b, b->GetBounds(), 4, 3), 0);
    EXPECT_LT(VideoFrameManipulators::CopyRect(a, a->GetBounds(), VideoFrameRef(), b->GetBounds(), 4, 3), 0);
}

// Planar 4:2:0 frames give any rectangle, at odd offsets too: the same
// pixels as the whole frame converted and then cut.
TEST(FrameKitFrames, PlanarRectanglesAtAnyOffset)
{
    constexpr int32_t W = 12, H = 10;
    VideoFrameRef planar = Make(kPixelFormat_YUV_420_Planar_8u_709, W, H, false);
    auto* p = static_cast<uint8_t*>(planar->GetPixels());
    for (uint64_t i = 0; i < planar->GetBufferSize(); ++i)
        p[i] = uint8_t(16 + (i * 37) % 220);
    VideoFrameRef whole = Make(Kvx::kPixelFormat_BGRA_4444_8u, W, H);
    ASSERT_EQ(0, FrameKitManipulators::CopyFrame(planar, whole, 1));
    const Kvx::FrameRect rects[] = {{3, 1, 8, 6}, {0, 0, W, 5}, {1, 5, W, H}, {5, 3, 6, 4}};
    for (const Kvx::FrameRect& r : rects) {
        VideoFrameRef got = Make(Kvx::kPixelFormat_BGRA_4444_8u, r.Width(), r.Height());
        VideoFrameRef want = Make(Kvx::kPixelFormat_BGRA_4444_8u, r.Width(), r.Height());
        ASSERT_EQ(0, VideoFrameManipulators::CopyRect(planar, r, got, got->GetBounds(), 1, 3))
            << r.left << "," << r.top;
        ASSERT_EQ(0, VideoFrameManipulators::CopyRect(whole, r, want, want->GetBounds(), 1, 3));
        EXPECT_EQ(0, std::memcmp(got->GetPixels(), want->GetPixels(), size_t(got->GetBufferSize())))
            << r.left << "," << r.top;
    }
    // Rectangles count from the top line: the top line is the last memory row.
    VideoFrameRef top = Make(Kvx::kPixelFormat_BGRA_4444_8u, W, 1);
    ASSERT_EQ(0, VideoFrameManipulators::CopyRect(whole, {0, 0, W, 1}, top, top->GetBounds(), 1, 3));
    EXPECT_EQ(0, std::memcmp(top->GetPixels(), Pixel(whole, 0, H - 1), size_t(W) * 4));
}

// Start and stop are counted.
TEST(FrameKitFrames, InitializeIsCounted)
{
    const int32_t before = Frk::GetInitializeCount();
    Frk::Initialize();
    Frk::Initialize();
    Frk::Shutdown();
    EXPECT_EQ(before + 1, Frk::GetInitializeCount());
    Frk::Shutdown();
    Frk::Shutdown();
    EXPECT_EQ(std::max(before - 1, 0), Frk::GetInitializeCount());
}
