// What an item group needs of its source: the media information, the
// sequence built on it, the source's XMP and two summary lines. Every media
// creator, of any kind, offers the operations from GetSelf to GetSourceFiles
// right after Clone, because the group, the items and the queue file call
// them through a creator reference.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "BE/Media.h"
#include "BE/Sequence.h"
#include "Kvx/BinaryData.h"
#include "QDR/Listener.h"
#include "QDR/Message.h"
#include "batch/BatchConstants.h"
#include "qelcore/FileSupport.h"
#include "qelcore/Guid.h"
#include "transcodecore/EngineConstants.h"

namespace QVTBatch {

class IMediaCreator : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IMediaCreator;
    // 0 when media information is held afterwards, else 0xA0140067.
    virtual QDR::Result GetMedia(bool flag, BE::Deprecated::IMediaInfoRef& outInfo, Kvx::BinaryData& outData,
                                 BE::ISequenceRef& outSequence) = 0; // 4
    virtual Kvx::BinaryData GetSourceXMP() = 0;                      // 5
    // 0 a file media creator, 1 a creator of linked media.
    virtual uint32_t GetCreatorType() = 0;                                                          // 6
    virtual zereviz::UTF16String GetSourceName() = 0;                                               // 7
    virtual void SetEncodeMedia(const TranscodeCore::SourceMedia& media, bool usePreviewFiles) = 0; // 8
    virtual QDR::InterfaceRef<QDR::QDRUnknown> GetFootageOverrideSettings() = 0;                    // 9
    virtual void SetFootageOverrideSettings(QDR::InterfaceRef<QDR::QDRUnknown> settings) = 0;       // 10
    virtual QDR::Result Clone(QDR::InterfaceRef<IMediaCreator>& out) = 0;                           // 11
    virtual QDR::InterfaceRef<IMediaCreator> GetSelf() = 0;                                         // 12
    virtual QDR::Result CreateMediaInfo() = 0;                                                      // 13
    virtual void ReleaseMedia() = 0;                                                                // 14
    virtual void GetSummaries(zereviz::UTF16String& summary1, zereviz::UTF16String& summary2) = 0;  // 15
    virtual void AddListener(QDR::Listener* listener) = 0;                                          // 16
    virtual void RemoveListener(QDR::Listener* listener) = 0;                                       // 17
    virtual const std::vector<zereviz::UTF16String>& GetSourceFiles() = 0;                          // 18
};
using IMediaCreatorRef = QDR::InterfaceRef<IMediaCreator>;

// Posted to the UI thread on a creator's station when its pending media
// information became ready and the summaries were rebuilt.
class QVTBATCH_EXPORT MediaInfoPendingStatusChangedMessage
    : public QDR::MessageImpl<MediaInfoPendingStatusChangedMessage> {};

// The creator of linked media that the media-link client installs.
using HLCreatorFunction =
    std::function<IMediaCreatorRef(zereviz::filesupport::File, zereviz::utility::Guid, zereviz::UTF16String)>;
// Replaces (and releases) the function installed before.
QVTBATCH_EXPORT void InstallHLCreatorFunction(std::shared_ptr<HLCreatorFunction> function);
// Calls the installed function; without one (or with an empty one) raises
// std::bad_function_call.
QVTBATCH_EXPORT IMediaCreatorRef GetHotlinkRunMediaCreator(zereviz::filesupport::File file, zereviz::utility::Guid id,
                                                           zereviz::UTF16String name);

} // namespace QVTBatch
