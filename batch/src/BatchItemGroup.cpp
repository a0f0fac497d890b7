// The item group: its reference block, its item list with the change
// messages, its media creator and its queue-file keys.
#include "batch/BatchItemGroup.h"

#include "QDR/Exceptions.h"
#include "QDR/OperationMessages.h"
#include "batch/FileMediaCreator.h"
#include "qelcore/Error.h"
#include "qelcore/Localizer.h"
#include "transcodecore/XMPHelpers.h"
#include "batch/QueueFileValues.h"

namespace QVTBatch {

namespace {

using zereviz::UTF16String;

using queuefile::K;

// Passed with __LINE__ to the input contract checks in InsertAt and Add, so a failed check names
// its place.
constexpr char kContractFile[] = "BatchItemGroup";

} // namespace

// The station is the group's own address for messages: listeners register on it and every insert,
// remove or settings message goes through it. The destructor gives it back.
BatchItemGroup::BatchItemGroup() : mStation(QDR::StationRegistry::RegisterUniqueStation()) {}

BatchItemGroup::~BatchItemGroup()
{
    QDR::StationRegistry::DisposeStation(mStation);
    // The creator is reference counted and can outlive the group, so the group takes itself off
    // the creator's listeners first. Otherwise the creator would later message a freed object.
    if (mMediaCreator)
        mMediaCreator->RemoveListener(static_cast<QDR::Listener*>(this));
    mMediaCreator = nullptr;
    mBatchItems.clear();
}

QDR::InterfaceRef<BatchItemGroup> BatchItemGroup::Make()
{
    // The reference count lives in the block, not in the object, so the block must exist before
    // anything can call AddRef or Release. The first reference counted here is the one Attach
    // hands to the returned ref, which is why Attach is used and not a constructor that would
    // count again.
    auto* group = new BatchItemGroup;
    group->mBlock = QDR::WeakReferenceRecord::Create(static_cast<IBatchItemGroup*>(group), 0);
    group->mBlock->AddFirstRef();
    QDR::InterfaceRef<BatchItemGroup> ref;
    ref.Attach(group);
    return ref;
}

void BatchItemGroup::Create(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    QDR::InterfaceRef<BatchItemGroup> group = Make();
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<IBatchItemGroup*>(group.Get()));
}

uint32_t BatchItemGroup::AddRef()
{
    // Never revives a group whose count already reached 0.
    return mBlock->AddRef();
}

uint32_t BatchItemGroup::Release()
{
    // Only the call that brings the count to 0 goes on to destroy, and the exchange on mDestroying
    // lets that happen once. The block is cleared before the delete so that weak references, which
    // share it, no longer lead to the object.
    const uint32_t left = mBlock->Release();
    if (left == 0 && !mDestroying.exchange(true)) {
        mBlock->ClearObject();
        delete this;
    }
    return left;
}

// Each interface is a different base of the object, so the static_cast picks the address that
// matches the requested id. QDRUnknown resolves to the IBatchItemGroup face, the same one Create
// and Read use, so identity comparisons agree. On success the caller owns one reference; on an
// unknown id the output is null.
QDR::Result BatchItemGroup::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return kResultNotSupported;
    if (iid == BE::ISerializeable::kIID || iid == kIID_BatchItemGroupImpl)
        *out = static_cast<BE::ISerializeable*>(this); // the first face: the object's own address
    else if (iid == QDR::IWeakReferenceCapable::kIID)
        *out = static_cast<QDR::IWeakReferenceCapable*>(this);
    else if (iid == IBatchItemGroup::kIID || iid == QDR::QDRUnknown::kIID)
        *out = static_cast<IBatchItemGroup*>(this);
    else {
        *out = nullptr;
        return kResultNotSupported;
    }
    AddRef();
    return QDR::kSuccess;
}

