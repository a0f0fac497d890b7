// The preset database: the set of cached folders, watched for changes.
#include "transcodecore/PresetDb.h"

#include <mutex>
#include <set>
#include <vector>

#include "EngineTrace.h"
#include "Kvx/DirectoryChangeMonitor.h"
#include "PresetStopwatch.h"
#include "QDR/Listener.h"
#include "QDR/PathUtils.h"
#include "QDR/StaticSingleton.h"
#include "QDR/Station.h"
#include "qelcore/FileSupport.h"

namespace TranscodeCore {

using zereviz::UTF16String;
using zereviz::utility::UTF16to8;

namespace {

// Keeps the set of preset folders that have been cached and drops a folder when a change in it is
// reported. Caching walks the files and, if asked, the subfolders, then posts a message to the UI
// thread. The same object hears that message as a listener and starts a directory watch. A later
// change message removes the folder, so the next search caches it again. StartMonitoring registers
// the listener for both messages, and the destructor removes it. The set is guarded by mLock, the
// list of watches by its own mutex.
struct CaseInsensitiveLess {
    bool operator()(const UTF16String& a, const UTF16String& b) const
    {
        return zereviz::utility::ToUpperCase(a) < zereviz::utility::ToUpperCase(b);
    }
};

class PresetDb final : public IPresetDb, public QDR::Listener {
public:
    using Singleton = QDR::StaticSingleton<PresetDb, &GetSingletonLock>;

    PresetDb() = default;
    ~PresetDb() override
    {
        // Leaving the stations comes first, so that messages no longer add watches while the list
        // below is being emptied.
        QDR::StationUtils::RemoveListener(QDR::kStation_DirectoryChange, static_cast<QDR::Listener*>(this));
        QDR::StationUtils::RemoveListener(kFileBasePresetHandlerWorkerStation, static_cast<QDR::Listener*>(this));
        // Every watch this database asked for is undone, also those of folders
        // that have left the set since: the monitor counts its calls.
        std::vector<UTF16String> watched;
        {
            std::lock_guard<std::mutex> lock(mWatchedMutex);
            // Swapping the list out keeps the mutex for a moment only; the monitor is then called
            // without it.
            watched.swap(mWatched);
        }
        for (const UTF16String& path : watched)
            Kvx::DirectoryChangeMonitor::StopMonitoringDirectory(path);
        mFolders.clear();
    }

    uint32_t AddRef() override { return Singleton::AddRef(); }
    uint32_t Release() override { return Singleton::Release(); }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (!out)
            return QDR::kResultNotSupported;
        if (iid == IPresetDb::kIID || iid == QDR::QDRUnknown::kIID) {
            // The reference is counted before the pointer is handed out, so the caller owes one
            // Release.
            AddRef();
            *out = static_cast<IPresetDb*>(this);
            return QDR::kSuccess;
        }
        *out = nullptr;
        return QDR::kResultNotSupported;
    }

    bool StartMonitoring() override
    {
        QDR::StationUtils::AddListener(kFileBasePresetHandlerWorkerStation, static_cast<QDR::Listener*>(this));
        QDR::StationUtils::AddListener(QDR::kStation_DirectoryChange, static_cast<QDR::Listener*>(this));
        return true;
    }
    bool StopMonitoring() override { return true; }

    // Subfolders are finished before their parent: for A with subfolder B, B is traced, announced
    // and inserted first, then A. A file or subfolder that fails is traced and passed over, and
    // the folder still counts as cached. The lock is held throughout and is entered again by
    // IsFolderCached and by the recursive call, so it has to be one that the same thread can take
    // twice.
    QDR::Result AddPresetsFromFolderToDb(const UTF16String& folder, bool recursive, PresetType type) override
    {
        QDR::CriticalSectionLock lock(mLock);
        const zereviz::filesupport::Dir dir(folder);
        // A missing folder is no error, but it does not enter the set, so the next call looks at
        // the disk again.
        if (!dir.Exists())
            return 0;
        detail::PresetStopwatch watch;
        watch.Start();
        if (IsFolderCached(folder))
            return 0;
        for (auto it = dir.BeginFiles(false); it != dir.EndFiles(); ++it)
            if (AddPresetFileToDb(it->FullPath(), type) < 0)
                detail::EngineTrace("TranscodeCore::AddPresetFileToDb Error:");
        if (recursive)
            for (auto it = dir.BeginSubdirs(false); it != dir.EndSubdirs(); ++it)
                if (AddPresetsFromFolderToDb(it->FullPath(), recursive, type) < 0)
                    detail::EngineTrace("TranscodeCore::AddPresetsFromFolderToDb Error:");
        if (!ConsolidatePresetsDb(folder, false))
            detail::EngineTrace("TranscodeCore::ConsolidatePresetsDb Error:");
        watch.Stop();
        detail::EngineTrace("Caching presets from folder: " + UTF16to8(dir.FullPath()) +
                            " (Time taken (seconds) = " + watch.SecondsText() + ")");
        // The message may be handled before the insert below: its branch in HandleMessage does not
        // read the set, and a change message has to wait for mLock.
        QDR::StationUtils::PostMessageToUIThread(kFileBasePresetHandlerWorkerStation, PresetListCached(folder));
        mFolders.insert(folder);
        return 0;
    }

