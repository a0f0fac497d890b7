// The watch folder: its fields, settings and messages, its place in the
// list file, the directory monitor's start and stop, the scan passes on its
// own executor and the move of finished sources.
#include "dropscanner/DropScanner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "Kvx/DirectoryChangeMonitor.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/File.h"
#include "QDR/PathUtils.h"
#include "QDR/UILoop.h"
#include "appground/LogFile.h"
#include "appground/UniqueName.h"
#include "batch/BatchFactory.h"
#include "batch/HostConfig.h"
#include "batch/QueueFileValues.h"
#include "dropscanner/DropScannerMessages.h"
#include "qelcore/Debug.h"
#include "qelcore/FileSupport.h"
#include "qelcore/Localizer.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/EngineConstants.h"

namespace QVT::QVTDropScanner {

namespace {

namespace threads = zereviz::threads;
namespace fs = zereviz::filesupport;
using UniqueName = QVT::foundation::AppUtils::PathUtils::UniqueName;

using namespace QVTBatch::queuefile;

// An empty path adds nothing to the line, so callers without a file pass just the text.
void Trace(std::string_view text, const UTF16String& path = {})
{
    // Asked first, so that with tracing off no line is built and no path converted, which matters
    // in a scan that traces several times for each file.
    if (!zereviz::debug::TraceEnabled(kTraceCategory, kTraceLevel))
        return;
    std::string line(text);
    line += zereviz::utility::UTF16to8(path);
    zereviz::debug::Trace(zereviz::debug::FormatTraceLine(kTraceCategory, kTraceLevel, line));
}

// Keeps the list in ascending order without duplicates. Contains, and the lower_bound in
// MoveFinishedSource, search by halves and would miss entries if a path were simply appended.
void InsertSorted(std::vector<UTF16String>& list, const UTF16String& path)
{
    auto at = std::lower_bound(list.begin(), list.end(), path);
    if (at == list.end() || *at != path)
        list.insert(at, path);
}

bool Contains(const std::vector<UTF16String>& list, const UTF16String& path)
{
    return std::binary_search(list.begin(), list.end(), path);
}

// Guards the factory below, which a test may replace on one thread while a folder is being
// constructed on another.
std::mutex sFactoryMutex;
// A static inside a function is built at its first use, so a folder made during static
// initialisation still finds it constructed.
ExecutorFactory& Factory()
{
    static ExecutorFactory sFactory;
    return sFactory;
}

threads::AsyncExecutorPtr MakeExecutor()
{
    // The factory is copied under the lock and called after it is released; a factory that itself
    // calls SetExecutorFactory would otherwise wait on a mutex its own thread holds.
    ExecutorFactory factory;
    {
        std::lock_guard lock(sFactoryMutex);
        factory = Factory();
    }
    const UTF16String name = u"DropScanner Callback Executor";
    constexpr int kPriority = 3;
    // An empty std::function means no replacement was set; calling it would throw
    // std::bad_function_call.
    if (factory)
        return factory(name, kPriority);
    return threads::CreateAsyncEventLoopExecutor(name, kPriority);
}

QDR::InterfaceRef<QVTBatch::IBatchFactory> CreateBatchFactory()
{
    return QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
}

// The listing of the folder itself: its files, not those of its subfolders.
std::vector<UTF16String> ListFiles(const UTF16String& folder)
{
    std::vector<UTF16String> files;
    fs::Dir dir(folder);
    for (auto it = dir.BeginFiles(false); it != dir.EndFiles(); ++it)
        files.push_back(it->FullPath());
    return files;
}

} // namespace

namespace testing {
ExecutorFactory SetExecutorFactory(ExecutorFactory factory)
{
    std::lock_guard lock(sFactoryMutex);
    // Handing back the old factory lets a test put it in place again when it ends.
    return std::exchange(Factory(), std::move(factory));
}
} // namespace testing

void DropScannerTrace(std::string_view text) { Trace(text); }

// ---- object -----------------------------------------------------------------------------------

void DropScanner::Create(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    // The count starts at 0 and Release deletes at 0, so the new object goes straight into a
    // reference. The cast through IDropScanner gives the same pointer that QueryInterface answers
    // for QDRUnknown.
    QDR::InterfaceRef<DropScanner> folder(new DropScanner);
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<IDropScanner*>(folder.Get()));
    if (!out)
        throw QDR::InterfaceNotFoundException();
}

