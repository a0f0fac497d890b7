// The legacy video filter: construction and binding, its record, the
// capabilities, render (whole frame, two fields, square-pixel working
// frames), the settings dialog, the settings bytes, clones, destruction,
// the frames served through the callback, and the arbitrary-data value.
#include "effecthost/CutwellVideoFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BE/Sequence.h"
#include "FrameKit/Vovi.h"
#include "IngestHost/MediaUtils.h"
#include "Kvx/MediaTypes.h"
#include "Memory/Memory.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "effecthost/VideoTransition.h"
#include "plugloader/CallbackInstanceID.h"
#include "plugloader/PlugLoader.h"
#include "plugloader/SDKConversions.h"
#include "plugloader/TimelineSuiteObject.h"
#include "qelcore/Error.h"

namespace Zq {
namespace {

// Removes a callback ID on every way out of a call.
struct IDOnCall {
    // Zero means no ID is held, so an instance that was declared but not yet filled removes
    // nothing.
    int id = 0;
    IDOnCall() = default;
    // A copy would remove the same ID a second time when it went out of scope.
    IDOnCall(const IDOnCall&) = delete;
    ~IDOnCall()
    {
        if (id != 0)
            RemoveIDFromInstanceIDMap(id);
    }
};

// VOvi handles disposed on every way out.
struct VOviPair {
    VOviHandle a = nullptr, b = nullptr;
    VOviPair() = default;
    VOviPair(const VOviPair&) = delete;
    // Each handle is nulled once disposed, so an explicit call followed by the destructor releases
    // nothing twice. ShowOptionsDialog relies on this in its catch block.
    void Dispose()
    {
        for (VOviHandle* h : {&a, &b})
            if (*h) {
                FK::DisposeVOviFromVideoFrame(*h);
                *h = nullptr;
            }
    }
    ~VOviPair() { Dispose(); }
};

// Only the upper end is clamped: 3000000000 becomes 2147483647, while smaller values pass straight
// to the cast.
int32_t Saturate(int64_t v) { return int32_t(std::min<int64_t>(v, 2147483647)); }

// A copy of the handle; null for none or when it cannot be made.
CwlHandle CopyHandle(CwlHandle h)
{
    if (!h)
        return nullptr;
    // CwlHandToHand takes the address of the handle and puts the duplicate there, so it works on a
    // local and the caller's handle value is left alone.
    CwlHandle copy = h;
    return CwlHandToHand(&copy) == 0 ? copy : nullptr;
}

// Rounds to the nearest whole pixel. With a ratio of 1.2 and a right edge of 720 the result is
// 864; a ratio of 1.0 leaves the edge as it is.
int32_t SquareWidth(double ratio, int32_t right) { return int32_t(std::lround(ratio * double(right))); }

// A frame of the source's format and ratio, `width` x `height`, with the
// source copied in when asked.
int32_t MakeWorkingFrame(const FK::VideoFrameRef& source, int32_t width, int32_t height, bool copy,
                         FK::VideoFrameRef& out)
{
    // The new frame keeps the source's pixel aspect ratio even when the caller asks for the
    // square-pixel width; only its dimensions differ.
    const int32_t code =
        FK::CreateVideoFrame(out, source->GetPixelFormat(), width, height, source->GetPixelAspectRatio(), false, false);
    // Success without a frame is turned into -1, so callers can test the sign alone.
    if (code < 0 || !out)
        return code < 0 ? code : -1;
    if (copy) {
        // Copies the full bounds of one frame to the full bounds of the other, which may differ in
        // width when a square-pixel frame is being made.
        const int32_t c =
            FK::VideoFrameManipulators::CopyRect(source, source->GetBounds(), out, out->GetBounds(), 4, 3);
        if (c < 0)
            return c;
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Callback data

QDR::InterfaceRef<CutwellVideoFilterCallbackData>
CutwellVideoFilterCallbackData::Create(int32_t mode, BE::ObjectRef renderSource, BE::ObjectRef setupSource,
                                       const TDB_TimeRecord& timeRecord, qelmediatypes::TickTime time,
                                       int32_t fieldType, bool squarePixels)
{
    // The caller still has to set mFilter, without which FrameCallback refuses the request. Mode 1
    // sends callbacks to RenderSourceFrame, and other values send them to RenderSetupFrame.
    auto* made = new (std::nothrow) CutwellVideoFilterCallbackData();
    if (!made)
        throw QDR::NullInterfaceException();
    QDR::InterfaceRef<CutwellVideoFilterCallbackData> ref(made);
    made->mMode = mode;
    made->mRenderSource = std::move(renderSource);
    made->mSetupSource = std::move(setupSource);
    made->mTimeRecord = timeRecord;
    made->mTime = time;
    made->mFieldType = fieldType;
    made->mSquarePixels = squarePixels;
    return ref;
}

// ---------------------------------------------------------------------------
// Construction, counting, faces

QDR::InterfaceRef<CutwellVideoFilter> CutwellVideoFilter::Create()
{
    // The weak record holds the reference count, so it is made before the filter. If the filter
    // cannot be allocated, the record goes with its own reference.
    auto record = QDR::WeakReferenceRecord::Create();
    auto* made = new (std::nothrow) CutwellVideoFilter();
    if (!made)
        throw QDR::NullInterfaceException();
    record->SetObject(static_cast<BE::IVideoFilter*>(made));
    // AddRef and Release go through mWeak, so it has to be in place before anything takes a
    // reference to the filter.
    made->mWeak = record;
    // This is the filter's first count, and Attach below takes it over instead of adding another.
    // An ordinary constructing reference here would leave one count too many.
    record->AddFirstRef();
    QDR::InterfaceRef<CutwellVideoFilter> ref;
    ref.Attach(made);
    return ref;
}

// Binds the plug-in module straight after construction. A filter from plain Create has none, and
// calls that reach Module() throw until one is set.
BE::IVideoFilterRef CutwellVideoFilter::CreateForModule(const CutwellVideoFilterModuleRef& module)
{
    auto filter = Create();
    filter->mModule = module;
    return BE::IVideoFilterRef(static_cast<BE::IVideoFilter*>(filter.Get()));
}

void CutwellVideoFilter::CreateInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    try {
        auto filter = Create();
        out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<BE::IVideoFilter*>(filter.Get()));
    } catch (const QDR::NullInterfaceException&) {
        // The class factory's callers get the factory's own exception type in place of the
        // null-interface one.
        throw QDR::InterfaceNotFoundException();
    }
}

// Each filter, clones included, takes a fresh serial here, and FillRecord passes it to the plug-in
// as instanceNumber.
CutwellVideoFilter::CutwellVideoFilter() : mInstanceNumber(NextInstanceSerial()) {}

CutwellVideoFilter::~CutwellVideoFilter()
{
    // The plug-in releases what it keeps in its private value; a filter
    // that never rendered has none and hears nothing.
    if (mModule && mPluginData != 0) {
        // The record is filled without an instance ID, because making one would take a new
        // reference to an object already being destroyed. The try block matters because an
        // exception leaving a destructor ends the program.
        try {
            FilterRecord r;
            FillRecord(r, false);
            r.pluginData = mPluginData;
            mPluginData = 0;
            (void)mModule->CallEntry(kFilterSelectorDispose, &r);
        } catch (...) {
            // A destructor reports nothing.
        }
    }
    if (mInstanceID != 0)
        RemoveIDFromInstanceIDMap(mInstanceID);
    if (mDefaults)
        CwlDisposeHandle(mDefaults);
    if (mSettings)
        CwlDisposeHandle(mSettings);
}

uint32_t CutwellVideoFilter::AddRef() { return mWeak->AddRef(); }

uint32_t CutwellVideoFilter::Release()
{
    // The count is kept in a local because the members are gone once the object has been deleted.
    const uint32_t left = mWeak->Release();
    // Code run by the destructor may take and drop references to this filter, bringing the count
    // to zero again. The exchange lets only the first arrival at zero delete.
    if (left == 0 && !mDestroying.exchange(true)) {
        // The record is emptied before deletion, so a weak reference upgraded from now on finds no
        // object instead of one half destroyed.
        mWeak->ClearObject();
        delete this;
    }
    return left;
}

QDR::Result CutwellVideoFilter::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return QDR::kResultNotSupported;
    // The filter's own interfaces are tried first, then the dependency interface, whose answer is
    // assigned inside the condition. QDRUnknown is matched last, and only if the dependency lookup
    // gave nothing.
    void* face = nullptr;
    if (iid == BE::IVideoFilter::kIID || iid == kIID)
        face = static_cast<BE::IVideoFilter*>(this);
    else if (iid == QDR::IWeakReferenceCapable::kIID)
        face = static_cast<QDR::IWeakReferenceCapable*>(this);
    else if (!(face = QueryDependencyInterface(iid)) && iid == QDR::QDRUnknown::kIID)
        face = static_cast<BE::IVideoFilter*>(this);
    if (!face) {
        *out = nullptr;
        return QDR::kResultNotSupported;
    }
    // The caller receives a counted pointer and owes one Release for it.
    AddRef();
    *out = face;
    return QDR::kSuccess;
}

// Every use of the plug-in outside the destructor and Clone comes through here, so an unbound
// filter fails with an exception instead of a null dereference.
CutwellVideoFilterModule& CutwellVideoFilter::Module()
{
    if (!mModule)
        throw QDR::NullInterfaceException();
    return *mModule;
}

// ---------------------------------------------------------------------------
// Record and capabilities

void CutwellVideoFilter::FillRecord(FilterRecord& record, bool withInstanceID)
{
    // Besides filling the record, this refreshes mRate and mTimeRecord from the owning sequence.
    // Callers use both members afterwards for their time arithmetic, so FillRecord has to come
    // first. With no sequence the NTSC rate stands in.
    auto sequence = GetOwnerItem();
    mRate = sequence ? sequence->GetVideoFrameRate() : qelmediatypes::kFrameRate_VideoNTSC;
    mTimeRecord = ConvertFrameRateToTDB(mRate);
    // Everything already in the record is wiped, so per-call fields such as part, total, time and
    // settingsHandle must be set after this call. It also means a non-null settingsHandle after
    // the init call came from the plug-in.
    std::memset(&record, 0, sizeof(record));
    record.frameCallback = &FrameCallback;
    record.bottleneck = GetBottleneckSuitePtr();
    record.version = 11;
    record.pluginData = mPluginData;
    record.suites = GetPluginSuitePtr();
    record.pixelFormat = kFilterFormatMarker;
    record.instanceNumber = mInstanceNumber;
    // The record points at the member and holds no copy, so it must not outlive the filter, and a
    // later FillRecord changes what it sees.
    record.timeRecord = &mTimeRecord;
    // One ID for the filter's life, not one per call: the map would
    // otherwise grow by an entry per rendered frame.
    if (withInstanceID && mInstanceID == 0)
        mInstanceID =
            CreateUniqueCallbackInstanceID(QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<BE::IVideoFilter*>(this)));
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the caller's reference keeps this object
    record.instanceID = withInstanceID ? mInstanceID : 0;
}

