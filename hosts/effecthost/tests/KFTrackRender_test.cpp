// The track render of layer parameters: the blank frame, the renderer's
// options and field settings, and the clip of a track through the preview
// renderer.
#include "RenderSupport.h"
#include "effecthost/KFTrackRender.h"

namespace {

using qelmediatypes::TickTime;

TEST(KFTrackRenderTest, BlankFrameSizeAndClear)
{
    Zq::KFRenderState state;
    state.SetWidth(40);
    state.SetHeight(30);
    const struct {
        bool fields;
        const Zq::KFRect* bounds;
        int32_t width, height;
    } cases[] = {{false, nullptr, 40, 30}, {true, nullptr, 40, 60}};
    for (const auto& c : cases) {
        state.SetHalfHeight(c.fields);
        FK::VideoFrameRef frame;
        Zq::KFTrackRender::MakeBlankFrame(frame, state, c.bounds);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->GetBounds().Width(), c.width);
        EXPECT_EQ(frame->GetBounds().Height(), c.height);
        EXPECT_EQ(QDR::QueryInterfaceRef<Kvx::IFrameBufferState>(frame)->GetClearState(), 0);
    }
    const Zq::KFRect bounds{0, 0, 100, 50};
    state.SetScale(0.5f);
    FK::VideoFrameRef frame;
    Zq::KFTrackRender::MakeBlankFrame(frame, state, &bounds);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetBounds().Width(), 50);
    EXPECT_EQ(frame->GetBounds().Height(), 25);
}

class KFTrackRenderClipTest : public rendertest::RenderTest {};

TEST_F(KFTrackRenderClipTest, RendersTheClipOfTheTrackAtTheTime)
{
    auto seq = SequenceOf(OpenClip(Clip("width=32\nheight=32\nrate=25/1\nframes=20\n")), 32, 32,
                          qelmediatypes::kFrameRate_VideoPAL);
    ASSERT_TRUE(seq);
    Zq::KFTrackRender render;
    ASSERT_TRUE(render.GetRenderer());
    EXPECT_EQ(render.GetRenderer()->GetOptionA(), 2);
    EXPECT_EQ(render.GetRenderer()->GetOptionB(), 0);

    Zq::KFRenderState state;
    state.SetWidth(32);
    state.SetHeight(32);
    state.SetFieldType(qelmediatypes::kFieldType_LowerFirst);
    state.SetDeinterlaceMode(3);
    const QDR::InterfaceRef<QDR::QDRUnknown> source(static_cast<QDR::QDRUnknown*>(seq.Get()));
    FK::VideoFrameRef frame;
    render.RenderFrame(frame, source, 0, TickTime(0.4), state, nullptr);
    EXPECT_EQ(render.GetRenderer()->GetFieldProcessing(), 3);
    EXPECT_EQ(render.GetRenderer()->GetFieldType(), qelmediatypes::kFieldType_LowerFirst);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetBounds().Width(), 32);
    // The test clip's frame 10 at 0.4 s (its blue channel counts frames).
    EXPECT_EQ(rendertest::PixelOf(frame, 16, 16).b, 10);
    EXPECT_NE(QDR::QueryInterfaceRef<Kvx::IFrameBufferState>(frame)->GetClearState(), 0);

    // No clip on the track at that time, or no such track: the blank frame.
    for (auto [track, time] : {std::pair{0, 5.0}, std::pair{3, 0.4}}) {
        FK::VideoFrameRef blank;
        render.RenderFrame(blank, source, track, TickTime(time), state, nullptr);
        ASSERT_TRUE(blank) << track;
        EXPECT_EQ(QDR::QueryInterfaceRef<Kvx::IFrameBufferState>(blank)->GetClearState(), 0) << track;
    }
}

} // namespace
