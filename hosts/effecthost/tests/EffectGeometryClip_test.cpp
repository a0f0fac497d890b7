// The effect reference's geometry on a real clip track item of the media
// model: the clip's bounds and ratio, fitted to the sequence frame when the
// clip asks for it, and the Motion defaults of a clip without Motion.
#include "BE/Backend.h"
#include "BE/Media.h"
#include "BE/Sequence.h"
#include "MediaDoubles.h"
#include "FrameKit/FrameKit.h"
#include "QDR/ClassFactory.h"
#include "effecthost/Catalogue.h"
#include "effecthost/KFEffectReference.h"
#include "effecthost/KFVideoFilter.h"
#include "effecthost/VideoFilterFactories.h"
#include "tests/TestSupport.h"

namespace {

using namespace fxtest;
using qelmediatypes::kTime_Zero;
using qelmediatypes::TickTime;

class ClipGeometryTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        fs::create_directories(mHome / "Preferences");
        ASSERT_EQ(BE::Initialize(), QDR::kSuccess);
    }
    void TearDown() override
    {
        mItem = nullptr;
        mSequence = nullptr;
        mMaster = nullptr;
        BE::Shutdown();
        HostTest::TearDown();
    }

    // A 720 x 480 clip (ratio 10/11) on the first video track of a 1920 x
    // 1080 square-pixel sequence.
    void MakeClipItem(TickTime mediaStart = kTime_Zero)
    {
        auto fake = QDR::MakeObject<betest::FakeMediaInfo>(u"/media/source.mov", 2.0);
        fake->Importer().SetStartTime(mediaStart);
        BE::Deprecated::IMediaInfoRef info(fake.Get());
        std::vector<BE::IMediaRef> media;
        for (int32_t stream = 0; stream < 2; ++stream) {
            BE::IMediaRef m;
            ASSERT_EQ(BE::Deprecated::MediaFactory::CreateFileMedia(info, {}, {}, qelmediatypes::kFrameRate_VideoNTSC,
                                                                    false, false, -1, stream, m),
                      0);
            media.push_back(m);
        }
        mMaster = BE::MasterClipFactory::CreateMasterClip(media, 109);
        mSequence = BE::SequenceFactory::CreateSequence(
            u"Geometry", qelmediatypes::kFrameRate_VideoNTSC, BE::FrameRect(0, 0, 1920, 1080),
            qelmediatypes::kPixelAspectRatio_Square, 0, qelmediatypes::kFrameRate_Audio48000, 1, {}, {}, true);
        auto editing = QDR::QueryInterfaceRef<BE::ISequenceEditing>(mSequence);
        auto selection =
            BE::TrackItemSelectionFactory::CreateSelection(mMaster, mSequence->GetVideoFrameRate(), {}, false);
        auto executor = QDR::QueryInterfaceRef<BE::IActionExecutor>(mSequence);
        ASSERT_EQ(executor->ExecuteAction(editing->CreateInsertSelectionAction(selection, kTime_Zero, {}, {}, false,
                                                                               false, false, BE::kMediaType_Video)),
                  0);
        std::vector<BE::ITrackItemRef> items;
        mSequence->GetTrackGroup(BE::kMediaType_Video)->GetTrack(0)->GetTrackItems(BE::kTrackItemList_Clips, items);
        ASSERT_FALSE(items.empty());
        mItem = QDR::QueryInterfaceRef<BE::IClipTrackItem>(items[0]);
        ASSERT_TRUE(mItem);
    }

    void SetFitted(bool on)
    {
        BE::IClipRef clip = mItem->GetChildClip()->GetClip();
        auto options = QDR::QueryInterfaceRef<BE::IVideoClipOptions>(clip);
        ASSERT_TRUE(options);
        auto executor = QDR::QueryInterfaceRef<BE::IActionExecutor>(mMaster);
        ASSERT_EQ(executor->ExecuteAction(options->CreateSetScaleToFrameSizeAction(on)), 0);
    }

    BE::IMasterClipRef mMaster;
    BE::ISequenceRef mSequence;
    BE::IClipTrackItemRef mItem;
};

TEST_F(ClipGeometryTest, LayerRectAndRatioComeFromTheClip)
{
    MakeClipItem();
    Zq::KFEffectReference ref;
    EXPECT_EQ(ref.GetLayerRect(), (Zq::KFRect{}));
    EXPECT_EQ(ref.GetClipPixelAspectRatio(), qelmediatypes::kPixelAspectRatio_Square);

    ref.SetClipTrackItem(mItem.Get());
    ref.SetSequenceRect({0, 0, 1920, 1080});
    EXPECT_EQ(ref.GetClipTrackItem().Get(), mItem.Get());
    EXPECT_EQ(ref.GetClipPixelAspectRatio(), qelmediatypes::kPixelAspectRatio_DVNTSC);
    EXPECT_EQ(ref.GetLayerRect(), (Zq::KFRect{0, 0, 720, 480}));
    SetFitted(true);
    // s = min(1080 / 480, 1920 / (10/11 x 720)) = 2.25.
    EXPECT_EQ(ref.GetLayerRect(), (Zq::KFRect{0, 0, 1620, 1080}));

    const Zq::KFMotionTransform motion = ref.ReadMotionTransform();
    EXPECT_EQ(motion.anchorX, 0.5);
    EXPECT_EQ(motion.scaleX, 1.0);
    EXPECT_EQ(motion.rotation, 0.0f);

    mItem = nullptr;
    mSequence = nullptr;
    EXPECT_FALSE(ref.GetClipTrackItem());
}

