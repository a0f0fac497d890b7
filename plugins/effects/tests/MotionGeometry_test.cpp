// The motion effect's geometry, applied by the video renderer to a clip of
// the test importer: the Motion plug-in loaded by the effect host gives the
// filter, the media model's component factory the component, as the engine
// makes them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "BE/Component.h"
#include "BE/Sequence.h"
#include "IngestHost/ImporterFactory.h"
#include "IngestHost/IngestHost.h"
#include "Kvx/Keyframe.h"
#include "QDR/ClassFactory.h"
#include "TestClip.h"
#include "VisionRender/VisionRender.h"
#include "effecthost/Catalogue.h"
#include "effecthost/VideoFilterFactory.h"
#include "tests/TestSupport.h"

namespace {

using namespace fxtest;
using qelmediatypes::TickTime;
namespace mt = qelmediatypes;

constexpr int32_t W = 64, H = 48;
constexpr int64_t kFrame = 37; // bars 0, 2 and 5 white

class MotionGeometryTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        for (const char* file : {"Motion.kfx", "EdgeTrim.kfx"})
            fs::copy_file(fs::path(QVT_EFFECTS_DIR) / file, PluginRoot() / file);
        StartHost();
        Scan();
        ASSERT_EQ(IngestHost::LoadImporter(U(QVT_TESTIMPORTER_PATH)), 0);
        const std::string path = (mHome / "clip.tstclip").string();
        std::ofstream(path) << "QVTTESTCLIP\nwidth=64\nheight=48\nrate=25/1\nframes=50\n";
        mSequence = SequenceOf(OpenClip(path));
        ASSERT_TRUE(mSequence);
        std::vector<BE::ITrackItemRef> items;
        mSequence->GetTrackGroup(BE::kMediaType_Video)->GetTrack(0)->GetTrackItems(BE::kTrackItemList_Clips, items);
        ASSERT_FALSE(items.empty());
        mChain = QDR::QueryInterfaceRef<BE::IComponentChainOwner>(items[0])->GetComponentChain();
        ASSERT_TRUE(mChain);
        ASSERT_TRUE(Render(mPlain));
    }
    void TearDown() override
    {
        mEffect = nullptr;
        mChain = nullptr;
        mSequence = nullptr;
        HostTest::TearDown();
    }

    BE::IMasterClipRef OpenClip(const std::string& path)
    {
        auto factory = QDR::CreateClassInstanceRef<Zq::IImporterFactory>(Zq::kMediaInfoFactoryClassID);
        bool pending = false;
        Kvx::BinaryData xmp;
        Zq::PropertyTextMap props;
        BE::Deprecated::IMediaInfoRef info;
        EXPECT_EQ(factory->OpenFile(U(path), {}, {}, {}, {}, false, pending, info, xmp, props, true), 0);
        if (!info)
            return {};
        std::vector<BE::IMediaRef> media;
        for (uint32_t s = 0; s < info->GetStreamCount(); ++s) {
            BE::IMediaRef m;
            BE::Deprecated::MediaFactory::CreateFileMedia(info, {}, {}, mt::kFrameRate_VideoNTSC, false, false, -1,
                                                          int32_t(s), m);
            media.push_back(m);
        }
        return BE::MasterClipFactory::CreateMasterClip(media, 109);
    }
    BE::ISequenceRef SequenceOf(const BE::IMasterClipRef& clip)
    {
        BE::ISequenceRef seq = BE::SequenceFactory::CreateSequence(
            u"Sequence", mt::kFrameRate_VideoPAL, BE::FrameRect(0, 0, W, H), mt::kPixelAspectRatio_Square, 0,
            mt::kFrameRate_Audio48000, Kvx::kAudioChannelType_Stereo, {}, {}, false);
        auto editing = QDR::QueryInterfaceRef<BE::ISequenceEditing>(seq);
        auto selection = BE::TrackItemSelectionFactory::CreateSelection(clip, mt::kFrameRate_VideoPAL, {}, false);
        auto executor = QDR::QueryInterfaceRef<BE::IActionExecutor>(seq);
        EXPECT_EQ(executor->ExecuteAction(editing->CreateInsertSelectionAction(selection, mt::kTime_Zero, {}, {}, false,
                                                                               false, false, BE::kMediaType_Video)),
                  0);
        return seq;
    }
    // An effect's component as the engine makes it, added to the clip.
    void AddEffect(const char* matchName)
    {
        auto factory = QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
        ASSERT_TRUE(factory);
        BE::IVideoFilterRef filter;
        factory->CreateVideoFilter(QDR::ImmutableString(matchName), filter);
        ASSERT_TRUE(filter);
        mEffect = BE::ComponentFactory::CreateVideoFilterComponent(filter);
        ASSERT_TRUE(mEffect);
        ASSERT_EQ(mChain->CreateAddComponentAction(mEffect)->Do(), 0);
    }
    void AddMotion() { AddEffect(Zq::kMatchnameMotion); }
    void SetPoint(uint32_t index, double x, double y)
    {
        ASSERT_EQ(mEffect->GetParam(index)->CreateSetKeyframeAction(Kvx::PointKeyframe(mt::kTime_Zero, {x, y}))->Do(),
                  0);
    }
    // A number in the parameter's own value type.
    void SetNumber(uint32_t index, double v)
    {
        BE::IComponentParamRef p = mEffect->GetParam(index);
        ASSERT_TRUE(p);
        BE::ValueHolder now = p->GetValueAtTime(mt::kTime_Zero);
        QDR::Result r = -1;
        if (dynamic_cast<const Kvx::Keyframe<double>*>(now.get()))
            r = p->CreateSetKeyframeAction(Kvx::Keyframe<double>(mt::kTime_Zero, v))->Do();
        else if (dynamic_cast<const Kvx::Keyframe<float>*>(now.get()))
            r = p->CreateSetKeyframeAction(Kvx::Keyframe<float>(mt::kTime_Zero, float(v)))->Do();
        else if (dynamic_cast<const Kvx::Keyframe<bool>*>(now.get()))
            r = p->CreateSetKeyframeAction(Kvx::Keyframe<bool>(mt::kTime_Zero, v != 0))->Do();
        ASSERT_EQ(r, 0) << index;
    }
    bool Render(FK::VideoFrameRef& out)
    {
        Zq::RenderRequest request;
        request.pixelFormats = {Kvx::kPixelFormat_BGRA_4444_8u};
        return Zq::VisionRender::RenderSequenceFrame(mSequence, TickTime(kFrame, mt::kFrameRate_VideoPAL), request,
                                                     out) == 0 &&
               out;
    }

    BE::ISequenceRef mSequence;
    BE::IComponentChainRef mChain;
    BE::IComponentRef mEffect;
    FK::VideoFrameRef mPlain;
};