void CutwellVideoFilter::RefreshCapabilities()
{
    // The answer is worked out once and kept, and Clone copies it. The flag is set last, so if the
    // plug-in's query throws, the next call asks again.
    if (mCapabilitiesKnown)
        return;
    auto pipl = PiPL();
    ANIM_FilterInfo info{};
    // The resource decides only if it can be read and has at least one of the two flag bits.
    // Otherwise the plug-in itself is asked.
    const bool decided =
        !pipl->IsEmpty() && pipl->GetAnimFilterInfo(&info) >= 0 && (info.flags & 0x10000 || info.flags & 0x20000);
    if (decided) {
        // Bit 0x10000 wins when both are set: flags 0x30000 give non-square, while 0x20000 alone
        // gives square. The resource has one answer for both uses, whereas the plug-in's
        // capabilities can differ between setup and render.
        const bool square = !(info.flags & 0x10000);
        mSetupSquare = mRenderSquare = square;
    } else {
        FilterRecord r;
        FillRecord(r);
        const int32_t caps = Module().GetCapabilities(r);
        mSetupSquare = (caps & kFilterCapSquareSetup) != 0;
        mRenderSquare = (caps & kFilterCapSquareRender) != 0;
    }
    mCapabilitiesKnown = true;
}

bool CutwellVideoFilter::WantsSquarePixels()
{
    RefreshCapabilities();
    return mRenderSquare;
}

