// Legacy transitions: the record's construction values and direction
// masks, the module's entry call and PiPL answers, the caches asked once,
// the render passes with the decorated pass and the frame callback, the
// settings dialog and the module factory, through the recording "xEffect"
// fixtures.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "FrameKit/FrameKit.h"
#include "Kvx/MediaTypes.h"
#include "QDR/Exceptions.h"
#include "effecthost/EffectHost.h"
#include "effecthost/VideoTransitionModule.h"
#include "plugloader/CallbackInstanceID.h"
#include "plugloader/MetaPlugin.h"
#include "plugloader/PlugLoader.h"
#include "plugloader/Plugin.h"
#include "qelcore/Debug.h"
#include "tests/TestSupport.h"
#include "zq/EffectType.h"

namespace {

using namespace fxtest;
using Zq::VideoTransitionModule;
using Zq::VideoTransitionModuleRef;
using FrameRef = FK::VideoFrameRef;

const qelmediatypes::FrameRate kNTSC(30000.0 / 1001.0);

class TransitionTest : public HostTest {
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
        VideoTransitionModule::SetStressTest(Zq::ModuleStressTester::kStress_None, 0);
        zereviz::debug::SetAssertAnswer(zereviz::debug::kAssertAnswerContinue);
        mFactory = nullptr;
        HostTest::TearDown();
        ::unsetenv("CWLEFFECT_LOG");
        ::unsetenv("CWLEFFECT_SCRIPT");
    }
    static fs::path Fixture(const std::string& variant)
    {
        return fs::path(CWLEFFECT_FIXTURE_DIR) / ("cutwelltransition_" + variant + ".klx");
    }
    static QDR::InterfaceRef<Zq::IPlugin> PluginFor(const fs::path& path)
    {
        auto impl = Zq::CreatePluginForFile(U(path.string()));
        return QDR::InterfaceRef<Zq::IPlugin>(static_cast<Zq::IPlugin*>(impl.Get()));
    }
    VideoTransitionModuleRef Load(const std::string& variant = "plain", uint32_t* status = nullptr)
    {
        QDR::InterfaceRef<Zq::IPluginModule> out;
        uint32_t s = 99;
        mFactory->LoadModule(out, PluginFor(Fixture(variant)), 0, &s);
        if (status)
            *status = s;
        return QDR::QueryInterfaceRef<VideoTransitionModule>(out);
    }
    void Script(const std::string& text) { std::ofstream(mHome / "transition.script") << text; }
    std::vector<LogLine> Calls() const { return ReadLogFile(mHome / "transition.log"); }
    int Count(const std::string& selector) const
    {
        int n = 0;
        for (const auto& c : Calls())
            n += c.Get("sel") == selector;
        return n;
    }
    void ClearCalls()
    {
        std::error_code ignored;
        fs::remove(mHome / "transition.log", ignored);
    }
    static TransitionRecord Record()
    {
        TransitionRecord r;
        Zq::InitTransitionRecord(r, 7);
        return r;
    }
    // An 8-bit BGRA frame filled with one pixel value.
    static FrameRef Frame(int32_t w, int32_t h, uint32_t pixel, qelmediatypes::FieldType field = 0,
                          qelmediatypes::PixelFormat format = Kvx::kPixelFormat_BGRA_4444_8u,
                          qelmediatypes::PixelAspectRatio par = qelmediatypes::kPixelAspectRatio_Square)
    {
        FrameRef f;
        EXPECT_EQ(FK::CreateVideoFrame(f, format, w, h, par, true, true), 0);
        f->SetFieldType(field);
        if (format == Kvx::kPixelFormat_BGRA_4444_8u)
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    std::memcpy(Pixel(f, x, y), &pixel, 4);
        return f;
    }
    static uint8_t* Pixel(const FrameRef& f, int32_t x, int32_t y)
    {
        return static_cast<uint8_t*>(f->GetPixels()) + ptrdiff_t(y) * f->GetRowBytes() + x * 4;
    }
    static uint32_t PixelValue(const FrameRef& f, int32_t x, int32_t y)
    {
        uint32_t v;
        std::memcpy(&v, Pixel(f, x, y), 4);
        return v;
    }
    static std::string Hex(uint32_t v)
    {
        char b[16];
        std::snprintf(b, sizeof(b), "%x", v);
        return b;
    }