// The pixel at picture point (x, y), top line first: host frames hold their
// last line in the first memory row.
testclip::Pixel At(const FK::VideoFrameRef& f, int32_t x, int32_t y)
{
    const int32_t h = f->GetBounds().Height();
    const auto* p = static_cast<const uint8_t*>(f->GetPixels()) + int64_t(h - 1 - y) * f->GetRowBytes() + x * 4;
    return testclip::Pixel{p[0], p[1], p[2], p[3]};
}

// Where the layer leaves the frame empty the sequence's opaque black shows.
bool Black(const testclip::Pixel& p) { return p.b == 0 && p.g == 0 && p.r == 0 && p.a == 255; }

// Bar i of the source's bar code is white when bit i of the frame is set.
bool BarWhite(int bar) { return (kFrame >> bar) & 1; }

// The defaults leave the frame byte for byte; a disabled component is skipped.
TEST_F(MotionGeometryTest, DefaultsAndDisabledLeaveTheFrame)
{
    AddMotion();
    FK::VideoFrameRef f;
    ASSERT_TRUE(Render(f));
    for (int32_t y = 0; y < H; ++y)
        ASSERT_EQ(std::memcmp(static_cast<const uint8_t*>(f->GetPixels()) + y * f->GetRowBytes(),
                              static_cast<const uint8_t*>(mPlain->GetPixels()) + y * mPlain->GetRowBytes(), W * 4),
                  0)
            << y;
    SetPoint(0, 0.75, 0.5);
    ASSERT_EQ(mEffect->CreateSetDisabledAction(true)->Do(), 0);
    ASSERT_TRUE(Render(f));
    for (int32_t y = 0; y < H; y += 5)
        for (int32_t x = 0; x < W; x += 5) {
            const auto a = At(f, x, y), b = At(mPlain, x, y);
            ASSERT_TRUE(a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a) << x << "," << y;
        }
}

