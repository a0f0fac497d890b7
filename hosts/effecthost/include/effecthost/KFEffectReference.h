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
    friend bool operator==(const KFRect&, const KFRect&) = default;
};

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
    // The layer time of a time: the identity while no time mapping is asked
    // for or the offset is not known, else the time less the offset.
    qelmediatypes::TickTime MapLayerTime(qelmediatypes::TickTime t) const;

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
