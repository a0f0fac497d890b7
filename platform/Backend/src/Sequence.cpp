// Sequences, track groups, tracks, track items, selections and their
// factories.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "AudioImpl.h"
#include "MediaImpl.h"

namespace BE {
namespace detail {
namespace {

using qelmediatypes::TickTime;
using qelmediatypes::kTime_Zero;

class ChildClip : public QDR::ObjectImpl<ChildClip, IChildClip> {
public:
    // Holds the master clip too: its clips point back at it without a count.
    ChildClip(IClipRef clip, TickTime in, TickTime out)
        : mClip(std::move(clip)), mMaster(mClip ? mClip->GetMasterClip() : IMasterClipRef()), mIn(in), mOut(out)
    {
    }
    IClipRef GetClip() override { return mClip; }
    TickTime GetInPoint() override { return mIn; }
    TickTime GetOutPoint() override { return mOut; }

private:
    IClipRef mClip;
    IMasterClipRef mMaster;
    TickTime mIn, mOut;
};

class TrackItem
    : public QDR::ObjectImpl<TrackItem, ITrackItem, IClipTrackItem, IComponentChainOwner, QDR::IWeakReferenceCapable> {
public:
    TrackItem(MediaType type, int32_t kind, TickTime start, TickTime end, IChildClipRef clip)
        : mType(type), mKind(kind), mStart(start), mEnd(end), mClip(std::move(clip))
    {
    }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if ((iid == IClipTrackItem::kIID || iid == IComponentChainOwner::kIID) && mKind != kTrackItemType_Clip) {
            *out = nullptr;
            return QDR::kResultNotSupported;
        }
        return ObjectImpl::QueryInterface(iid, out);
    }
    TickTime GetStart() override { return mStart; }
    TickTime GetEnd() override { return mEnd; }
    TickTime GetDuration() override { return mEnd - mStart; }
    MediaType GetMediaType() override { return mType; }
    int32_t GetTrackItemType() override { return mKind; }
    int32_t GetTrackIndex() override { return mTrackIndex.load(); }
    IChildClipRef GetChildClip() override { return mClip; }
    IComponentChainRef GetComponentChain() override { return IComponentChainRef(mChain.Get()); }

    // A copy at the same place, with a chain of the same components.
    QDR::InterfaceRef<TrackItem> Copy()
    {
        auto copy = QDR::MakeObject<TrackItem>(mType, mKind, mStart, mEnd, mClip);
        std::vector<IComponentRef> components;
        mChain->GetComponents(components);
        for (auto& c : components)
            copy->mChain->CreateAddComponentAction(c)->Do();
        return copy;
    }

    MediaType mType;
    int32_t mKind;
    TickTime mStart, mEnd;
    IChildClipRef mClip;
    std::atomic<int32_t> mTrackIndex{0}; // set by the track that holds it
    QDR::InterfaceRef<ComponentChain> mChain = QDR::MakeObject<ComponentChain>();
};
using TrackItemPtr = QDR::InterfaceRef<TrackItem>;

TrackItem* AsItem(const ITrackItemRef& item) { return dynamic_cast<TrackItem*>(item.Get_NoThrow()); }

class Track : public QDR::ObjectImpl<Track, ITrack, IAudioTrack> {
public:
    Track(MediaType type, FrameRate rate, Kvx::AudioChannelType channels)
        : mType(type), mRate(rate), mChannels(channels)
    {
        if (mType == kMediaType_Audio)
            mVolume = CreateParam(Kvx::kValueType_Float, u"Volume",
                                  std::make_unique<Kvx::Keyframe<float>>(kTime_Zero, 1.0f), true);
    }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (iid == IAudioTrack::kIID && mType != kMediaType_Audio) {
            *out = nullptr;
            return QDR::kResultNotSupported;
        }
        return ObjectImpl::QueryInterface(iid, out);
    }
    IComponentParamRef GetVolume() override { return mVolume; }
    void SetWritesAutomation(bool writes) override { mWritesAutomation.store(writes); }
    bool WritesAutomation() override { return mWritesAutomation.load(); }