    QDR::InterfaceRef<Zq::VideoTransitionFactory> mFactory;
};

// A new record: version 11, "badf", the instance number, no handles, the
// process's suites and image routines, the host's frame callback.
TEST_F(TransitionTest, NewRecordHoldsTheConstructionValues)
{
    TransitionRecord r;
    std::memset(&r, 0xCD, sizeof(r));
    Zq::InitTransitionRecord(r, 42);
    EXPECT_EQ(r.version, 11);
    EXPECT_EQ(std::memcmp(&r.pixelFormat, "badf", 4), 0);
    EXPECT_EQ(r.instanceNumber, 42);
    EXPECT_EQ(r.settingsHandle, nullptr);
    EXPECT_EQ(r.source1, nullptr);
    EXPECT_EQ(r.source2, nullptr);
    EXPECT_EQ(r.destination, nullptr);
    EXPECT_EQ(r.timeRecord, nullptr);
    EXPECT_EQ(r.pluginData, 0);
    EXPECT_EQ(r.instanceID, 0);
    EXPECT_EQ(r.suites, Zq::GetPluginSuitePtr());
    EXPECT_EQ(r.bottleneck, Zq::GetBottleneckSuitePtr());
    EXPECT_EQ(r.frameCallback, &VideoTransitionModule::FrameCallback);
}

// Lists and masks carry the same eight single-bit directions.
TEST_F(TransitionTest, DirectionListsAndMasks)
{
    EXPECT_EQ(Zq::DirectionListToMask({3, 2, 8, 0, 128}), 0x8A);
    EXPECT_EQ(Zq::DirectionMaskToList(0x8A), (Zq::DirectionList{2, 8, 128}));
    EXPECT_EQ(Zq::DirectionMaskToList(0), Zq::DirectionList{});
}

// A file exporting "xEffect" is one module (status 2); the cache query
// goes without a record and only decides the flag.
TEST_F(TransitionTest, RecognitionAndCacheQuery)
{
    uint32_t status = 0;
    auto module = Load("plain", &status);
    ASSERT_TRUE(module);
    EXPECT_EQ(status, Zq::kPluginRecognized);
    EXPECT_EQ(N(module->GetDisplayName()), "Cutwell Video Transition");
    EXPECT_EQ(module->GetMediaType(), Kvx::kMediaType_Video);
    QDR::InterfaceRef<Zq::IPluginModule> none;
    uint32_t other = 99;
    mFactory->LoadModule(none, PluginFor(fs::path(PLUGLOADER_FIXTURE_DIR) / "plugloader_fixture_plain.klx"), 0, &other);
    EXPECT_EQ(other, Zq::kPluginNotRecognized);
    QDR::RegistryKey key;
    for (auto [answer, cacheable] : {std::pair{2, false}, std::pair{0, true}}) {
        ClearCalls();
        Script("8 result=" + std::to_string(answer) + "\n");
        bool stored = !cacheable;
        EXPECT_EQ(module->WriteToCache(key, &stored), 0x20070000);
        EXPECT_EQ(stored, cacheable);
        ASSERT_EQ(Calls().size(), 1u);
        EXPECT_EQ(Calls()[0].Get("rec"), "0");
    }
    EXPECT_EQ(module->ReadFromCache(key), 0x20070000);
}

// Selector 7 is the only one before which "badf" is not stamped; a C++
// exception goes through the loader's filter; the stress hook answers
// without the plug-in; an unbound module answers -1.
TEST_F(TransitionTest, EntryCallMarkerGuardAndHook)
{
    auto module = Load();
    ASSERT_TRUE(module);
    for (int32_t selector : {0, 1, 5, 6, 7}) {
        SCOPED_TRACE(selector);
        ClearCalls();
        TransitionRecord r = Record();
        r.pixelFormat = 0x11111111;
        (void)module->CallEntry(selector, &r);
        ASSERT_EQ(Calls().size(), 1u);
        EXPECT_EQ(Calls()[0].Get("fmt"), selector == 7 ? "11111111" : "66646162");
    }
    Script("1 throw=1\n");
    TransitionRecord r = Record();
    EXPECT_EQ(module->CallEntry(1, &r), -1);
    zereviz::debug::SetAssertAnswer(zereviz::debug::kAssertAnswerDebug);
    EXPECT_THROW(module->CallEntry(1, &r), std::runtime_error);
    ClearCalls();
    VideoTransitionModule::SetStressTest(Zq::ModuleStressTester::kStress_OnValue, 6);
    EXPECT_EQ(module->CallEntry(6, &r), -1);
    EXPECT_TRUE(Calls().empty());
    VideoTransitionModule::SetStressTest(Zq::ModuleStressTester::kStress_None, 0);
    EXPECT_EQ(VideoTransitionModule::Make()->CallEntry(0, &r), -1);
}

