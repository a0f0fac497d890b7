// One legacy transition in the render graph's hands: binding, settings
// bytes, the render's part mapping, source order, points and anti-aliasing,
// the settings dialog on a scratch record, clones and the release of the
// plug-in's data, through the recording "xEffect" fixture.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "BE/Sequence.h"
#include "BE/TransitionSettings.h"
#include "FrameKit/FrameKit.h"
#include "Kvx/MediaTypes.h"
#include "effecthost/VideoTransition.h"
#include "plugloader/CallbackInstanceID.h"
#include "plugloader/PlugLoader.h"
#include "plugloader/Plugin.h"
#include "RenderSupport.h"
#include "effecthost/EffectHost.h"
#include "tests/TestSupport.h"

namespace {

using namespace fxtest;
using FrameRef = FK::VideoFrameRef;

const qelmediatypes::FrameRate kPAL(25.0);

class VideoTransitionTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ::setenv("CWLEFFECT_LOG", (mHome / "transition.log").c_str(), 1);
        ::setenv("CWLEFFECT_SCRIPT", (mHome / "transition.script").c_str(), 1);
        StartHost();
        mFactory = Zq::GetVideoTransitionFactory();
    }
    void TearDown() override
    {
        mFactory = nullptr;
        HostTest::TearDown();
        ::unsetenv("CWLEFFECT_LOG");
        ::unsetenv("CWLEFFECT_SCRIPT");
    }
    Zq::VideoTransitionModuleRef Module(const std::string& variant = "plain")
    {
        auto impl = Zq::CreatePluginForFile(
            U((fs::path(CWLEFFECT_FIXTURE_DIR) / ("cutwelltransition_" + variant + ".klx")).string()));
        QDR::InterfaceRef<Zq::IPluginModule> out;
        uint32_t status = 0;
        mFactory->LoadModule(out, QDR::InterfaceRef<Zq::IPlugin>(static_cast<Zq::IPlugin*>(impl.Get())), 0, &status);
        return QDR::QueryInterfaceRef<Zq::VideoTransitionModule>(out);
    }
    // A transition of the module, with a timeline object (no sequence).
    QDR::InterfaceRef<Zq::VideoTransition> Transition(const std::string& variant = "plain")
    {
        auto made = mFactory->CreateVideoTransitionFromModule(
            Zq::IVideoTransitionModuleRef(static_cast<Zq::IVideoTransitionModule*>(Module(variant).Get())));
        auto t = QDR::QueryInterfaceRef<Zq::VideoTransition>(made);
        t->SetSequence({});
        return t;
    }
    void Script(const std::string& text) { std::ofstream(mHome / "transition.script") << text; }
    std::vector<LogLine> Calls(const std::string& selector = "") const
    {
        std::vector<LogLine> lines;
        for (const LogLine& line : ReadLogFile(mHome / "transition.log"))
            if (selector.empty() || line.Get("sel") == selector)
                lines.push_back(line);
        return lines;
    }
    void ClearCalls()
    {
        std::error_code ignored;
        fs::remove(mHome / "transition.log", ignored);
    }
    static FrameRef Frame(int32_t w, int32_t h, qelmediatypes::FieldType field = 0)
    {
        FrameRef f;
        EXPECT_EQ(FK::CreateVideoFrame(f, Kvx::kPixelFormat_BGRA_4444_8u, w, h, qelmediatypes::kPixelAspectRatio_Square,
                                       true, true),
                  0);
        f->SetFieldType(field);
        return f;
    }
    // One render of 8 x 4 frames (the first 8 wide, the second 6) at 25 fps.
    int32_t RenderOnce(Zq::VideoTransition& t, BE::TransitionSettings settings, int32_t part, int32_t total,
                       int32_t firstWidth = 8, int32_t height = 4, qelmediatypes::FieldType field = 0)
    {
        return t.Render(settings, Frame(firstWidth, height), Frame(6, height), Frame(firstWidth, height, field), {}, {},
                        part, total, qelmediatypes::kTime_Zero, kPAL, 4);
    }

    QDR::InterfaceRef<Zq::VideoTransitionFactory> mFactory;
};

