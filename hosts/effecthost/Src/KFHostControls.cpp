// The host's on-screen controls: point crosshairs, path keyframes and
// tangents, the motion effect's handles and cursor, and the path and box
// drawings through the four drawing suites.
#include "effecthost/KFHostControls.h"

#include <algorithm>
#include <cmath>

#include "BE/Action.h"
#include "HoneybellSupport/HoneybellSupport.h"
#include "QDR/Exceptions.h"
#include "effecthost/KFParameterList.h"
#include "effecthost/KFVideoFilter.h"
#include "sdk/HBBasicSuite.h"
#include "sdk/PaintrigSuites.h"

namespace Zq {
namespace {
using qelmediatypes::TickTime;
// Hit-tests, drags and draws the host's on-screen controls. Hit functions compare the mouse with
// handles and fill a KFHostGesture; drag functions read that gesture, compute new values and
// append keyframe actions instead of changing parameters directly; drawing goes through Painter.
// Points are stored normalised to a rectangle, and coordinates move between layer, image and view
// space through the KFControlView. A hit must come before its drag, since the gesture carries the
// keyframe, the handle and the last mouse position or angle.
constexpr double kTwoPi = 6.283185307;

// Positions in the parameter list of the motion effect, also used as action indexes. kScale holds
// the height, and the width as well while kUniform is on; kScaleWidth counts only when it is off.
enum MotionParam { kPosition = 0, kScale = 1, kScaleWidth = 2, kUniform = 3, kRotation = 4, kAnchor = 5 };

// Takes the low 16 bits as a signed number: 0xFFFE gives -2 and 70000 gives 4464.
int32_t Low16(int32_t v) { return int32_t(int16_t(uint16_t(uint32_t(v) & 0xFFFF))); }

// Throws on a bad index or an empty slot, so callers can use the result untested. The reference
// points into v.params and lives no longer than the view.
const BE::IComponentParamRef& Param(const KFControlView& v, int32_t i)
{
    if (i < 0 || size_t(i) >= v.params.size() || !v.params[size_t(i)])
        throw QDR::NullInterfaceException();
    return v.params[size_t(i)];
}

// Nothing is written here: the keyframe becomes an action filed under the parameter's index, and
// the caller of the drag decides what to do with the collection.
void Record(const BE::IComponentParamRef& param, const Kvx::KeyframeBase& keyframe, int32_t index,
            MultiCompoundAction& actions)
{
    if (!param)
        throw QDR::NullInterfaceException();
    actions.AppendAction(unsigned(index), param->CreateSetKeyframeAction(keyframe));
}

// A normalised point in view space, as floats.
void NormalToView(const KFControlView& v, double x, double y, TickTime t, double& ox, double& oy)
{
    // The motion effect maps straight onto the view rectangle: with left 100 and right 740, x =
    // 0.5 gives 420. Other effects go through the layer's transform at time t.
    if (v.motion) {
        ox = v.viewRect.left + x * (v.viewRect.right - v.viewRect.left);
        oy = v.viewRect.top + y * (v.viewRect.bottom - v.viewRect.top);
        return;
    }
    ox = v.layerBounds.left + x * (v.layerBounds.right - v.layerBounds.left);
    oy = v.layerBounds.top + y * (v.layerBounds.bottom - v.layerBounds.top);
    v.LayerToImage(ox, oy, t);
    v.ImageToView(ox, oy);
}

// A view point as a normalised point; false when the rectangle it is
// normalised to has no width or height.
bool ViewToNormal(const KFControlView& v, double x, double y, TickTime t, double& ox, double& oy)
{
    if (v.motion) {
        const double w = v.viewRect.right - v.viewRect.left, h = v.viewRect.bottom - v.viewRect.top;
        // Refused before the division. Callers return without recording anything, so no infinite
        // value reaches a keyframe.
        if (w == 0 || h == 0)
            return false;
        ox = (x - v.viewRect.left) / w;
        oy = (y - v.viewRect.top) / h;
        return true;
    }
    const double w = v.layerBounds.right - v.layerBounds.left, h = v.layerBounds.bottom - v.layerBounds.top;
    if (w == 0 || h == 0)
        return false;
    // Undoes NormalToView in the opposite order, view to image to layer. x and y are by-value
    // parameters that the calls overwrite in place.
    v.ViewToImage(x, y);
    v.ImageToLayer(x, y, t);
    ox = (x - v.layerBounds.left) / w;
    oy = (y - v.layerBounds.top) / h;
    return true;
}

bool PointHit(const KFControlView& v, double nx, double ny, TickTime t, const KFClickRecord& mouse)
{
    double x, y;
    NormalToView(v, nx, ny, t, x, y);
    const int32_t dx = int32_t(x) - Low16(mouse.h), dy = int32_t(y) - Low16(mouse.v);
    // Horizontal and vertical distances are added, which makes the hit area a diamond: 3 and 2
    // give 5, a hit, while 3 and 3 give 6, a miss.
    return std::abs(dx) + std::abs(dy) < 6;
}

void MouseToImage(const KFControlView& v, const KFClickRecord& mouse, double& x, double& y)
{
    x = mouse.h;
    y = mouse.v;
    v.ViewToImage(x, y);
}

struct HandlePoint {
    double x, y;
};
// The eight scale handles of the layer bounds, in number order.
void ScaleHandles(const KFRect& b, HandlePoint out[8])
{
    // Numbers 0 to 3 are the corners clockwise from top left; 4 to 7 are the middles of the left,
    // top, right and bottom edges. DragScale picks its axis by these numbers, so the order must
    // not change.
    const int32_t mx = b.left + (b.right - b.left) / 2, my = b.top + (b.bottom - b.top) / 2;
    const HandlePoint h[8] = {{double(b.left), double(b.top)},     {double(b.right), double(b.top)},
                              {double(b.right), double(b.bottom)}, {double(b.left), double(b.bottom)},
                              {double(b.left), double(my)},        {double(mx), double(b.top)},
                              {double(b.right), double(my)},       {double(mx), double(b.bottom)}};
    std::copy(h, h + 8, out);
}

// The handle is moved into image space, where the mouse already is, so the radius keeps its size
// however the layer is scaled.
bool HandleHit(const KFControlView& v, HandlePoint p, double mx, double my, TickTime t)
{
    double x = p.x, y = p.y;
    v.LayerToImage(x, y, t);
    return std::hypot(x - mx, y - my) < v.hitRadius;
}

// The rotation hot spots; false when a scale of 0 leaves none.
bool RotationSpots(const KFControlView& v, TickTime t, HandlePoint out[8])
{
    const double scale = FloatAtTime(Param(v, kScale), t);
    // With uniform scaling the height value serves for both axes. Values are percentages, so 50
    // becomes 0.5.
    const double sx = (BoolAtTime(Param(v, kUniform), t) ? scale : FloatAtTime(Param(v, kScaleWidth), t)) / 100.0;
    const double sy = scale / 100.0;
    // Written as a negated comparison so that a NaN is refused along with 0 and negative scales,
    // before the divisions below.
    if (!(sx > 0) || !(sy > 0))
        return false;
    const double R = v.hitRadius;
    // Offsets are in layer units, so dividing by the scale keeps the image distance steady. With R
    // = 10 at 50 percent, a corner moves by trunc(14.1 / 0.5) = 28 on each axis, and an edge by
    // 40. Two offsets of 1.41 R at right angles come to about 2 R, the same distance as for the
    // edges.
    const double cx = std::trunc(R * 1.41 / sx), cy = std::trunc(R * 1.41 / sy);
    const double ex = std::trunc(2 * R / sx), ey = std::trunc(2 * R / sy);
    const KFRect& b = v.layerBounds;
    const int32_t mx = b.left + (b.right - b.left) / 2, my = b.top + (b.bottom - b.top) / 2;
    const HandlePoint h[8] = {{b.left - cx, b.top - cy},    {b.right + cx, b.top - cy}, {b.right + cx, b.bottom + cy},
                              {b.left - cx, b.bottom + cy}, {b.left - ex, double(my)},  {double(mx), b.top - ey},
                              {b.right + ex, double(my)},   {double(mx), b.bottom + ey}};
    std::copy(h, h + 8, out);
    return true;
}

// Clockwise angle from straight up, with y growing downwards. For a centre at 0, 0 the mouse at
// 10, 0 gives 0 + 90 = 90, at 0, 10 gives 90 + 90 = 180, and at -10, 0 gives 270. Identical points
// would divide 0 by 0; DragRotation returns early in that case.
double AngleFrom(double px, double py, double mx, double my)
{
    double a = std::atan((my - py) / (mx - px)) * 360.0 / kTwoPi;
    return a + (px <= mx ? 90.0 : 270.0);
}

template <class F>
bool WalkPointParams(const KFControlView& v, F f)
{
    // Stops at the first parameter for which f answers true, so the order of pointParams decides
    // between overlapping controls.
    for (int32_t i : v.pointParams)
        if (f(i, Param(v, i)))
            return true;
    return false;
}

// ---- Drawing frame.
class Painter {
public:
    // Acquires the four suites, then the drawing objects. It can stop at any step, leaving mOk
    // false and null in what it did not get, so callers must test Ok before drawing.
    explicit Painter(void* drawRef, float penWidth)
    {
        const HBBasicSuite* basic = HoneybellSupport::SDKCallback_GetSPBasicSuite();
        if (!drawRef || !basic)
            return;
        const void* s = nullptr;
        if (basic->AcquireSuite(kPaintrigDrawSuite, 1, &s) == 0)
            mDraw = static_cast<const PaintrigDrawSuite1*>(s);
        s = nullptr;
        if (basic->AcquireSuite(kPaintrigSupplierSuite, 1, &s) == 0)
            mSupplier = static_cast<const PaintrigSupplierSuite1*>(s);
        s = nullptr;
        if (basic->AcquireSuite(kPaintrigSurfaceSuite, 1, &s) == 0)
            mSurface = static_cast<const PaintrigSurfaceSuite1*>(s);
        s = nullptr;
        if (basic->AcquireSuite(kPaintrigPathSuite, 1, &s) == 0)
            mPath = static_cast<const PaintrigPathSuite1*>(s);
        // Set before the first early return after the acquisitions, so the destructor can release
        // the suites that did arrive when another is missing.
        mBasic = basic;
        if (!mDraw || !mSupplier || !mSurface || !mPath)
            return;
        auto draw = static_cast<PaintrigDrawRef>(drawRef);
        if (mDraw->GetSupplier(draw, &mSupplierRef) != 0 || mDraw->GetSurface(draw, &mSurfaceRef) != 0)
            return;
        // Saved so that the destructor can give the surface back in the state in which the caller
        // passed it.
        mSurface->SaveState(mSurfaceRef);
        const PaintrigColor white{1, 1, 1, 1};
        mSupplier->NewPen(mSupplierRef, &white, penWidth, &mPen);
        mSupplier->NewPath(mSupplierRef, &mPathRef);
        mOk = mPen && mPathRef;
    }
    // Path and pen go first, since releasing them needs the supplier suite; the surface state
    // follows, and the suites themselves come last.
    ~Painter()
    {
        if (mPathRef)
            mSupplier->ReleaseObject(mPathRef);
        if (mPen)
            mSupplier->ReleaseObject(mPen);
        if (mSurfaceRef && mSurface)
            mSurface->RestoreState(mSurfaceRef);
        if (mBasic) {
            if (mPath)
                mBasic->ReleaseSuite(kPaintrigPathSuite, 1);
            if (mSurface)
                mBasic->ReleaseSuite(kPaintrigSurfaceSuite, 1);
            if (mSupplier)
                mBasic->ReleaseSuite(kPaintrigSupplierSuite, 1);
            if (mDraw)
                mBasic->ReleaseSuite(kPaintrigDrawSuite, 1);
        }
    }
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;
    bool Ok() const { return mOk; }
    void Move(double x, double y) { mPath->MoveTo(mPathRef, float(x), float(y)); }
    void Line(double x, double y) { mPath->LineTo(mPathRef, float(x), float(y)); }
    void Circle(double x, double y, float r)
    {
        const PaintrigPoint c{float(x), float(y)};
        mPath->AddArc(mPathRef, &c, r, 0, 360);
    }
    // Draws everything gathered in the path so far. Move, Line and Circle only add to it and show
    // nothing before this call.
    void Stroke() { mSurface->StrokePath(mSurfaceRef, mPen, mPathRef); }
    // Painted at once, without the path. The square starts 3 before the centre and is 6 wide, so a
    // centre of 10 covers 7 to 13.
    void FillSquare(double x, double y)
    {
        const PaintrigColor white{1, 1, 1, 1};
        const PaintrigRect r{float(x) - 3, float(y) - 3, 6, 6};
        mSurface->FillRect(mSurfaceRef, &white, &r);
    }

private:
    const HBBasicSuite* mBasic = nullptr;
    const PaintrigDrawSuite1* mDraw = nullptr;
    const PaintrigSupplierSuite1* mSupplier = nullptr;
    const PaintrigSurfaceSuite1* mSurface = nullptr;
    const PaintrigPathSuite1* mPath = nullptr;
    PaintrigSupplierRef mSupplierRef = nullptr;
    PaintrigSurfaceRef mSurfaceRef = nullptr;
    PaintrigPenRef mPen = nullptr;
    PaintrigPathRef mPathRef = nullptr;
    bool mOk = false;
};

void DrawPathPoint(const KFControlView& v, Painter& p, const Kvx::PointKeyframe& k, bool isKeyframe, bool isFirst,
                   bool isLast)
{
    double X, Y;
    NormalToView(v, k.GetValue().x, k.GetValue().y, k.GetTime(), X, Y);
    // A point between keyframes is just an outline one unit wide, which reads as a dot along the
    // path.
    if (!isKeyframe) {
        p.Move(X, Y), p.Line(X + 1, Y), p.Line(X + 1, Y + 1), p.Line(X, Y + 1), p.Line(X, Y);
        return;
    }
    p.Move(X - 1, Y - 1), p.Line(X + 2, Y - 1), p.Line(X + 2, Y + 2), p.Line(X - 1, Y + 2), p.Line(X - 1, Y - 1);
    p.Move(X - 2, Y - 1), p.Line(X - 2, Y - 2), p.Line(X, Y - 2);
    p.Move(X + 2, Y - 2), p.Line(X + 3, Y - 2), p.Line(X + 3, Y);
    p.Move(X + 3, Y + 2), p.Line(X + 3, Y + 3), p.Line(X, Y + 3);
    p.Move(X - 2, Y + 2), p.Line(X - 2, Y + 3), p.Line(X, Y + 3);
    if (k.GetSpatialInterpolation() != Kvx::kKeyframeInterpolation_Bezier)
        return;
    // The first keyframe has no incoming side and the last no outgoing one. HitTangents skips the
    // same two, so nothing undrawn can be grabbed.
    for (int side = 0; side < 2; ++side) {
        if ((side == 0 && isFirst) || (side == 1 && isLast))
            continue;
        const Kvx::KeyframePoint t = side == 0 ? k.GetInTangent() : k.GetOutTangent();
        double X2, Y2;
        // Tangents are stored relative to the point: a value of 0.5 with a tangent of 0.1 puts the
        // handle at 0.6.
        NormalToView(v, k.GetValue().x + t.x, k.GetValue().y + t.y, k.GetTime(), X2, Y2);
        // The handle of a host-made Bezier is drawn without its connecting line, until a drag
        // clears that flag.
        if (!(k.GetFlags() & Kvx::kPointKeyframeFlag_HostMadeBezier))
            p.Move(X, Y), p.Line(X2, Y2);
        // Five parallel diagonal strokes side by side fill a small diamond at the tangent's end.
        p.Move(X2, Y2 - 2), p.Line(X2 + 3, Y2 + 1);
        p.Move(X2, Y2 - 1), p.Line(X2 + 2, Y2 + 1);
        p.Move(X2 - 1, Y2 - 1), p.Line(X2 + 2, Y2 + 2);
        p.Move(X2 - 1, Y2), p.Line(X2 + 1, Y2 + 2);
        p.Move(X2 - 2, Y2), p.Line(X2 + 1, Y2 + 3);
    }
}

// The point of a point parameter in view space (floats); `alternate`
// takes the second rectangle and no layer-to-composition step.
bool PointInView(const KFControlView& v, const BE::IComponentParamRef& param, TickTime t, bool alternate, double& x,
                 double& y)
{
    const Kvx::PointKeyframe k = PointAtTime(param, t);
    const KFRect& r = alternate ? v.secondRect : v.layerBounds;
    x = r.left + k.GetValue().x * (r.right - r.left);
    y = r.top + k.GetValue().y * (r.bottom - r.top);
    if (!alternate)
        v.LayerToImage(x, y, t);
    v.ImageToView(x, y);
    return true;
}

// In mode 1, list entry 6 is left out of both point hit tests.
bool SkipsEntry(int32_t entry, int32_t mode) { return mode == 1 && entry == 6; }
} // namespace

// ---- Values.
Kvx::PointKeyframe PointAtTime(const BE::IComponentParamRef& param, TickTime time)
{
    if (!param)
        throw QDR::NullInterfaceException();
    BE::ValueHolder v = param->GetValueAtTime(time);
    Kvx::PointKeyframe k;
    // A value of another type is not an error: the keyframe keeps its default value and still gets
    // the time set below.
    if (auto* p = dynamic_cast<const Kvx::PointKeyframe*>(v.get()))
        k = *p;
    k.SetTime(time);
    // A parameter that does not vary supplies no keyframe to take interpolation from, so the modes
    // are initialised from the parameter itself.
    if (!param->IsTimeVarying()) {
        BE::KeyframeUtils::InitializeKeyframeTemporalInterpolationMode(param, k);
        BE::PointKeyframeUtils::InitializeKeyframeSpatialInterpolationMode(param, k);
    }
    return k;
}

double FloatAtTime(const BE::IComponentParamRef& param, TickTime time)
{
    if (!param)
        throw QDR::NullInterfaceException();
    BE::ValueHolder v = param->GetValueAtTime(time);
    // Parameters may hold either float or double. Any other type reads as 0.0, which
    // RotationSpots, for one, treats as having no spots.
    if (auto* f = dynamic_cast<const Kvx::Keyframe<float>*>(v.get()))
        return f->GetValue();
    if (auto* d = dynamic_cast<const Kvx::Keyframe<double>*>(v.get()))
        return d->GetValue();
    return 0.0;
}

bool BoolAtTime(const BE::IComponentParamRef& param, TickTime time)
{
    if (!param)
        throw QDR::NullInterfaceException();
    BE::ValueHolder v = param->GetValueAtTime(time);
    if (auto* b = dynamic_cast<const Kvx::Keyframe<bool>*>(v.get()))
        return b->GetValue();
    return false;
}

std::vector<Kvx::PointKeyframe> PointKeyframes(const BE::IComponentParamRef& param)
{
    if (!param)
        throw QDR::NullInterfaceException();
    std::vector<BE::ValueHolder> all;
    param->GetKeyframes(all);
    std::vector<Kvx::PointKeyframe> out;
    for (const BE::ValueHolder& k : all)
        if (auto* p = dynamic_cast<const Kvx::PointKeyframe*>(k.get()))
            out.push_back(*p);
    // Callers take the first and last elements as the ends of the path, so the order must be by
    // time. The stable sort keeps keyframes of equal time in the order in which they were
    // delivered.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.GetTime() < b.GetTime(); });
    return out;
}

namespace {
template <class T>
void WriteScalar(const BE::IComponentParamRef& param, TickTime time, T value, int32_t index,
                 MultiCompoundAction& actions)
{
    // The keyframe is new, so its temporal mode comes from the parameter before it is recorded.
    Kvx::Keyframe<T> k(time, value);
    BE::KeyframeUtils::InitializeKeyframeTemporalInterpolationMode(param, k);
    Record(param, k, index, actions);
}
} // namespace

// ---- Hits.
bool HitTangents(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse)
{
    // Searches each keyframe's tangent ends and stores the first hit in the gesture. Nothing is
    // recorded yet; a flag change made here reaches the parameter only with a later DragTangent.
    return WalkPointParams(v, [&](int32_t i, const BE::IComponentParamRef& param) {
        const std::vector<Kvx::PointKeyframe> keys = PointKeyframes(param);
        for (size_t k = 0; k < keys.size(); ++k) {
            const Kvx::PointKeyframe& key = keys[k];
            if (key.GetSpatialInterpolation() != Kvx::kKeyframeInterpolation_Bezier)
                continue;
            for (int side = 0; side < 2; ++side) {
                if ((side == 0 && k == 0) || (side == 1 && k + 1 == keys.size()))
                    continue;
                const Kvx::KeyframePoint t = side == 0 ? key.GetInTangent() : key.GetOutTangent();
                // The keyframe's own time is used, because the layer's transform can differ from
                // time to time.
                if (!PointHit(v, key.GetValue().x + t.x, key.GetValue().y + t.y, key.GetTime(), mouse))
                    continue;
                g.Clear();
                g.kind = KFHostGesture::Kind::Tangent;
                g.outTangent = side == 1;
                g.keyframe = key;
                g.param = i;
                if (mouse.modifiers & 0x100) {
                    uint32_t f = g.keyframe.GetFlags();
                    // Switches the low three bits and keeps the rest. With bits 2 and 4 both
                    // clear, 0 or 1 becomes 2; with either of them set, all three are cleared, so
                    // a second click on a 2 gives 0.
                    f = (f & 6) == 0 ? (f | 2) & ~5u : f & ~7u;
                    g.keyframe.SetFlags(f);
                }
                return true;
            }
        }
        return false;
    });
}

// Finds the first keyframe point under the mouse. With modifier 0x100 the copy in the gesture
// changes between Bezier and interpolation 0; the parameter itself changes only once DragKeyframe
// records that copy.
bool HitKeyframes(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse)
{
    return WalkPointParams(v, [&](int32_t i, const BE::IComponentParamRef& param) {
        for (const Kvx::PointKeyframe& key : PointKeyframes(param)) {
            if (!PointHit(v, key.GetValue().x, key.GetValue().y, key.GetTime(), mouse))
                continue;
            g.Clear();
            g.kind = KFHostGesture::Kind::Keyframe;
            g.keyframe = key;
            g.param = i;
            if (mouse.modifiers & 0x100) {
                if (key.GetSpatialInterpolation() == Kvx::kKeyframeInterpolation_Bezier) {
                    g.keyframe.SetSpatialInterpolation(0);
                    g.keyframe.SetFlags(key.GetFlags() & ~7u);
                } else {
                    g.keyframe.SetSpatialInterpolation(Kvx::kKeyframeInterpolation_Bezier);
                    // Marked as host-made so that the handles are drawn without lines and the
                    // first tangent drag turns them into continuous ones.
                    g.keyframe.SetFlags((key.GetFlags() & ~7u) | Kvx::kPointKeyframeFlag_HostMadeBezier);
                }
            }
            return true;
        }
        return false;
    });
}

bool HitLayer(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse, TickTime time)
{
    double x, y;
    MouseToImage(v, mouse, x, y);
    // Stored in image space before the layer test, since DragPosition measures its first movement
    // from here. They change even when the layer is missed.
    g.lastX = x;
    g.lastY = y;
    v.ImageToLayer(x, y, time);
    const int32_t ix = int32_t(x), iy = int32_t(y);
    const KFRect& b = v.layerBounds;
    // Both edges count as inside. The coordinates were cut to whole numbers first, so -0.5 becomes
    // 0 and still hits a layer whose left edge is 0.
    if (ix < b.left || ix > b.right || iy < b.top || iy > b.bottom)
        return false;
    g.kind = KFHostGesture::Kind::Position;
    return true;
}

bool HitScaleHandle(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse, TickTime time)
{
    double x, y;
    MouseToImage(v, mouse, x, y);
    g.lastX = x;
    g.lastY = y;
    g.handle = -1;
    HandlePoint h[8];
    ScaleHandles(v.layerBounds, h);
    bool hit = false;
    // The loop does not stop at a hit, so where handles overlap on a small layer the highest
    // number wins: an edge middle beats a corner.
    for (int32_t i = 0; i < 8; ++i)
        if (HandleHit(v, h[i], x, y, time)) {
            hit = true;
            g.handle = i;
        }
    if (hit)
        g.kind = KFHostGesture::Kind::Scale;
    return hit;
}

bool HitRotationZone(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse, TickTime time)
{
    double x, y;
    MouseToImage(v, mouse, x, y);
    HandlePoint spots[8];
    if (!RotationSpots(v, time, spots))
        return false;
    bool hit = false;
    for (const HandlePoint& s : spots)
        hit = hit || HandleHit(v, s, x, y, time);
    if (!hit)
        return false;
    g.kind = KFHostGesture::Kind::Rotation;
    const Kvx::PointKeyframe p = PointAtTime(Param(v, kPosition), time);
    const double W = v.frameBounds.right - v.frameBounds.left, H = v.frameBounds.bottom - v.frameBounds.top;
    // The pivot is the position value times the frame size, so 0.5 of a 720-wide frame is 360.
    // DragRotation computes its pivot in the same way, which makes the two angles comparable.
    g.lastAngle = AngleFrom(p.GetValue().x * W, p.GetValue().y * H, x, y);
    return true;
}

// ---- Drags.
void DragTangent(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse, MultiCompoundAction& actions)
{
    double nx, ny;
    if (!ViewToNormal(v, mouse.h, mouse.v, g.keyframe.GetTime(), nx, ny))
        return;
    // The tangent is the distance from the keyframe's value, so a mouse at 0.7 on a point at 0.5
    // stores 0.2.
    const Kvx::KeyframePoint t{nx - g.keyframe.GetValue().x, ny - g.keyframe.GetValue().y};
    // Once dragged, the tangents are no longer the host's own: the old low bits are dropped and
    // the continuous flag is set, which also brings in the step below.
    if (g.keyframe.GetFlags() & Kvx::kPointKeyframeFlag_HostMadeBezier)
        g.keyframe.SetFlags((g.keyframe.GetFlags() & ~5u) | Kvx::kPointKeyframeFlag_ContinuousTangents);
    if (g.outTangent)
        g.keyframe.SetOutTangent(t);
    else
        g.keyframe.SetInTangent(t);
    // Has to follow the setting of the dragged side, since it is told which tangent moved and
    // works on the keyframe as it now stands.
    if (g.keyframe.GetFlags() & Kvx::kPointKeyframeFlag_ContinuousTangents)
        BE::PointKeyframeUtils::ForceContinuousBezierTangent(g.outTangent, g.keyframe);
    Record(Param(v, g.param), g.keyframe, g.param, actions);
}

void DragKeyframe(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse, MultiCompoundAction& actions)
{
    double nx, ny;
    if (!ViewToNormal(v, mouse.h, mouse.v, g.keyframe.GetTime(), nx, ny))
        return;
    // The point goes to the mouse itself, not by a distance. Tangents are relative, so they travel
    // along unchanged.
    g.keyframe.SetValue({nx, ny});
    Record(Param(v, g.param), g.keyframe, g.param, actions);
}

void DragPosition(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse, TickTime time,
                  MultiCompoundAction& actions)
{
    double x, y;
    MouseToImage(v, mouse, x, y);
    const double dx = x - g.lastX, dy = y - g.lastY;
    // Updated before any return, so a mouse move that changes nothing is not counted again by the
    // next one.
    g.lastX = x;
    g.lastY = y;
    const double W = v.frameBounds.right - v.frameBounds.left, H = v.frameBounds.bottom - v.frameBounds.top;
    if (W == 0 || H == 0)
        return;
    Kvx::PointKeyframe p = PointAtTime(Param(v, kPosition), time);
    // The movement is divided by the frame size: 72 to the right in a 720-wide frame adds 0.1.
    const Kvx::KeyframePoint moved{p.GetValue().x + dx / W, p.GetValue().y + dy / H};
    if (moved == p.GetValue())
        return;
    p.SetValue(moved);
    Record(Param(v, kPosition), p, kPosition, actions);
}

void DragScale(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse, TickTime time,
               MultiCompoundAction& actions)
{
    double x, y;
    MouseToImage(v, mouse, x, y);
    const double dx = x - g.lastX, dy = y - g.lastY;
    g.lastX = x;
    g.lastY = y;
    const double W = v.frameBounds.right - v.frameBounds.left, H = v.frameBounds.bottom - v.frameBounds.top;
    const double Wl = v.layerBounds.right - v.layerBounds.left, Hl = v.layerBounds.bottom - v.layerBounds.top;
    // A layer or frame without size has no scale to change.
    if (Wl == 0 || Hl == 0 || W == 0 || H == 0)
        return;
    // Brought into 0 up to 360: fmod keeps the sign, so -390 gives -30 and then 330.
    double r = std::fmod(FloatAtTime(Param(v, kRotation), time), 360.0);
    if (r < 0)
        r += 360.0;
    const double theta = r / 360.0 * kTwoPi;
    // Turns the mouse movement into the layer's own axes. At 90 degrees a movement of 10 downwards
    // gives px = 10 and py = 0, so it changes the width.
    const double px = dx * std::cos(theta) + dy * std::sin(theta), py = dy * std::cos(theta) - dx * std::sin(theta);
    const double h0 = FloatAtTime(Param(v, kScale), time);
    const bool uniform = BoolAtTime(Param(v, kUniform), time);
    const double w0 = uniform ? h0 : FloatAtTime(Param(v, kScaleWidth), time);
    const Kvx::KeyframePoint a = PointAtTime(Param(v, kAnchor), time).GetValue();
    const double rx = float(W / Wl), ry = float(H / Hl);
    double w = w0, h = h0;
    const int32_t k = g.handle;
    // An edge on the anchor cannot scale away from it, and the test also prevents a division by 0.
    // W cancels out, leaving 100 * px / (a.x * Wl): for a layer 200 wide with its anchor at 0.5,
    // pulling the left edge by -10 gives w0 + 10.
    if ((k == 0 || k == 3 || k == 4) && a.x != 0)
        w = w0 - 100 * rx * px / (a.x * W);
    // The right-hand handles measure from the anchor to the far edge, hence 1 - a.x and the
    // opposite sign. The height lines below do the same for top and bottom.
    if ((k == 1 || k == 2 || k == 6) && a.x != 1)
        w = w0 + 100 * rx * px / ((1 - a.x) * W);
    if ((k == 0 || k == 1 || k == 5) && a.y != 0)
        h = h0 - 100 * ry * py / (a.y * H);
    if ((k == 2 || k == 3 || k == 7) && a.y != 1)
        h = h0 + 100 * ry * py / ((1 - a.y) * H);
    // On a corner, uniform scaling or modifier 0x200 makes the width follow the height, so only
    // the movement along the layer's vertical axis counts.
    if (k >= 0 && k <= 3 && ((mouse.modifiers & 0x200) || uniform))
        w = h;
    // A side handle changes only the width, but uniform scaling is read from kScale, so the height
    // has to take the value over.
    if ((k == 4 || k == 6) && uniform)
        h = w;
    if ((k == 5 || k == 7) && uniform)
        w = h;
    // Only changed values are recorded. Under uniform scaling w0 equals h0, so both parameters are
    // written together.
    if (h != h0)
        WriteScalar(Param(v, kScale), time, float(h), kScale, actions);
    if (w != w0)
        WriteScalar(Param(v, kScaleWidth), time, float(w), kScaleWidth, actions);
}

void DragRotation(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse, TickTime time,
                  MultiCompoundAction& actions)
{
    double x, y;
    MouseToImage(v, mouse, x, y);
    const Kvx::PointKeyframe p = PointAtTime(Param(v, kPosition), time);
    const double W = v.frameBounds.right - v.frameBounds.left, H = v.frameBounds.bottom - v.frameBounds.top;
    const double px = p.GetValue().x * W, py = p.GetValue().y * H;
    // On the centre there is no direction.
    if (x == px && y == py)
        return;
    const double A = AngleFrom(px, py, x, y);
    double d = A - g.lastAngle;
    // Takes the short way round: from 350 to 10 the difference is -340, which becomes +20.
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    g.lastAngle = A;
    const double r0 = FloatAtTime(Param(v, kRotation), time);
    // The step is added to the current value and not wrapped, so turning past the top goes from
    // 350 to 370 and full turns are kept.
    const double r = r0 + d;
    if (r != r0)
        WriteScalar(Param(v, kRotation), time, float(r), kRotation, actions);
}

// Later tests override earlier ones: scale handles, then rotation spots, then keyframes and
// tangents of the position path. The result is also kept in the gesture.
int32_t ChooseMotionCursor(const KFControlView& v, KFHostGesture& g, const KFCursorRecord& c, TickTime time)
{
    using K = KFHostGesture::Kind;
    // During these drags the cursor picked beforehand stays. A rotation is left out because its
    // cursor has to follow the mouse around the layer.
    if (g.kind == K::PointControl || g.kind == K::Position || g.kind == K::Scale || g.kind == K::Keyframe ||
        g.kind == K::Tangent)
        return g.cursor;
    KFClickRecord mouse;
    mouse.h = c.h;
    mouse.v = c.v;
    mouse.modifiers = c.modifiers;
    double mx, my;
    MouseToImage(v, mouse, mx, my);
    double cx = (v.layerBounds.right - v.layerBounds.left) * 0.5, cy = (v.layerBounds.bottom - v.layerBounds.top) * 0.5;
    v.LayerToImage(cx, cy, time);
    const double dx = mx - cx, dy = my - cy;
    // The slope alone does not tell opposite directions apart, so the signs of dx and dy are
    // tested again below.
    const double phi = std::atan(dy / dx) * 360.0 / kTwoPi;
    int32_t cursor = 0;
    if (g.kind != K::Rotation) {
        HandlePoint h[8];
        ScaleHandles(v.layerBounds, h);
        for (const HandlePoint& p : h)
            if (HandleHit(v, p, mx, my, time)) {
                // Below 30 degrees counts as sideways and above 60 as upright. Between them equal
                // signs mean one diagonal and unequal signs the other: dx = 10 with dy = -10 gives
                // 27.
                if (std::fabs(phi) < 30)
                    cursor = 22;
                else if (std::fabs(phi) > 60)
                    cursor = 21;
                else
                    cursor = ((dx >= 0) == (dy >= 0)) ? 25 : 27;
                break;
            }
    }
    HandlePoint spots[8];
    bool onSpot = g.kind == K::Rotation;
    if (!onSpot && RotationSpots(v, time, spots))
        for (const HandlePoint& s : spots)
            onSpot = onSpot || HandleHit(v, s, mx, my, time);
    if (onSpot) {
        const double a = std::fabs(phi);
        // Splits the circle around the layer's centre into sectors. With dx = 10 and dy = -10 the
        // angle is 45, so the cursor is 29; with dy = -30 it is about 72 and the cursor is 28.
        if (dx >= 0)
            cursor = a < 30 ? 30 : dy < 0 ? (a <= 60 ? 29 : 28) : (a <= 60 ? 31 : 32);
        else
            cursor = a < 30 ? 34 : dy < 0 ? (a <= 60 ? 35 : 28) : (a <= 60 ? 33 : 32);
    }
    const std::vector<Kvx::PointKeyframe> keys = PointKeyframes(Param(v, kPosition));
    for (size_t k = 0; k < keys.size(); ++k) {
        const Kvx::PointKeyframe& key = keys[k];
        int32_t found = 0;
        // Tangents are tried before the point itself, so a handle lying on its keyframe shows the
        // tangent's cursor.
        if (key.GetSpatialInterpolation() == Kvx::kKeyframeInterpolation_Bezier) {
            for (int side = 0; side < 2 && !found; ++side) {
                if ((side == 0 && k == 0) || (side == 1 && k + 1 == keys.size()))
                    continue;
                const Kvx::KeyframePoint t = side == 0 ? key.GetInTangent() : key.GetOutTangent();
                if (PointHit(v, key.GetValue().x + t.x, key.GetValue().y + t.y, key.GetTime(), mouse))
                    found = (c.modifiers & 0x100) ? 82 : 81;
            }
        }
        if (!found && PointHit(v, key.GetValue().x, key.GetValue().y, key.GetTime(), mouse))
            found = (c.modifiers & 0x100) ? 82 : 80;
        if (found) {
            cursor = found;
            break;
        }
    }
    // This is the value returned for as long as one of the drags listed at the top is running.
    g.cursor = cursor;
    return cursor;
}

// ---- Point-parameter controls.
bool HitTestPoints(const KFControlView& v, KFParameterList& list, TickTime time, PF_Point viewPoint, int32_t mode)
{
    // Entry 0 of the list is the input layer, which v.params does not hold, so entry i belongs to
    // parameter i - 1.
    for (int32_t i = 1; i < list.GetCount(); ++i) {
        const KFParameter* p = list.GetParam(i);
        if (!p || p->GetType() != PF_Param_POINT || SkipsEntry(i, mode))
            continue;
        // In a non-zero mode entry 1 is placed by the second rectangle and gets the tighter hit
        // distance of 6 in place of 16.
        const bool alternate = mode != 0 && i == 1;
        double x, y;
        PointInView(v, Param(v, i - 1), time, alternate, x, y);
        const int32_t dx = int32_t(std::lround(x)) - viewPoint.h, dy = int32_t(std::lround(y)) - viewPoint.v;
        if (std::abs(dx) + std::abs(dy) < (alternate ? 6 : 16)) {
            // DragPoint has no hit test of its own and moves whichever entry is remembered here.
            list.SetActivePoint(i);
            return true;
        }
    }
    return false;
}

// Looks for a keyframe, not the current value, under the point and reports its parameter and time.
// Either output may be null; on a miss neither is touched.
bool HitTestPointKeyframes(const KFControlView& v, const KFParameterList& list, PF_Point viewPoint, int32_t mode,
                           BE::IComponentParamRef* outParam, TickTime* outTime)
{
    for (int32_t i = 1; i < list.GetCount(); ++i) {
        const KFParameter* p = list.GetParam(i);
        if (!p || p->GetType() != PF_Param_POINT || SkipsEntry(i, mode))
            continue;
        const BE::IComponentParamRef& param = Param(v, i - 1);
        const bool alternate = mode != 0 && i == 1;
        for (const Kvx::PointKeyframe& key : PointKeyframes(param)) {
            // Times outside the valid range cannot be used to place the point, so such keyframes
            // are passed over.
            if (key.GetTime() < qelmediatypes::kTime_Min || key.GetTime() > qelmediatypes::kTime_Max)
                continue;
            double x, y;
            PointInView(v, param, key.GetTime(), alternate, x, y);
            const int32_t dx = int32_t(std::lround(x)) - viewPoint.h, dy = int32_t(std::lround(y)) - viewPoint.v;
            if (std::abs(dx) + std::abs(dy) < (alternate ? 6 : 16)) {
                if (outParam)
                    *outParam = param;
                if (outTime)
                    *outTime = key.GetTime();
                return true;
            }
        }
    }
    return false;
}

void DragPoint(const KFControlView& v, const KFParameterList& list, const KFClickRecord& mouse, PF_Point dragStart,
               TickTime time, MultiCompoundAction& actions)
{
    const int32_t entry = list.GetActivePoint();
    // Nothing was hit since the list was made.
    if (entry < 1)
        return;
    const BE::IComponentParamRef& param = Param(v, entry - 1);
    double x = mouse.h, y = mouse.v;
    // Keeps the drag on the axis with the larger movement, horizontal on a tie. From 100, 100 to
    // 130, 110 the y goes back to 100. This is done in view space, before the layer's transform
    // could tilt the axes.
    if (mouse.modifiers & 0x200) {
        if (std::fabs(x - dragStart.h) >= std::fabs(y - dragStart.v))
            y = dragStart.v;
        else
            x = dragStart.h;
    }
    const KFRect& r = v.layerBounds;
    const double w = r.right - r.left, h = r.bottom - r.top;
    if (w == 0 || h == 0)
        return;
    v.ViewToImage(x, y);
    v.ImageToLayer(x, y, time);
    Kvx::PointKeyframe k;
    // Without keyframes a fresh one is prepared from the parameter's modes. Otherwise the one at
    // this time is the base, so only its value is replaced.
    if (param->GetKeyframeCount() == 0) {
        k.SetTime(time);
        BE::KeyframeUtils::InitializeKeyframeTemporalInterpolationMode(param, k);
        BE::PointKeyframeUtils::InitializeKeyframeSpatialInterpolationMode(param, k);
    } else {
        k = PointAtTime(param, time);
    }
    k.SetValue({(x - r.left) / w, (y - r.top) / h});
    Record(param, k, entry - 1, actions);
}

void DrawPoints(const KFControlView& v, const KFParameterList& list, TickTime time, int32_t mode)
{
    for (int32_t i = 1; i < list.GetCount(); ++i) {
        const KFParameter* p = list.GetParam(i);
        // Hidden points are not drawn, and neither is entry 1 in a non-zero mode.
        if (!p || p->GetType() != PF_Param_POINT || !p->IsVisible() || (mode != 0 && i == 1))
            continue;
        double x, y;
        PointInView(v, Param(v, i - 1), time, false, x, y);
        // A new Painter for each point starts with an empty path, so one Stroke does not draw the
        // earlier crosshairs again. If it cannot be set up, drawing ends.
        Painter paint(v.drawRef, 1.0f);
        if (!paint.Ok())
            return;
        paint.Circle(x, y, 7.5f);
        paint.Move(x - 7, y), paint.Line(x + 7, y);
        paint.Move(x, y - 7), paint.Line(x, y + 7);
        paint.Stroke();
    }
}

// ---- Drawings.
void DrawMotionBox(const KFControlView& v, TickTime time)
{
    Painter paint(v.drawRef, 1.0f);
    if (!paint.Ok())
        return;
    const KFRect& b = v.layerBounds;
    double c[4][2] = {{double(b.left), double(b.top)},
                      {double(b.right), double(b.top)},
                      {double(b.right), double(b.bottom)},
                      {double(b.left), double(b.bottom)}};
    // Each corner is converted by itself, so a rotated layer gives a rotated box rather than its
    // upright bounds.
    for (auto& p : c) {
        v.LayerToImage(p[0], p[1], time);
        v.ImageToView(p[0], p[1]);
    }
    paint.Move(c[0][0], c[0][1]);
    // Ending at corner 0 closes the outline.
    for (int i : {1, 2, 3, 0})
        paint.Line(c[i][0], c[i][1]);
    paint.Stroke();
    for (auto& p : c)
        paint.FillSquare(p[0], p[1]);
    // The middles are averaged from the converted corners; % 4 pairs the last corner with the
    // first.
    for (int i = 0; i < 4; ++i)
        paint.FillSquare((c[i][0] + c[(i + 1) % 4][0]) * 0.5, (c[i][1] + c[(i + 1) % 4][1]) * 0.5);
}

// Gives 7.5 to either side of time, cut off at zero and at the maximum, then widened to the
// outermost keyframes. Time 20 gives 12.5 to 27.5 and time 3 gives 0 to 10.5.
void GetPathTimeRange(const BE::IComponentParamRef& param, TickTime time, TickTime& start, TickTime& end)
{
    const TickTime half = TickTime(15.0) / 2;
    start = time - half;
    if (!(start > qelmediatypes::kTime_Zero))
        start = qelmediatypes::kTime_Zero;
    end = time + half;
    if (!(end < qelmediatypes::kTime_Max))
        end = qelmediatypes::kTime_Max;
    const std::vector<Kvx::PointKeyframe> keys = PointKeyframes(param);
    if (!keys.empty()) {
        // An invalid time must not stretch the range, so it is ruled out before the comparison.
        if (keys.front().GetTime() != qelmediatypes::kTime_Invalid && keys.front().GetTime() < start)
            start = keys.front().GetTime();
        if (keys.back().GetTime() != qelmediatypes::kTime_Invalid && keys.back().GetTime() > end)
            end = keys.back().GetTime();
    }
}

// Draws a dot for each frame and a marked box for each keyframe, gathered in one path and stroked
// once at the end.
void DrawMotionPath(const KFControlView& v, int32_t index, TickTime time)
{
    const BE::IComponentParamRef& param = Param(v, index);
    TickTime start, end;
    GetPathTimeRange(param, time, start, end);
    const std::vector<Kvx::PointKeyframe> keys = PointKeyframes(param);
    Painter paint(v.drawRef, 0.5f);
    if (!paint.Ok())
        return;
    // Without a usable frame rate there is no step for the loop, and only the keyframes are drawn.
    if (v.frameRate.GetValue() > 0 && !v.frameRate.IsZero()) {
        const int64_t tpf = v.frameRate.GetFrameDuration().GetTicks();
        // Whole-number division moves the start back to a frame boundary: with 100 ticks a frame,
        // 250 becomes 200. The dots thus stay on the same frames while time moves.
        TickTime t = TickTime::TicksToTime((start.GetTicks() / tpf) * tpf);
        for (; t < end; t = t + v.frameRate.GetFrameDuration()) {
            const bool atKeyframe =
                std::any_of(keys.begin(), keys.end(), [&](const Kvx::PointKeyframe& k) { return k.GetTime() == t; });
            // This frame gets the larger keyframe mark below, so a dot would only lie on top of
            // it.
            if (atKeyframe)
                continue;
            DrawPathPoint(v, paint, PointAtTime(param, t), false, false, false);
        }
    }
    // Keyframes that fall between frames are drawn too, since this loop does not depend on the
    // frame steps.
    for (size_t i = 0; i < keys.size(); ++i)
        DrawPathPoint(v, paint, keys[i], true, i == 0, i + 1 == keys.size());
    paint.Stroke();
}

} // namespace Zq