// The selector-7 enumeration, once per module; a null record before it
// gives and keeps nothing; it ends at 0 without a new code, and after 256.
TEST_F(TransitionTest, PixelFormatEnumeration)
{
    const uint32_t bgra = FK::BEToSDKPixelFormat(Kvx::kPixelFormat_BGRA_4444_8u);
    const uint32_t vuya = FK::BEToSDKPixelFormat(Kvx::kPixelFormat_VUYA_4444_8u);
    const uint32_t bgra16 = FK::BEToSDKPixelFormat(Kvx::kPixelFormat_BGRA_4444_16u);
    std::string alternating;
    for (int i = 0; i < 300; ++i)
        alternating += (i ? "," : "") + Hex(i % 2 ? bgra : vuya);
    struct Case {
        std::string script;
        size_t formats, calls;
    };
    const Case cases[] = {
        {"7 formats=" + Hex(vuya) + "," + Hex(bgra16) + "," + Hex(bgra) + " end=1", 3, 4},
        {"7 result=0", 1, 1}, // "badf" left at index 0: BGRA 8-bit
        {"7 formats=" + Hex(vuya) + " end=0", 1, 2},
        {"7 formats=" + alternating, 256, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.substr(0, 30));
        auto module = Load();
        Script(c.script + "\n");
        ClearCalls();
        Zq::PixelFormatList nothing;
        module->GetPixelFormats(nullptr, nothing);
        EXPECT_TRUE(nothing.empty());
        EXPECT_TRUE(Calls().empty());
        TransitionRecord r = Record();
        r.pixelFormat = 0;
        r.pixelFormatIndex = 9;
        Zq::PixelFormatList list;
        module->GetPixelFormats(&r, list);
        EXPECT_EQ(list.size(), c.formats);
        EXPECT_EQ(Calls().size(), c.calls);
        ASSERT_FALSE(Calls().empty());
        EXPECT_EQ(Calls()[0].Get("idx"), "0");
        EXPECT_EQ(Calls()[0].Get("fmt"), "66646162");
        if (c.formats == 3) {
            EXPECT_EQ(list, (Zq::PixelFormatList{Kvx::kPixelFormat_VUYA_4444_8u, Kvx::kPixelFormat_BGRA_4444_16u,
                                                 Kvx::kPixelFormat_BGRA_4444_8u}));
        }
        if (c.calls == 1) {
            EXPECT_EQ(list, Zq::PixelFormatList{Kvx::kPixelFormat_BGRA_4444_8u});
        }
        ClearCalls();
        Zq::PixelFormatList again;
        module->GetPixelFormats(nullptr, again);
        EXPECT_EQ(again, list);
        EXPECT_TRUE(Calls().empty());
    }
}

