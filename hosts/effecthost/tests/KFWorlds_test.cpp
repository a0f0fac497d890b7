// Pixel worlds: copies between frames and worlds, the world callbacks, the
// world operations and the count of checked-out worlds.
#include <cstring>
#include <vector>

#include "Kvx/MediaTypes.h"
#include "Memory/Memory.h"
#include "effecthost/KFWorlds.h"

#include <gtest/gtest.h>

namespace {

using Zq::KFRenderState;

FK::VideoFrameRef MakeFrame(int32_t w, int32_t h, qelmediatypes::FieldType fieldType, bool pattern)
{
    FK::VideoFrameRef frame;
    EXPECT_EQ(FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, w, h, qelmediatypes::PixelAspectRatio(), true,
                                   true),
              0);
    frame->SetFieldType(fieldType);
    if (pattern) {
        auto* p = static_cast<uint8_t*>(frame->GetPixels());
        // Lines are stepped by the frame's own row bytes, which may be more than w * 4; only the
        // picture bytes are filled.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w * 4; ++x)
                p[ptrdiff_t(y) * frame->GetRowBytes() + x] = uint8_t(1 + y * 40 + x);
    }
    return frame;
}

const uint8_t* Line(const FK::VideoFrameRef& f, int32_t y)
{
    return static_cast<const uint8_t*>(f->GetPixels()) + ptrdiff_t(y) * f->GetRowBytes();
}

// Tells a line that was written from one that wasn't. It relies on a frame that starts out zero
// and a source with no zero bytes, such as a world filled with 0x7F.
bool LineIsZero(const FK::VideoFrameRef& f, int32_t y)
{
    const uint8_t* p = Line(f, y);
    for (int32_t i = 0; i < f->GetBounds().Width() * 4; ++i)
        if (p[i])
            return false;
    return true;
}

// A world over memory of exactly its size, so a read outside it is seen by
// the address sanitizer.
struct TightWorld {
    // The world points into the vector beside it and owns nothing. A copy of this struct would
    // still point at the first one's bytes, so it is made in place and passed by address.
    TightWorld(int32_t w, int32_t h, uint8_t fill) : bytes(size_t(w) * 4 * size_t(h), fill)
    {
        std::memset(&world, 0, sizeof(world));
        world.data = bytes.data();
        world.width = w;
        world.height = h;
        world.rowbytes = w * 4;
    }
    std::vector<uint8_t> bytes;
    PF_LayerDef world;
};

KFRenderState State(qelmediatypes::FieldType t)
{
    KFRenderState s;
    s.SetFieldType(t);
    return s;
}

TEST(KFWorldsTest, FrameToWorldAndBackIsByteIdentical)
{
    auto frame = MakeFrame(4, 3, qelmediatypes::kFieldType_Progressive, true);
    // Starts as zero while the frame's bytes are all non-zero, so a pixel that wasn't copied shows
    // up in the comparison.
    TightWorld w(4, 3, 0);
    ASSERT_EQ(Zq::CopyFrameToWorld(frame, &w.world, State(qelmediatypes::kFieldType_Progressive)), PF_Err_NONE);
    // The frame's first memory row is the world's last line, each pixel's
    // bytes reversed.
    const uint8_t* last = w.bytes.data() + 2 * 16;
    for (int px = 0; px < 4; ++px)
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(last[px * 4 + b], Line(frame, 0)[px * 4 + 3 - b]) << px << " " << b;

    auto back = MakeFrame(4, 3, qelmediatypes::kFieldType_Progressive, false);
    // Field 2 takes the whole frame: all three lines have to come back, where 0 and 1 below each
    // take a single field.
    ASSERT_EQ(Zq::CopyWorldToFrame(&w.world, back, 2), PF_Err_NONE);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(Line(back, y), Line(frame, y), 16), 0) << y;
}

TEST(KFWorldsTest, FieldsOfAnInterlacedFrameTakeTheirLines)
{
    const struct {
        int32_t field;
        std::vector<bool> written;
    } cases[] = {{0, {true, false, true, false, true}}, {1, {false, true, false, true, false}}};
    for (const auto& c : cases) {
        TightWorld w(2, 5, 0x7F);
        auto frame = MakeFrame(2, 5, qelmediatypes::kFieldType_UpperFirst, false);
        ASSERT_EQ(Zq::CopyWorldToFrame(&w.world, frame, c.field), PF_Err_NONE);
        for (int32_t y = 0; y < 5; ++y)
            EXPECT_EQ(!LineIsZero(frame, y), c.written[size_t(y)]) << c.field << " line " << y;
    }
}

