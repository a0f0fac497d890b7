// KF parameters: the definitions an effect adds, their values through
// component parameters, ranges, defaults, change flags and the list the
// module builds at parameter set-up.
#include <cstring>
#include <functional>

#include "BE/Action.h"
#include "RenderSupport.h"
#include "effecthost/KFWorlds.h"
#include "Kvx/Keyframe.h"
#include "QDR/ObjectImpl.h"
#include "effecthost/KFParameterList.h"
#include "effecthost/KFVideoFilterFactory.h"
#include "tests/TestSupport.h"

// Checks how effect parameter definitions become host parameters, and how values travel between
// component parameters and the definitions an effect reads and writes. Most cases build a zeroed
// PF_ParamDef, wrap it in a parameter or add it to a list, then compare the filled definition,
// ranges, defaults or change flags. FakeParam plays the host's side, so a write-back shows only
// once the actions it produced are run. Later fixtures start the host and drive the same calls
// from inside a loaded effect through gKFEffectHook, a global that outlives a single test and is
// therefore reset at tear-down.
extern std::function<int(PF_InData*)> gKFEffectHook;

namespace {

using namespace fxtest;
using qelmediatypes::TickTime;
using Zq::KFParameter;
using Zq::KFParameterList;

// A component parameter holding one value; set-keyframe actions replace it
// when done.
class FakeParam : public QDR::ObjectImpl<FakeParam, BE::IComponentParam> {
public:
    // Takes over the keyframe. An empty holder is allowed: the value type is then -1 and reads
    // give an empty holder.
    explicit FakeParam(BE::ValueHolder v) : mValue(std::move(v)) {}
    int32_t GetValueType() override { return mValue ? mValue->GetKeyframeType() : -1; }
    BE::IActionRef CreateSetTimeVaryingAction(bool) override { return {}; }
    // The keyframe is cloned at once because the action may run after the caller's reference has
    // ended. A shared pointer keeps the lambda copyable, which a captured unique pointer would
    // not. The action also holds a bare pointer to this object, so the parameter has to outlive
    // it. mActionsMade counts actions created, not actions run.
    BE::IActionRef CreateSetKeyframeAction(const Kvx::KeyframeBase& k) override
    {
        std::shared_ptr<Kvx::KeyframeBase> kf(k.Clone());
        ++mActionsMade;
        return BE::CreateFunctionAction(
            [this, kf] {
                // Clones again on every run, so the action keeps its own copy and can be done more
                // than once.
                mValue.reset(kf->Clone());
                return QDR::kSuccess;
            },
            [] { return QDR::kSuccess; });
    }
    bool IsTimeVarying() override { return false; }
    // The time is ignored, as there is a single value. The caller gets a fresh clone, so changing
    // it never reaches mValue.
    BE::ValueHolder GetValueAtTime(TickTime) override
    {
        return mValue ? BE::ValueHolder(mValue->Clone()) : BE::ValueHolder();
    }
    void GetKeyframes(std::vector<BE::ValueHolder>&) override {}
    uint32_t GetKeyframeCount() override { return 1; }
    BE::IActionRef CreateRemoveKeyframeAction(TickTime) override { return {}; }
    zereviz::UTF16String GetName() override { return u"fake"; }
    bool CanInterpolate() override { return true; }
    QDR::Result Reserved14() override { return 0; }
    QDR::Result Reserved15() override { return 0; }
    QDR::Result Reserved16() override { return 0; }
    QDR::Result Reserved17() override { return 0; }
    QDR::Result Reserved18() override { return 0; }
    QDR::Result Reserved19() override { return 0; }
    int32_t GetParameterKind() override { return GetValueType(); }
    QDR::Result Reserved21() override { return 0; }
    QDR::Result Reserved22() override { return 0; }
    void CommitAutomation(BE::ICompoundActionRef, TickTime, TickTime) override {}
    void BeginAutomationPass(TickTime, TickTime) override {}
    void WriteAutomationValue(const Kvx::KeyframeBase&) override {}
    // Keeps copies of both ends. Until this is called mMin and mMax stay null, which is how a test
    // tells that no display range was set.
    QDR::Result SetDisplayRange(const Kvx::KeyframeBase& min, const Kvx::KeyframeBase& max) override
    {
        mMin.reset(min.Clone());
        mMax.reset(max.Clone());
        return QDR::kSuccess;
    }

