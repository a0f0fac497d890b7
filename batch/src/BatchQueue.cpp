// The queue: the one list of item groups, its change messages, and the
// queue file's top level with the save through a safe save.
#include "batch/BatchQueue.h"

#include <atomic>

#include "BE/XMLFile.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/Language.h"
#include "QDR/StaticSingleton.h"
#include "qelcore/Error.h"
#include "qelcore/SafeSave.h"
#include "transcodecore/EngineConstants.h"
#include "writerhost/ExporterParams.h"
#include "batch/QueueFileValues.h"

namespace QVTBatch {

namespace {

using zereviz::UTF16String;
using Instance = QDR::StaticSingleton<Batch>;

using queuefile::K;

// Set at the end of Read; a file turned away at the version check leaves the earlier number.
// Atomic because the testing accessor reads it without the queue's lock.
std::atomic<uint32_t> sPresetsReapplied{0};

} // namespace

// The queue's own station: its change messages are posted there, and AddListener attaches to it.
Batch::Batch() : mStation(QDR::StationRegistry::RegisterUniqueStation()) {}

Batch::~Batch()
{
    // The groups go while the station still exists; it is disposed of last.
    mBatchItemGroups.clear();
    QDR::StationRegistry::DisposeStation(mStation);
}

IBatchRef Batch::GetInstance() { return Instance::Get<IBatch>(); }

// Hands out the one shared queue rather than a new object, so two requests get the same list.
void Batch::Create(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    IBatchRef queue = GetInstance();
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<IBatch*>(queue.Get()));
}

std::vector<QDR::CLSID> Batch::AllowedClasses()
{
    std::vector<QDR::CLSID> classes{kBatchItemGrClassID, kBatchItemClassID, kFileMediaCreatorClassID,
                                    TranscodeCore::kQVTPresetClassID, TranscodeCore::kFootageOverrideSettingsClassID};
    // Asked for at each call, so the result follows what the writer host reports at that moment.
    for (const QDR::CLSID& id : Zq::GetExporterParamClassIDs())
        classes.push_back(id);
    return classes;
}

// Both counts live in the singleton holder, which owns the object's lifetime; the queue never
// deletes itself.
uint32_t Batch::AddRef() { return Instance::AddRef(); }
uint32_t Batch::Release() { return Instance::Release(); }

QDR::Result Batch::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return kResultNotSupported;
    // QDRUnknown is answered with the IBatch face each time, so two references to the queue
    // compare equal as QDRUnknown. A caller asking for kIID_BatchImpl gets an untyped pointer to
    // the ISerializeable face and has to cast back from that type.
    if (iid == BE::ISerializeable::kIID || iid == kIID_BatchImpl)
        *out = static_cast<BE::ISerializeable*>(this); // the first face: the object's own address
    else if (iid == IBatch::kIID || iid == QDR::QDRUnknown::kIID)
        *out = static_cast<IBatch*>(this);
    else {
        *out = nullptr;
        return kResultNotSupported;
    }
    // This reference belongs to the caller, who has to release it.
    AddRef();
    return QDR::kSuccess;
}

uint32_t Batch::GetVersion()
{
    QDR::CriticalSectionLock lock(mLock);
    return kVersion;
}

QDR::CLSID Batch::GetClassID()
{
    QDR::CriticalSectionLock lock(mLock);
    return kBatchClassID;
}

QDR::ImmutableString Batch::GetClassName()
{
    QDR::CriticalSectionLock lock(mLock);
    static const QDR::ImmutableString sName = QDR::ImmutableString::CreateStatic("Batch");
    return sName;
}

IBatchRef Batch::GetSelf() { return IBatchRef(static_cast<IBatch*>(this)); }

// ---- the list ------------------------------------------------------------------------------

QDR::InterfaceRef<BatchItemGroup> Batch::ImplOf(const IBatchItemGroupRef& group)
{
    // The list holds implementation objects, not interfaces. A group that does not answer for
    // BatchItemGroup ends in an exception here, before InsertAt or Add has reserved a name or
    // touched the list.
    auto impl = QDR::QueryInterfaceRef<BatchItemGroup>(group);
    if (!impl)
        throw QDR::NullInterfaceException();
    return impl;
}

// Keeps the rule that the group at position p has index p. Only groups from the given position on
// have moved: after an insert at 2 into a list of five, positions 2 to 5 are set. After the last
// group is removed, from equals the size and nothing is done.
void Batch::Renumber(size_t from)
{
    for (size_t p = from; p < mBatchItemGroups.size(); ++p) {
        if (!mBatchItemGroups[p])
            throw QDR::NullInterfaceException();
        mBatchItemGroups[p]->SetIndex(p);
    }
}

