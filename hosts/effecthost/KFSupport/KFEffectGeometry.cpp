// The effect reference's geometry: layer rectangle, Motion values, the
// layer/composition matrices, the source/frame mapping and the coordinate
// callbacks of the event record.
#include <cmath>
#include <numbers>

#include "BE/Component.h"
#include "BE/Media.h"
#include "BE/Sequence.h"
#include "QDR/Exceptions.h"
#include "VisionRender/VisionRender.h"
#include "effecthost/CallGuard.h"
#include "effecthost/KFEffectReference.h"

namespace Zq {
namespace {

// A zero denominator yields 0.0 instead of a division by zero; FitLayerRect takes that value as a
// sign not to fit.
double AsDouble(qelmediatypes::PixelAspectRatio r)
{
    return r.GetDenominator() == 0 ? 0.0 : double(r.GetNumerator()) / double(r.GetDenominator());
}

// Half away from zero.
int64_t RoundFixed(double v) { return int64_t(std::llround(v * 65536.0)); }

// Appends a step: m becomes m times a. Points are row vectors with the translation in the third
// row, so a step multiplied in later acts later on the point. The product is built in r because
// the old m is read until the last element is done.
void Multiply(KFMatrix& m, const double a[3][3])
{
    KFMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r.m[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                r.m[i][j] += m.m[i][k] * a[k][j];
        }
    m = r;
}

void Translate(KFMatrix& m, double tx, double ty)
{
    const double t[3][3] = {{1, 0, 0}, {0, 1, 0}, {tx, ty, 1}};
    Multiply(m, t);
}

// Scales about (cx, cy), which stays where it is: with sx = 2 and cx = 10, x = 10 becomes 20 + (1
// - 2) * 10 = 10.
void ScaleMatrix(KFMatrix& m, double sx, double sy, double cx, double cy)
{
    if (sx == 1.0 && sy == 1.0)
        return;
    const double s[3][3] = {{sx, 0, 0}, {0, sy, 0}, {(1 - sx) * cx, (1 - sy) * cy, 1}};
    Multiply(m, s);
}

// A positive angle takes (1, 0) towards (0, 1), which is clockwise where y grows downwards. The
// third row keeps (cx, cy) in place.
void RotateMatrix(KFMatrix& m, double degrees, double cx, double cy)
{
    if (degrees == 0.0)
        return;
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double r[3][3] = {{c, s, 0}, {-s, c, 0}, {s * cy + (1 - c) * cx, (1 - c) * cy - s * cx, 1}};
    Multiply(m, r);
}

// The layer width and the scale factor of the pixel-aspect step.
void AspectTerms(bool correct, const KFLayerGeometry& g, double& w, double& f)
{
    // Both modes give the same product w * f, the layer width in square pixels; they differ in the
    // units of the layer's x. With correct set, x counts in effect pixels, otherwise in the clip's
    // own. For a width of 100, clip aspect 2 and effect aspect 1, the pairs are w = 200, f = 1 and
    // w = 100, f = 2.
    const double lw = g.layer.Width();
    w = correct ? g.clipPixelAspect * lw / g.effectPixelAspect : lw;
    f = correct ? g.effectPixelAspect * g.clipPixelAspect / g.clipPixelAspect : g.clipPixelAspect;
}

// Follows the item to the video source of its media and throws when there is none, so the result
// can be used directly. clipOut hands back the clip met on the way, whose options GetLayerRect
// needs.
BE::IVideoSourceRef ClipVideo(const BE::IClipTrackItemRef& item, BE::IClipRef* clipOut = nullptr)
{
    BE::IChildClipRef child = item->GetChildClip();
    BE::IClipRef clip = child->GetClip();
    BE::IMediaRef media = clip->GetMedia();
    BE::IVideoSourceRef video = media->GetVideoSource();
    if (!video)
        throw QDR::NullInterfaceException();
    if (clipOut)
        *clipOut = clip;
    return video;
}

// The pointer comes from an effect, so it is validated before it is converted; the callbacks turn
// the null result into PF_Err_BAD_CALLBACK_PARAM.
KFEffectReference* Valid(PF_ProgPtr effectRef)
{
    return KFEffectReference::ValidateEffectReference(effectRef) ? KFEffectReference::FromProgPtr(effectRef) : nullptr;
}

void CopyOut(const KFMatrix& m, double (*out)[3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = m.m[i][j];
}

} // namespace

void KFMotionTransform::SetRotation(double degrees)
{
    // fmod keeps the sign of its input, so a negative remainder is lifted by one turn: -90 becomes
    // 270, and 450 becomes 90.
    double r = std::fmod(degrees, 360.0);
    if (r < 0)
        r += 360.0;
    rotation = float(r);
}

void KFMotionTransform::SetSeventh(double value) { seventh = float(value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value); }

// Points are 16.16 fixed point but the matrix is in whole pixels, so only its translation is
// multiplied by 65536. With a shift of 10, the value 65536 (1.0) becomes 720896 (11.0). Results
// are cut towards zero, not rounded.
int32_t TransformFixedPoints(const KFMatrix& matrix, int32_t count, PF_Point* points)
{
    const auto& m = matrix.m;
    for (int32_t i = 0; i < count; ++i) {
        // Both coordinates are read before either is written, since each result depends on both.
        const double x = points[i].h, y = points[i].v;
        points[i].h = int32_t(std::trunc(m[0][0] * x + m[1][0] * y + m[2][0] * 65536.0));
        points[i].v = int32_t(std::trunc(m[1][1] * y + m[0][1] * x + m[2][1] * 65536.0));
    }
    return 0;
}

// Takes the detour through fixed point so that double callers get the same 1/65536 steps and
// truncation as the fixed-point callbacks. Coordinates and results must fit 16.16, roughly -32768
// to 32768.
void TransformPointViaFixed(const KFMatrix& matrix, double& x, double& y)
{
    PF_Point p{int32_t(RoundFixed(x)), int32_t(RoundFixed(y))};
    TransformFixedPoints(matrix, 1, &p);
    x = p.h / 65536.0;
    y = p.v / 65536.0;
}

// Moves the anchor to the origin, scales, rotates, then moves to the position. Anchor and position
// are fractions of the layer and the sequence: an anchor of 0.5 on a width of 720 is 360. The
// rotation stands between the factor f and the division by the effect's pixel aspect so that it
// turns square pixels; elsewhere it would skew the picture.
void BuildLayerToCompMatrix(KFMatrix& m, bool correct, const KFLayerGeometry& g)
{
    m = KFMatrix();
    double w, f;
    AspectTerms(correct, g, w, f);
    const KFMotionTransform& mt = g.motion;
    Translate(m, -mt.anchorX * w, -mt.anchorY * g.layer.Height());
    ScaleMatrix(m, f * mt.scaleX, mt.scaleY, 0, 0);
    RotateMatrix(m, mt.rotation, 0, 0);
    ScaleMatrix(m, 1.0 / g.effectPixelAspect, 1, 0, 0);
    Translate(m, mt.positionX * g.sequence.Width(), mt.positionY * g.sequence.Height());
}

// The inverse of BuildLayerToCompMatrix: the same steps with opposite sign or reciprocal factor,
// in reverse order. A change to one has to be mirrored in the other, or points no longer survive
// the round trip.
void BuildCompToLayerMatrix(KFMatrix& m, bool correct, const KFLayerGeometry& g)
{
    m = KFMatrix();
    double w, f;
    AspectTerms(correct, g, w, f);
    const KFMotionTransform& mt = g.motion;
    Translate(m, -mt.positionX * g.sequence.Width(), -mt.positionY * g.sequence.Height());
    ScaleMatrix(m, g.effectPixelAspect, 1, 0, 0);
    RotateMatrix(m, -mt.rotation, 0, 0);
    ScaleMatrix(m, 1.0 / (f * mt.scaleX), 1.0 / mt.scaleY, 0, 0);
    Translate(m, mt.anchorX * w, mt.anchorY * g.layer.Height());
}

// Shrinks or enlarges the layer until it just fits the sequence, keeping its proportions and its
// top left corner. The smaller of the two ratios wins: 1920 x 1080 in 720 x 480 with square pixels
// gives 480 / 1080 = 0.444 and 720 / 1920 = 0.375, hence 720 x 405. Any zero size or aspect
// returns the rectangle unchanged, which also keeps the divisions below defined.
KFRect KFEffectReference::FitLayerRect(const KFRect& r, bool fitted, double clipPixelAspect, const KFRect& seq,
                                       double effectPixelAspect)
{
    const double w = r.Width(), h = r.Height(), W = seq.Width(), H = seq.Height();
    if (!fitted || w == 0 || h == 0 || W == 0 || H == 0 || effectPixelAspect == 0.0 || clipPixelAspect == 0.0)
        return r;
    const double s1 = H / h;
    const double s2 = (effectPixelAspect * W) / (clipPixelAspect * w);
    const double s = s2 < s1 ? s2 : s1;
    // Adding 0.5 and truncating rounds to the nearest pixel. A very flat layer can still reach 0,
    // as 4000 x 1 in 720 x 480 does with a height of 0.18, and is then kept at one pixel.
    int32_t fw = int32_t(std::trunc(w * s + 0.5));
    int32_t fh = int32_t(std::trunc(h * s + 0.5));
    if (fw == 0)
        fw = 1;
    if (fh == 0)
        fh = 1;
    return {r.left, r.top, r.left + fw, r.top + fh};
}

KFRect KFEffectReference::GetLayerRect() const
{
    BE::IClipTrackItemRef item = GetClipTrackItem();
    if (!item)
        return {};
    BE::IClipRef clip;
    BE::IVideoSourceRef video = ClipVideo(item, &clip);
    const BE::FrameRect b = video->GetFrameBounds();
    auto options = QDR::QueryInterfaceRef<BE::IVideoClipOptions>(clip);
    // A clip without the options interface counts as not fitted and keeps its native bounds.
    const bool fitted = options && options->GetScaleToFrameSize();
    return FitLayerRect({b.left, b.top, b.right, b.bottom}, fitted, AsDouble(video->GetPixelAspectRatio()),
                        mSequenceRect, AsDouble(mEffectPixelAspect));
}

qelmediatypes::PixelAspectRatio KFEffectReference::GetClipPixelAspectRatio() const
{
    BE::IClipTrackItemRef item = GetClipTrackItem();
    if (!item)
        return qelmediatypes::kPixelAspectRatio_Square;
    return ClipVideo(item)->GetPixelAspectRatio();
}

// Reads the Motion values at mCurrentTime. Without an item, a component chain or a matching
// component the defaults of KFMotionTransform stand. The loop does not stop at a match, so the
// last one would decide.
KFMotionTransform KFEffectReference::ReadMotionTransform() const
{
    KFMotionTransform mt;
    BE::IClipTrackItemRef item = GetClipTrackItem();
    if (!item)
        return mt;
    auto owner = QDR::QueryInterfaceRef<BE::IComponentChainOwner>(item);
    if (!owner)
        return mt;
    std::vector<BE::IComponentRef> components;
    owner->GetComponentChain()->GetComponents(components);
    const QDR::ImmutableString motion(Zq::kMatchnameMotion);
    auto value = [&](const BE::IComponentRef& c, uint32_t index) {
        BE::IComponentParamRef p = c->GetParam(index);
        if (!p)
            throw QDR::NullInterfaceException();
        return p->GetValueAtTime(mCurrentTime);
    };
    auto point = [](const BE::ValueHolder& v) {
        auto* k = dynamic_cast<const Kvx::PointKeyframe*>(v.get());
        if (!k)
            throw QDR::NullInterfaceException();
        return k->GetValue();
    };
    // The casts match exact keyframe types, so each accepted type has its own test. Booleans
    // become 1 or 0, which lets a switch such as parameter 3 be read like a number.
    auto number = [](const BE::ValueHolder& v) -> double {
        if (auto* d = dynamic_cast<const Kvx::Keyframe<double>*>(v.get()))
            return d->GetValue();
        if (auto* f = dynamic_cast<const Kvx::Keyframe<float>*>(v.get()))
            return f->GetValue();
        if (auto* b = dynamic_cast<const Kvx::Keyframe<bool>*>(v.get()))
            return b->GetValue() ? 1.0 : 0.0;
        throw QDR::NullInterfaceException();
    };
    for (const BE::IComponentRef& c : components) {
        if (!c || !c->IsIntrinsic() || c->ShouldSkip() || c->GetMatchName() != motion)
            continue;
        auto anchor = point(value(c, 5));
        auto position = point(value(c, 0));
        mt.anchorX = anchor.x;
        mt.anchorY = anchor.y;
        mt.positionX = position.x;
        mt.positionY = position.y;
        mt.scaleY = number(value(c, 1)) / 100.0;
        // Scales arrive in percent. Parameter 3 ties the width to the height: with 50 in parameter
        // 1 and 80 in parameter 2, both scales are 0.5 when it is set, otherwise x is 0.8 and y
        // 0.5.
        mt.scaleX = number(value(c, 3)) != 0.0 ? mt.scaleY : number(value(c, 2)) / 100.0;
        mt.SetRotation(number(value(c, 4)));
        mt.SetSeventh(number(value(c, 6)));
    }
    return mt;
}

// Gathers what the matrix builders need in one value. It is read anew on each call, so a matrix
// follows the current time and the clip's present state.
KFLayerGeometry KFEffectReference::GetLayerGeometry() const
{
    KFLayerGeometry g;
    g.layer = GetLayerRect();
    g.sequence = mSequenceRect;
    g.motion = ReadMotionTransform();
    g.clipPixelAspect = AsDouble(GetClipPixelAspectRatio());
    g.effectPixelAspect = AsDouble(mEffectPixelAspect);
    return g;
}

void KFEffectReference::BuildLayerToCompMatrix(KFMatrix& out, bool correct) const
{
    Zq::BuildLayerToCompMatrix(out, correct, GetLayerGeometry());
}

void KFEffectReference::BuildCompToLayerMatrix(KFMatrix& out, bool correct) const
{
    Zq::BuildCompToLayerMatrix(out, correct, GetLayerGeometry());
}

// Maps sequence pixels into the render rectangle. With a sequence 720 wide and a render rectangle
// 360 wide at left 10, x = 100 becomes 0.5 * 100 + 10 = 60. The cast to double keeps the ratio
// from being an integer division.
void KFEffectReference::SourceToFrame(double& x, double& y) const
{
    const KFRect& r = mRenderRect;
    const KFRect& s = mSequenceRect;
    x = (double(r.Width()) / s.Width()) * x + r.left;
    y = (double(r.Height()) / s.Height()) * y + r.top;
}

void KFEffectReference::FrameToSource(double& x, double& y) const
{
    const KFRect& r = mRenderRect;
    const KFRect& s = mSequenceRect;
    x = (x - r.left) / (double(r.Width()) / s.Width());
    y = (y - r.top) / (double(r.Height()) / s.Height());
}

int32_t KFEffectReference::LayerToCompPoint(double& x, double& y) const
{
    KFMatrix m;
    // False means that layer x counts in the clip's own pixels, whereas the effect callbacks below
    // pass true; see AspectTerms.
    BuildLayerToCompMatrix(m, false);
    TransformPointViaFixed(m, x, y);
    return 0;
}

int32_t KFEffectReference::CompToLayerPoint(double& x, double& y) const
{
    KFMatrix m;
    BuildCompToLayerMatrix(m, false);
    TransformPointViaFixed(m, x, y);
    return 0;
}

// Changes the 16.16 point in place. Reading the geometry can throw, so the whole body runs inside
// GuardCallback.
PF_Err LayerToCompFixed(PF_ProgPtr effectRef, intptr_t, int32_t, int32_t, PF_Point* point)
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = Valid(effectRef);
        if (!ref || !point)
            return PF_Err_BAD_CALLBACK_PARAM;
        KFMatrix m;
        ref->BuildLayerToCompMatrix(m, true);
        return TransformFixedPoints(m, 1, point);
    });
}