    MediaType GetMediaType() override { return mType; }
    void GetTrackItems(int32_t list, std::vector<ITrackItemRef>& out) override
    {
        std::lock_guard lock(mMutex);
        out.clear();
        TickTime at = kTime_Zero;
        for (const TrackItemPtr& item : mItems) {
            if (list == kTrackItemList_All && at < item->mStart)
                out.emplace_back(
                    static_cast<ITrackItem*>(new TrackItem(mType, kTrackItemType_Empty, at, item->mStart, {})));
            out.emplace_back(static_cast<ITrackItem*>(item.Get()));
            at = item->mEnd;
        }
        if (list == kTrackItemList_All)
            out.emplace_back(
                static_cast<ITrackItem*>(new TrackItem(mType, kTrackItemType_Empty, at, qelmediatypes::kTime_Max, {})));
    }
    FrameRate GetFrameRate() override { return mRate; }
    TickTime GetDuration() override
    {
        std::lock_guard lock(mMutex);
        return mItems.empty() ? kTime_Zero : mItems.back()->mEnd;
    }
    Kvx::AudioChannelType GetChannelType() override { return mChannels; }
    int32_t GetTrackID() override { return mID.load(); }

    // Its place in the group, handed on to the items it holds.
    void SetIndex(int32_t index)
    {
        std::lock_guard lock(mMutex);
        mIndex = index;
        for (auto& i : mItems)
            i->mTrackIndex.store(index);
    }

    void Add(const TrackItemPtr& item)
    {
        std::lock_guard lock(mMutex);
        item->mTrackIndex.store(mIndex);
        auto it = std::upper_bound(mItems.begin(), mItems.end(), item->mStart,
                                   [](TickTime t, const TrackItemPtr& i) { return t < i->mStart; });
        mItems.insert(it, item);
    }
    bool Remove(const TrackItemPtr& item)
    {
        std::lock_guard lock(mMutex);
        auto it = std::find(mItems.begin(), mItems.end(), item);
        if (it == mItems.end())
            return false;
        mItems.erase(it);
        return true;
    }
    // Moves every item that starts at or after `from` by `by`.
    void Shift(TickTime from, TickTime by)
    {
        std::lock_guard lock(mMutex);
        for (auto& i : mItems)
            if (!(i->mStart < from)) {
                i->mStart += by;
                i->mEnd += by;
            }
    }
    QDR::InterfaceRef<Track> Copy()
    {
        std::lock_guard lock(mMutex);
        auto copy = QDR::MakeObject<Track>(mType, mRate, mChannels);
        copy->mID.store(mID.load());
        if (mVolume) {
            std::vector<ValueHolder> keyframes;
            mVolume->GetKeyframes(keyframes);
            if (mVolume->IsTimeVarying())
                copy->mVolume->CreateSetTimeVaryingAction(true)->Do();
            for (const ValueHolder& k : keyframes)
                copy->mVolume->CreateSetKeyframeAction(*k)->Do();
        }
        for (auto& i : mItems) {
            copy->mItems.push_back(i->Copy());
            copy->mItems.back()->mTrackIndex.store(mIndex);
        }
        copy->mIndex = mIndex;
        return copy;
    }
    std::vector<TrackItemPtr> Items()
    {
        std::lock_guard lock(mMutex);
        return mItems;
    }

private:
    IComponentParamRef mVolume; // audio tracks only
    std::atomic<bool> mWritesAutomation{false};
    std::mutex mMutex;
    MediaType mType;
    FrameRate mRate;
    Kvx::AudioChannelType mChannels;
    std::vector<TrackItemPtr> mItems; // clip items in start order
    int32_t mIndex = 0;               // under mMutex
public:
    std::atomic<int32_t> mID{-1}; // -1 until it joins a group
};
using TrackPtr = QDR::InterfaceRef<Track>;

Track* AsTrack(const ITrackRef& track) { return dynamic_cast<Track*>(track.Get_NoThrow()); }

class Sequence;

class TrackGroup : public QDR::ObjectImpl<TrackGroup, ITrackGroup, IVideoTrackGroup, IAudioTrackGroup,
                                          IVideoSegmentProvider, IAudioGenerator, ExecutorFace> {
public:
    TrackGroup(Sequence* owner, MediaType type) : mOwner(owner), mType(type) {}
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        const bool videoOnly = iid == IVideoTrackGroup::kIID || iid == IVideoSegmentProvider::kIID;
        const bool audioOnly = iid == IAudioTrackGroup::kIID || iid == IAudioGenerator::kIID;
        if ((videoOnly && mType != kMediaType_Video) || (audioOnly && mType != kMediaType_Audio)) {
            *out = nullptr;
            return QDR::kResultNotSupported;
        }
        return ObjectImpl::QueryInterface(iid, out);
    }