void CutwellVideoFilter::GetPixelFormats(std::vector<qelmediatypes::PixelFormat>& out)
{
    out.clear();
    FilterRecord r;
    FillRecord(r);
    Module().GetPixelFormats(out, r);
}

// ---------------------------------------------------------------------------
// Owner, clip, component parameters

QDR::InterfaceRef<BE::ISequence> CutwellVideoFilter::GetOwnerItem() { return mOwner.Upgrade<BE::ISequence>(); }

void CutwellVideoFilter::SetOwnerItem(BE::ObjectRef owner)
{
    // The owner is held weakly, so the filter does not keep its sequence alive. An object without
    // weak-reference support clears the owner.
    auto weak = QDR::QueryInterfaceRef<QDR::IWeakReferenceCapable>(owner);
    mOwner = weak ? weak->GetWeakReference() : QDR::WeakReference();
}

void CutwellVideoFilter::SetClipTrackItem(BE::ObjectRef item)
{
    auto weak = QDR::QueryInterfaceRef<QDR::IWeakReferenceCapable>(item);
    mClipItem = weak ? weak->GetWeakReference() : QDR::WeakReference();
}

void CutwellVideoFilter::SetLinkedItems(const Items& items)
{
    QDR::CriticalSectionLock lock(mLock);
    mComponentParams = items;
}

std::vector<BE::IComponentParamRef> CutwellVideoFilter::ComponentParams()
{
    // Takes no lock itself; RenderFrame and ShowOptionsDialog call it with mLock held. An item
    // that is not a component parameter becomes a null entry, which keeps the positions in step
    // with mComponentParams.
    std::vector<BE::IComponentParamRef> out;
    for (const auto& item : mComponentParams)
        out.push_back(QDR::QueryInterfaceRef<BE::IComponentParam>(item));
    return out;
}

BE::ObjectRef CutwellVideoFilter::GetParameterObject(int32_t index)
{
    if (index < 0 || size_t(index) >= mComponentParams.size())
        return {};
    // Only parameters of kind 9 have an arbitrary-data object. Each successful call makes a new
    // one; a bad index or another kind gives an empty reference.
    auto param = QDR::QueryInterfaceRef<BE::IComponentParam>(mComponentParams[size_t(index)]);
    if (!param || param->GetParameterKind() != 9)
        return {};
    auto data = QDR::CreateClassInstanceRef<BE::IVideoFilterArbData>(kCutwellVideoFilterArbitraryDataClassID);
    return QDR::QueryInterfaceRef<QDR::QDRUnknown>(data);
}

// ---------------------------------------------------------------------------
// Settings bytes, settings question, clone