// Shares the reference block without adding a strong reference, so holding the result does not
// keep the group alive.
QDR::WeakReference BatchItemGroup::GetWeakReference() { return QDR::WeakReference(mBlock); }

QDR::ImmutableString BatchItemGroup::GetClassName()
{
    static const QDR::ImmutableString sName = QDR::ImmutableString::CreateStatic("BatchItemGroup");
    return sName;
}

IBatchItemGroupRef BatchItemGroup::GetSelf() { return IBatchItemGroupRef(static_cast<IBatchItemGroup*>(this)); }

// Gives the group index 0, no client app and a fresh id. SetBatchItemGrId or Read can replace that
// id later.
void BatchItemGroup::Initialize()
{
    QDR::CriticalSectionLock lock(mLock);
    {
        // mFieldLock guards only the index and the media creator. Where both locks are needed,
        // mLock is taken first and mFieldLock second; the reverse order could deadlock against the
        // methods here.
        QDR::CriticalSectionLock fields(mFieldLock);
        mIndex = 0;
    }
    mClientApp = 0;
    mGroupID = zereviz::utility::Guid::CreateUnique();
}

void BatchItemGroup::SetIndex(uint64_t index)
{
    QDR::CriticalSectionLock lock(mLock);
    QDR::CriticalSectionLock fields(mFieldLock);
    mIndex = index;
}

uint64_t BatchItemGroup::GetIndex()
{
    // Takes only the field lock, so a caller asking for the index does not wait for a long
    // operation that holds mLock.
    QDR::CriticalSectionLock fields(mFieldLock);
    return mIndex;
}

void BatchItemGroup::SetBatchItemGrId(const zereviz::utility::Guid& id)
{
    QDR::CriticalSectionLock lock(mLock);
    mGroupID = id;
}

zereviz::utility::Guid BatchItemGroup::GetBatchItemGrId()
{
    QDR::CriticalSectionLock lock(mLock);
    return mGroupID;
}

void BatchItemGroup::LoadCuePoints(const Kvx::BinaryData& packet)
{
    // Where the packet's cue points belong is not settled, and an editor
    // without a sequence refuses every one; they are counted, not added.
    QDR::CriticalSectionLock lock(mLock);
    // The packet is parsed once per group; later calls return at once, whatever packet they bring.
    // The flag is set last, so a parse that throws leaves it false and a later call tries again.
    if (mCuePointsLoaded)
        return;
    Kvx::BinaryData copy = packet;
    const auto cuePoints = TranscodeCore::GetCuePoints(copy);
    BatchTrace("BatchItemGroup::LoadCuePoints -- " + std::to_string(cuePoints.size()) + " cue points read.");
    mCuePointsLoaded = true;
}

bool BatchItemGroup::GetCuePointsLoaded()
{
    QDR::CriticalSectionLock lock(mLock);
    return mCuePointsLoaded;
}

std::vector<QDR::InterfaceRef<BatchItem>> BatchItemGroup::GetItems()
{
    QDR::CriticalSectionLock lock(mLock);
    // Returns a copy of the list. The caller can walk it without the lock, and its references keep
    // the items alive even if the group removes them meanwhile.
    return mBatchItems;
}

// ---- media creator -----------------------------------------------------------------------

IMediaCreatorRef BatchItemGroup::GetMediaCreator()
{
    // The reference is copied under the lock, so the creator stays alive for the caller even if
    // another thread swaps it right after.
    QDR::CriticalSectionLock fields(mFieldLock);
    return mMediaCreator;
}

UTF16String BatchItemGroup::GetSourceName()
{
    IMediaCreatorRef creator = GetMediaCreator();
    return creator ? creator->GetSourceName() : UTF16String();
}

uint32_t BatchItemGroup::GetMediaCreatorType()
{
    IMediaCreatorRef creator = GetMediaCreator();
    return creator ? creator->GetCreatorType() : 0;
}

