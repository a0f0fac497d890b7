// The host's controls for a KF video filter: a view of the filter at one
// time through a fresh effect reference, and the handles that the events
// and the drawing of the filter call.
#include <memory>

#include "QDR/Exceptions.h"
#include "effecthost/KFClipTime.h"
#include "effecthost/KFHostControls.h"
#include "effecthost/KFParameterList.h"
#include "effecthost/KFVideoFilter.h"
#include "sdk/PFContext.h"

namespace Zq {

// Copies the shared effect reference under the lock, then sets the time on the copy, so
// mEffectReference keeps its own times. The incoming sequence time is converted to clip time
// first, while the checkout time base is carried over unchanged.
KFEffectReference KFVideoFilter::MakeControlReference(const qelmediatypes::TickTime& time)
{
    KFEffectReference ref;
    {
        QDR::CriticalSectionLock lock(mLock);
        ref = mEffectReference;
    }
    ref.SetTimes(SequenceToClipTime(ref, time), ref.GetCheckoutTimeBase());
    return ref;
}

// Snapshots the linked items under mLock and queries their interfaces after releasing it, so no
// interface call runs with the lock held. The result has one entry per linked item, in the same
// order.
std::vector<BE::IComponentParamRef> KFVideoFilter::GetControlParams()
{
    Items linked;
    {
        QDR::CriticalSectionLock lock(mLock);
        linked = mLinkedItems;
    }
    std::vector<BE::IComponentParamRef> params;
    for (const auto& item : linked)
        params.push_back(QDR::QueryInterfaceRef<BE::IComponentParam>(item));
    return params;
}

KFRect KFVideoFilter::GetControlFrameBounds()
{
    // The lock spans the whole call because GetClipFrameBounds reads mEffectReference itself, not
    // a copy.
    QDR::CriticalSectionLock lock(mLock);
    return GetClipFrameBounds(mEffectReference);
}

namespace {
using qelmediatypes::TickTime;

// The spaces of a filter through its effect reference, at the time of
// each conversion.
class FilterView final : public KFControlView {
public:
    // Gathers everything the control functions need up front. mRef is built first because the
    // bounds and the parameter list are read from it.
    FilterView(KFVideoFilter& filter, const TickTime& time) : mRef(filter.MakeControlReference(time))
    {
        motion = filter.IsMotionEffect();
        viewRect = filter.GetViewRect();
        frameBounds = filter.GetControlFrameBounds();
        layerBounds = mRef.GetLayerRect();
        secondRect = mRef.GetRenderRect();
        hitRadius = filter.GetHandleRadius();
        frameRate = filter.GetControlFrameRate();
        params = filter.GetControlParams();
        list = mRef.GetParamList();
        // A motion effect has a single path, on parameter 0. For other effects the paths come from
        // the POINT entries of the list.
        if (motion) {
            pointParams = {0};
        } else if (list) {
            // No parameter of these effects is excluded from the paths.
            for (int32_t i = 1; i < list->GetCount(); ++i)
                if (const KFParameter* p = list->GetParam(i); p && p->GetType() == PF_Param_POINT)
                    pointParams.push_back(i - 1);
        }
        // Pads params so that every list index minus one is a valid subscript. With 2 linked items
        // and a list count of 5, the size becomes 4; it never shrinks, and a count of 0 is clamped
        // instead of wrapping to a huge size_t.
        params.resize(std::max<size_t>(params.size(), list ? size_t(std::max(0, list->GetCount() - 1)) : 0));
    }
    void ViewToImage(double& x, double& y) const override { mRef.FrameToSource(x, y); }
    void ImageToView(double& x, double& y) const override { mRef.SourceToFrame(x, y); }
    void ImageToLayer(double& x, double& y, TickTime t) const override { At(t).CompToLayerPoint(x, y); }
    void LayerToImage(double& x, double& y, TickTime t) const override { At(t).LayerToCompPoint(x, y); }
    KFParameterListPtr list;

private:
    // Retimes the one shared reference and returns it, so a result must be used before the next
    // call. The time stays set on mRef afterwards. mRef is mutable because the const conversions
    // come through here.
    KFEffectReference& At(TickTime t) const
    {
        mRef.SetTimes(t, mRef.GetCheckoutTimeBase());
        return mRef;
    }
    mutable KFEffectReference mRef;
};

// A null handle, a handle to null and a negative window type all give 0, so callers need no checks
// of their own.
int32_t Mode(PF_ContextH context)
{
    const int32_t type = context && *context ? (*context)->windowType : 0;
    return type > 0 ? type : 0;
}

// Keeps the low 16 bits of each coordinate and sign-extends them: 65535 becomes -1, and 0x10005
// becomes 5.
PF_Point Low16Point(const KFClickRecord& c)
{
    return {int32_t(int16_t(uint16_t(uint32_t(c.h) & 0xFFFF))), int32_t(int16_t(uint16_t(uint32_t(c.v) & 0xFFFF)))};
}

// A filter without the parameters a control needs (a missing component
// parameter) takes nothing and draws nothing, rather than failing the
// view's event.
template <class T, class F>
T Guarded(T fallback, F body)
{
    // Only the null interface exception is turned into the fallback; any other exception still
    // reaches the caller. What body did before the throw is not undone.
    try {
        return body();
    } catch (const QDR::NullInterfaceException&) {
        return fallback;
    }
}

// Holds no state of its own: the gesture lives in the filter, where Offer records what was hit and
// later Drag calls read it back. Each public method wraps its unguarded twin in Guarded.
class HostControls final : public KFHostHandles {
public:
    bool Offer(Hit hit, KFVideoFilter& filter, PF_ContextH context, const KFClickRecord& click, const TickTime& time,
               MultiCompoundAction& actions) override
    {
        return Guarded(false, [&] { return OfferUnguarded(hit, filter, context, click, time, actions); });
    }
    bool Drag(KFVideoFilter& filter, PF_ContextH context, const KFClickRecord& click, const TickTime& time,
              MultiCompoundAction& actions) override
    {
        return Guarded(false, [&] { return DragUnguarded(filter, context, click, time, actions); });
    }
    int32_t MotionCursor(KFVideoFilter& filter, const KFCursorRecord& cursor) override
    {
        return Guarded(0, [&] { return MotionCursorUnguarded(filter, cursor); });
    }
    void DrawMotionBox(KFVideoFilter& filter, PF_ContextH context, const TickTime& time) override
    {
        // Guarded has to return a value, so the drawing lambdas return a dummy 0.
        Guarded(0, [&] {
            DrawMotionBoxUnguarded(filter, context, time);
            return 0;
        });
    }
    void DrawControls(KFVideoFilter& filter, PF_ContextH context, const TickTime& time) override
    {
        Guarded(0, [&] {
            DrawControlsUnguarded(filter, context, time);
            return 0;
        });
    }

private:
    bool OfferUnguarded(Hit hit, KFVideoFilter& filter, PF_ContextH context, const KFClickRecord& click,
                        const TickTime& time, MultiCompoundAction&)
    {
        FilterView view(filter, time);
        KFHostGesture& g = filter.HostGesture();
        using K = KFHostGesture::Kind;
        switch (hit) {
        case Hit::Tangent: return HitTangents(view, g, click);
        case Hit::PointControls: {
            if (!view.list || view.motion)
                return false;
            // The gesture is touched only after the hit test succeeds, so a miss leaves the
            // previous one intact. Clear comes before the new fields, or it would wipe them.
            const PF_Point at = Low16Point(click);
            if (!HitTestPoints(view, *view.list, time, at, Mode(context)))
                return false;
            g.Clear();
            g.kind = K::PointControl;
            g.pointStart = at;
            return true;
        }
        case Hit::Keyframe: return HitKeyframes(view, g, click);
        // The motion check comes first, so these three hit tests never run for other effects.
        case Hit::Rotation: return view.motion && HitRotationZone(view, g, click, time);
        case Hit::Scale: return view.motion && HitScaleHandle(view, g, click, time);
        case Hit::Position: return view.motion && HitLayer(view, g, click, time);
        }
        return false;
    }

