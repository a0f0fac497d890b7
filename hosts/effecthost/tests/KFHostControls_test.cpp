// The host's on-screen controls over a view with plain spaces (view =
// image = layer): hits and drags of keyframes, tangents and the motion
// effect's handles, the cursor choice, the point crosshairs and the exact
// drawings of box, paths and crosshairs on the recording surface.
#include <cmath>
#include <memory>
#include <vector>

#include "BE/Action.h"
#include "BE/Backend.h"
#include "TestSupport.h"
#include "BE/Component.h"
#include "Kvx/Keyframe.h"
#include "effecthost/KFHostControls.h"
#include "effecthost/KFParameterList.h"
#include "effecthost/KFVideoFilter.h"
#include "qelui/paintrig/PaintrigSuites.h"
#include "qelui/paintrig/RecordingSurface.h"

#include <gtest/gtest.h>

namespace {
using namespace Zq;
using qelmediatypes::TickTime;

// A component parameter over keyframes (or one value), keeping every
// keyframe an action was made for.
class Param : public QDR::ObjectImpl<Param, BE::IComponentParam> {
public:
    explicit Param(std::unique_ptr<Kvx::KeyframeBase> value) : mValue(std::move(value)) {}
    static BE::IComponentParamRef Point(double x, double y) { return Make(new Kvx::PointKeyframe({}, {x, y})); }
    static BE::IComponentParamRef Float(float v) { return Make(new Kvx::Keyframe<float>({}, v)); }
    static BE::IComponentParamRef Bool(bool v) { return Make(new Kvx::Keyframe<bool>({}, v)); }
    static BE::IComponentParamRef Make(Kvx::KeyframeBase* k)
    {
        return BE::IComponentParamRef(new Param(std::unique_ptr<Kvx::KeyframeBase>(k)));
    }
    static Param& Of(const BE::IComponentParamRef& r) { return *static_cast<Param*>(r.Get()); }

    int32_t GetValueType() override { return mValue->GetKeyframeType(); }
    BE::IActionRef CreateSetTimeVaryingAction(bool) override { return {}; }
    BE::IActionRef CreateSetKeyframeAction(const Kvx::KeyframeBase& k) override
    {
        written.emplace_back(k.Clone());
        return BE::CreateFunctionAction([] { return QDR::kSuccess; }, [] { return QDR::kSuccess; });
    }
    bool IsTimeVarying() override { return !keys.empty(); }
    BE::ValueHolder GetValueAtTime(TickTime t) override
    {
        for (const auto& k : keys)
            if (k.GetTime() == t)
                return BE::ValueHolder(k.Clone());
        return BE::ValueHolder(mValue->Clone());
    }
    void GetKeyframes(std::vector<BE::ValueHolder>& out) override
    {
        for (const auto& k : keys)
            out.emplace_back(k.Clone());
    }
    uint32_t GetKeyframeCount() override { return uint32_t(keys.size()); }
    BE::IActionRef CreateRemoveKeyframeAction(TickTime) override { return {}; }
    zereviz::UTF16String GetName() override { return u"p"; }
    bool CanInterpolate() override { return true; }
    QDR::Result Reserved14() override { return 0; }
    QDR::Result Reserved15() override { return 0; }
    QDR::Result Reserved16() override { return 0; }
    QDR::Result Reserved17() override { return 0; }
    QDR::Result Reserved18() override { return 0; }
    QDR::Result Reserved19() override { return 0; }
    int32_t GetParameterKind() override { return 0; }
    QDR::Result Reserved21() override { return 0; }
    QDR::Result Reserved22() override { return 0; }
    void CommitAutomation(BE::ICompoundActionRef, TickTime, TickTime) override {}
    void BeginAutomationPass(TickTime, TickTime) override {}
    void WriteAutomationValue(const Kvx::KeyframeBase&) override {}

    const Kvx::PointKeyframe& LastPoint() const { return *dynamic_cast<Kvx::PointKeyframe*>(written.back().get()); }
    float LastFloat() const { return dynamic_cast<Kvx::Keyframe<float>*>(written.back().get())->GetValue(); }

