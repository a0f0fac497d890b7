// One legacy transition: construction and binding, the settings handle,
// the sequence and timeline object, the render (part mapping, source swap,
// points, anti-aliasing), the settings dialog on a scratch record, the
// clone and the release of the plug-in's data.
#include "effecthost/VideoTransition.h"

#include <cmath>
#include <cstring>

#include "Kvx/Catalogue.h"
#include "Kvx/MediaTypes.h"
#include "Memory/Memory.h"
#include "QDR/ClassFactory.h"
#include "BE/TransitionSettings.h"
#include "QDR/Exceptions.h"
#include "VisionRender/VisionRender.h"
#include "plugloader/CallbackInstanceID.h"
#include "plugloader/SDKConversions.h"

namespace Zq {
namespace {

CwlHandle AsCwl(piHandle h) { return reinterpret_cast<CwlHandle>(h); }

// Keeps the low 16 bits with their sign, so 40000 becomes -25536.
int32_t Cut16(int64_t v) { return int32_t(int16_t(v)); }

// The result code is dropped: if creation fails, the empty reference goes back and RunSetup gives
// the plug-in a null source.
FK::VideoFrameRef BlankFrame(const BE::FrameRect& rect, qelmediatypes::PixelAspectRatio pixelAspect)
{
    FK::VideoFrameRef frame;
    (void)FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, rect.right - rect.left, rect.bottom - rect.top,
                               pixelAspect, true, true);
    return frame;
}

// An object that is not a track item, or is one of another type, is no clip. Render then leaves it
// out of the callback data, and RunSetup shows a blank frame for it.
bool IsClip(const BE::ObjectRef& object)
{
    auto item = QDR::QueryInterfaceRef<BE::ITrackItem>(object);
    return item && item->GetTrackItemType() == BE::kTrackItemType_Clip;
}

} // namespace

// The reference count lives in the weak reference record, not in the object. The record must
// therefore be in mWeakReference before anything calls AddRef or Release, and Attach takes over
// the first reference without adding another.
QDR::InterfaceRef<VideoTransition> VideoTransition::Create()
{
    auto record = QDR::WeakReferenceRecord::Create();
    auto* made = new (std::nothrow) VideoTransition();
    if (!made)
        throw QDR::NullInterfaceException();
    record->SetObject(static_cast<BE::IVideoTransition*>(made));
    made->mWeakReference = record;
    record->AddFirstRef();
    QDR::InterfaceRef<VideoTransition> ref;
    ref.Attach(made);
    return ref;
}

VideoTransition::VideoTransition() : mInstanceNumber(NextInstanceSerial())
{
    InitTransitionRecord(mRecord, mInstanceNumber);
}

// The plug-in's data goes first, while the instance ID can still be looked up and the settings
// handle still exists, since the plug-in may need both to release it.
VideoTransition::~VideoTransition()
{
    // The plug-in releases what it keeps in its private value.
    if (mRecord.pluginData != 0 && mModule) {
        try {
            (void)mModule->DisposePluginData(&mRecord);
        } catch (...) {
            // A destructor reports nothing.
        }
    }
    if (mRecord.instanceID != 0)
        RemoveIDFromInstanceIDMap(mRecord.instanceID);
    if (mTimelineID != 0)
        RemoveIDFromInstanceIDMap(mTimelineID);
    if (mRecord.settingsHandle)
        CwlDisposeHandle(AsCwl(mRecord.settingsHandle));
}

uint32_t VideoTransition::AddRef() { return mWeakReference->AddRef(); }

uint32_t VideoTransition::Release()
{
    const uint32_t left = mWeakReference->Release();
    // The exchange lets the delete happen once only. During destruction the plug-in is called, and
    // a reference taken and dropped there could bring the count to zero again.
    if (left == 0 && !mDestroying.exchange(true)) {
        // Cut off before the delete, so that a weak reference cannot be upgraded to an object
        // being destroyed.
        mWeakReference->ClearObject();
        delete this;
    }
    return left;
}

