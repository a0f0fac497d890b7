// Preset files, the file-based handler, its worker requests and the
// handler's process-wide state (worker queue, preset database, station).
#include "transcodecore/FileBasedPresetHandler.h"

#include <mutex>

#include "BE/XMLFile.h"
#include "EngineTrace.h"
#include "PresetReading.h"
#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"
#include "QDR/ThreadedWorkQueue.h"
#include "appground/DamagedFile.h"
#include "qelcore/FileSupport.h"
#include "qelcore/Localizer.h"
#include "writerhost/ExporterParams.h"

namespace TranscodeCore {

using zereviz::UTF16String;
using zereviz::filesupport::Dir;
using zereviz::filesupport::File;

const UTF16String& FileBasedPresetHandler::kPresetFileExtensionOnly = TranscodeCore::kPresetFileExtensionOnly;
const UTF16String& FileBasedPresetHandler::kPresetFileExtension = TranscodeCore::kPresetFileExtension;

namespace {

std::atomic<uint64_t> sReadCount{0};

// The handler's process-wide state. The guard only keeps the references
// whole when handlers are made on several threads at once.
std::mutex sStateMutex;
QDR::InterfaceRef<QDR::ThreadedWorkQueue> sWorkerQueue;
IPresetDbRef sPresetDb;

IPresetDbRef PresetDbAccessor()
{
    std::lock_guard<std::mutex> lock(sStateMutex);
    if (!sPresetDb)
        sPresetDb = GetPresetDb();
    return sPresetDb;
}

QDR::InterfaceRef<QDR::ThreadedWorkQueue> WorkerQueueAccessor()
{
    std::lock_guard<std::mutex> lock(sStateMutex);
    if (!sWorkerQueue) {
        sWorkerQueue = QDR::ThreadedWorkQueue::Create();
        if (sWorkerQueue &&
            sWorkerQueue->Initialize(kWorkerQueuePriority, 0, kWorkerQueueName, kWorkerQueueShortName) < 0)
            detail::EngineTrace("Static Worker Queue creation failed for FileBasedPresetHandler.");
    }
    return sWorkerQueue;
}

// One caching request for the worker queue.
class FileBasedPresetHandlerWorker final
    : public QDR::ObjectImpl<FileBasedPresetHandlerWorker, QDR::IThreadedQueueRequest> {
public:
    FileBasedPresetHandlerWorker(FolderList folders, PresetType type, bool includeSubfolders, IPresetDbRef db)
        : mFolders(std::move(folders)), mType(type), mIncludeSubfolders(includeSubfolders), mDb(std::move(db))
    {
    }

    void* QueryOtherInterface(const QDR::IID& iid)
    {
        return iid == kIID_FileBasedPresetHandlerWorker ? static_cast<QDR::IThreadedQueueRequest*>(this) : nullptr;
    }

    void Run() override
    {
        for (const UTF16String& folder : mFolders) {
            if (!mDb)
                throw QDR::NullInterfaceException();
            mDb->AddPresetsFromFolderToDb(folder, mIncludeSubfolders, mType);
        }
    }

private:
    FolderList mFolders;
    PresetType mType;
    bool mIncludeSubfolders;
    IPresetDbRef mDb;
};

void QueueCaching(FolderList folders, PresetType type, bool includeSubfolders)
{
    QDR::InterfaceRef<QDR::IThreadedQueueRequest> worker(
        new FileBasedPresetHandlerWorker(std::move(folders), type, includeSubfolders, PresetDbAccessor()));
    QDR::InterfaceRef<QDR::ThreadedWorkQueue> queue = WorkerQueueAccessor();
    if (!worker || !queue)
        throw QDR::NullInterfaceException();
    queue->QueueRequest(worker);
}

File PlaceholderFile() { return File(Dir::PrefDir(), UTF16String(kPlaceholderPresetTitle) + kPresetFileExtension); }

} // namespace

// ---- preset files ------------------------------------------------------------------------

QDR::Result FileBasedPresetHandler::WritePresetToFile(const IPresetRef& preset, const UTF16String& path)
{
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    if (!writer)
        throw QDR::NullInterfaceException();
    auto serializeable = QDR::QueryInterfaceRef<BE::ISerializeable>(preset);
    if (!serializeable)
        throw QDR::NullInterfaceException();
    serializeable->Write(*writer->GetDataWriter());
    return writer->WriteToFile(path);
}

namespace {

IPresetRef ReadPresetFile(const UTF16String& path, QDR::Result& read)
{
    read = 0;
    if (path.empty())
        return {};
    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    if (!reader)
        throw QDR::NullInterfaceException();
    // A preset file nests parameter containers and parameters, nothing else.
    reader->SetAllowedClasses(Zq::GetExporterParamClassIDs());
    sReadCount.fetch_add(1, std::memory_order_relaxed);
    read = reader->ReadFromFile(path);
    if (read < 0)
        return {};
    auto preset = QDR::CreateClassInstanceRef<IPreset>(kQVTPresetClassID);
    auto serializeable = QDR::QueryInterfaceRef<BE::ISerializeable>(preset);
    if (!preset || !serializeable)
        throw QDR::NullInterfaceException();
    serializeable->Read(serializeable->GetVersion(), *reader->GetDataReader());
    return preset;
}

} // namespace

IPresetRef FileBasedPresetHandler::ReadPresetFromFile(const UTF16String& path)
{
    QDR::Result read = 0;
    return ReadPresetFile(path, read);
}

namespace detail {

// A preset file that cannot be read is skipped and kept aside under another
// name, so the lists stop offering it and the log says which file it was.
IPresetRef ReadPresetForListing(const UTF16String& path)
{
    UTF16String reason;
    try {
        QDR::Result read = 0;
        IPresetRef preset = ReadPresetFile(path, read);
        if (preset || read >= 0 || !zereviz::filesupport::File(path).Exists())
            return preset;
        reason = QVT::foundation::DescribeXMLReadFailure(read);
    } catch (const BE::exSerializeableTypeMismatch& e) {
        EngineTrace("Skipping preset file with a value of the wrong kind under \"" + e.GetKey().ToStdString() +
                    "\": " + zereviz::utility::UTF16to8(path));
        reason = u"a value of the wrong kind under \"" + zereviz::utility::UTF8to16(e.GetKey().ToStdString()) + u"\"";
    } catch (const BE::exIncomingObjectVersionTooOld&) {
        EngineTrace("Skipping preset file holding an object too old to read: " + zereviz::utility::UTF16to8(path));
        reason = u"it holds an object too old to read";
    } catch (const BE::exMapInsertionFailure&) {
        EngineTrace("Skipping preset file holding a damaged list: " + zereviz::utility::UTF16to8(path));
        reason = u"it holds a damaged list";
    }
    QVT::foundation::KeepDamagedFile(path, reason);
    return {};
}

bool ListingPresetIterator::Visit(const UTF16String&, uint32_t, uint32_t, const UTF16String& filePath,
                                  const UTF16String&)
{
    if (IPresetRef preset = ReadPresetForListing(filePath)) {
        if (auto priv = QDR::QueryInterfaceRef<IPresetPrivate>(preset))
            priv->SetPresetFilePath(filePath);
        mResult.push_back(preset);
    }
    return true;
}

} // namespace detail

// ---- the handler --------------------------------------------------------------------------

FileBasedPresetHandler::PresetEnumerator::~PresetEnumerator() = default;
bool FileBasedPresetHandler::PresetEnumerator::Accept(const IPresetRef&) { return true; }

FileBasedPresetHandler::FileBasedPresetHandler(const UTF16String& userFolder)
    : mUserFolder(userFolder), mStation(kFileBasePresetHandlerWorkerStation)
{
    const Dir folder(mUserFolder);
    if (!folder.Exists())
        folder.Create();
    // A folder the database holds is watched, and dropped from it when it
    // changes: only then is it read again.
    IPresetDbRef db = PresetDbAccessor();
    if (!db || !db->IsFolderCached(folder.FullPath()))
        QueueCaching({folder.FullPath()}, kPresetType_User, false);
}

FileBasedPresetHandler::~FileBasedPresetHandler() = default;

bool FileBasedPresetHandler::AllowUserPreset(IPresetRef) { return true; }
bool FileBasedPresetHandler::AllowSystemPreset(IPresetRef) { return true; }

QDR::Result FileBasedPresetHandler::SaveAsUserPreset(IPresetRef preset, const UTF16String& name,
                                                     const UTF16String& comments, bool overwrite)
{
    QDR::Result result = kResultUserPresetExists;
    // A name is a file name in the user folder and nothing else: no
    // separator of either platform, no NUL, and the file's folder must be
    // the user folder. Refused before the preset is touched.
    if (name.find_first_of(std::u16string_view(u"/\\\0", 3)) != UTF16String::npos)
        return kResultUserPresetNameRefused;
    const Dir userDir(mUserFolder);
    const File target(userDir, name + kPresetFileExtension);
    if (!(target.Parent() == userDir))
        return kResultUserPresetNameRefused;

    auto own = QDR::QueryInterfaceRef<IPresetClass>(preset);
    if (!own)
        throw QDR::NullInterfaceException();
    preset->SetPresetName(name);
    preset->SetPresetComments(comments);
    if (!target.Exists() || overwrite)
        result = WritePresetToFile(preset, target.FullPath());
    return result;
}

QDR::Result FileBasedPresetHandler::DeleteUserPreset(IPresetRef preset)
{
    auto priv = QDR::QueryInterfaceRef<IPresetPrivate>(preset);
    if (!priv)
        throw QDR::NullInterfaceException();
    const UTF16String path = priv->GetPresetFilePath();
    QDR::Result result = kResultUserPresetNotDeleted;
    const UTF16String idText = preset->GetPresetID().AsString();
    if (path.empty())
        return result;
    const File file(path);
    if (file.Parent() == Dir(mUserFolder) && file.Exists()) {
        file.Delete();
        IPresetDbRef db = PresetDbAccessor();
        if (!db)
            throw QDR::NullInterfaceException();
        result = db->RemovePresetFromDb(idText);
    }
    return result;
}

IPresetRef FileBasedPresetHandler::GetPlaceHolderPreset() { return ReadPresetFromFile(PlaceholderFile().FullPath()); }

QDR::Result FileBasedPresetHandler::SavePlaceHolderPreset(IPresetRef preset)
{
    auto own = QDR::QueryInterfaceRef<IPresetClass>(preset);
    if (!own)
        throw QDR::NullInterfaceException();
    const UTF16String custom = zereviz::config::Localize(kPlaceholderPresetNameKey);
    preset->SetPresetName(custom);
    if (preset->GetPresetComments().empty())
        preset->SetPresetComments(custom);
    return WritePresetToFile(preset, PlaceholderFile().FullPath());
}

// ---- process-wide state ---------------------------------------------------------------------

void FileBasedPresetHandler::Initialize()
{
    if (!QDR::StationRegistry::IsRegistered(kFileBasePresetHandlerWorkerStation))
        QDR::StationRegistry::RegisterStation(kFileBasePresetHandlerWorkerStation);
    IPresetDbRef db = GetPresetDb();
    QDR::InterfaceRef<QDR::ThreadedWorkQueue> queue = QDR::ThreadedWorkQueue::Create();
    // Started here, so the caching requests of the handlers made later run.
    if (queue && queue->Initialize(kWorkerQueuePriority, 0, kWorkerQueueName, kWorkerQueueShortName) < 0)
        detail::EngineTrace("Static Worker Queue creation failed for FileBasedPresetHandler.");
    {
        std::lock_guard<std::mutex> lock(sStateMutex);
        sPresetDb = db;
        sWorkerQueue = queue;
    }
    if (!db)
        throw QDR::NullInterfaceException();
    db->StartMonitoring();
}

void FileBasedPresetHandler::Terminate()
{
    QDR::StationRegistry::DisposeStation(kFileBasePresetHandlerWorkerStation);
    QDR::InterfaceRef<QDR::ThreadedWorkQueue> queue;
    IPresetDbRef db;
    {
        std::lock_guard<std::mutex> lock(sStateMutex);
        db = std::move(sPresetDb);
        queue = std::move(sWorkerQueue);
    }
    db = nullptr;
    if (!queue)
        throw QDR::NullInterfaceException();
    queue->Stop();
}

std::unique_ptr<AbstractPresetHandler> FileBasedPresetHandlerFactory::GetPresetHandler()
{
    return std::make_unique<FileBasedPresetHandler>(mUserFolder);
}

void FileBasedPresetHandler::SetSystemPresetsFolder(const FolderList& folders, bool includeSubfolders)
{
    detail::EngineTrace("FileBasedPresetHandler::SetSystemPresetsFolder called with " + std::to_string(folders.size()) +
                        " Folders");
    if (IsPresetDbEnabled())
        QueueCaching(folders, kPresetType_System, includeSubfolders);
}

namespace testing {
uint64_t PresetFileReadCount() { return sReadCount.load(std::memory_order_relaxed); }
} // namespace testing

} // namespace TranscodeCore
