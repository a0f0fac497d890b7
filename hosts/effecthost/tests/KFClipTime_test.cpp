// Clip time and layer geometry without owners, and the centred layer
// rectangle.
#include "effecthost/KFClipTime.h"

#include <gtest/gtest.h>

namespace {

using qelmediatypes::TickTime;
using Zq::KFRect;

TEST(KFClipTimeTest, WithoutOwnersTimesAndBoundsKeepTheirDefaults)
{
    Zq::KFEffectReference ref;
    const TickTime t = TickTime::TicksToTime(123456);
    EXPECT_EQ(Zq::ClipToSequenceTime(ref, t), t);
    EXPECT_EQ(Zq::SequenceToClipTime(ref, t), t);
    EXPECT_EQ(Zq::GetClipSpeed(ref), 1.0);
    EXPECT_EQ(Zq::GetClipDurationInFrames(ref, qelmediatypes::kFrameRate_VideoPAL), 0);
    EXPECT_EQ(Zq::GetOffsetFromClipStart(ref, TickTime::TicksToTime(-5), true), qelmediatypes::kTime_Zero);
    EXPECT_EQ(Zq::GetClipFrameBounds(ref), (KFRect{0, 0, 2000, 2000}));
    EXPECT_EQ(Zq::GetOwnerPixelAspectRatio(ref), qelmediatypes::PixelAspectRatio());
}

TEST(KFClipTimeTest, CentredLayerRect)
{
    const qelmediatypes::PixelAspectRatio d1(9, 10), square(1, 1);
    const struct {
        const char* what;
        KFRect layer, frame;
        qelmediatypes::PixelAspectRatio clip, sequence, render;
        float scale;
        bool fields;
        KFRect expected;
    } cases[] = {
        {"half size, fields", {0, 0, 720, 480}, {0, 0, 720, 480}, d1, d1, d1, 0.5f, true, {0, 0, 360, 120}},
        {"narrower layer", {0, 0, 101, 50}, {0, 0, 200, 100}, square, square, square, 1.0f, false, {49, 25, 150, 75}},
        {"clip ratio differs", {0, 0, 90, 10}, {0, 0, 100, 10}, d1, square, square, 1.0f, false, {9, 0, 90, 10}},
    };
    for (const auto& c : cases) {
        Zq::KFRenderState state;
        state.SetPixelAspectRatio(c.render);
        state.SetScale(c.scale);
        state.SetHalfHeight(c.fields);
        EXPECT_EQ(Zq::CentreLayerRect(c.layer, c.frame, c.clip, c.sequence, state), c.expected) << c.what;
    }
}

} // namespace