    BE::ValueHolder mValue, mMin, mMax;
    int mActionsMade = 0;
};

// T picks the keyframe class, so it has to be the type the parameter under test works with: float
// for a fixed slider, int32_t for a slider, uint64_t for a colour, uint32_t for a layer.
template <class T>
QDR::InterfaceRef<FakeParam> Param(T value)
{
    return QDR::InterfaceRef<FakeParam>(
        new FakeParam(std::make_unique<Kvx::Keyframe<T>>(qelmediatypes::kTime_Zero, value)));
}

// Clears the whole structure first, since only the type and name are set here and the tests fill
// in just the union fields they need. Copying at most one byte less than the name's size leaves
// the last byte zero, so a long name is cut but still terminated.
PF_ParamDef Def(int32_t type, const char* name = "P")
{
    PF_ParamDef d;
    std::memset(&d, 0, sizeof(d));
    d.param_type = type;
    std::strncpy(d.name, name, sizeof(d.name) - 1);
    return d;
}

// An empty rectangle makes a point go out as plain fractions instead of layer pixels.
const PF_Rect kNoRect{0, 0, 0, 0};

// The definition starts uninitialised, so whatever a test reads from it was written by
// FillDefinition. The check is an EXPECT because a function that returns a value cannot use
// ASSERT; a failure is recorded and the test goes on.
PF_ParamDef Fill(const KFParameter& p, BE::IComponentParam* param, PF_Rect rect = kNoRect)
{
    PF_ParamDef out;
    EXPECT_EQ(p.FillDefinition(qelmediatypes::kTime_Zero, param, rect, true, out), PF_Err_NONE);
    return out;
}

// Values go out as 16.16 fixed point: 1.25 * 65536 = 81920. The 0.00001 case tells rounding from
// truncation: it scales to about 0.655, which rounds to 1 but would truncate to 0.
TEST(KFParameterTest, FixedSliderFillsRoundedSixteenSixteen)
{
    const struct {
        float value;
        int32_t fixed;
    } cases[] = {{-1.25f, -81920}, {1.25f, 81920}, {0.00001f, 1}, {0.0f, 0}};
    KFParameter p(Def(PF_Param_FIX_SLIDER), {});
    for (const auto& c : cases) {
        auto param = Param<float>(c.value);
        EXPECT_EQ(Fill(p, param.Get()).u.fd.value, c.fixed) << c.value;
    }
}

// Choices count from 1 in the definition but from 0 in the value. With three choices a default of
// 7 is stored as 3 and read as value 2, while 0 and -3 are both stored as 1 and read as value 0.
TEST(KFParameterTest, PopupDefaultIsForcedIntoItsChoices)
{
    const struct {
        int16_t given, stored;
    } cases[] = {{0, 1}, {-3, 1}, {2, 2}, {3, 3}, {7, 3}};
    static const char kNames[] = "A|B|C";
    for (const auto& c : cases) {
        PF_ParamDef d = Def(PF_Param_POPUP);
        d.u.pd.num_choices = 3;
        d.u.pd.dephault = c.given;
        d.u.pd.names = kNames;
        KFParameter p(d, {});
        EXPECT_EQ(p.GetDefinition().u.pd.dephault, c.stored) << c.given;
        // The names are the parameter's own copy.
        EXPECT_NE(p.GetDefinition().u.pd.names, kNames);
        auto v = p.GetDefaultValue();
        EXPECT_EQ(dynamic_cast<Kvx::Keyframe<int32_t>*>(v.get())->GetValue(), c.stored - 1);
    }
}

// The stored colour carries an alpha of 17, which is not passed on: the effect gets 255, with red,
// green and blue unchanged.
TEST(KFParameterTest, ColourChecksOutOpaque)
{
    uint64_t stored = 0;
    BE::ConvertValueToColorParameter(17, 200, 100, 50, stored);
    KFParameter p(Def(PF_Param_COLOR), {});
    auto param = Param<uint64_t>(stored);
    const PF_Pixel px = Fill(p, param.Get()).u.cd.value;
    EXPECT_EQ(px.alpha, 255);
    EXPECT_EQ(px.red, 200);
    EXPECT_EQ(px.green, 100);
    EXPECT_EQ(px.blue, 50);
}

TEST(KFParameterTest, PointFillsLayerPixelsAndWritesBackFractions)
{
    KFParameter p(Def(PF_Param_POINT), {});
    auto param = QDR::InterfaceRef<FakeParam>(
        new FakeParam(std::make_unique<Kvx::PointKeyframe>(qelmediatypes::kTime_Zero, Kvx::KeyframePoint{0.5, 0.25})));
    PF_ParamDef out = Fill(p, param.Get(), PF_Rect{-10, 20, 90, 120});
    EXPECT_EQ(out.u.td.x_value, 50 * 65536);
    EXPECT_EQ(out.u.td.y_value, 45 * 65536);
    // Without a rectangle the fractions themselves go out.
    EXPECT_EQ(Fill(p, param.Get()).u.td.x_value, 32768);

    out.u.td.x_value = 960 * 65536;
    out.u.td.y_value = 270 * 65536;
    auto compound = BE::CreateCompoundAction();
    // WriteValue does two things: it turns the caller's definition from pixels back into fractions
    // in place, and it appends one action to the compound. Here 960 / 1920 = 0.5 becomes 32768 and
    // 270 / 1080 = 0.25 becomes 16384. The component parameter itself is only touched when the
    // compound is done.
    p.WriteValue(qelmediatypes::kTime_Zero, param.Get(), out, 1920, 1080, compound);
    EXPECT_EQ(out.u.td.x_value, 32768);
    EXPECT_EQ(out.u.td.y_value, 16384);
    ASSERT_EQ(compound->GetActionCount(), 1u);
    auto action = QDR::QueryInterfaceRef<BE::IAction>(compound);
    ASSERT_EQ(action->Do(), QDR::kSuccess);
    auto* kf = dynamic_cast<Kvx::PointKeyframe*>(param->mValue.get());
    ASSERT_NE(kf, nullptr);
    EXPECT_DOUBLE_EQ(kf->GetValue().x, 0.5);
    EXPECT_DOUBLE_EQ(kf->GetValue().y, 0.25);
}

// A layer value of -1, stored unsigned, means no layer. The effect then sees a definition of zero
// bytes only, so even the name "Other" and the default of 2 are gone.
TEST(KFParameterTest, LayerOfNoneChecksOutAllZero)
{
    PF_ParamDef d = Def(PF_Param_LAYER, "Other");
    d.u.ld.dephault = 2;
    KFParameter p(d, {});
    auto param = Param<uint32_t>(uint32_t(-1));
    PF_ParamDef out = Fill(p, param.Get());
    const PF_ParamDef zero{};
    // Every byte, padding too: the definition is handed to plug-ins as its bytes.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    EXPECT_EQ(std::memcmp(&out, &zero, sizeof(out)), 0);
    // The input layer when no layer is wanted.
    KFParameter input(Def(PF_Param_LAYER, "Input Layer"), {});
    // Filling with a non-zero pattern first proves that FillDefinition clears every byte itself.
    // It also shows that the input layer may be filled without a component parameter when no layer
    // is wanted.
    std::memset(&out, 0x5A, sizeof(out));
    EXPECT_EQ(input.FillDefinition(qelmediatypes::kTime_Zero, nullptr, kNoRect, false, out), PF_Err_NONE);
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): every byte, as above
    EXPECT_EQ(std::memcmp(&out, &zero, sizeof(out)), 0);
}

