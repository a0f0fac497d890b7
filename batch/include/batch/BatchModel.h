// The interfaces of the batch model (the queue, its item groups and their
// items) and the change messages they post. Messages carry positions, not
// references: the group's position in the queue and the item's position in
// its group, renumbered by the owner after every insertion and removal.
#pragma once

#include <vector>

#include "HoneybellSupport/SDKErrors.h"
#include "Kvx/BinaryData.h"
#include "QDR/Listener.h"
#include "QDR/Message.h"
#include "batch/BatchConstants.h"
#include "batch/BatchItemInfo.h"
#include "batch/MediaCreator.h"
#include "qelcore/Guid.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "transcodecore/Preset.h"
#include "transcodecore/SkyloomManager.h"
#include "transcodecore/XMPHelpers.h"
#include "writerhost/ExporterModule.h"

namespace QVTBatch {

// Item status values.
inline constexpr int32_t kStatusWaiting = 0;
inline constexpr int32_t kStatusDone = 1;
inline constexpr int32_t kStatusFailed = 2;
inline constexpr int32_t kStatusSkip = 3;
inline constexpr int32_t kStatusEncoding = 4;
inline constexpr int32_t kStatusPaused = 5;
// The last listed value. IsActiveStatus names its active values one by one, so a status added
// after this one counts as inactive until it is added there as well.
inline constexpr int32_t kStatusStopped = 6;

// Waiting, Encoding and Paused: the statuses whose group keeps its media made.
inline constexpr bool IsActiveStatus(int32_t status)
{
    // Values 0, 4 and 5 give true; 1, 2, 3 and 6 give false, as does a number outside the list. A
    // paused item therefore still counts as active, while a stopped one does not.
    return status == kStatusWaiting || status == kStatusEncoding || status == kStatusPaused;
}

// Declared ahead because items and groups refer to each other: GetBatchItemGroup below returns a
// group, and the group's own methods take and return items.
class IBatchItemGroup;

class IBatchItem : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IBatchItem;
    virtual Zq::IExporterModuleRef GetExporterModule() = 0;
    virtual QDR::Result SetExporterModule(Zq::IExporterModuleRef module) = 0;
    virtual void GetBatchItemInfo(BatchItemInfo& out) = 0;
    // Replaces the whole structure, so to change one field read the current info with
    // GetBatchItemInfo, edit it and pass it back. A freshly built BatchItemInfo would also carry
    // its defaults, such as whole source and preview files on.
    virtual void SetBatchItemInfo(const BatchItemInfo& info) = 0;
    virtual zereviz::UTF16String GetPresetName() = 0;
    virtual void SetPresetName(const zereviz::UTF16String& name) = 0;
    virtual TranscodeCore::IPresetRef GetPreset() = 0;
    virtual QDR::Result SetPreset(TranscodeCore::IPresetRef preset, bool force) = 0;
    // This and the next three lists fill the caller's object, while the four functions of the same
    // names in HostConfig.h take an exporter module and return the list.
    virtual void GetSystemPresets(TranscodeCore::PresetList& out) = 0;
    virtual void GetUserPresets(TranscodeCore::PresetList& out) = 0;
    virtual void GetSystemProxyPresets(TranscodeCore::ProxyPresetList& out) = 0;
    virtual void GetUserProxyPresets(TranscodeCore::ProxyPresetList& out) = 0;
    virtual zereviz::UTF16String GetOutputFileName() = 0;
    virtual std::vector<zereviz::UTF16String> GetOutputExtensions() = 0;
    virtual void SetOutputFileName(const zereviz::UTF16String& path, bool updateBaseName) = 0;
    virtual bool GetEditable() = 0;
    virtual void SetEditable(bool editable) = 0;
    virtual int32_t GetStatus() = 0;
    virtual void ResetStatus() = 0;
    virtual void SetStatus(int32_t status) = 0;
    virtual bool GetPreparing() = 0;
    virtual void SetPreparing(bool preparing) = 0;
    // Valid only until the group's next insertion or removal: an item at 2 moves to 3 when another
    // is inserted at 0. Code that remembers an item across such changes should keep its
    // GetBatchItemId instead.
    virtual uint64_t GetIndex() = 0;
    virtual zereviz::utility::Guid GetBatchItemId() = 0;
    virtual int32_t GetPriority() = 0;
    virtual void SetPriority(int32_t priority) = 0;
    virtual QDR::Result GetXMP(Kvx::BinaryData& out) = 0;
    virtual QDR::Result SetXMP(const Kvx::BinaryData& packet, bool tellGroup) = 0;
    virtual bool GetIncludeSourceXMP() = 0;
    virtual void SetIncludeSourceXMP(bool on) = 0;
    virtual int32_t GetXMPExportOptions() = 0;
    virtual void SetXMPExportOptions(int32_t options) = 0;
    virtual zereviz::UTF16String GetTopLevelTemplateFilePath() = 0;
    virtual void SetTopLevelTemplateFilePath(const zereviz::UTF16String& path) = 0;
    virtual zereviz::UTF16String GetPantryTemplateFilePath() = 0;
    virtual void SetPantryTemplateFilePath(const zereviz::UTF16String& path) = 0;
    virtual void SetRenderAsPreview(bool on) = 0;
    virtual bool GetRenderAsPreview() = 0;
    // Two sets of video, audio and bitrate text. The six parameters have the same type, so
    // arguments in the wrong order still compile and merely show up in the wrong place.
    virtual QDR::Result GetSummaries(zereviz::UTF16String& video1, zereviz::UTF16String& audio1,
                                     zereviz::UTF16String& bitrate1, zereviz::UTF16String& video2,
                                     zereviz::UTF16String& audio2, zereviz::UTF16String& bitrate2) = 0;
    // The reference type is spelled out because the alias IBatchItemGroupRef is declared only
    // after the group interface below.
    virtual QDR::InterfaceRef<IBatchItemGroup> GetBatchItemGroup() = 0;
    virtual void AddListener(QDR::Listener* listener) = 0;
    virtual void RemoveListener(QDR::Listener* listener) = 0;
    virtual QDR::Result SetOutputFiles(const std::vector<zereviz::UTF16String>& files) = 0;
    virtual std::vector<zereviz::UTF16String> GetOutputFiles() = 0;
    virtual Zq::SDKErrors::Event GetLastEvent() = 0;
    virtual bool GetOverwriteExisting() = 0;
    virtual void SetOverwriteExisting(bool on) = 0;
    virtual zereviz::UTF16String GetOutputBaseName() = 0;
    virtual void ReserveOutputName() = 0;
    virtual void SetOutputBaseName(const zereviz::UTF16String& name) = 0;
    virtual void ReleaseOutputName() = 0;
    virtual void SetExporterText(const zereviz::UTF16String& text) = 0;
    virtual zereviz::UTF16String GetExporterText() = 0;
    virtual void BroadcastSkyloomProject(const TranscodeCore::SkyloomProject& project) = 0;
    virtual TranscodeCore::SkyloomProject GetSkyloomProject() = 0;
    virtual TranscodeCore::InternalXMPProperties GetInternalXMPProperties() = 0;
};
using IBatchItemRef = QDR::InterfaceRef<IBatchItem>;

