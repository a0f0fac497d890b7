// Frames published into shared-memory blocks and wrapped on the other side:
// the header and rows as laid out, no copy on wrapping, and blocks that do
// not hold what their header claims.
#include <gtest/gtest.h>

#include <cstring>

#include "FrameKit/SharedFrame.h"

using namespace FK;
namespace pc = processcoordination;

namespace {

// Makes a BGRA frame with a recognisable byte pattern. The step of 13 is odd, so values repeat
// only after 256 bytes; in the 140 bytes of a 7 x 5 frame each one differs, and a shifted row or
// wrong offset shows up in a memcmp.
VideoFrameRef Pattern(int32_t w, int32_t h)
{
    VideoFrameRef frame;
    // EXPECT rather than ASSERT, since gtest's fatal checks cannot be used in a function that
    // returns a value.
    EXPECT_EQ(0, CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, w, h, qelmediatypes::kPixelAspectRatio_DVNTSC,
                                  false, true));
    auto* p = static_cast<uint8_t*>(frame->GetPixels());
    for (uint64_t i = 0; i < frame->GetBufferSize(); ++i)
        p[i] = uint8_t(i * 13 + 1);
    frame->SetFieldType(qelmediatypes::kFieldType_UpperFirst);
    return frame;
}

// PublishFrame takes the base interface and queries it back to a video frame itself.
QDR::InterfaceRef<QDR::QDRUnknown> Unknown(const VideoFrameRef& f)
{
    return QDR::InterfaceRef<QDR::QDRUnknown>(f.Get());
}

} // namespace

TEST(FrameKitShared, PublishedFrameWrapsWithoutACopy)
{
    VideoFrameRef frame = Pattern(7, 5);
    const pc::Guid guid = pc::Guid::CreateUnique();
    pc::WritableBinaryReference block;
    ASSERT_EQ(PublishFrame(Unknown(frame), guid, block), 0);
    // Seven pixels of 4 bytes make rows of 28, and five rows make 140. The comparisons below write
    // the header size as a plain 64, so they depend on that layout staying fixed.
    ASSERT_EQ(block.GetSize(), kSharedFrameHeaderSize + 140);
    SharedFrameHeader h;
    std::memcpy(&h, block.GetData(), sizeof h);
    EXPECT_EQ(h.magic, kSharedFrameMagic);
    EXPECT_EQ(h.width, 7);
    EXPECT_EQ(h.height, 5);
    EXPECT_EQ(h.pixelFormat, 0x61726762u); // 'bgra' as bytes in memory
    EXPECT_EQ(h.rowBytes, 28);
    EXPECT_EQ(h.fieldType, qelmediatypes::kFieldType_UpperFirst);
    EXPECT_EQ(h.parNumerator, qelmediatypes::kPixelAspectRatio_DVNTSC.GetNumerator());
    EXPECT_EQ(h.pixelBytes, 140u);
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(block.GetData()) + 64, frame->GetPixels(), 140), 0);

    pc::BinaryReference mapped;
    ASSERT_EQ(pc::OpenBinaryData(guid, mapped), 0);
    VideoFrameRef wrapped;
    ASSERT_EQ(WrapFrame(mapped, guid, wrapped), 0);
    ASSERT_TRUE(wrapped);
    // Equal addresses prove that wrapping made no copy. The check uses the opened mapping, not the
    // publisher's block, because WrapFrame was given that one.
    EXPECT_EQ(wrapped->GetPixels(), static_cast<uint8_t*>(mapped.GetData()) + 64);
    // Given back only after the address check, which still reads it.
    mapped.GiveBack();
    block.Reset();
    // The frame keeps the block mapped after both holds are gone.
    EXPECT_EQ((Kvx::FrameRect{0, 0, 7, 5}), wrapped->GetBounds());
    EXPECT_EQ(wrapped->GetPixelFormat(), Kvx::kPixelFormat_BGRA_4444_8u);
    EXPECT_EQ(wrapped->GetRowBytes(), 28);
    EXPECT_EQ(wrapped->GetFieldType(), qelmediatypes::kFieldType_UpperFirst);
    EXPECT_EQ(wrapped->GetPixelAspectRatio(), qelmediatypes::kPixelAspectRatio_DVNTSC);
    EXPECT_EQ(std::memcmp(wrapped->GetPixels(), frame->GetPixels(), 140), 0);
    // A wrapped frame publishes again like any other.
    pc::WritableBinaryReference again;
    // This needs the wrapped frame to report the same bounds, row size and buffer size as an
    // ordinary one, since PublishFrame builds the new header from them.
    EXPECT_EQ(PublishFrame(Unknown(wrapped), pc::Guid::CreateUnique(), again), 0);
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(again.GetData()) + 64, frame->GetPixels(), 140), 0);
}