    MediaType GetMediaType() override { return mType; }
    uint32_t GetTrackCount() override
    {
        std::lock_guard lock(mMutex);
        return uint32_t(mTracks.size());
    }
    ITrackRef GetTrack(uint32_t index) override
    {
        std::lock_guard lock(mMutex);
        return index < mTracks.size() ? ITrackRef(mTracks[index].Get()) : ITrackRef();
    }
    void GetTracks(std::vector<ITrackRef>& out) override
    {
        std::lock_guard lock(mMutex);
        out.assign(mTracks.begin(), mTracks.end());
    }
    TickTime GetDuration() override
    {
        std::lock_guard lock(mMutex);
        TickTime d = kTime_Zero;
        for (auto& t : mTracks)
            d = std::max(d, t->GetDuration());
        return d;
    }

    FrameRect GetFrameRect() override;
    FrameRate GetFrameRate() override;
    qelmediatypes::PixelAspectRatio GetPixelAspectRatio() override;
    qelmediatypes::FieldType GetFieldType() override;
    Kvx::AudioChannelType GetChannelType() override;
    QDR::InterfaceRef<IAudioRenderable> GetAudioRenderable() override;

    void Share(const ExecutorFace& executor) { ShareExecutor(executor); }
    void Insert(size_t at, const TrackPtr& track)
    {
        std::lock_guard lock(mMutex);
        if (track->mID.load() < 0)
            track->mID.store(mNextID);
        mNextID = std::max(mNextID, track->mID.load() + 1);
        mTracks.insert(mTracks.begin() + std::ptrdiff_t(std::min(at, mTracks.size())), track);
        Renumber();
    }
    // The position it had, or -1.
    int64_t Remove(const TrackPtr& track)
    {
        std::lock_guard lock(mMutex);
        auto it = std::find(mTracks.begin(), mTracks.end(), track);
        if (it == mTracks.end())
            return -1;
        const int64_t at = it - mTracks.begin();
        mTracks.erase(it);
        Renumber();
        return at;
    }
    bool Contains(const TrackPtr& track)
    {
        std::lock_guard lock(mMutex);
        return std::find(mTracks.begin(), mTracks.end(), track) != mTracks.end();
    }
    std::vector<TrackPtr> Tracks()
    {
        std::lock_guard lock(mMutex);
        return mTracks;
    }
    void Detach() { mOwner = nullptr; }

private:
    // Under mMutex: each track and its items learn their index.
    void Renumber()
    {
        for (size_t i = 0; i < mTracks.size(); ++i)
            mTracks[i]->SetIndex(int32_t(i));
    }

    std::mutex mMutex;
    Sequence* mOwner;
    MediaType mType;
    std::vector<TrackPtr> mTracks;
    int32_t mNextID = 0; // one above the highest identifier given
};
using TrackGroupPtr = QDR::InterfaceRef<TrackGroup>;

struct SequenceSettings {
    zereviz::UTF16String name;
    FrameRate videoRate;
    FrameRect rect;
    qelmediatypes::PixelAspectRatio par;
    qelmediatypes::FieldType fieldType = 0;
    FrameRate audioRate;
    Kvx::AudioChannelType channelType = Kvx::kAudioChannelType_Stereo;
};

