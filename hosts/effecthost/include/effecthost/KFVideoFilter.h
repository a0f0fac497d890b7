// The video filters of this host: the abstract base that both kinds derive
// from, and the filter of one KF effect applied to one clip component.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "BE/VideoFilter.h"
#include "Kvx/GuidLiteral.h"
#include "QDR/CriticalSection.h"
#include "QDR/IdleCountdownTimer.h"
#include "QDR/Listener.h"
#include "QDR/WeakReference.h"
#include "effecthost/KFEffectReference.h"
#include "effecthost/KFHostControls.h"
#include "effecthost/KFInData.h"
#include "effecthost/KFRenderState.h"
#include "effecthost/KFVideoFilterModule.h"
#include "FrameKit/FrameKit.h"
#include "QDR/Message.h"
#include "effecthost/MultiCompoundAction.h"
#include "zq/SafeAreas.h"

namespace Zq {

inline constexpr QDR::IID kIID_IKFVideoFilter = Kvx::detail::MakeGuid("C1E58CFB-2722-4AFA-9A0D-C4CCCC14069B");
// The host's own filter identity: the render path asks other filters for it.
inline constexpr QDR::IID kIID_HostVideoFilter = Kvx::detail::MakeGuid("3C56693D-4F7C-4E27-8B9B-32564D1688E0");
inline constexpr char kKFFilterStation[] = "Zq.KFFilterStation";
// The framework's answer of an operation that is not there yet.
inline constexpr QDR::Result kResultNotImplemented = int32_t(0xA00F0001);
// Answers of the render path.
inline constexpr QDR::Result kResultRenderDone = int32_t(0x20070000);
inline constexpr QDR::Result kResultWorldAllocationFailed = int32_t(0xA0060003);
inline constexpr QDR::Result kResultEffectFailed = -1;
// GetSequenceData of a block too large to keep (100000 bytes or more): the
// caller's blob stays as it was.
inline constexpr QDR::Result kResultSequenceDataTooLarge = int32_t(0xA00F0007);
inline constexpr int32_t kMaxSequenceDataSize = 100000;
// Largest output an expanding effect gets.
inline constexpr int32_t kMaxExpandedWidth = 10240;
inline constexpr int32_t kMaxExpandedHeight = 8192;

// Posted to the UI thread on "Zq.KFFilterStation" when an effect asks for
// its UI to be refreshed; it names no filter.
class KFFilterRefreshUIMessage : public QDR::MessageImpl<KFFilterRefreshUIMessage> {};

// The defaults of every filter of this host.
class VideoFilter : public BE::IVideoFilter {
public:
    bool WantsSquarePixels() override { return false; }                     // 14
    void GetParameterDataTypes(std::vector<int32_t>&) override {}           // 17
    void Reserved39() override {}                                           // 39
    bool Reserved41() override { return true; }                             // 41
    QDR::InterfaceRef<BE::ISequence> GetOwnerItem() override { return {}; } // 43
    BE::ObjectRef GetClipTrackItem() override { return {}; }                // 45

