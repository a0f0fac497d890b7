// One source in the queue: its media creator, XMP packet, ID and the
// ordered items made from it. Insertions and removals are posted to the UI
// thread on the group's own station. Its counted references live in a
// shared block, so weak references resolve to nothing once it is gone.
#pragma once

#include <memory>

#include "BE/Serialization.h"
#include "QDR/CriticalSection.h"
#include "QDR/Station.h"
#include "QDR/WeakReference.h"
#include "batch/BatchItem.h"
#include "batch/BatchModel.h"

namespace QVTBatch {

class QVTBATCH_EXPORT BatchItemGroup : public BE::ISerializeable,
                                       public QDR::IWeakReferenceCapable,
                                       public IBatchItemGroup,
                                       public QDR::Listener {
public:
    // The implementation ID: QueryInterface with it gives the object itself.
    static constexpr QDR::IID kIID = kIID_BatchItemGroupImpl;
    static constexpr uint32_t kVersion = 1;

    // A group with its reference block, holding the one reference returned.
    static QDR::InterfaceRef<BatchItemGroup> Make();
    // The class factory's creator.
    static void Create(QDR::InterfaceRef<QDR::QDRUnknown>& out);

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;
    QDR::WeakReference GetWeakReference() override;

    // ---- ISerializeable and the class's own operations
    QDR::Result Read(uint32_t version, BE::DataReader& reader) override;
    QDR::Result Write(BE::DataWriter& writer) override;
    uint32_t GetVersion() override { return kVersion; }
    QDR::CLSID GetClassID() override { return kBatchItemGrClassID; }
    QDR::ImmutableString GetClassName() override;
    IBatchItemGroupRef GetSelf();
    void Initialize();
    void SetIndex(uint64_t index);
    void SetBatchItemGrId(const zereviz::utility::Guid& id);
    void LoadCuePoints(const Kvx::BinaryData& packet);
    // Writes the group with only `items` (the queue file's selection).
    QDR::Result WriteWithItems(BE::DataWriter& writer, const std::vector<QDR::InterfaceRef<BatchItem>>& items);
    std::vector<QDR::InterfaceRef<BatchItem>> GetItems();
    bool GetCuePointsLoaded();

    // ---- IBatchItemGroup
    zereviz::UTF16String GetSourceName() override;
    QDR::Result SetSourceFile(const zereviz::UTF16String& path) override;
    QDR::Result SetMediaCreator(IMediaCreatorRef creator) override;
    IMediaCreatorRef GetMediaCreator() override;
    IBatchItemRef GetBatchItem(const zereviz::utility::Guid& id) override;
    IBatchItemRef GetBatchItem(uint32_t index) override;
    uint32_t GetBatchItemCount() override;
    uint32_t GetReservedValue() override { return 0xFFFFFFFFu; }
    QDR::Result InsertAt(uint32_t index, IBatchItemRef item) override;
    QDR::Result Add(IBatchItemRef item) override;
    QDR::Result RemoveAt(int32_t index) override;
    QDR::Result RemoveBatchItem(const zereviz::utility::Guid& id) override;
    uint64_t GetIndex() override;
    zereviz::utility::Guid GetBatchItemGrId() override;
    uint32_t GetMediaCreatorType() override;
    void AddListener(QDR::Listener* listener) override;
    void RemoveListener(QDR::Listener* listener) override;
    bool GetXMPData(Kvx::BinaryData& out) override;
    QDR::Result SetXMPData(const Kvx::BinaryData& data) override;
    uint32_t GetClientApp() override;
    void SetClientApp(uint32_t app) override;
    QDR::InterfaceRef<QDR::QDRUnknown> GetFootageOverrideSettings() override;
    void SetFootageOverrideSettings(QDR::InterfaceRef<QDR::QDRUnknown> settings) override;
    void GetSummaries(zereviz::UTF16String& summary1, zereviz::UTF16String& summary2) override;

    void HandleMessage(const QDR::Message& message) override;

    const QDR::StationID& GetStation() const { return mStation; }

private:
    BatchItemGroup();
    ~BatchItemGroup() override;

    static QDR::InterfaceRef<BatchItem> ImplOf(const IBatchItemRef& item);
    // Renumbers the items from `from` to the end.
    void Renumber(size_t from);
    void SetCreator(const IMediaCreatorRef& creator);
    QDR::Result WriteCommon(BE::DataWriter& writer);

    std::shared_ptr<QDR::WeakReferenceRecord> mBlock;
    std::atomic<bool> mDestroying{false};
    // Held for each whole operation. Items never wait for it: what they ask
    // of their group while holding their own lock is read under mFieldLock.
    QDR::CriticalSection mLock;
    // Guards the index and the media creator reference, held for the read
    // or write alone.
    QDR::CriticalSection mFieldLock;
    Kvx::BinaryData mXMPData;
    bool mCuePointsLoaded = false;
    std::vector<QDR::InterfaceRef<BatchItem>> mBatchItems;
    uint64_t mIndex = 0;
    zereviz::utility::Guid mGroupID;
    QDR::StationID mStation;
    uint32_t mClientApp = 0;
    IMediaCreatorRef mMediaCreator;
};

} // namespace QVTBatch
