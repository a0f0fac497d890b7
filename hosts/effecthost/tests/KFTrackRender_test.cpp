// The track render of layer parameters: the blank frame, the renderer's
// options and field settings, and the clip of a track through the preview
// renderer.
#include "RenderSupport.h"
#include "effecthost/KFEffectReference.h"
#include "effecthost/KFParameterList.h"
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

// Layers name tracks by identifier, which stays with a track when an
// earlier one is removed; the effect's own track is the identifier of the
// track its clip lies on.
TEST_F(KFTrackRenderClipTest, TracksAreNamedByIdentifierAndTheOwnTrackFollowsTheClip)
{
    BE::IMasterClipRef clip = OpenClip(Clip("width=32\nheight=32\nrate=25/1\nframes=20\n"));
    auto seq = SequenceOf(clip, 32, 32, qelmediatypes::kFrameRate_VideoPAL);
    ASSERT_TRUE(seq);
    auto editing = QDR::QueryInterfaceRef<BE::ISequenceEditing>(seq);
    auto executor = QDR::QueryInterfaceRef<BE::IActionExecutor>(seq);
    auto group = seq->GetTrackGroup(BE::kMediaType_Video);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(executor->ExecuteAction(editing->CreateAddTrackAction(
                      BE::TrackFactory::CreateVideoClipTrack(qelmediatypes::kFrameRate_VideoPAL))),
                  0);
    BE::ITrackRef third = group->GetTrack(2);
    ASSERT_EQ(third->GetTrackID(), 2);
    auto selection =
        BE::TrackItemSelectionFactory::CreateSelection(clip, qelmediatypes::kFrameRate_VideoPAL, {}, false);
    ASSERT_EQ(executor->ExecuteAction(editing->CreateInsertSelectionAction(
                  selection, qelmediatypes::kTime_Zero, third, {}, false, false, false, BE::kMediaType_Video)),
              0);
    // The clip's track is now the second of the group, identifier 2.
    ASSERT_EQ(executor->ExecuteAction(editing->CreateRemoveTrackAction(group->GetTrack(0))), 0);
    ASSERT_TRUE(group->GetTrack(1) == third);

    Zq::KFRenderState state;
    state.SetWidth(32);
    state.SetHeight(32);
    Zq::KFTrackRender render;
    const QDR::InterfaceRef<QDR::QDRUnknown> source(static_cast<QDR::QDRUnknown*>(seq.Get()));
    FK::VideoFrameRef frame;
    render.RenderFrame(frame, source, 2, TickTime(0.4), state, nullptr);
    ASSERT_TRUE(frame);
    EXPECT_EQ(rendertest::PixelOf(frame, 16, 16).b, 10);
    // Identifier 1 is the empty track at index 0; 0 is gone.
    for (int32_t id : {1, 0}) {
        FK::VideoFrameRef blank;
        render.RenderFrame(blank, source, id, TickTime(0.4), state, nullptr);
        ASSERT_TRUE(blank) << id;
        EXPECT_EQ(QDR::QueryInterfaceRef<Kvx::IFrameBufferState>(blank)->GetClearState(), 0) << id;
    }

    std::vector<BE::ITrackItemRef> items;
    third->GetTrackItems(BE::kTrackItemList_Clips, items);
    ASSERT_EQ(items.size(), 1u);
    Zq::KFEffectReference ref;
    ref.SetClipTrackItem(items[0].Get());
    EXPECT_EQ(ref.GetOwnTrackIdentifier(), 0); // no owner sequence
    ref.SetOwnerReference(seq.Get());
    EXPECT_EQ(ref.GetOwnTrackIdentifier(), 2);
    Zq::KFLayerSource layers;
    Zq::MakeRenderParams(layers, ref, state);
    EXPECT_EQ(layers.ownTrack, 2);
    ref.ClearClipTrackItem(); // no clip: the first track
    EXPECT_EQ(ref.GetOwnTrackIdentifier(), 1);
}

} // namespace
