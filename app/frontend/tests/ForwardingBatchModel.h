// Test doubles that forward every operation of the queue, a group or an
// output to a real one, so a test can change one operation (an output that
// refuses a status, as one the encoder took does).
#pragma once

#include <atomic>

#include "batch/BatchModel.h"
#include "queueshell/Command.h"

namespace qstest {

// Each wrapper holds a counted reference to a real queue, group or output and passes calls
// straight to it, so state stays in the real object and the wrapper adds only its own reference
// count and its answer to QueryInterface. The three forwarding classes are bases to derive from: a
// subclass overrides one operation and inherits the rest. The classes at the end do so as a chain,
// where the queue wraps one group, that group wraps one output, and that output ignores one
// status. The chain holds only for lookups by ID that start at the wrapping queue.
class ForwardingBatchItem : public QVTBatch::IBatchItem {
public:
    // Explicit, so a real output is not turned into a wrapper by an implicit conversion. The moved
    // reference keeps the real output alive as long as the wrapper. It must not be null, because
    // the forwards use mInner without a check.
    explicit ForwardingBatchItem(QVTBatch::IBatchItemRef inner) : mInner(std::move(inner)) {}
    // Has to be virtual: Release is written here but also deletes objects of derived classes such
    // as TakenItem.
    virtual ~ForwardingBatchItem() = default;
    uint32_t AddRef() override { return ++mRefs; }
    // Deletes the wrapper when the last reference goes, so a wrapper has to be created with new
    // and held through references, not placed on the stack. Destroying it also drops its reference
    // to the real output.
    uint32_t Release() override
    {
        // The result of the atomic decrement is kept in a local for two reasons: only one thread
        // can see it reach zero, and mRefs may not be read once the object is deleted.
        const uint32_t left = --mRefs;
        if (left == 0)
            delete this;
        return left;
    }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        // The wrapper answers for its own interface and for the base one, so a caller who asks for
        // either still goes through the overrides instead of reaching the real output.
        if (iid == QVTBatch::IBatchItem::kIID || iid == QDR::QDRUnknown::kIID) {
            // The caller receives a reference of its own and must release it, so the count goes up
            // before the pointer is handed out.
            AddRef();
            *out = static_cast<QVTBatch::IBatchItem*>(this);
            return 0;
        }
        // Other interfaces come from the real output. Calls made through such a pointer bypass the
        // wrapper and its overrides.
        return mInner->QueryInterface(iid, out);
    }
    Zq::IExporterModuleRef GetExporterModule() override { return mInner->GetExporterModule(); }
    // The real output's result goes back unchanged, so a refusal of the module reaches the caller
    // just as it would without the wrapper.
    QDR::Result SetExporterModule(Zq::IExporterModuleRef module) override { return mInner->SetExporterModule(module); }
    void GetBatchItemInfo(QVTBatch::BatchItemInfo& out) override { mInner->GetBatchItemInfo(out); }
    void SetBatchItemInfo(const QVTBatch::BatchItemInfo& info) override { mInner->SetBatchItemInfo(info); }
    zereviz::UTF16String GetPresetName() override { return mInner->GetPresetName(); }
    void SetPresetName(const zereviz::UTF16String& name) override { mInner->SetPresetName(name); }
    TranscodeCore::IPresetRef GetPreset() override { return mInner->GetPreset(); }
    QDR::Result SetPreset(TranscodeCore::IPresetRef preset, bool force) override
    {
        return mInner->SetPreset(preset, force);
    }
    void GetSystemPresets(TranscodeCore::PresetList& out) override { mInner->GetSystemPresets(out); }
    void GetUserPresets(TranscodeCore::PresetList& out) override { mInner->GetUserPresets(out); }
    void GetSystemProxyPresets(TranscodeCore::ProxyPresetList& out) override { mInner->GetSystemProxyPresets(out); }
    void GetUserProxyPresets(TranscodeCore::ProxyPresetList& out) override { mInner->GetUserProxyPresets(out); }
    zereviz::UTF16String GetOutputFileName() override { return mInner->GetOutputFileName(); }
    std::vector<zereviz::UTF16String> GetOutputExtensions() override { return mInner->GetOutputExtensions(); }
    void SetOutputFileName(const zereviz::UTF16String& path, bool updateBaseName) override
    {
        mInner->SetOutputFileName(path, updateBaseName);
    }
    bool GetEditable() override { return mInner->GetEditable(); }
    void SetEditable(bool editable) override { mInner->SetEditable(editable); }
    int32_t GetStatus() override { return mInner->GetStatus(); }
    void ResetStatus() override { mInner->ResetStatus(); }
    // Returns nothing, so a caller can learn whether a status was taken only by reading GetStatus
    // afterwards. TakenItem relies on this.
    void SetStatus(int32_t status) override { mInner->SetStatus(status); }
    bool GetPreparing() override { return mInner->GetPreparing(); }
    void SetPreparing(bool preparing) override { mInner->SetPreparing(preparing); }
    uint64_t GetIndex() override { return mInner->GetIndex(); }
    zereviz::utility::Guid GetBatchItemId() override { return mInner->GetBatchItemId(); }
    int32_t GetPriority() override { return mInner->GetPriority(); }
    void SetPriority(int32_t priority) override { mInner->SetPriority(priority); }
    QDR::Result GetXMP(Kvx::BinaryData& out) override { return mInner->GetXMP(out); }
    QDR::Result SetXMP(const Kvx::BinaryData& packet, bool tellGroup) override
    {
        return mInner->SetXMP(packet, tellGroup);
    }
    bool GetIncludeSourceXMP() override { return mInner->GetIncludeSourceXMP(); }
    void SetIncludeSourceXMP(bool on) override { mInner->SetIncludeSourceXMP(on); }
    int32_t GetXMPExportOptions() override { return mInner->GetXMPExportOptions(); }
    void SetXMPExportOptions(int32_t options) override { mInner->SetXMPExportOptions(options); }
    zereviz::UTF16String GetTopLevelTemplateFilePath() override { return mInner->GetTopLevelTemplateFilePath(); }
    void SetTopLevelTemplateFilePath(const zereviz::UTF16String& path) override
    {
        mInner->SetTopLevelTemplateFilePath(path);
    }
    zereviz::UTF16String GetPantryTemplateFilePath() override { return mInner->GetPantryTemplateFilePath(); }
    void SetPantryTemplateFilePath(const zereviz::UTF16String& path) override
    {
        mInner->SetPantryTemplateFilePath(path);
    }
    void SetRenderAsPreview(bool on) override { mInner->SetRenderAsPreview(on); }
    bool GetRenderAsPreview() override { return mInner->GetRenderAsPreview(); }
    QDR::Result GetSummaries(zereviz::UTF16String& video1, zereviz::UTF16String& audio1, zereviz::UTF16String& bitrate1,
                             zereviz::UTF16String& video2, zereviz::UTF16String& audio2,
                             zereviz::UTF16String& bitrate2) override
    {
        return mInner->GetSummaries(video1, audio1, bitrate1, video2, audio2, bitrate2);
    }
    // Gives the real output's own answer, not a forwarding group. Code that climbs from an output
    // to its group and looks the output up again therefore leaves the wrappers.
    QDR::InterfaceRef<QVTBatch::IBatchItemGroup> GetBatchItemGroup() override { return mInner->GetBatchItemGroup(); }
    // The listener is registered with the real output, so it outlives this wrapper and can be
    // removed through another wrapper of the same output.
    void AddListener(QDR::Listener* listener) override { mInner->AddListener(listener); }
    void RemoveListener(QDR::Listener* listener) override { mInner->RemoveListener(listener); }
    QDR::Result SetOutputFiles(const std::vector<zereviz::UTF16String>& files) override
    {
        return mInner->SetOutputFiles(files);
    }
    std::vector<zereviz::UTF16String> GetOutputFiles() override { return mInner->GetOutputFiles(); }
    Zq::SDKErrors::Event GetLastEvent() override { return mInner->GetLastEvent(); }
    bool GetOverwriteExisting() override { return mInner->GetOverwriteExisting(); }
    void SetOverwriteExisting(bool on) override { mInner->SetOverwriteExisting(on); }
    zereviz::UTF16String GetOutputBaseName() override { return mInner->GetOutputBaseName(); }
    void ReserveOutputName() override { mInner->ReserveOutputName(); }
    void SetOutputBaseName(const zereviz::UTF16String& name) override { mInner->SetOutputBaseName(name); }
    void ReleaseOutputName() override { mInner->ReleaseOutputName(); }
    void SetExporterText(const zereviz::UTF16String& text) override { mInner->SetExporterText(text); }
    zereviz::UTF16String GetExporterText() override { return mInner->GetExporterText(); }
    void BroadcastSkyloomProject(const TranscodeCore::SkyloomProject& project) override
    {
        mInner->BroadcastSkyloomProject(project);
    }
    TranscodeCore::SkyloomProject GetSkyloomProject() override { return mInner->GetSkyloomProject(); }
    TranscodeCore::InternalXMPProperties GetInternalXMPProperties() override
    {
        return mInner->GetInternalXMPProperties();
    }

protected:
    // Protected so that an override can still reach the real operation, as TakenItem::SetStatus
    // does.
    QVTBatch::IBatchItemRef mInner;
    // Starts at zero, so the first holder has to call AddRef. One AddRef and one Release go 0, 1,
    // 0 and delete the wrapper. A Release with no AddRef before it would wrap to 4294967295 and
    // delete nothing.
    std::atomic<uint32_t> mRefs{0};
};

