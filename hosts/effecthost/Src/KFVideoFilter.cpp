// The KF video filter: creation from a module, cloning, reference counting
// on the shared weak-reference record, the interface table, the queries it
// answers from its module's declarations and its parameter list, and the
// idle-timer listener.
#include "effecthost/KFVideoFilter.h"

#include <mutex>

#include "BE/Component.h"
#include "Kvx/MediaTypes.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/Station.h"
#include "VisionRender/VisionRender.h"
#include "effecthost/KFClipTime.h"
#include "effecthost/KFParamQueries.h"
#include "BE/Sequence.h"
#include "effecthost/VideoFilterFactory.h"
#include "plugloader/CallbackInstanceID.h"

namespace Zq {
namespace {
constexpr QDR::Result kResultNoInterface = int32_t(0xA00A0001);
constexpr uint32_t kOutFlagVariesOverTime = 0x4;
constexpr uint32_t kOutFlagOptionsDialog = 0x20;
constexpr uint32_t kOutFlagCustomUI = 0x8000;
constexpr uint32_t kOutFlag2ForbidsRenderClones = 0x8000;
constexpr uint32_t kIdleTimerDuration = 10;

std::vector<BE::IComponentParamRef> ComponentParams(const BE::IVideoFilter::Items& items)
{
    std::vector<BE::IComponentParamRef> params;
    params.reserve(items.size());
    for (const auto& item : items)
        params.push_back(QDR::QueryInterfaceRef<BE::IComponentParam>(item));
    return params;
}

std::once_flag sStationOnce;
} // namespace

KFVideoFilter::KFVideoFilter() : mInstanceNumber(NextInstanceSerial())
{
    mIdleTimer.SetDuration(kIdleTimerDuration);
    mEffectReference.SetInstanceSerial(mInstanceNumber);
    mInData.SetEffectReference(mEffectReference);
}

KFVideoFilter::~KFVideoFilter()
{
    QDR::StationUtils::RemoveListener(mIdleTimer.GetStationID(), static_cast<QDR::ISafeListener*>(this));
    if (mSequenceSetUp && mModule) {
        try {
            SetDownSequenceData();
        } catch (...) {
            // A destructor reports nothing; the effect's failure ends here.
        }
    }
    // Clones carry the source's ID and leave it to the source.
    if (mRegisteredID)
        RemoveIDFromInstanceIDMap(mEffectReference.GetPluginID());
    mBusyRenderClones.clear();
    mIdleRenderClones.clear();
}

QDR::InterfaceRef<KFVideoFilter> KFVideoFilter::Create()
{
    auto record = QDR::WeakReferenceRecord::Create();
    auto* filter = new KFVideoFilter();
    record->SetObject(static_cast<VideoFilter*>(filter));
    filter->mWeakReference = record;
    filter->mWeakReference->AddFirstRef();
    QDR::InterfaceRef<KFVideoFilter> ref;
    ref.Attach(filter);
    return ref;
}

void KFVideoFilter::ListenToIdleTimer()
{
    QDR::StationUtils::AddListener(mIdleTimer.GetStationID(), static_cast<QDR::ISafeListener*>(this));
}

BE::IVideoFilterRef KFVideoFilter::CreateForModule(const KFVideoFilterModuleRef& module)
{
    auto filter = Create();
    if (!filter)
        throw QDR::NullInterfaceException();
    filter->ListenToIdleTimer();
    filter->mModule = module;
    KFVideoFilterModule& m = filter->Module();
    (void)m.EnsureSetUp();
    // The module's own ID, given once by its factory: no new number here.
    filter->mEffectReference.SetModuleID(m.GetModuleID());
    filter->mEffectReference.SetCachedModule(module);
    filter->mEffectReference.SetPluginID(CreateUniqueCallbackInstanceID(
        QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<VideoFilter*>(filter.Get_NoThrow()))));
    filter->mRegisteredID = true;
    filter->mInData.SetEffectReference(filter->mEffectReference);
    filter->mInData.SetFineSampling(m.GetModuleInData().GetFineSampling());
    filter->mEffectReference.SetParamList(m.CopyParameterList());
    return BE::IVideoFilterRef(static_cast<VideoFilter*>(filter.Get_NoThrow()));
}

void KFVideoFilter::CreateInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    auto filter = Create();
    if (!filter)
        throw QDR::NullInterfaceException();
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<VideoFilter*>(filter.Get_NoThrow()));
}

BE::IVideoFilterRef KFVideoFilter::Clone()
{
    auto copy = CloneFilter();
    return BE::IVideoFilterRef(static_cast<VideoFilter*>(copy.Get_NoThrow()));
}

