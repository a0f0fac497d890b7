// One output of one source in the queue: its exporter, preset, output
// names, status and options. Every change is posted to the UI thread on
// the item's own station.
#pragma once

#include <atomic>

#include "BE/Serialization.h"
#include "QDR/CriticalSection.h"
#include "QDR/Station.h"
#include "QDR/WeakReference.h"
#include "batch/BatchModel.h"
#include "transcodecore/Encoder.h"
#include "transcodecore/PresetManager.h"

namespace QVTBatch {

// Keeps the settings and the progress of one output and passes changes on to whoever listens. A
// setter that announces its change goes through Post, which joins the group's index to the item's
// own and sends both to mStation. Because of that the item needs its group, set by Initialize or
// SetBatchItemGroup, before such a change is made. The group holds its items by counted reference
// and the item looks back through a weak one, so neither keeps the other alive in a circle. Read
// and Write move the same state between the object and saved data.
class QVTBATCH_EXPORT BatchItem : public BE::ISerializeable, public IBatchItem, public QDR::Listener {
public:
    // The implementation ID: QueryInterface with it gives the object itself.
    static constexpr QDR::IID kIID = kIID_BatchItemImpl;
    static constexpr uint32_t kVersion = 1;

    // Raises QDR::NullInterfaceException without the online-metadata
    // project service.
    BatchItem();

    uint32_t AddRef() override;
    uint32_t Release() override;
    // With several base classes, the object has more than one address: the pointer given out must
    // be that of the base asked for, not a plain cast of this.
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    // ---- ISerializeable and the class's own operations
    QDR::Result Read(uint32_t version, BE::DataReader& reader) override;
    // An item without an exporter module raises QDR::NullInterfaceException.
    QDR::Result Write(BE::DataWriter& writer) override;
    uint32_t GetVersion() override { return kVersion; }
    QDR::CLSID GetClassID() override;
    QDR::ImmutableString GetClassName() override;
    IBatchItemRef GetSelf();
    void Initialize(const IBatchItemGroupRef& group);
    QDR::Result AssignExporterModule(const Zq::IExporterModuleRef& module, bool choosePreset);
    // Not part of IBatchItem, so the caller must hold the implementation, as the group does.
    // Positions must follow every shift in the group: when item 1 of four goes, the old items 2
    // and 3 become 1 and 2. A stale index would go out with the next message.
    void SetIndex(uint64_t index);
    // The group finds items by this ID and the encoder remembers by it which items it has heard
    // of. An item whose ID changes after its insertion no longer matches what the encoder noted.
    void SetBatchItemId(const zereviz::utility::Guid& id);
    void SetBatchItemGroup(const QDR::InterfaceRef<QDR::QDRUnknown>& group);
    void SetLastEvent(const Zq::SDKErrors::Event& event);

    // ---- IBatchItem
    Zq::IExporterModuleRef GetExporterModule() override;
    QDR::Result SetExporterModule(Zq::IExporterModuleRef module) override;
    void GetBatchItemInfo(BatchItemInfo& out) override;
    void SetBatchItemInfo(const BatchItemInfo& info) override;
    zereviz::UTF16String GetPresetName() override;
    void SetPresetName(const zereviz::UTF16String& name) override;
    TranscodeCore::IPresetRef GetPreset() override;
    QDR::Result SetPreset(TranscodeCore::IPresetRef preset, bool force) override;
    void GetSystemPresets(TranscodeCore::PresetList& out) override;
    void GetUserPresets(TranscodeCore::PresetList& out) override;
    void GetSystemProxyPresets(TranscodeCore::ProxyPresetList& out) override;
    void GetUserProxyPresets(TranscodeCore::ProxyPresetList& out) override;
    zereviz::UTF16String GetOutputFileName() override;
    std::vector<zereviz::UTF16String> GetOutputExtensions() override;
    void SetOutputFileName(const zereviz::UTF16String& path, bool updateBaseName) override;
    bool GetEditable() override;
    void SetEditable(bool editable) override;
    int32_t GetStatus() override;
    void ResetStatus() override;
    void SetStatus(int32_t status) override;
    bool GetPreparing() override;
    void SetPreparing(bool preparing) override;
    uint64_t GetIndex() override;
    zereviz::utility::Guid GetBatchItemId() override;
    int32_t GetPriority() override;
    // The encoder lets a priority item interrupt when it first hears of the item or its group, so
    // a priority meant to count on arrival has to be set before the item is added.
    void SetPriority(int32_t priority) override;
    QDR::Result GetXMP(Kvx::BinaryData& out) override;
    QDR::Result SetXMP(const Kvx::BinaryData& packet, bool tellGroup) override;
    bool GetIncludeSourceXMP() override;
    void SetIncludeSourceXMP(bool on) override;
    int32_t GetXMPExportOptions() override;
    void SetXMPExportOptions(int32_t options) override;
    zereviz::UTF16String GetTopLevelTemplateFilePath() override;
    void SetTopLevelTemplateFilePath(const zereviz::UTF16String& path) override;
    zereviz::UTF16String GetPantryTemplateFilePath() override;
    void SetPantryTemplateFilePath(const zereviz::UTF16String& path) override;
    void SetRenderAsPreview(bool on) override;
    bool GetRenderAsPreview() override;
    // The three first texts come before the three second ones, while mSummaries keeps the two
    // texts of a kind side by side. The copy is therefore not index by index: audio2 is the fifth
    // parameter but element 3.
    QDR::Result GetSummaries(zereviz::UTF16String& video1, zereviz::UTF16String& audio1, zereviz::UTF16String& bitrate1,
                             zereviz::UTF16String& video2, zereviz::UTF16String& audio2,
                             zereviz::UTF16String& bitrate2) override;
    IBatchItemGroupRef GetBatchItemGroup() override;
    // Reaches this item's station alone; a listener must be added to each item it wants to hear.
    void AddListener(QDR::Listener* listener) override;
    void RemoveListener(QDR::Listener* listener) override;
    QDR::Result SetOutputFiles(const std::vector<zereviz::UTF16String>& files) override;
    // Returned by value, so a caller can walk the list while the item's own list is replaced.
    std::vector<zereviz::UTF16String> GetOutputFiles() override;
    Zq::SDKErrors::Event GetLastEvent() override;
    bool GetOverwriteExisting() override;
    void SetOverwriteExisting(bool on) override;
    zereviz::UTF16String GetOutputBaseName() override;
    // The reservation is one flag, not a count: two calls in a row are undone by a single
    // ReleaseOutputName.
    void ReserveOutputName() override;
    void SetOutputBaseName(const zereviz::UTF16String& name) override;
    void ReleaseOutputName() override;
    void SetExporterText(const zereviz::UTF16String& text) override;
    zereviz::UTF16String GetExporterText() override;
    void BroadcastSkyloomProject(const TranscodeCore::SkyloomProject& project) override;
    TranscodeCore::SkyloomProject GetSkyloomProject() override;
    TranscodeCore::InternalXMPProperties GetInternalXMPProperties() override;