    std::vector<Kvx::PointKeyframe> keys;
    std::vector<BE::ValueHolder> written;

private:
    BE::ValueHolder mValue;
};

Kvx::PointKeyframe Key(double seconds, double x, double y, bool bezier, Kvx::KeyframePoint in = {},
                       Kvx::KeyframePoint out = {}, uint32_t flags = 0)
{
    Kvx::PointKeyframe k(TickTime(seconds), {x, y});
    k.SetSpatialInterpolation(bezier ? 5 : 0);
    k.SetInTangent(in);
    k.SetOutTangent(out);
    k.SetFlags(flags);
    return k;
}

KFClickRecord Click(int32_t h, int32_t v, int32_t modifiers = 0)
{
    KFClickRecord c;
    c.h = h;
    c.v = v;
    c.modifiers = modifiers;
    return c;
}

// A view of 100 x 100 layer pixels at the origin; the motion effect's view
// rectangle is the same square.
KFControlView PointView(const BE::IComponentParamRef& param)
{
    KFControlView v;
    v.layerBounds = {0, 0, 100, 100};
    v.viewRect = {0, 0, 100, 100};
    v.frameBounds = {0, 0, 100, 100};
    v.params = {param};
    v.pointParams = {0};
    return v;
}

KFControlView MotionView(double posX = 0.5, double posY = 0.5, float scale = 100, float width = 100,
                         bool uniform = false, float rotation = 0, double anchorX = 0.5)
{
    KFControlView v;
    v.motion = true;
    v.layerBounds = {0, 0, 100, 100};
    v.viewRect = {0, 0, 100, 100};
    v.frameBounds = {0, 0, 100, 100};
    v.params = {Param::Point(posX, posY), Param::Float(scale),    Param::Float(width),
                Param::Bool(uniform),     Param::Float(rotation), Param::Point(anchorX, 0.5)};
    v.pointParams = {0};
    return v;
}

// The actions land in compound actions of the media model.
class HostControls : public fxtest::HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        std::filesystem::create_directories(mHome / "Preferences");
        ASSERT_EQ(BE::Initialize(), QDR::kSuccess);
    }
    void TearDown() override
    {
        BE::Shutdown();
        HostTest::TearDown();
    }
};

// ---- The gesture table's path keyframes and tangents.
TEST_F(HostControls, KeyframeAndTangentHits)
{
    auto param = Param::Point(0, 0);
    Param::Of(param).keys = {Key(0, 0.2, 0.2, true, {0.1, 0}, {0.1, 0}), Key(1, 0.6, 0.6, false)};
    KFControlView v = PointView(param);
    KFHostGesture g;
    MultiCompoundAction actions;
    // |dx| + |dy| = 5 hits, 6 misses.
    EXPECT_TRUE(HitKeyframes(v, g, Click(23, 22)));
    EXPECT_FALSE(HitKeyframes(v, g, Click(23, 23)));
    // With 0x100 a Bezier keyframe turns linear, a linear one Bezier with flag 4.
    ASSERT_TRUE(HitKeyframes(v, g, Click(20, 20, 0x100)));
    EXPECT_EQ(g.keyframe.GetSpatialInterpolation(), 0);
    DragKeyframe(v, g, Click(30, 20), actions);
    EXPECT_EQ(Param::Of(param).LastPoint().GetSpatialInterpolation(), 0);
    EXPECT_DOUBLE_EQ(Param::Of(param).LastPoint().GetValue().x, 0.3);
    ASSERT_TRUE(HitKeyframes(v, g, Click(60, 60, 0x100)));
    EXPECT_EQ(g.keyframe.GetSpatialInterpolation(), 5);
    EXPECT_EQ(g.keyframe.GetFlags(), 4u);
    // No in-tangent on the first keyframe; the out-tangent at (30, 20) hits.
    EXPECT_FALSE(HitTangents(v, g, Click(10, 20)));
    ASSERT_TRUE(HitTangents(v, g, Click(30, 20)));
    EXPECT_TRUE(g.outTangent);
}

