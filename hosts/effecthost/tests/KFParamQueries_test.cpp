// The parameter answers of a KF video filter and the identity test of the
// intrinsic effects.
#include <cstring>

#include "Kvx/Keyframe.h"
#include "QDR/ObjectImpl.h"
#include "VisionRender/VisionRender.h"
#include "effecthost/KFParamQueries.h"

#include <gtest/gtest.h>

namespace {

namespace Q = Zq::KFParamQuery;
using qelmediatypes::kTime_Zero;

PF_ParamDef Def(int32_t type, const char* name = "P")
{
    PF_ParamDef d;
    std::memset(&d, 0, sizeof(d));
    d.param_type = type;
    std::strncpy(d.name, name, sizeof(d.name) - 1);
    return d;
}

Zq::KFParameterList ListOf(const std::vector<PF_ParamDef>& defs)
{
    Zq::KFParameterList list;
    list.AddInputLayer();
    for (auto& d : defs)
        list.AddParam(-1, &d, {}, false, false);
    return list;
}

TEST(KFParamQueriesTest, ControlAndValueCodesPerKind)
{
    const struct {
        int32_t type;
        int32_t control, valueType;
    } cases[] = {{0, 13, 6},   {1, 1, 5},    {2, 2, 9},    {3, 3, 9},   {4, 4, 12},  {5, 5, 8},
                 {6, 6, 15},   {7, 7, 5},    {9, 9, 12},   {10, 8, 10}, {11, 9, 14}, {12, 17, -1},
                 {13, 11, 12}, {14, 12, 12}, {15, 16, 12}, {16, 14, 5}};
    for (const auto& c : cases) {
        auto list = ListOf({Def(c.type)});
        EXPECT_EQ(Q::GetControlKind(&list, 0), c.control) << c.type;
        EXPECT_EQ(Q::GetValueType(&list, 0), c.valueType) << c.type;
        PF_ParamDef custom = Def(c.type);
        custom.ui_flags = PF_PUI_CONTROL;
        auto withControl = ListOf({custom});
        EXPECT_EQ(Q::GetControlKind(&withControl, 0), 10) << c.type;
    }
}

TEST(KFParamQueriesTest, DisplayCodesFollowTheGroupValue)
{
    const struct {
        int32_t value, code;
    } cases[] = {{0, 0}, {14, 14}, {15, 18}, {20, 23}, {21, 0}, {-1, 0}};
    for (const auto& c : cases) {
        auto list = ListOf({Def(PF_Param_GROUP_START), Def(PF_Param_SLIDER)});
        ASSERT_EQ(list.SetGroupValue(2, c.value), PF_Err_NONE);
        EXPECT_EQ(Q::GetDisplayStyle(&list, 0), c.code) << c.value;
    }
}

TEST(KFParamQueriesTest, NoListAndOutOfRange)
{
    EXPECT_EQ(Q::GetCount(nullptr), 0);
    EXPECT_EQ(Q::GetControlKind(nullptr, 0), 1);
    EXPECT_EQ(Q::GetDisplayStyle(nullptr, 0), 0);
    EXPECT_EQ(Q::GetExponent(nullptr, 0), 1.0f);
    EXPECT_EQ(Q::GetName(nullptr, 0), u"");
    EXPECT_EQ(Q::GetValueType(nullptr, 0), -1);
    BE::ValueHolder lo, hi;
    Q::GetValidRange(nullptr, 0, lo, hi);
    EXPECT_FALSE(lo || hi);

    auto list = ListOf({Def(PF_Param_SLIDER)});
    EXPECT_EQ(Q::GetCount(&list), 1);
    for (int32_t bad : {-1, 1, 7}) {
        EXPECT_EQ(Q::GetControlKind(&list, bad), 17) << bad;
        EXPECT_EQ(Q::GetDisplayStyle(&list, bad), 17) << bad;
        EXPECT_FALSE(Q::IsEnabled(&list, bad)) << bad;
        EXPECT_FALSE(Q::IsVisible(&list, bad)) << bad;
        EXPECT_EQ(Q::GetID(&list, bad), 0) << bad;
    }
}

TEST(KFParamQueriesTest, LabelsNamesAndFlags)
{
    static const char kLabel[] = "Invert";
    PF_ParamDef box = Def(PF_Param_CHECKBOX, "Box");
    box.u.bd.label = kLabel;
    PF_ParamDef slider = Def(PF_Param_SLIDER, "Amount");
    slider.flags = PF_ParamFlag_CANNOT_TIME_VARY;
    PF_ParamDef fs = Def(PF_Param_FLOAT_SLIDER, "Gamma");
    std::strcpy(fs.u.fs_d.value_desc, "ignored"); // emptied on copy
    fs.u.fs_d.float_flag = 1;
    fs.u.fs_d.factor = 2.5f;
    fs.u.fs_d.precision = 3;
    fs.u.fs_d.display_flags = 1;
    fs.flags = PF_ParamFlag_CANNOT_INTERP;
    auto list = ListOf({box, slider, fs});
    EXPECT_EQ(Q::GetValueType(&list, 0), 12);
    EXPECT_EQ(Q::GetLabel(&list, 0), u"Invert");
    EXPECT_EQ(Q::GetName(&list, 0), u"Box");
    EXPECT_EQ(Q::GetLabel(&list, 1), u"");
    EXPECT_FALSE(Q::CanVaryOverTime(&list, 1));
    EXPECT_TRUE(Q::CanVaryOverTime(&list, 0));
    EXPECT_EQ(Q::GetName(&list, 2), u"Gamma");
    EXPECT_TRUE(Q::UsesExponent(&list, 2));
    EXPECT_EQ(Q::GetExponent(&list, 2), 2.5f);
    EXPECT_EQ(Q::GetPrecision(&list, 2), 3);
    EXPECT_EQ(Q::GetDisplayUnit(&list, 2), 2);
    EXPECT_EQ(Q::GetDisplayUnit(&list, 1), 1);
    EXPECT_TRUE(Q::CannotInterpolate(&list, 2));
    EXPECT_EQ(Q::GetID(&list, 2), 3);
}

TEST(KFParamQueriesTest, FrameRateChoices)
{
    using namespace qelmediatypes;
    const struct {
        int32_t choice;
        bool answers;
        int32_t code;
        FrameRate rate;
    } cases[] = {{0, false, 0, {}},
                 {1, true, 100, kFrameRate_Film24},
                 {2, true, 101, kFrameRate_VideoPAL},
                 {3, true, 102, kFrameRate_VideoNTSC},
                 {4, true, 103, kFrameRate_VideoNTSC},
                 {5, true, 105, kFrameRate_VideoPAL_HD},
                 {6, true, 106, kFrameRate_VideoNTSC_HD},
                 {7, true, 108, kFrameRate_Video60},
                 {8, false, 0, {}}};
    for (const auto& c : cases) {
        PF_ParamDef tc = Def(PF_Param_TIMECODE);
        tc.u.tc_d.display = c.choice;
        auto list = ListOf({tc});
        int32_t code = 0;
        FrameRate rate;
        EXPECT_EQ(Q::GetFrameRate(&list, 0, code, rate), c.answers) << c.choice;
        if (c.answers) {
            EXPECT_EQ(code, c.code) << c.choice;
            EXPECT_TRUE(rate == c.rate) << c.choice;
        }
    }
    auto slider = ListOf({Def(PF_Param_SLIDER)});
    int32_t code = 0;
    FrameRate rate;
    EXPECT_FALSE(Q::GetFrameRate(&slider, 0, code, rate));
}

// ---- identity ----

// A parameter with one value, or with keyframes: before time zero it holds
// the first, from time zero on the last.
class Value : public QDR::ObjectImpl<Value, BE::IComponentParam> {
public:
    explicit Value(Kvx::KeyframeBase* k) : mValue(k) {}
    Value(Kvx::KeyframeBase* first, Kvx::KeyframeBase* last) : mValue(last), mFirst(first) {}
    int32_t GetValueType() override { return mValue->GetKeyframeType(); }
    BE::IActionRef CreateSetTimeVaryingAction(bool) override { return {}; }
    BE::IActionRef CreateSetKeyframeAction(const Kvx::KeyframeBase&) override { return {}; }
    bool IsTimeVarying() override { return false; }
    BE::ValueHolder GetValueAtTime(qelmediatypes::TickTime t) override
    {
        return BE::ValueHolder((mFirst && t < kTime_Zero ? mFirst : mValue)->Clone());
    }
    void GetKeyframes(std::vector<BE::ValueHolder>& out) override
    {
        if (mFirst) {
            out.emplace_back(mFirst->Clone());
            out.emplace_back(mValue->Clone());
        }
    }
    uint32_t GetKeyframeCount() override { return 1; }
    BE::IActionRef CreateRemoveKeyframeAction(qelmediatypes::TickTime) override { return {}; }
    zereviz::UTF16String GetName() override { return {}; }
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
    void CommitAutomation(BE::ICompoundActionRef, qelmediatypes::TickTime, qelmediatypes::TickTime) override {}
    void BeginAutomationPass(qelmediatypes::TickTime, qelmediatypes::TickTime) override {}
    void WriteAutomationValue(const Kvx::KeyframeBase&) override {}

private:
    std::unique_ptr<Kvx::KeyframeBase> mValue, mFirst;
};

template <class T>
BE::IComponentParamRef V(T v)
{
    return BE::IComponentParamRef(new Value(new Kvx::Keyframe<T>(kTime_Zero, v)));
}
BE::IComponentParamRef P(double x, double y)
{
    return BE::IComponentParamRef(new Value(new Kvx::PointKeyframe(kTime_Zero, {x, y})));
}

std::vector<BE::IComponentParamRef> Motion()
{
    return {P(0.5, 0.5), V(100.0f), V(100.0f), V(true), V(0.0f), P(0.5, 0.5), V(0.0)};
}

TEST(KFIdentityTest, IntrinsicEffectsAtRest)
{
    const QDR::ImmutableString motion(Zq::kMatchnameMotion), opacity(Zq::kMatchnameOpacity),
        procamp(Zq::kMatchnameProcamp);
    EXPECT_TRUE(Zq::IsIdentityAtTime(motion, kTime_Zero, Motion()));
    auto moved = Motion();
    moved[5] = P(0.5, 0.25); // the anchor
    EXPECT_FALSE(Zq::IsIdentityAtTime(motion, kTime_Zero, moved));
    auto flicker = Motion();
    flicker[6] = V(0.75 / 65536.0);
    EXPECT_TRUE(Zq::IsIdentityAtTime(motion, kTime_Zero, flicker));
    flicker[6] = V(1.0 / 65536.0);
    EXPECT_FALSE(Zq::IsIdentityAtTime(motion, kTime_Zero, flicker));
    auto shortList = Motion();
    shortList.pop_back();
    EXPECT_FALSE(Zq::IsIdentityAtTime(motion, kTime_Zero, shortList));

    const struct {
        const char* what;
        std::vector<BE::IComponentParamRef> params;
        bool identity;
    } opacities[] = {{"rest", {V(100.0f), V(int32_t(18)), V(true)}, true},
                     {"99.9 %", {V(99.9f), V(int32_t(18)), V(true)}, false},
                     {"blend 17", {V(100.0f), V(int32_t(17)), V(true)}, false},
                     {"wrong type", {V(100.0), V(int32_t(18)), V(true)}, false},
                     {"two", {V(100.0f), V(int32_t(18))}, false}};
    for (const auto& c : opacities)
        EXPECT_EQ(Zq::IsIdentityAtTime(opacity, kTime_Zero, c.params), c.identity) << c.what;

    std::vector<BE::IComponentParamRef> cc{V(0.0f), V(100.0f), V(0.0f), V(100.0f), V(false), V(1.0f)};
    EXPECT_TRUE(Zq::IsIdentityAtTime(procamp, kTime_Zero, cc));
    cc[4] = V(true);
    EXPECT_FALSE(Zq::IsIdentityAtTime(procamp, kTime_Zero, cc));
    EXPECT_FALSE(Zq::IsIdentityAtTime(QDR::ImmutableString("KF.Other"), kTime_Zero, Motion()));
}

template <class T>
BE::IComponentParamRef Keyed(T a, T b)
{
    return BE::IComponentParamRef(new Value(new Kvx::Keyframe<T>(kTime_Zero, a), new Kvx::Keyframe<T>(kTime_Zero, b)));
}

TEST(KFOpaqueTest, IntrinsicEffectsDecideByTheirValuesOverTime)
{
    const QDR::ImmutableString motion(Zq::kMatchnameMotion), opacity(Zq::kMatchnameOpacity);
    EXPECT_FALSE(Zq::MayChangeOpaquePixels(motion, 0, Motion()));
    auto anyBool = Motion();
    anyBool[3] = V(false);
    EXPECT_FALSE(Zq::MayChangeOpaquePixels(motion, 0, anyBool));
    auto moving = Motion();
    moving[0] = BE::IComponentParamRef(
        new Value(new Kvx::PointKeyframe(kTime_Zero, {0.5, 0.5}), new Kvx::PointKeyframe(kTime_Zero, {0.6, 0.5})));
    EXPECT_TRUE(Zq::MayChangeOpaquePixels(motion, 0, moving));

    const struct {
        const char* what;
        std::vector<BE::IComponentParamRef> params;
        bool may;
    } opacities[] = {{"two keyframes at 100", {Keyed(100.0f, 100.0f), V(int32_t(18)), V(true)}, false},
                     {"one at 99.9", {Keyed(100.0f, 99.9f), V(int32_t(18)), V(true)}, true},
                     {"four parameters", {V(100.0f), V(int32_t(18)), V(true), V(true)}, true},
                     {"wrong type", {V(100.0), V(int32_t(18)), V(true)}, true}};
    for (const auto& c : opacities)
        EXPECT_EQ(Zq::MayChangeOpaquePixels(opacity, 0, c.params), c.may) << c.what;

    // Other effects declare it: bit 0x100 of the second flags word.
    const QDR::ImmutableString other("KF.Other");
    EXPECT_TRUE(Zq::MayChangeOpaquePixels(other, 0, Motion()));
    EXPECT_FALSE(Zq::MayChangeOpaquePixels(other, 0x100, {}));
}

} // namespace