// Swaps the creator and moves the group's listener registration from the old one to the new one.
// Either may be null.
void BatchItemGroup::SetCreator(const IMediaCreatorRef& creator)
{
    IMediaCreatorRef old;
    {
        // Only the pointer swap happens under the field lock. The listener calls run creator code,
        // so they wait until that lock is released.
        QDR::CriticalSectionLock fields(mFieldLock);
        old = std::exchange(mMediaCreator, creator);
    }
    if (old)
        old->RemoveListener(static_cast<QDR::Listener*>(this));
    if (creator)
        creator->AddListener(static_cast<QDR::Listener*>(this));
}

QDR::Result BatchItemGroup::SetMediaCreator(IMediaCreatorRef creator)
{
    QDR::CriticalSectionLock lock(mLock);
    SetCreator(creator);
    return 0;
}

QDR::Result BatchItemGroup::SetSourceFile(const UTF16String& path)
{
    QDR::CriticalSectionLock lock(mLock);
    QDR::InterfaceRef<FileMediaCreator> creator(new FileMediaCreator);
    const QDR::Result result = creator->SetSourceFilePath(path);
    // A negative result leaves the current creator and XMP data untouched, because nothing has
    // been stored yet.
    if (result < 0)
        return result;
    SetCreator(IMediaCreatorRef(static_cast<IMediaCreator*>(creator.Get())));
    // XMP data the group already has wins over the new source's, whether it came from SetXMPData,
    // a queue file or an earlier source. It is read before ReleaseMedia below.
    if (mXMPData.empty())
        mXMPData = creator->GetSourceXMP();
    // Opened to be checked and described; it opens again when used.
    creator->ReleaseMedia();
    return result;
}

QDR::InterfaceRef<QDR::QDRUnknown> BatchItemGroup::GetFootageOverrideSettings()
{
    QDR::CriticalSectionLock lock(mLock);
    IMediaCreatorRef creator = GetMediaCreator();
    return creator ? creator->GetFootageOverrideSettings() : QDR::InterfaceRef<QDR::QDRUnknown>();
}

void BatchItemGroup::SetFootageOverrideSettings(QDR::InterfaceRef<QDR::QDRUnknown> settings)
{
    QDR::CriticalSectionLock lock(mLock);
    IMediaCreatorRef creator = GetMediaCreator();
    if (!creator)
        throw QDR::NullInterfaceException();
    // The borrow keeps the source open while the settings are applied and lets it go at the end of
    // the scope.
    MediaBorrow borrow(creator);
    creator->SetFootageOverrideSettings(std::move(settings));
    QDR::StationUtils::PostMessageToUIThread(mStation, FootageOverrideSettingsUpdateMessage(), false);
}

void BatchItemGroup::GetSummaries(UTF16String& summary1, UTF16String& summary2)
{
    QDR::CriticalSectionLock lock(mLock);
    if (IMediaCreatorRef creator = GetMediaCreator())
        creator->GetSummaries(summary1, summary2);
}

// Relays a change in the creator's pending media info to the group's own listeners, using the same
// message as a settings change, so they refresh in one way for both.
void BatchItemGroup::HandleMessage(const QDR::Message& message)
{
    if (MediaInfoPendingStatusChangedMessage::Matches(message))
        QDR::StationUtils::PostMessageToUIThread(mStation, FootageOverrideSettingsUpdateMessage(), false);
}

// ---- items -----------------------------------------------------------------------------------

QDR::InterfaceRef<BatchItem> BatchItemGroup::ImplOf(const IBatchItemRef& item)
{
    // The list holds concrete items, so an IBatchItem of another class, or a null one, ends in the
    // exception and is never stored.
    auto impl = QDR::QueryInterfaceRef<BatchItem>(item);
    if (!impl)
        throw QDR::NullInterfaceException();
    return impl;
}

