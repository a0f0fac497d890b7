// A watch folder: one folder on disk whose settled media files become
// queue items of one exporter and preset, with outputs in its `Output`
// subfolder and finished sources moved into its `Source` subfolder.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <vector>

#include "BE/Serialization.h"
#include "QDR/CriticalSection.h"
#include "QDR/Listener.h"
#include "QDR/Station.h"
#include "batch/BatchEncoder.h"
#include "batch/BatchFactory.h"
#include "batch/BatchModel.h"
#include "dropscanner/DropScannerConstants.h"
#include "qelcore/Guid.h"
#include "qelcore/Threads.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "transcodecore/SkyloomManager.h"
#include "writerhost/ExporterModule.h"

namespace QVT::QVTDropScanner {

using zereviz::UTF16String;

class IDropScanner : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IDropScanner;
    virtual void Initialize(const UTF16String& path, Zq::IExporterModuleRef exporterModule,
                            TranscodeCore::IPresetRef preset) = 0;
    virtual void StopMonitoring() = 0;
    virtual Zq::IExporterModuleRef GetExporterModule() = 0;
    virtual QDR::Result SetExporterModule(Zq::IExporterModuleRef exporterModule) = 0;
    virtual UTF16String GetDropScannerName() = 0;
    virtual void SetDropScannerID(const zereviz::utility::Guid& id) = 0;
    virtual zereviz::utility::Guid GetDropScannerID() = 0;
    virtual const UTF16String& GetPresetName() = 0;
    virtual void SetPresetName(const UTF16String& name) = 0;
    virtual TranscodeCore::IPresetRef GetPreset() = 0;
    virtual void SetPreset(TranscodeCore::IPresetRef preset) = 0;
    virtual void PostSkyloomProject() = 0;
    virtual TranscodeCore::SkyloomProject& GetSkyloomProject() = 0;
    virtual int32_t GetStatus() = 0;
    virtual void SetStatus(int32_t status) = 0;
    virtual TranscodeCore::PresetList GetSystemPresets() = 0;
    virtual TranscodeCore::ProxyPresetList GetUserProxyPresets() = 0;
    virtual TranscodeCore::ProxyPresetList GetSystemProxyPresets() = 0;
    virtual TranscodeCore::PresetList GetUserPresets() = 0;
    virtual void AddListener(QDR::Listener* listener) = 0;
    virtual void RemoveListener(QDR::Listener* listener) = 0;
    // What the last scan found of the folder itself: kFolderUsable, or
    // kFolderMissing, or kFolderNotWritable (a DropScannerFolderMessage
    // tells each change).
    virtual int32_t GetFolderState() { return 0; }
};
using IDropScannerRef = QDR::InterfaceRef<IDropScanner>;

// How a folder gets its executor; tests put in one they drive by hand.
using ExecutorFactory = std::function<zereviz::threads::AsyncExecutorPtr(const UTF16String& name, int priority)>;

class QVTDROPSCANNER_EXPORT DropScanner : public BE::ISerializeable, public QDR::Listener, public IDropScanner {
public:
    static constexpr QDR::IID kIID = kIID_DropScannerImpl;
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kSettleDelayMs = 5000;

    // The class factory's creator.
    static void Create(QDR::InterfaceRef<QDR::QDRUnknown>& out);

    DropScanner();
    ~DropScanner() override;

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    // ---- ISerializeable
    QDR::Result Read(uint32_t version, BE::DataReader& reader) override;
    QDR::Result Write(BE::DataWriter& writer) override;
    uint32_t GetVersion() override;
    QDR::CLSID GetClassID() override;
    QDR::ImmutableString GetClassName() override;
    IDropScannerRef GetSelf();

    // ---- IDropScanner
    void Initialize(const UTF16String& path, Zq::IExporterModuleRef exporterModule,
                    TranscodeCore::IPresetRef preset) override;
    void StopMonitoring() override;
    Zq::IExporterModuleRef GetExporterModule() override;
    QDR::Result SetExporterModule(Zq::IExporterModuleRef exporterModule) override;
    UTF16String GetDropScannerName() override;
    void SetDropScannerID(const zereviz::utility::Guid& id) override;
    zereviz::utility::Guid GetDropScannerID() override;
    const UTF16String& GetPresetName() override;
    void SetPresetName(const UTF16String& name) override;
    TranscodeCore::IPresetRef GetPreset() override;
    void SetPreset(TranscodeCore::IPresetRef preset) override;
    void PostSkyloomProject() override;
    TranscodeCore::SkyloomProject& GetSkyloomProject() override;
    int32_t GetStatus() override;
    void SetStatus(int32_t status) override;
    TranscodeCore::PresetList GetSystemPresets() override;
    TranscodeCore::ProxyPresetList GetUserProxyPresets() override;
    TranscodeCore::ProxyPresetList GetSystemProxyPresets() override;
    TranscodeCore::PresetList GetUserPresets() override;
    void AddListener(QDR::Listener* listener) override;
    void RemoveListener(QDR::Listener* listener) override;
    int32_t GetFolderState() override;