// The same scheme for a group. Outputs it returns are the real ones unless a subclass overrides
// the lookup, as wrapping a group does not wrap its contents.
class ForwardingBatchItemGroup : public QVTBatch::IBatchItemGroup {
public:
    explicit ForwardingBatchItemGroup(QVTBatch::IBatchItemGroupRef inner) : mInner(std::move(inner)) {}
    virtual ~ForwardingBatchItemGroup() = default;
    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override
    {
        // This counts references to the wrapper alone; the real group's count changes only when
        // mInner is set or destroyed.
        const uint32_t left = --mRefs;
        if (left == 0)
            delete this;
        return left;
    }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        // Answering the base interface here as well keeps a round trip through QDRUnknown on the
        // wrapper.
        if (iid == QVTBatch::IBatchItemGroup::kIID || iid == QDR::QDRUnknown::kIID) {
            AddRef();
            *out = static_cast<QVTBatch::IBatchItemGroup*>(this);
            return 0;
        }
        return mInner->QueryInterface(iid, out);
    }
    zereviz::UTF16String GetSourceName() override { return mInner->GetSourceName(); }
    QDR::Result SetSourceFile(const zereviz::UTF16String& path) override { return mInner->SetSourceFile(path); }
    QDR::Result SetMediaCreator(QVTBatch::IMediaCreatorRef creator) override
    {
        return mInner->SetMediaCreator(creator);
    }
    QVTBatch::IMediaCreatorRef GetMediaCreator() override { return mInner->GetMediaCreator(); }
    QVTBatch::IBatchItemRef GetBatchItem(const zereviz::utility::Guid& id) override { return mInner->GetBatchItem(id); }
    QVTBatch::IBatchItemRef GetBatchItem(uint32_t index) override { return mInner->GetBatchItem(index); }
    uint32_t GetBatchItemCount() override { return mInner->GetBatchItemCount(); }
    uint32_t GetReservedValue() override { return mInner->GetReservedValue(); }
    // The index comes first here, while the queue's InsertAt takes the group first and the
    // position second.
    QDR::Result InsertAt(uint32_t index, QVTBatch::IBatchItemRef item) override
    {
        return mInner->InsertAt(index, item);
    }
    QDR::Result Add(QVTBatch::IBatchItemRef item) override { return mInner->Add(item); }
    QDR::Result RemoveAt(int32_t index) override { return mInner->RemoveAt(index); }
    QDR::Result RemoveBatchItem(const zereviz::utility::Guid& id) override { return mInner->RemoveBatchItem(id); }
    uint64_t GetIndex() override { return mInner->GetIndex(); }
    zereviz::utility::Guid GetBatchItemGrId() override { return mInner->GetBatchItemGrId(); }
    uint32_t GetMediaCreatorType() override { return mInner->GetMediaCreatorType(); }
    void AddListener(QDR::Listener* listener) override { mInner->AddListener(listener); }
    void RemoveListener(QDR::Listener* listener) override { mInner->RemoveListener(listener); }
    bool GetXMPData(Kvx::BinaryData& out) override { return mInner->GetXMPData(out); }
    QDR::Result SetXMPData(const Kvx::BinaryData& data) override { return mInner->SetXMPData(data); }
    uint32_t GetClientApp() override { return mInner->GetClientApp(); }
    void SetClientApp(uint32_t app) override { mInner->SetClientApp(app); }
    QDR::InterfaceRef<QDR::QDRUnknown> GetFootageOverrideSettings() override
    {
        return mInner->GetFootageOverrideSettings();
    }
    void SetFootageOverrideSettings(QDR::InterfaceRef<QDR::QDRUnknown> settings) override
    {
        mInner->SetFootageOverrideSettings(settings);
    }
    void GetSummaries(zereviz::UTF16String& summary1, zereviz::UTF16String& summary2) override
    {
        mInner->GetSummaries(summary1, summary2);
    }