// The PiPL's 'pOPT' bytes and 'TEXT' description: a short 'pOPT' reads its
// missing bytes as 0, a length byte past the data is cut to the data, a
// "$$$/" text is localised and three characters are never looked up.
TEST_F(TransitionTest, OptionsAndDescriptionFromThePiPL)
{
    struct Case {
        std::string variant;
        Zq::DirectionList supported, defaults;
        bool bit0, bit1, bit2, bit6, lacks3, border, option10;
        std::string description;
    };
    const Case cases[] = {
        {"plain", {}, {}, false, false, false, false, false, false, false, ""},
        {"options", {1, 4}, {1, 16, 128}, true, true, true, true, true, true, false, "Localised"},
        {"never", {}, {}, false, false, false, false, true, false, false, "abc"},
        {"always", {}, {}, false, false, false, false, true, false, false, "Ten bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        auto module = Load(c.variant);
        ASSERT_TRUE(module);
        EXPECT_EQ(module->GetSupportedDirections(), c.supported);
        EXPECT_EQ(module->GetDefaultDirections(), c.defaults);
        EXPECT_EQ(module->HasOption6Bit0(), c.bit0);
        EXPECT_EQ(module->HasOption6Bit1(), c.bit1);
        EXPECT_EQ(module->HasOption6Bit2(), c.bit2);
        EXPECT_EQ(module->HasOption6Bit6(), c.bit6);
        EXPECT_EQ(module->LacksOption6Bit3(), c.lacks3);
        EXPECT_EQ(module->HasBorder(), c.border);
        EXPECT_EQ(module->HasOption10(), c.option10);
        EXPECT_FALSE(module->HasOption11());
        EXPECT_EQ(N(module->GetDescription()), c.description);
        std::vector<int32_t> params{5};
        EXPECT_FALSE(module->GetAnimatedParams(params)); // no 'aFLT'
        EXPECT_TRUE(params.empty());
    }
}

// Square pixels: 'pOPT' flags decide without selector 6, otherwise its
// answer (bit 14 makes the two bits count); a square ratio asks nothing;
// a border the conversion would change forces square pixels.
TEST_F(TransitionTest, SquarePixelDecisions)
{
    struct Case {
        std::string variant, script;
        double ratio;
        float border;
        bool render, setup;
        int selector6;
    };
    const Case cases[] = {
        {"never", "6 result=3", 0.9, 0.0f, false, false, 0},    {"always", "6 result=0", 0.9, 0.0f, true, true, 0},
        {"plain", "6 result=16386", 0.9, 0.0f, true, false, 1}, // 0x4002
        {"plain", "6 result=3", 0.9, 0.0f, false, false, 1},    {"plain", "6 result=16387", 1.0, 0.0f, false, false, 0},
        {"never", "6 result=0", 0.9, 10.0f, true, true, 0}, // 9 is not 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant + " " + c.script);
        auto module = Load(c.variant);
        Script(c.script + "\n");
        ClearCalls();
        TransitionRecord r = Record();
        bool setup = !c.setup;
        EXPECT_EQ(module->NeedsSquarePixels(&r, c.ratio, 720, c.border, &setup), c.render);
        EXPECT_EQ(setup, c.setup);
        // Decided once.
        (void)module->NeedsSquarePixels(&r, c.ratio, 720, c.border, &setup);
        EXPECT_EQ(Count("6"), c.selector6);
    }
}

// Effect types from the cache, asked twice, come back once each time.
TEST_F(TransitionTest, EffectTypesFromTheCacheDoNotGrow)
{
    auto module = Load();
    Zq::WriteToRegistry(module->GetMatchName(), Zq::EffectTypeList{Zq::GetYUVEffectType()});
    EXPECT_EQ(module->GetEffectTypes().size(), 1u);
    EXPECT_EQ(module->GetEffectTypes().size(), 1u);
}

// An interlaced destination: two passes with doubled parts, the second one
// further on (or back, reversed), times the sample size, with the field
// flags; the record keeps no frame handle or time record afterwards.
TEST_F(TransitionTest, FieldPassesDoubleThePartAndTotal)
{
    struct Case {
        qelmediatypes::FieldType field;
        bool reverse;
        std::vector<int> parts;
        std::vector<std::string> flags;
        int total;
    };
    const Case cases[] = {
        {qelmediatypes::kFieldType_UpperFirst, false, {6, 7}, {"1100", "100"}, 20},
        {qelmediatypes::kFieldType_LowerFirst, true, {14, 13}, {"1200", "200"}, 20},
        {qelmediatypes::kFieldType_Progressive, false, {3}, {"0"}, 10},
        {qelmediatypes::kFieldType_Progressive, true, {7}, {"0"}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.field) * 10 + c.reverse);
        auto module = Load();
        ClearCalls();
        TransitionRecord r = Record();
        r.reverse = c.reverse;
        FrameRef a = Frame(8, 4, 0xFF0000FF), b = Frame(8, 4, 0xFFFF0000), d = Frame(8, 4, 0, c.field);
        Kvx::FrameRect x{0, 0, 8, 4};
        EXPECT_EQ(module->Render(&r, a, b, d, 0.0f, 0, 0, &x, 3, 10, kNTSC), 0);
        auto calls = Calls();
        ASSERT_EQ(calls.size(), c.parts.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].Get("part"), std::to_string(c.parts[i] * 1001));
            EXPECT_EQ(calls[i].Get("total"), std::to_string(c.total * 1001));
            EXPECT_EQ(calls[i].Get("flags"), c.flags[i]);
            EXPECT_EQ(calls[i].Get("trval"), std::to_string(c.parts[i] * 1001));
            EXPECT_EQ(calls[i].Get("dsth"), c.field ? "2" : "4");
        }
        EXPECT_EQ(r.source1, nullptr);
        EXPECT_EQ(r.source2, nullptr);
        EXPECT_EQ(r.destination, nullptr);
        EXPECT_EQ(r.timeRecord, nullptr);
    }
}

