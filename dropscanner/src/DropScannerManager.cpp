// The watch-folder list and the library's start-up: one manager per
// process in static storage, its list of folders, the directory-change
// walk and the list file.
#include "dropscanner/DropScannerManager.h"

#include "BE/XMLFile.h"
#include "Kvx/DirectoryChangeMonitor.h"
#include "appground/DamagedFile.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/PathUtils.h"
#include "QDR/StaticSingleton.h"
#include "dropscanner/DropScannerMessages.h"
#include "qelcore/SafeSave.h"
#include "transcodecore/EngineConstants.h"
#include "writerhost/ExporterParams.h"
#include "batch/QueueFileValues.h"

namespace QVT::QVTDropScanner {

namespace {

using QVTBatch::queuefile::K;

// The module lock, made on first use: it guards only the making and
// destroying of the one manager.
QDR::CriticalSection& ModuleLock()
{
    // Held by pointer and not deleted here, so the lock still exists if the manager is released
    // during static destruction. The local static makes the first use from several threads
    // construct a single lock.
    static QDR::CriticalSection* sLock = new QDR::CriticalSection;
    return *sLock;
}

using Instance = QDR::StaticSingleton<DropScannerManager, &ModuleLock>;

// Hands back a counted reference of its own, so a caller that keeps the result holds the folder
// even if the list changes. A null entry throws instead of being dereferenced.
QDR::InterfaceRef<DropScanner> Checked(const QDR::InterfaceRef<DropScanner>& entry)
{
    if (!entry)
        throw QDR::NullInterfaceException();
    return entry;
}

} // namespace

// ---- module -----------------------------------------------------------------------------------

void Initialize()
{
    // Creating this class through the factory runs DropScannerManager::Create, which hands out the
    // shared instance. Asking for the class twice while it is held therefore gives the same
    // object.
    QDR::ClassFactory::RegisterQDRClass(kDropScannerManagerClassID, "kDropScannerManagerClassID", "DropScannerManager",
                                        &DropScannerManager::Create, &QDR::QDRGetClassCategories);
    QDR::ClassFactory::RegisterQDRClass(kDropScannerClassID, "kDropScannerClassID", "DropScanner", &DropScanner::Create,
                                        &QDR::QDRGetClassCategories);
}

// The registrations made by Initialize stay in place, so both classes can still be created after
// this call.
void Terminate() {}

// ---- object -----------------------------------------------------------------------------------

void DropScannerManager::Create(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    IDropScannerManagerRef manager = Instance::Get<IDropScannerManager>();
    // The cast goes through IDropScannerManager, the same base QueryInterface uses for QDRUnknown,
    // so both routes give one identity pointer.
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<IDropScannerManager*>(manager.Get_NoThrow()));
    if (!out)
        throw QDR::InterfaceNotFoundException();
}

std::vector<QDR::CLSID> DropScannerManager::AllowedClasses()
{
    // The folders, their presets and what a preset file may nest.
    std::vector<QDR::CLSID> classes{kDropScannerClassID, TranscodeCore::kQVTPresetClassID};
    for (const QDR::CLSID& id : Zq::GetExporterParamClassIDs())
        classes.push_back(id);
    return classes;
}

// The manager owns a station of its own for insert and remove messages; directory changes arrive
// on the separate shared station it joins below.
DropScannerManager::DropScannerManager() : mStationID(QDR::StationRegistry::RegisterUniqueStation())
{
    QDR::StationUtils::AddListener(QDR::kStation_DirectoryChange, static_cast<QDR::Listener*>(this));
}

DropScannerManager::~DropScannerManager()
{
    // Leaving the shared station comes first, so no directory change can walk the list while it is
    // being torn down. The folders cleared afterwards send no remove messages.
    QDR::StationUtils::RemoveListener(QDR::kStation_DirectoryChange, static_cast<QDR::Listener*>(this));
    QDR::StationRegistry::DisposeStation(mStationID);
    mDropScanners.clear();
}

// The count lives in the singleton holder, not in the object. When the last reference goes the
// manager is destroyed with its list, and the next Create starts with an empty one.
uint32_t DropScannerManager::AddRef() { return Instance::AddRef(); }
uint32_t DropScannerManager::Release() { return Instance::Release(); }

QDR::Result DropScannerManager::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return kResultNotSupported;
    // Each interface needs the pointer to its own base, since the bases may sit at different
    // addresses. The implementation ID yields the ISerializeable pointer, so a caller must cast
    // back from that type.
    if (iid == BE::ISerializeable::kIID || iid == kIID_DropScannerManagerImpl)
        *out = static_cast<BE::ISerializeable*>(this);
    else if (iid == IDropScannerManager::kIID || iid == QDR::QDRUnknown::kIID)
        *out = static_cast<IDropScannerManager*>(this);
    else {
        *out = nullptr;
        return kResultNotSupported;
    }
    // A successful answer carries a reference the caller must release; the refused branch above
    // sets null and takes none.
    AddRef();
    return QDR::kSuccess;
}