    QDR::Result AddPresetFileToDb(const UTF16String&, PresetType) override { return 0; }

    bool IsFolderCached(const UTF16String& folder) override
    {
        QDR::CriticalSectionLock lock(mLock);
        return mFolders.count(folder) != 0;
    }

    bool ConsolidatePresetsDb(const UTF16String&, bool) override { return false; }

    QDR::Result SearchPreset(const UTF16String&, PresetIterator*) override
    {
        QDR::CriticalSectionLock lock(mLock);
        return kResultPresetSearchNotSupported;
    }
    QDR::Result FindPresets(uint32_t, uint32_t, const UTF16String&, const std::vector<UTF16String>&, bool,
                            PresetIterator*) override
    {
        QDR::CriticalSectionLock lock(mLock);
        return kResultPresetSearchNotSupported;
    }
    QDR::Result RemovePresetFromDb(const UTF16String&) override
    {
        QDR::CriticalSectionLock lock(mLock);
        return 0;
    }
    IPresetDbRef GetSelfRef() override { return IPresetDbRef(static_cast<IPresetDb*>(this)); }

    void HandleMessage(const QDR::Message& message) override
    {
        if (PresetListCached::Matches(message)) {
            const auto& cached = static_cast<const PresetListCached&>(message);
            const UTF16String path = QDR::PathUtils::ToNormalizedPath(cached.GetFolder());
            // Only a watch that was really started is noted, so the destructor makes one stop call
            // for each. A folder that is cached, changed and cached again is noted twice.
            if (Kvx::DirectoryChangeMonitor::MonitorDirectory(path) >= 0) {
                std::lock_guard<std::mutex> lock(mWatchedMutex);
                mWatched.push_back(path);
            }
            detail::EngineTrace("TranscodeCore requested requested for monitor folder: " +
                                UTF16to8(cached.GetFolder()));
        } else if (Kvx::DirectoryChangedMessage::Matches(message)) {
            const auto& changed = static_cast<const Kvx::DirectoryChangedMessage&>(message);
            QDR::CriticalSectionLock lock(mLock);
            const UTF16String path = QDR::PathUtils::Win::StripUNC(changed.GetDirectoryPath());
            auto it = mFolders.find(path);
            if (it != mFolders.end()) {
                // Only the entry in the set goes; the watch stays until the destructor. A second
                // change before the folder is cached again finds no entry and posts nothing.
                mFolders.erase(it);
                detail::EngineTrace("TranscodeCore requested for stop monitor folder: " + UTF16to8(path));
                QDR::StationUtils::PostMessageToUIThread(kFileBasePresetHandlerWorkerStation, PresetListModified());
            }
        }
    }

private:
    // Compared without regard to case, so C:/Presets and c:/presets are one entry. Guarded by
    // mLock.
    std::set<UTF16String, CaseInsensitiveLess> mFolders;
    QDR::CriticalSection mLock;
    // Kept apart from mLock so that noting a watch need not wait for a folder being cached, which
    // holds mLock for the whole walk.
    std::mutex mWatchedMutex;
    std::vector<UTF16String> mWatched; // every successful MonitorDirectory, once per call
};

} // namespace

IPresetDbRef GetPresetDb() { return PresetDb::Singleton::Get<IPresetDb>(); }

namespace detail {
void CreatePresetDbInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    // This is the same shared instance that GetPresetDb returns, so both ways lead to one set of
    // folders.
    out = QDR::InterfaceRef<QDR::QDRUnknown>(GetPresetDb().Get_NoThrow());
}
} // namespace detail

} // namespace TranscodeCore
