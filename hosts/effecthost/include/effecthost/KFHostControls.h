// The host's own on-screen controls of KF effects: the point parameters'
// crosshairs, the keyframes and tangents on their motion paths, the motion
// effect's layer, scale and rotation handles and its cursor, and the
// drawings of paths and the motion box. The code works on a view of one
// filter at one time (KFControlView), so the gestures can be driven
// without a whole filter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "BE/Component.h"
#include "Kvx/Keyframe.h"
#include "effecthost/KFEffectReference.h"
#include "effecthost/MultiCompoundAction.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/TickTime.h"
#include "sdk/KFEffect.h"

namespace Zq {

struct KFClickRecord;
struct KFCursorRecord;
class KFParameterList;

// The spaces of one filter at one time. The default conversions are
// identities; the filter's view converts through a fresh effect reference.
class KFControlView {
public:
    virtual ~KFControlView() = default;
    bool motion = false; // the motion effect
    KFRect viewRect;     // the motion effect: stands in for the image
    KFRect frameBounds{0, 0, 2000, 2000};
    KFRect layerBounds; // Wl, Hl
    KFRect secondRect;  // the effect reference's second rectangle
    double hitRadius = 12.0;
    qelmediatypes::FrameRate frameRate;
    // The component parameters in the effect's parameter order (the
    // motion effect: position, scale, scale width, uniform, rotation,
    // anchor point).
    std::vector<BE::IComponentParamRef> params;
    // Positions in `params` of the point parameters that take part (not
    // excluded); for the motion effect, the position alone.
    std::vector<int32_t> pointParams;

    virtual void ViewToImage(double&, double&) const {}
    virtual void ImageToView(double&, double&) const {}
    virtual void ImageToLayer(double&, double&, qelmediatypes::TickTime) const {}
    virtual void LayerToImage(double&, double&, qelmediatypes::TickTime) const {}
    // The drawing reference of a context (null: nothing is drawn).
    void* drawRef = nullptr;
};

// What a gesture keeps from its hit to the mouse-up.
struct KFHostGesture {
    enum class Kind { None, PointControl, Tangent, Keyframe, Position, Scale, Rotation };
    Kind kind = Kind::None;
    bool outTangent = false;
    Kvx::PointKeyframe keyframe;
    int32_t param = -1; // position in the view's params, also the action index
    double lastX = 0, lastY = 0;
    int32_t handle = -1;
    double lastAngle = 0;
    int32_t cursor = 0;
    PF_Point pointStart{0, 0};
    void Clear()
    {
        const int32_t keep = cursor;
        *this = KFHostGesture();
        cursor = keep;
    }
};

// The point value of a component parameter at a time (keyframed: the
// keyframe there; otherwise a new keyframe with its modes initialised).
Kvx::PointKeyframe PointAtTime(const BE::IComponentParamRef& param, qelmediatypes::TickTime time);
double FloatAtTime(const BE::IComponentParamRef& param, qelmediatypes::TickTime time);
bool BoolAtTime(const BE::IComponentParamRef& param, qelmediatypes::TickTime time);
std::vector<Kvx::PointKeyframe> PointKeyframes(const BE::IComponentParamRef& param);

// ---- Hits and drags of the motion handles and path points. Each hit
// returns true when it took the click.
bool HitTangents(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse);
bool HitKeyframes(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse);
bool HitLayer(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse, qelmediatypes::TickTime time);
bool HitScaleHandle(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse, qelmediatypes::TickTime time);
bool HitRotationZone(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse,
                     qelmediatypes::TickTime time);
void DragTangent(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse, MultiCompoundAction& actions);
void DragKeyframe(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse, MultiCompoundAction& actions);
void DragPosition(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse, qelmediatypes::TickTime time,
                  MultiCompoundAction& actions);
void DragScale(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse, qelmediatypes::TickTime time,
               MultiCompoundAction& actions);
void DragRotation(const KFControlView& v, KFHostGesture& g, const KFClickRecord& mouse, qelmediatypes::TickTime time,
                  MultiCompoundAction& actions);
int32_t ChooseMotionCursor(const KFControlView& v, KFHostGesture& g, const KFCursorRecord& cursor,
                           qelmediatypes::TickTime time);

// ---- Point-parameter controls over a parameter list (entry i uses
// component parameter i - 1).
bool HitTestPoints(const KFControlView& v, KFParameterList& list, qelmediatypes::TickTime time, PF_Point viewPoint,
                   int32_t mode);
bool HitTestPointKeyframes(const KFControlView& v, const KFParameterList& list, PF_Point viewPoint, int32_t mode,
                           BE::IComponentParamRef* outParam, qelmediatypes::TickTime* outTime);
void DragPoint(const KFControlView& v, const KFParameterList& list, const KFClickRecord& mouse, PF_Point dragStart,
               qelmediatypes::TickTime time, MultiCompoundAction& actions);
void DrawPoints(const KFControlView& v, const KFParameterList& list, qelmediatypes::TickTime time, int32_t mode);

// ---- Drawings.
void DrawMotionBox(const KFControlView& v, qelmediatypes::TickTime time);
void DrawMotionPath(const KFControlView& v, int32_t param, qelmediatypes::TickTime time);
void GetPathTimeRange(const BE::IComponentParamRef& param, qelmediatypes::TickTime time, qelmediatypes::TickTime& start,
                      qelmediatypes::TickTime& end);

// The handles that the filter's events use (installed at start-up).
void InstallKFHostControls();

} // namespace Zq