QDR::InterfaceRef<KFVideoFilter> KFVideoFilter::CloneFilter()
{
    auto copy = Create();
    if (!copy)
        throw QDR::NullInterfaceException();
    copy->ListenToIdleTimer();
    copy->mModule = mModule;
    // The copy keeps the source's callback ID and instance number inside its
    // effect reference: the effect's callbacks for it reach the source.
    copy->mEffectReference = mEffectReference;
    copy->mLayerOffset = mLayerOffset;
    copy->mRenderState = mRenderState;
    copy->mFrameRate = mFrameRate;
    copy->mInData = mInData;
    copy->mInData.SetEffectReference(copy->mEffectReference);
    // The copy gets its own sequence data below, never the source's handle.
    copy->mInData.SetSequenceData(nullptr);
    copy->mInData.SetSequenceFlag(1);
    copy->mInData.SetFrameData(nullptr);
    copy->mSequenceSetUp = mSequenceSetUp;
    copy->mRenderState.SetWidth(0);
    copy->mRenderState.SetHeight(0);
    {
        QDR::CriticalSectionLock lock(mLock);
        copy->mLinkedItems = mLinkedItems;
    }
    copy->mDialogRequested = mDialogRequested;
    copy->mIsMotionKnown = false;
    copy->mIsMotion = false;
    BE::Deprecated::IPluginDependency::Dependencies deps;
    GetPluginDependencies(deps);
    copy->SetPluginDependencies(deps);
    std::vector<uint8_t> data;
    if (GetSequenceData(data) == QDR::kSuccess)
        copy->SetSequenceData(data);
    return copy;
}

uint32_t KFVideoFilter::AddRef() { return mWeakReference->AddRef(); }

uint32_t KFVideoFilter::Release()
{
    uint32_t left = mWeakReference->Release();
    if (left == 0 && !mDestroying.exchange(true)) {
        // Weak references see an empty object from here on.
        mWeakReference->ClearObject();
        delete this;
    }
    return left;
}

QDR::Result KFVideoFilter::QueryInterface(const QDR::IID& iid, void** out)
{
    void* face = nullptr;
    if (iid == BE::IVideoFilter::kIID || iid == kIID_HostVideoFilter)
        face = static_cast<VideoFilter*>(this);
    else if (iid == IKFVideoFilter::kIID)
        face = static_cast<IKFVideoFilter*>(this);
    else if (iid == QDR::IWeakReferenceCapable::kIID)
        face = static_cast<QDR::IWeakReferenceCapable*>(this);
    else if (iid == QDR::ISafeListener::kIID)
        face = static_cast<QDR::ISafeListener*>(this);
    else if (iid == BE::IPluginDependencyRegistry::kIID || iid == BE::kIID_PluginDependencyRegistry)
        face = static_cast<BE::IPluginDependencyRegistry*>(this);
    else if (iid == BE::Deprecated::IPluginDependency::kIID)
        face = static_cast<BE::Deprecated::IPluginDependency*>(this);
    else if (iid == QDR::QDRUnknown::kIID)
        face = static_cast<VideoFilter*>(this);
    if (!face) {
        *out = nullptr;
        return kResultNoInterface;
    }
    AddRef();
    *out = face;
    return QDR::kSuccess;
}

KFVideoFilterModule& KFVideoFilter::Module() const
{
    if (!mModule)
        throw QDR::NullInterfaceException();
    return *mModule.Get_NoThrow();
}

QDR::ImmutableString KFVideoFilter::GetMatchName() { return Module().GetMatchName(); }

zereviz::UTF16String KFVideoFilter::GetTitle() { return Module().GetPluginName(); }

bool KFVideoFilter::IsIdentityAtTime(qelmediatypes::TickTime time, const Items& hostParams)
{
    return Zq::IsIdentityAtTime(GetMatchName(), time, ComponentParams(hostParams));
}

bool KFVideoFilter::MayChangeOpaquePixels()
{
    uint32_t flags2 = Module().GetFlags2();
    Items items;
    {
        QDR::CriticalSectionLock lock(mLock);
        items = mLinkedItems;
    }
    return Zq::MayChangeOpaquePixels(GetMatchName(), flags2, ComponentParams(items));
}

bool KFVideoFilter::SupportsTransferMode(int32_t first, int32_t second)
{
    return Module().SupportsBackgroundTransferMode(first, uint32_t(second));
}

bool KFVideoFilter::VariesOverTime() { return (Module().GetFlags() & kOutFlagVariesOverTime) != 0; }

bool KFVideoFilter::IsVelmarFilter() { return GetMatchName() == QDR::ImmutableString(kVelmarMatchName); }

int32_t KFVideoFilter::GetParameterCount() { return KFParamQuery::GetCount(Params()); }