QDR::Result VideoTransition::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return QDR::kResultNotSupported;
    void* face = nullptr;
    // The unknown identity gets the same face that Create stores in the weak reference record, so
    // comparing identities gives the same pointer.
    if (iid == BE::IVideoTransition::kIID || iid == kIID || iid == QDR::QDRUnknown::kIID)
        face = static_cast<BE::IVideoTransition*>(this);
    else if (iid == BE::ITransition::kIID)
        face = static_cast<BE::ITransition*>(this);
    else if (iid == QDR::IWeakReferenceCapable::kIID)
        face = static_cast<QDR::IWeakReferenceCapable*>(this);
    else
        face = QueryDependencyInterface(iid);
    if (!face) {
        *out = nullptr;
        return QDR::kResultNotSupported;
    }
    // The face goes out with a reference the caller must release.
    AddRef();
    *out = face;
    return QDR::kSuccess;
}

// Every use of the module passes here or checks mModule itself; before Init this throws.
VideoTransitionModule& VideoTransition::Module()
{
    if (!mModule)
        throw QDR::NullInterfaceException();
    return *mModule;
}

// Binds the transition to its module and must run before the calls that need one. A second Init
// withdraws the old instance ID first, so that one ID at a time stands for this object.
void VideoTransition::Init(const VideoTransitionModuleRef& module)
{
    mModule = module;
    if (mRecord.instanceID != 0)
        RemoveIDFromInstanceIDMap(mRecord.instanceID);
    mRecord.instanceID =
        CreateUniqueCallbackInstanceID(QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<BE::IVideoTransition*>(this)));
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the caller's reference keeps this object
    mRecord.directions = DirectionListToMask(Module().GetDefaultDirections());
    // The list is dropped here. Unlike GetPixelFormats below, this call hands the module the
    // record.
    PixelFormatList learnt;
    Module().GetPixelFormats(&mRecord, learnt);
}

QDR::GUID VideoTransition::GetMediaType() { return Kvx::kMediaType_Video; }

void VideoTransition::GetPixelFormats(std::vector<qelmediatypes::PixelFormat>& out)
{
    out.clear();
    Module().GetPixelFormats(nullptr, out);
}

void VideoTransition::GetSupportedDirections(std::vector<int32_t>& out)
{
    const DirectionList list = Module().GetSupportedDirections();
    out.assign(list.begin(), list.end());
}

void VideoTransition::GetDefaultDirections(std::vector<int32_t>& out)
{
    const DirectionList list = Module().GetDefaultDirections();
    out.assign(list.begin(), list.end());
}

void VideoTransition::SetDirections(const std::vector<int32_t>& list)
{
    // Only the exact single-bit values count.
    DirectionList bits;
    for (int32_t v : list)
        if (v > 0 && v <= 128)
            bits.push_back(uint8_t(v));
    mRecord.directions = DirectionListToMask(bits);
}

void VideoTransition::GetDirections(std::vector<int32_t>& out)
{
    const DirectionList list = DirectionMaskToList(mRecord.directions);
    out.assign(list.begin(), list.end());
}

// Returns a copy, so the caller's bytes do not change with the handle; without a handle the list
// is empty.
std::vector<uint8_t> VideoTransition::GetSettingsData()
{
    std::vector<uint8_t> bytes;
    if (CwlHandle h = AsCwl(mRecord.settingsHandle)) {
        const uint32_t size = CwlGetHandleSize(h);
        bytes.assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + size);
    }
    return bytes;
}

// Makes the handle match the bytes: it is resized, created or, for empty input, disposed and set
// to null. Failure to create one gives -1 and leaves the transition without settings.
QDR::Result VideoTransition::SetSettingsData(const std::vector<uint8_t>& bytes)
{
    const uint32_t n = uint32_t(bytes.size());
    CwlHandle h = AsCwl(mRecord.settingsHandle);
    if (n > 0) {
        if (h) {
            if (CwlSetHandleSize(h, n) != 0)
                return -1; // the old settings stay whole
        } else {
            h = CwlNewHandleClear(n);
        }
    } else if (h) {
        CwlDisposeHandle(h);
        h = nullptr;
    }
    mRecord.settingsHandle = reinterpret_cast<piHandle>(h);
    // The handle is dereferenced only now, because resizing may have moved the block it points to.
    if (h && n > 0)
        CwlBlockMove(bytes.data(), *h, n);
    return n > 0 && !h ? -1 : 0;
}

