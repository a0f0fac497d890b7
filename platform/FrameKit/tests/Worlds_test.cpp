#include <gtest/gtest.h>

#include <cstring>

#include "FrameKit/FrameKit.h"

using namespace FK;

// A world with a new frame lives until it is disposed; a world over an
// existing frame leaves the frame to its owner.
TEST(FrameKitWorlds, WorldsMapToTheirFrames)
{
    PF_LayerDef w{};
    ASSERT_TRUE(NewPF_WorldWithNewFrameKit(5, 3, Kvx::kPixelFormat_ARGB_4444_8u, {}, &w));
    EXPECT_EQ(5, w.width);
    EXPECT_EQ(3, w.height);
    EXPECT_EQ(-20, w.rowbytes); // top line first over bottom-up memory
    EXPECT_EQ(Kvx::kPixelFormat_ARGB_4444_8u, GetPFWorldFrameKitPixelType(w.data));
    VideoFrameRef f = GetPFWorldFrameMapping(w.data);
    ASSERT_TRUE(f);
    f = nullptr;
    DisposePF_WorldFromFrameKit(w.data);
    EXPECT_FALSE(GetPFWorldFrameMapping(w.data));
    EXPECT_EQ(Kvx::kPixelFormat_Invalid, GetPFWorldFrameKitPixelType(&w));

    VideoFrameRef frame;
    ASSERT_EQ(0, CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, 4, 5, {}, true, false));
    PF_LayerDef f1{};
    ASSERT_TRUE(NewPF_WorldFromExistingFrameKit(frame, &f1, true, qelmediatypes::kFieldType_UpperFirst, 1));
    // Picture lines 1 and 3 of 5 are memory rows 3 and 1.
    EXPECT_EQ(static_cast<uint8_t*>(frame->GetPixels()) + 3 * 16, f1.data);
    EXPECT_EQ(-32, f1.rowbytes);
    EXPECT_EQ(2, f1.height);
    PF_LayerDef f0{};
    ASSERT_TRUE(NewPF_WorldFromExistingFrameKit(frame, &f0, true, qelmediatypes::kFieldType_UpperFirst, 0));
    EXPECT_EQ(3, f0.height);
    EXPECT_EQ(static_cast<uint8_t*>(frame->GetPixels()) + 4 * 16, f0.data);
    DisposePF_WorldFromFrameKit(f1.data);
    DisposePF_WorldFromFrameKit(f0.data);
    EXPECT_EQ(20u, frame->GetBufferSize() / 4); // the frame stays with its owner
    EXPECT_FALSE(NewPF_WorldWithNewFrameKit(0, 3, Kvx::kPixelFormat_ARGB_4444_8u, {}, &w));
}

// VOvi handles show a frame or one field, and only their own handles are
// answered.
TEST(FrameKitWorlds, VoviHandles)
{
    VOviHandle h = voviNew(6, 4);
    ASSERT_TRUE(h);
    FK_Rect r;
    voviGetBounds(h, &r);
    EXPECT_EQ(6, r.right);
    EXPECT_EQ(4, r.bottom);
    EXPECT_EQ(24, voviGetRowbytes(h));
    EXPECT_EQ(0x10001u, voviGetPixelAspectRatio(h));
    EXPECT_EQ(1, voviLockPixels(h));
    voviUnlockPixels(h);
    VideoFrameRef frame = GetFrameKitFromVOvi(h);
    ASSERT_TRUE(frame);
    EXPECT_EQ(Kvx::kPixelFormat_BGRA_4444_8u, GetUnderlyingFrameKitPixelFormat(h));

    VOviHandle field = NewVOviFromVideoFrame(frame, true, qelmediatypes::kFieldType_UpperFirst, 1);
    voviGetBounds(field, &r);
    EXPECT_EQ(2, r.bottom);
    EXPECT_EQ(48, voviGetRowbytes(field));
    EXPECT_EQ(static_cast<uint8_t*>(voviGetPixels(h)) + 24, voviGetPixels(field));
    DisposeVOviFromVideoFrame(field);

    // A handle that is not ours is refused, not followed.
    VOvi fake{};
    VOvi* fakeMaster = &fake;
    EXPECT_FALSE(GetVOviHandFrameMapping(&fakeMaster));
    EXPECT_EQ(nullptr, voviGetPixels(&fakeMaster));
    EXPECT_EQ(0, voviLockPixels(&fakeMaster));
    voviDispose(h);
    EXPECT_TRUE(frame); // the frame outlives the handle
}