int32_t KFVideoFilter::GetParameterValueType(int32_t index) { return KFParamQuery::GetValueType(Params(), index); }

void KFVideoFilter::GetParameterValidRange(int32_t index, BE::ValueHolder& outMin, BE::ValueHolder& outMax)
{
    KFParamQuery::GetValidRange(Params(), index, outMin, outMax);
}

void KFVideoFilter::GetParameterSliderRange(int32_t index, BE::ValueHolder& outMin, BE::ValueHolder& outMax)
{
    KFParamQuery::GetSliderRange(Params(), index, outMin, outMax);
}

void KFVideoFilter::GetParameterDefault(int32_t index, BE::ValueHolder& outValue)
{
    KFParamQuery::GetDefault(Params(), index, outValue);
}

zereviz::UTF16String KFVideoFilter::GetParameterName(int32_t index) { return KFParamQuery::GetName(Params(), index); }

zereviz::UTF16String KFVideoFilter::GetParameterLabel(int32_t index) { return KFParamQuery::GetLabel(Params(), index); }

uint8_t KFVideoFilter::GetParameterControlKind(int32_t index)
{
    return uint8_t(KFParamQuery::GetControlKind(Params(), index));
}

int32_t KFVideoFilter::GetParameterDisplayStyle(int32_t index)
{
    return KFParamQuery::GetDisplayStyle(Params(), index);
}

int32_t KFVideoFilter::GetParameterPrecision(int32_t index) { return KFParamQuery::GetPrecision(Params(), index); }

bool KFVideoFilter::UsesParameterExponent(int32_t index) { return KFParamQuery::UsesExponent(Params(), index); }

double KFVideoFilter::GetParameterExponent(int32_t index) { return KFParamQuery::GetExponent(Params(), index); }

bool KFVideoFilter::GetParameterFrameRate(int32_t index, BE::FrameRate& outRate, int32_t)
{
    int32_t code = 0;
    return KFParamQuery::GetFrameRate(Params(), index, code, outRate);
}

bool KFVideoFilter::CanParameterVaryOverTime(int32_t index) { return KFParamQuery::CanVaryOverTime(Params(), index); }

int32_t KFVideoFilter::GetParameterDisplayUnit(int32_t index) { return KFParamQuery::GetDisplayUnit(Params(), index); }

bool KFVideoFilter::CannotParameterInterpolate(int32_t index)
{
    return KFParamQuery::CannotInterpolate(Params(), index);
}

int32_t KFVideoFilter::GetParameterID(int32_t index) { return KFParamQuery::GetID(Params(), index); }

void KFVideoFilter::SetLinkedItems(const Items& items)
{
    QDR::CriticalSectionLock lock(mLock);
    mLinkedItems = items;
    mEffectReference.SetComponentParams(ComponentParams(items));
}

void KFVideoFilter::GetPixelFormats(std::vector<qelmediatypes::PixelFormat>& out)
{
    Module().AppendPixelFormats(out);
    // An effect that works only on 8-bit ARGB is offered 8-bit BGRA; the
    // render path converts between the two.
    if (out.empty() || (out.size() == 1 && out[0] == Kvx::kPixelFormat_ARGB_4444_8u)) {
        out.clear();
        out.push_back(Kvx::kPixelFormat_BGRA_4444_8u);
    }
}

BE::ObjectRef KFVideoFilter::GetParameterObject(int32_t index)
{
    if (!Params())
        return {};
    return BE::ObjectRef(mEffectReference.GetParamEntry(index));
}

bool KFVideoFilter::HasOptionsDialog() { return (Module().GetFlags() & kOutFlagOptionsDialog) != 0; }

QDR::InterfaceRef<BE::ISequence> KFVideoFilter::GetOwnerItem() { return mEffectReference.GetSequence(); }

void KFVideoFilter::SetOwnerItem(BE::ObjectRef owner)
{
    mEffectReference.SetOwnerReference(owner.Get_NoThrow());
    SetOwnersAndMaybeSetUp();
}

BE::ObjectRef KFVideoFilter::GetClipTrackItem() { return BE::ObjectRef(mEffectReference.GetClipTrackItem()); }

void KFVideoFilter::SetClipTrackItem(BE::ObjectRef item)
{
    mEffectReference.SetClipTrackItem(item.Get_NoThrow());
    SetOwnersAndMaybeSetUp();
}

bool KFVideoFilter::ForbidsRenderClones() { return (Module().GetFlags2() & kOutFlag2ForbidsRenderClones) != 0; }

QDR::InterfaceRef<KFVideoFilter> KFVideoFilter::GetSelfReference() { return QDR::InterfaceRef<KFVideoFilter>(this); }

void KFVideoFilter::SetLayerRects(const KFRect& layer, const KFRect& view)
{
    mEffectReference.SetAuxRect(layer);
    mEffectReference.SetRenderRect(view);
    mLayerOffset = view;
}