// Keeps the rule that an item's index equals its position. Callers pass the first position that
// moved: inserting at 1 into a list of three renumbers positions 1, 2 and 3 and leaves 0 alone.
void BatchItemGroup::Renumber(size_t from)
{
    for (size_t p = from; p < mBatchItems.size(); ++p) {
        if (!mBatchItems[p])
            throw QDR::NullInterfaceException();
        mBatchItems[p]->SetIndex(p);
    }
}

IBatchItemRef BatchItemGroup::GetBatchItem(const zereviz::utility::Guid& id)
{
    QDR::CriticalSectionLock lock(mLock);
    for (const auto& item : mBatchItems) {
        if (!item)
            throw QDR::NullInterfaceException();
        if (item->GetBatchItemId() == id)
            return item->GetSelf();
    }
    // An unknown id is not an error: it is traced and gives a null reference, which the caller
    // must check.
    BatchTrace("BatchItemGroup::GetBatchItem -- Invalid ID passed.");
    return {};
}

IBatchItemRef BatchItemGroup::GetBatchItem(uint32_t index)
{
    QDR::CriticalSectionLock lock(mLock);
    if (index >= mBatchItems.size()) {
        BatchTrace("BatchItemGroup::GetBatchItem -- Invalid index passed.");
        return {};
    }
    return mBatchItems[index]->GetSelf();
}

uint32_t BatchItemGroup::GetBatchItemCount()
{
    QDR::CriticalSectionLock lock(mLock);
    return uint32_t(mBatchItems.size());
}

QDR::Result BatchItemGroup::InsertAt(uint32_t index, IBatchItemRef item)
{
    QDR::CriticalSectionLock lock(mLock);
    if (!item)
        BatchTrace("BatchItemGroup::InsertAt -- null batch item passed.");
    // An index equal to the size is valid and appends; with three items, 3 is accepted and 4 is
    // not.
    if (index > mBatchItems.size())
        BatchTrace("BatchItemGroup::InsertAt -- Invalid index passed.");
    zereviz::config::CheckInputContract(bool(item), "inBatchItem", kContractFile, __LINE__);
    zereviz::config::CheckInputContract(index <= mBatchItems.size(), "inIndex <= mBatchItems.size()", kContractFile,
                                        __LINE__);
    QDR::InterfaceRef<BatchItem> impl = ImplOf(item);
    // Conversion and name reservation come before the list changes, so an exception from either
    // leaves the list as it was.
    impl->ReserveOutputName();
    mBatchItems.insert(mBatchItems.begin() + index, impl);
    Renumber(index);
    QDR::StationUtils::PostMessageToUIThread(mStation, InsertBatchItemMessage(GetIndex(), index), false);
    return kBatchSuccess;
}

QDR::Result BatchItemGroup::Add(IBatchItemRef item)
{
    QDR::CriticalSectionLock lock(mLock);
    if (!item)
        BatchTrace("BatchItemGroup::Add -- null batch item passed.");
    zereviz::config::CheckInputContract(bool(item), "inBatchItem", kContractFile, __LINE__);
    QDR::InterfaceRef<BatchItem> impl = ImplOf(item);
    impl->ReserveOutputName();
    mBatchItems.push_back(impl);
    const uint64_t last = mBatchItems.size() - 1;
    // Nothing else moved, so only the new item needs an index: the third item added gets 2.
    impl->SetIndex(last);
    QDR::StationUtils::PostMessageToUIThread(mStation, InsertBatchItemMessage(GetIndex(), last), false);
    return kBatchSuccess;
}

