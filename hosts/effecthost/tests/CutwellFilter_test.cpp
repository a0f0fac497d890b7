// The legacy video filter through the recording "xFilter" fixture: its
// record and callback IDs, render (fields, square pixels), the settings
// dialog, settings bytes, clones and disposal, its parameters and the
// packed settings; and, through the render graph, a filter loaded from
// disk rendering a sequence's frames and asking for further frames.
#include <climits>
#include <cfloat>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>

#include "BE/Component.h"
#include "BE/Sequence.h"
#include "FrameKit/FrameKit.h"
#include "Kvx/Keyframe.h"
#include "Kvx/MediaTypes.h"
#include "Memory/Memory.h"
#include "QDR/ClassFactory.h"
#include "QDR/Directory.h"
#include "QDR/RegistryKey.h"
#include "RenderSupport.h"
#include "effecthost/CutwellVideoFilter.h"
#include "effecthost/EffectHost.h"
#include "effecthost/VideoFilterFactory.h"
#include "plugloader/CallbackInstanceID.h"
#include "plugloader/PlugLoader.h"
#include "plugloader/Plugin.h"
#include "plugloader/SDKConversions.h"
#include "qelcore/Debug.h"
#include "tests/TestSupport.h"

namespace {

using namespace fxtest;
using FrameRef = FK::VideoFrameRef;
using qelmediatypes::TickTime;

FrameRef Frame(int32_t w, int32_t h, qelmediatypes::PixelAspectRatio par = qelmediatypes::kPixelAspectRatio_Square)
{
    FrameRef f;
    EXPECT_EQ(FK::CreateVideoFrame(f, Kvx::kPixelFormat_BGRA_4444_8u, w, h, par, true, true), 0);
    return f;
}

Zq::CutwellVideoFilter& Legacy(const BE::IVideoFilterRef& filter)
{
    return *QDR::QueryInterfaceRef<Zq::CutwellVideoFilter>(filter).Get_NoThrow();
}

class CutwellFilterTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ::setenv("CWLFILTER_LOG", (mHome / "filter.log").c_str(), 1);
        ::setenv("CWLFILTER_SCRIPT", (mHome / "filter.script").c_str(), 1);
        StartHost();
    }
    void TearDown() override
    {
        zereviz::debug::SetAssertAnswer(zereviz::debug::kAssertAnswerContinue);
        HostTest::TearDown();
        ::unsetenv("CWLFILTER_LOG");
        ::unsetenv("CWLFILTER_SCRIPT");
    }
    BE::IVideoFilterRef Filter(const std::string& variant = "record")
    {
        auto impl = Zq::CreatePluginForFile(
            U((fs::path(CWLFILTER_FIXTURE_DIR) / ("cutwellfilter_" + variant + ".klx")).string()));
        // The names the loader's scan takes from the PiPL.
        impl->SetMatchName(impl->GetPiPL()->GetMatchName());
        impl->SetTitle(impl->GetPiPL()->GetName());
        QDR::InterfaceRef<Zq::IPluginModule> out;
        uint32_t status = 0;
        Zq::GetCutwellVideoFilterFactory()->LoadModule(
            out, QDR::InterfaceRef<Zq::IPlugin>(static_cast<Zq::IPlugin*>(impl.Get())), 0, &status);
        auto module = QDR::QueryInterfaceRef<Zq::IVideoFilterModule>(out);
        BE::IVideoFilterRef filter;
        if (module)
            module->CreateVideoFilter(filter);
        return filter;
    }
    void Script(const std::string& text) { std::ofstream(mHome / "filter.script") << text; }
    std::vector<LogLine> Calls(const std::string& selector = "") const
    {
        std::vector<LogLine> lines;
        for (const LogLine& line : ReadLogFile(mHome / "filter.log"))
            if (selector.empty() || line.Get("sel") == selector)
                lines.push_back(line);
        return lines;
    }
    void ClearCalls()
    {
        std::error_code ignored;
        fs::remove(mHome / "filter.log", ignored);
    }
    static QDR::Result Render(BE::IVideoFilter& filter, const FrameRef& source, int64_t position, int64_t duration,
                              int32_t fieldType = 0, FrameRef* out = nullptr, const BE::IVideoFilter::Items& items = {})
    {
        BE::RenderParams p;
        p.fieldType = fieldType;
        p.quality = 4;
        FrameRef result;
        const QDR::Result r = filter.RenderFrame(TickTime(), TickTime(), qelmediatypes::kFrameRate_VideoNTSC, position,
                                                 duration, source, {}, {}, &p, items, result);
        if (out)
            *out = result;
        return r;
    }
    static QDR::Result Setup(BE::IVideoFilter& filter, BE::IActionRef* action = nullptr)
    {
        BE::IActionRef a;
        const QDR::Result r = filter.ShowOptionsDialog(TickTime(), TickTime(), Frame(8, 4), {}, 10, {}, a);
        if (action)
            *action = a;
        return r;
    }
    static std::vector<uint8_t> Bytes(BE::IVideoFilter& filter)
    {
        std::vector<uint8_t> out;
        filter.GetSequenceData(out);
        return out;
    }
    const int32_t kSample = Zq::ConvertFrameRateToTDB(qelmediatypes::kFrameRate_VideoNTSC).sampleSize;
};