    // ---- the manager's operations
    void SetPosition(uint32_t position);
    uint32_t GetPosition();
    // Counts an owed scan cycle (true) or pays one off (false); while cycles
    // are owed, a first pass runs 5000 ms later.
    void StartScanning(bool start);
    // The group at the index; the caller keeps below GetBatchItemGroupCount.
    QVTBatch::IBatchItemGroupRef GetBatchItemGroup(uint32_t index);
    uint32_t GetBatchItemGroupCount();

    // ---- the scan (on the folder's executor) and the move (UI thread)
    void ScanFolder(bool secondPass);
    bool IsFileKnown(const UTF16String& path);
    void MoveFinishedSource();

    const QDR::StationID& GetStation() const { return mStationID; }
    // For tests: what the scan keeps.
    std::vector<UTF16String> GetKnownFiles();
    int32_t GetScanCount();
    bool IsMonitoring();

protected:
    void HandleMessage(const QDR::Message& message) override;

private:
    void Schedule(bool secondPass);
    void StartMonitor();
    void StopMonitor();
    // Joins the batch encoder once; restored folders join when started.
    void JoinBatchEncoder();
    void CreateItem(const UTF16String& path, bool secondPass,
                    const QDR::InterfaceRef<QVTBatch::IBatchFactory>& factory);

    std::atomic<uint32_t> mRefCount{0};

    Zq::IExporterModuleRef mExporterModule;
    UTF16String mPresetName;
    TranscodeCore::IPresetRef mPreset;
    QDR::StationID mStationID;
    UTF16String mFolderPath;
    std::vector<QVTBatch::IBatchItemGroupRef> mBatchItemGroups;
    std::vector<UTF16String> mKnownFiles;
    uint32_t mPosition = 0;
    zereviz::utility::Guid mDropScannerID;
    QVTBatch::IBatchEncoderRef mBatchEncoder;
    int32_t mStatus = 0;
    zereviz::threads::AsyncExecutorPtr mExecutor;
    std::vector<UTF16String> mPendingFiles;
    // A pending file as the last scan saw it: it settles once a scan a whole
    // settle delay later sees the same size and the same modification time.
    struct FileMark {
        uint64_t size = 0;
        int64_t modified = 0; // nanoseconds
        bool operator==(const FileMark&) const = default;
    };
    std::map<UTF16String, FileMark> mFileSizes;
    std::atomic<int32_t> mScanCount{0};
    // One scan waits at a time: a change notice during a settle delay must
    // not start a second chain of scans, whose look a moment after the first
    // would take a file still being written as settled.
    std::atomic<bool> mScanScheduled{false};
    std::atomic<bool> mStopped{false};
    TranscodeCore::SkyloomProject mSkyloomProject;

    // Guards mKnownFiles, mPendingFiles, mFileSizes and mBatchItemGroups
    // between the scan and the UI thread; never held while waiting on it.
    QDR::CriticalSection mListLock;
    // At most one watch of the directory monitor at a time.
    bool mMonitoring = false;
    std::atomic<int32_t> mFolderState{0};
    // Reads the folder's state; a change is logged and told on the station.
    bool CheckFolder();
    // The item the batch encoder said it started last (its messages arrive
    // in the order it posts them, so at a completion this is the item that
    // ended, whatever the encoder took up since).
    QVTBatch::IBatchItemRef mEncodingItem;
};

// What stands in the way of watching `folder`, read without writing in it
// (a file made there would itself be a change the folder's monitor hears):
// kFolderUsable, kFolderMissing or kFolderNotWritable; for the last two,
// the place at fault (the folder or its Output or Source subfolder, which
// outputs and moved sources need) and the system's error number.
struct WatchFolderCheck {
    int32_t state = 0;
    UTF16String place;
    int error = 0;
};
QVTDROPSCANNER_EXPORT WatchFolderCheck CheckWatchFolder(const UTF16String& folder);

// The refusal of a folder that cannot be watched, naming it and why
// (empty for a usable one).
QVTDROPSCANNER_EXPORT UTF16String WatchFolderRefusal(const UTF16String& folder, const WatchFolderCheck& check);

namespace testing {
// Replaces the executor factory of folders made from now on; an empty one
// puts back the core library's event-loop executor. Answers the one before.
QVTDROPSCANNER_EXPORT ExecutorFactory SetExecutorFactory(ExecutorFactory factory);
} // namespace testing

} // namespace QVT::QVTDropScanner