TEST(KFWorldsTest, OneFieldIntoAProgressiveFrameStaysInsideBoth)
{
    // The world is one line shorter than the frame, equal to it, or one line taller, so either
    // side can be the one that runs out first.
    for (int32_t worldHeight : {3, 4, 5}) {
        for (int32_t field : {0, 1}) {
            TightWorld w(2, worldHeight, 0x7F);
            auto frame = MakeFrame(2, 4, qelmediatypes::kFieldType_Progressive, false);
            ASSERT_EQ(Zq::CopyWorldToFrame(&w.world, frame, field), PF_Err_NONE);
            int written = 0;
            for (int32_t y = 0; y < 4; ++y)
                written += !LineIsZero(frame, y);
            // The field number is the first frame line written, and the lines run on until either
            // side ends. Field 0 gives 3, 4 and 4 lines for worlds of 3, 4 and 5 lines; field 1
            // gives 3 each time, as only three frame lines are left.
            EXPECT_EQ(written, std::min(4 - field, worldHeight)) << worldHeight << " " << field;
        }
    }
}

TEST(KFWorldsTest, InterlacedFrameIntoAWorldIsDeinterlaced)
{
    auto frame = MakeFrame(2, 4, qelmediatypes::kFieldType_UpperFirst, true);
    TightWorld w(2, 4, 0);
    KFRenderState s = State(qelmediatypes::kFieldType_UpperFirst);
    s.SetDeinterlaceMode(0); // repeat the kept line
    ASSERT_EQ(Zq::CopyFrameToWorld(frame, &w.world, s), PF_Err_NONE);
    // Bottom-up: world line 3 is frame line 0; its neighbour rebuilt from it.
    const uint8_t* l3 = w.bytes.data() + 3 * 8;
    const uint8_t* l2 = w.bytes.data() + 2 * 8;
    EXPECT_EQ(l3[0], Line(frame, 0)[3]);
    EXPECT_TRUE(std::memcmp(l3, l2, 8) == 0 || std::memcmp(w.bytes.data() + 8, l2, 8) == 0);
    // A render state without a known field type breaks the contract.
    EXPECT_ANY_THROW(Zq::CopyFrameToWorld(frame, &w.world, State(qelmediatypes::kFieldType_Unknown)));
}

TEST(KFWorldsTest, KernelStamp)
{
    const uint32_t colour = 0x44332211; // alpha 0x11
    TightWorld w(3, 3, 0);
    // The size of 4 below is refused although this array has a single weight, so the size has to
    // be checked before the weights are read.
    const int32_t one[] = {255};
    EXPECT_EQ(Zq::KernelStamp(nullptr, 1, 1, 0, 4, one, colour, &w.world), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Zq::KernelStamp(nullptr, 1, 1, 0, 1, nullptr, colour, &w.world), PF_Err_BAD_CALLBACK_PARAM);
    ASSERT_EQ(Zq::KernelStamp(nullptr, 1, 1, 0, 1, one, colour, &w.world), PF_Err_NONE);
    const uint8_t* centre = w.bytes.data() + 12 + 4;
    EXPECT_EQ(centre[0], 0x11);
    EXPECT_EQ(centre[3], 0x44);

    // A 3 x 3 stamp at the corner: the clipped weights are skipped, so the
    // corner pixel takes the centre weight and (1, 1) the last one.
    TightWorld corner(3, 3, 0);
    const int32_t weights[] = {1, 2, 3, 4, 255, 6, 7, 8, 51};
    ASSERT_EQ(Zq::KernelStamp(nullptr, 0, 0, 0, 3, weights, 0xFFFFFFFFu, &corner.world), PF_Err_NONE);
    EXPECT_EQ(corner.bytes[0], 255);
    EXPECT_EQ(corner.bytes[12 + 4], 51);
    EXPECT_EQ(corner.bytes[4], 6);
}

