// The per-instance context of a KF effect. Its address is the plug-in's
// `effect_ref`: every host callback gets it back first and finds through
// it the module, the parameters and the values of the current render.
#pragma once

#include <cstdint>
#include <vector>

#include "BE/Component.h"
#include "BE/Sequence.h"
#include "QDR/WeakReference.h"
#include "effecthost/KFParameterList.h"
#include "effecthost/KFRenderState.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/TickTime.h"
#include "sdk/KFEffect.h"

namespace Zq {

class KFVideoFilterModule;
using KFVideoFilterModuleRef = QDR::InterfaceRef<KFVideoFilterModule>;

// Which parts of one component parameter's UI changed during a call.
struct VideoFilterUpdateUI {
    virtual ~VideoFilterUpdateUI() = default;
    BE::IComponentParamRef param;
    bool visibility = false;
    bool enabled = false;
    bool size = false;
    bool name = false;
    bool range = false;
    bool value = false;
};

// Shared stubs of the callback tables.
PF_Err NotImplementedStub();
PF_Err ZeroStub();

struct KFRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    friend bool operator==(const KFRect&, const KFRect&) = default;
};

// The Motion values of a clip: anchor, position (fractions of the layer and
// the frame), scale, rotation in degrees (0 to 360) and the seventh value
// (0 to 1).
struct KFMotionTransform {
    double anchorX = 0.5, anchorY = 0.5;
    double positionX = 0.5, positionY = 0.5;
    double scaleX = 1.0, scaleY = 1.0;
    float rotation = 0.0f;
    float seventh = 0.0f;
    // Rotation folded into 0 .. 360, the seventh value clamped to 0 .. 1.
    void SetRotation(double degrees);
    void SetSeventh(double value);
};

// 3 x 3 for row vectors: p' = p x M, translation in the third row.
struct KFMatrix {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// 16.16 points through a matrix (always 0), and a point of doubles through
// the same fixed-point road.
int32_t TransformFixedPoints(const KFMatrix& matrix, int32_t count, PF_Point* points);
void TransformPointViaFixed(const KFMatrix& matrix, double& x, double& y);

// The values a layer-to-composition matrix is built from.
struct KFLayerGeometry {
    KFRect layer;
    KFRect sequence;
    KFMotionTransform motion;
    double clipPixelAspect = 1.0;
    double effectPixelAspect = 1.0;
};
void BuildLayerToCompMatrix(KFMatrix& out, bool correct, const KFLayerGeometry& g);
void BuildCompToLayerMatrix(KFMatrix& out, bool correct, const KFLayerGeometry& g);

// The six coordinate callbacks of the event record (effect_ref first; 516
// for an invalid reference, else 0). The arguments between the reference
// and the point are not read.
PF_Err LayerToCompFixed(PF_ProgPtr effectRef, intptr_t context, int32_t time, int32_t timeScale, PF_Point* point);
PF_Err CompToLayerFixed(PF_ProgPtr effectRef, intptr_t context, int32_t time, int32_t timeScale, PF_Point* point);
PF_Err GetCompToLayerTransform(PF_ProgPtr effectRef, intptr_t context, int32_t time, int32_t timeScale, int32_t* exists,
                               double (*matrix)[3]);
PF_Err GetLayerToCompTransform(PF_ProgPtr effectRef, intptr_t context, int32_t time, int32_t timeScale,
                               double (*matrix)[3]);
PF_Err SourceToFrameFixed(PF_ProgPtr effectRef, intptr_t context, PF_Point* point);
PF_Err FrameToSourceFixed(PF_ProgPtr effectRef, intptr_t context, PF_Point* point);

class KFEffectReference {
public:
    static constexpr uint32_t kMarkerHead = 0x4B464552; // "KFER"
    static constexpr uint32_t kMarkerTail = 0x5245464B;

    KFEffectReference();
    KFEffectReference(const KFEffectReference&);
    KFEffectReference& operator=(const KFEffectReference&);
    ~KFEffectReference();

    // The plug-in's view of this record.
    PF_ProgPtr AsProgPtr() { return reinterpret_cast<PF_ProgPtr>(this); }
    static KFEffectReference* FromProgPtr(PF_ProgPtr p) { return reinterpret_cast<KFEffectReference*>(p); }

    // Null reports the input contract (without unwinding) and answers
    // false; otherwise true only when both markers hold.
    static bool ValidateEffectReference(const void* effectRef);