// A tangent drag with continuous tangents forces the opposite one; a
// layer of no width changes nothing.
TEST_F(HostControls, TangentDrags)
{
    auto param = Param::Point(0, 0);
    Param::Of(param).keys = {Key(0, 0.5, 0.5, true, {-0.1, 0}, {0.1, 0}, 2), Key(0.5, 0.2, 0.2, false),
                             Key(1, 0.9, 0.9, false)};
    std::swap(Param::Of(param).keys[0], Param::Of(param).keys[1]);
    KFControlView v = PointView(param);
    KFHostGesture g;
    MultiCompoundAction actions;
    ASSERT_TRUE(HitTangents(v, g, Click(60, 50)));
    DragTangent(v, g, Click(50, 70), actions);
    const Kvx::PointKeyframe& k = Param::Of(param).LastPoint();
    EXPECT_NEAR(k.GetOutTangent().y, 0.2, 1e-9);
    EXPECT_NEAR(k.GetInTangent().x, 0.0, 1e-9);
    EXPECT_NEAR(k.GetInTangent().y, -0.1, 1e-9);
    const size_t before = Param::Of(param).written.size();
    v.layerBounds = {0, 0, 0, 100};
    DragTangent(v, g, Click(50, 80), actions);
    EXPECT_EQ(Param::Of(param).written.size(), before);
}

TEST_F(HostControls, MotionScaleAndRotation)
{
    MultiCompoundAction actions;
    {
        // The left-middle handle with the anchor at the left edge.
        KFControlView v = MotionView(0.5, 0.5, 100, 100, false, 0, 0.0);
        KFHostGesture g;
        ASSERT_TRUE(HitScaleHandle(v, g, Click(0, 50), TickTime()));
        EXPECT_EQ(g.handle, 4);
        DragScale(v, g, Click(-10, 50), TickTime(), actions);
        EXPECT_TRUE(Param::Of(v.params[2]).written.empty());
    }
    {
        // Uniform scale: the right-middle handle writes both values.
        KFControlView v = MotionView(0.5, 0.5, 100, 100, true);
        KFHostGesture g;
        ASSERT_TRUE(HitScaleHandle(v, g, Click(100, 50), TickTime()));
        EXPECT_EQ(g.handle, 6);
        DragScale(v, g, Click(110, 50), TickTime(), actions);
        ASSERT_FALSE(Param::Of(v.params[1]).written.empty());
        ASSERT_FALSE(Param::Of(v.params[2]).written.empty());
        EXPECT_FLOAT_EQ(Param::Of(v.params[1]).LastFloat(), Param::Of(v.params[2]).LastFloat());
        EXPECT_FLOAT_EQ(Param::Of(v.params[2]).LastFloat(), 120.0f);
        // A layer of zero size changes nothing.
        v.layerBounds = {0, 0, 0, 0};
        const size_t before = Param::Of(v.params[1]).written.size();
        DragScale(v, g, Click(130, 50), TickTime(), actions);
        EXPECT_EQ(Param::Of(v.params[1]).written.size(), before);
    }
    {
        // From 350 to 10 degrees is +20; on the centre nothing changes.
        KFControlView v = MotionView(0.5, 0.5, 100, 100, false, 30);
        KFHostGesture g;
        g.lastAngle = 350;
        const double a = (10 - 90) * M_PI / 180;
        DragRotation(v, g,
                     Click(50 + int32_t(std::lround(40 * std::cos(a))), 50 + int32_t(std::lround(40 * std::sin(a)))),
                     TickTime(), actions);
        ASSERT_FALSE(Param::Of(v.params[4]).written.empty());
        EXPECT_NEAR(Param::Of(v.params[4]).LastFloat(), 50.0f, 1.0f);
        const size_t before = Param::Of(v.params[4]).written.size();
        DragRotation(v, g, Click(50, 50), TickTime(), actions);
        EXPECT_EQ(Param::Of(v.params[4]).written.size(), before);
    }
}

// Corner handle cursors: 25 down-right of the centre, 27 up-right.
TEST_F(HostControls, MotionCursor)
{
    KFControlView v = MotionView();
    KFHostGesture g;
    KFCursorRecord c;
    c.h = 100, c.v = 100;
    EXPECT_EQ(ChooseMotionCursor(v, g, c, TickTime()), 25);
    c.h = 100, c.v = 0;
    EXPECT_EQ(ChooseMotionCursor(v, g, c, TickTime()), 27);
    c.h = 100, c.v = 50;
    EXPECT_EQ(ChooseMotionCursor(v, g, c, TickTime()), 22);
    // During a drag the last choice stays.
    g.kind = KFHostGesture::Kind::Position;
    c.h = 50, c.v = 0;
    EXPECT_EQ(ChooseMotionCursor(v, g, c, TickTime()), 22);
}