QDR::Result CutwellVideoFilter::GetSequenceData(std::vector<uint8_t>& out)
{
    // The bytes are copied out under the lock because a dialog or SetSequenceData may dispose the
    // handle and put another in its place.
    QDR::CriticalSectionLock lock(mLock);
    if (!mSettings)
        return -1;
    const uint32_t size = CwlGetHandleSize(mSettings);
    out.assign(reinterpret_cast<const uint8_t*>(*mSettings), reinterpret_cast<const uint8_t*>(*mSettings) + size);
    return 0;
}

QDR::Result CutwellVideoFilter::SetSequenceData(const std::vector<uint8_t>& data)
{
    // Empty data is refused before the old settings are touched, so they survive such a call.
    if (data.empty())
        return -1;
    QDR::CriticalSectionLock lock(mLock);
    if (mSettings)
        CwlDisposeHandle(mSettings);
    // The old handle is already gone here. If this allocation fails, mSettings is left null and
    // the filter has no settings, not a dangling handle.
    mSettings = CwlNewHandleClear(uint32_t(data.size()));
    if (!mSettings)
        return -1;
    CwlBlockMove(data.data(), *mSettings, data.size());
    return 0;
}

bool CutwellVideoFilter::HasOptionsDialog()
{
    FilterRecord r;
    FillRecord(r);
    // The plug-in is asked before the lock is taken. Its answer counts only when non-empty
    // settings exist, so a filter without them reports no dialog whatever the plug-in says.
    const int32_t answer = Module().CallEntry(kFilterSelectorDataQuery, &r);
    QDR::CriticalSectionLock lock(mLock);
    return mSettings && CwlGetHandleSize(mSettings) != 0 && answer != kFilterDataQueryNoSettings;
}

BE::IVideoFilterRef CutwellVideoFilter::Clone()
{
    auto clone = Create();
    clone->mModule = mModule;
    {
        // Settings and defaults are duplicated because each filter disposes its own handles on
        // destruction. The parameter list is copied as references, so both filters point at the
        // same parameters.
        QDR::CriticalSectionLock lock(mLock);
        clone->mComponentParams = mComponentParams;
        clone->mSettings = CopyHandle(mSettings);
        clone->mDefaults = CopyHandle(mDefaults);
    }
    // With the flag copied, a clone of an initialised filter does not send the init selector again
    // in ShowOptionsDialog and so keeps the settings copied above.
    clone->mInitialised = mInitialised;
    clone->mCapabilitiesKnown = mCapabilitiesKnown;
    clone->mRenderSquare = mRenderSquare;
    clone->mSetupSquare = mSetupSquare;
    clone->mOwner = mOwner;
    clone->mClipItem = mClipItem;
    // The plug-in's private value stays with this filter: both would
    // otherwise release it.
    std::vector<zereviz::UTF16String> keys;
    // Dependencies are carried over key by key, so the clone's QueryInterface can draw on the same
    // ones.
    GetDependencies(keys);
    for (const auto& key : keys)
        clone->SetDependency(key, GetDependency(key));
    return BE::IVideoFilterRef(static_cast<BE::IVideoFilter*>(clone.Get()));
}

// ---------------------------------------------------------------------------
// Render