// A width for a transition without a border is passed over silently, so Render can hand on its
// settings without asking first.
void VideoTransition::SetBorderWidth(float width)
{
    if (HasBorder())
        mBorderWidth = width;
}

void VideoTransition::SetBorderColor(uint32_t color)
{
    if (HasBorder())
        mBorderColor = color;
}

QDR::InterfaceRef<BE::ISequence> VideoTransition::GetSequence() { return mSequence.Upgrade<BE::ISequence>(); }

// Registers a new timeline object under a new ID and withdraws the old ID. The sequence itself is
// kept only weakly here, so a transition does not keep its sequence alive through mSequence.
void VideoTransition::SetSequence(QDR::InterfaceRef<BE::ISequence> sequence)
{
    auto timeline = QDR::MakeObject<TimelineSuiteObject>();
    if (!timeline)
        throw QDR::NullInterfaceException();
    timeline->SetSequence(sequence);
    if (mTimelineID != 0)
        RemoveIDFromInstanceIDMap(mTimelineID);
    mTimelineID = CreateUniqueCallbackInstanceID(
        QDR::QueryInterfaceRef<QDR::QDRUnknown>(QDR::InterfaceRef<ITimelineSuiteObject>(timeline.Get())));
    mRecord.timelineID = mTimelineID;
    if (!sequence) {
        mSequence = QDR::WeakReference();
    } else {
        auto weak = QDR::QueryInterfaceRef<QDR::IWeakReferenceCapable>(sequence);
        if (!weak)
            throw QDR::NullInterfaceException();
        mSequence = weak->GetWeakReference();
    }
    mTimeline = timeline;
}

// Render and RunSetup both go through this lookup, which throws when the ID leads to no timeline
// object; SetSequence therefore has to come before them.
QDR::InterfaceRef<TimelineSuiteObject> VideoTransition::TimelineObject()
{
    auto object = QDR::QueryInterfaceRef<ITimelineSuiteObject>(GetRefFromCallbackInstanceID(mTimelineID));
    if (!object)
        throw QDR::NullInterfaceException();
    // The cast down is valid because SetSequence registers exactly this class under mTimelineID.
    return QDR::InterfaceRef<TimelineSuiteObject>(static_cast<TimelineSuiteObject*>(object.Get()));
}

