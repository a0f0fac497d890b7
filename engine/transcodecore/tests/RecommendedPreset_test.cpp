// Smart selection: which preset of a group fits a sequence best.
#include <gtest/gtest.h>

#include "BE/Backend.h"
#include "MetadataTestSupport.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/Params.h"
#include "transcodecore/RecommendedPreset.h"
#include "writerhost/ExporterParams.h"

namespace {

using namespace TranscodeCore;
using qelmediatypes::FrameRate;
using Param = Kvx::IExporterParam;

// Builds small presets from specs and checks which index GetRecommendedPreset answers for a
// sequence and an exporter module. MakePreset puts a PresetSpec's values into a parameter
// container inside a preset. Pick keeps the spec order, so the number that comes back is a
// position in the case's own list. The cases show a ranking of frame rate, then aspect, then area,
// with the earlier preset kept on a full tie. A separate test covers AllowSmartSelection, which
// refuses some modules.
struct PresetSpec {
    int64_t ticks = -1; // -1: no rate parameter
    int32_t width = -1; // -1: no size parameters
    int32_t height = -1;
    int32_t aspectCode = -1; // an aspect code parameter
    int32_t px = 0, py = -1; // py -1: no aspect point
};

// T and the type constant must describe the same kind of value, as nothing here compares them:
// int64_t goes with Type_ticksRate, int32_t with Type_int and ParamPoint with Type_point.
template <class T>
void Add(const ExporterParamContainerRef& container, int32_t type, const char16_t* id, const T& value)
{
    auto param = Zq::CreateExporterParamOfType(type);
    auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(param.Get_NoThrow());
    editor->SetIdentifier(id);
    Kvx::ParamValue<T> holder(value);
    editor->SetValue(&holder);
    container->AddParam(param);
}

IPresetRef MakePreset(const PresetSpec& s)
{
    auto container = QDR::CreateClassInstanceRef<Kvx::IExporterParamContainer>(kExporterParamContainerClassID);
    if (s.ticks >= 0)
        Add<int64_t>(container, Param::Type_ticksRate, u"KSTVVideoFPS", s.ticks);
    // The width decides for both sizes, so a spec with a width needs a height too, or -1 goes in
    // as the height.
    if (s.width >= 0) {
        Add<int32_t>(container, Param::Type_int, u"KSTVVideoWidth", s.width);
        Add<int32_t>(container, Param::Type_int, u"KSTVVideoHeight", s.height);
    }
    if (s.aspectCode >= 0)
        Add<int32_t>(container, Param::Type_int, u"KSTVVideoAspect", s.aspectCode);
    // The point shares its identifier with the code above, so a spec should set one or the other.
    // A y of 0 passes this check, so {5, 0} reaches the container as the point 5:0.
    if (s.py >= 0)
        Add<QDR::ParamPoint<>>(container, Param::Type_point, u"KSTVVideoAspect", QDR::ParamPoint<>(s.px, s.py));
    IPresetRef preset = CreatePreset();
    QDR::QueryInterfaceRef<IPresetClass>(preset.Get_NoThrow())->SetExportParamContainer(container);
    return preset;
}

class RecommendedPresetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(BE::Initialize(), 0);
        // Registration comes before the test body, as MakePreset creates its container by class
        // ID.
        Zq::RegisterExporterParamClasses();
    }
    void TearDown() override { BE::Shutdown(); }

    static BE::ISequenceRef Sequence(FrameRate rate, int32_t w, int32_t h)
    {
        return BE::SequenceFactory::CreateSequence(
            u"S", rate, BE::FrameRect(0, 0, w, h), qelmediatypes::kPixelAspectRatio_Square, 0,
            qelmediatypes::kFrameRate_Audio48000, Kvx::kAudioChannelType_Stereo, {}, {}, false);
    }
    static uint32_t Pick(const BE::ISequenceRef& seq, const std::vector<PresetSpec>& specs,
                         const Zq::IExporterModuleRef& module)
    {
        std::vector<IPresetRef> presets;
        presets.reserve(specs.size());
        for (const auto& s : specs)
            presets.push_back(MakePreset(s));
        return GetRecommendedPreset(seq, presets, module);
    }
};

// Ticks per frame fall as the rate rises, so the 59.94 value is the smaller of the two.
const int64_t kNTSC = qelmediatypes::kFrameRate_VideoNTSC.GetTicksPerFrame();
const int64_t kNTSCHD = qelmediatypes::kFrameRate_VideoNTSC_HD.GetTicksPerFrame();