// Plain and decorated passes: selector 0 once without border and
// smoothing, twice with a border when the first answer is 0, once (and a
// failure) when it is not; the first pass's failure skips the second field.
TEST_F(TransitionTest, DecoratedPassCallsThePluginTwice)
{
    struct Case {
        float border;
        int32_t antiAlias;
        std::string script;
        qelmediatypes::FieldType field;
        int32_t result;
        int calls;
    };
    const Case cases[] = {
        {0.0f, 0, "", 0, 0, 1},
        {2.0f, 0, "", 0, 0, 2},
        {0.0f, 4, "", 0, 0, 2},
        {2.0f, 0, "0 result=1", 0, -1, 1},
        {0.0f, 0, "0 result=1", qelmediatypes::kFieldType_UpperFirst, -1, 1},
        {2.0f, 0, "", qelmediatypes::kFieldType_UpperFirst, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.border) + " " + std::to_string(c.antiAlias) + " " + c.script);
        auto module = Load();
        Script(c.script + "\n");
        ClearCalls();
        TransitionRecord r = Record();
        FrameRef a = Frame(8, 4, 0xFF0000FF), b = Frame(8, 4, 0xFFFF0000), d = Frame(8, 4, 0, c.field);
        Kvx::FrameRect x{0, 0, 8, 4};
        EXPECT_EQ(module->Render(&r, a, b, d, c.border, 0, c.antiAlias, &x, 1, 2, kNTSC), c.result);
        EXPECT_EQ(Count("0"), c.calls);
    }
}

// The decorated pass through a wipe: the first call sees the first source
// opaque and the second transparent, the sources get their alpha back, and
// the border is painted on both sides of the edge in the border colour.
TEST_F(TransitionTest, DecoratedPassPaintsTheBorderAlongTheWipe)
{
    auto module = Load();
    Script("0 wipe=1\n");
    TransitionRecord r = Record();
    // Half-transparent sources, so the forced alpha shows.
    FrameRef a = Frame(16, 4, 0x800000FF), b = Frame(16, 4, 0x80FF0000), d = Frame(16, 4, 0);
    Kvx::FrameRect x{0, 0, 16, 4};
    // Colour 0x00FF00 as red, green, blue from the low byte: green.
    EXPECT_EQ(module->Render(&r, a, b, d, 2.0f, 0x00FF00, 0, &x, 8, 16, kNTSC), 0);
    EXPECT_EQ(Count("0"), 2);
    const uint32_t green = 0xFF00FF00; // B, G, R, A in memory
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t px = 0; px < 16; ++px) {
            const uint32_t want = px == 7 || px == 8 ? green : px < 8 ? 0x800000FF : 0x80FF0000;
            EXPECT_EQ(PixelValue(d, px, y), want) << px << "," << y;
        }
        EXPECT_EQ(PixelValue(a, 0, y), 0x800000FFu);
        EXPECT_EQ(PixelValue(b, 15, y), 0x80FF0000u);
    }
}