QDR::Result VideoTransition::Render(BE::TransitionSettings& settings, BE::VideoFrameRef first, BE::VideoFrameRef second,
                                    BE::VideoFrameRef destination, BE::ObjectRef secondClip, BE::ObjectRef firstClip,
                                    int32_t part, int32_t total, const qelmediatypes::TickTime& time,
                                    const qelmediatypes::FrameRate& rate, int32_t quality)
{
    // Held for the whole render, because the settings, the record and the scratch blocks are
    // members that each call overwrites.
    QDR::CriticalSectionLock lock(mLock);
    SetSettingsData(settings.settingsBytes);
    SetPoint1(settings.point1);
    SetPoint2(settings.point2);
    SetPoint3(settings.point3);
    SetReverse(settings.reverse);
    SetSourceOrder(settings.sourceOrder);
    SetDirections(settings.directions);
    SetBorderWidth(settings.borderWidth);
    SetBorderColor(settings.borderColor);
    const int32_t aa = settings.antiAliasing;
    // Settings levels become strengths: 2 gives 2, 3 gives 4, 4 and above give 8, and anything
    // lower turns smoothing off.
    SetAntiAliasLevel(aa == 2 ? 2 : aa == 3 ? 4 : aa >= 4 ? 8 : 0);

    // A part of the transition's span: part runs from start to end of it.
    if (settings.start > 0.0f || settings.end < 1.0f) {
        // Short spans are scaled up so that truncation costs little. Part 5 of 10 between 0.25 and
        // 0.5 becomes 5000 of 10000, with limits 2500 and 5000, and maps to 3750. Unscaled, the
        // limits would be 2 and 5 and the outcome 3 of 10, or 0.3 instead of 0.375.
        if (total < 1000) {
            part *= 1000;
            total *= 1000;
        }
        const float d = float(total);
        const float s = std::trunc(d * settings.start), e = std::trunc(d * settings.end);
        part = int32_t(std::trunc(float(part) / d * (e - s))) + int32_t(s);
    }
    // The frames change places when just one of the two flags is set; with both set the swaps
    // cancel out. The setters above must have run by now, and the null check below concerns the
    // frame that ends up first.
    if (mRecord.reverse != mRecord.sourceOrder)
        std::swap(first, second);
    if (!first)
        throw QDR::NullInterfaceException();
    const Kvx::FrameRect bounds = first->GetBounds();
    const uint32_t width = uint32_t(bounds.right - bounds.left), height = uint32_t(bounds.bottom - bounds.top);
    // Points are kept as fractions of the frame: 0.25 of a width of 1920 is 480. The size is that
    // of the first frame after the swap.
    mRecord.point1x = Cut16(int64_t(std::trunc(double(width) * mPoints[0].first)));
    mRecord.point1y = Cut16(int64_t(std::trunc(double(height) * mPoints[0].second)));
    mRecord.point2x = Cut16(int64_t(std::trunc(double(width) * mPoints[1].first)));
    mRecord.point2y = Cut16(int64_t(std::trunc(double(height) * mPoints[1].second)));
    mRecord.centrex = int32_t(width >> 1);
    mRecord.centrey = int32_t(height >> 1);
    if (!destination)
        throw QDR::NullInterfaceException();
    const qelmediatypes::FieldType field = destination->GetFieldType();
    if (field == qelmediatypes::kFieldType_UpperFirst || field == qelmediatypes::kFieldType_LowerFirst) {
        mRecord.point1y /= 2;
        mRecord.point2y /= 2;
        mRecord.centrey /= 2;
    }
    mRecord.lowQuality = quality < 3 ? 1 : 0;
    const TDB_TimeRecord tdb = ConvertFrameRateToTDB(rate);
    // The start is written in timebase units: frame 30 with a sampleSize of 1001 gives 30030.
    mRecord.time = TDB_TimeRecord{time.ToFrame32(rate) * tdb.sampleSize, tdb.scale, tdb.sampleSize};

    // The clips give the plug-in their frames through the frame callback,
    // rendered from the transition's sequence.
    auto data = TransitionCallbackData::Create(1, {}, {}, IsClip(secondClip) ? secondClip : BE::ObjectRef(),
                                               IsClip(firstClip) ? firstClip : BE::ObjectRef(), time, rate,
                                               field != qelmediatypes::kFieldType_Progressive, false);
    // CopyClipFrame upgrades this reference to render clip frames; without it the plug-in's
    // requests for them are refused.
    data->mSequence = mSequence;
    const int dataID = CreateUniqueCallbackInstanceID(QDR::QueryInterfaceRef<QDR::QDRUnknown>(data));
    mRecord.callbackDataID = dataID;
    // The ID is valid for this render only and is withdrawn on every way out, exceptions included.
    struct RemoveOnExit {
        int id;
        ~RemoveOnExit() { RemoveIDFromInstanceIDMap(id); }
    } removeData{dataID};

    auto timeline = TimelineObject();
    timeline->SetCallingContext(6);
    mRecord.timelineID = mTimelineID;
    // The rectangle is the measure for the border width in the module: against the sequence's full
    // size, a half-size render gets a border about half as thick. The destination's bounds stand
    // in when there is no sequence.
    Kvx::FrameRect frameRect = destination->GetBounds();
    if (auto sequence = timeline->GetSequence()) {
        const BE::FrameRect r = sequence->GetFrameRect();
        frameRect = Kvx::FrameRect{r.left, r.top, r.right, r.bottom};
    }
    const int32_t result = Module().Render(&mRecord, first, second, destination, mBorderWidth, int32_t(mBorderColor),
                                           mAntiAlias, &frameRect, part, total, rate, &mScratch);
    if (destination->IsComplete())
        destination->SetComplete(true);
    return result;
}

