// One legacy video filter ("xFilter" plug-in) on a clip: its settings
// handle and the plug-in's private value between calls, the parameters the
// render graph sees (described by the PiPL's 'aFLT' and 'aPAR'), render
// with selector 0, the settings dialog with selectors 5 and 1, and the
// frames the plug-in asks for through its frame callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "BE/Action.h"
#include "BE/Component.h"
#include "BE/VideoFilter.h"
#include "FrameKit/FrameKit.h"
#include "Kvx/GuidLiteral.h"
#include "Memory/Memory.h"
#include "QDR/CriticalSection.h"
#include "QDR/ObjectImpl.h"
#include "QDR/WeakReference.h"
#include "effecthost/CutwellVideoFilterModule.h"
#include "effecthost/KFVideoFilter.h"
#include "sdk/LegacyFilter.h"
#include "sdk/PiPL.h"

namespace Zq {

inline constexpr QDR::IID kIID_CutwellVideoFilter = Kvx::detail::MakeGuid("6093E658-A077-46FD-BE39-38183BFA74B9");
inline constexpr QDR::IID kIID_CutwellVideoFilterCallbackData =
    Kvx::detail::MakeGuid("B085591B-9865-46D1-9E63-64C0B296AD6A");
inline constexpr QDR::IID kIID_ICutwellVideoFilterArbitraryDataPrivate =
    Kvx::detail::MakeGuid("5B0E8C61-0F4A-4D7E-9A4B-2E6C1D3F8A90");
// A filter of this name renders whole frames even when fields are asked.
inline constexpr char kFieldInterpolateMatchName[] = "CWL.KSTV Field Interpolate";
// RunSetup: the plug-in refused its dialog; an exception was caught.
inline constexpr QDR::Result kResultSetupCancelled = int32_t(0xA00F0007);
inline constexpr QDR::Result kResultSetupFailed = int32_t(0xA00702BC);

// The object that the frame callback finds through `callbackDataID` during
// one render (mode 1) or setup (mode 0) call.
class CutwellVideoFilterCallbackData final
    : public QDR::ObjectImpl<CutwellVideoFilterCallbackData, QDR::IWeakReferenceCapable> {
public:
    static constexpr QDR::IID kIID = kIID_CutwellVideoFilterCallbackData;
    // Throws QDR::NullInterfaceException when it cannot be made.
    static QDR::InterfaceRef<CutwellVideoFilterCallbackData>
    Create(int32_t mode, BE::ObjectRef renderSource, BE::ObjectRef setupSource, const TDB_TimeRecord& timeRecord,
           qelmediatypes::TickTime time, int32_t fieldType, bool squarePixels);
    void* QueryOtherInterface(const QDR::IID& iid) { return iid == kIID ? this : nullptr; }

    int32_t mMode = 0;
    BE::ObjectRef mRenderSource;
    BE::ObjectRef mSetupSource;
    TDB_TimeRecord mTimeRecord{};
    qelmediatypes::TickTime mTime = qelmediatypes::kTime_Zero;
    int32_t mFieldType = 0;
    bool mSecondField = false;
    bool mSquarePixels = false;
    // The filter that made the call (its sequence and clip give frames).
    QDR::WeakReference mFilter;
};

class CutwellVideoFilter final : public VideoFilter,
                                 public QDR::IWeakReferenceCapable,
                                 public BE::Utils::PluginDependencyRegistry {
public:
    static constexpr QDR::IID kIID = kIID_CutwellVideoFilter;

    static QDR::InterfaceRef<CutwellVideoFilter> Create();
    // A new filter bound to the module, as the render graph's filter; throws
    // QDR::NullInterfaceException when it cannot be made.
    static BE::IVideoFilterRef CreateForModule(const CutwellVideoFilterModuleRef& module);
    // The class creator of kCutwellVideoFilterClassID.
    static void CreateInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;
    QDR::WeakReference GetWeakReference() override { return QDR::WeakReference(mWeak); }

    // BE::IVideoFilter
    QDR::ImmutableString GetMatchName() override { return Module().GetMatchName(); }
    zereviz::UTF16String GetTitle() override { return Module().GetName(); }
    int32_t GetInstanceNumber() override { return mInstanceNumber; }
    int32_t GetFilterKind() override { return 1; }
    QDR::Result ShowOptionsDialog(const qelmediatypes::TickTime& parameterTime,
                                  const qelmediatypes::TickTime& frameTime, BE::VideoFrameRef source,
                                  BE::ObjectRef setupSource, int64_t durationFrames, BE::ObjectRef reserved,
                                  BE::IActionRef& outAction) override;
    QDR::Result RenderFrame(const qelmediatypes::TickTime& parameterTime, const qelmediatypes::TickTime& effectTime,
                            const BE::FrameRate& rate, int64_t frameNumber, int64_t durationFrames,
                            BE::VideoFrameRef source, BE::VideoFrameRef convertedSource, BE::ObjectRef renderContext,
                            const BE::RenderParams* params, const Items& linkedItems,
                            BE::VideoFrameRef& outFrame) override;
    bool IsIdentityAtTime(qelmediatypes::TickTime, const Items&) override { return false; }
    bool MayChangeOpaquePixels() override { return true; }
    bool SupportsTransferMode(int32_t, int32_t) override { return false; }
    bool VariesOverTime() override { return true; }
    bool WantsSquarePixels() override;
    bool IsVelmarFilter() override { return false; }
    int32_t GetParameterCount() override;
    void GetParameterDataTypes(std::vector<int32_t>& out) override;
    int32_t GetParameterValueType(int32_t index) override;
    void GetParameterValidRange(int32_t index, BE::ValueHolder& outMin, BE::ValueHolder& outMax) override;
    void GetParameterSliderRange(int32_t index, BE::ValueHolder& outMin, BE::ValueHolder& outMax) override;
    void GetParameterDefault(int32_t index, BE::ValueHolder& outValue) override;
    zereviz::UTF16String GetParameterName(int32_t index) override;
    zereviz::UTF16String GetParameterLabel(int32_t index) override;
    uint8_t GetParameterControlKind(int32_t index) override;
    int32_t GetParameterDisplayStyle(int32_t) override { return 0; }
    int32_t GetParameterPrecision(int32_t) override { return 1; }
    bool UsesParameterExponent(int32_t) override { return false; }
    double GetParameterExponent(int32_t) override { return 1.0; }
    bool GetParameterFrameRate(int32_t, BE::FrameRate&, int32_t) override { return false; }
    bool CanParameterVaryOverTime(int32_t index) override;
    int32_t GetParameterDisplayUnit(int32_t) override { return 1; }
    bool CannotParameterInterpolate(int32_t) override { return false; }
    int32_t GetParameterID(int32_t) override { return BE::kInvalidParameterID; }
    void SetLinkedItems(const Items& items) override;
    void GetPixelFormats(std::vector<qelmediatypes::PixelFormat>& out) override;
    BE::ObjectRef GetParameterObject(int32_t index) override;
    bool HasNoDialogRequest() override { return mInitialised; }
    void ClearDialogRequest() override { mInitialised = true; }
    void Reserved39() override { mInitialised = false; }
    bool HasOptionsDialog() override;
    bool Reserved41() override { return false; }
    BE::IVideoFilterRef Clone() override;
    QDR::InterfaceRef<BE::ISequence> GetOwnerItem() override;
    void SetOwnerItem(BE::ObjectRef owner) override;
    BE::ObjectRef GetClipTrackItem() override { return {}; }
    // The clip item is kept only to serve the plug-in its clip's frames.
    void SetClipTrackItem(BE::ObjectRef item) override;
    QDR::Result GetSequenceData(std::vector<uint8_t>& out) override;
    QDR::Result SetSequenceData(const std::vector<uint8_t>& data) override;
    bool ForbidsRenderClones() override { return false; }
    BE::IVideoFilterRef GetSelfReference() { return this; }
    // Both out handles get their own copy of the plug-in's default
    // settings (selector 5).
    void MakeDefaultSettings(CwlHandle* outDefaults, CwlHandle* outCurrent);
    int32_t GetParamDataSize(int32_t index);

    // The record of one call: the filter's own callback ID (registered at
    // the first record, reused after; 0 without `withInstanceID`), the
    // time record of the sequence's rate, "badf".
    void FillRecord(FilterRecord& record, bool withInstanceID = true);
    void RefreshCapabilities();
    static int16_t FrameCallback(int32_t frame, VOviHandle destination, const LegacyFrameRect* area,
                                 int32_t callbackDataID);

    // Settings and their keyframes. Writing grows the handle to the
    // layout's size; reading stops at the handle's end.
    int32_t ReadSettingsValue(CwlHandle handle, BE::ValueHolder& out, int32_t index);
    void StoreSettingsAsKeyframes(CwlHandle handle, const std::vector<BE::IComponentParamRef>& params,
                                  qelmediatypes::TickTime time, BE::IActionRef& outAction);
    void WriteSettingsAtTime(CwlHandle& handle, const std::vector<BE::IComponentParamRef>& params,
                             qelmediatypes::TickTime time);

    // For tests: the current settings handle, the plug-in value and the
    // filter's own callback ID (0 until the first record).
    CwlHandle GetSettingsHandle() const { return mSettings; }
    intptr_t GetPluginData() const { return mPluginData; }
    int32_t GetInstanceID() const { return mInstanceID; }

private:
    CutwellVideoFilter();
    ~CutwellVideoFilter() override;
    CutwellVideoFilterModule& Module();
    QDR::InterfaceRef<IPiPL> PiPL();
    // The atom of a parameter; false when it is missing.
    bool Atom(int32_t index, ANIM_ParamAtom& out);
    bool HasFilterInfo();
    void SetRange(int32_t index, size_t minOffset, size_t maxOffset, BE::ValueHolder& outMin, BE::ValueHolder& outMax);
    std::vector<BE::IComponentParamRef> ComponentParams();
    int16_t RenderSourceFrame(CutwellVideoFilterCallbackData& data, int32_t frame, VOviHandle destination);
    int16_t RenderSetupFrame(CutwellVideoFilterCallbackData& data, int32_t frame, VOviHandle destination,
                             const LegacyFrameRect& area);

    std::shared_ptr<QDR::WeakReferenceRecord> mWeak;
    std::atomic<bool> mDestroying{false};
    CutwellVideoFilterModuleRef mModule;
    QDR::CriticalSection mLock;
    Items mComponentParams;
    QDR::WeakReference mOwner;
    QDR::WeakReference mClipItem;
    int32_t mInstanceNumber;
    int32_t mInstanceID = 0;
    intptr_t mPluginData = 0;
    bool mInitialised = false;
    bool mCapabilitiesKnown = false;
    bool mRenderSquare = true;
    bool mSetupSquare = true;
    CwlHandle mSettings = nullptr;
    CwlHandle mDefaults = nullptr;
    TDB_TimeRecord mTimeRecord{};
    qelmediatypes::FrameRate mRate = qelmediatypes::kFrameRate_VideoNTSC;
};

// The value object of an arbitrary-data parameter of a legacy filter: it
// keeps one number that nothing reads.
class ICutwellVideoFilterArbitraryDataPrivate : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_ICutwellVideoFilterArbitraryDataPrivate;
    virtual void SetValue(int32_t value) = 0; // 4
};

class CutwellVideoFilterArbitraryData final : public BE::IVideoFilterArbData,
                                              public ICutwellVideoFilterArbitraryDataPrivate {
public:
    static void CreateInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);
    uint32_t AddRef() override { return ++mCount; }
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;
    void DisposeValue(void*) override {}
    void InterpolateValue(const std::vector<uint8_t>&, const std::vector<uint8_t>&, double,
                          std::vector<uint8_t>&) override
    {
    }
    int32_t CompareValues(const std::vector<uint8_t>&, const std::vector<uint8_t>&) override { return 0; }
    void FlattenValue(void*, std::vector<uint8_t>&) override {}
    void* UnflattenValue(const std::vector<uint8_t>&) override { return nullptr; }
    void SetValue(int32_t value) override { mValue = value; }
    int32_t GetValue() const { return mValue; }

private:
    std::atomic<uint32_t> mCount{0};
    int32_t mValue = 0;
};

} // namespace Zq