// Binding registers the transition, takes the default directions and
// learns the pixel formats (selector 7) once for the module.
TEST_F(VideoTransitionTest, InitRegistersAndLearnsTheModule)
{
    auto t = Transition("options");
    const TransitionRecord& r = t->GetRecord();
    EXPECT_EQ(r.version, 11);
    EXPECT_EQ(r.instanceNumber, t->GetInstanceNumber());
    EXPECT_EQ(r.suites, Zq::GetPluginSuitePtr());
    EXPECT_EQ(r.bottleneck, Zq::GetBottleneckSuitePtr());
    EXPECT_EQ(r.directions, 0x91);
    EXPECT_EQ(Zq::GetRefFromCallbackInstanceID(r.instanceID).Get_NoThrow(),
              static_cast<QDR::QDRUnknown*>(static_cast<BE::IVideoTransition*>(t.Get())));
    EXPECT_EQ(Calls("7").size(), 1u);
    std::vector<qelmediatypes::PixelFormat> formats;
    t->GetPixelFormats(formats);
    EXPECT_EQ(formats, std::vector<qelmediatypes::PixelFormat>{Kvx::kPixelFormat_BGRA_4444_8u});
    EXPECT_EQ(Calls("7").size(), 1u);
    const int id = r.instanceID;
    t = nullptr;
    EXPECT_FALSE(Zq::GetRefFromCallbackInstanceID(id));
}

// Settings bytes live in the record's handle; an empty list frees it.
TEST_F(VideoTransitionTest, SettingsBytesAndTheirHandle)
{
    auto t = Transition();
    EXPECT_EQ(t->SetSettingsData({1, 2, 3, 4, 5}), 0);
    EXPECT_EQ(t->GetSettingsData(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(t->SetSettingsData({9, 8}), 0);
    EXPECT_EQ(t->GetSettingsData(), (std::vector<uint8_t>{9, 8}));
    EXPECT_EQ(t->SetSettingsData({}), 0);
    EXPECT_EQ(t->GetRecord().settingsHandle, nullptr);
    EXPECT_TRUE(t->GetSettingsData().empty());
}

// A part of the span: start 0.25 and end 0.75 turn part 50 of 100 into
// 50000 of 100000; start 0 and end 1 change nothing.
TEST_F(VideoTransitionTest, StartAndEndMapThePart)
{
    struct Case {
        float start, end;
        int32_t part, total;
        std::string wantPart, wantTotal;
    };
    for (const Case& c : {Case{0.25f, 0.75f, 50, 100, "50000", "100000"}, Case{0.0f, 1.0f, 50, 100, "50", "100"},
                          Case{0.0f, 0.5f, 3000, 4000, "1500", "4000"}}) {
        SCOPED_TRACE(c.wantPart);
        auto t = Transition();
        ClearCalls();
        BE::TransitionSettings s;
        s.start = c.start;
        s.end = c.end;
        EXPECT_EQ(RenderOnce(*t, s, c.part, c.total), 0);
        auto calls = Calls("0");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Get("part"), c.wantPart);
        EXPECT_EQ(calls[0].Get("total"), c.wantTotal);
    }
}

// The sources are swapped when reverse and source order differ.
TEST_F(VideoTransitionTest, ReverseAgainstSourceOrderSwapsTheSources)
{
    struct Case {
        uint8_t reverse, order;
        std::string firstWidth;
    };
    for (const Case& c : {Case{1, 0, "6"}, Case{1, 1, "8"}, Case{0, 0, "8"}, Case{0, 1, "6"}}) {
        auto t = Transition();
        ClearCalls();
        BE::TransitionSettings s;
        s.reverse = c.reverse;
        s.sourceOrder = c.order;
        // A swapped first source is 6 wide; the destination stays 8.
        (void)t->Render(s, Frame(8, 4), Frame(6, 4), Frame(6, 4), {}, {}, 1, 2, qelmediatypes::kTime_Zero, kPAL, 4);
        auto calls = Calls("0");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Get("w1"), c.firstWidth) << int(c.reverse) << int(c.order);
        EXPECT_EQ(calls[0].Get("rev"), std::to_string(c.reverse));
    }
}