// Anti-aliasing above 255 smooths 255 times, not its low byte's number.
TEST_F(TransitionTest, AntiAliasingIsLimitedTo255Passes)
{
    auto render = [&](int32_t antiAlias) {
        auto module = Load();
        Script("0 wipe=1\n");
        TransitionRecord r = Record();
        FrameRef a = Frame(24, 6, 0xFF0000FF), b = Frame(24, 6, 0xFFFF0000), d = Frame(24, 6, 0);
        Kvx::FrameRect x{0, 0, 24, 6};
        EXPECT_EQ(module->Render(&r, a, b, d, 0.0f, 0, antiAlias, &x, 12, 24, kNTSC), 0);
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t px = 0; px < 24; ++px)
                pixels.push_back(PixelValue(d, px, y));
        return pixels;
    };
    const auto at300 = render(300);
    EXPECT_EQ(at300, render(255));
    EXPECT_NE(at300, render(300 & 0xFF));
}

// A decorated pass whose working copies cannot be made (a format outside
// the decoration's table) fails without calling the plug-in.
TEST_F(TransitionTest, DecoratedPassOnAnUnsupportedFormatFails)
{
    auto module = Load();
    ClearCalls();
    TransitionRecord r = Record();
    const auto argb = Kvx::kPixelFormat_ARGB_4444_8u;
    FrameRef a = Frame(8, 4, 0, 0, argb), b = Frame(8, 4, 0, 0, argb), d = Frame(8, 4, 0, 0, argb);
    Kvx::FrameRect x{0, 0, 8, 4};
    EXPECT_EQ(module->Render(&r, a, b, d, 3.0f, 0, 0, &x, 1, 2, kNTSC), -1);
    EXPECT_EQ(Count("0"), 0);
    EXPECT_EQ(r.source1, nullptr);
    EXPECT_EQ(r.destination, nullptr);
}

// Square-pixel copies: a 720-wide frame at 0.9 is rendered 648 wide with
// its points scaled, and the result comes back at 720.
TEST_F(TransitionTest, SquarePathRendersOnScaledCopies)
{
    auto module = Load("always");
    ClearCalls();
    TransitionRecord r = Record();
    r.point1x = 360;
    r.centrex = 360;
    const qelmediatypes::PixelAspectRatio ratio(9, 10);
    FrameRef a = Frame(720, 8, 0xFF0000FF, 0, Kvx::kPixelFormat_BGRA_4444_8u, ratio);
    FrameRef b = Frame(720, 8, 0xFFFF0000, 0, Kvx::kPixelFormat_BGRA_4444_8u, ratio);
    FrameRef d = Frame(720, 8, 0, 0, Kvx::kPixelFormat_BGRA_4444_8u, ratio);
    Kvx::FrameRect x{0, 0, 720, 8};
    EXPECT_EQ(module->Render(&r, a, b, d, 0.0f, 0, 0, &x, 1, 2, kNTSC), 0);
    auto calls = Calls();
    ASSERT_EQ(Count("0"), 1);
    const auto& render = calls.back();
    EXPECT_EQ(render.Get("w1"), "648");
    EXPECT_EQ(render.Get("dstw"), "648");
    EXPECT_EQ(render.Get("p1x"), "324");
    EXPECT_EQ(d->GetBounds().Width(), 720);
}