QDR::Result CutwellVideoFilter::RenderFrame(const qelmediatypes::TickTime& parameterTime,
                                            const qelmediatypes::TickTime&, const BE::FrameRate&, int64_t frameNumber,
                                            int64_t durationFrames, BE::VideoFrameRef source, BE::VideoFrameRef,
                                            BE::ObjectRef renderContext, const BE::RenderParams* params,
                                            const Items& linkedItems, BE::VideoFrameRef& outFrame)
{
    const BE::RenderParams none;
    const BE::RenderParams& p = params ? *params : none;
    zereviz::config::CheckInputContract(!p.composite, "!inRenderParams.DoComposite()", "CutwellVideoFilter", 1);
    if (!source)
        throw QDR::NullInterfaceException();
    // An empty list leaves the parameters from an earlier call in force; it does not clear them.
    if (!linkedItems.empty())
        SetLinkedItems(linkedItems);
    const int64_t position = std::max<int64_t>(frameNumber, 0);
    // Held until the method returns, so the settings handle given to the plug-in cannot be
    // replaced during a render. The callback path through RenderSourceFrame does not take this
    // lock.
    QDR::CriticalSectionLock lock(mLock);
    FilterRecord r;
    FillRecord(r);
    // Quality 0 to 2 asks the plug-in for low quality; 3 and above for full.
    r.lowQuality = p.quality < 3 ? 1 : 0;

    const Kvx::FrameRect bounds = source->GetBounds();
    FK::VideoFrameRef d;
    // The output has the source's size but starts at the origin, because only the differences of
    // the bounds are passed.
    int32_t code = FK::CreateVideoFrame(d, source->GetPixelFormat(), bounds.right - bounds.left,
                                        bounds.bottom - bounds.top, source->GetPixelAspectRatio(), false, false);
    if (code < 0 || !d)
        return code < 0 ? code : -1;
    d->SetFieldType(p.fieldType);
    d->SetAlphaChannel(source->GetAlphaChannel());
    // Without square pixels the plug-in reads the source and writes straight into the output. The
    // square branch swaps in working frames, and the result is copied back to the output at the
    // end.
    FK::VideoFrameRef s = source, w = d;
    const double ratio = source->GetPixelAspectRatio().ToDouble();
    // The ratio is tested first, so square-pixel sources do not cause a capability query here.
    const bool square = ratio != 1.0 && WantsSquarePixels();
    if (square) {
        const int32_t width = SquareWidth(ratio, bounds.right);
        FK::VideoFrameRef s2, w2;
        if ((code = MakeWorkingFrame(source, width, bounds.bottom, true, s2)) < 0 ||
            (code = MakeWorkingFrame(source, width, bounds.bottom, false, w2)) < 0)
            return code;
        // MakeWorkingFrame carries over format, ratio and size only, so field types have to be set
        // on the new frames.
        s2->SetFieldType(source->GetFieldType());
        w2->SetFieldType(p.fieldType);
        s = s2;
        w = w2;
    }
    r.time = mTimeRecord;
    // Time is counted in units of sampleSize per frame: frame 30 with a sampleSize of 1001 gives
    // 30030.
    r.time.value = p.frameTime.ToFrame32(mRate) * mTimeRecord.sampleSize;
    if (mSettings) {
        // Writes the parameters' values at the requested time into the filter's own handle, which
        // the plug-in then reads. Animated settings therefore have to be written again for each
        // render.
        WriteSettingsAtTime(mSettings, ComponentParams(), parameterTime);
        r.settingsHandle = reinterpret_cast<piHandle>(mSettings);
    }

    auto timeline = QDR::MakeObject<TimelineSuiteObject>();
    if (!timeline)
        throw QDR::NullInterfaceException();
    timeline->SetSequence(GetOwnerItem());
    timeline->SetCallingContext(4);
    // These IDs let the plug-in's callbacks find the timeline and the callback data. They are
    // removed on every exit, so the plug-in must not keep them past this call.
    IDOnCall timelineID, dataID;
    timelineID.id = CreateUniqueCallbackInstanceID(
        QDR::QueryInterfaceRef<QDR::QDRUnknown>(QDR::InterfaceRef<ITimelineSuiteObject>(timeline.Get())));
    r.timelineID = timelineID.id;
    auto data = CutwellVideoFilterCallbackData::Create(1, renderContext, {}, mTimeRecord, p.clipStartTime, p.fieldType,
                                                       mSetupSquare);
    // A weak reference, so the callback data does not extend the filter's life; FrameCallback
    // upgrades it and gives up if the filter has gone.
    data->mFilter = QDR::WeakReference(mWeak);
    dataID.id = CreateUniqueCallbackInstanceID(QDR::QueryInterfaceRef<QDR::QDRUnknown>(data));
    r.callbackDataID = dataID.id;

    const int64_t sample = mTimeRecord.sampleSize;
    CutwellVideoFilterModule& module = Module();
    // Progressive output is rendered in one call. The filter with the field-interpolate match name
    // also gets the whole frame, whatever the field type.
    if (p.fieldType == 0 || GetMatchName() == QDR::ImmutableString(kFieldInterpolateMatchName)) {
        VOviPair h;
        h.a = FK::NewVOviFromVideoFrame(s);
        h.b = FK::NewVOviFromVideoFrame(w);
        r.source = h.a;
        r.destination = h.b;
        r.fieldFlags = 0;
        // Position and length use the same scaled units: position 10 with a sampleSize of 1001
        // gives part 10010.
        r.part = int32_t(position * sample);
        r.total = Saturate(durationFrames * sample);
        (void)module.CallEntry(kFilterSelectorRender, &r);
    } else {
        const uint16_t f = p.fieldType == 1 ? kFieldFlagsUpperFirst : kFieldFlagsLowerFirst;
        for (int32_t field = 0; field < 2; ++field) {
            // Declared inside the loop, so the first field's handles are disposed before the
            // second field's are made.
            VOviPair h;
            h.a = FK::NewVOviFromVideoFrame(s, true, p.fieldType, field);
            h.b = FK::NewVOviFromVideoFrame(w, true, p.fieldType, field);
            r.source = h.a;
            r.destination = h.b;
            // Both calls carry the field order; only the first also carries the first-of-pair
            // flag.
            r.fieldFlags = uint16_t(field == 0 ? f | kFieldFlagsFirstOfPair : f);
            // Fields count at twice the frame rate, so total is doubled as well. Position 10,
            // second field, sampleSize 1001 gives (20 + 1) * 1001 = 21021, which RenderSourceFrame
            // halves again.
            r.part = int32_t((2 * position + field) * sample);
            r.total = Saturate(durationFrames * sample * 2);
            (void)module.CallEntry(kFilterSelectorRender, &r);
            // Set after the first render call, so source frames requested during the second call
            // are taken for the other field.
            data->mSecondField = true;
        }
    }
    // The handles were disposed when their VOviPair went out of scope, so the record must not go
    // on pointing at them.
    r.source = r.destination = nullptr;
    if (square && (code = FK::VideoFrameManipulators::CopyRect(w, w->GetBounds(), d, d->GetBounds(), 4, 3)) < 0)
        return code;
    d->SetComplete(true);
    // The plug-in may have created or changed its private value while rendering. Keeping it hands
    // the same value to the next call and lets the destructor send the dispose selector.
    mPluginData = r.pluginData;
    outFrame = d;
    // Success is reported with this code and not with zero.
    return kResultRenderDone;
}