// Fill, copy (scaled and composited) and the alpha bounds.
TEST(FrameKitWorlds, VoviFillCopyAndAlphaBounds)
{
    VOviHandle a = voviNew(4, 4), b = voviNew(8, 8);
    const FK_Rect inner{1, 1, 3, 3};
    ASSERT_EQ(0, voviFillRect(a, &inner, 0xFF0000FFu)); // B=255, A=255 in memory order
    FK_Rect ab;
    voviGetAlphaBounds(a, &ab);
    EXPECT_EQ(1, ab.left);
    EXPECT_EQ(1, ab.top);
    EXPECT_EQ(3, ab.right);
    EXPECT_EQ(3, ab.bottom);
    ASSERT_EQ(0, voviCopy(a, nullptr, b, nullptr, 0));
    const uint8_t* p = static_cast<const uint8_t*>(voviGetPixels(b));
    EXPECT_EQ(255, p[3 * 32 + 3 * 4]); // pixel (3,3) of b lies inside the filled block of a
    EXPECT_EQ(0, p[0]);
    // Source over destination: a transparent source keeps the destination.
    const FK_Rect all{0, 0, 8, 8};
    ASSERT_EQ(0, voviFillRect(b, &all, 0xFF00FF00u));
    ASSERT_EQ(0, voviCopy(a, nullptr, b, nullptr, 1));
    EXPECT_EQ(255, p[1]);              // green kept where a is clear
    EXPECT_EQ(255, p[3 * 32 + 3 * 4]); // blue over it
    const FK_Rect outside{0, 0, 9, 8};
    EXPECT_LT(voviCopy(a, nullptr, b, &outside, 0), 0);
    voviDispose(a);
    voviDispose(b);
}

// Rectangles count rows from the picture's top line over bottom-up memory:
// rectangle row y is memory row (height - 1 - y).
TEST(FrameKitWorlds, VoviRectanglesCountFromTheTopLine)
{
    VOviHandle a = voviNew(4, 6);
    const int32_t rb = voviGetRowbytes(a);
    auto row = [&](VOviHandle h, int32_t memoryRow) {
        return static_cast<const uint8_t*>(voviGetPixels(h)) + ptrdiff_t(memoryRow) * voviGetRowbytes(h);
    };
    const FK_Rect top{0, 0, 4, 1};
    ASSERT_EQ(0, voviFillRect(a, &top, 0xFF0000FFu));
    for (int32_t y = 0; y < 6; ++y)
        EXPECT_EQ(row(a, y)[0], y == 5 ? 255 : 0) << y; // the last memory row only
    FK_Rect ab;
    voviGetAlphaBounds(a, &ab);
    EXPECT_EQ(ab.top, 0);
    EXPECT_EQ(ab.bottom, 1);

    // A partial copy: source picture rows 0-1 onto destination rows 2-3,
    // then scaled onto rows 0-3 of a taller frame.
    const FK_Rect second{0, 1, 4, 2};
    ASSERT_EQ(0, voviFillRect(a, &second, 0xFF00FF00u));
    VOviHandle b = voviNew(4, 6);
    const FK_Rect src{0, 0, 4, 2}, dst{0, 2, 4, 4};
    ASSERT_EQ(0, voviCopy(a, &src, b, &dst, 0));
    for (int32_t y = 0; y < 6; ++y) {
        // Picture row 2 (blue) is memory row 3, picture row 3 (green) row 2.
        EXPECT_EQ(row(b, y)[0], y == 3 ? 255 : 0) << y;
        EXPECT_EQ(row(b, y)[1], y == 2 ? 255 : 0) << y;
    }
    VOviHandle c = voviNew(4, 8);
    const FK_Rect tall{0, 0, 4, 4};
    ASSERT_EQ(0, voviCopy(a, &src, c, &tall, 0));
    // Scaling blends neighbouring lines; the outer lines stay pure.
    EXPECT_EQ(row(c, 7)[0], 255); // picture row 0: blue
    EXPECT_EQ(row(c, 7)[1], 0);
    EXPECT_EQ(row(c, 4)[0], 0); // picture row 3: green
    EXPECT_EQ(row(c, 4)[1], 255);
    for (int32_t y = 0; y < 4; ++y)
        EXPECT_EQ(row(c, y)[3], 0) << y; // picture rows 4-7 untouched
    (void)rb;
    // Whole frames copy memory row for memory row.
    VOviHandle d = voviNew(4, 6);
    ASSERT_EQ(0, voviCopy(a, nullptr, d, nullptr, 0));
    EXPECT_EQ(0, std::memcmp(voviGetPixels(a), voviGetPixels(d), size_t(rb) * 6));
    voviDispose(a);
    voviDispose(b);
    voviDispose(c);
    voviDispose(d);
}