class Sequence : public QDR::ObjectImpl<Sequence, ISequence, ISequenceEditing, ExecutorFace, IMarkerOwner,
                                        ISequenceDVDMarkers, PropertyMapFace, QDR::IWeakReferenceCapable> {
public:
    explicit Sequence(SequenceSettings settings) : mSettings(std::move(settings))
    {
        mVideo->Share(*this);
        mAudio->Share(*this);
    }
    ~Sequence() override
    {
        mVideo->Detach();
        mAudio->Detach();
    }

    zereviz::UTF16String GetName() override { return mSettings.name; }
    IActionRef CreateSetNameAction(const zereviz::UTF16String& name) override
    {
        QDR::WeakReference weak = GetWeakReference();
        return MakeSetAction<zereviz::UTF16String>(
            [weak] { return Self(weak)->mSettings.name; },
            [weak](const zereviz::UTF16String& v) { Self(weak)->mSettings.name = v; }, name);
    }
    QDR::GUID GetID() override { return mID; }
    ITrackGroupRef GetTrackGroup(MediaType type) override
    {
        if (type == kMediaType_Video)
            return ITrackGroupRef(static_cast<ITrackGroup*>(mVideo.Get()));
        if (type == kMediaType_Audio)
            return ITrackGroupRef(static_cast<ITrackGroup*>(mAudio.Get()));
        return {};
    }
    FrameRate GetVideoFrameRate() override { return mSettings.videoRate; }
    FrameRect GetFrameRect() override { return mSettings.rect; }
    qelmediatypes::PixelAspectRatio GetPixelAspectRatio() override { return mSettings.par; }
    qelmediatypes::FieldType GetFieldType() override { return mSettings.fieldType; }
    FrameRate GetAudioFrameRate() override { return mSettings.audioRate; }
    Kvx::AudioChannelType GetAudioChannelType() override { return mSettings.channelType; }
    int32_t GetTimeDisplay() override { return mTimeDisplay; }
    TickTime GetStartTime() override { return kTime_Zero; }
    TickTime GetEndTime() override { return std::max(mVideo->GetDuration(), mAudio->GetDuration()); }
    QDR::Result Reserved17() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved18() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved19() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved20() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved21() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved22() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved23() override { return QDR::kResultNotSupported; }
    ISequenceRef Clone() override
    {
        auto copy = QDR::MakeObject<Sequence>(mSettings);
        copy->mTimeDisplay = mTimeDisplay;
        copy->mSourceFactory = mSourceFactory;
        copy->mProperties.CopyFrom(mProperties);
        copy->mMarkers = QDR::InterfaceRef<MarkerList>(static_cast<MarkerList*>(mMarkers->CloneList().Get()));
        copy->mDVDMarkers =
            QDR::InterfaceRef<DVDMarkerList>(static_cast<DVDMarkerList*>(mDVDMarkers->CloneList().Get()));
        size_t i = 0;
        for (auto& t : mVideo->Tracks())
            copy->mVideo->Insert(i++, t->Copy());
        i = 0;
        for (auto& t : mAudio->Tracks())
            copy->mAudio->Insert(i++, t->Copy());
        return ISequenceRef(static_cast<ISequence*>(copy.Get()));
    }

    IActionRef CreateAddTrackAction(ITrackRef track) override
    {
        TrackPtr t(AsTrack(track));
        if (!t)
            return {};
        QDR::WeakReference weak = GetWeakReference();
        return CreateFunctionAction(
            [weak, t] {
                TrackGroup* g = Self(weak)->GroupOf(t->GetMediaType());
                if (!g || g->Contains(t))
                    return kResultActionFailed;
                g->Insert(g->GetTrackCount(), t);
                return QDR::kSuccess;
            },
            [weak, t] {
                TrackGroup* g = Self(weak)->GroupOf(t->GetMediaType());
                return g && g->Remove(t) >= 0 ? QDR::kSuccess : kResultActionFailed;
            });
    }
    IActionRef CreateRemoveTrackAction(ITrackRef track) override
    {
        TrackPtr t(AsTrack(track));
        if (!t)
            return {};
        QDR::WeakReference weak = GetWeakReference();
        auto at = std::make_shared<int64_t>(-1);
        return CreateFunctionAction(
            [weak, t, at] {
                TrackGroup* g = Self(weak)->GroupOf(t->GetMediaType());
                *at = g ? g->Remove(t) : -1;
                return *at >= 0 ? QDR::kSuccess : kResultActionFailed;
            },
            [weak, t, at] {
                Self(weak)->GroupOf(t->GetMediaType())->Insert(size_t(*at), t);
                return QDR::kSuccess;
            });
    }
    IActionRef CreateInsertSelectionAction(ITrackItemSelectionRef selection, TickTime time, ITrackRef videoTarget,
                                           ITrackRef audioTarget, bool, bool, bool overwrite, MediaType) override;
    IActionRef CreateRemoveTrackItemAction(ITrackItemRef item) override
    {
        TrackItemPtr i(AsItem(item));
        if (!i || i->mKind != kTrackItemType_Clip)
            return {};
        QDR::WeakReference weak = GetWeakReference();
        auto from = std::make_shared<TrackPtr>();
        return CreateFunctionAction(
            [weak, i, from] {
                Sequence* s = Self(weak);
                for (TrackGroup* g : {s->mVideo.Get(), s->mAudio.Get()})
                    for (auto& t : g->Tracks())
                        if (t->Remove(i)) {
                            *from = t;
                            return QDR::kSuccess;
                        }
                return kResultActionFailed;
            },
            [i, from] {
                (*from)->Add(i);
                return QDR::kSuccess;
            });
    }

    IMarkersRef GetMarkers() override { return IMarkersRef(mMarkers.Get()); }
    IDVDMarkersRef GetDVDMarkers() override { return IDVDMarkersRef(mDVDMarkers.Get()); }

    TrackGroup* GroupOf(MediaType type)
    {
        return type == kMediaType_Video ? mVideo.Get() : type == kMediaType_Audio ? mAudio.Get() : nullptr;
    }
    // The sequence behind a weak reference of one of its actions; actions
    // of a sequence that is gone fail rather than touch freed memory.
    static Sequence* Self(const QDR::WeakReference& weak)
    {
        QDR::QDRUnknown* u = weak.GetRecord() ? weak.GetRecord()->GetObject() : nullptr;
        if (!u)
            throw QDR::NullInterfaceException();
        return FromUnknown<Sequence, ISequence>(u);
    }

    SequenceSettings mSettings;
    QDR::GUID mID = zereviz::utility::Guid::CreateUnique();
    int32_t mTimeDisplay = 0;
    ISourceFactoryRef mSourceFactory;
    ObjectRef mPreviewSettings;
    TrackGroupPtr mVideo = QDR::MakeObject<TrackGroup>(this, kMediaType_Video);
    TrackGroupPtr mAudio = QDR::MakeObject<TrackGroup>(this, kMediaType_Audio);
    QDR::InterfaceRef<MarkerList> mMarkers = QDR::MakeObject<MarkerList>();
    QDR::InterfaceRef<DVDMarkerList> mDVDMarkers = QDR::MakeObject<DVDMarkerList>();
};