// Position (0.75, 0.5) at 50 percent: the picture at half size centred
// three quarters across, black around it, its bar code readable.
TEST_F(MotionGeometryTest, HalfSizeThreeQuartersAcross)
{
    AddMotion();
    SetPoint(0, 0.75, 0.5);
    SetNumber(1, 50);
    FK::VideoFrameRef f;
    ASSERT_TRUE(Render(f));
    // The picture covers x 32..63, y 12..35; the bars its last 3 lines.
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const bool inside = x >= 33 && x < 63 && y >= 13 && y < 35;
            const bool outside = x < 31 || y < 11 || y > 36;
            if (outside) {
                ASSERT_TRUE(Black(At(f, x, y))) << x << "," << y;
            }
            if (inside && y < 32) {
                ASSERT_EQ(At(f, x, y).b, uint8_t(kFrame)) << x << "," << y;
            }
        }
    for (int bar = 0; bar < 16; ++bar) {
        const testclip::Pixel p = At(f, 32 + 2 * bar + 1, 34);
        EXPECT_EQ(p.g, BarWhite(bar) ? 0xFF : 0x00) << "bar " << bar;
    }
}

// 200 percent wide and 50 high, and a quarter turn: the bars move where the
// affine map puts them (within a pixel).
TEST_F(MotionGeometryTest, NonUniformScaleAndRotation)
{
    AddMotion();
    SetNumber(3, 0); // Uniform Scale off
    SetNumber(1, 50);
    SetNumber(2, 200);
    FK::VideoFrameRef f;
    ASSERT_TRUE(Render(f));
    // x' = 32 + 2 (x - 32), y' = 24 + (y - 24) / 2: bar i spans x' from
    // 8 i - 32 to 8 i - 24, the band the lines 33 to 35.
    for (int bar = 4; bar < 12; ++bar) {
        const testclip::Pixel p = At(f, 8 * bar - 28, 34);
        EXPECT_EQ(p.g, BarWhite(bar) ? 0xFF : 0x00) << "bar " << bar;
    }
    EXPECT_TRUE(Black(At(f, 20, 8)));
    EXPECT_TRUE(Black(At(f, 20, 40)));
    EXPECT_EQ(At(f, 20, 20).b, uint8_t(kFrame));

    SetNumber(3, 1);
    SetNumber(1, 100);
    SetNumber(4, 90);
    ASSERT_TRUE(Render(f));
    // A quarter turn clockwise about the centre: source (x, y) lands on
    // (56 - y, x - 8). The bar band (lines 42 to 47) becomes columns 9 to
    // 14, bar i the lines 4 i - 8 to 4 i - 4.
    for (int bar = 2; bar < 14; ++bar) {
        const testclip::Pixel p = At(f, 11, 4 * bar - 6);
        EXPECT_EQ(p.g, BarWhite(bar) ? 0xFF : 0x00) << "bar " << bar;
    }
    EXPECT_EQ(At(f, 30, 20).b, uint8_t(kFrame));
    EXPECT_TRUE(Black(At(f, 4, 20)));
    EXPECT_TRUE(Black(At(f, 60, 20)));
}

// The crop effect in the clip's chain: its layer is the frame, so a quarter
// cut from the left leaves those columns black and the rest as it was.
TEST_F(MotionGeometryTest, CropInTheChainCutsTheLayerEdges)
{
    AddEffect("KF.KSTV KFCrop");
    SetNumber(0, 25);
    FK::VideoFrameRef f;
    ASSERT_TRUE(Render(f));
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const auto a = At(f, x, y), b = At(mPlain, x, y);
            if (x < 16) {
                ASSERT_TRUE(Black(a)) << x << "," << y;
            } else if (x > 16) {
                ASSERT_TRUE(a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a) << x << "," << y;
            }
        }
}

} // namespace