// A keyframe of another type, or an empty holder, makes the cast give null. That is recorded as a
// failure and answered with T(), so the test carries on without dereferencing null. T has to match
// the stored type exactly, as a float keyframe does not read as a double.
template <class T>
T ValueOf(const BE::ValueHolder& v)
{
    auto* k = dynamic_cast<Kvx::Keyframe<T>*>(v.get());
    EXPECT_NE(k, nullptr);
    return k ? k->GetValue() : T();
}

TEST(KFParameterTest, RangesAndDefaultsPerType)
{
    // Shared by all the blocks below. Each range call replaces both ends, so what one block leaves
    // behind matters only where a call sets nothing.
    BE::ValueHolder lo, hi;
    {
        PF_ParamDef d = Def(PF_Param_SLIDER);
        d.u.sd.valid_min = -10, d.u.sd.valid_max = 10, d.u.sd.slider_min = -5, d.u.sd.slider_max = 5;
        d.u.sd.dephault = 3;
        KFParameter p(d, {});
        p.GetValidRange(lo, hi);
        EXPECT_EQ(ValueOf<int32_t>(lo), -10);
        EXPECT_EQ(ValueOf<int32_t>(hi), 10);
        p.GetSliderRange(lo, hi);
        EXPECT_EQ(ValueOf<int32_t>(lo), -5);
        EXPECT_EQ(ValueOf<int32_t>(hi), 5);
        EXPECT_EQ(ValueOf<int32_t>(p.GetDefaultValue()), 3);
    }
    {
        PF_ParamDef d = Def(PF_Param_FIX_SLIDER);
        // Fixed-point limits come back as floats: -65536 is -1.0, 2 * 65536 is 2.0 and the default
        // of 32768 is 0.5.
        d.u.fd.valid_min = -65536, d.u.fd.valid_max = 2 * 65536, d.u.fd.dephault = 32768;
        KFParameter p(d, {});
        p.GetValidRange(lo, hi);
        EXPECT_FLOAT_EQ(ValueOf<float>(lo), -1.0f);
        EXPECT_FLOAT_EQ(ValueOf<float>(hi), 2.0f);
        EXPECT_FLOAT_EQ(ValueOf<float>(p.GetDefaultValue()), 0.5f);
    }
    {
        PF_ParamDef d = Def(PF_Param_FLOAT_SLIDER);
        d.u.fs_d.valid_min = -1.5f, d.u.fs_d.valid_max = 1.5f, d.u.fs_d.slider_min = 0.f, d.u.fs_d.slider_max = 1.f;
        d.u.fs_d.dephault = 0.25f;
        KFParameter p(d, {});
        p.GetValidRange(lo, hi);
        EXPECT_FLOAT_EQ(ValueOf<float>(lo), -1.5f);
        p.GetSliderRange(lo, hi);
        EXPECT_FLOAT_EQ(ValueOf<float>(hi), 1.0f);
        // A float slider's range comes as float keyframes but its default as a double keyframe, so
        // the two need different types here.
        EXPECT_DOUBLE_EQ(ValueOf<double>(p.GetDefaultValue()), 0.25);
    }
    {
        KFParameter p(Def(PF_Param_ANGLE), {});
        // The definition holds no limits for an angle. The range is the whole-number span of a
        // signed 16.16 value.
        p.GetValidRange(lo, hi);
        EXPECT_FLOAT_EQ(ValueOf<float>(lo), -32768.0f);
        EXPECT_FLOAT_EQ(ValueOf<float>(hi), 32767.0f);
    }
    {
        PF_ParamDef d = Def(PF_Param_POPUP);
        d.u.pd.num_choices = 4;
        KFParameter p(d, {});
        // Values count from 0, so four choices give 0 to 3.
        p.GetValidRange(lo, hi);
        EXPECT_EQ(ValueOf<int32_t>(lo), 0);
        EXPECT_EQ(ValueOf<int32_t>(hi), 3);
    }
    {
        PF_ParamDef d = Def(PF_Param_POINT);
        // A point's default is a percentage in 16.16, unlike its value, which is in pixels or
        // fractions: 50 * 65536 means 50 percent and becomes 0.5.
        d.u.td.x_dephault = 50 * 65536, d.u.td.y_dephault = 25 * 65536;
        KFParameter p(d, {});
        auto v = p.GetDefaultValue();
        auto* k = dynamic_cast<Kvx::PointKeyframe*>(v.get());
        ASSERT_NE(k, nullptr);
        EXPECT_DOUBLE_EQ(k->GetValue().x, 0.5);
        EXPECT_DOUBLE_EQ(k->GetValue().y, 0.25);
    }
    // Layer defaults: -1 and 0 with the own-input word are the own input
    // (-2), 0 is none (-1), a track number plus one is the track.
    const struct {
        int32_t dephault;
        uint32_t word;
        int32_t value;
    } layers[] = {{-1, 0, -2}, {0, 0xFFFF0000u, -2}, {0, 0, -1}, {3, 0, 2}};
    for (const auto& c : layers) {
        PF_ParamDef d = Def(PF_Param_LAYER);
        d.u.ld.dephault = c.dephault;
        d.u.ld.reserved1 = int32_t(c.word);
        KFParameter p(d, {});
        // Layer values are kept unsigned, so -2 is stored as 0xFFFFFFFE and has to be cast back
        // before it can be compared with the table.
        EXPECT_EQ(int32_t(ValueOf<uint32_t>(p.GetDefaultValue())), c.value) << c.dephault;
    }
    // The types without a range set none.
    for (int32_t type : {8, 11, 12}) {
        KFParameter p(Def(type), {});
        // For these types GetValidRange leaves the holders alone. Without the reset they would
        // still hold the popup's 0 and 3 from above and the check would fail.
        lo.reset(), hi.reset();
        p.GetValidRange(lo, hi);
        EXPECT_FALSE(lo || hi) << type;
    }
}