IBatchItemGroupRef Batch::GetBatchItemGr(const zereviz::utility::Guid& id)
{
    QDR::CriticalSectionLock lock(mLock);
    for (const auto& group : mBatchItemGroups) {
        if (!group)
            throw QDR::NullInterfaceException();
        if (group->GetBatchItemGrId() == id)
            return group->GetSelf();
    }
    // An unknown ID is no exception: the caller gets an empty reference and has to check for it.
    BatchTrace("Batch::GetBatchItemGr -- Invalid ID passed.");
    return {};
}

IBatchItemGroupRef Batch::GetBatchItemGr(uint64_t position)
{
    QDR::CriticalSectionLock lock(mLock);
    if (position >= mBatchItemGroups.size()) {
        BatchTrace("Batch::GetBatchItemGr -- Invalid index passed.");
        return {};
    }
    return mBatchItemGroups[position]->GetSelf();
}

uint64_t Batch::GetBatchItemGrCount()
{
    QDR::CriticalSectionLock lock(mLock);
    return mBatchItemGroups.size();
}

QDR::Result Batch::InsertAt(IBatchItemGroupRef group, int32_t position)
{
    QDR::CriticalSectionLock lock(mLock);
    // The conversion lets one comparison catch both ends: -1 becomes 4294967295 and fails like any
    // position past the end. A position equal to the size passes and appends.
    const uint32_t at = uint32_t(position);
    if (at > mBatchItemGroups.size()) {
        BatchTrace("Batch::InsertAt -- Invalid index passed.");
        zereviz::config::CheckInputContract(false, "inIndex <= mBatchItemGroups.size()", "Batch", 77);
    }
    if (!group) {
        BatchTrace("Batch::InsertAt -- null batch item group passed.");
        return kBatchNullArgument;
    }
    QDR::InterfaceRef<BatchItemGroup> impl = ImplOf(group);
    // Names are reserved before the group joins the list; RemoveAt gives them back.
    for (uint32_t i = 0; i < group->GetBatchItemCount(); ++i)
        if (IBatchItemRef item = group->GetBatchItem(i))
            item->ReserveOutputName();
    mBatchItemGroups.insert(mBatchItemGroups.begin() + at, impl);
    Renumber(at);
    // Posted after the renumbering, so the position in the message agrees with the group's own
    // index.
    QDR::StationUtils::PostMessageToUIThread(mStation, InsertBatchItemGrMessage(at), false);
    return kBatchSuccess;
}

QDR::Result Batch::Add(IBatchItemGroupRef group)
{
    QDR::CriticalSectionLock lock(mLock);
    if (!group) {
        BatchTrace("Batch::Add -- null batch item group passed.");
        return kBatchNullArgument;
    }
    QDR::InterfaceRef<BatchItemGroup> impl = ImplOf(group);
    for (uint32_t i = 0; i < group->GetBatchItemCount(); ++i)
        if (IBatchItemRef item = group->GetBatchItem(i))
            item->ReserveOutputName();
    mBatchItemGroups.push_back(impl);
    // Appending moves no other group, so only the new one needs an index.
    const uint64_t last = mBatchItemGroups.size() - 1;
    impl->SetIndex(last);
    QDR::StationUtils::PostMessageToUIThread(mStation, InsertBatchItemGrMessage(last), false);
    return kBatchSuccess;
}

QDR::Result Batch::RemoveAt(uint32_t position)
{
    QDR::CriticalSectionLock lock(mLock);
    if (position >= mBatchItemGroups.size()) {
        BatchTrace("Batch::RemoveAt -- Invalid index passed.");
        return kBatchIndexOutOfRange;
    }
    // This reference keeps the group alive after the erase, as the last message still carries it.
    QDR::InterfaceRef<BatchItemGroup> group = mBatchItemGroups[position];
    if (!group)
        throw QDR::NullInterfaceException();
    // Removal is told twice: here with position and ID while the group is still listed, and after
    // the erase with the group itself.
    QDR::StationUtils::PostMessageToUIThread(mStation, RemovingBatchItemGrMessage(position, group->GetBatchItemGrId()),
                                             false);
    for (const auto& item : group->GetItems())
        item->ReleaseOutputName();
    mBatchItemGroups.erase(mBatchItemGroups.begin() + position);
    Renumber(position);
    QDR::StationUtils::PostMessageToUIThread(mStation, RemoveBatchItemGrMessage(group->GetSelf()), false);
    return kBatchSuccess;
}