PF_Err CompToLayerFixed(PF_ProgPtr effectRef, intptr_t, int32_t, int32_t, PF_Point* point)
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = Valid(effectRef);
        if (!ref || !point)
            return PF_Err_BAD_CALLBACK_PARAM;
        KFMatrix m;
        ref->BuildCompToLayerMatrix(m, true);
        return TransformFixedPoints(m, 1, point);
    });
}

// Hands out the matrix as doubles with row-vector layout, translation in the third row and in
// whole pixels. With a bad argument neither matrix nor exists is touched.
PF_Err GetCompToLayerTransform(PF_ProgPtr effectRef, intptr_t, int32_t, int32_t, int32_t* exists, double (*matrix)[3])
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = Valid(effectRef);
        if (!ref || !exists || !matrix)
            return PF_Err_BAD_CALLBACK_PARAM;
        KFMatrix m;
        ref->BuildCompToLayerMatrix(m, true);
        CopyOut(m, matrix);
        *exists = 1;
        return PF_Err_NONE;
    });
}

PF_Err GetLayerToCompTransform(PF_ProgPtr effectRef, intptr_t, int32_t, int32_t, double (*matrix)[3])
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = Valid(effectRef);
        if (!ref || !matrix)
            return PF_Err_BAD_CALLBACK_PARAM;
        KFMatrix m;
        ref->BuildLayerToCompMatrix(m, true);
        CopyOut(m, matrix);
        return PF_Err_NONE;
    });
}

// Goes through doubles and rounds to the nearest 1/65536, unlike the matrix callbacks, which
// truncate.
PF_Err SourceToFrameFixed(PF_ProgPtr effectRef, intptr_t, PF_Point* point)
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = Valid(effectRef);
        if (!ref || !point)
            return PF_Err_BAD_CALLBACK_PARAM;
        double x = point->h / 65536.0, y = point->v / 65536.0;
        ref->SourceToFrame(x, y);
        point->h = int32_t(RoundFixed(x));
        point->v = int32_t(RoundFixed(y));
        return PF_Err_NONE;
    });
}

PF_Err FrameToSourceFixed(PF_ProgPtr effectRef, intptr_t, PF_Point* point)
{
    return GuardCallback([&]() -> PF_Err {
        KFEffectReference* ref = Valid(effectRef);
        if (!ref || !point)
            return PF_Err_BAD_CALLBACK_PARAM;
        double x = point->h / 65536.0, y = point->v / 65536.0;
        ref->FrameToSource(x, y);
        point->h = int32_t(RoundFixed(x));
        point->v = int32_t(RoundFixed(y));
        return PF_Err_NONE;
    });
}

} // namespace Zq