int32_t KFVideoFilter::ResetInteraction()
{
    for (bool& b : mInteraction)
        b = false;
    mHostGesture.Clear();
    return 0;
}

bool KFVideoFilter::HasCustomUI()
{
    KFVideoFilterModule& m = Module();
    if ((m.GetFlags() & kOutFlagCustomUI) && m.HasCompositionUI())
        return true;
    QDR::CriticalSectionLock lock(mLock);
    for (const auto& item : mLinkedItems) {
        auto param = QDR::QueryInterfaceRef<BE::IComponentParam>(item);
        if (param && param->GetParameterKind() == 6)
            return true;
    }
    return false;
}

void KFVideoFilter::GetParameterPopupItems(int32_t index, std::vector<zereviz::UTF16String>& out)
{
    KFParamQuery::GetPopupItems(Params(), index, out);
}

void KFVideoFilter::GetParameterUISize(int32_t index, int16_t& width, int16_t& height)
{
    KFParamQuery::GetUISize(Params(), index, width, height);
}

QDR::StationID KFVideoFilter::GetStationName()
{
    static const QDR::StationID sName(kKFFilterStation);
    std::call_once(sStationOnce, [] { QDR::StationRegistry::RegisterStation(sName); });
    return sName;
}

bool KFVideoFilter::IsParameterEnabled(int32_t index) { return KFParamQuery::IsEnabled(Params(), index); }

bool KFVideoFilter::IsParameterVisible(int32_t index) { return KFParamQuery::IsVisible(Params(), index); }

void KFVideoFilter::HandleMessage(const QDR::Message& message)
{
    if (QDR::IdleCountdownTimerMessage::Matches(message))
        OnIdle(message);
}

bool KFVideoFilter::IsModuleEightBitOnly()
{
    auto formats = GetModulePixelFormats();
    return formats.empty() || (formats.size() == 1 && formats[0] == Kvx::kPixelFormat_ARGB_4444_8u);
}

std::vector<qelmediatypes::PixelFormat> KFVideoFilter::GetModulePixelFormats()
{
    std::vector<qelmediatypes::PixelFormat> formats;
    Module().AppendPixelFormats(formats);
    return formats;
}

void KFVideoFilter::RequestRerender(qelmediatypes::TickTime clipTime)
{
    const qelmediatypes::TickTime sequenceTime = ClipToSequenceTime(mEffectReference, clipTime);
    auto item = QDR::QueryInterfaceRef<BE::ITrackItem>(GetClipTrackItem());
    if (!item)
        return;
    auto stream = QDR::QueryInterfaceRef<BE::IVideoSegmentProvider>(item);
    if (!stream)
        return;
    auto renderer = QDR::CreateClassInstanceRef<IFrameRenderer>(kFrameRendererClassID);
    if (!renderer)
        return;
    renderer->SetOptionA(3);
    renderer->SetFieldProcessing(4);
    renderer->SetFrameRect(stream->GetFrameRect(), stream->GetPixelAspectRatio());
    const qelmediatypes::TickTime fromStart = sequenceTime - item->GetStart();
    BE::VideoFrameRef frame;
    bool deferred = false;
    (void)renderer->RequestFrame(fromStart, mFrameRate, BE::ObjectRef(stream), {Kvx::kPixelFormat_BGRA_4444_8u}, 1,
                                 1000, nullptr, frame, deferred);
}

namespace {
QDR::Result MakeKFVideoFilter(KFVideoFilterModule& module, BE::IVideoFilterRef& out)
{
    out = KFVideoFilter::CreateForModule(KFVideoFilterModuleRef(&module));
    return QDR::kSuccess;
}

// A match name without cached effect types: one filter of the module says
// which pixel formats it takes, and the list goes into the cache.
void EffectTypesOfFilter(IVideoFilterModule& module, EffectTypeList& types)
{
    auto factory = QDR::CreateClassInstanceRef<IVideoFilterFactory>(kVideoFilterFactoryClassID);
    if (!factory)
        throw QDR::NullInterfaceException();
    BE::IVideoFilterRef filter;
    factory->CreateVideoFilterFromModule(IVideoFilterModuleRef(&module), filter);
    if (!filter)
        throw QDR::NullInterfaceException();
    std::vector<qelmediatypes::PixelFormat> formats;
    filter->GetPixelFormats(formats);
    AddPixelFormatEffects(formats, types);
}
} // namespace

void InstallKFVideoFilterCreator()
{
    SetKFVideoFilterCreator(&MakeKFVideoFilter);
    SetEffectTypesFromFilter(&EffectTypesOfFilter);
}

} // namespace Zq