// The frame callback refuses bad arguments before any look-up, and an ID
// that is not registered; during the dialog it serves a frame.
TEST_F(TransitionTest, FrameCallbackChecksItsArguments)
{
    FrameRef target = Frame(4, 4, 0);
    VOviHandle h = FK::NewVOviFromVideoFrame(target);
    const LegacyFrameRect good{0, 0, 4, 4}, empty{0, 0, 0, 4};
    auto data = Zq::TransitionCallbackData::Create(0, {}, {}, {}, {}, qelmediatypes::kTime_Zero, kNTSC, false, false);
    const int id = Zq::CreateUniqueCallbackInstanceID(QDR::QueryInterfaceRef<QDR::QDRUnknown>(data));
    struct Case {
        int32_t frame;
        int16_t source;
        VOviHandle handle;
        const LegacyFrameRect* area;
        int32_t id;
        int16_t result;
    };
    const Case cases[] = {
        {0, 2, h, &good, id, -1},        {-1, 0, h, &good, id, -1},      {0, 0, h, &empty, id, -1},
        {0, 0, h, &good, 0, -1},         {0, 0, nullptr, &good, id, -1}, {0, 0, h, nullptr, id, -1},
        {0, 0, h, &good, id + 1000, -1}, {0, 1, h, &good, id, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoTransitionModule::FrameCallback(c.frame, c.source, c.handle, c.area, c.id), c.result);
    Zq::RemoveIDFromInstanceIDMap(id);
    EXPECT_EQ(VideoTransitionModule::FrameCallback(0, 0, h, &good, id), -1);
    FK::DisposeVOviFromVideoFrame(h);
}

// The settings dialog: selector 1 with a callback ID the plug-in can use,
// gone afterwards; a refusal answers 0xA00F0007.
TEST_F(TransitionTest, SetupRunsTheDialogWithAFrameCallback)
{
    auto module = Load();
    FrameRef dst = Frame(6, 4, 0);
    VOviHandle h = FK::NewVOviFromVideoFrame(dst);
    for (auto [answer, expected] : {std::pair{0, 0}, std::pair{1, int32_t(0xA00F0007)}}) {
        ClearCalls();
        Script("1 cb=0,1 result=" + std::to_string(answer) + "\n");
        TransitionRecord r = Record();
        r.destination = h;
        EXPECT_EQ(module->RunSetup(&r, {}, {}, qelmediatypes::kTime_Zero, kNTSC), expected);
        auto calls = Calls();
        ASSERT_EQ(Count("1"), 1);
        EXPECT_EQ(calls.back().Get("cbres"), "0");
        const int id = std::atoi(calls.back().Get("cbid").c_str());
        EXPECT_NE(id, 0);
        EXPECT_FALSE(Zq::GetRefFromCallbackInstanceID(id));
    }
    FK::DisposeVOviFromVideoFrame(h);
}

// The factory's list: loaded modules in order, appended to the caller's
// list; the first of two modules with one name is found.
TEST_F(TransitionTest, FactoryListsAndFindsModules)
{
    std::vector<VideoTransitionModuleRef> loaded;
    for (const char* variant : {"plain", "options", "plain"}) {
        auto module = Load(variant);
        mFactory->ModuleLoaded(QDR::InterfaceRef<Zq::IPluginModule>(static_cast<Zq::IPluginModule*>(module.Get())));
        loaded.push_back(module);
    }
    std::vector<Zq::IVideoTransitionModuleRef> list(2);
    mFactory->GetModules(list);
    EXPECT_EQ(list.size(), 5u);
    auto found = mFactory->FindModule(loaded[0]->GetMatchName());
    EXPECT_EQ(found.Get_NoThrow(), static_cast<Zq::IVideoTransitionModule*>(loaded[0].Get()));
    EXPECT_FALSE(mFactory->FindModule(QDR::ImmutableString("No Such Transition")));
}

// A scan reaches the transition factory for "xEffect" files and the meta
// plug-in's kind-8 transition (no PiPL: empty texts).
TEST_F(TransitionTest, ScannedAndMetaTransitionsBecomeModules)
{
    fs::copy_file(Fixture("options"), PluginRoot() / "cutwelltransition_options.klx");
    fs::copy_file(fs::path(PLUGLOADER_FIXTURE_DIR) / "plugloader_fixture_meta.klxp",
                  PluginRoot() / "plugloader_fixture_meta.klxp");
    Scan();
    std::vector<Zq::IVideoTransitionModuleRef> list;
    mFactory->GetModules(list);
    std::vector<std::string> titles;
    titles.reserve(list.size());
    for (const auto& m : list)
        titles.push_back(N(m->GetTitle()));
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"", "Fixture Options"}));
}

// Without the host the factory comes and goes: one reference counts 1, its
// release ends the object, and a new one starts empty.
TEST(TransitionFactory, SharedInstanceIsRebuiltEmpty)
{
    using Shared = Zq::VideoTransitionFactory::Shared;
    EXPECT_EQ(Shared::GetCount(), Shared::kNone);
    {
        auto factory = Shared::Get();
        EXPECT_EQ(Shared::GetCount(), 1);
        auto module = VideoTransitionModule::Make();
        factory->ModuleLoaded(QDR::InterfaceRef<Zq::IPluginModule>(static_cast<Zq::IPluginModule*>(module.Get())));
    }
    EXPECT_EQ(Shared::GetCount(), Shared::kNone);
    auto again = Shared::Get();
    std::vector<Zq::IVideoTransitionModuleRef> list;
    again->GetModules(list);
    EXPECT_TRUE(list.empty());
}

} // namespace