// ---- Point-parameter controls on a parameter list.
KFParameterListPtr PointList(int points)
{
    auto list = std::make_shared<KFParameterList>();
    list->AddInputLayer();
    for (int i = 0; i < points; ++i) {
        PF_ParamDef def{};
        def.param_type = PF_Param_POINT;
        std::snprintf(def.name, sizeof(def.name), "P%d", i);
        EXPECT_EQ(list->AddParam(-1, &def, {}, false, false), PF_Err_NONE);
    }
    return list;
}

TEST_F(HostControls, PointControlHitsAndDrags)
{
    auto param = Param::Point(0.1, 0.1);
    KFControlView v = PointView(param);
    auto list = PointList(1);
    EXPECT_TRUE(HitTestPoints(v, *list, TickTime(), {25, 10}, 0));
    EXPECT_EQ(list->GetActivePoint(), 1);
    auto fresh = PointList(1);
    EXPECT_FALSE(HitTestPoints(v, *fresh, TickTime(), {18, 18}, 0));
    // Without a hit the drag changes nothing.
    MultiCompoundAction actions;
    DragPoint(v, *fresh, Click(30, 14), {10, 10}, TickTime(), actions);
    EXPECT_TRUE(Param::Of(param).written.empty());
    // A constrained drag keeps the larger movement only.
    DragPoint(v, *list, Click(30, 14, 0x200), {10, 10}, TickTime(), actions);
    ASSERT_EQ(Param::Of(param).written.size(), 1u);
    EXPECT_DOUBLE_EQ(Param::Of(param).LastPoint().GetValue().x, 0.3);
    EXPECT_DOUBLE_EQ(Param::Of(param).LastPoint().GetValue().y, 0.1);
    EXPECT_EQ(actions.GetCompoundAction(0)->GetActionCount(), 1u);
    // Mode 1 skips entry 6.
    auto six = PointList(6);
    KFControlView many = PointView(param);
    many.params.clear();
    for (int i = 0; i < 6; ++i)
        many.params.push_back(Param::Point(i == 5 ? 0.5 : 0.9, 0.9));
    EXPECT_TRUE(HitTestPoints(many, *six, TickTime(), {50, 90}, 0));
    EXPECT_EQ(six->GetActivePoint(), 6);
    EXPECT_FALSE(HitTestPoints(many, *six, TickTime(), {50, 90}, 1));
}

// ---- Drawings on the recording surface.
class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(paintrig::RegisterDrawingSuites(), 0);
        mDraw = paintrig::MakeRecordingPaintrig(&mSurface);
        ASSERT_TRUE(mSurface);
    }
    void* Ref() { return paintrig::ToDrawRef(mDraw.Get()); }
    std::vector<paintrig::DrawCall> Strokes() const
    {
        std::vector<paintrig::DrawCall> out;
        for (const auto& c : mSurface->GetCalls())
            if (c.kind == paintrig::DrawCall::Kind::StrokePath)
                out.push_back(c);
        return out;
    }
    paintrig::RecordingSurface* mSurface = nullptr;
    decltype(paintrig::MakeRecordingPaintrig(nullptr)) mDraw;
};

using K = paintrig::PathElement::Kind;
bool Is(const paintrig::PathElement& e, K kind, float x, float y)
{
    return e.kind == kind && e.points[0].x == x && e.points[0].y == y;
}