// Each case changes one field of a copy of the base definition and expects exactly one flag. The
// expected flags are listed as visibility, enabled, size, name, range, value. A new precision
// counts as a range change, although the limits stay the same.
TEST(KFParameterTest, UpdateFromDefinitionSetsItsChangeFlags)
{
    PF_ParamDef base = Def(PF_Param_FIX_SLIDER, "Amount");
    base.u.fd.slider_min = 0, base.u.fd.slider_max = 65536;
    const struct {
        const char* what;
        std::function<void(PF_ParamDef&)> change;
        Zq::KFParamChange expected;
    } cases[] = {
        {"nothing", [](PF_ParamDef&) {}, {}},
        {"hidden", [](PF_ParamDef& d) { d.ui_flags |= PF_PUI_INVISIBLE; }, {true, false, false, false, false, false}},
        {"disabled", [](PF_ParamDef& d) { d.ui_flags |= PF_PUI_DISABLED; }, {false, true, false, false, false, false}},
        {"size", [](PF_ParamDef& d) { d.ui_height = 40; }, {false, false, true, false, false, false}},
        {"name", [](PF_ParamDef& d) { d.name[0] = 'a'; }, {false, false, false, true, false, false}},
        {"range", [](PF_ParamDef& d) { d.u.fd.slider_max = 2 * 65536; }, {false, false, false, false, true, false}},
        {"precision", [](PF_ParamDef& d) { d.u.fd.precision = 2; }, {false, false, false, false, true, false}},
    };
    for (const auto& c : cases) {
        // A new parameter for each case, because UpdateFromDefinition stores the changed
        // definition and the next case must again be compared with the base.
        KFParameter p(base, {});
        PF_ParamDef d = base;
        c.change(d);
        Zq::KFParamChange got;
        p.UpdateFromDefinition(d, got);
        EXPECT_EQ(got.visibility, c.expected.visibility) << c.what;
        EXPECT_EQ(got.enabled, c.expected.enabled) << c.what;
        EXPECT_EQ(got.size, c.expected.size) << c.what;
        EXPECT_EQ(got.name, c.expected.name) << c.what;
        EXPECT_EQ(got.range, c.expected.range) << c.what;
        EXPECT_EQ(got.value, c.expected.value) << c.what;
        // The definition is kept as the plug-in gave its bytes.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        EXPECT_EQ(std::memcmp(&p.GetDefinition(), &d, sizeof(d)), 0) << c.what;
    }
    // A timecode's display is a value change; so is a changed value of a
    // parameter that does not animate.
    PF_ParamDef tc = Def(PF_Param_TIMECODE);
    tc.u.tc_d.display = 1;
    KFParameter timecode(tc, {});
    tc.u.tc_d.display = 2;
    Zq::KFParamChange got;
    timecode.UpdateFromDefinition(tc, got);
    EXPECT_TRUE(got.value);
    PF_ParamDef still = Def(PF_Param_SLIDER);
    still.ui_flags = PF_PUI_NO_ANIMATION;
    KFParameter fixed(still, {});
    // The no-animation bit is turned into a host flag on construction, and CanVary follows from
    // it.
    EXPECT_TRUE(fixed.GetHostFlags() & Zq::kKFHostFlag_NoAnimation);
    EXPECT_FALSE(fixed.CanVary());
    still.id = 1;
    fixed.UpdateFromDefinition(still, got);
    EXPECT_TRUE(got.value);
}

// The two bits are independent: a disabled parameter stays visible and a hidden one stays enabled.
TEST(KFParameterTest, VisibleAndEnabledReadTheirOwnBits)
{
    const struct {
        uint32_t ui;
        bool visible, enabled;
    } cases[] = {{0, true, true}, {PF_PUI_DISABLED, true, false}, {PF_PUI_INVISIBLE, false, true}};
    for (const auto& c : cases) {
        PF_ParamDef d = Def(PF_Param_SLIDER);
        d.ui_flags = c.ui;
        KFParameter p(d, {});
        EXPECT_EQ(p.IsVisible(), c.visible) << c.ui;
        EXPECT_EQ(p.IsEnabled(), c.enabled) << c.ui;
    }
}

// An empty piece between two bars is dropped, so "A||B|C" gives three names. A bar at the very
// start gives no names at all, not even the "A" after it. The number of names follows the string
// rather than num_choices, as "One" shows with three choices declared.
TEST(KFParameterTest, PopupNamesSplitAtBars)
{
    const struct {
        const char* names;
        std::vector<zereviz::UTF16String> expected;
    } cases[] = {{"A||B|C", {u"A", u"B", u"C"}}, {"|A", {}}, {"One", {u"One"}}, {"", {}}};
    for (const auto& c : cases) {
        PF_ParamDef d = Def(PF_Param_POPUP);
        d.u.pd.num_choices = 3;
        d.u.pd.names = c.names;
        KFParameter p(d, {});
        EXPECT_EQ(p.GetPopupNames(), c.expected) << c.names;
    }
}