TEST_F(RecommendedPresetTest, Cases)
{
    auto movie = mdtest::FakeModule::Make(mdtest::FourCC("????"), mdtest::FourCC("MooV"));
    auto h264 = mdtest::FakeModule::Make(0x51565420, 0x68323634);
    struct StillModule : mdtest::FakeModule {
        StillModule() : BlankExporterModule(0, 0) {}
        bool SingleFrame() override { return true; }
    };
    Zq::IExporterModuleRef stills(new StillModule);
    const auto ntsc = Sequence(qelmediatypes::kFrameRate_VideoNTSC, 720, 480);
    struct Case {
        const char* what;
        BE::ISequenceRef seq;
        Zq::IExporterModuleRef module;
        std::vector<PresetSpec> presets;
        uint32_t expected;
    };
    // The first two cases swap the order of the presets to show that the rate decides, even
    // against an exact size. In the last case the sequence has 2,116,000,000 pixels: 50000 x 50000
    // is 384,000,000 away and 40000 x 40000 is 516,000,000 away, so index 1 wins. An area of
    // 2,500,000,000 does not fit a signed 32-bit integer.
    const std::vector<Case> cases = {
        {"29.97 beats 59.94 (last)", ntsc, movie, {{kNTSCHD, 720, 480}, {kNTSC, 1920, 1080}}, 1},
        {"29.97 beats 59.94 (first)", ntsc, movie, {{kNTSC, 1920, 1080}, {kNTSCHD, 720, 480}}, 0},
        {"same rate: nearer aspect", ntsc, movie, {{kNTSC, 720, 480, -1, 2, 1}, {kNTSC, 640, 480, -1, 1, 1}}, 1},
        {"same rate and aspect: nearer area", ntsc, movie, {{kNTSC, 1920, 1080}, {kNTSC, 640, 480}}, 1},
        {"full tie keeps the earlier", ntsc, movie, {{kNTSC, 640, 480}, {kNTSC, 640, 480}}, 0},
        {"exact match stops the walk", ntsc, movie, {{kNTSCHD, 1, 1}, {kNTSC, 720, 480}, {kNTSC, 720, 480}}, 1},
        {"stills fall to aspect then area",
         ntsc,
         stills,
         {{kNTSC, 1920, 1080, -1, 2, 1}, {kNTSCHD, 1920, 1080}, {kNTSC, 720, 480}},
         2},
        {"aspect point with y 0 is 1:1", ntsc, movie, {{kNTSC, 720, 480, -1, 3, 1}, {kNTSC, 720, 480, -1, 5, 0}}, 1},
        {"aspect code 3 at 1280x720 is 1:1",
         Sequence(qelmediatypes::kFrameRate_VideoNTSC, 1280, 720),
         h264,
         {{kNTSC, 1280, 720, 2}, {kNTSC, 1280, 720, 3}},
         1},
        {"64-bit areas",
         Sequence(qelmediatypes::kFrameRate_VideoNTSC, 46000, 46000),
         movie,
         {{kNTSC, 40000, 40000}, {kNTSC, 50000, 50000}},
         1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pick(c.seq, c.presets, c.module), c.expected) << c.what;

    std::vector<IPresetRef> none;
    // An empty list answers 0 although no preset has that index, so a caller must check the list
    // itself.
    EXPECT_EQ(GetRecommendedPreset(ntsc, none, movie), 0u);
    EXPECT_EQ(GetRecommendedPreset({}, none, movie), 0u);
    std::vector<IPresetRef> nulls{IPresetRef()};
    // A null entry is not skipped; it ends the call with an exception.
    EXPECT_THROW(GetRecommendedPreset(ntsc, nulls, movie), QDR::NullInterfaceException);
}

// Aspect code 3 at 720 x 576 is 1024/702: it beats 1:1 for a sequence of
// that aspect.
TEST_F(RecommendedPresetTest, AspectCodeAtPAL)
{
    auto h264 = mdtest::FakeModule::Make(0x51565420, 0x68323634);
    auto pal = BE::SequenceFactory::CreateSequence(
        u"P", qelmediatypes::kFrameRate_VideoNTSC, BE::FrameRect(0, 0, 720, 576),
        qelmediatypes::PixelAspectRatio(1024, 702), 0, qelmediatypes::kFrameRate_Audio48000,
        Kvx::kAudioChannelType_Stereo, {}, {}, false);
    // The presets agree in rate and size, so the aspect alone decides; 1024/702 is about 1.459.
    EXPECT_EQ(Pick(pal, {{kNTSC, 720, 576, 1}, {kNTSC, 720, 576, 2}, {kNTSC, 720, 576, 3}}, h264), 2u);
}

TEST(SmartSelection, AllowedModules)
{
    struct AudioOnly : mdtest::FakeModule {
        AudioOnly() : BlankExporterModule(0, 0) {}
        bool DoesVideo() override { return false; }
    };
    EXPECT_FALSE(AllowSmartSelection(Zq::IExporterModuleRef(new AudioOnly)));
    // Each type is refused with one first code and accepted with the other, so the pair decides,
    // not the type alone.
    for (uint32_t type : {0x68626420u, 0x64766420u, 0x6d626420u, 0x464C564Eu, 0x46345652u}) {
        EXPECT_FALSE(AllowSmartSelection(mdtest::FakeModule::Make(0x51565420, type))) << std::hex << type;
        EXPECT_TRUE(AllowSmartSelection(mdtest::FakeModule::Make(0x3F3F3F3F, type))) << std::hex << type;
    }
    EXPECT_TRUE(AllowSmartSelection(mdtest::FakeModule::Make(0x51565420, 0x68323634)));
}

} // namespace