FrameRect TrackGroup::GetFrameRect() { return mOwner ? mOwner->mSettings.rect : FrameRect(); }
FrameRate TrackGroup::GetFrameRate()
{
    if (!mOwner)
        return {};
    return mType == kMediaType_Video ? mOwner->mSettings.videoRate : mOwner->mSettings.audioRate;
}
qelmediatypes::PixelAspectRatio TrackGroup::GetPixelAspectRatio()
{
    return mOwner ? mOwner->mSettings.par : qelmediatypes::PixelAspectRatio();
}
qelmediatypes::FieldType TrackGroup::GetFieldType() { return mOwner ? mOwner->mSettings.fieldType : 0; }
Kvx::AudioChannelType TrackGroup::GetChannelType() { return mOwner ? mOwner->mSettings.channelType : 0; }
QDR::InterfaceRef<IAudioRenderable> TrackGroup::GetAudioRenderable()
{
#if BE_HAVE_SOUNDRENDER
    return mOwner ? CreateSequenceRenderable(ISequenceRef(static_cast<ISequence*>(mOwner))) : IAudioRenderableRef();
#else
    return {}; // built without the audio renderer library
#endif
}

class Selection : public QDR::ObjectImpl<Selection, ITrackItemSelection, ExecutorFace> {
public:
    uint32_t GetTrackItemCount() override { return uint32_t(mItems.size()); }
    void GetTrackItems(MediaType type, int32_t, std::vector<ITrackItemRef>& out) override
    {
        out.clear();
        for (auto& i : mItems)
            if (i->mType == type)
                out.emplace_back(static_cast<ITrackItem*>(i.Get()));
    }
    TickTime GetDuration() override
    {
        if (mItems.empty())
            return kTime_Zero;
        TickTime start = qelmediatypes::kTime_Max, end = qelmediatypes::kTime_Min;
        for (auto& i : mItems) {
            start = std::min(start, i->mStart);
            end = std::max(end, i->mEnd);
        }
        return end - start;
    }
    TickTime Start()
    {
        TickTime start = qelmediatypes::kTime_Max;
        for (auto& i : mItems)
            start = std::min(start, i->mStart);
        return mItems.empty() ? kTime_Zero : start;
    }