// ---------------------------------------------------------------------------
// Settings dialog

QDR::Result CutwellVideoFilter::ShowOptionsDialog(const qelmediatypes::TickTime& parameterTime,
                                                  const qelmediatypes::TickTime& frameTime, BE::VideoFrameRef source,
                                                  BE::ObjectRef setupSource, int64_t durationFrames, BE::ObjectRef,
                                                  BE::IActionRef& outAction)
{
    zereviz::config::CheckInputContract(bool(source), "inSource != NULL", "CutwellVideoFilter", 1);
    // Playback is stopped before the first call into the plug-in, as MakeDefaultSettings also
    // does.
    StopAllPlayers();
    FilterRecord r;
    FillRecord(r);
    int32_t fieldType = 0;
    if (auto sequence = GetOwnerItem())
        fieldType = sequence->GetFieldType();
    r.fieldFlags = fieldType == 0 ? 0 : fieldType == 1 ? kFieldFlagsUpperFirst : kFieldFlagsLowerFirst;
    r.part = 0;
    r.total = int32_t(durationFrames * mTimeRecord.sampleSize);
    r.time = mTimeRecord;
    r.time.value = frameTime.ToFrame32(mRate) * mTimeRecord.sampleSize;
    auto timeline = QDR::MakeObject<TimelineSuiteObject>();
    if (!timeline)
        throw QDR::NullInterfaceException();
    timeline->SetSequence(GetOwnerItem());
    timeline->SetCallingContext(3);
    IDOnCall timelineID, dataID;
    timelineID.id = CreateUniqueCallbackInstanceID(
        QDR::QueryInterfaceRef<QDR::QDRUnknown>(QDR::InterfaceRef<ITimelineSuiteObject>(timeline.Get())));
    r.timelineID = timelineID.id;
    CutwellVideoFilterModule& module = Module();

    // Runs once per filter, when the dialog is first opened. The flag is set even if the plug-in
    // returns no handle, so it is not asked again.
    if (!mInitialised) {
        RefreshCapabilities();
        (void)module.CallEntry(kFilterSelectorInitData, &r);
        mInitialised = true;
        if (CwlHandle made = reinterpret_cast<CwlHandle>(r.settingsHandle)) {
            QDR::CriticalSectionLock lock(mLock);
            if (mDefaults)
                CwlDisposeHandle(mDefaults);
            // The defaults are a separate copy, while the plug-in's own handle becomes the current
            // settings below. Sharing one handle would let dialog edits alter the defaults and
            // make the destructor dispose it twice.
            mDefaults = CopyHandle(made);
            // The comparison keeps the handle about to be adopted from being disposed first.
            if (mSettings && mSettings != made)
                CwlDisposeHandle(mSettings);
            mSettings = made;
            StoreSettingsAsKeyframes(mSettings, ComponentParams(), parameterTime, outAction);
        }
    }

    FK::VideoFrameRef s = source, w;
    const Kvx::FrameRect bounds = source->GetBounds();
    const double ratio = source->GetPixelAspectRatio().ToDouble();
    int32_t code;
    // The setup capability decides here, not the render one, since a plug-in may want square
    // pixels in its dialog alone.
    if (ratio != 1.0 && mSetupSquare) {
        const int32_t width = SquareWidth(ratio, bounds.right);
        FK::VideoFrameRef s2;
        if ((code = MakeWorkingFrame(source, width, bounds.bottom, true, s2)) < 0 ||
            (code = MakeWorkingFrame(source, width, bounds.bottom, false, w)) < 0)
            return code;
        s = s2;
    } else if ((code = MakeWorkingFrame(source, bounds.right - bounds.left, bounds.bottom - bounds.top, false, w)) <
               0) {
        return code;
    }
    VOviPair h;
    int32_t answer = 0;
    // An exception from here on becomes kResultSetupFailed; those thrown earlier, such as by a
    // missing module, reach the caller.
    try {
        h.a = FK::NewVOviFromVideoFrame(s);
        h.b = FK::NewVOviFromVideoFrame(w);
        r.source = h.a;
        r.destination = h.b;
        // The dialog starts from the unfiltered picture.
        FK_Rect from, to;
        voviGetBounds(h.a, &from);
        voviGetBounds(h.b, &to);
        (void)voviCopy(h.a, &from, h.b, &to, 0);
        auto data = CutwellVideoFilterCallbackData::Create(0, {}, setupSource, mTimeRecord, qelmediatypes::kTime_Zero,
                                                           fieldType, mSetupSquare);
        // Lets FrameCallback find this filter while the dialog is open. Mode 0 above sends its
        // requests to RenderSetupFrame.
        data->mFilter = QDR::WeakReference(mWeak);
        dataID.id = CreateUniqueCallbackInstanceID(QDR::QueryInterfaceRef<QDR::QDRUnknown>(data));
        r.callbackDataID = dataID.id;
        {
            // The lock covers only the writing of the settings and is released before the dialog
            // opens, so other users of the settings are not blocked while the user decides.
            QDR::CriticalSectionLock lock(mLock);
            if (mSettings)
                WriteSettingsAtTime(mSettings, ComponentParams(), parameterTime);
            r.settingsHandle = reinterpret_cast<piHandle>(mSettings);
        }
        answer = module.CallEntry(kFilterSelectorSetup, &r);
        CwlHandle given = reinterpret_cast<CwlHandle>(r.settingsHandle);
        QDR::CriticalSectionLock lock(mLock);
        // An accepted handle replaces the current one and is stored as keyframes through
        // outAction. The old handle is disposed only if it differs, because the plug-in may return
        // the very handle it was given. Acceptance without a handle leaves mSettings as it was and
        // still returns zero.
        if (answer == 0 && given) {
            if (mSettings && mSettings != given)
                CwlDisposeHandle(mSettings);
            mSettings = given;
            StoreSettingsAsKeyframes(mSettings, ComponentParams(), parameterTime, outAction);
        } else if (given && given != mSettings) {
            // The host owns the handles: one left by a refused dialog goes.
            CwlDisposeHandle(given);
        }
    } catch (...) {
        h.Dispose();
        return kResultSetupFailed;
    }
    return answer == 0 ? QDR::Result(0) : kResultSetupCancelled;
}