// Component kind 17 with value kind -1 marks a type the host does not support. Such a parameter
// also shows an empty display name, even though its definition is called "Name".
TEST(KFParameterTest, KindsAndUnsupportedTypes)
{
    const struct {
        int32_t type;
        int32_t component, value;
        bool unsupported;
    } cases[] = {{0, 13, 6, false},  {1, 1, 5, false},    {2, 2, 9, false},   {5, 5, 8, false},
                 {6, 6, 15, false},  {7, 7, 5, false},    {8, 17, -1, true},  {10, 8, 10, false},
                 {12, 17, -1, true}, {15, 16, 12, false}, {16, 14, 5, false}, {17, 17, -1, true}};
    for (const auto& c : cases) {
        KFParameter p(Def(c.type, "Name"), {});
        EXPECT_EQ(p.GetComponentKind(), c.component) << c.type;
        EXPECT_EQ(p.GetValueKind(), c.value) << c.type;
        EXPECT_EQ(p.IsUnsupported(), c.unsupported) << c.type;
        EXPECT_EQ(p.GetDisplayName().empty(), c.unsupported) << c.type;
    }
    // Both types are unsupported, but only type 8 reports an error as its copy result. Type 12
    // reports none, so the copy result alone does not tell whether a type is supported.
    EXPECT_EQ(KFParameter(Def(8), {}).GetCopyResult(), PF_Err_UNRECOGNIZED_PARAM_TYPE);
    EXPECT_EQ(KFParameter(Def(12), {}).GetCopyResult(), PF_Err_NONE);
    PF_ParamDef custom = Def(PF_Param_SLIDER);
    // The custom control bit overrides the kind the type would give.
    custom.ui_flags = PF_PUI_CONTROL;
    EXPECT_EQ(KFParameter(custom, {}).GetComponentKind(), 10);
}

// ---- the list ----

TEST(KFParameterListTest, IndicesAppendReplaceAndLeaveGaps)
{
    KFParameterList list;
    list.AddInputLayer();
    PF_ParamDef d = Def(PF_Param_SLIDER, "S");
    ASSERT_EQ(list.AddParam(-1, &d, {}, false, false), PF_Err_NONE);
    ASSERT_EQ(list.AddParam(-1, &d, {}, false, false), PF_Err_NONE);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetParam(0)->GetId(), 0);
    EXPECT_STREQ(list.GetParam(0)->GetDefinition().name, "Input Layer");
    EXPECT_EQ(list.GetParam(1)->GetId(), 1);
    EXPECT_EQ(list.GetParam(2)->GetId(), 2);
    EXPECT_EQ(d.id, 0); // the caller's definition keeps its id

    KFParameterList gaps;
    gaps.AddInputLayer();
    // Adding at 3 to a list of one entry grows it to four and leaves entries 1 and 2 null.
    ASSERT_EQ(gaps.AddParam(3, &d, {}, false, false), PF_Err_NONE);
    EXPECT_EQ(gaps.GetCount(), 4);
    EXPECT_EQ(gaps.GetParam(1), nullptr);
    EXPECT_EQ(gaps.GetParam(2), nullptr);
    // These getters leave out the input layer: index 0 means entry 1 and index 2 means entry 3. A
    // gap answers with the unsupported kind 17 and id 0 instead of failing.
    EXPECT_EQ(gaps.GetComponentKind(0), 17);
    EXPECT_EQ(gaps.GetComponentKind(2), 1);
    EXPECT_EQ(gaps.GetId(1), 0);

    // Out-of-range indices add nothing.
    for (int32_t bad : {-5, -2, 4097, 5000}) {
        EXPECT_EQ(gaps.AddParam(bad, &d, {}, false, false), PF_Err_INVALID_INDEX) << bad;
        EXPECT_EQ(gaps.GetCount(), 4) << bad;
    }
    EXPECT_EQ(gaps.AddParam(4096, &d, {}, false, false), PF_Err_NONE);

    // A copy holds parameters of its own.
    KFParameterList copy(list);
    EXPECT_EQ(copy.GetCount(), 3);
    EXPECT_NE(copy.GetParam(1), list.GetParam(1));
    EXPECT_EQ(copy.GetParam(1)->GetId(), 1);
}

// The fourth argument switches on the geometry rule, the fifth the colour-correct rule. Under the
// first, entries 4 and 5 have their limits widened from one to 300 in either direction, while
// entry 3 keeps its own. Under the second, given for entry 2 only, leading spaces and tabs are cut
// from the name, so entry 1 keeps them.
TEST(KFParameterListTest, GeometryAndColourCorrectMatches)
{
    KFParameterList list;
    list.AddInputLayer();
    for (int32_t i = 1; i <= 5; ++i) {
        PF_ParamDef d = Def(PF_Param_FIX_SLIDER, "  \tLift");
        d.u.fd.valid_min = -65536;
        d.u.fd.valid_max = 65536;
        list.AddParam(i, &d, {}, true, i == 2);
    }
    EXPECT_EQ(list.GetParam(3)->GetDefinition().u.fd.valid_min, -65536);
    EXPECT_EQ(list.GetParam(5)->GetDefinition().u.fd.valid_min, -300 * 65536);
    EXPECT_EQ(list.GetParam(5)->GetDefinition().u.fd.valid_max, 300 * 65536);
    EXPECT_EQ(list.GetParam(4)->GetDefinition().u.fd.valid_max, 300 * 65536);
    EXPECT_STREQ(list.GetParam(2)->GetDefinition().name, "Lift");
    EXPECT_STREQ(list.GetParam(1)->GetDefinition().name, "  \tLift");
}