    std::vector<TrackItemPtr> mItems;
    IMasterClipRef mClip;
};

IActionRef Sequence::CreateInsertSelectionAction(ITrackItemSelectionRef selection, TickTime time, ITrackRef videoTarget,
                                                 ITrackRef audioTarget, bool, bool, bool overwrite, MediaType)
{
    QDR::InterfaceRef<Selection> sel(dynamic_cast<Selection*>(selection.Get_NoThrow()));
    if (!sel)
        return {};
    QDR::WeakReference weak = GetWeakReference();
    TrackPtr targets[2] = {TrackPtr(AsTrack(videoTarget)), TrackPtr(AsTrack(audioTarget))};
    struct Placed {
        TrackPtr track;
        bool created = false;
        std::vector<std::pair<TrackItemPtr, TickTime>> items; // with their start in the selection
        std::vector<TrackItemPtr> removed;                    // overwritten items
        struct Split {
            TrackItemPtr head, tail;
            TickTime end;
            IChildClipRef clip;
        };
        std::vector<Split> splits; // items cut in two at the insert time
    };
    auto placed = std::make_shared<std::vector<Placed>>();
    return CreateFunctionAction(
        [weak, sel, time, targets, overwrite, placed]() -> QDR::Result {
            Sequence* s = Self(weak);
            placed->clear();
            const TickTime start = sel->Start();
            const TickTime length = sel->GetDuration();
            const MediaType types[2] = {kMediaType_Video, kMediaType_Audio};
            for (int k = 0; k < 2; ++k) {
                std::vector<TrackItemPtr> items;
                for (auto& i : sel->mItems)
                    if (i->mType == types[k])
                        items.push_back(i);
                if (items.empty())
                    continue;
                Placed p;
                TrackGroup* group = s->GroupOf(types[k]);
                p.track = targets[k];
                if (!p.track && group->GetTrackCount() > 0)
                    p.track = group->Tracks().front();
                if (!p.track) {
                    p.track = types[k] == kMediaType_Video
                                  ? QDR::MakeObject<Track>(types[k], s->mSettings.videoRate, 0)
                                  : QDR::MakeObject<Track>(types[k], s->mSettings.audioRate, s->mSettings.channelType);
                    group->Insert(group->GetTrackCount(), p.track);
                    p.created = true;
                }
                if (overwrite) {
                    for (auto& old : p.track->Items())
                        if (old->mStart < time + length && time < old->mEnd) {
                            p.track->Remove(old);
                            p.removed.push_back(old);
                        }
                } else {
                    for (auto& old : p.track->Items())
                        if (old->mStart < time && time < old->mEnd) {
                            const TickTime cut = time - old->mStart;
                            IClipRef c = old->mClip->GetClip();
                            const TickTime in = old->mClip->GetInPoint();
                            TrackItemPtr tail = old->Copy();
                            tail->mStart = time;
                            tail->mClip = IChildClipRef(new ChildClip(c, in + cut, old->mClip->GetOutPoint()));
                            p.splits.push_back({old, tail, old->mEnd, old->mClip});
                            old->mEnd = time;
                            old->mClip = IChildClipRef(new ChildClip(c, in, in + cut));
                            p.track->Add(tail);
                        }
                    p.track->Shift(time, length);
                }
                for (auto& i : items) {
                    p.items.emplace_back(i, i->mStart);
                    const TickTime d = i->mEnd - i->mStart;
                    i->mStart = time + (i->mStart - start);
                    i->mEnd = i->mStart + d;
                    p.track->Add(i);
                }
                placed->push_back(std::move(p));
            }
            return QDR::kSuccess;
        },
        [weak, sel, time, overwrite, placed]() -> QDR::Result {
            Sequence* s = Self(weak);
            const TickTime length = sel->GetDuration();
            for (auto p = placed->rbegin(); p != placed->rend(); ++p) {
                for (auto& [item, oldStart] : p->items) {
                    p->track->Remove(item);
                    const TickTime d = item->mEnd - item->mStart;
                    item->mStart = oldStart;
                    item->mEnd = oldStart + d;
                }
                if (overwrite) {
                    for (auto& old : p->removed)
                        p->track->Add(old);
                } else {
                    p->track->Shift(time + length, kTime_Zero - length);
                    for (auto& split : p->splits) {
                        p->track->Remove(split.tail);
                        split.head->mEnd = split.end;
                        split.head->mClip = split.clip;
                    }
                }
                if (p->created)
                    s->GroupOf(p->track->GetMediaType())->Remove(p->track);
            }
            return QDR::kSuccess;
        });
}

} // namespace