// A new folder has a station and an executor but watches nothing and hears no encoder; Initialize,
// or SetStatus(0) for a folder read from the list, starts it.
DropScanner::DropScanner() : mStationID(QDR::StationRegistry::RegisterUniqueStation()), mExecutor(MakeExecutor()) {}

// A scheduled scan holds a reference to the folder, so this cannot run while one is still waiting
// on the executor.
DropScanner::~DropScanner()
{
    // No completion may reach a folder that is going, whatever thread drops it.
    if (mBatchEncoder)
        mBatchEncoder->RemoveListener(this);
    mExecutor.reset();
    QDR::StationRegistry::DisposeStation(mStationID);
}

uint32_t DropScanner::AddRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t DropScanner::Release()
{
    // The acquire-release order makes everything other threads did to the folder before dropping
    // their references visible to the thread that deletes it. With two references the first call
    // gets 2 back and leaves 1, the second gets 1 back and leaves 0.
    const uint32_t left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    // Answers the local copy, since the object may be gone by now and no member can be read.
    return left;
}

// The class has several bases, so each ID needs its own cast: the pointers can differ in address,
// and a caller must get the one for the interface asked for. An unknown ID clears the caller's
// pointer; a null out is refused before anything is written.
QDR::Result DropScanner::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return kResultNotSupported;
    if (iid == BE::ISerializeable::kIID || iid == kIID_DropScannerImpl)
        *out = static_cast<BE::ISerializeable*>(this);
    else if (iid == IDropScanner::kIID || iid == QDR::QDRUnknown::kIID)
        *out = static_cast<IDropScanner*>(this);
    else {
        *out = nullptr;
        return kResultNotSupported;
    }
    // The caller receives a counted reference and owes one Release.
    AddRef();
    return QDR::kSuccess;
}

uint32_t DropScanner::GetVersion() { return kVersion; }
QDR::CLSID DropScanner::GetClassID() { return kDropScannerClassID; }
QDR::ImmutableString DropScanner::GetClassName() { return QDR::ImmutableString::CreateDynamic("DropScanner"); }
IDropScannerRef DropScanner::GetSelf() { return IDropScannerRef(static_cast<IDropScanner*>(this)); }

// ---- monitoring -------------------------------------------------------------------------------

void DropScanner::StartMonitor()
{
    // Initialize and SetStatus(0) both come here, so a second start must not register the
    // directory twice, as StopMonitor takes back just one watch.
    if (mMonitoring)
        return;
    const UTF16String path = QDR::PathUtils::ToNormalizedPath(mFolderPath);
    // A negative answer leaves mMonitoring false, so StopMonitor has nothing to undo and the next
    // SetStatus(0) tries again.
    mMonitoring = Kvx::DirectoryChangeMonitor::MonitorDirectory(path) >= 0;
}

void DropScanner::StopMonitor()
{
    if (!mMonitoring)
        return;
    // The path is normalised exactly as in StartMonitor, so that the monitor is given the same
    // directory it was told to watch. mFolderPath therefore must not change while mMonitoring is
    // true.
    Kvx::DirectoryChangeMonitor::StopMonitoringDirectory(QDR::PathUtils::ToNormalizedPath(mFolderPath));
    mMonitoring = false;
}

bool DropScanner::IsMonitoring() { return mMonitoring; }

void DropScanner::JoinBatchEncoder()
{
    // The member doubles as the mark of having joined; a second AddListener could bring each
    // completion twice.
    if (mBatchEncoder)
        return;
    auto factory = CreateBatchFactory();
    if (!factory)
        throw QDR::NullInterfaceException();
    QVTBatch::IBatchRef queue = factory->GetBatch();
    QVTBatch::IBatchEncoderRef encoder = factory->GetBatchEncoder(queue);
    if (!encoder)
        throw QDR::NullInterfaceException();
    // Set only once both the factory and the encoder are there, so a throw above leaves the folder
    // unjoined and a later call starts afresh.
    mBatchEncoder = encoder;
    mBatchEncoder->AddListener(this);
}