TEST(KFParameterListTest, GroupValueNeedsAGroupStartJustBefore)
{
    KFParameterList list;
    list.AddInputLayer();
    PF_ParamDef start = Def(PF_Param_GROUP_START, "G");
    PF_ParamDef slider = Def(PF_Param_SLIDER);
    list.AddParam(-1, &start, {}, false, false);  // 1
    list.AddParam(-1, &slider, {}, false, false); // 2
    const struct {
        int32_t index;
        PF_Err result;
    } cases[] = {{0, 516}, {-2, 516}, {4, 516}, {1, 516}, {3, 516}, {2, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(list.SetGroupValue(c.index, 16), c.result) << c.index;
        EXPECT_EQ(list.GetParam(1)->GetGroupValue(), c.result == 0 ? 16 : 0) << c.index;
    }
    EXPECT_EQ(list.GetGroupKind(0), 19);
    Zq::KFParamChange change;
    // Unlike in AddParam, -1 has no special meaning here. An update needs the index of an entry
    // that exists, and 3 is one past the last.
    EXPECT_EQ(list.UpdateParam(-1, slider, change), PF_Err_INVALID_INDEX);
    EXPECT_EQ(list.UpdateParam(3, slider, change), PF_Err_INVALID_INDEX);
    EXPECT_EQ(list.UpdateParam(2, slider, change), PF_Err_NONE);
}

TEST(KFParameterListTest, ParamArrayHasNullGapsAndIsFreed)
{
    KFParameterList list;
    list.AddInputLayer();
    PF_ParamDef slider = Def(PF_Param_SLIDER, "S");
    list.AddParam(3, &slider, {}, false, false);
    // One component parameter per entry after the input layer, gaps included, so params[2] belongs
    // to defs[3].
    std::vector<BE::IComponentParamRef> params{{}, {}, BE::IComponentParamRef(Param<int32_t>(42))};
    std::vector<PF_ParamDef*> defs;
    list.BuildParamArray(params, qelmediatypes::kTime_Zero, kNoRect, false, defs);
    // Four entries plus a null that ends the array.
    ASSERT_EQ(defs.size(), 5u);
    EXPECT_NE(defs[0], nullptr); // the input layer, zeroed
    EXPECT_EQ(defs[1], nullptr);
    EXPECT_EQ(defs[2], nullptr);
    ASSERT_NE(defs[3], nullptr);
    EXPECT_EQ(defs[3]->u.sd.value, 42);
    // The outgoing id is 0 rather than the entry's number, because the effect reports a changed
    // value by setting a flag in this field.
    EXPECT_EQ(defs[3]->id, 0);
    EXPECT_EQ(defs[4], nullptr);
    // Check-in of a definition no parameter matches does nothing.
    PF_ParamDef other = Def(PF_Param_SLIDER, "Other");
    EXPECT_EQ(list.Checkin(&other), PF_Err_NONE);
    list.FreeParamArray(defs);
    EXPECT_EQ(defs[3], nullptr);
    // A vector of the wrong size breaks the contract.
    std::vector<BE::IComponentParamRef> wrong(1);
    EXPECT_ANY_THROW(list.BuildParamArray(wrong, qelmediatypes::kTime_Zero, kNoRect, false, defs));
}

// ---- parameter set-up through the effect's calls ----

class ParamsSetupTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        StartHost();
    }
    void TearDown() override
    {
        // The hook is global and the tests' lambdas capture their own locals. Left in place, a
        // later test whose script calls the hook would run a lambda whose captures are gone.
        gKFEffectHook = nullptr;
        HostTest::TearDown();
    }
    // Makes the module straight from a fixture file, without a scan. The module is not set up yet;
    // the caller does that with EnsureSetUp.
    Zq::KFVideoFilterModuleRef Load(const std::string& fixture)
    {
        auto factory = Zq::KFVideoFilterFactory::GetShared();
        auto impl = Zq::CreatePluginForFile(U(KFFixture(fixture).string()));
        QDR::InterfaceRef<Zq::IPluginModule> made;
        factory->CreateModule(made, QDR::InterfaceRef<Zq::IPlugin>(static_cast<Zq::IPlugin*>(impl.Get())));
        return QDR::QueryInterfaceRef<Zq::KFVideoFilterModule>(made);
    }
};

TEST_F(ParamsSetupTest, EffectAddsItsParametersAfterTheInputLayer)
{
    std::vector<PF_Err> results;
    gKFEffectHook = [&](PF_InData* in) {
        PF_ParamDef d = Def(PF_Param_FIX_SLIDER, "Fixed");
        d.u.fd.valid_min = -65536;
        // The calls run inside the effect's command 4. Index 3 leaves gaps at 1 and 2, -1 then
        // appends at 4, and 5 follows, which makes six entries. The last two are out of range and
        // get 513.
        for (int32_t index : {3, -1, 5, -5, 5000})
            results.push_back(in->inter.add_param(in->effect_ref, index, &d));
        return 0;
    };
    WriteScript("4 cb=hook\n");
    AddFixture("kfeffect_geometry.kfx");
    Scan();
    Zq::KFVideoFilterModuleRef module;
    for (auto& m : Zq::KFVideoFilterFactory::GetShared()->GetAllModules())
        if (m->GetMatchName() == QDR::ImmutableString("KF.KSTV Geometry"))
            module = m;
    ASSERT_TRUE(module);
    ASSERT_TRUE(module->EnsureSetUp());
    EXPECT_EQ(results, (std::vector<PF_Err>{0, 0, 0, 513, 513}));
    const KFParameterList& list = module->GetParameterList();
    EXPECT_EQ(list.GetCount(), 6);
    EXPECT_STREQ(list.GetParam(0)->GetDefinition().name, "Input Layer");
    EXPECT_EQ(list.GetParam(1), nullptr);
    EXPECT_EQ(list.GetParam(3)->GetDefinition().u.fd.valid_min, -65536);
    // The effect never asks for wider limits. The module applies the geometry rule by itself for
    // this effect, from entry 4 on, so entry 3 above still has the -65536 it was given.
    EXPECT_EQ(list.GetParam(4)->GetDefinition().u.fd.valid_min, -300 * 65536);
    EXPECT_EQ(list.GetParam(5)->GetDefinition().u.fd.valid_max, 300 * 65536);
}