// A source with the items that encode it. The media creator belongs to the group; an item has no
// accessor for one and reaches it through GetBatchItemGroup.
class IBatchItemGroup : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IBatchItemGroup;
    virtual zereviz::UTF16String GetSourceName() = 0;
    virtual QDR::Result SetSourceFile(const zereviz::UTF16String& path) = 0;
    virtual QDR::Result SetMediaCreator(IMediaCreatorRef creator) = 0;
    virtual IMediaCreatorRef GetMediaCreator() = 0;
    virtual IBatchItemRef GetBatchItem(const zereviz::utility::Guid& id) = 0;
    virtual IBatchItemRef GetBatchItem(uint32_t index) = 0;
    // Unsigned, so test for an empty group before subtracting: 0 - 1 wraps to 4294967295, not -1.
    virtual uint32_t GetBatchItemCount() = 0;
    // No known use; always 0xFFFFFFFF.
    virtual uint32_t GetReservedValue() = 0;
    // The index comes first here, whereas IBatch::InsertAt takes the group first and the position
    // second.
    virtual QDR::Result InsertAt(uint32_t index, IBatchItemRef item) = 0;
    virtual QDR::Result Add(IBatchItemRef item) = 0;
    virtual QDR::Result RemoveAt(int32_t index) = 0;
    virtual QDR::Result RemoveBatchItem(const zereviz::utility::Guid& id) = 0;
    virtual uint64_t GetIndex() = 0;
    virtual zereviz::utility::Guid GetBatchItemGrId() = 0;
    virtual uint32_t GetMediaCreatorType() = 0;
    virtual void AddListener(QDR::Listener* listener) = 0;
    virtual void RemoveListener(QDR::Listener* listener) = 0;
    // Answers with a bool where IBatchItem::GetXMP answers with a QDR::Result, so a check written
    // for one must not be copied to the other.
    virtual bool GetXMPData(Kvx::BinaryData& out) = 0;
    virtual QDR::Result SetXMPData(const Kvx::BinaryData& data) = 0;
    virtual uint32_t GetClientApp() = 0;
    virtual void SetClientApp(uint32_t app) = 0;
    // Typed only as QDRUnknown, as in IMediaCreator, so the group can pass the settings on without
    // knowing their concrete interface.
    virtual QDR::InterfaceRef<QDR::QDRUnknown> GetFootageOverrideSettings() = 0;
    virtual void SetFootageOverrideSettings(QDR::InterfaceRef<QDR::QDRUnknown> settings) = 0;
    virtual void GetSummaries(zereviz::UTF16String& summary1, zereviz::UTF16String& summary2) = 0;
};
using IBatchItemGroupRef = QDR::InterfaceRef<IBatchItemGroup>;