// ---------------------------------------------------------------------------
// Frames for the plug-in

int16_t CutwellVideoFilter::FrameCallback(int32_t frame, VOviHandle destination, const LegacyFrameRect* area,
                                          int32_t callbackDataID)
{
    // The plug-in calls this through a plain function pointer, so there is no object to start
    // from: the filter is found through the ID in the record. Bad arguments, an unknown ID or a
    // filter that has gone all give -1.
    if (frame < 0 || !destination || !*destination || !area)
        return -1;
    try {
        // An ID whose object is of another type yields null here and is refused like an unknown
        // one.
        auto data =
            QDR::QueryInterfaceRef<CutwellVideoFilterCallbackData>(GetRefFromCallbackInstanceID(callbackDataID));
        if (!data)
            return -1;
        auto filter = data->mFilter.Upgrade<CutwellVideoFilter>();
        if (!filter)
            return -1;
        // The upgraded reference keeps the filter alive until the frame has been delivered.
        return data->mMode == 1 ? filter->RenderSourceFrame(*data, frame, destination)
                                : filter->RenderSetupFrame(*data, frame, destination, *area);
    } catch (...) {
        return -1;
    }
}

int16_t CutwellVideoFilter::RenderSourceFrame(CutwellVideoFilterCallbackData& data, int32_t frame,
                                              VOviHandle destination)
{
    // The render graph's context produces no frames of its own: the frames
    // come from the filter's clip through the frame renderer.
    auto clip = mClipItem.Upgrade();
    // The sample size is a divisor below, so zero or less is refused together with a missing
    // source, clip or sequence.
    auto sequence = GetOwnerItem();
    if (!data.mRenderSource || !clip || !sequence || data.mTimeRecord.sampleSize <= 0)
        return -1;
    // Value 3 is used for whole frames. For field type 1 the first field selects 0 and the second
    // 1; for the other order it is the reverse.
    int32_t selector = 3;
    if (data.mFieldType != 0) {
        selector = data.mFieldType == 1 ? (data.mSecondField ? 1 : 0) : (data.mSecondField ? 0 : 1);
        // Undoes the doubling RenderFrame applies to fields: 21021 becomes 10510, and dividing by
        // a sampleSize of 1001 gives frame 10, the same frame as for the first field's 20020.
        frame /= 2;
    }
    // Counting starts at the clip start time that RenderFrame put into the callback data.
    qelmediatypes::TickTime time = data.mTime;
    time.AddFrames(frame / data.mTimeRecord.sampleSize, mRate);
    FK::VideoFrameRef target = FK::GetVOviHandFrameMapping(destination);
    if (!target || target->IsOffline())
        return -1;
    // The clip is rendered at the size and pixel ratio of the frame behind the plug-in's handle,
    // so square-pixel working frames are served at their own width.
    const Kvx::FrameRect tb = target->GetBounds();
    FK::VideoFrameRef produced = VideoTransition::RenderSourceFrame(
        clip, sequence, time, BE::FrameRect{tb.left, tb.top, tb.right, tb.bottom}, target->GetPixelAspectRatio());
    if (!produced || produced->IsOffline())
        return -1;
    const VOvi& v = **destination;
    const Kvx::FrameRect pr{v.left, v.top, v.right, v.bottom};
    const Kvx::FrameRect b = produced->GetBounds();
    // The handle's rectangle can differ from that of its frame, for example 240 lines against 480
    // for a single field. The two comparisons tell which of them the produced frame matches.
    const bool isP = b.left == pr.left && b.top == pr.top && b.right == pr.right && b.bottom == pr.bottom;
    const bool isTarget = b.left == tb.left && b.top == tb.top && b.right == tb.right && b.bottom == tb.bottom;
    int32_t code;
    // A full-size picture going to a handle with other bounds has one field copied. In the
    // remaining cases the rectangle is copied, with selector 3 if the picture already fits the
    // handle.
    if (!isP && isTarget && (selector == 0 || selector == 1))
        code = FK::FrameKitManipulators::CopyField(produced, target, data.mSecondField ? 1 : 0, 4);
    else
        code = FK::VideoFrameManipulators::CopyRect(produced, b, target, tb, 4, isP ? 3 : selector);
    return code < 0 ? -1 : 0;
}