QDR::Result Batch::RemoveBatchItemGr(const zereviz::utility::Guid& id)
{
    // RemoveAt takes the same lock again below, so mLock has to allow nested entry by one thread.
    QDR::CriticalSectionLock lock(mLock);
    for (size_t p = 0; p < mBatchItemGroups.size(); ++p) {
        if (!mBatchItemGroups[p])
            throw QDR::NullInterfaceException();
        if (mBatchItemGroups[p]->GetBatchItemGrId() == id) {
            for (const auto& item : mBatchItemGroups[p]->GetItems())
                item->ReleaseOutputName();
            return RemoveAt(uint32_t(p));
        }
    }
    // An ID that is not in the list counts as success, since the group is absent either way.
    return kBatchSuccess;
}

void Batch::AddListener(QDR::Listener* listener)
{
    QDR::CriticalSectionLock lock(mLock);
    QDR::StationUtils::AddListener(mStation, listener);
}

void Batch::RemoveListener(QDR::Listener* listener)
{
    QDR::CriticalSectionLock lock(mLock);
    QDR::StationUtils::RemoveListener(mStation, listener);
}

// ---- queue file -------------------------------------------------------------------------------

int32_t Batch::Save(const UTF16String& path)
{
    // Nothing is written for an empty path, and 0 is not an error: failures are negative
    // throughout.
    if (path.empty())
        return 0;
    // Held until the commit is over, so the list cannot change through the queue's methods during
    // a save.
    QDR::CriticalSectionLock lock(mLock);
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    if (!writer)
        throw QDR::NullInterfaceException();
    QDR::InterfaceRef<BE::DataWriter> data = writer->GetDataWriter();
    if (!data)
        throw QDR::NullInterfaceException();
    // The content is gathered in the writer first. If that fails, no temporary file has been set
    // up yet.
    QDR::Result result = Write(*data);
    if (result < 0)
        return result;
    // The target is replaced only by a file written whole; a failed write or
    // commit leaves the earlier file as it was.
    zereviz::filesupport::SafeSave save{zereviz::filesupport::File(path)};
    result = writer->WriteToFile(save.GetTempFile());
    if (result < 0)
        return result;
    try {
        // Only a file exception is turned into a result code; any other exception passes on to the
        // caller.
        save.Commit();
    } catch (const zereviz::filesupport::file_exception&) {
        BatchTrace("Batch::Save -- the queue file could not be put in place.");
        return kResultQueueFileNotSaved;
    }
    return result;
}

QDR::Result Batch::Write(BE::DataWriter& writer)
{
    QDR::CriticalSectionLock lock(mLock);
    // A failed value does not stop the writing. The remaining parts are still written and the
    // first failure is the one returned.
    QDR::Result result = writer.WriteValue(K("BatchVersion"), BE::SerializeableValue<uint32_t>(kVersion));
    const QDR::Result language =
        writer.WriteValue(K("Language"), BE::SerializeableValue<uint32_t>(uint32_t(QDR::GetLanguageID())));
    if (result >= 0 && language < 0)
        result = language;
    // mKeepDoneItems overrides the preference: with it set, finished items are saved even if the
    // user has them removed on exit.
    const bool removeOnExit = !mKeepDoneItems && ReadBoolPreference(kPrefRemoveOnExit, false);

    // One group with those of its items that go into the file. The choice is made on this copy, so
    // saving never alters the queue itself.
    struct Saved {
        QDR::InterfaceRef<BatchItemGroup> group;
        std::vector<QDR::InterfaceRef<BatchItem>> items;
    };
    std::vector<Saved> saved;
    for (const auto& group : mBatchItemGroups) {
        if (!group)
            throw QDR::NullInterfaceException();
        Saved entry{group, {}};
        for (const auto& item : group->GetItems()) {
            // Priority 1 keeps an item out of the file whatever its status.
            if (item->GetPriority() == 1)
                continue;
            if (removeOnExit && item->GetStatus() == kStatusDone)
                continue;
            // Reading would drop it anyway; one such item must not cost the
            // whole queue.
            if (!item->GetExporterModule()) {
                BatchTrace("Batch::Write -- a batch item without an exporter module was left out.");
                continue;
            }
            entry.items.push_back(item);
        }
        // A group with no item left is dropped whole. With removal on, a group of one done item
        // and one without an exporter module is not written, while one waiting item more would
        // keep it.
        if (!entry.items.empty())
            saved.push_back(std::move(entry));
    }
    // The file then has the version and language but no Groups list.
    if (saved.empty())
        return result;

    // Each saved group writes itself with only its selected items.
    class Selection : public BE::ISerializeable {
    public:
        // Keeps a reference, not a copy, so the Saved entry must outlive this object; it does, as
        // the vector is not changed during the loop.
        Selection(const Saved& saved) : mSaved(saved) {}
        // The object lives on the stack, so the counts are fixed and no release can delete it. In
        // return, nobody may keep a reference to it after WriteItem has returned.
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }
        QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
        {
            if (!out)
                return kResultNotSupported;
            if (iid == BE::ISerializeable::kIID || iid == QDR::QDRUnknown::kIID) {
                *out = static_cast<BE::ISerializeable*>(this);
                return QDR::kSuccess;
            }
            *out = nullptr;
            return kResultNotSupported;
        }
        // Exists only for writing; reading a group goes to BatchItemGroup itself.
        QDR::Result Read(uint32_t, BE::DataReader&) override { return kResultNotSupported; }
        QDR::Result Write(BE::DataWriter& writer) override
        {
            return mSaved.group->WriteWithItems(writer, mSaved.items);
        }
        // Version, class ID and name are the group's own, so the element is described as a plain
        // item group and not as this wrapper.
        uint32_t GetVersion() override { return mSaved.group->GetVersion(); }
        QDR::CLSID GetClassID() override { return mSaved.group->GetClassID(); }
        QDR::ImmutableString GetClassName() override { return mSaved.group->GetClassName(); }

    private:
        const Saved& mSaved;
    };
    const QDR::Result groups = writer.WriteItems(K("Groups"), [&saved](BE::DataWriter& list) {
        QDR::Result r = QDR::kSuccess;
        // Counts the groups written, not their queue positions: if groups 0 and 2 are saved, they
        // become items 0 and 1.
        uint32_t index = 0;
        for (const Saved& entry : saved) {
            Selection selection(entry);
            const QDR::Result one =
                list.WriteItem(K("Group"), index++, QDR::InterfaceRef<BE::ISerializeable>(&selection));
            if (r >= 0 && one < 0)
                r = one;
        }
        return r;
    });
    if (result >= 0 && groups < 0)
        result = groups;
    return result;
}