uint32_t DropScannerManager::GetVersion() { return kVersion; }
QDR::CLSID DropScannerManager::GetClassID() { return kDropScannerManagerClassID; }
QDR::ImmutableString DropScannerManager::GetClassName()
{
    return QDR::ImmutableString::CreateDynamic("DropScannerManager");
}
IDropScannerManagerRef DropScannerManager::GetSelf()
{
    return IDropScannerManagerRef(static_cast<IDropScannerManager*>(this));
}

// ---- list -------------------------------------------------------------------------------------

QDR::Result DropScannerManager::InsertDropScanner(const UTF16String& folderPath, Zq::IExporterModuleRef exporterModule,
                                                  TranscodeCore::IPresetRef preset)
{
    QDR::InterfaceRef<DropScanner> folder(new DropScanner);
    if (!folder)
        throw QDR::NullInterfaceException();
    // Nothing is in the list yet, so an exception from here on up to the push leaves the list as
    // it was. The path is not compared with existing entries: one folder may be inserted twice and
    // gets two IDs.
    folder->Initialize(folderPath, std::move(exporterModule), std::move(preset));
    folder->SetDropScannerID(zereviz::utility::Guid::CreateUnique());
    // The size before the push is the new entry's index: with two folders present, the third gets
    // 2.
    const uint32_t index = uint32_t(mDropScanners.size());
    folder->SetPosition(index);
    mDropScanners.push_back(folder);
    // Sent after the push, so a listener can already look the folder up by this index. The name is
    // qualified because inside the class the plain one finds this method, not the message type.
    QDR::StationUtils::BroadcastMessage(mStationID, QVT::QVTDropScanner::InsertDropScanner(index));
    return 0;
}

uint32_t DropScannerManager::GetDropScannerCount() { return uint32_t(mDropScanners.size()); }

IDropScannerRef DropScannerManager::GetDropScannerByID(const zereviz::utility::Guid& id)
{
    // The first match wins, which matters once a list file has been loaded twice and IDs repeat.
    for (const auto& entry : mDropScanners)
        if (Checked(entry)->GetDropScannerID() == id)
            return entry->GetSelf();
    return {};
}

IDropScannerRef DropScannerManager::GetDropScanner(uint32_t index)
{
    // A null entry gives an empty answer here, unlike the look-up by ID, which throws when it
    // meets one.
    if (index >= mDropScanners.size() || !mDropScanners[index])
        return {};
    return mDropScanners[index]->GetSelf();
}

QVTBatch::IBatchItemGroupRef DropScannerManager::GetDropScannerItemGroup(uint32_t folderIndex, uint32_t groupIndex)
{
    if (folderIndex >= mDropScanners.size())
        return {};
    // The local reference keeps the folder alive between the group count check and the fetch.
    const auto folder = Checked(mDropScanners[folderIndex]);
    if (groupIndex >= folder->GetBatchItemGroupCount())
        return {};
    return folder->GetBatchItemGroup(groupIndex);
}

QDR::Result DropScannerManager::RemoveDropScanner(uint32_t index)
{
    if (index >= mDropScanners.size())
        return kResultDropScannerIndexOutOfRange;
    // Monitoring is stopped explicitly because erasing only drops the list's reference; a caller
    // still holding the folder would keep it alive.
    Checked(mDropScanners[index])->StopMonitoring();
    mDropScanners.erase(mDropScanners.begin() + index);
    // Positions must match indexes again before the message goes out. Removing 1 from a list of
    // three moves the former entry 2 to position 1, and the message carries 1, the index it had
    // before the removal.
    for (size_t i = index; i < mDropScanners.size(); ++i)
        Checked(mDropScanners[i])->SetPosition(uint32_t(i));
    QDR::StationUtils::BroadcastMessage(mStationID, QVT::QVTDropScanner::RemoveDropScanner(index));
    return 0;
}

QDR::Result DropScannerManager::RemoveDropScannerByID(const zereviz::utility::Guid& id)
{
    // Returns straight after the first match, so the loop does not go on over a shortened list and
    // a second entry with the same ID stays. An unknown ID changes nothing, sends nothing and
    // still answers 0.
    for (size_t i = 0; i < mDropScanners.size(); ++i)
        if (Checked(mDropScanners[i])->GetDropScannerID() == id)
            return RemoveDropScanner(uint32_t(i));
    return 0;
}