// The order counts: the path comes before the monitor that watches it, the exporter before the
// presets that are looked up through it, and the first scan last, when everything an item needs is
// in place.
void DropScanner::Initialize(const UTF16String& path, Zq::IExporterModuleRef exporterModule,
                             TranscodeCore::IPresetRef preset)
{
    mFolderPath = path;
    StartMonitor();
    {
        // The scan reads the exporter and the preset under this lock when it makes items, so both
        // are replaced together.
        QDR::CriticalSectionLock lock(mListLock);
        mExporterModule = std::move(exporterModule);
        mPreset = preset;
    }
    // Starting from 0, the StartScanning(true) below brings the count to 1, which is one owed
    // cycle.
    mScanCount = 0;
    JoinBatchEncoder();
    // With no preset given, the first system preset is taken, or the first user preset if there
    // are no system ones. If both lists are empty the folder goes on with a null preset.
    if (!preset) {
        TranscodeCore::PresetList presets = GetSystemPresets();
        if (presets.empty())
            presets = GetUserPresets();
        if (!presets.empty())
            SetPreset(presets.front());
    }
    StartScanning(true);
}

// Ends the folder for good: mStopped is not cleared again, and ScanFolder returns at once when it
// is set. Pausing is SetStatus(1), which leaves the encoder connected.
void DropScanner::StopMonitoring()
{
    StopMonitor();
    // A folder restored from the list that was never started has no
    // encoder to leave; it stops all the same, so its removal completes.
    if (mBatchEncoder)
        mBatchEncoder->RemoveListener(this);
    // A scan still waiting to start holds the folder (and through it the
    // encoder); a removed folder scans nothing more.
    if (mExecutor)
        mExecutor->CancelPendingCalls();
    mStopped = true;
}

// 0 starts or resumes the folder and owes a new scan cycle, so files that arrived during a pause
// are found without a change notice. 1 takes away the directory watch, but a scan already waiting
// still runs. Any other value is just stored and broadcast.
void DropScanner::SetStatus(int32_t status)
{
    mStatus = status;
    if (status == 0) {
        JoinBatchEncoder();
        StartMonitor();
        StartScanning(true);
    } else if (status == 1) {
        StopMonitor();
    }
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the caller's reference keeps the scanner past Schedule's
    QDR::StationUtils::BroadcastMessage(mStationID, DropScannerStatusMessage(mPosition, status));
}

int32_t DropScanner::GetStatus() { return mStatus; }

// ---- settings ---------------------------------------------------------------------------------

Zq::IExporterModuleRef DropScanner::GetExporterModule() { return mExporterModule; }

// Presets belong to an exporter, so a change of exporter also replaces the preset, by the same
// choice as in Initialize: first system, then first user, else null. Listeners hear the preset
// first, then the format name, then the preset list update; by then the preset getters already
// answer for the new exporter.
QDR::Result DropScanner::SetExporterModule(Zq::IExporterModuleRef exporterModule)
{
    const Zq::IExporterModuleRef previous = mExporterModule;
    {
        QDR::CriticalSectionLock lock(mListLock);
        mExporterModule = exporterModule;
    }
    TranscodeCore::PresetList presets = GetSystemPresets();
    if (presets.empty())
        presets = GetUserPresets();
    SetPreset(presets.empty() ? TranscodeCore::IPresetRef() : presets.front());
    if (!exporterModule)
        throw QDR::NullInterfaceException();
    QDR::StationUtils::BroadcastMessage(mStationID, FormatNameMessage(mPosition, 0, exporterModule->GetName()));
    QDR::StationUtils::BroadcastMessage(mStationID, PresetListUpdateMessage());
    return 0;
}

// The folder's path serves as its name, and the list file stores it under DropScannerName.
UTF16String DropScanner::GetDropScannerName() { return mFolderPath; }
void DropScanner::SetDropScannerID(const zereviz::utility::Guid& id) { mDropScannerID = id; }
zereviz::utility::Guid DropScanner::GetDropScannerID() { return mDropScannerID; }
const UTF16String& DropScanner::GetPresetName() { return mPresetName; }

// Changes just the stored text; SetPreset in turn leaves the name alone, so a caller who wants
// both changed calls both.
void DropScanner::SetPresetName(const UTF16String& name)
{
    mPresetName = name;
    QDR::StationUtils::BroadcastMessage(mStationID, PresetNameMessage(mPosition, 0, mPresetName));
}

TranscodeCore::IPresetRef DropScanner::GetPreset() { return mPreset; }

void DropScanner::SetPreset(TranscodeCore::IPresetRef preset)
{
    {
        // The scan reads the preset when it makes an item.
        QDR::CriticalSectionLock lock(mListLock);
        mPreset = preset;
    }
    // Sent after the lock is released, so the scan is not held up while listeners do their work.
    QDR::StationUtils::BroadcastMessage(mStationID, PresetMessage(mPosition, 0, preset));
}

void DropScanner::PostSkyloomProject()
{
    // Posted to the UI thread, unlike the settings' broadcasts.
    QDR::StationUtils::PostMessageToUIThread(mStationID, SkyloomprojectMessage(mPosition, 0), false);
}

