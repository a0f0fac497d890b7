// The render queue: one ordered list of item groups per process, kept in
// the library's static storage. The first creation builds it, the last
// release destroys it (its storage zeroed) and the next creation builds a
// fresh, empty one. The queue also reads and writes itself as the top of
// the queue file.
#pragma once

#include <atomic>

#include "BE/Serialization.h"
#include "QDR/CriticalSection.h"
#include "QDR/Station.h"
#include "batch/BatchItemGroup.h"
#include "batch/BatchModel.h"

namespace QVTBatch {

// Save's answer when the written file could not be put in place of the target.
inline constexpr QDR::Result kResultQueueFileNotSaved = int32_t(0xA01A0068);

class QVTBATCH_EXPORT Batch : public BE::ISerializeable, public IBatch {
public:
    // The implementation ID: QueryInterface with it gives the object itself.
    static constexpr QDR::IID kIID = kIID_BatchImpl;
    static constexpr uint32_t kVersion = 2;

    // A counted reference to the one queue, built when there is none.
    static IBatchRef GetInstance();
    // The class factory's creator.
    static void Create(QDR::InterfaceRef<QDR::QDRUnknown>& out);
    // The classes a queue file may nest.
    static std::vector<QDR::CLSID> AllowedClasses();

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    // ---- ISerializeable and the class's own operation
    QDR::Result Read(uint32_t version, BE::DataReader& reader) override;
    QDR::Result Write(BE::DataWriter& writer) override;
    uint32_t GetVersion() override;
    QDR::CLSID GetClassID() override;
    QDR::ImmutableString GetClassName() override;
    IBatchRef GetSelf();

    // ---- IBatch
    IBatchItemGroupRef GetBatchItemGr(const zereviz::utility::Guid& id) override;
    IBatchItemGroupRef GetBatchItemGr(uint64_t position) override;
    uint64_t GetBatchItemGrCount() override;
    QDR::Result InsertAt(IBatchItemGroupRef group, int32_t position) override;
    QDR::Result Add(IBatchItemGroupRef group) override;
    QDR::Result RemoveAt(uint32_t position) override;
    QDR::Result RemoveBatchItemGr(const zereviz::utility::Guid& id) override;
    // Negative when the file could not be written or put in place; the file
    // at the path is then left as it was.
    int32_t Save(const zereviz::UTF16String& path) override;
    void AddListener(QDR::Listener* listener) override;
    void RemoveListener(QDR::Listener* listener) override;

    const QDR::StationID& GetStation() const { return mStation; }
    // Saves keep Done items whatever "RemoveOnExit" says: a headless host
    // keeps every item of a queue file with its state.
    void SetKeepDoneItems(bool keep) { mKeepDoneItems = keep; }

    Batch();
    ~Batch() override;

private:
    static QDR::InterfaceRef<BatchItemGroup> ImplOf(const IBatchItemGroupRef& group);
    void Renumber(size_t from);

    QDR::CriticalSection mLock;
    std::vector<QDR::InterfaceRef<BatchItemGroup>> mBatchItemGroups;
    QDR::StationID mStation;
    std::atomic<bool> mKeepDoneItems{false};
};

namespace testing {
// How often the last queue file read re-applied a preset because the file
// was written under another language.
QVTBATCH_EXPORT uint32_t PresetsReappliedByLastRead();
// Whether the queue is built now.
QVTBATCH_EXPORT bool IsQueueBuilt();
} // namespace testing

} // namespace QVTBatch