void DropScannerManager::AddListener(QDR::Listener* listener) { QDR::StationUtils::AddListener(mStationID, listener); }

void DropScannerManager::RemoveListener(QDR::Listener* listener)
{
    QDR::StationUtils::RemoveListener(mStationID, listener);
}

// The monitor posts its message on the UI thread, where the list lives, so
// the walk needs no lock.
void DropScannerManager::HandleMessage(const QDR::Message& message)
{
    // This check must stay ahead of the static_cast below, which does not verify the message type
    // itself.
    if (!Kvx::DirectoryChangedMessage::Matches(message))
        return;
    const UTF16String path =
        QDR::PathUtils::Win::StripUNC(static_cast<const Kvx::DirectoryChangedMessage&>(message).GetDirectoryPath());
    // The comparison is exact, including letter case, and the walk does not stop at a match, so
    // two entries on one path both start. It holds iterators into the list, so nothing reached
    // from StartScanning may insert or remove folders.
    for (const auto& entry : mDropScanners)
        if (Checked(entry)->GetDropScannerName() == path)
            entry->StartScanning(true);
}

// ---- list file --------------------------------------------------------------------------------

QDR::Result DropScannerManager::Write(BE::DataWriter& writer)
{
    // An empty list writes no DropScanners item at all.
    if (mDropScanners.empty())
        return 0;
    return writer.WriteItems(K("DropScanners"), [this](BE::DataWriter& list) {
        QDR::Result result = QDR::kSuccess;
        uint32_t index = 0;
        // A failing entry does not end the loop. The first failure is the one kept: results of 0,
        // -5 and -7 return -5. A null entry is passed on as an empty object and still uses up an
        // index.
        for (const auto& entry : mDropScanners) {
            QDR::InterfaceRef<BE::ISerializeable> object;
            if (entry)
                object = QDR::InterfaceRef<BE::ISerializeable>(static_cast<BE::ISerializeable*>(entry.Get()));
            const QDR::Result one = list.WriteItem(K("DropScanner"), index++, object);
            if (result >= 0 && one < 0)
                result = one;
        }
        return result;
    });
}

QDR::Result DropScannerManager::Read(uint32_t, BE::DataReader& reader)
{
    return reader.ReadItems(K("DropScanners"), [this](const QDR::InterfaceRef<QDR::QDRUnknown>& object) {
        // Appends to what is already there, so loading one file twice doubles its entries. The ID
        // and position stay as the object brought them, and no insert message is sent.
        mDropScanners.push_back(QDR::QueryInterfaceRef<DropScanner>(object.Get_NoThrow()));
    });
}

void DropScannerManager::LoadFromFile(const UTF16String& path)
{
    // No path or no file, as on a first run, leaves the list untouched and is not an error.
    if (path.empty() || !QDR::PathUtils::ExistsOnDisk(path))
        return;
    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    if (!reader)
        throw QDR::NullInterfaceException();
    // Must be set before the read, because classes are checked against it while the file is
    // parsed.
    reader->SetAllowedClasses(AllowedClasses());
    // A file that is refused adds nothing; it is kept aside, since the list
    // is saved over it at the end.
    const QDR::Result read = reader->ReadFromFile(path);
    if (read < 0) {
        QVT::foundation::KeepDamagedFile(path, QVT::foundation::DescribeXMLReadFailure(read));
        return;
    }
    auto data = reader->GetDataReader();
    if (!data)
        return;
    // Reached only after the whole file was accepted, so a refused file cannot leave part of its
    // folders in the list.
    Read(GetVersion(), *data);
}

int32_t DropScannerManager::SaveToFile(const UTF16String& path)
{
    // An empty path means there is nowhere to save, and counts as success.
    if (path.empty())
        return 0;
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    if (!writer)
        throw QDR::NullInterfaceException();
    auto data = writer->GetDataWriter();
    if (!data)
        throw QDR::NullInterfaceException();
    Write(*data);
    // The old list is replaced only by one written whole.
    zereviz::filesupport::SafeSave save{zereviz::filesupport::File(path)};
    // Writes to the temporary file; returning on failure before Commit leaves the previous list in
    // place.
    const QDR::Result result = writer->WriteToFile(save.GetTempFile());
    if (result < 0)
        return result;
    // Commit reports failure by throwing, and callers expect a result code, so a file exception
    // becomes a negative one. Other exception types pass through.
    try {
        save.Commit();
    } catch (const zereviz::filesupport::file_exception&) {
        return kResultDropScannerListNotSaved;
    }
    return result;
}

} // namespace QVT::QVTDropScanner