TranscodeCore::SkyloomProject& DropScanner::GetSkyloomProject() { return mSkyloomProject; }

// This and the other preset lists are asked for through the current exporter at each call; the
// folder keeps no copy.
TranscodeCore::PresetList DropScanner::GetSystemPresets() { return QVTBatch::GetSystemPresets(mExporterModule); }
TranscodeCore::ProxyPresetList DropScanner::GetUserProxyPresets()
{
    return QVTBatch::GetUserProxyPresets(mExporterModule);
}
TranscodeCore::ProxyPresetList DropScanner::GetSystemProxyPresets()
{
    return QVTBatch::GetSystemProxyPresets(mExporterModule);
}
TranscodeCore::PresetList DropScanner::GetUserPresets() { return QVTBatch::GetUserPresets(mExporterModule); }

void DropScanner::AddListener(QDR::Listener* listener) { QDR::StationUtils::AddListener(mStationID, listener); }
void DropScanner::RemoveListener(QDR::Listener* listener) { QDR::StationUtils::RemoveListener(mStationID, listener); }

// The position goes out in the folder's messages so that a listener can tell which row is meant.
// Setting it broadcasts nothing.
void DropScanner::SetPosition(uint32_t position) { mPosition = position; }
uint32_t DropScanner::GetPosition() { return mPosition; }

QVTBatch::IBatchItemGroupRef DropScanner::GetBatchItemGroup(uint32_t index)
{
    QDR::CriticalSectionLock lock(mListLock);
    // The reference is copied while the lock is held, because the scan may add a group at any
    // moment and so move the vector's storage.
    return mBatchItemGroups[index];
}

uint32_t DropScanner::GetBatchItemGroupCount()
{
    QDR::CriticalSectionLock lock(mListLock);
    return uint32_t(mBatchItemGroups.size());
}

std::vector<UTF16String> DropScanner::GetKnownFiles()
{
    QDR::CriticalSectionLock lock(mListLock);
    // A copy, so the caller can walk it while the scan goes on changing the list.
    return mKnownFiles;
}

int32_t DropScanner::GetScanCount() { return mScanCount.load(); }

// ---- list file --------------------------------------------------------------------------------

QDR::Result DropScanner::Write(BE::DataWriter& writer)
{
    QDR::Result result = WriteV(writer, "DropScannerName", mFolderPath);
    // Keeps the first failure and goes on writing the remaining fields. If one field answers -5
    // and a later one -7, the result stays -5.
    auto keep = [&result](QDR::Result r) {
        if (result >= 0 && r < 0)
            result = r;
    };
    if (!mExporterModule)
        throw QDR::NullInterfaceException();
    // The exporter itself is not written, just the two codes by which Read finds it again through
    // the encoder factory.
    keep(WriteV(writer, "ExporterClassID", int32_t(mExporterModule->GetClassID())));
    keep(WriteV(writer, "ExporterFileType", int32_t(mExporterModule->GetFileType())));
    keep(WriteV(writer, "PresetName", mPresetName));
    // A folder without a preset writes no Preset entry.
    if (mPreset)
        keep(writer.WriteObject(K("Preset"), QDR::QueryInterfaceRef<BE::ISerializeable>(mPreset)));
    keep(WriteV(writer, "DropScannerID", mDropScannerID));
    keep(WriteV(writer, "DropScannerPosition", mPosition));
    // The project record holds no texts in this system.
    keep(WriteV(writer, "DropScannerSkyloomProjectID", mSkyloomProject.GetIdentifier()));
    keep(WriteV(writer, "DropScannerSkyloomProjectName", UTF16String()));
    keep(WriteV(writer, "DropScannerSkyloomProjectISOCode", UTF16String()));
    return result;
}

// Restores the settings but starts nothing: no monitor, encoder or scan until SetStatus(0). The
// version is not looked at.
QDR::Result DropScanner::Read(uint32_t, BE::DataReader& reader)
{
    ReadV(reader, "DropScannerName", mFolderPath);
    const uint32_t classID = ReadCode(reader, "ExporterClassID");
    const uint32_t fileType = ReadCode(reader, "ExporterFileType");
    auto factory = QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
    if (!factory)
        throw QDR::NullInterfaceException();
    // The file type goes first here, although the class ID comes first in the list file.
    mExporterModule = factory->FindExporterModule(fileType, classID);
    ReadV(reader, "PresetName", mPresetName);
    mPreset = QDR::QueryInterfaceRef<TranscodeCore::IPreset>(reader.ReadObject(K("Preset")));
    ReadV(reader, "DropScannerID", mDropScannerID);
    ReadV(reader, "DropScannerPosition", mPosition);
    // The three project fields are read past and discarded, so mSkyloomProject keeps the value it
    // had.
    UTF16String dropped;
    ReadV(reader, "DropScannerSkyloomProjectID", dropped);
    ReadV(reader, "DropScannerSkyloomProjectName", dropped);
    ReadV(reader, "DropScannerSkyloomProjectISOCode", dropped);
    return 0;
}