// Points come from the first frame's size, the centre is its half; a field
// destination halves the y values.
TEST_F(VideoTransitionTest, PointsAndCentreFromTheFirstFrame)
{
    for (auto [field, p1y, cy] : {std::tuple{0, "120", "240"}, std::tuple{1, "60", "120"}}) {
        auto t = Transition();
        ClearCalls();
        BE::TransitionSettings s;
        s.point1 = {0.5f, 0.25f};
        EXPECT_EQ(RenderOnce(*t, s, 1, 2, 720, 480, field), 0);
        auto calls = Calls("0");
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0].Get("p1x"), "360");
        EXPECT_EQ(calls[0].Get("p1y"), p1y);
        EXPECT_EQ(calls[0].Get("cx"), "360");
        EXPECT_EQ(calls[0].Get("cy"), cy);
    }
}

// Anti-aliasing values map to the smoothing levels; after a render the
// record holds no frame or time, and the call's callback ID is gone.
TEST_F(VideoTransitionTest, AntiAliasingLevelsAndACleanRecordAfterRender)
{
    auto t = Transition();
    for (auto [value, level] :
         {std::pair{0, 0}, std::pair{1, 0}, std::pair{2, 2}, std::pair{3, 4}, std::pair{4, 8}, std::pair{9, 8}}) {
        BE::TransitionSettings s;
        s.antiAliasing = value;
        ClearCalls();
        EXPECT_EQ(RenderOnce(*t, s, 1, 2), 0);
        EXPECT_EQ(t->GetAntiAliasLevel(), level) << value;
    }
    const TransitionRecord& r = t->GetRecord();
    EXPECT_EQ(r.source1, nullptr);
    EXPECT_EQ(r.source2, nullptr);
    EXPECT_EQ(r.destination, nullptr);
    EXPECT_EQ(r.timeRecord, nullptr);
    EXPECT_NE(r.callbackDataID, 0);
    EXPECT_FALSE(Zq::GetRefFromCallbackInstanceID(r.callbackDataID));
}

// Selector 5 goes once at destruction for a non-zero private value, never
// for 0; a clone has its own settings, instance and ID, and no private
// value.
TEST_F(VideoTransitionTest, ClonesAndTheReleaseOfPrivateData)
{
    {
        auto t = Transition();
        ClearCalls();
        t = nullptr;
        EXPECT_TRUE(Calls("5").empty());
    }
    auto t = Transition();
    Script("0 pdata=77\n");
    ASSERT_EQ(t->SetSettingsData({1, 2, 3}), 0);
    ASSERT_EQ(
        RenderOnce(*t,
                   BE::TransitionSettings{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, 0, 1, 0, 0, 0, 0, {}, 1, {1, 2, 3}},
                   1, 2),
        0);
    EXPECT_EQ(t->GetRecord().pluginData, 77);
    auto cloneFace = t->Clone();
    auto clone = QDR::QueryInterfaceRef<Zq::VideoTransition>(cloneFace);
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->GetRecord().pluginData, 0);
    EXPECT_NE(clone->GetInstanceNumber(), t->GetInstanceNumber());
    EXPECT_EQ(clone->GetRecord().instanceNumber, clone->GetInstanceNumber());
    EXPECT_NE(clone->GetRecord().instanceID, t->GetRecord().instanceID);
    EXPECT_EQ(clone->GetSettingsData(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_NE(clone->GetRecord().settingsHandle, t->GetRecord().settingsHandle);
    ASSERT_EQ(clone->SetSettingsData({}), 0);
    EXPECT_EQ(t->GetSettingsData(), (std::vector<uint8_t>{1, 2, 3}));
    ClearCalls();
    clone = nullptr;
    cloneFace = nullptr;
    EXPECT_TRUE(Calls("5").empty());
    t = nullptr;
    auto released = Calls("5");
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].Get("pdata"), "77");
}