    uint32_t GetModuleID() const { return mModuleID; }
    void SetModuleID(uint32_t id) { mModuleID = id; }
    // The cached module, or the factory's module of the module ID.
    KFVideoFilterModuleRef GetEffectModule();
    void SetCachedModule(const KFVideoFilterModuleRef& module);
    // Whether the module's match name is "KF.KSTV Mosaic" (asked once).
    bool IsMosaicEffect();

    qelmediatypes::FieldType GetFieldType() const { return mFieldType; }
    void SetFieldType(qelmediatypes::FieldType type) { mFieldType = type; }
    const qelmediatypes::FrameRate& GetFrameRate() const { return mFrameRate; }
    void SetFrameRate(const qelmediatypes::FrameRate& rate) { mFrameRate = rate; }
    qelmediatypes::TickTime GetRenderStartTime() const { return mRenderStartTime; }
    void SetRenderStartTime(qelmediatypes::TickTime t) { mRenderStartTime = t; }
    double GetClipSpeed() const { return mClipSpeed; }
    void SetClipSpeed(double speed) { mClipSpeed = speed; }
    qelmediatypes::PixelAspectRatio GetEffectPixelAspect() const { return mEffectPixelAspect; }
    void SetEffectPixelAspect(qelmediatypes::PixelAspectRatio r) { mEffectPixelAspect = r; }
    KFRenderState GetRenderState() const { return mRenderState; }
    void SetRenderState(const KFRenderState& state) { mRenderState = state; }
    void SetTimes(qelmediatypes::TickTime current, qelmediatypes::TickTime base)
    {
        mCurrentTime = current;
        mCheckoutTimeBase = base;
    }
    qelmediatypes::TickTime GetCurrentTime() const { return mCurrentTime; }
    qelmediatypes::TickTime GetCheckoutTimeBase() const { return mCheckoutTimeBase; }
    int32_t GetPluginID() const { return mPluginID; }
    void SetPluginID(int32_t id) { mPluginID = id; }
    int32_t GetInstanceSerial() const { return mInstanceSerial; }
    void SetInstanceSerial(int32_t serial) { mInstanceSerial = serial; }
    void SetNoTimeMapping(bool on) { mNoTimeMapping = on; }
    const KFRect& GetAuxRect() const { return mAuxRect; }
    void SetAuxRect(const KFRect& r) { mAuxRect = r; }
    const KFRect& GetRenderRect() const { return mRenderRect; }
    void SetRenderRect(const KFRect& r) { mRenderRect = r; }
    const KFRect& GetSequenceRect() const { return mSequenceRect; }
    void SetSequenceRect(const KFRect& r) { mSequenceRect = r; }
    QDR::InterfaceRef<QDR::QDRUnknown> GetRenderInterface() const { return mRenderInterface; }
    void SetRenderInterface(const QDR::InterfaceRef<QDR::QDRUnknown>& r) { mRenderInterface = r; }
    QDR::InterfaceRef<QDR::QDRUnknown> GetFilterInterface() const { return mFilterInterface; }
    void SetFilterInterface(const QDR::InterfaceRef<QDR::QDRUnknown>& r) { mFilterInterface = r; }
    void SetUIChanged() { mUIChanged = true; }
    bool GetAndClearUIChanged()
    {
        bool was = mUIChanged;
        mUIChanged = false;
        return was;
    }
    std::vector<VideoFilterUpdateUI>* GetUpdateRecords() { return &mUpdateRecords; }
    void SetBackground(PF_LayerDef* world, int32_t mode)
    {
        mBackgroundWorld = world;
        mBackgroundMode = mode;
        mBackgroundFetched = false;
    }
    PF_LayerDef* FetchBackgroundWorld()
    {
        mBackgroundFetched = true;
        return mBackgroundWorld;
    }
    int32_t GetBackgroundMode() const { return mBackgroundMode; }
    bool WasBackgroundFetched() const { return mBackgroundFetched; }

    // Owner (a sequence) and clip track item, held weakly.
    void SetOwnerReference(QDR::QDRUnknown* owner);
    BE::ISequenceRef GetSequence() const;
    void SetClipTrackItem(QDR::QDRUnknown* item);
    void ClearClipTrackItem() { mClipTrackItem.Reset(); }
    BE::IClipTrackItemRef GetClipTrackItem() const;

    // Component parameters in the effect's parameter order; one update
    // record is kept per parameter.
    void SetComponentParams(const std::vector<BE::IComponentParamRef>& params);
    // Empty when the index is not below the count.
    BE::IComponentParamRef GetParamEntry(int32_t index) const;

    const KFParameterListPtr& GetParamList() const { return mParamList; }
    void SetParamList(const KFParameterListPtr& list) { mParamList = list; }