    // Not used by this host's filters: the argument is dropped.
    void SetAuxiliary(const BE::ObjectRef&) {}
    BE::ObjectRef GetAuxiliary() { return {}; }
};

struct KFPoint {
    int32_t h = 0, v = 0;
};

// The caller's event records. Positions are 32-bit of which the low 16
// bits count (sign-extended); flags count as set when non-zero.
struct KFClickRecord {
    int32_t when = 0;
    int32_t h = 0, v = 0;
    int32_t clickCount = 0;
    int32_t modifiers = 0;
    int32_t continuation[4] = {};
    uint8_t sendDrag = 0;
    uint8_t lastTime = 0;
};
struct KFCursorRecord {
    int32_t h = 0, v = 0;
    int32_t modifiers = 0;
    int32_t cursor = 0; // 0..79
};
struct KFKeyRecord {
    int32_t when = 0;
    int32_t h = 0, v = 0;
    int32_t keyCode = 0;
    int32_t modifiers = 0;
};
// Modifier bits an effect sees (0x100 to 0x1000).
inline constexpr int32_t kKFEventModifierMask = 0x1F00;

// The host's own on-screen handles (tangents, keyframes, point controls,
// the motion effect's handles and cursor) that get a mouse event before
// the effect. They come with the pixel services; until then nothing takes
// an event, the cursor choice is 0 and nothing is drawn.
class KFVideoFilter;
struct KFHostHandles {
    virtual ~KFHostHandles() = default;
    enum class Hit { Tangent, PointControls, Keyframe, Rotation, Scale, Position };
    // Whether the handle of this kind takes the click.
    virtual bool Offer(Hit, KFVideoFilter&, PF_ContextH, const KFClickRecord&, const qelmediatypes::TickTime&,
                       MultiCompoundAction&)
    {
        return false;
    }
    // Continues the drag the handle took; false when it took none.
    virtual bool Drag(KFVideoFilter&, PF_ContextH, const KFClickRecord&, const qelmediatypes::TickTime&,
                      MultiCompoundAction&)
    {
        return false;
    }
    virtual int32_t MotionCursor(KFVideoFilter&, const KFCursorRecord&) { return 0; }
    // The motion effect's box, in place of its own drawing.
    virtual void DrawMotionBox(KFVideoFilter&, PF_ContextH, const qelmediatypes::TickTime&) {}
    // Motion paths and point crosshairs (views whose window type is not 2).
    virtual void DrawControls(KFVideoFilter&, PF_ContextH, const qelmediatypes::TickTime&) {}
};
// Installs the handles (null: the ones that take nothing).
void SetKFHostHandles(KFHostHandles* handles);

// Broadcast on "Zq.VideoFilterNotifierStation" by a filter's idle step: the
// parameter UI changes its effect made since the last one (maybe none).
class VideoFilterUpdateUIMessage : public QDR::MessageImpl<VideoFilterUpdateUIMessage> {
public:
    using Records = std::vector<VideoFilterUpdateUI>;
    VideoFilterUpdateUIMessage(QDR::InterfaceRef<QDR::QDRUnknown> filter, std::shared_ptr<const Records> records)
        : mFilter(std::move(filter)), mRecords(std::move(records))
    {
    }
    const QDR::InterfaceRef<QDR::QDRUnknown>& GetFilter() const { return mFilter; }
    const Records& GetRecords() const { return *mRecords; }

private:
    QDR::InterfaceRef<QDR::QDRUnknown> mFilter;
    std::shared_ptr<const Records> mRecords;
};

// The host's code for an effect's result.
QDR::Result MapEffectResult(PF_Err result);
inline constexpr QDR::Result kResultUnknownContext = int32_t(0xA0070015);
inline constexpr QDR::Result kResultOutOfMemory = int32_t(0xA00F0006);
// The number the next drawing context gets (for tests: IDs count from 1).
int32_t PeekNextContextID();
// The drawing layer of a view gives its context the drawing reference
// (byte 32 of the record); false for an unknown ID.
bool SetContextDrawingReference(int32_t id, void* drawingReference);

// What the host's event, custom-UI and parameter-UI code asks of a KF filter.
class IKFVideoFilter : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IKFVideoFilter;
    virtual void SetLayerRects(const KFRect& layer, const KFRect& view) = 0; // 4
    virtual void SetHandleScale(float scale) = 0;                            // 5
    virtual QDR::Result NewContext(int32_t windowValue, int32_t windowType, int32_t* outID,
                                   const qelmediatypes::TickTime& time, MultiCompoundAction& actions) = 0; // 6
    virtual QDR::Result CloseContext(int32_t id, const qelmediatypes::TickTime& time,
                                     MultiCompoundAction& actions) = 0; // 7
    virtual QDR::Result ActivateContext(int32_t id, const qelmediatypes::TickTime& time,
                                        MultiCompoundAction& actions) = 0; // 8
    virtual QDR::Result DeactivateContext(int32_t id, const qelmediatypes::TickTime& time,
                                          MultiCompoundAction& actions) = 0; // 9
    // `update` is the update rectangle; `area` 0 none, 1 title, 2 control.
    virtual QDR::Result DrawContext(int32_t id, const KFRect& update, int32_t area, const qelmediatypes::TickTime& time,
                                    int32_t areaIndex, MultiCompoundAction& actions,
                                    const AdornSafeAreasParams* safeAreas, bool drawControls) = 0; // 10
    // True when the click was taken (by the host's handles or the effect).
    virtual bool MouseDown(int32_t id, const KFRect& rect, int32_t area, KFClickRecord* click,
                           const qelmediatypes::TickTime& time, int32_t paramIndex,
                           MultiCompoundAction& actions) = 0; // 11
    virtual int32_t ResetInteraction() = 0;                   // 12
    virtual QDR::Result MouseDrag(int32_t id, const KFRect& rect, int32_t area, KFClickRecord* click,
                                  const qelmediatypes::TickTime& time, int32_t paramIndex, MultiCompoundAction& actions,
                                  bool writeBack) = 0;                                                           // 13
    virtual QDR::Result Idle(int32_t id, const qelmediatypes::TickTime& time, MultiCompoundAction& actions) = 0; // 14
    virtual QDR::Result KeyDown(int32_t id, const KFKeyRecord* key, const qelmediatypes::TickTime& time,
                                MultiCompoundAction& actions) = 0; // 15
    virtual QDR::Result AdjustCursor(int32_t id, const KFRect& rect, int32_t area, KFCursorRecord* cursor,
                                     const qelmediatypes::TickTime& time, int32_t paramIndex,
                                     MultiCompoundAction& actions) = 0;                             // 16
    virtual bool HasCustomUI() = 0;                                                                 // 17
    virtual void GetParameterPopupItems(int32_t index, std::vector<zereviz::UTF16String>& out) = 0; // 18
    virtual void GetParameterUISize(int32_t index, int16_t& width, int16_t& height) = 0;            // 19
    // `index` 0 is the first parameter after the input layer.
    virtual QDR::Result UserChangedParameter(const qelmediatypes::TickTime& time, int32_t index,
                                             MultiCompoundAction& actions) = 0;                           // 20
    virtual QDR::StationID GetStationName() = 0;                                                          // 21
    virtual QDR::Result UpdateParametersUI(const qelmediatypes::TickTime& time, bool isSequenceTime) = 0; // 22
    virtual bool IsParameterEnabled(int32_t index) = 0;                                                   // 23
    virtual bool IsParameterVisible(int32_t index) = 0;                                                   // 24
    virtual bool IsPointInsideLayer(KFPoint point, const KFRect& first, const KFRect& second,
                                    const qelmediatypes::TickTime& time) = 0;              // 25
    virtual int32_t FindParameterAtPoint(KFPoint point, qelmediatypes::TickTime time) = 0; // 26
};
using IKFVideoFilterRef = QDR::InterfaceRef<IKFVideoFilter>;