protected:
    QVTBatch::IBatchItemGroupRef mInner;
    std::atomic<uint32_t> mRefs{0};
};

// The same scheme for the queue, the entry point of the chain. Groups it returns are the real ones
// unless a subclass wraps them.
class ForwardingBatch : public QVTBatch::IBatch {
public:
    explicit ForwardingBatch(QVTBatch::IBatchRef inner) : mInner(std::move(inner)) {}
    virtual ~ForwardingBatch() = default;
    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override
    {
        const uint32_t left = --mRefs;
        if (left == 0)
            delete this;
        return left;
    }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        // As with outputs and groups, only these two IDs lead back to the wrapper; the rest are
        // left to the real queue.
        if (iid == QVTBatch::IBatch::kIID || iid == QDR::QDRUnknown::kIID) {
            AddRef();
            *out = static_cast<QVTBatch::IBatch*>(this);
            return 0;
        }
        return mInner->QueryInterface(iid, out);
    }
    QVTBatch::IBatchItemGroupRef GetBatchItemGr(const zereviz::utility::Guid& id) override
    {
        return mInner->GetBatchItemGr(id);
    }
    QVTBatch::IBatchItemGroupRef GetBatchItemGr(uint64_t position) override { return mInner->GetBatchItemGr(position); }
    uint64_t GetBatchItemGrCount() override { return mInner->GetBatchItemGrCount(); }
    // The position is signed here but unsigned in RemoveAt; both are passed on with no range
    // check, so the real queue decides what is valid.
    QDR::Result InsertAt(QVTBatch::IBatchItemGroupRef group, int32_t position) override
    {
        return mInner->InsertAt(group, position);
    }
    QDR::Result Add(QVTBatch::IBatchItemGroupRef group) override { return mInner->Add(group); }
    QDR::Result RemoveAt(uint32_t position) override { return mInner->RemoveAt(position); }
    QDR::Result RemoveBatchItemGr(const zereviz::utility::Guid& id) override { return mInner->RemoveBatchItemGr(id); }
    int32_t Save(const zereviz::UTF16String& path) override { return mInner->Save(path); }
    void AddListener(QDR::Listener* listener) override { mInner->AddListener(listener); }
    void RemoveListener(QDR::Listener* listener) override { mInner->RemoveListener(listener); }