QDR::Result BatchItemGroup::RemoveAt(int32_t index)
{
    QDR::CriticalSectionLock lock(mLock);
    // A negative index turns into a huge unsigned one, -1 into 4294967295, so the single range
    // check rejects both ends.
    const uint32_t position = uint32_t(index);
    if (position >= mBatchItems.size()) {
        BatchTrace("BatchItemGroup::RemoveAt -- Invalid index passed.");
        return kBatchIndexOutOfRange;
    }
    // Read once so that the two messages, one before the erase and one after, carry the same group
    // index.
    const uint64_t groupIndex = GetIndex();
    QDR::StationUtils::PostMessageToUIThread(mStation, RemovingBatchItemMessage(groupIndex, position), false);
    if (!mBatchItems[position])
        throw QDR::NullInterfaceException();
    mBatchItems[position]->ReleaseOutputName();
    mBatchItems.erase(mBatchItems.begin() + position);
    // The items behind the gap move down by one: after removing position 1 of four, the former 2
    // and 3 become 1 and 2.
    Renumber(position);
    QDR::StationUtils::PostMessageToUIThread(mStation, RemoveBatchItemMessage(groupIndex, position), false);
    return kBatchSuccess;
}

// Finds the item by id and hands over to RemoveAt, which posts the messages and renumbers. An id
// that is not in the list still returns success.
QDR::Result BatchItemGroup::RemoveBatchItem(const zereviz::utility::Guid& id)
{
    QDR::CriticalSectionLock lock(mLock);
    for (size_t p = 0; p < mBatchItems.size(); ++p) {
        if (!mBatchItems[p])
            throw QDR::NullInterfaceException();
        if (mBatchItems[p]->GetBatchItemId() == id) {
            mBatchItems[p]->ReleaseOutputName();
            // Returning here also ends the loop, which must not go on over the list once an
            // element is erased.
            return RemoveAt(int32_t(p));
        }
    }
    return kBatchSuccess;
}

// ---- plain fields ------------------------------------------------------------------------------

void BatchItemGroup::AddListener(QDR::Listener* listener)
{
    QDR::CriticalSectionLock lock(mLock);
    QDR::StationUtils::AddListener(mStation, listener);
}

void BatchItemGroup::RemoveListener(QDR::Listener* listener)
{
    QDR::CriticalSectionLock lock(mLock);
    QDR::StationUtils::RemoveListener(mStation, listener);
}

bool BatchItemGroup::GetXMPData(Kvx::BinaryData& out)
{
    QDR::CriticalSectionLock lock(mLock);
    out = mXMPData;
    // Returns true even when the group has no XMP data, so callers must look at the data itself
    // for emptiness.
    return true;
}

QDR::Result BatchItemGroup::SetXMPData(const Kvx::BinaryData& data)
{
    QDR::CriticalSectionLock lock(mLock);
    mXMPData = data;
    return 0;
}

uint32_t BatchItemGroup::GetClientApp()
{
    QDR::CriticalSectionLock lock(mLock);
    return mClientApp;
}

void BatchItemGroup::SetClientApp(uint32_t app)
{
    QDR::CriticalSectionLock lock(mLock);
    mClientApp = app;
}

// ---- queue file -------------------------------------------------------------------------------

QDR::Result BatchItemGroup::Write(BE::DataWriter& writer)
{
    QDR::CriticalSectionLock lock(mLock);
    // WriteWithItems takes mLock again on the same thread, so the lock has to allow nested entry.
    // RemoveBatchItem relies on the same when it calls RemoveAt.
    return WriteWithItems(writer, mBatchItems);
}

// Writes the group's own fields with the item list the caller chooses, so a selection can be saved
// without changing mBatchItems.
QDR::Result BatchItemGroup::WriteWithItems(BE::DataWriter& writer,
                                           const std::vector<QDR::InterfaceRef<BatchItem>>& items)
{
    QDR::CriticalSectionLock lock(mLock);
    QDR::Result result =
        writer.WriteValue(K("BatchItemGrId"), BE::SerializeableValue<zereviz::utility::Guid>(mGroupID));
    // Remembers the first failure while the later keys are still written: results 0, -2, -5 return
    // -2.
    auto keep = [&](QDR::Result r) {
        if (result >= 0 && r < 0)
            result = r;
    };
    keep(writer.WriteValue(K("ClientApp"), BE::SerializeableValue<uint32_t>(mClientApp)));
    keep(writer.WriteObject(K("MediaCreator"), QDR::QueryInterfaceRef<BE::ISerializeable>(GetMediaCreator())));
    keep(writer.WriteData(K("XMPData"), mXMPData));
    // An empty list writes no BatchItems key at all.
    if (!items.empty())
        keep(writer.WriteItems(K("BatchItems"), BE::DataWriter::ItemsOf(items, K("BatchItem"))));
    return result;
}