// The dialog runs on a scratch record with blank previews (no clips): the
// plug-in's new settings handle is kept when it accepts; the frame
// callback serves it frames meanwhile.
TEST_F(VideoTransitionTest, SetupKeepsTheNewSettingsWhenAccepted)
{
    auto sequence = BE::SequenceFactory::CreateSequence(u"Setup", kPAL, BE::FrameRect(0, 0, 32, 24),
                                                        qelmediatypes::kPixelAspectRatio_Square, 0,
                                                        qelmediatypes::kFrameRate_Audio48000, 1, {}, {}, true);
    for (auto [answer, expected, kept] : {std::tuple{0, 0, true}, std::tuple{1, int32_t(0xA00F0007), false}}) {
        auto t = Transition();
        t->SetSequence(sequence);
        Script("1 settings=12 cb=0,0 result=" + std::to_string(answer) + "\n");
        ClearCalls();
        const auto start = qelmediatypes::TickTime(int64_t(10), kPAL);
        EXPECT_EQ(t->RunSetup(start, start, qelmediatypes::TickTime(int64_t(20), kPAL), kPAL, {}, {}, sequence),
                  expected);
        auto calls = Calls("1");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Get("src1"), "1");
        EXPECT_EQ(calls[0].Get("total"), "20");
        EXPECT_EQ(calls[0].Get("part"), "10");
        EXPECT_EQ(t->GetSettingsData().size(), kept ? 12u : 0u);
        EXPECT_EQ(t->GetRecord().source1, nullptr);
    }
}

// The factory makes transitions by match name; an empty name is refused
// before any search.
TEST_F(VideoTransitionTest, FactoryMakesTransitionsByName)
{
    auto module = Module("options");
    module->GetPlugin()->SetMatchName(QDR::ImmutableString("Fixture Options"));
    mFactory->ModuleLoaded(QDR::InterfaceRef<Zq::IPluginModule>(static_cast<Zq::IPluginModule*>(module.Get())));
    auto made = mFactory->CreateVideoTransition(module->GetMatchName());
    ASSERT_TRUE(made);
    EXPECT_EQ(QDR::QueryInterfaceRef<BE::ITransition>(made)->GetMatchName(), module->GetMatchName());
    EXPECT_FALSE(mFactory->CreateVideoTransition(QDR::ImmutableString("No Such Transition")));
    EXPECT_ANY_THROW(mFactory->CreateVideoTransition(QDR::ImmutableString("")));
}

} // namespace

namespace {

// The dialog's previews through the frame renderer: test-importer clips in
// a sequence, the current time before the transition's start.
class VideoTransitionClipTest : public rendertest::RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        ::setenv("CWLEFFECT_LOG", (fs::path(mDir) / "transition.log").c_str(), 1);
        ::unsetenv("CWLEFFECT_SCRIPT");
        Zq::PlugLoader::Initialize();
        Zq::EffectHost::Initialize();
    }
    void TearDown() override
    {
        Zq::EffectHost::Shutdown();
        Zq::PlugLoader::Shutdown();
        ::unsetenv("CWLEFFECT_LOG");
        RenderTest::TearDown();
    }
};