// ---- scan -------------------------------------------------------------------------------------

void DropScanner::StartScanning(bool start)
{
    int32_t owed;
    if (start) {
        owed = mScanCount.fetch_add(1) + 1;
    } else {
        owed = mScanCount.load();
        // Takes one off but does not go below 0. When another thread changed the count in between,
        // the exchange fails and reloads owed, so a cycle added meanwhile is not lost.
        while (owed > 0 && !mScanCount.compare_exchange_weak(owed, owed - 1)) {
        }
        // After a successful exchange owed still holds the count from before, so it is lowered to
        // match.
        if (owed > 0)
            --owed;
    }
    if (owed > 0)
        Schedule(false);
}

void DropScanner::Schedule(bool secondPass)
{
    // The call holds its own reference, which keeps the folder alive until the pass has run or
    // been cancelled.
    IDropScannerRef self = GetSelf();
    threads::AsyncExecutorPtr executor = mExecutor;
    // Looked at before the flag is set; otherwise the flag would stay true with no call coming to
    // clear it, and nothing could be scheduled again.
    if (!executor)
        return;
    // The cycles a notice owes are kept by the count; the waiting scan pays
    // them off in turn.
    if (mScanScheduled.exchange(true))
        return;
    // The request that already waits wins, whichever pass it is for; a later one is dropped, not
    // queued behind it.
    executor->CallAsyncDelayed(
        [self, secondPass] {
            // Cleared before the pass, because ScanFolder itself schedules the next one, for
            // settling or for the second pass. Cleared afterwards, those requests would find the
            // flag set and be dropped, and the chain would stop.
            static_cast<DropScanner*>(self.Get())->mScanScheduled.store(false);
            // An exception must not escape into the executor. The cycle it interrupts stays
            // counted, and the next StartScanning schedules a pass again.
            try {
                static_cast<DropScanner*>(self.Get())->ScanFolder(secondPass);
            } catch (const std::exception& e) {
                Trace(std::string("ScanFolder ended by an exception: ") + e.what());
            } catch (...) {
                Trace("ScanFolder ended by an exception.");
            }
        },
        kSettleDelayMs);
}

// A file counts as known if the scan took it, if it is waiting to settle, or if some group in the
// queue already has it as its source, including one added by other means. Without the last test a
// file queued by hand would be queued twice.
bool DropScanner::IsFileKnown(const UTF16String& path)
{
    {
        // ScanFolder calls this with mListLock already held, so the lock is entered twice on one
        // thread and has to allow that.
        QDR::CriticalSectionLock lock(mListLock);
        if (Contains(mKnownFiles, path) || Contains(mPendingFiles, path))
            return true;
    }
    auto factory = CreateBatchFactory();
    if (!factory)
        throw QDR::NullInterfaceException();
    QVTBatch::IBatchRef queue = factory->GetBatch();
    if (!queue)
        throw QDR::NullInterfaceException();
    const uint64_t count = queue->GetBatchItemGrCount();
    for (uint64_t g = 0; g < count; ++g) {
        QVTBatch::IBatchItemGroupRef group = queue->GetBatchItemGr(g);
        if (group && group->GetSourceName() == path)
            return true;
    }
    return false;
}

// What the last scan found, not a fresh look at the disk; before the first scan it is 0, the same
// as kFolderUsable.
int32_t DropScanner::GetFolderState() { return mFolderState.load(); }