protected:
    QVTBatch::IBatchRef mInner;
    std::atomic<uint32_t> mRefs{0};
};

// An output that the encoder took meanwhile: it does not take Skip. The
// queue and group hand it out in place of the real one.
class TakenItem : public ForwardingBatchItem {
public:
    using ForwardingBatchItem::ForwardingBatchItem;
    // Drops kStatusSkip silently and passes other values on. If the output's status is S, then
    // SetStatus(kStatusSkip) followed by GetStatus still gives S, which is how the code under test
    // finds out that the skip did not take.
    void SetStatus(int32_t status) override
    {
        if (status != QVTBatch::kStatusSkip)
            mInner->SetStatus(status);
    }
};
// Hands out a TakenItem for one output ID and the real output for other IDs.
class GroupWithTaken : public ForwardingBatchItemGroup {
public:
    GroupWithTaken(QVTBatch::IBatchItemGroupRef inner, zereviz::utility::Guid taken)
        : ForwardingBatchItemGroup(std::move(inner)), mTaken(taken)
    {
    }
    // Makes a new TakenItem on each matching call. Two lookups of the same ID give different
    // pointers over one real output, so compare outputs by GetBatchItemId, not by address.
    QVTBatch::IBatchItemRef GetBatchItem(const zereviz::utility::Guid& id) override
    {
        QVTBatch::IBatchItemRef item = mInner->GetBatchItem(id);
        // The ID is compared, not the result of the lookup, so the taken ID has to belong to an
        // output of this group; otherwise the wrapper would have nothing to forward to.
        return id == mTaken ? QVTBatch::IBatchItemRef(new TakenItem(item)) : item;
    }
    // Lookup by index gives the real output, which does accept Skip. The override repeats the base
    // because overriding only the ID overload would hide this one from calls made on a
    // GroupWithTaken.
    QVTBatch::IBatchItemRef GetBatchItem(uint32_t index) override { return mInner->GetBatchItem(index); }

private:
    zereviz::utility::Guid mTaken;
};
// Install this in place of the real queue to make one output refuse Skip. With the pair {G, I},
// GetBatchItemGr(G)->GetBatchItem(I) ends at a TakenItem, while another group or output ID ends at
// the real object.
class QueueWithTaken : public ForwardingBatch {
public:
    // The pair is copied and fixed for the life of the wrapper. Both of its IDs must name things
    // that are in the queue when they are looked up.
    QueueWithTaken(QVTBatch::IBatchRef inner, QVT::Frontend::ItemIDPair taken)
        : ForwardingBatch(std::move(inner)), mTaken(taken)
    {
    }
    // Wraps the group anew on each matching call, passing on only the output half of the pair.
    // Nothing is lost between calls, since the wrappers hold no state of the model.
    QVTBatch::IBatchItemGroupRef GetBatchItemGr(const zereviz::utility::Guid& id) override
    {
        QVTBatch::IBatchItemGroupRef group = mInner->GetBatchItemGr(id);
        return id == mTaken.groupID ? QVTBatch::IBatchItemGroupRef(new GroupWithTaken(group, mTaken.itemID)) : group;
    }
    // Lookup by position gives the real group, so code that walks the queue by position does not
    // meet the refusing output. It is declared again for the same name-hiding reason as in
    // GroupWithTaken.
    QVTBatch::IBatchItemGroupRef GetBatchItemGr(uint64_t position) override { return mInner->GetBatchItemGr(position); }

private:
    QVT::Frontend::ItemIDPair mTaken;
};

} // namespace qstest