// Before the start the first preview is the frame at the start and the
// second the frame after it.
TEST_F(VideoTransitionClipTest, PreviewsComeFromTheClipsAroundTheStart)
{
    auto seq = SequenceOf(OpenClip(Clip("width=32\nheight=32\nrate=25/1\nframes=40\n")), 32, 32, kPAL);
    ASSERT_TRUE(seq);
    auto item = FirstClipItem(seq);
    ASSERT_TRUE(item);
    auto factory = Zq::GetVideoTransitionFactory();
    auto impl = Zq::CreatePluginForFile(
        zereviz::utility::UTF8to16((fs::path(CWLEFFECT_FIXTURE_DIR) / "cutwelltransition_plain.klx").string()));
    QDR::InterfaceRef<Zq::IPluginModule> out;
    factory->CreateModule(out, QDR::InterfaceRef<Zq::IPlugin>(static_cast<Zq::IPlugin*>(impl.Get())));
    auto module = QDR::QueryInterfaceRef<Zq::IVideoTransitionModule>(out);
    auto t = QDR::QueryInterfaceRef<Zq::VideoTransition>(factory->CreateVideoTransitionFromModule(module));
    ASSERT_TRUE(t);
    t->SetSequence(seq);
    const auto start = qelmediatypes::TickTime(int64_t(5), kPAL);
    const auto current = qelmediatypes::TickTime(int64_t(2), kPAL);
    BE::ObjectRef clip(static_cast<QDR::QDRUnknown*>(item.Get()));
    EXPECT_EQ(t->RunSetup(start, current, qelmediatypes::TickTime(int64_t(10), kPAL), kPAL, clip, clip, seq), 0);
    std::ifstream in(fs::path(mDir) / "transition.log");
    std::string setup;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("sel=1 ", 0) == 0)
            setup = line;
    ASSERT_FALSE(setup.empty());
    auto word = [&](const std::string& key) {
        auto at = setup.find(" " + key + "=");
        return at == std::string::npos ? std::string() : setup.substr(at + key.size() + 2, 8);
    };
    // Frame n is B = n, G = 0, R = 0x40, A = 0xFF: the word 0xFF4000nn.
    EXPECT_EQ(word("s1px"), "ff400005");
    EXPECT_EQ(word("s2px"), "ff400006");
}

} // namespace

namespace {

// During a render the plug-in asks for frames of the two clips: each comes
// from its clip in the transition's sequence, at the render's time plus
// the asked frame.
TEST_F(VideoTransitionClipTest, RenderServesTheClipsFrames)
{
    auto seq = SequenceOf(OpenClip(Clip("width=16\nheight=8\nrate=25/1\nframes=40\n")), 16, 8, kPAL);
    ASSERT_TRUE(seq);
    auto item = FirstClipItem(seq);
    ASSERT_TRUE(item);
    std::ofstream(fs::path(mDir) / "transition.script") << "0 cb=3,1\n";
    ::setenv("CWLEFFECT_SCRIPT", (fs::path(mDir) / "transition.script").c_str(), 1);
    auto factory = Zq::GetVideoTransitionFactory();
    auto impl = Zq::CreatePluginForFile(
        zereviz::utility::UTF8to16((fs::path(CWLEFFECT_FIXTURE_DIR) / "cutwelltransition_plain.klx").string()));
    QDR::InterfaceRef<Zq::IPluginModule> out;
    factory->CreateModule(out, QDR::InterfaceRef<Zq::IPlugin>(static_cast<Zq::IPlugin*>(impl.Get())));
    auto module = QDR::QueryInterfaceRef<Zq::IVideoTransitionModule>(out);
    auto t = QDR::QueryInterfaceRef<Zq::VideoTransition>(factory->CreateVideoTransitionFromModule(module));
    ASSERT_TRUE(t);
    t->SetSequence(seq);
    auto frame = [] {
        FrameRef f;
        EXPECT_EQ(FK::CreateVideoFrame(f, Kvx::kPixelFormat_BGRA_4444_8u, 16, 8,
                                       qelmediatypes::kPixelAspectRatio_Square, true, true),
                  0);
        return f;
    };
    FrameRef destination = frame();
    BE::ObjectRef clip(static_cast<QDR::QDRUnknown*>(item.Get()));
    BE::TransitionSettings settings;
    EXPECT_EQ(t->Render(settings, frame(), frame(), destination, clip, clip, 1, 2,
                        qelmediatypes::TickTime(int64_t(4), kPAL), kPAL, 4),
              0);
    std::ifstream in(fs::path(mDir) / "transition.log");
    std::string render;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("sel=0 ", 0) == 0)
            render = line;
    EXPECT_NE(render.find(" cbres=0"), std::string::npos) << render;
    // The frame 4 + 3 of the clip landed in the destination.
    EXPECT_EQ(rendertest::PixelOf(destination, 5, 3).b, 7);
    ::unsetenv("CWLEFFECT_SCRIPT");
}

} // namespace