// The first obstacle found is the one reported: the folder itself, then its Output, then its
// Source. A deleted folder, for example, fails the first stat and answers kFolderMissing with
// ENOENT.
WatchFolderCheck CheckWatchFolder(const UTF16String& folder)
{
    const std::string path = zereviz::utility::UTF16to8(folder);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {kFolderMissing, folder, errno};
    // Something other than a directory at this path counts as missing. The stat succeeded and left
    // no error, so ENOTDIR is supplied for the message.
    if (!S_ISDIR(st.st_mode))
        return {kFolderMissing, folder, ENOTDIR};
    // Its files could be read but neither the outputs nor the moved sources
    // could be put beside them.
    if (::access(path.c_str(), W_OK | X_OK) != 0)
        return {kFolderNotWritable, folder, errno};
    const fs::Dir dir(folder);
    for (const char* key : {kOutputDirNameKey, kSourceDirNameKey}) {
        const fs::Dir sub(dir, zereviz::config::Localize(key));
        const std::string at = zereviz::utility::UTF16to8(sub.FullPath());
        // Not there yet: it is made in the folder, which can be written.
        if (::lstat(at.c_str(), &st) != 0 && errno == ENOENT)
            continue;
        // lstat looks at a link itself, stat at what it leads to. A dangling link named Output
        // passes the test above as present and fails here with ENOENT: no folder could be made
        // under that name, so it is reported and not skipped.
        if (::stat(at.c_str(), &st) != 0)
            return {kFolderNotWritable, sub.FullPath(), errno};
        if (!S_ISDIR(st.st_mode))
            return {kFolderNotWritable, sub.FullPath(), ENOTDIR};
        // Putting an entry into a directory takes both write and search permission.
        if (::access(at.c_str(), W_OK | X_OK) != 0)
            return {kFolderNotWritable, sub.FullPath(), errno};
    }
    // All defaults: state 0, which is kFolderUsable, no place and no error.
    return {};
}

// Expects the same folder text that was given to CheckWatchFolder, since comparing it with the
// place at fault is what tells the folder from its subfolder.
UTF16String WatchFolderRefusal(const UTF16String& folder, const WatchFolderCheck& check)
{
    if (check.state == kFolderUsable)
        return {};
    const UTF16String why = zereviz::utility::UTF8to16(std::strerror(check.error));
    if (check.state == kFolderMissing)
        return zereviz::config::Localize(
            "$$$/QVT/DropScanner/CannotWatchMissing=The folder @0 cannot be watched: it cannot be opened (@1).",
            {folder, why});
    if (check.place == folder)
        return zereviz::config::Localize("$$$/QVT/DropScanner/CannotWatchUnwritable=The folder @0 cannot be watched: "
                                         "its outputs cannot be written in it (@1).",
                                         {folder, why});
    return zereviz::config::Localize("$$$/QVT/DropScanner/CannotWatchSubfolder=The folder @0 cannot be watched: "
                                     "its subfolder @1 cannot be made or written (@2).",
                                     {folder, check.place, why});
}

bool DropScanner::CheckFolder()
{
    const int32_t state = CheckWatchFolder(mFolderPath).state;
    // The exchange answers the former state, so just a change is told: going from 0 to 1 sends one
    // notice, and further scans that find 1 send none. The state starts at 0, so a folder usable
    // from the outset says nothing.
    if (mFolderState.exchange(state) != state) {
        IDropScannerRef self = GetSelf();
        // Position and state are copied into the notice, because both may have changed by the time
        // the UI thread runs it.
        const uint32_t position = mPosition;
        // The log and the rows live on the UI thread.
        auto tell = [self, position, state] {
            auto* folder = static_cast<DropScanner*>(self.Get());
            const char* key = state == kFolderMissing ? "$$$/QVT/DropScanner/FolderMissing=Watch folder @0 is "
                                                        "missing; nothing is added from it until it is back."
                              : state == kFolderNotWritable
                                  ? "$$$/QVT/DropScanner/FolderNotWritable=Watch folder @0 cannot be written; "
                                    "nothing is added from it until it can."
                                  : "$$$/QVT/DropScanner/FolderUsable=Watch folder @0 is watched again.";
            const UTF16String line = zereviz::config::Localize(key, {folder->mFolderPath});
            Trace(zereviz::utility::UTF16to8(line));
            if (QVT::foundation::LogFile* log = QVT::foundation::LogFile::GetInstance())
                log->WriteToLog(line, true,
                                QVT::foundation::LogFile::kEncodingLog |
                                    (state == kFolderUsable ? 0 : QVT::foundation::LogFile::kErrorLog));
            QDR::StationUtils::BroadcastMessage(folder->mStationID, DropScannerFolderMessage(position, state));
        };
        // Without a registered main thread the notice goes through the UI loop instead.
        if (auto main = threads::GetRegisteredMainThread())
            main->CallAsync(tell);
        else
            QDR::UILoop::Post(tell);
    }
    return state == kFolderUsable;
}