// The render fits a clip into the sequence after its effects, so an effect
// on a clip fitted to the frame gets the clip's frame at its own size: the
// layer it is told of is that frame, not the fitted rectangle.
TEST_F(ClipGeometryTest, EffectsOfAFittedClipSeeItsOwnSize)
{
    MakeClipItem();
    SetFitted(true);
    WriteScript("");
    AddFixture("kfeffect_main.kfx");
    StartHost();
    Scan();
    auto factory = QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
    ASSERT_TRUE(factory);
    BE::IVideoFilterRef filter;
    factory->CreateVideoFilterOfKind(QDR::ImmutableString("KF.Fixture KF Main"), Zq::kVideoFilterKind_Effect, filter);
    ASSERT_TRUE(filter);
    auto* kf = static_cast<Zq::KFVideoFilter*>(QDR::QueryInterfaceRef<Zq::IKFVideoFilter>(filter).Get_NoThrow());
    ASSERT_NE(kf, nullptr);
    kf->EffectReference().SetClipTrackItem(mItem.Get());
    kf->EffectReference().SetSequenceRect({0, 0, 1920, 1080});
    ASSERT_EQ(kf->EffectReference().GetLayerRect(), (Zq::KFRect{0, 0, 1620, 1080}));

    FK::VideoFrameRef source;
    ASSERT_EQ(FK::CreateVideoFrame(source, Kvx::kPixelFormat_BGRA_4444_8u, 720, 480,
                                   qelmediatypes::kPixelAspectRatio_Square, true, false),
              0);
    BE::RenderParams params;
    params.right = 720;
    params.bottom = 480;
    params.quality = 1;
    params.pixelAspectRatio = qelmediatypes::kPixelAspectRatio_Square;
    BE::VideoFrameRef out;
    ASSERT_GE(filter->RenderFrame(kTime_Zero, kTime_Zero, qelmediatypes::kFrameRate_VideoNTSC, 0, 30, source, {}, {},
                                  &params, {}, out),
              0);
    int setups = 0;
    for (const auto& line : Commands())
        if (line.Get("cmd") == "10") {
            ++setups;
            EXPECT_EQ(line.Get("size"), "720x480");
        }
    EXPECT_EQ(setups, 1);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetBounds().Width(), 720);
    EXPECT_EQ(out->GetBounds().Height(), 480);
}

// The time offset of a clip is its media's start time; the layer time adds
// it once known, unless the render asks for no time mapping.
TEST_F(ClipGeometryTest, TimeOffsetIsTheMediaStartAndMapsLayerTimes)
{
    MakeClipItem(TickTime(3600.0));
    EXPECT_THROW(Zq::KFEffectReference::GetClipTimeOffset({}), QDR::NullInterfaceException);
    EXPECT_EQ(Zq::KFEffectReference::GetClipTimeOffset(mItem), TickTime(3600.0));

    Zq::KFEffectReference ref;
    ref.UpdateTimeOffset(); // no clip track item: nothing
    EXPECT_EQ(ref.GetTimeOffset(), qelmediatypes::kTime_Invalid);
    EXPECT_EQ(ref.MapLayerTime(TickTime(1.0)), TickTime(1.0));
    ref.SetClipTrackItem(mItem.Get());
    ref.UpdateTimeOffset();
    EXPECT_EQ(ref.GetTimeOffset(), TickTime(3600.0));
    EXPECT_EQ(ref.MapLayerTime(TickTime(1.0)), TickTime(3601.0));
    ref.SetNoTimeMapping(true);
    EXPECT_EQ(ref.MapLayerTime(TickTime(1.0)), TickTime(1.0));
    ref.SetNoTimeMapping(false);
    ref.InvalidateTimeOffset();
    EXPECT_EQ(ref.MapLayerTime(TickTime(1.0)), TickTime(1.0));

    // The own track: the first and only video track of the sequence.
    EXPECT_EQ(ref.GetOwnTrackIdentifier(), 0);
    ref.SetOwnerReference(mSequence.Get());
    EXPECT_EQ(ref.GetOwnTrackIdentifier(), 0);
}

} // namespace