TEST(FrameKitShared, BadBlocksAndFramesAreRefused)
{
    // The lambdas capture nothing, so they convert to the plain function pointer.
    struct Case {
        const char* what;
        void (*spoil)(SharedFrameHeader&);
        int32_t expected;
    };
    // Each case after the first changes one field of a valid 7 x 5 header in a block with room for
    // 140 pixel bytes. Height 6 needs 28 * 6 = 168 and row bytes of 32 need 32 * 5 = 160, both too
    // many, while 27 is under the tight row of 28. The unknown format gives -2 because WrapFrame
    // looks at the format before the sizes.
    const Case cases[] = {
        {"as published", [](SharedFrameHeader&) {}, 0},
        {"pixel bytes past the block", [](SharedFrameHeader& h) { h.pixelBytes = 141; }, -1},
        {"height past the block", [](SharedFrameHeader& h) { h.height = 6; }, -1},
        {"row bytes narrower than the row", [](SharedFrameHeader& h) { h.rowBytes = 27; }, -1},
        {"row bytes past the block", [](SharedFrameHeader& h) { h.rowBytes = 32; }, -1},
        {"no magic", [](SharedFrameHeader& h) { h.magic = 0; }, -1},
        {"zero width", [](SharedFrameHeader& h) { h.width = 0; }, -1},
        {"negative height", [](SharedFrameHeader& h) { h.height = -5; }, -1},
        {"unknown format", [](SharedFrameHeader& h) { h.pixelFormat = 0x12345678; }, -2},
    };
    VideoFrameRef frame = Pattern(7, 5);
    for (const Case& c : cases) {
        // A fresh guid and block for each case keep one spoiled header from reaching the next.
        const pc::Guid guid = pc::Guid::CreateUnique();
        pc::WritableBinaryReference block;
        ASSERT_EQ(PublishFrame(Unknown(frame), guid, block), 0);
        SharedFrameHeader h;
        std::memcpy(&h, block.GetData(), sizeof h);
        c.spoil(h);
        // Written back before the wrap, which reads the header at the moment of the call. The
        // first case takes this path too, showing that rewriting alone does no harm.
        std::memcpy(block.GetData(), &h, sizeof h);
        pc::BinaryReference mapped;
        ASSERT_EQ(pc::OpenBinaryData(guid, mapped), 0);
        VideoFrameRef wrapped;
        EXPECT_EQ(WrapFrame(mapped, guid, wrapped), c.expected) << c.what;
        EXPECT_EQ(bool(wrapped), c.expected == 0) << c.what;
    }
    // A block of another kind, and one too small for a header.
    for (uint64_t size : {uint64_t(200), uint64_t(10)}) {
        // The 200-byte block has room for a header but is of the audio kind; the 10-byte one has
        // the right kind but is shorter than 64. Both are refused before any header is read.
        const pc::Guid guid = pc::Guid::CreateUnique();
        pc::WritableBinaryReference block;
        ASSERT_EQ(
            pc::PublishBinaryData(guid, size == 200 ? pc::kBinaryKind_Audio : pc::kBinaryKind_VideoFrame, size, block),
            0);
        pc::BinaryReference mapped;
        ASSERT_EQ(pc::OpenBinaryData(guid, mapped), 0);
        VideoFrameRef wrapped;
        EXPECT_EQ(WrapFrame(mapped, guid, wrapped), -1);
    }
    // A null frame is refused, and the output block stays empty.
    pc::WritableBinaryReference none;
    EXPECT_LT(PublishFrame(QDR::InterfaceRef<QDR::QDRUnknown>(), pc::Guid::CreateUnique(), none), 0);
    EXPECT_FALSE(none.IsValid());
}