// Batch in BatchQueue.h implements this. The queue lives as long as somebody holds a reference to
// it, so code that works on it over several calls should keep its IBatchRef rather than fetch a
// new one each time.
class IBatch : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IBatch;
    virtual IBatchItemGroupRef GetBatchItemGr(const zereviz::utility::Guid& id) = 0;
    virtual IBatchItemGroupRef GetBatchItemGr(uint64_t position) = 0;
    virtual uint64_t GetBatchItemGrCount() = 0;
    virtual QDR::Result InsertAt(IBatchItemGroupRef group, int32_t position) = 0;
    virtual QDR::Result Add(IBatchItemGroupRef group) = 0;
    virtual QDR::Result RemoveAt(uint32_t position) = 0;
    virtual QDR::Result RemoveBatchItemGr(const zereviz::utility::Guid& id) = 0;
    // Test the answer for a negative value. kResultQueueFileNotSaved, 0xA01A0068, has its top bit
    // set and so reads as -1608908696 in an int32_t.
    virtual int32_t Save(const zereviz::UTF16String& path) = 0;
    virtual void AddListener(QDR::Listener* listener) = 0;
    virtual void RemoveListener(QDR::Listener* listener) = 0;
};
using IBatchRef = QDR::InterfaceRef<IBatch>;

// ---- messages ---------------------------------------------------------------------

// A message about an item: its group's position and its own.
template <class T>
class ItemPositionMessage : public QDR::MessageImpl<T> {
public:
    // The positions are copied here and not updated later, so a message handled after another
    // insertion or removal still names the old places. Both are uint64_t, group first; the
    // compiler does not notice a swap.
    ItemPositionMessage(uint64_t groupIndex, uint64_t itemIndex) : mGroupIndex(groupIndex), mItemIndex(itemIndex) {}
    uint64_t GetGroupIndex() const { return mGroupIndex; }
    uint64_t GetItemIndex() const { return mItemIndex; }

private:
    uint64_t mGroupIndex;
    uint64_t mItemIndex;
};

// An item message with one value after the positions.
template <class T, class V>
class ItemValueMessage : public ItemPositionMessage<T> {
public:
    // Taken by value and moved into the member, so a temporary string or reference is handed on
    // without a further copy.
    ItemValueMessage(uint64_t groupIndex, uint64_t itemIndex, V value)
        : ItemPositionMessage<T>(groupIndex, itemIndex), mValue(std::move(value))
    {
    }
    // Refers into the message; copy the value to keep it after the message is gone.
    const V& GetValue() const { return mValue; }

private:
    V mValue;
};