int16_t CutwellVideoFilter::RenderSetupFrame(CutwellVideoFilterCallbackData& data, int32_t frame,
                                             VOviHandle destination, const LegacyFrameRect& area)
{
    auto item = QDR::QueryInterfaceRef<BE::ITrackItem>(data.mSetupSource);
    auto sequence = GetOwnerItem();
    // An empty or inverted area is refused because it sets the size of the picture to be rendered.
    if (!item || !sequence || data.mTimeRecord.sampleSize <= 0 || area.right <= area.left || area.bottom <= area.top)
        return -1;
    // Frames count from the clip's start.
    qelmediatypes::TickTime time = item->GetStart();
    // Whole frames are counted, with the remainder dropped: 3003 with a sampleSize of 1001 is
    // three frames after the clip's start.
    time.AddFrames(frame / data.mTimeRecord.sampleSize, mRate);
    // The square flag is the setup capability passed in by ShowOptionsDialog, so the picture's
    // ratio follows what the plug-in asked for in its dialog.
    const auto aspect = data.mSquarePixels ? qelmediatypes::kPixelAspectRatio_Square : sequence->GetPixelAspectRatio();
    FK::VideoFrameRef produced = VideoTransition::RenderSourceFrame(
        data.mSetupSource, sequence, time, BE::FrameRect{area.left, area.top, area.right, area.bottom}, aspect);
    FK::VideoFrameRef target = FK::GetVOviHandFrameMapping(destination);
    if (!produced || !target || target->IsOffline())
        return -1;
    return FK::VideoFrameManipulators::CopyRect(produced, produced->GetBounds(), target, target->GetBounds(), 4, 3) < 0
               ? -1
               : 0;
}

// ---------------------------------------------------------------------------
// Default settings

void CutwellVideoFilter::MakeDefaultSettings(CwlHandle* outDefaults, CwlHandle* outCurrent)
{
    StopAllPlayers();
    FilterRecord r;
    FillRecord(r);
    (void)Module().CallEntry(kFilterSelectorInitData, &r);
    CwlHandle made = reinterpret_cast<CwlHandle>(r.settingsHandle);
    // Without an answer from the plug-in both output handles keep what they held.
    if (!made)
        return;
    {
        QDR::CriticalSectionLock lock(mLock);
        // Either pointer may be null and is then skipped. A handle already in an output is
        // disposed, so the caller must pass null or a handle it owns.
        for (CwlHandle* out : {outDefaults, outCurrent}) {
            if (!out)
                continue;
            // Copied before the old handle is disposed, so the source is still intact even if the
            // output held that same handle.
            CwlHandle copy = CopyHandle(made);
            if (*out)
                CwlDisposeHandle(*out);
            *out = copy;
        }
    }
    // Both places hold their own copies; the plug-in's answer goes.
    if (made != mSettings && made != mDefaults)
        CwlDisposeHandle(made);
}

// ---------------------------------------------------------------------------
// Arbitrary data

void CutwellVideoFilterArbitraryData::CreateInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    auto* made = new (std::nothrow) CutwellVideoFilterArbitraryData();
    if (!made)
        throw QDR::InterfaceNotFoundException();
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<BE::IVideoFilterArbData*>(made));
}

uint32_t CutwellVideoFilterArbitraryData::Release()
{
    // The remaining count is read into a local because mCount no longer exists after the delete.
    const uint32_t left = --mCount;
    if (left == 0)
        delete this;
    return left;
}

QDR::Result CutwellVideoFilterArbitraryData::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return QDR::kResultNotSupported;
    void* face = nullptr;
    // QDRUnknown gets the same pointer as IVideoFilterArbData, so asking for the base interface
    // always gives one address. The private interface is a separate base and needs its own cast.
    if (iid == BE::IVideoFilterArbData::kIID || iid == QDR::QDRUnknown::kIID)
        face = static_cast<BE::IVideoFilterArbData*>(this);
    else if (iid == ICutwellVideoFilterArbitraryDataPrivate::kIID)
        face = static_cast<ICutwellVideoFilterArbitraryDataPrivate*>(this);
    if (!face) {
        *out = nullptr;
        return QDR::kResultNotSupported;
    }
    AddRef();
    *out = face;
    return QDR::kSuccess;
}

} // namespace Zq