    bool DragUnguarded(KFVideoFilter& filter, PF_ContextH, const KFClickRecord& click, const TickTime& time,
                       MultiCompoundAction& actions)
    {
        // The view is rebuilt on every drag event; only the gesture carries over from the click.
        FilterView view(filter, time);
        KFHostGesture& g = filter.HostGesture();
        using K = KFHostGesture::Kind;
        switch (g.kind) {
        // A point gesture counts as handled even when there is no parameter list and nothing
        // moves.
        case K::PointControl:
            if (view.list)
                DragPoint(view, *view.list, click, g.pointStart, time, actions);
            return true;
        case K::Tangent: DragTangent(view, g, click, actions); return true;
        case K::Keyframe: DragKeyframe(view, g, click, actions); return true;
        case K::Position: DragPosition(view, g, click, time, actions); return true;
        case K::Scale: DragScale(view, g, click, time, actions); return true;
        case K::Rotation: DragRotation(view, g, click, time, actions); return true;
        // With no gesture under way the drag is declined, and the caller gets false.
        case K::None: break;
        }
        return false;
    }

    int32_t MotionCursorUnguarded(KFVideoFilter& filter, const KFCursorRecord& cursor)
    {
        // The caller passes no time for the cursor, so the current time of the filter's effect
        // reference is used.
        const TickTime time = filter.EffectReference().GetCurrentTime();
        FilterView view(filter, time);
        return ChooseMotionCursor(view, filter.HostGesture(), cursor, time);
    }

    void DrawMotionBoxUnguarded(KFVideoFilter& filter, PF_ContextH context, const TickTime& time)
    {
        FilterView view(filter, time);
        view.drawRef = context && *context ? (*context)->drawingReference : nullptr;
        // The qualifier is needed: inside the class, the plain name finds the member DrawMotionBox
        // and hides the namespace function.
        Zq::DrawMotionBox(view, time);
    }

    void DrawControlsUnguarded(KFVideoFilter& filter, PF_ContextH context, const TickTime& time)
    {
        FilterView view(filter, time);
        view.drawRef = context && *context ? (*context)->drawingReference : nullptr;
        // Without a drawing reference, neither paths nor points are attempted.
        if (!view.drawRef)
            return;
        for (int32_t p : view.pointParams)
            DrawMotionPath(view, p, time);
        // Points are drawn after the paths, and with the same mode value that the click test in
        // OfferUnguarded uses. Motion effects get only their path here.
        if (view.list && !view.motion)
            DrawPoints(view, *view.list, time, Mode(context));
    }
};

// One instance can serve all filters since it keeps no per-filter data. Its static lifetime keeps
// the pointer handed to SetKFHostHandles valid while the program runs.
HostControls sHostControls;
} // namespace

void InstallKFHostControls() { SetKFHostHandles(&sHostControls); }

} // namespace Zq