// Every record carries "badf", version 11 and one instance ID for the
// filter's whole life: 100 renders reuse it, the timeline and callback-data
// IDs of each call are gone after it, and the filter's ID resolves to
// nothing once the filter is destroyed.
TEST_F(CutwellFilterTest, OneInstanceIDForTheFilterAndNoneLeftPerCall)
{
    auto filter = Filter();
    ASSERT_TRUE(filter);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(Render(*filter, Frame(8, 4), i, 200), Zq::kResultRenderDone);
    auto renders = Calls("0");
    ASSERT_EQ(renders.size(), 100u);
    std::set<std::string> ids;
    for (const LogLine& call : renders) {
        EXPECT_EQ(call.Get("fmt"), "66646162");
        EXPECT_EQ(call.Get("ver"), "11");
        ids.insert(call.Get("iid"));
        for (const char* key : {"tl", "cbid"}) {
            const int id = std::atoi(call.Get(key).c_str());
            EXPECT_NE(id, 0);
            EXPECT_FALSE(Zq::GetRefFromCallbackInstanceID(id)) << key;
        }
    }
    ASSERT_EQ(ids.size(), 1u);
    const int id = std::atoi(ids.begin()->c_str());
    EXPECT_EQ(id, Legacy(filter).GetInstanceID());
    EXPECT_TRUE(Zq::GetRefFromCallbackInstanceID(id));
    filter = nullptr;
    EXPECT_FALSE(Zq::GetRefFromCallbackInstanceID(id));
}

// Fields: two calls with the first-of-pair flag on the first, `part`
// doubled (plus 1 on the second field), `total` doubled and saturating;
// the field-interpolating filter renders once whole; a negative position
// renders as 0.
TEST_F(CutwellFilterTest, FieldPassesPartsAndTotals)
{
    const int64_t s = kSample;
    const struct Case {
        std::string variant;
        int32_t field;
        int64_t position, duration;
        std::vector<std::string> flags;
        std::vector<int64_t> parts;
        int64_t total;
    } cases[] = {
        {"record", 0, 7, 30, {"0"}, {7 * s}, 30 * s},
        {"record", 1, 7, 30, {"1100", "100"}, {14 * s, 15 * s}, 60 * s},
        {"record", 2, 7, 30, {"1200", "200"}, {14 * s, 15 * s}, 60 * s},
        {"interpolate", 1, 7, 30, {"0"}, {7 * s}, 30 * s},
        {"record", 0, -5, 30, {"0"}, {0}, 30 * s},
        {"record", 1, 3, 2000000000, {"1100", "100"}, {6 * s, 7 * s}, 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant + " field " + std::to_string(c.field) + " at " + std::to_string(c.position));
        auto filter = Filter(c.variant);
        ClearCalls();
        FrameRef out;
        ASSERT_EQ(Render(*filter, Frame(8, 4), c.position, c.duration, c.field, &out), Zq::kResultRenderDone);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetFieldType(), c.field);
        EXPECT_TRUE(out->IsComplete());
        auto renders = Calls("0");
        ASSERT_EQ(renders.size(), c.flags.size());
        for (size_t i = 0; i < renders.size(); ++i) {
            EXPECT_EQ(renders[i].Get("ff"), c.flags[i]);
            EXPECT_EQ(renders[i].Get("part"), std::to_string(int32_t(c.parts[i])));
            EXPECT_EQ(renders[i].Get("total"), std::to_string(c.total));
            EXPECT_EQ(renders[i].Get("dh"), c.flags[i] == "0" ? "4" : "2");
        }
    }
}