// Passes itself as the template argument, which gives it a base of its own. The three string
// messages thus remain separate types although they hold the same data.
class QVTBATCH_EXPORT FormatNameMessage : public ItemValueMessage<FormatNameMessage, zereviz::UTF16String> {
public:
    using ItemValueMessage::ItemValueMessage;
};
class QVTBATCH_EXPORT PresetNameMessage : public ItemValueMessage<PresetNameMessage, zereviz::UTF16String> {
public:
    using ItemValueMessage::ItemValueMessage;
};
class QVTBATCH_EXPORT PresetMessage : public ItemValueMessage<PresetMessage, TranscodeCore::IPresetRef> {
public:
    using ItemValueMessage::ItemValueMessage;
};
// Has no positions, so a receiver cannot tell from it which item is concerned and has to look at
// the lists again itself.
class QVTBATCH_EXPORT PresetListUpdateMessage : public QDR::MessageImpl<PresetListUpdateMessage> {};
class QVTBATCH_EXPORT OutputFileNameMessage : public ItemValueMessage<OutputFileNameMessage, zereviz::UTF16String> {
public:
    using ItemValueMessage::ItemValueMessage;
};
// The value is uint64_t while item statuses are int32_t. The listed statuses, 0 to 6, survive the
// widening unchanged; a negative number would become a huge one.
class QVTBATCH_EXPORT BatchItemStatusMessage : public ItemValueMessage<BatchItemStatusMessage, uint64_t> {
public:
    using ItemValueMessage::ItemValueMessage;
};
// Carries only the positions, not the event; a receiver can look up the item by them and ask its
// GetLastEvent.
class QVTBATCH_EXPORT BatchItemErrorEventMessage : public ItemPositionMessage<BatchItemErrorEventMessage> {
public:
    using ItemPositionMessage::ItemPositionMessage;
};
// The project itself is not in the message; the item offers it through GetSkyloomProject.
class QVTBATCH_EXPORT SkyloomprojectMessage : public ItemPositionMessage<SkyloomprojectMessage> {
public:
    using ItemPositionMessage::ItemPositionMessage;
};

class QVTBATCH_EXPORT InsertBatchItemMessage : public ItemPositionMessage<InsertBatchItemMessage> {
public:
    using ItemPositionMessage::ItemPositionMessage;
};
class QVTBATCH_EXPORT RemovingBatchItemMessage : public ItemPositionMessage<RemovingBatchItemMessage> {
public:
    using ItemPositionMessage::ItemPositionMessage;
};
// Once the group is renumbered, the item position here no longer leads to the removed item. With
// items 0, 1 and 2, removing 1 puts the former 2 at position 1, so a lookup would find that
// sibling.
class QVTBATCH_EXPORT RemoveBatchItemMessage : public ItemPositionMessage<RemoveBatchItemMessage> {
public:
    using ItemPositionMessage::ItemPositionMessage;
};
class QVTBATCH_EXPORT FootageOverrideSettingsUpdateMessage
    : public QDR::MessageImpl<FootageOverrideSettingsUpdateMessage> {};

class QVTBATCH_EXPORT InsertBatchItemGrMessage : public QDR::MessageImpl<InsertBatchItemGrMessage> {
public:
    // Explicit, so that a bare number is not silently turned into a message.
    explicit InsertBatchItemGrMessage(uint64_t position) : mPosition(position) {}
    uint64_t GetPosition() const { return mPosition; }

private:
    uint64_t mPosition;
};
// Carries the ID besides the position, so a receiver that keeps data for each group can find its
// entry even when positions have shifted.
class QVTBATCH_EXPORT RemovingBatchItemGrMessage : public QDR::MessageImpl<RemovingBatchItemGrMessage> {
public:
    RemovingBatchItemGrMessage(uint64_t position, zereviz::utility::Guid id) : mPosition(position), mID(id) {}
    uint64_t GetPosition() const { return mPosition; }
    const zereviz::utility::Guid& GetBatchItemGrId() const { return mID; }

private:
    uint64_t mPosition;
    zereviz::utility::Guid mID;
};
// Holds the group instead of a position, because a removed group no longer has a place in the
// queue to look it up by.
class QVTBATCH_EXPORT RemoveBatchItemGrMessage : public QDR::MessageImpl<RemoveBatchItemGrMessage> {
public:
    explicit RemoveBatchItemGrMessage(IBatchItemGroupRef group) : mGroup(std::move(group)) {}
    // Copy the reference to keep the group beyond the life of the message.
    const IBatchItemGroupRef& GetBatchItemGroup() const { return mGroup; }

private:
    // A counted reference: the removed group stays alive at least as long as this message, even if
    // the queue held the last other one.
    IBatchItemGroupRef mGroup;
};

} // namespace QVTBatch