    qelmediatypes::TickTime GetTimeOffset() const { return mTimeOffset; }
    void SetTimeOffset(qelmediatypes::TickTime offset) { mTimeOffset = offset; }
    void InvalidateTimeOffset() { mTimeOffset = qelmediatypes::kTime_Invalid; }
    // The offset from sequence time to the clip's media time: the media's
    // start time. A null item is a contract violation and throws.
    static qelmediatypes::TickTime GetClipTimeOffset(const BE::IClipTrackItemRef& item);
    // Takes the offset of the clip track item; nothing without one.
    void UpdateTimeOffset();
    // The layer time of a time: the identity while no time mapping is asked
    // for or the offset is not known, else the time plus the offset.
    qelmediatypes::TickTime MapLayerTime(qelmediatypes::TickTime t) const;
    // The identifier of the video track the clip lies on; 0 without an
    // owner sequence or when the track is not found.
    int32_t GetOwnTrackIdentifier() const;

    // The clip's video bounds, fitted to the sequence frame when the clip
    // asks for it; empty without a clip track item.
    KFRect GetLayerRect() const;
    // Fitting a clip's bounds (w x h at its ratio) into the sequence frame.
    static KFRect FitLayerRect(const KFRect& bounds, bool fitted, double clipPixelAspect, const KFRect& sequence,
                               double effectPixelAspect);
    qelmediatypes::PixelAspectRatio GetClipPixelAspectRatio() const;
    // The clip's Motion values at the current time; defaults without one.
    KFMotionTransform ReadMotionTransform() const;
    KFLayerGeometry GetLayerGeometry() const;
    void BuildLayerToCompMatrix(KFMatrix& out, bool correct) const;
    void BuildCompToLayerMatrix(KFMatrix& out, bool correct) const;
    // Between the sequence's coordinates and the render rectangle's.
    void SourceToFrame(double& x, double& y) const;
    void FrameToSource(double& x, double& y) const;
    // Through the matrix without pixel-aspect correction; always 0.
    int32_t LayerToCompPoint(double& x, double& y) const;
    int32_t CompToLayerPoint(double& x, double& y) const;

    // The directional blur's per-line progress call and its argument.
    using ProgressCallback = PF_Err (*)();
    ProgressCallback GetProgressCallback() const { return mProgressCallback; }
    int32_t GetCallbackRefcon() const { return mCallbackRefcon; }
    void SetProgressCallback(ProgressCallback callback, int32_t refcon)
    {
        mProgressCallback = callback;
        mCallbackRefcon = refcon;
    }

private:
    int32_t mCallbackRefcon = 0;
    PF_Err (*mProgressCallback)() = &ZeroStub;
    PF_Err (*mSpareCallback)() = &ZeroStub;
    uint32_t mMarkerHead = kMarkerHead;
    KFRect mAuxRect;
    KFRect mRenderRect;
    KFRect mSequenceRect;
    qelmediatypes::PixelAspectRatio mEffectPixelAspect;
    QDR::InterfaceRef<QDR::QDRUnknown> mRenderInterface;
    uint32_t mModuleID = 0;
    PF_LayerDef* mBackgroundWorld = nullptr;
    int32_t mBackgroundMode = -1;
    bool mBackgroundFetched = false;
    std::vector<BE::IComponentParamRef> mComponentParams;
    QDR::WeakReference mOwner;
    KFRenderState mRenderState;
    qelmediatypes::TickTime mCurrentTime;
    QDR::WeakReference mClipTrackItem;
    bool mUIChanged = false;
    std::vector<VideoFilterUpdateUI> mUpdateRecords;
    KFVideoFilterModuleRef mCachedModule;
    qelmediatypes::TickTime mTimeOffset = qelmediatypes::kTime_Invalid;
    qelmediatypes::FieldType mFieldType = qelmediatypes::kFieldType_Unknown;
    qelmediatypes::TickTime mCheckoutTimeBase;
    QDR::InterfaceRef<QDR::QDRUnknown> mFilterInterface;
    qelmediatypes::FrameRate mFrameRate;
    qelmediatypes::TickTime mRenderStartTime;
    double mClipSpeed = 0.0;
    int32_t mPluginID = 0;
    int32_t mInstanceSerial = 0;
    bool mMosaicChecked = false;
    bool mIsMosaic = false;
    KFParameterListPtr mParamList;
    uint32_t mMarkerTail = kMarkerTail;
    bool mNoTimeMapping = false;
};

} // namespace Zq