QDR::Result Batch::Read(uint32_t, BE::DataReader& reader)
{
    BE::SerializeableValue<uint32_t> version(0);
    reader.ReadValue(K("BatchVersion"), version);
    // Only an exact match is read. Any other version leaves the queue as it is, and the result is
    // still 0, so a caller cannot tell this case from the return value.
    if (version.GetValue() != kVersion)
        return 0;
    BE::SerializeableValue<uint32_t> language(0);
    reader.ReadValue(K("Language"), language);

    QDR::CriticalSectionLock lock(mLock);
    // Groups are appended to those already listed, and no insert message is posted for them.
    reader.ReadItems(K("Groups"), [this](const QDR::InterfaceRef<QDR::QDRUnknown>& object) {
        auto group = QDR::QueryInterfaceRef<BatchItemGroup>(object);
        if (!group) {
            BatchTrace("Batch::Read -- an element that is not an item group was skipped.");
            return;
        }
        mBatchItemGroups.push_back(group);
    });
    // Must come before the clean-up: the groups just read have no index from this list yet.
    Renumber(0);
    // The position advances only when nothing was removed, because a removal moves the next
    // element into the same place. With three items and no module for the second, i stays at 1 and
    // next looks at the former third.
    for (uint32_t g = 0; g < mBatchItemGroups.size();) {
        QDR::InterfaceRef<BatchItemGroup> group = mBatchItemGroups[g];
        for (uint32_t i = 0; i < group->GetBatchItemCount();) {
            IBatchItemRef item = group->GetBatchItem(i);
            if (!item || !item->GetExporterModule())
                group->RemoveAt(int32_t(i));
            else
                ++i;
        }
        // Covers groups emptied by the loop above and those that were read empty. RemoveAt
        // renumbers the rest and posts its messages.
        if (group->GetBatchItemCount() == 0)
            RemoveAt(g);
        else
            ++g;
    }
    uint32_t reapplied = 0;
    // Only the low 16 bits are compared, so a stored 0x10409 counts as 0x0409. A stored 0 means no
    // language is known, and the presets are left alone.
    if (language.GetValue() != 0 && uint16_t(language.GetValue() & 0xFFFF) != QDR::GetLanguageID()) {
        for (const auto& group : mBatchItemGroups)
            for (const auto& item : group->GetItems()) {
                // The item gets the preset it already has, set anew because the file was written
                // under another language.
                item->SetPreset(item->GetPreset(), true);
                ++reapplied;
            }
    }
    sPresetsReapplied = reapplied;
    return 0;
}

namespace testing {
uint32_t PresetsReappliedByLastRead() { return sPresetsReapplied.load(); }
bool IsQueueBuilt() { return Instance::IsBuilt(); }
} // namespace testing

} // namespace QVTBatch