// The box: one outline, then eight white squares at corners and midpoints.
TEST_F(DrawingTest, MotionBox)
{
    KFControlView v = MotionView();
    v.layerBounds = {10, 20, 50, 60};
    v.drawRef = Ref();
    DrawMotionBox(v, TickTime());
    const auto& calls = mSurface->GetCalls();
    ASSERT_EQ(calls.size(), 1u + 1 + 8 + 1);
    EXPECT_EQ(calls[0].kind, paintrig::DrawCall::Kind::PushState);
    ASSERT_EQ(calls[1].kind, paintrig::DrawCall::Kind::StrokePath);
    EXPECT_EQ(calls[1].penWidth, 1.0f);
    ASSERT_EQ(calls[1].path.size(), 5u);
    EXPECT_TRUE(Is(calls[1].path[0], K::MoveTo, 10, 20));
    EXPECT_TRUE(Is(calls[1].path[2], K::LineTo, 50, 60));
    EXPECT_TRUE(Is(calls[1].path[4], K::LineTo, 10, 20));
    EXPECT_EQ(calls[2].kind, paintrig::DrawCall::Kind::PaintRect);
    EXPECT_EQ(calls[2].rect.left, 7.0f);
    EXPECT_EQ(calls[6].rect.left, 27.0f); // the top edge's midpoint
    EXPECT_EQ(calls[10].kind, paintrig::DrawCall::Kind::PopState);
}

// A path: dots at the frames without a keyframe, keyframe marks, and the
// tangent line and handle mark of a Bezier keyframe's out-tangent.
TEST_F(DrawingTest, MotionPathAndCrosshair)
{
    auto param = Param::Point(0.5, 0.5);
    Param::Of(param).keys = {Key(0, 0.1, 0.1, true, {0, 0}, {0.1, 0}), Key(20, 0.5, 0.5, false)};
    KFControlView v = PointView(param);
    v.frameRate = qelmediatypes::FrameRate(1.0);
    v.drawRef = Ref();
    TickTime start, end;
    GetPathTimeRange(param, TickTime(0.0), start, end);
    EXPECT_EQ(start, qelmediatypes::kTime_Zero);
    EXPECT_EQ(end, TickTime(20.0));
    DrawMotionPath(v, 0, TickTime(0.0));
    auto strokes = Strokes();
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].penWidth, 0.5f);
    const auto& path = strokes[0].path;
    // 19 dots (frames 1 to 19) of five elements, two keyframe marks of 17,
    // one tangent line (2) and its handle mark (10).
    ASSERT_EQ(path.size(), 19u * 5 + 2 * 17 + 2 + 10);
    EXPECT_TRUE(Is(path[19 * 5], K::MoveTo, 9, 9));
    EXPECT_TRUE(Is(path[19 * 5 + 17], K::MoveTo, 10, 10));
    EXPECT_TRUE(Is(path[19 * 5 + 18], K::LineTo, 20, 10));
    // Frame rate 0: only the keyframes.
    mSurface->ClearCalls();
    v.frameRate = qelmediatypes::FrameRate();
    DrawMotionPath(v, 0, TickTime(0.0));
    EXPECT_EQ(Strokes()[0].path.size(), 2u * 17 + 2 + 10);
    // Flag 4: the handle mark but no tangent line.
    mSurface->ClearCalls();
    Param::Of(param).keys[0].SetFlags(4);
    DrawMotionPath(v, 0, TickTime(0.0));
    EXPECT_EQ(Strokes()[0].path.size(), 2u * 17 + 10);

    // The crosshair: a circle of radius 7.5 and two strokes; none when hidden.
    mSurface->ClearCalls();
    auto list = PointList(1);
    DrawPoints(v, *list, TickTime(10.0), 0);
    strokes = Strokes();
    ASSERT_EQ(strokes.size(), 1u);
    ASSERT_EQ(strokes[0].path.size(), 5u);
    EXPECT_EQ(strokes[0].path[0].kind, K::AddArc);
    EXPECT_EQ(strokes[0].path[0].radius, 7.5f);
    EXPECT_TRUE(Is(strokes[0].path[1], K::MoveTo, 43, 50));
    EXPECT_TRUE(Is(strokes[0].path[4], K::LineTo, 50, 57));
    mSurface->ClearCalls();
    PF_ParamDef hidden{};
    hidden.param_type = PF_Param_POINT;
    hidden.ui_flags = PF_PUI_INVISIBLE;
    auto hiddenList = std::make_shared<KFParameterList>();
    hiddenList->AddInputLayer();
    ASSERT_EQ(hiddenList->AddParam(-1, &hidden, {}, false, false), PF_Err_NONE);
    DrawPoints(v, *hiddenList, TickTime(0.0), 0);
    EXPECT_TRUE(Strokes().empty());
}

} // namespace