// Shared by the frame callback and the settings dialog. The sequence must not be null, which both
// callers check beforehand. A failed request gives an empty frame.
FK::VideoFrameRef VideoTransition::RenderSourceFrame(const BE::ObjectRef& clip,
                                                     const QDR::InterfaceRef<BE::ISequence>& sequence,
                                                     qelmediatypes::TickTime time, const BE::FrameRect& rect,
                                                     qelmediatypes::PixelAspectRatio pixelAspect)
{
    auto renderer = QDR::CreateClassInstanceRef<IFrameRenderer>(kFrameRendererClassID);
    if (!renderer)
        throw QDR::NullInterfaceException();
    renderer->SetFieldProcessing(4);
    renderer->SetFrameRect(rect, pixelAspect);
    // A clip track item renders through its child clip, from its in point.
    auto item = QDR::QueryInterfaceRef<BE::ITrackItem>(clip);
    // Sequence time becomes source time: at 10 s, an item starting at 8 s with an in point of 3 s
    // is read at 5 s. A time before the item is held at zero before the in point is added, so it
    // shows the in point.
    qelmediatypes::TickTime t = item ? time - item->GetStart() : time;
    if (t < qelmediatypes::kTime_Zero)
        t = qelmediatypes::kTime_Zero;
    // A clip track item without a child clip stays the source itself.
    BE::ObjectRef source = clip;
    if (auto clipItem = QDR::QueryInterfaceRef<BE::IClipTrackItem>(clip)) {
        if (auto child = clipItem->GetChildClip()) {
            t = t + child->GetInPoint();
            source = BE::ObjectRef(static_cast<QDR::QDRUnknown*>(child->GetClip().Get_NoThrow()));
        }
    }
    const qelmediatypes::FrameRate rate = sequence->GetVideoFrameRate();
    FK::VideoFrameRef frame;
    bool deferred = false;
    // The dialog waits for its previews (there is no client to answer later).
    const QDR::Result r = renderer->RequestFrame(t.AlignToFrame(rate), rate, source, {Kvx::kPixelFormat_BGRA_4444_8u},
                                                 1, -1, nullptr, frame, deferred);
    return r < 0 ? FK::VideoFrameRef() : frame;
}