// A frame of ratio 0.9 renders in square working frames (720 wide -> 648)
// and comes back 720 wide when the plug-in asks for square pixels (4
// answered once per instance); 'aFLT' flag 0x10000 decides without 4.
TEST_F(CutwellFilterTest, SquarePixelWorkingFrames)
{
    const qelmediatypes::PixelAspectRatio ratio(9, 10);
    Script("4 result=3\n");
    auto filter = Filter();
    FrameRef out;
    ASSERT_EQ(Render(*filter, Frame(720, 4, ratio), 0, 10, 0, &out), Zq::kResultRenderDone);
    ASSERT_EQ(Render(*filter, Frame(720, 4, ratio), 1, 10), Zq::kResultRenderDone);
    EXPECT_EQ(Calls("4").size(), 1u);
    auto renders = Calls("0");
    ASSERT_EQ(renders.size(), 2u);
    EXPECT_EQ(renders[0].Get("sw"), "648");
    EXPECT_EQ(renders[0].Get("dw"), "648");
    EXPECT_EQ(out->GetBounds().right, 720);
    EXPECT_TRUE(filter->WantsSquarePixels());

    ClearCalls();
    auto never = Filter("never");
    ASSERT_EQ(Render(*never, Frame(720, 4, ratio), 0, 10), Zq::kResultRenderDone);
    EXPECT_TRUE(Calls("4").empty());
    EXPECT_EQ(Calls("0").at(0).Get("sw"), "720");
    EXPECT_FALSE(never->WantsSquarePixels());
}