TEST_F(ParamsSetupTest, UnsupportedTypeRefusesTheEffect)
{
    for (int32_t type : {8, 12}) {
        gKFEffectHook = [type](PF_InData* in) {
            PF_ParamDef d = Def(type, "Odd");
            return in->inter.add_param(in->effect_ref, -1, &d);
        };
        WriteScript("4 cb=hook\n");
        // Clears the log so that the list below holds only this pass's commands. After the refused
        // parameter, command 3 follows 4 and set-up reports failure.
        ClearLog();
        auto module = Load("kfeffect_main.kfx");
        ASSERT_TRUE(module);
        EXPECT_FALSE(module->EnsureSetUp()) << type;
        std::vector<std::string> cmds;
        for (const auto& line : Commands())
            cmds.push_back(line.Get("cmd"));
        EXPECT_EQ(cmds, (std::vector<std::string>{"1", "4", "3"})) << type;
    }
}

// A layer naming a track checks out the frame of that track's clip at the
// time, made into a counted world; a track without a clip then gives the
// blank frame, and without a sequence nothing is rendered.
class KFParameterTrackTest : public rendertest::RenderTest {};

TEST_F(KFParameterTrackTest, LayerOfATrackChecksOutItsClipsFrame)
{
    auto seq = SequenceOf(OpenClip(Clip("width=32\nheight=32\nrate=25/1\nframes=20\n")), 32, 32,
                          qelmediatypes::kFrameRate_VideoPAL);
    ASSERT_TRUE(seq);
    KFParameter p(Def(PF_Param_LAYER, "Other"), {});
    // Value 0 names the first track.
    auto param = Param<uint32_t>(0u);
    Zq::KFLayerSource source;
    source.state.SetWidth(32);
    source.state.SetHeight(32);
    source.state.SetFieldType(qelmediatypes::kFieldType_Progressive);
    source.sequence = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<QDR::QDRUnknown*>(seq.Get()));

    const struct {
        double time;
        int blue;
    } cases[] = {{0.4, 10}, {5.0, 0}};
    for (const auto& c : cases) {
        PF_ParamDef out{};
        ASSERT_EQ(p.FillDefinition(TickTime(c.time), param.Get(), kNoRect, true, out, &source), PF_Err_NONE);
        ASSERT_NE(out.u.ld.data, nullptr) << c.time;
        EXPECT_EQ(out.u.ld.width, 32);
        EXPECT_EQ(out.u.ld.height, 32);
        EXPECT_EQ(Zq::GetCheckedOutWorldCount(out.u.ld.data), 1);
        const auto* row = static_cast<const uint8_t*>(out.u.ld.data) + 16 * out.u.ld.rowbytes;
        const auto* px = reinterpret_cast<const PF_Pixel*>(row) + 16;
        EXPECT_EQ(px->blue, c.blue) << c.time;
        // The address is kept before the check-in so the count can be asked for afterwards. Each
        // fill that hands out a world has to be matched by one Checkin, which brings the count
        // from 1 back to 0.
        void* data = out.u.ld.data;
        p.Checkin(out);
        EXPECT_EQ(Zq::GetCheckedOutWorldCount(data), 0);
    }

    // The own input without an input frame renders the own track too.
    auto own = Param<uint32_t>(uint32_t(-2));
    PF_ParamDef out{};
    ASSERT_EQ(p.FillDefinition(TickTime(0.4), own.Get(), kNoRect, true, out, &source), PF_Err_NONE);
    ASSERT_NE(out.u.ld.data, nullptr);
    p.Checkin(out);

    // A source without a sequence and no source at all give the same error.
    Zq::KFLayerSource none;
    EXPECT_EQ(p.FillDefinition(TickTime(0.4), param.Get(), kNoRect, true, out, &none), PF_Err_NOT_IMPLEMENTED);
    EXPECT_EQ(p.FillDefinition(TickTime(0.4), param.Get(), kNoRect, true, out, nullptr), PF_Err_NOT_IMPLEMENTED);
}

} // namespace

namespace {

// The media layer's compound actions are made by class ID once it runs.
class ActionsTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        StartHost();
    }
    static uint32_t Count(const BE::ICompoundActionRef& a) { return a->GetActionCount(); }
};

