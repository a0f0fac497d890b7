// The media creator of a source file: media information from the path
// through the engine, a sequence on it, the source XMP and the summaries,
// kept until released. Pending media information is followed: when it is
// ready the sequence and summaries are rebuilt and
// MediaInfoPendingStatusChangedMessage is posted on the creator's station.
#pragma once

#include <atomic>

#include "BE/Serialization.h"
#include "QDR/CriticalSection.h"
#include "QDR/Station.h"
#include "batch/MediaCreator.h"

namespace QVTBatch {

class QVTBATCH_EXPORT FileMediaCreator : public IMediaCreator, public BE::ISerializeable, public QDR::Listener {
public:
    static constexpr uint32_t kVersion = 1;

    FileMediaCreator();

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    QDR::Result GetMedia(bool flag, BE::Deprecated::IMediaInfoRef& outInfo, Kvx::BinaryData& outData,
                         BE::ISequenceRef& outSequence) override;
    Kvx::BinaryData GetSourceXMP() override;
    uint32_t GetCreatorType() override { return 0; }
    zereviz::UTF16String GetSourceName() override;
    void SetEncodeMedia(const TranscodeCore::SourceMedia&, bool) override {}
    QDR::InterfaceRef<QDR::QDRUnknown> GetFootageOverrideSettings() override;
    void SetFootageOverrideSettings(QDR::InterfaceRef<QDR::QDRUnknown> settings) override;
    QDR::Result Clone(QDR::InterfaceRef<IMediaCreator>& out) override;
    QDR::InterfaceRef<IMediaCreator> GetSelf() override;
    QDR::Result CreateMediaInfo() override;
    void ReleaseMedia() override;
    void GetSummaries(zereviz::UTF16String& summary1, zereviz::UTF16String& summary2) override;
    void AddListener(QDR::Listener* listener) override;
    void RemoveListener(QDR::Listener* listener) override;
    const std::vector<zereviz::UTF16String>& GetSourceFiles() override { return mSourceFiles; }

    // "SourceFilePath", "FootageOverrideSettings", "Summary1", "Summary2";
    // reading builds no media.
    QDR::Result Read(uint32_t version, BE::DataReader& reader) override;
    QDR::Result Write(BE::DataWriter& writer) override;
    uint32_t GetVersion() override { return kVersion; }
    QDR::CLSID GetClassID() override { return kFileMediaCreatorClassID; }
    QDR::ImmutableString GetClassName() override;

    void HandleMessage(const QDR::Message& message) override;

    // Replaces the path, releases the media and builds it for the new path.
    QDR::Result SetSourceFilePath(const zereviz::UTF16String& path);

    const QDR::StationID& GetStation() const { return mStation; }
    // The result of the last attempt to open the source (0 before any, or
    // when it opened), so a failed item can say why.
    QDR::Result GetOpenResult();
    const zereviz::UTF16String& GetSourceFilePath() const { return mSourcePath; }
    // What the source's importer told about the file when its media was
    // built (a file shorter than its header says, say); empty when nothing.
    zereviz::UTF16String GetSourceNote();
    // The start timecode the source's importer gives (a camera card's
    // clip), kTime_Invalid when it gives none.
    qelmediatypes::TickTime GetSourceStartTime();

    // The class factory's creator: a new creator without a path.
    static void Create(QDR::InterfaceRef<QDR::QDRUnknown>& out);

    // Whether the source is open (its media information held).
    bool HoldsMedia();

private:
    ~FileMediaCreator() override;
    void BuildSummaries(const BE::IMasterClipRef& clip);
    // Builds the sequence and summaries again when the held information was
    // pending when they were built and is no longer; true when it did.
    bool RebuildWhenReady();
    // The station the held media information announces its changes on.
    QDR::StationID MediaInfoStation() const;
    // Borrows nest: the outermost decides, by whether the source was open
    // when it began, whether the source closes when the last one ends.
    friend class MediaBorrow;
    void BeginBorrow();
    void EndBorrow();

    std::atomic<uint32_t> mRefCount{0};
    uint32_t mBorrows = 0;
    bool mCloseAfterBorrows = false;
    QDR::StationID mStation;
    zereviz::UTF16String mSourcePath;
    QDR::Result mOpenResult = 0;
    BE::Deprecated::IMediaInfoRef mMediaInfo;
    Kvx::BinaryData mMediaData;
    BE::ISequenceRef mSequence;
    // The sequence was built while the information was pending.
    bool mSequenceProvisional = false;
    Kvx::BinaryData mSourceXMP;
    QDR::InterfaceRef<QDR::QDRUnknown> mFootageOverrideSettings;
    std::vector<zereviz::UTF16String> mSourceFiles;
    zereviz::UTF16String mSourceNote;
    qelmediatypes::TickTime mSourceStartTime = qelmediatypes::kTime_Invalid;
    QDR::CriticalSection mLock;
    zereviz::UTF16String mSummary1;
    zereviz::UTF16String mSummary2;
};

// A source is open only while an item of it runs: what opens it for another
// reason (describing it, choosing an item's preset) closes it again at the
// end of the scope, unless it was open already when the scope began. A
// borrow within another leaves the closing to the outer one, so the steps of
// one set-up share one open. Creators of other kinds are left as they are.
class QVTBATCH_EXPORT MediaBorrow {
public:
    explicit MediaBorrow(const IMediaCreatorRef& creator);
    ~MediaBorrow();
    MediaBorrow(const MediaBorrow&) = delete;
    MediaBorrow& operator=(const MediaBorrow&) = delete;

private:
    QDR::InterfaceRef<FileMediaCreator> mCreator;
};

} // namespace QVTBatch