class KFVideoFilter final : public VideoFilter,
                            public IKFVideoFilter,
                            public QDR::IWeakReferenceCapable,
                            public QDR::ISafeListener,
                            public BE::Utils::PluginDependencyRegistry {
public:
    // A new filter holding one reference.
    static QDR::InterfaceRef<KFVideoFilter> Create();
    static BE::IVideoFilterRef CreateForModule(const KFVideoFilterModuleRef& module);
    // The class creator of kKFVideoFilterClassID.
    static void CreateInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    // Main table.
    QDR::ImmutableString GetMatchName() override;
    zereviz::UTF16String GetTitle() override;
    int32_t GetInstanceNumber() override { return mInstanceNumber; }
    int32_t GetFilterKind() override { return 2; }
    QDR::Result ShowOptionsDialog(const qelmediatypes::TickTime& clipTime, const qelmediatypes::TickTime& sequenceTime,
                                  BE::VideoFrameRef source, BE::ObjectRef setupSource, int64_t durationFrames,
                                  BE::ObjectRef reserved, BE::IActionRef& outAction) override;
    QDR::Result RenderFrame(const qelmediatypes::TickTime& parameterTime, const qelmediatypes::TickTime& effectTime,
                            const BE::FrameRate& rate, int64_t frameNumber, int64_t durationFrames,
                            BE::VideoFrameRef source, BE::VideoFrameRef convertedSource, BE::ObjectRef renderContext,
                            const BE::RenderParams* params, const Items& linkedItems,
                            BE::VideoFrameRef& outFrame) override;
    bool IsIdentityAtTime(qelmediatypes::TickTime time, const Items& hostParams) override;
    bool MayChangeOpaquePixels() override;
    bool SupportsTransferMode(int32_t first, int32_t second) override;
    bool VariesOverTime() override;
    bool IsVelmarFilter() override;
    int32_t GetParameterCount() override;
    int32_t GetParameterValueType(int32_t index) override;
    void GetParameterValidRange(int32_t index, BE::ValueHolder& outMin, BE::ValueHolder& outMax) override;
    void GetParameterSliderRange(int32_t index, BE::ValueHolder& outMin, BE::ValueHolder& outMax) override;
    void GetParameterDefault(int32_t index, BE::ValueHolder& outValue) override;
    zereviz::UTF16String GetParameterName(int32_t index) override;
    zereviz::UTF16String GetParameterLabel(int32_t index) override;
    uint8_t GetParameterControlKind(int32_t index) override;
    int32_t GetParameterDisplayStyle(int32_t index) override;
    int32_t GetParameterPrecision(int32_t index) override;
    bool UsesParameterExponent(int32_t index) override;
    double GetParameterExponent(int32_t index) override;
    bool GetParameterFrameRate(int32_t index, BE::FrameRate& outRate, int32_t reserved) override;
    bool CanParameterVaryOverTime(int32_t index) override;
    int32_t GetParameterDisplayUnit(int32_t index) override;
    bool CannotParameterInterpolate(int32_t index) override;
    int32_t GetParameterID(int32_t index) override;
    void SetLinkedItems(const Items& items) override;
    void GetPixelFormats(std::vector<qelmediatypes::PixelFormat>& out) override;
    BE::ObjectRef GetParameterObject(int32_t index) override;
    bool HasNoDialogRequest() override { return !mDialogRequested; }
    void ClearDialogRequest() override { mDialogRequested = false; }
    bool HasOptionsDialog() override;
    BE::IVideoFilterRef Clone() override;
    QDR::InterfaceRef<BE::ISequence> GetOwnerItem() override;
    void SetOwnerItem(BE::ObjectRef owner) override;
    BE::ObjectRef GetClipTrackItem() override;
    void SetClipTrackItem(BE::ObjectRef item) override;
    QDR::Result GetSequenceData(std::vector<uint8_t>& out) override;
    QDR::Result SetSequenceData(const std::vector<uint8_t>& data) override;
    bool ForbidsRenderClones() override;
    virtual QDR::InterfaceRef<KFVideoFilter> GetSelfReference(); // 50

    // IKFVideoFilter
    void SetLayerRects(const KFRect& layer, const KFRect& view) override;
    void SetHandleScale(float scale) override { mHandleRadius = 12.0 / double(scale); }
    QDR::Result NewContext(int32_t windowValue, int32_t windowType, int32_t* outID, const qelmediatypes::TickTime& time,
                           MultiCompoundAction& actions) override;
    QDR::Result CloseContext(int32_t id, const qelmediatypes::TickTime& time, MultiCompoundAction& actions) override;
    QDR::Result ActivateContext(int32_t id, const qelmediatypes::TickTime& time, MultiCompoundAction& actions) override;
    QDR::Result DeactivateContext(int32_t id, const qelmediatypes::TickTime& time,
                                  MultiCompoundAction& actions) override;
    QDR::Result DrawContext(int32_t id, const KFRect& update, int32_t area, const qelmediatypes::TickTime& time,
                            int32_t areaIndex, MultiCompoundAction& actions, const AdornSafeAreasParams* safeAreas,
                            bool drawControls) override;
    bool MouseDown(int32_t id, const KFRect& rect, int32_t area, KFClickRecord* click,
                   const qelmediatypes::TickTime& time, int32_t paramIndex, MultiCompoundAction& actions) override;
    int32_t ResetInteraction() override;
    QDR::Result MouseDrag(int32_t id, const KFRect& rect, int32_t area, KFClickRecord* click,
                          const qelmediatypes::TickTime& time, int32_t paramIndex, MultiCompoundAction& actions,
                          bool writeBack) override;
    QDR::Result Idle(int32_t id, const qelmediatypes::TickTime& time, MultiCompoundAction& actions) override;
    QDR::Result KeyDown(int32_t id, const KFKeyRecord* key, const qelmediatypes::TickTime& time,
                        MultiCompoundAction& actions) override;
    QDR::Result AdjustCursor(int32_t id, const KFRect& rect, int32_t area, KFCursorRecord* cursor,
                             const qelmediatypes::TickTime& time, int32_t paramIndex,
                             MultiCompoundAction& actions) override;
    // The common path of click and drag: the effect's handled bit.
    bool SendEvent(int32_t type, PF_ContextH context, const KFRect& rect, int32_t area, KFClickRecord* click,
                   const qelmediatypes::TickTime& time, int32_t paramIndex, MultiCompoundAction& actions,
                   bool writeBack);
    bool HasCustomUI() override;
    void GetParameterPopupItems(int32_t index, std::vector<zereviz::UTF16String>& out) override;
    void GetParameterUISize(int32_t index, int16_t& width, int16_t& height) override;
    QDR::Result UserChangedParameter(const qelmediatypes::TickTime& time, int32_t index,
                                     MultiCompoundAction& actions) override;
    QDR::StationID GetStationName() override;
    QDR::Result UpdateParametersUI(const qelmediatypes::TickTime& time, bool isSequenceTime) override;
    bool IsParameterEnabled(int32_t index) override;
    bool IsParameterVisible(int32_t index) override;
    bool IsPointInsideLayer(KFPoint point, const KFRect& first, const KFRect& second,
                            const qelmediatypes::TickTime& time) override;
    int32_t FindParameterAtPoint(KFPoint, qelmediatypes::TickTime) override { return -1; }

    // IWeakReferenceCapable
    QDR::WeakReference GetWeakReference() override { return QDR::WeakReference(mWeakReference); }
    // ISafeListener
    void HandleMessage(const QDR::Message& message) override;

    // The render path. Every command goes through CallEffect.
    PF_Err CallEffect(int32_t command, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output,
                      void* extra, bool lastFlag);
    void ApplyRenderState();
    void SetUpSequence(qelmediatypes::TickTime time, int64_t durationFrames);
    PF_Err NotifyUserChangedParameter(int32_t index, PF_ParamDef** params);
    void DropRenderClones();
    // Sequence data: the handle lives in the input record with its
    // flattened flag (1: a flat block the host owns).
    void FlattenSequenceData();
    void UnflattenSequenceData();
    void SetDownSequenceData();
    bool IsSequenceSetUp() const { return mSequenceSetUp; }
    bool IsSequenceDataFlat() const { return mInData.GetSequenceFlag() != 0; }
    PF_Handle GetSequenceHandle() const { return mInData.GetSequenceData(); }
    size_t GetIdleRenderCloneCount() const;
    size_t GetBusyRenderCloneCount() const;
    const KFRenderState& GetRenderState() const { return mRenderState; }
    // The event command on private copies of the effect reference and the
    // input record; the effect's result.
    PF_Err SendEffectEvent(PF_EventExtra& event, const qelmediatypes::TickTime& time, MultiCompoundAction* actions,
                           bool collectForMotion);
    bool IsMotionEffect();
    bool HasPendingUIUpdates();
    KFEffectReference& EffectReference() { return mEffectReference; }
    // What the host's controls read: a fresh effect reference at a
    // (sequence) time, the component parameters in parameter order, the
    // view rectangle, the frame bounds and the gesture state.
    KFEffectReference MakeControlReference(const qelmediatypes::TickTime& time);
    std::vector<BE::IComponentParamRef> GetControlParams();
    KFRect GetViewRect() const { return mLayerOffset; }
    KFRect GetControlFrameBounds();
    qelmediatypes::FrameRate GetControlFrameRate() const { return mFrameRate; }
    KFHostGesture& HostGesture() { return mHostGesture; }

    bool IsModuleEightBitOnly();
    std::vector<qelmediatypes::PixelFormat> GetModulePixelFormats();
    // Asks the frame renderer for the frame at a clip time again; nothing
    // without a clip track item that is a video stream. Reports nothing.
    void RequestRerender(qelmediatypes::TickTime clipTime);

    const KFEffectReference& GetEffectReference() const { return mEffectReference; }
    const KFInData& GetInData() const { return mInData; }
    const QDR::IdleCountdownTimer& GetIdleTimer() const { return mIdleTimer; }
    double GetHandleRadius() const { return mHandleRadius; }
    // The idle passes that reached the filter (its handler's body comes with
    // the custom UI).
    int32_t GetIdleCount() const { return mIdleCount.load(std::memory_order_relaxed); }

private:
    struct RunArgs {
        qelmediatypes::TickTime paramTime, effectTime;
        int64_t frameNumber = 0, durationFrames = 0;
        FK::VideoFrameRef source, alternative;
        FK::VideoFrameRef* destination = nullptr;
        int32_t field = 2;
        bool useAlternative = false;
        bool halfHeight = false;
        const Items* linkedItems = nullptr;
        bool dialog = false;
        BE::IActionRef* action = nullptr;
        bool* forceRerender = nullptr;
    };
    struct Geometry {
        const Kvx::FrameRect* rect = nullptr;
        const Kvx::FramePoint* origin = nullptr;
        KFRect* extentOut = nullptr;
    };

    KFVideoFilter();
    ~KFVideoFilter() override;
    QDR::InterfaceRef<KFVideoFilter> CloneFilter();
    QDR::InterfaceRef<KFVideoFilter> AcquireRenderInstance();
    void ReleaseRenderInstance(const QDR::InterfaceRef<KFVideoFilter>& instance);
    QDR::Result RenderEffectFrame(const qelmediatypes::TickTime& parameterTime,
                                  const qelmediatypes::TickTime& effectTime, const BE::FrameRate& rate,
                                  int64_t frameNumber, int64_t durationFrames, const BE::VideoFrameRef& source,
                                  const BE::VideoFrameRef& convertedSource, const BE::ObjectRef& renderContext,
                                  const BE::RenderParams* params, const Items& linkedItems,
                                  BE::VideoFrameRef& outFrame);
    QDR::Result RunEffect(const RunArgs& args);
    void FrameGeometry(const FK::VideoFrameRef& source, const FK::VideoFrameRef& destination, PF_ParamDef* input,
                       PF_LayerDef* output, PF_OutData& out, const Geometry& geometry);
    void ApplyRenderStateUnchecked();
    void SetOwnersAndMaybeSetUp();
    KFVideoFilterModule& Module() const;
    const KFParameterList* Params() const { return mEffectReference.GetParamList().get(); }
    void ListenToIdleTimer();
    void OnIdle(const QDR::Message& message);

    std::shared_ptr<QDR::WeakReferenceRecord> mWeakReference;
    std::atomic<bool> mDestroying{false};
    mutable QDR::CriticalSection mLock;
    KFVideoFilterModuleRef mModule;
    KFEffectReference mEffectReference;
    KFInData mInData;
    bool mSequenceSetUp = false;
    KFRect mLayerOffset{};
    KFRenderState mRenderState;
    qelmediatypes::FrameRate mFrameRate = qelmediatypes::kFrameRate_VideoNTSC;
    bool mInteraction[6] = {};
    KFPoint mClickPoint;
    double mDragValues[4] = {};
    double mHandleRadius = 12.0;
    Items mLinkedItems;
    bool mDialogRequested = false;
    QDR::IdleCountdownTimer mIdleTimer;
    bool mIsMotion = false;
    bool mIsMotionKnown = false;
    int32_t mInstanceNumber = 0;
    BE::ObjectRef mRenderContext;
    std::vector<QDR::InterfaceRef<KFVideoFilter>> mIdleRenderClones;
    std::vector<QDR::InterfaceRef<KFVideoFilter>> mBusyRenderClones;
    bool mRegisteredID = false;
    std::atomic<int32_t> mIdleCount{0};
    KFHostGesture mHostGesture;
};

// The size an expanded output keeps: one factor for both sides brings it to
// at most 10240 x 8192, and the origin moves back by half of what was cut
// (not below 0).
void LimitExpandedOutput(int32_t& width, int32_t& height, Kvx::FramePoint& origin);

// Lets KF modules make their filters (start-up).
void InstallKFVideoFilterCreator();

} // namespace Zq