// The dialog works on a copy of the record, so that of all its changes only an accepted new
// settings handle reaches the transition. The copy is shallow: at first both records share the
// same settings handle.
QDR::Result VideoTransition::RunSetup(const qelmediatypes::TickTime& start, const qelmediatypes::TickTime& current,
                                      const qelmediatypes::TickTime& duration, const qelmediatypes::FrameRate& rate,
                                      BE::ObjectRef secondClip, BE::ObjectRef firstClip,
                                      QDR::InterfaceRef<BE::ISequence> sequence)
{
    TransitionRecord scratch = mRecord;
    if (!sequence)
        throw QDR::NullInterfaceException();
    VideoTransitionModule& module = Module();
    const BE::FrameRect seqRect = sequence->GetFrameRect();
    const qelmediatypes::PixelAspectRatio seqAspect = sequence->GetPixelAspectRatio();
    bool setupSquare = false;
    (void)module.NeedsSquarePixels(&mRecord, seqAspect.ToDouble(), seqRect.right - seqRect.left, 0.0f, &setupSquare);
    BE::FrameRect rect = seqRect;
    qelmediatypes::PixelAspectRatio aspect = seqAspect;
    if (setupSquare) {
        rect = Kvx::AdjustPixelAspectRectToSquarePixelRect(seqRect, seqAspect);
        aspect = qelmediatypes::kPixelAspectRatio_Square;
    }
    const qelmediatypes::TickTime end = start + duration;
    // Outside the transition the time is held to its nearest edge, with one frame between the
    // clips. For a span from frame 100 to 130, current frame 90 gives 100 for the first clip and
    // 101 for the second, and frame 140 gives 129 and 130. Inside the span both use the current
    // time.
    auto previewAt = [&](const BE::ObjectRef& clip, bool isSecond) {
        if (!IsClip(clip))
            return BlankFrame(rect, aspect);
        qelmediatypes::TickTime t = current;
        if (t < start) {
            t = start;
            if (isSecond)
                t.AddFrames(1, rate);
        } else if (t > end) {
            t = end;
            if (!isSecond)
                t.AddFrames(-1, rate);
        }
        return RenderSourceFrame(clip, sequence, t, rect, aspect);
    };
    FK::VideoFrameRef firstFrame = previewAt(firstClip, false);
    FK::VideoFrameRef secondFrame = previewAt(secondClip, true);
    scratch.fieldFlags = 0;
    const qelmediatypes::FieldType field = sequence->GetFieldType();
    // Any fielded type other than upper first is reported as lower first.
    if (field != qelmediatypes::kFieldType_Progressive)
        scratch.fieldFlags =
            field == qelmediatypes::kFieldType_UpperFirst ? kFieldFlagsUpperFirst : kFieldFlagsLowerFirst;
    scratch.source1 = firstFrame ? FK::NewVOviFromVideoFrame(firstFrame) : nullptr;
    scratch.source2 = secondFrame ? FK::NewVOviFromVideoFrame(secondFrame) : nullptr;
    // Holds its own copies of the handles, since the plug-in receives the record. It is declared
    // after the frames, so the handles go before the frames do.
    struct DisposeOnExit {
        VOviHandle a, b;
        ~DisposeOnExit()
        {
            if (a)
                FK::DisposeVOviFromVideoFrame(a);
            if (b)
                FK::DisposeVOviFromVideoFrame(b);
        }
    } dispose{scratch.source1, scratch.source2};
    const TDB_TimeRecord tdb = ConvertFrameRateToTDB(rate);
    // Lives until this function returns, which covers the whole dialog call.
    TDB_TimeRecord zero{0, tdb.scale, tdb.sampleSize};
    scratch.timeRecord = &zero;
    scratch.total = duration.ToFrame32(rate) * tdb.sampleSize;
    scratch.part = current.ToFrame32(rate) * tdb.sampleSize;
    scratch.time = TDB_TimeRecord{start.ToFrame32(rate) * tdb.sampleSize, tdb.scale, tdb.sampleSize};
    auto timeline = TimelineObject();
    timeline->SetCallingContext(5);
    mRecord.timelineID = mTimelineID;
    scratch.timelineID = mTimelineID;
    const int32_t result = module.RunSetup(&scratch, secondClip, firstClip, start, sequence->GetVideoFrameRate());
    // If the plug-in changed the settings inside the same handle, both records still share it and
    // nothing is exchanged.
    if (scratch.settingsHandle != mRecord.settingsHandle) {
        // The host owns the settings handles: a new one from an accepted
        // dialog replaces the old one, which goes; one from a refused
        // dialog goes itself.
        if (result >= 0) {
            if (mRecord.settingsHandle)
                CwlDisposeHandle(AsCwl(mRecord.settingsHandle));
            // This may also be null: an accepted dialog that gave up its settings leaves the
            // transition without any.
            mRecord.settingsHandle = scratch.settingsHandle;
        } else if (scratch.settingsHandle) {
            CwlDisposeHandle(AsCwl(scratch.settingsHandle));
        }
    }
    return result;
}

// Copies the record whole and then replaces what must not be shared. The timeline object and
// sequence are not carried over, so the clone needs its own SetSequence before it renders.
QDR::InterfaceRef<BE::ITransition> VideoTransition::Clone()
{
    auto clone = Create();
    clone->mModule = mModule;
    // Saved before the record is copied over, as the copy brings the original's number with it.
    const int32_t number = clone->mInstanceNumber;
    clone->mRecord = mRecord;
    // Must be cleared before SetSettingsData, which would otherwise resize and fill the original's
    // handle; both destructors would then dispose the same one.
    clone->mRecord.settingsHandle = nullptr;
    // Its own copy of the settings, and no private data of the plug-in's:
    // both transitions would otherwise release the same data.
    clone->SetSettingsData(GetSettingsData());
    clone->mRecord.pluginData = 0;
    clone->mBorderWidth = mBorderWidth;
    clone->mBorderColor = mBorderColor;
    clone->mAntiAlias = mAntiAlias;
    clone->mRecord.instanceNumber = number;
    // A separate ID is needed because each destructor withdraws its own: with a shared one, the
    // first transition to go would cut off the other.
    clone->mRecord.instanceID = CreateUniqueCallbackInstanceID(
        QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<BE::IVideoTransition*>(clone.Get())));
    std::vector<zereviz::UTF16String> keys;
    GetDependencies(keys);
    for (const auto& key : keys)
        clone->SetDependency(key, GetDependency(key));
    return QDR::InterfaceRef<BE::ITransition>(static_cast<BE::ITransition*>(clone.Get()));
}

} // namespace Zq