// A world shows the picture upright over the bottom-up frame: world line y
// is picture line y (memory row height - 1 - y), whole or by field, and a
// world made with a new frame follows the same order; rectangles of frame
// copies count from the top line too.
TEST(FrameKitWorlds, WorldLinesArePictureLinesFromTheTop)
{
    constexpr int32_t W = 3, H = 6;
    VideoFrameRef frame;
    ASSERT_EQ(0, CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, W, H, {}, true, false));
    auto* mem = static_cast<uint8_t*>(frame->GetPixels());
    const int32_t rb = frame->GetRowBytes();
    for (int32_t m = 0; m < H; ++m)
        mem[ptrdiff_t(m) * rb] = uint8_t(H - 1 - m); // first byte: the picture line's number
    auto worldLine = [](const PF_LayerDef& w, int32_t y) {
        return static_cast<const uint8_t*>(w.data)[ptrdiff_t(y) * w.rowbytes];
    };
    struct Case {
        bool byField;
        int32_t field;
        std::vector<int32_t> lines; // picture lines the world shows, top first
    };
    // Fields are the frame's own: memory rows 0, 2, 4 and 1, 3, 5.
    const Case cases[] = {{false, 0, {0, 1, 2, 3, 4, 5}}, {true, 0, {1, 3, 5}}, {true, 1, {0, 2, 4}}};
    for (const Case& c : cases) {
        PF_LayerDef w{};
        ASSERT_TRUE(
            NewPF_WorldFromExistingFrameKit(frame, &w, c.byField, qelmediatypes::kFieldType_UpperFirst, c.field));
        ASSERT_EQ(int32_t(c.lines.size()), w.height);
        for (int32_t y = 0; y < w.height; ++y)
            EXPECT_EQ(c.lines[size_t(y)], worldLine(w, y)) << "field " << c.field << " line " << y;
        DisposePF_WorldFromFrameKit(w.data);
    }

    // Written through the world, read back as a picture rectangle.
    PF_LayerDef w{};
    ASSERT_TRUE(NewPF_WorldWithNewFrameKit(W, H, Kvx::kPixelFormat_BGRA_4444_8u, {}, &w));
    static_cast<uint8_t*>(w.data)[0] = 200; // world line 0, first byte
    VideoFrameRef behind = GetPFWorldFrameMapping(w.data);
    ASSERT_TRUE(behind);
    VideoFrameRef top;
    ASSERT_EQ(0, CreateVideoFrame(top, Kvx::kPixelFormat_BGRA_4444_8u, W, 1, {}, true, false));
    ASSERT_EQ(0, VideoFrameManipulators::CopyRect(behind, Kvx::FrameRect{0, 0, W, 1}, top, top->GetBounds(), 1, 3));
    EXPECT_EQ(200, static_cast<uint8_t*>(top->GetPixels())[0]);
    DisposePF_WorldFromFrameKit(w.data);
}