void CollectAudioSegments(ISequence* sequence, std::vector<AudioSegment>& out)
{
    out.clear();
    auto* s = dynamic_cast<Sequence*>(sequence);
    if (!s)
        return;
    for (auto& track : s->mAudio->Tracks())
        for (auto& item : track->Items()) {
            IClipRef clip = item->mClip ? item->mClip->GetClip() : IClipRef();
            if (!clip)
                continue;
            AudioSegment segment{item->mStart, item->mEnd,         item->mClip->GetInPoint(), {},
                                 {},           track->GetVolume(), track->WritesAutomation()};
            if (IMediaRef media = clip->GetMedia())
                segment.source = media->GetAudioSource();
            else
                segment.nested = MasterClipUtils::GetSequence(clip->GetMasterClip());
            if (segment.source || segment.nested)
                out.push_back(std::move(segment));
        }
}

} // namespace detail

namespace SequenceFactory {
ISequenceRef CreateSequence(const zereviz::UTF16String& name, FrameRate videoRate, const FrameRect& frameRect,
                            qelmediatypes::PixelAspectRatio par, qelmediatypes::FieldType fieldType,
                            FrameRate audioRate, Kvx::AudioChannelType channelType, ISourceFactoryRef sourceFactory,
                            ObjectRef previewCompileSettings, bool)
{
    detail::SequenceSettings s{name, videoRate, frameRect, par, fieldType, audioRate, channelType};
    auto sequence = QDR::MakeObject<detail::Sequence>(s);
    sequence->mSourceFactory = std::move(sourceFactory);
    sequence->mPreviewSettings = std::move(previewCompileSettings);
    return ISequenceRef(static_cast<ISequence*>(sequence.Get()));
}
} // namespace SequenceFactory

namespace TrackFactory {
ITrackRef CreateVideoClipTrack(FrameRate rate)
{
    return ITrackRef(QDR::MakeObject<detail::Track>(kMediaType_Video, rate, 0).Get());
}
ITrackRef CreateAudioClipTrack(Kvx::AudioChannelType channelType, FrameRate rate, const ISourceFactoryRef&)
{
    return ITrackRef(QDR::MakeObject<detail::Track>(kMediaType_Audio, rate, channelType).Get());
}
} // namespace TrackFactory

namespace TrackItemSelectionFactory {
ITrackItemSelectionRef CreateSelection(const IMasterClipRef& clip, FrameRate, const ISourceFactoryRef&,
                                       qelmediatypes::TickTime start, bool withVideo, bool withAudio, bool)
{
    if (!clip)
        return {};
    auto selection = QDR::MakeObject<detail::Selection>();
    selection->mClip = clip;
    for (const MediaType type : {kMediaType_Video, kMediaType_Audio}) {
        if ((type == kMediaType_Video && !withVideo) || (type == kMediaType_Audio && !withAudio))
            continue;
        for (uint32_t i = 0, n = clip->GetClipCount(type); i < n; ++i) {
            IClipRef c = clip->GetClip(type, i);
            const qelmediatypes::TickTime d = c->GetDuration();
            if (d <= qelmediatypes::kTime_Zero)
                continue; // nothing to place (an empty nested sequence)
            IChildClipRef child(new detail::ChildClip(c, qelmediatypes::kTime_Zero, d));
            selection->mItems.push_back(
                QDR::MakeObject<detail::TrackItem>(type, kTrackItemType_Clip, start, start + d, child));
        }
    }
    return ITrackItemSelectionRef(static_cast<ITrackItemSelection*>(selection.Get()));
}

ITrackItemSelectionRef CreateSelection(const IMasterClipRef& clip, FrameRate rate,
                                       const ISourceFactoryRef& sourceFactory, bool flag)
{
    if (!clip)
        return {};
    return CreateSelection(clip, rate, sourceFactory, qelmediatypes::kTime_Zero, clip->HasMedia(kMediaType_Video),
                           clip->HasMedia(kMediaType_Audio), flag);
}
} // namespace TrackItemSelectionFactory

} // namespace BE