// The first dialog sends 5 then 1, later ones only 1; an accepted dialog's
// handle becomes the settings, a refused one leaves them and answers
// 0xA00F0007; an exception answers 0xA00F0007 when the loader's filter
// runs its handler and 0xA00702BC when it lets it go on.
TEST_F(CutwellFilterTest, SettingsDialog)
{
    auto filter = Filter();
    Script("5 settings=0102\n1 settings=0304\n");
    EXPECT_EQ(Setup(*filter), 0);
    EXPECT_EQ(Calls().size(), 3u); // 4, 5, 1
    EXPECT_EQ(Calls("5").size(), 1u);
    EXPECT_EQ(Calls("1").at(0).Get("sbytes"), "0102");
    EXPECT_EQ(Bytes(*filter), (std::vector<uint8_t>{3, 4}));
    EXPECT_TRUE(filter->HasNoDialogRequest());

    const struct {
        std::string script;
        bool handler;
        QDR::Result result;
    } cases[] = {
        {"1 result=1 settings=0909\n", true, Zq::kResultSetupCancelled},
        {"1 throw=1\n", true, Zq::kResultSetupCancelled},
        {"1 throw=1\n", false, Zq::kResultSetupFailed},
        {"1 settings=0506\n", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        ClearCalls();
        Script(c.script);
        zereviz::debug::SetAssertAnswer(c.handler ? zereviz::debug::kAssertAnswerContinue
                                                  : zereviz::debug::kAssertAnswerDebug);
        EXPECT_EQ(Setup(*filter), c.result);
        EXPECT_TRUE(Calls("5").empty());
        EXPECT_EQ(Calls("1").size(), 1u);
        EXPECT_EQ(Bytes(*filter),
                  (std::vector<uint8_t>{uint8_t(c.result == 0 ? 5 : 3), uint8_t(c.result == 0 ? 6 : 4)}));
    }
}

// Settings bytes in and out; the settings question asks selector 8 and
// counts a handle of size 0 as none.
TEST_F(CutwellFilterTest, SettingsBytesAndTheSettingsQuestion)
{
    auto filter = Filter();
    std::vector<uint8_t> out{9};
    EXPECT_EQ(filter->GetSequenceData(out), -1);
    EXPECT_EQ(out, std::vector<uint8_t>{9});
    EXPECT_FALSE(filter->HasOptionsDialog());
    EXPECT_EQ(filter->SetSequenceData({}), -1);
    ASSERT_EQ(filter->SetSequenceData({1, 2, 3}), 0);
    EXPECT_EQ(Bytes(*filter), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(filter->HasOptionsDialog());
    Script("8 result=3\n");
    EXPECT_FALSE(filter->HasOptionsDialog());
    EXPECT_EQ(Calls("8").size(), 3u);
}

// The plug-in's private value: kept from render, not given to a clone,
// released with selector 3 at destruction only when it is not 0; a clone
// has its own instance number and its own copy of the settings.
TEST_F(CutwellFilterTest, ClonesAndThePluginsPrivateValue)
{
    auto filter = Filter();
    ASSERT_EQ(filter->SetSequenceData({7, 8}), 0);
    Script("0 pdata=77\n");
    ASSERT_EQ(Render(*filter, Frame(8, 4), 0, 10), Zq::kResultRenderDone);
    EXPECT_EQ(Legacy(filter).GetPluginData(), 77);
    auto clone = filter->Clone();
    ASSERT_TRUE(clone);
    EXPECT_NE(clone->GetInstanceNumber(), filter->GetInstanceNumber());
    EXPECT_EQ(Bytes(*clone), (std::vector<uint8_t>{7, 8}));
    EXPECT_NE(Legacy(clone).GetSettingsHandle(), Legacy(filter).GetSettingsHandle());
    EXPECT_EQ(Legacy(clone).GetPluginData(), 0);
    Script("");
    ClearCalls();
    ASSERT_EQ(Render(*clone, Frame(8, 4), 0, 10), Zq::kResultRenderDone);
    EXPECT_EQ(Calls("0").at(0).Get("pdata"), "0");
    EXPECT_NE(Calls("0").at(0).Get("iid"), std::to_string(Legacy(filter).GetInstanceID()));
    ClearCalls();
    clone = nullptr;
    EXPECT_TRUE(Calls("3").empty());
    filter = nullptr;
    auto disposed = Calls("3");
    ASSERT_EQ(disposed.size(), 1u);
    EXPECT_EQ(disposed[0].Get("pdata"), "77");
    EXPECT_EQ(disposed[0].Get("iid"), "0");
    // A filter that never rendered hears nothing at its end.
    ClearCalls();
    Filter();
    EXPECT_TRUE(Calls().empty());
}

// The frame callback refuses a negative frame without a look-up, and
// answers -1 where no clip gives frames (render without a clip item, setup
// without a setup source).
TEST_F(CutwellFilterTest, FrameCallbackRefusesWhatItCannotServe)
{
    auto filter = Filter();
    Script("0 cb=-1\n1 cb=0\n");
    ASSERT_EQ(Render(*filter, Frame(8, 4), 0, 10), Zq::kResultRenderDone);
    EXPECT_EQ(Calls("0").at(0).Get("cbres"), "-1");
    EXPECT_EQ(Zq::CutwellVideoFilter::FrameCallback(0, nullptr, nullptr, 1), -1);
    Script("0 cb=0\n1 cb=0\n");
    ASSERT_EQ(Render(*filter, Frame(8, 4), 0, 10), Zq::kResultRenderDone);
    EXPECT_EQ(Calls("0").at(1).Get("cbres"), "-1");
    ASSERT_EQ(Setup(*filter), 0);
    EXPECT_EQ(Calls("1").at(0).Get("cbres"), "-1");
}

// The legacy filter's classes are registered: the filter and its
// arbitrary-data value.
TEST_F(CutwellFilterTest, ClassesAreRegistered)
{
    auto made = QDR::CreateClassInstanceRef<BE::IVideoFilter>(Zq::kCutwellVideoFilterClassID);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetFilterKind(), 1);
    EXPECT_THROW(made->GetMatchName(), QDR::NullInterfaceException);
    auto data = QDR::CreateClassInstanceRef<BE::IVideoFilterArbData>(Zq::kCutwellVideoFilterArbitraryDataClassID);
    ASSERT_TRUE(data);
    EXPECT_TRUE(QDR::QueryInterfaceRef<Zq::ICutwellVideoFilterArbitraryDataPrivate>(data));
    EXPECT_EQ(data->CompareValues({1}, {2}), 0);
}

// ---------------------------------------------------------------------------
// Parameters and settings

template <typename T>
T ValueOf(const BE::ValueHolder& h)
{
    auto* k = dynamic_cast<const Kvx::Keyframe<T>*>(h.get());
    EXPECT_TRUE(k) << typeid(T).name();
    return k ? k->GetValue() : T{};
}

// The parameter questions over the PiPL, as one table: five 'aPAR'
// atoms (short with a range, unsigned short with a localised name,
// colour, a group name, int without a range) and a PiPL without 'aFLT'.
TEST_F(CutwellFilterTest, ParameterQuestions)
{
    auto filter = Filter("params");
    ASSERT_EQ(filter->GetParameterCount(), 5);
    std::vector<int32_t> types;
    filter->GetParameterDataTypes(types);
    EXPECT_EQ(types, (std::vector<int32_t>{2, 5, 12, 3}));
    const struct {
        int32_t index;
        int32_t keyframeType;
        uint8_t control;
        std::string name, group;
        bool optionBit;
    } cases[] = {
        {0, 5, 1, "Shift", "", true},   {1, 6, 10, "Amount", "", false}, {2, 8, 10, "Tint", "", false},
        {3, -1, 4, "", "Group", false}, {4, 5, 10, "Count", "", false},  {7, 14, 17, "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(filter->GetParameterValueType(c.index), c.keyframeType);
        EXPECT_EQ(filter->GetParameterControlKind(c.index), c.control);
        EXPECT_EQ(N(filter->GetParameterName(c.index)), c.name);
        EXPECT_EQ(N(filter->GetParameterLabel(c.index)), c.group);
        EXPECT_EQ(filter->CanParameterVaryOverTime(c.index), c.optionBit);
    }
    BE::ValueHolder lo, hi;
    filter->GetParameterValidRange(0, lo, hi);
    EXPECT_EQ(ValueOf<int32_t>(lo), -10);
    EXPECT_EQ(ValueOf<int32_t>(hi), 10);
    filter->GetParameterSliderRange(0, lo, hi);
    EXPECT_EQ(ValueOf<int32_t>(lo), -5);
    EXPECT_EQ(ValueOf<int32_t>(hi), 5);
    filter->GetParameterValidRange(4, lo, hi);
    EXPECT_EQ(ValueOf<int32_t>(lo), INT_MIN);
    EXPECT_EQ(ValueOf<int32_t>(hi), INT_MAX);
    filter->GetParameterValidRange(1, lo, hi);
    EXPECT_EQ(ValueOf<uint32_t>(hi), 4294967295u);
    filter->GetParameterValidRange(2, lo, hi);
    EXPECT_EQ(ValueOf<uint64_t>(hi), UINT64_MAX);

    auto plain = Filter("record");
    EXPECT_EQ(plain->GetParameterCount(), 1);
    EXPECT_EQ(plain->GetParameterValueType(0), 14);
    EXPECT_EQ(plain->GetParameterControlKind(0), 9);
}

// Settings through the render graph's component parameters: defaults
// from selector 5 (asked of a copy), a store as keyframes and a write at
// the same time give the same packed bytes (the colour's top byte 0); a
// layout longer than the handle grows it; a short handle reads 0 past its
// end.
TEST_F(CutwellFilterTest, PackedSettingsRoundTrip)
{
    // -5 (short), 0x1234 (unsigned short), colour 11 22 33 (top byte ff),
    // nothing for the group, 7 (int).
    Script("5 settings=fbff3412112233ff07000000\n");
    auto filter = Filter("params");
    auto component = BE::ComponentFactory::CreateVideoFilterComponent(filter);
    ASSERT_TRUE(component);
    EXPECT_EQ(Calls("5").size(), 1u);
    std::vector<BE::IComponentParamRef> params;
    component->GetParams(params);
    ASSERT_EQ(params.size(), 5u);
    BE::ValueHolder v;
    filter->GetParameterDefault(0, v);
    EXPECT_EQ(ValueOf<int32_t>(v), -5);
    filter->GetParameterDefault(1, v);
    EXPECT_EQ(ValueOf<uint32_t>(v), 0x1234u);
    filter->GetParameterDefault(4, v);
    EXPECT_EQ(ValueOf<int32_t>(v), 7);
    EXPECT_EQ(Bytes(*filter).size(), 12u); // the defaults became the settings

    auto& legacy = Legacy(filter);
    const std::vector<uint8_t> packed{0xfb, 0xff, 0x34, 0x12, 0x11, 0x22, 0x33, 0xff, 7, 0, 0, 0};
    CwlHandle h = CwlNewHandleClear(12);
    std::memcpy(*h, packed.data(), 12);
    const TickTime at(int64_t(3), qelmediatypes::kFrameRate_VideoNTSC);
    BE::IActionRef action;
    legacy.StoreSettingsAsKeyframes(h, params, at, action);
    ASSERT_TRUE(action);
    for (auto& p : params)
        ASSERT_EQ(p->CreateSetTimeVaryingAction(true)->Do(), 0);
    ASSERT_EQ(action->Do(), 0);
    std::memset(*h, 0, 12);
    legacy.WriteSettingsAtTime(h, params, at);
    std::vector<uint8_t> expected = packed;
    expected[7] = 0;
    EXPECT_EQ(std::vector<uint8_t>(*h, *h + 12), expected);

    // A handle shorter than the layout grows to it.
    ASSERT_EQ(CwlSetHandleSize(h, 3), 0);
    legacy.WriteSettingsAtTime(h, params, at);
    ASSERT_EQ(CwlGetHandleSize(h), 12u);
    EXPECT_EQ(std::vector<uint8_t>(*h, *h + 12), expected);
    // A short handle is read to its end only; the rest reads 0.
    ASSERT_EQ(CwlSetHandleSize(h, 3), 0);
    BE::ValueHolder read;
    EXPECT_EQ(legacy.ReadSettingsValue(h, read, 1), 0);
    EXPECT_EQ(ValueOf<uint32_t>(read), 0x34u);
    EXPECT_EQ(legacy.ReadSettingsValue(nullptr, read, 1), -1);
    CwlDisposeHandle(h);
}

// Settings already set (a saved project's) stay when the defaults are
// first asked for.
TEST_F(CutwellFilterTest, DefaultsLeaveSettingsAlreadySet)
{
    Script("5 settings=fbff3412112233ff07000000\n");
    auto filter = Filter("params");
    ASSERT_EQ(filter->SetSequenceData({1, 0, 2, 0}), 0);
    BE::ValueHolder v;
    filter->GetParameterDefault(0, v);
    EXPECT_EQ(ValueOf<int32_t>(v), -5);
    EXPECT_EQ(Bytes(*filter), (std::vector<uint8_t>{1, 0, 2, 0}));
}

// Without 'aFLT' the whole handle is one arbitrary keyframe at time zero.
TEST_F(CutwellFilterTest, WithoutFilterInfoTheHandleIsOneValue)
{
    auto filter = Filter("record");
    auto component = BE::ComponentFactory::CreateVideoFilterComponent(filter);
    std::vector<BE::IComponentParamRef> params;
    component->GetParams(params);
    ASSERT_EQ(params.size(), 1u);
    CwlHandle h = CwlNewHandleClear(5);
    std::memcpy(*h, "\x01\x02\x03\x04\x05", 5);
    BE::IActionRef action;
    Legacy(filter).StoreSettingsAsKeyframes(h, params, TickTime(int64_t(9), qelmediatypes::kFrameRate_VideoNTSC),
                                            action);
    ASSERT_TRUE(action);
    ASSERT_EQ(action->Do(), 0);
    std::vector<BE::ValueHolder> keyframes;
    params[0]->GetKeyframes(keyframes);
    ASSERT_EQ(keyframes.size(), 1u);
    EXPECT_EQ(keyframes[0]->GetTime(), qelmediatypes::kTime_Zero);
    auto* arb = dynamic_cast<const Kvx::ArbKeyframe*>(keyframes[0].get());
    ASSERT_TRUE(arb);
    EXPECT_EQ(std::vector<uint8_t>(arb->GetValue().begin(), arb->GetValue().end()),
              (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    CwlDisposeHandle(h);
}

} // namespace

namespace {

// The seam: a legacy filter loaded from disk by the plug-in loader's scan,
// made by the video filter factory, in a clip's component chain; the
// render graph renders the sequence through it, and the plug-in's frame
// callback gets the clip's frames in render and in setup.
class CutwellFilterRenderTest : public rendertest::RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        mLog = fs::path(mDir) / "filter.log";
        ::setenv("QVT_HOME", mDir.c_str(), 1);
        for (const char* name : {"QVT_REGISTRY_DIR", "QVT_PLUGINS_DIR", "QVT_USER_PLUGINS_DIR", "QVT_HEADLESS"})
            ::unsetenv(name);
        QDR::DirectoryRegistry::ResetDirectories();
        QDR::SetRegistryBaseKey(u"");
        ::setenv("CWLFILTER_LOG", mLog.c_str(), 1);
        ::setenv("CWLFILTER_SCRIPT", (fs::path(mDir) / "filter.script").c_str(), 1);
        Zq::PlugLoader::Initialize();
        Zq::EffectHost::Initialize();
    }
    void TearDown() override
    {
        Zq::EffectHost::Shutdown();
        Zq::PlugLoader::Shutdown();
        ::unsetenv("CWLFILTER_LOG");
        ::unsetenv("CWLFILTER_SCRIPT");
        ::unsetenv("QVT_HOME");
        QDR::DirectoryRegistry::ResetDirectories();
        RenderTest::TearDown();
    }
    fs::path mLog;
};

TEST_F(CutwellFilterRenderTest, AFilterFromDiskRendersTheSequence)
{
    const qelmediatypes::FrameRate pal(25.0);
    auto seq = SequenceOf(OpenClip(Clip("width=16\nheight=8\nrate=25/1\nframes=20\n")), 16, 8, pal);
    ASSERT_TRUE(seq);
    auto item = FirstClipItem(seq);
    ASSERT_TRUE(item);
    // The loader's scan of a plug-in folder holding the filter's file.
    const fs::path folder = fs::path(mDir) / "plugins";
    fs::create_directories(folder);
    fs::copy_file(fs::path(CWLFILTER_FIXTURE_DIR) / "cutwellfilter_record.klx", folder / "cutwellfilter_record.klx");
    std::vector<zereviz::UTF16String> failed;
    Zq::LoadPlugins(failed, zereviz::utility::UTF8to16(folder.string()), {});
    auto factory = QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
    BE::IVideoFilterRef filter;
    factory->CreateVideoFilterOfKind(QDR::ImmutableString("CWL.Fixture Legacy Filter"), Zq::kVideoFilterKind_Legacy,
                                     filter);
    ASSERT_TRUE(filter);
    auto component = BE::ComponentFactory::CreateVideoFilterComponent(filter);
    ASSERT_TRUE(component);
    auto chain = QDR::QueryInterfaceRef<BE::IComponentChainOwner>(item)->GetComponentChain();
    ASSERT_EQ(chain->CreateAddComponentAction(component)->Do(), 0);
    auto vfc = QDR::QueryInterfaceRef<BE::IVideoFilterComponent>(component);
    ASSERT_EQ(vfc->CreateSetSequenceAction(seq)->Do(), 0);
    ASSERT_EQ(vfc->CreateSetClipTrackItemAction(item)->Do(), 0);
    std::ofstream(fs::path(mDir) / "filter.script") << "0 invert=1 cb=2\n1 cb=4\n";

    Zq::RenderRequest request;
    FK::VideoFrameRef plain, filtered;
    ASSERT_EQ(Zq::VisionRender::RenderSequenceFrame(seq, TickTime(int64_t(5), pal), request, filtered), 0);
    const testclip::Pixel source = testclip::PixelAt(5, 3, 2, 16, 8);
    const testclip::Pixel got = rendertest::PixelOf(filtered, 3, 2);
    EXPECT_EQ(got.b, 255 - source.b);
    EXPECT_EQ(got.g, 255 - source.g);
    EXPECT_EQ(got.r, 255 - source.r);
    EXPECT_EQ(got.a, source.a);
    // Setup with the clip as its source.
    BE::IActionRef action;
    FK::VideoFrameRef frame;
    ASSERT_EQ(FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, 16, 8,
                                   qelmediatypes::kPixelAspectRatio_Square, true, true),
              0);
    EXPECT_EQ(filter->ShowOptionsDialog(TickTime(), TickTime(), frame,
                                        BE::ObjectRef(static_cast<QDR::QDRUnknown*>(item.Get())), 20, {}, action),
              0);
    std::vector<std::string> results;
    for (const LogLine& line : ReadLogFile(mLog))
        if (line.Get("sel") == "0" || line.Get("sel") == "1")
            results.push_back(line.Get("sel") + ":" + line.Get("cbres"));
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.front(), "0:0");
    EXPECT_EQ(results.back(), "1:0");
}

} // namespace