// Restores the fields first, then the creator, then the items, and finally sees to the source's
// description. Items are linked to this group and numbered here; no insert messages are posted for
// them.
QDR::Result BatchItemGroup::Read(uint32_t, BE::DataReader& reader)
{
    QDR::CriticalSectionLock lock(mLock);
    // Both values start from the group's current ones, so a value the reader leaves untouched
    // keeps what the group had.
    BE::SerializeableValue<zereviz::utility::Guid> id(mGroupID);
    BE::SerializeableValue<uint32_t> app(mClientApp);
    reader.ReadValue(K("BatchItemGrId"), id);
    reader.ReadValue(K("ClientApp"), app);
    mGroupID = id;
    mClientApp = app;
    reader.ReadData(K("XMPData"), mXMPData);
    IMediaCreatorRef creator;
    if (reader.HasKey(K("MediaCreator"))) {
        QDR::InterfaceRef<QDR::QDRUnknown> object = reader.ReadObject(K("MediaCreator"));
        creator = QDR::QueryInterfaceRef<IMediaCreator>(object);
        if (object && !creator)
            BatchTrace("BatchItemGroup::Read -- an element that is not a media creator was skipped.");
    }
    {
        // The creator is stored directly, not through SetCreator, so the listener registration has
        // to follow separately further down.
        QDR::CriticalSectionLock fields(mFieldLock);
        mMediaCreator = creator;
    }
    std::vector<QDR::InterfaceRef<BatchItem>> read;
    reader.ReadItems(K("BatchItems"), [&read](const QDR::InterfaceRef<QDR::QDRUnknown>& object) {
        auto item = QDR::QueryInterfaceRef<BatchItem>(object);
        if (!item) {
            BatchTrace("BatchItemGroup::Read -- an element that is not a batch item was skipped.");
            return;
        }
        read.push_back(item);
    });
    // One reference to this group, held while the items take it.
    const QDR::InterfaceRef<QDR::QDRUnknown> self(static_cast<IBatchItemGroup*>(this));
    for (auto& item : read) {
        // An item without an exporter module is dropped and does not join the group.
        if (!item->GetExporterModule())
            continue;
        item->SetBatchItemGroup(self);
        mBatchItems.push_back(item);
    }
    // Indices follow the final positions, not the file: if the second of three items was dropped,
    // an empty group ends with 0 and 1.
    Renumber(0);
    // A group without a media creator is still a successful read; only the status text, the
    // listener and the description are skipped.
    if (!creator)
        return 0;
    QDR::StationUtils::PostMessageToUIThread(
        QDR::kStation_AboutDialog,
        QDR::SetStatusTextMessage(zereviz::config::Localize("$$$/Framewell/Vidstrate/Plugin/Loading=Loading") + u" " +
                                  creator->GetSourceName()),
        false);
    creator->AddListener(static_cast<QDR::Listener*>(this));
    // The source opens when one of its items starts, not here: a queue of
    // thousands would otherwise hold as many files open. A row without its
    // source's description has the source opened, described and closed.
    UTF16String summary1, summary2;
    creator->GetSummaries(summary1, summary2);
    // One non-empty summary is enough to leave the source closed. The borrow below opens it just
    // for CreateMediaInfo and ends with this block.
    if (summary1.empty() && summary2.empty()) {
        MediaBorrow borrow(creator);
        creator->CreateMediaInfo();
    }
    return 0;
}

} // namespace QVTBatch
