// Frames made for a producer that writes the whole picture: a layout whose
// rows are the whole buffer is handed out as it is, any other is cleared
// as an ordinary cleared frame, even on a block a released frame left
// dirty.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FrameKit/OverwrittenFrame.h"

using namespace FK;

TEST(FrameKitOverwritten, OnlyLayoutsWrittenWholeSkipTheClear)
{
    const struct {
        const char* what;
        PixelFormat format;
        int32_t width, height;
        bool skipsClear;
    } cases[] = {
        {"uyvy 1920 x 1080", kPixelFormat_UYVY_422_8u_709, 1920, 1080, true},
        {"uyvy 960 x 540", kPixelFormat_UYVY_422_8u_709, 960, 540, true},
        {"bgra 7 x 3", Kvx::kPixelFormat_BGRA_4444_8u, 7, 3, true},
        {"uyvy of an odd width", kPixelFormat_UYVY_422_8u_709, 721, 16, false},
        {"planar 4:2:0", kPixelFormat_YUV_420_Planar_8u_709, 1440, 1080, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VideoFrameRef cleared;
        ASSERT_EQ(0, CreateVideoFrame(cleared, c.format, c.width, c.height, qelmediatypes::kPixelAspectRatio_Square, true, false));
        const auto* q = static_cast<const uint8_t*>(cleared->GetPixels());
        const std::vector<uint8_t> blank(q, q + cleared->GetBufferSize());
        std::memset(cleared->GetPixels(), 0xA5, blank.size()); // the block goes back dirty
        cleared = nullptr;

        VideoFrameRef f;
        ASSERT_EQ(0, CreateVideoFrameToOverwrite(f, c.format, c.width, c.height, qelmediatypes::kPixelAspectRatio_Square));
        ASSERT_TRUE(f);
        EXPECT_EQ(c.format, f->GetPixelFormat());
        EXPECT_EQ(c.width, f->GetBounds().Width());
        EXPECT_EQ(c.height, f->GetBounds().Height());
        ASSERT_EQ(blank.size(), f->GetBufferSize());
        EXPECT_FALSE(f->IsComplete());
        QDR::InterfaceRef<Kvx::IFrameBufferState> state(f);
        EXPECT_EQ(c.skipsClear ? -1 : 0, state->GetClearState());
        if (!c.skipsClear) {
            const auto* p = static_cast<const uint8_t*>(f->GetPixels());
            EXPECT_EQ(blank, std::vector<uint8_t>(p, p + blank.size()));
        }
    }
    VideoFrameRef none;
    EXPECT_LT(CreateVideoFrameToOverwrite(none, kPixelFormat_UYVY_422_8u_709, 0, 16, qelmediatypes::kPixelAspectRatio_Square), 0);
    EXPECT_FALSE(none);
}