// One cycle is a first pass, which queues settled files, and a second pass 5000 ms later, after
// which the cycle is paid off. For a file already there at Initialize: at about 5 s its mark is
// stored, at 10 s it is unchanged and gets queued, at 15 s the second pass finds nothing new and
// the count goes from 1 to 0.
void DropScanner::ScanFolder(bool secondPass)
{
    // An unusable folder ends the pass without scheduling another or paying off the cycle; the
    // next StartScanning takes it up again.
    if (mStopped || !CheckFolder())
        return;
    Trace("DropScannerChanged");
    auto factory = CreateBatchFactory();
    {
        // Held until the items are made, so a completion handled on the UI thread cannot look at
        // mKnownFiles between a group's entry in the queue and its path's entry in the list.
        QDR::CriticalSectionLock lock(mListLock);
        const std::vector<UTF16String> listed = ListFiles(mFolderPath);
        std::erase_if(mKnownFiles, [&listed](const UTF16String& known) {
            return !std::binary_search(listed.begin(), listed.end(), known);
        });

        // Files waiting from an earlier pass count as known here and simply stay in mPendingFiles.
        for (const UTF16String& path : ListFiles(mFolderPath))
            if (!IsFileKnown(path))
                InsertSorted(mPendingFiles, path);

        if (!mPendingFiles.empty()) {
            // The pending files settle together: one that is new or still growing holds back the
            // rest. A file seen with 100 bytes, then 250, then 250 with the same time is taken at
            // the third look.
            bool settled = true;
            for (const UTF16String& path : mPendingFiles) {
                FileMark mark;
                QDR::File::SizeOnDisk(path, mark.size);
                struct stat st {};
                // The time catches a file rewritten in place, whose size stays the same. If stat
                // fails, modified stays 0.
                if (::stat(zereviz::utility::UTF16to8(path).c_str(), &st) == 0)
                    mark.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
                auto found = mFileSizes.find(path);
                if (found == mFileSizes.end() || !(found->second == mark)) {
                    mFileSizes[path] = mark;
                    settled = false;
                }
            }
            if (!settled) {
                // Always a first pass, even from a second one: a file that turns up late begins
                // the cycle over, and the owed count is left as it is.
                Schedule(false);
                return;
            }
        }

        const std::vector<UTF16String> pending = mPendingFiles;
        for (const UTF16String& path : pending)
            CreateItem(path, secondPass, factory);
        // Marks go together with the pending list, so a path that becomes pending again must
        // settle anew and is not compared with an old mark.
        mPendingFiles.clear();
        mFileSizes.clear();
    }

    if (!secondPass) {
        Schedule(true);
        return;
    }
    IDropScannerRef self = GetSelf();
    // Paid off on the UI thread. If a change notice raised the count to 2 meanwhile, this leaves 1
    // and a new first pass follows.
    auto payOff = [self] { static_cast<DropScanner*>(self.Get())->StartScanning(false); };
    if (auto main = threads::GetRegisteredMainThread())
        main->CallAsync(payOff);
    else
        QDR::UILoop::Post(payOff);
}

// Runs under the mListLock that ScanFolder holds, which covers the exporter, the preset and both
// lists used here.
void DropScanner::CreateItem(const UTF16String& path, bool secondPass,
                             const QDR::InterfaceRef<QVTBatch::IBatchFactory>& factory)
{
    Trace("Adding File : ", path);
    // Outputs go into a subfolder, and the scan lists just the folder's own files, so a finished
    // output is not picked up as a new source.
    const fs::Dir output(fs::Dir(QDR::PathUtils::GetFullDirectoryPart(path)),
                         zereviz::config::Localize(kOutputDirNameKey));
    if (!output.Exists())
        output.Create();
    const UTF16String outputName =
        UniqueName::GenerateAutomaticFileName(path, fs::File(path).GetExtension(true), {}, output.FullPath());
    if (secondPass)
        InsertSorted(mKnownFiles, path);

    Trace("Creating BatchGroup : ", path);
    if (!factory)
        throw QDR::NullInterfaceException();
    QVTBatch::IBatchItemGroupRef group;
    factory->CreateBatchItemGroup(path, group);
    if (!group) {
        if (secondPass)
            Trace("BATCHGROUP Creation FAILED: ", path);
        return;
    }

    Trace("Creating BatchItem : ", path);
    QVTBatch::IBatchItemRef item = factory->CreateBatchItem(group, mExporterModule, outputName, mPreset,
                                                            mSkyloomProject, 0, zereviz::utility::Guid(), u"");
    // A refusal drops the group made above: it has not reached the queue or mBatchItemGroups yet,
    // so there is nothing to undo.
    if (!item) {
        Trace("BatchItem refused: ", QVTBatch::UnfitFormatReason(group, mExporterModule));
        return;
    }

    Trace("Adding BatchItem: ", path);
    QVTBatch::IBatchRef queue = factory->GetBatch();
    if (!queue)
        throw QDR::NullInterfaceException();
    // Besides keeping the user from changing the item, this is the mark by which
    // MoveFinishedSource recognises a watch-folder item that came back with a restored queue.
    item->SetEditable(false);
    // The group gets its item before it enters the queue, so the queue does not hold it empty.
    group->Add(item);
    queue->Add(group);
    // On a first pass the path becomes known only here, once its group is queued; the early
    // returns above leave it unrecorded.
    if (!secondPass)
        InsertSorted(mKnownFiles, path);
    mBatchItemGroups.push_back(group);
}