TEST(KFWorldsTest, PackAndUnpackChannels)
{
    TightWorld w(3, 2, 0);
    // The bytes become 1 to 24, all different and none equal to the 0xEE that fills the target
    // world below.
    for (size_t i = 0; i < w.bytes.size(); ++i)
        w.bytes[i] = uint8_t(i + 1);
    PF_Handle packed = nullptr;
    int32_t rowBytes = 0;
    // With no channel chosen the call still succeeds and hands out a block: two bytes for each of
    // the two lines, all zero. The caller owns the handle and has to dispose of it.
    ASSERT_EQ(Zq::PackChannels(nullptr, &w.world, 0, &packed, &rowBytes), PF_Err_NONE);
    EXPECT_EQ(rowBytes, 2);
    const uint8_t zero[4] = {};
    EXPECT_EQ(std::memcmp(*packed, zero, 4), 0);
    CwlDisposeHandle(reinterpret_cast<CwlHandle>(packed));
    EXPECT_EQ(Zq::PackChannels(nullptr, &w.world, 16, &packed, &rowBytes), PF_Err_BAD_CALLBACK_PARAM);

    // Red and green only.
    ASSERT_EQ(Zq::PackChannels(nullptr, &w.world, 0x6, &packed, &rowBytes), PF_Err_NONE);
    // Two channels of 3 + 8 bytes and 3 more make 25, and clearing the lowest bit leaves an even
    // 24.
    EXPECT_EQ(rowBytes, (2 * (3 + 8) + 3) & ~1);
    TightWorld other(3, 2, 0xEE);
    ASSERT_EQ(Zq::UnpackChannels(nullptr, packed, rowBytes, 0x6, &other.world), PF_Err_NONE);
    for (size_t px = 0; px < 6; ++px) {
        // Bits 1 and 2 of the mask choose bytes 1 and 2 of each pixel. Bytes 0 and 3, alpha and
        // blue, must keep the target's 0xEE, so unpacking may write only the chosen channels.
        EXPECT_EQ(other.bytes[px * 4 + 0], 0xEE) << px;
        EXPECT_EQ(other.bytes[px * 4 + 1], w.bytes[px * 4 + 1]) << px;
        EXPECT_EQ(other.bytes[px * 4 + 2], w.bytes[px * 4 + 2]) << px;
        EXPECT_EQ(other.bytes[px * 4 + 3], 0xEE) << px;
    }
    // A block too small for the world's lines is refused.
    EXPECT_EQ(Zq::UnpackChannels(nullptr, packed, rowBytes * 4, 0x6, &other.world), PF_Err_BAD_CALLBACK_PARAM);
    CwlDisposeHandle(reinterpret_cast<CwlHandle>(packed));
}