    void HandleMessage(const QDR::Message& message) override;

    const QDR::StationID& GetStation() const { return mStation; }
    bool IsOutputNameReserved();

    // The class factory's creator.
    static void Create(QDR::InterfaceRef<QDR::QDRUnknown>& out);

private:
    // Private, so that an item cannot live on the stack or be deleted from outside; its life is
    // governed by the reference count.
    ~BatchItem() override;

    // The group, or QDR::NullInterfaceException when there is none.
    IBatchItemGroupRef NeedGroup();
    uint64_t NeedGroupIndex();
    // M must take the group index, the item index and then the extra arguments: item 2 of group 1
    // sends M(1, 2, ...). Post takes no lock itself and reads mIndex as it stands at the call.
    template <class M, class... A>
    void Post(A&&... args)
    {
        // Fetched before the message is built, so a failure to get the index leaves nothing
        // posted.
        const uint64_t group = NeedGroupIndex();
        QDR::StationUtils::PostMessageToUIThread(mStation, M(group, mIndex, std::forward<A>(args)...), false);
    }
    // The group's source sequence; a negative result of its creator is
    // returned in `result`.
    QDR::Result SourceSequence(BE::ISequenceRef& sequence);
    // The class has no field for an encoder; the returned reference is what holds it, and the
    // caller decides how long.
    TranscodeCore::IEncoderRef MakeTemporaryEncoder(const BE::ISequenceRef& sequence);
    TranscodeCore::IPresetManagerRef PresetManager();
    void UpdateOutputBaseName(bool keepBaseFile);

    // Starts at zero, unlike a group from Make, which comes with one reference. A new item should
    // go into a counted reference before anything takes and drops one briefly.
    std::atomic<uint32_t> mRefCount{0};
    // The item may ask its group for the index or media creator while holding this, since the
    // group reads those under its mFieldLock. Calling a group operation that takes the group's
    // main lock from here could leave two threads waiting for each other.
    QDR::CriticalSection mLock;
    Zq::IExporterModuleRef mExporterModule;
    zereviz::UTF16String mPresetName;
    TranscodeCore::IPresetRef mPreset;
    // Video, audio and bit rate in turn, each a first and a second text.
    zereviz::UTF16String mSummaries[6];
    zereviz::UTF16String mOutputFileName;
    zereviz::UTF16String mOutputBaseName;
    zereviz::UTF16String mOutputExtension;
    zereviz::UTF16String mExporterText;
    std::vector<zereviz::UTF16String> mOutputExtensions;
    int32_t mStatus = kStatusWaiting;
    uint64_t mIndex = 0;
    zereviz::utility::Guid mBatchItemId;
    int32_t mPriority = 0;
    bool mIncludeSourceXMP = true;
    // The only plain number here without an initial value, so the constructor has to set it.
    int32_t mXMPExportOptions;
    zereviz::UTF16String mTopLevelTemplateFilePath;
    zereviz::UTF16String mPantryTemplateFilePath;
    Kvx::BinaryData mXMP;
    // Weak because the group already holds the item; it resolves to nothing once the group is
    // gone, and NeedGroup then raises.
    QDR::WeakReference mBatchItemGroup;
    QDR::StationID mStation;
    TranscodeCore::IPresetManagerRef mPresetManager;
    BatchItemInfo mBatchItemInfo;
    bool mEditable = true;
    Zq::SDKErrors::Event mLastEvent;
    bool mRenderAsPreview = false;
    bool mOverwriteExisting = false;
    bool mOutputNameReserved = false;
    // Kept beside mStatus, not as one of its values, so an item can be preparing while its status
    // still reads waiting.
    bool mPreparing = false;
    std::vector<zereviz::UTF16String> mOutputFiles;
    TranscodeCore::SkyloomProject mSkyloomProject;
    TranscodeCore::InternalXMPProperties mInternalXMPProperties;
};

} // namespace QVTBatch