// ---- finished sources -------------------------------------------------------------------------

void DropScanner::HandleMessage(const QDR::Message& message)
{
    // A resumed item is announced by a message of its own, so both kinds of start must be noted or
    // a completion after a pause would be matched to the wrong item.
    if (QVTBatch::NewItemEncodingMessage::Matches(message)) {
        mEncodingItem = static_cast<const QVTBatch::NewItemEncodingMessage&>(message).GetItem();
    } else if (QVTBatch::PausedItemStartedMessage::Matches(message)) {
        mEncodingItem = static_cast<const QVTBatch::PausedItemStartedMessage&>(message).GetItem();
    } else if (QVTBatch::EncodeCompleteMessage::Matches(message)) {
        // Caught here so that the item is still cleared below and the encoder's message loop does
        // not see the exception.
        try {
            MoveFinishedSource();
        } catch (const std::exception& e) {
            Trace(std::string("MoveFinishedSource ended by an exception: ") + e.what());
        }
        // A further completion with no start announced before it then finds no item and moves
        // nothing.
        mEncodingItem = nullptr;
    }
}

void DropScanner::MoveFinishedSource()
{
    if (!mBatchEncoder)
        throw QDR::NullInterfaceException();
    // The encoder has already taken up its next item when the completion
    // arrives, so the item that ended is the one it announced last.
    QVTBatch::IBatchItemRef item = mEncodingItem;
    if (!item)
        return;
    QVTBatch::IBatchItemGroupRef group = item->GetBatchItemGroup();
    if (!group)
        return;
    const UTF16String source = group->GetSourceName();
    namespace QP = QDR::PathUtils;
    const UTF16String folder = QP::GetFullDirectoryPart(source);
    {
        QDR::CriticalSectionLock lock(mListLock);
        // A file still waiting at the last quit comes back with the queue,
        // not through a scan: it is this folder's own when it lies in the
        // folder and is not the user's (watch-folder items are not
        // editable), and it is moved all the same.
        const bool restored = !item->GetEditable() && !mFolderPath.empty() &&
                              fs::Dir(folder).FullPath() == fs::Dir(mFolderPath).FullPath();
        // Each watch folder that joined hears the completions of the whole queue, so items of
        // other folders and the user's own must be turned away here.
        if (!Contains(mKnownFiles, source) && !restored)
            return;
    }
    const UTF16String sidecar = folder + QP::GetFilePart(source) + u".xmp";
    const fs::Dir target(fs::Dir(folder), zereviz::config::Localize(kSourceDirNameKey));
    if (!target.Exists())
        target.Create();
    // A failed move is just traced, and the sidecar's move is tried either way. The lock is not
    // held here, so a slow disk does not block the scan.
    if (QDR::File::Move(source, target.FullPath() + QP::GetFullFilePart(source)) < 0)
        Trace("Moving source file to destination failed.");
    if (QDR::File::Move(sidecar, target.FullPath() + QP::GetFullFilePart(sidecar)) < 0)
        Trace("Moving XMP file to destination failed.");
    // Taken anew after the moves. In between a scan may already have dropped the path, and a
    // restored item may not have been in the list at all, hence the test before erasing.
    QDR::CriticalSectionLock lock(mListLock);
    auto at = std::lower_bound(mKnownFiles.begin(), mKnownFiles.end(), source);
    if (at != mKnownFiles.end() && *at == source)
        mKnownFiles.erase(at);
}

} // namespace QVT::QVTDropScanner