TEST(KFWorldsTest, NewAndDisposeWorld)
{
    int dummy = 0;
    // Any non-null address will do as the effect reference here; the callbacks are seen to refuse
    // null but accept this one.
    auto* ref = reinterpret_cast<PF_ProgPtr>(&dummy);
    PF_LayerDef world;
    std::memset(&world, 0, sizeof(world));
    EXPECT_EQ(Zq::NewWorldCallback(nullptr, 4, 4, 0, &world), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Zq::NewWorldCallback(ref, 0, 4, 0, &world), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Zq::NewWorldCallback(ref, 4, -1, 0, &world), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(Zq::NewWorldCallback(ref, 4, 4, 0, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    // The switch is global and stays on until it's turned off, so it is reset straight after the
    // one call. The check between is an EXPECT, which lets the test go on to the reset even if it
    // fails.
    FK::SetNewWorldFailsForTest(true);
    EXPECT_EQ(Zq::NewWorldCallback(ref, 4, 4, 0, &world), PF_Err_OUT_OF_MEMORY);
    FK::SetNewWorldFailsForTest(false);

    ASSERT_EQ(Zq::NewWorldCallback(ref, 4, 2, 1, &world), PF_Err_NONE);
    EXPECT_TRUE(world.world_flags & Zq::kKFWorldFlag_HostMade);
    EXPECT_EQ(world.pixel_format, FK::BEToSDKPixelFormat(Kvx::kPixelFormat_ARGB_4444_8u));
    EXPECT_EQ(world.width, 4);
    auto frame = FK::GetPFWorldFrameMapping(world.data);
    ASSERT_TRUE(frame);
    auto state = QDR::QueryInterfaceRef<Kvx::IFrameBufferState>(frame);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->GetClearState(), 0);
    EXPECT_EQ(Zq::DisposeWorldCallback(ref, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    // The address is kept apart from the world because it is the key for the last lookup, after
    // the world has been disposed of.
    void* data = world.data;
    // Gives up the test's own hold on the frame before the world is disposed of, so that only the
    // callback decides whether the mapping ends.
    frame.Reset();
    EXPECT_EQ(Zq::DisposeWorldCallback(ref, &world), PF_Err_NONE);
    EXPECT_FALSE(FK::GetPFWorldFrameMapping(data));
}

TEST(KFWorldsTest, CheckedOutWorldsAreCountedAndDisposedAtZero)
{
    PF_LayerDef world;
    std::memset(&world, 0, sizeof(world));
    ASSERT_TRUE(FK::NewPF_WorldWithNewFrameKit(2, 2, Kvx::kPixelFormat_ARGB_4444_8u, qelmediatypes::PixelAspectRatio(),
                                               &world));
    // Worlds are counted by the address of their pixels, not by their PF_LayerDef. Registering one
    // address twice needs two releases, and the world is disposed of at the second.
    Zq::RegisterCheckedOutWorld(world.data);
    Zq::RegisterCheckedOutWorld(world.data);
    EXPECT_EQ(Zq::GetCheckedOutWorldCount(world.data), 2);
    Zq::ReleaseCheckedOutWorld(world.data);
    EXPECT_EQ(Zq::GetCheckedOutWorldCount(world.data), 1);
    EXPECT_TRUE(FK::GetPFWorldFrameMapping(world.data));
    Zq::ReleaseCheckedOutWorld(world.data);
    EXPECT_EQ(Zq::GetCheckedOutWorldCount(world.data), 0);
    EXPECT_FALSE(FK::GetPFWorldFrameMapping(world.data));
}

} // namespace

#include "effecthost/KFParameterList.h"

namespace {

// The input layer checked out from an input frame through the parameter
// list: a world copied from the frame, or the frame wrapped, counted per
// checkout and ended at the last check-in.
TEST(KFLayerWorldTest, InputLayerChecksOutAWorldOfTheFrame)
{
    Zq::KFParameterList list;
    list.AddInputLayer();
    auto frame = MakeFrame(4, 2, qelmediatypes::kFieldType_Progressive, true);
    Zq::KFLayerSource source;
    source.inputFrame = frame;
    source.state = State(qelmediatypes::kFieldType_Progressive);
    std::vector<PF_ParamDef*> defs;
    list.BuildParamArray({}, qelmediatypes::kTime_Zero, PF_Rect{}, true, defs, &source);
    ASSERT_NE(defs[0], nullptr);
    // Copied by value, because the definitions are given back by FreeParamArray while the address
    // is still needed to look up the count.
    const PF_LayerDef world = defs[0]->u.ld;
    ASSERT_NE(world.data, nullptr);
    EXPECT_NE(world.data, frame->GetPixels());
    EXPECT_EQ(world.width, 4);
    EXPECT_TRUE(world.world_flags & Zq::kKFWorldFlag_HostMade);
    // The frame has two lines, so one row further on is the world's last line. It holds the
    // frame's first memory row with the pixel bytes reversed, so its first byte is frame byte 3,
    // the value 4.
    const auto* last = static_cast<const uint8_t*>(world.data) + world.rowbytes;
    EXPECT_EQ(last[0], Line(frame, 0)[3]);
    EXPECT_EQ(Zq::GetCheckedOutWorldCount(world.data), 1);
    list.FreeParamArray(defs);
    EXPECT_EQ(Zq::GetCheckedOutWorldCount(world.data), 0);
    EXPECT_FALSE(FK::GetPFWorldFrameMapping(world.data));

    // Wrapped twice: one world counted twice, ended with the second.
    source.wrapFrame = true;
    std::vector<PF_ParamDef*> first, second;
    list.BuildParamArray({}, qelmediatypes::kTime_Zero, PF_Rect{}, true, first, &source);
    list.BuildParamArray({}, qelmediatypes::kTime_Zero, PF_Rect{}, true, second, &source);
    // Saved before the arrays are freed, as it is the key for the checks that follow.
    void* data = first[0]->u.ld.data;
    // The wrapped world starts at the picture's top line, the frame's last
    // memory row.
    EXPECT_EQ(data, static_cast<uint8_t*>(frame->GetPixels()) + frame->GetRowBytes());
    // The row bytes are negative because the picture's next line down lies earlier in the frame's
    // memory. Code that walks such a world has to step by rowbytes as a signed value.
    EXPECT_EQ(first[0]->u.ld.rowbytes, -frame->GetRowBytes());
    EXPECT_EQ(second[0]->u.ld.data, data);
    EXPECT_EQ(Zq::GetCheckedOutWorldCount(data), 2);
    list.FreeParamArray(first);
    // The first check-in only lowers the count from 2 to 1. The second array still uses the world,
    // so its mapping has to remain.
    EXPECT_TRUE(FK::GetPFWorldFrameMapping(data));
    list.FreeParamArray(second);
    EXPECT_EQ(Zq::GetCheckedOutWorldCount(data), 0);
    EXPECT_FALSE(FK::GetPFWorldFrameMapping(data));

    // A world that cannot be made leaves a null entry (the render pool's
    // idle frames would need no new memory).
    source.wrapFrame = false;
    Zq::ReleaseIdleRenderFrames();
    FK::SetNewWorldFailsForTest(true);
    list.BuildParamArray({}, qelmediatypes::kTime_Zero, PF_Rect{}, true, defs, &source);
    FK::SetNewWorldFailsForTest(false);
    EXPECT_EQ(defs[0], nullptr);
    // The array has a null entry here, and freeing it must cope with that.
    list.FreeParamArray(defs);
}

} // namespace