TEST_F(ActionsTest, MultiCompoundActionParts)
{
    Zq::MultiCompoundAction multi;
    EXPECT_EQ(multi.GetCount(), 0u);
    auto combined = multi.GetCombinedCompoundAction();
    ASSERT_TRUE(combined);
    EXPECT_TRUE(combined->IsEmpty());

    std::vector<int> order;
    auto act = [&order](int n) {
        return BE::CreateFunctionAction(
            [&order, n] {
                order.push_back(n);
                return QDR::kSuccess;
            },
            [] { return QDR::kSuccess; });
    };
    // Appending to slot 3 creates the slots before it as well, each with an empty compound action.
    multi.AppendAction(3, act(3));
    EXPECT_EQ(multi.GetCount(), 4u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_TRUE(multi.GetCompoundAction(i)->IsEmpty()) << i;
    multi.AppendAction(1, act(1));
    multi.AppendAction(1, act(2));
    EXPECT_EQ(Count(multi.GetCompoundAction(1)), 2u);
    // Past the end: an empty action, the count unchanged.
    EXPECT_TRUE(multi.GetCompoundAction(4)->IsEmpty());
    EXPECT_EQ(multi.GetCount(), 4u);

    // Only slots that hold something go in, each as one action, so slots 1 and 3 give a count of
    // 2. They run in slot order and, within a slot, in the order of appending, which is why 3
    // comes last although it was appended first.
    combined = multi.GetCombinedCompoundAction();
    EXPECT_EQ(Count(combined), 2u);
    ASSERT_EQ(QDR::QueryInterfaceRef<BE::IAction>(combined)->Do(), QDR::kSuccess);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    // Clearing empties the slots but keeps their number.
    multi.Clear();
    EXPECT_EQ(multi.GetCount(), 4u);
    EXPECT_TRUE(multi.GetCombinedCompoundAction()->IsEmpty());
}

TEST_F(ActionsTest, WriteBackMakesOneActionPerChangedParameter)
{
    KFParameterList list;
    list.AddInputLayer();
    PF_ParamDef slider = Def(PF_Param_SLIDER, "S");
    for (int i = 0; i < 3; ++i)
        list.AddParam(-1, &slider, {}, false, false);
    auto p1 = Param<int32_t>(1), p2 = Param<int32_t>(2), p3 = Param<int32_t>(3);
    std::vector<BE::IComponentParamRef> params{BE::IComponentParamRef(p1), BE::IComponentParamRef(p2),
                                               BE::IComponentParamRef(p3)};
    std::vector<PF_ParamDef*> defs;
    list.BuildParamArray(params, qelmediatypes::kTime_Zero, kNoRect, false, defs);

    // No definition carries the changed flag yet, so WriteBack asks for no actions and adds no
    // slots.
    Zq::MultiCompoundAction none;
    list.WriteBack(qelmediatypes::kTime_Zero, params, 100, 100, defs, none);
    EXPECT_EQ(none.GetCount(), 0u);
    EXPECT_EQ(p1->mActionsMade + p2->mActionsMade + p3->mActionsMade, 0);

    // Parameters 1 and 3 changed; a freed (null) definition is skipped.
    defs[1]->id |= PF_ParamFlag_VALUE_CHANGED;
    defs[1]->u.sd.value = 10;
    defs[3]->id |= PF_ParamFlag_VALUE_CHANGED;
    defs[3]->u.sd.value = 30;
    // The definition is freed through its parameter and its entry set to null, so that
    // FreeParamArray at the end does not free it a second time.
    list.GetParam(2)->DeleteDefinition(defs[2]);
    defs[2] = nullptr;
    Zq::MultiCompoundAction multi;
    list.WriteBack(qelmediatypes::kTime_Zero, params, 100, 100, defs, multi);
    // Slots follow the component parameters, without the input layer: defs[1] goes to slot 0 and
    // defs[3] to slot 2. Slot 1 exists but stays empty, which keeps slot numbers and parameters in
    // step.
    ASSERT_EQ(multi.GetCount(), 3u);
    EXPECT_EQ(Count(multi.GetCompoundAction(0)), 1u);
    EXPECT_TRUE(multi.GetCompoundAction(1)->IsEmpty());
    EXPECT_EQ(Count(multi.GetCompoundAction(2)), 1u);
    ASSERT_EQ(QDR::QueryInterfaceRef<BE::IAction>(multi.GetCombinedCompoundAction())->Do(), QDR::kSuccess);
    EXPECT_EQ(ValueOf<int32_t>(p1->GetValueAtTime(qelmediatypes::kTime_Zero)), 10);
    EXPECT_EQ(ValueOf<int32_t>(p2->GetValueAtTime(qelmediatypes::kTime_Zero)), 2);
    EXPECT_EQ(ValueOf<int32_t>(p3->GetValueAtTime(qelmediatypes::kTime_Zero)), 30);
    list.FreeParamArray(defs);
}

TEST(KFParameterTest, DisplayRangeFollowsTheSliderRange)
{
    PF_ParamDef d = Def(PF_Param_FIX_SLIDER);
    d.u.fd.slider_min = -2 * 65536, d.u.fd.slider_max = 65536;
    KFParameterList list;
    list.AddInputLayer();
    list.AddParam(-1, &d, {}, false, false);
    PF_ParamDef angle = Def(PF_Param_ANGLE);
    list.AddParam(-1, &angle, {}, false, false);
    auto param = Param<float>(0.0f);
    // This index counts the input layer, so 1 is the fixed slider. Its slider limits arrive as
    // floats: -2 * 65536 becomes -2.0 and 65536 becomes 1.0.
    list.SetDisplayRange(1, param.Get());
    ASSERT_TRUE(param->mMin && param->mMax);
    EXPECT_FLOAT_EQ(ValueOf<float>(param->mMin), -2.0f);
    EXPECT_FLOAT_EQ(ValueOf<float>(param->mMax), 1.0f);
    auto other = Param<float>(0.0f);
    // For an angle no display range is sent, so the component parameter keeps its null limits.
    list.SetDisplayRange(2, other.Get());
    EXPECT_FALSE(other->mMin);
}

} // namespace
