// One source opened through an importer: the records the host keeps for
// it (access record with the file reference slot and the private data, the
// file information) and the media model's faces over them.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "BE/Media.h"
#include "IngestHost/ImportedFileServices.h"
#include "IngestHost/ImporterModule.h"
#include "IngestHost/SourceMetadata.h"
#include "QDR/ObjectImpl.h"

namespace Ingest {

// What the host asks of a synthetic source: its frame size and audio rate,
// given to the importer in the file information (a generator keeps them).
struct SyntheticFormat {
    int32_t width = 0, height = 0;
    float sampleRate = 0.0f;
};

// The source-metadata face is offered only when the importer answers the
// timecode selector, so it is not among the faces answered always.
class ImportedFile
    : public QDR::ObjectImpl<ImportedFile, BE::IImporterInstance, BE::Deprecated::IMediaInfo, BE::IMediaInfoXMP>,
      public Zq::ISourceMetadata,
      public Zq::IImportedFileServices {
    using Base = QDR::ObjectImpl<ImportedFile, BE::IImporterInstance, BE::Deprecated::IMediaInfo, BE::IMediaInfoXMP>;

public:
    uint32_t AddRef() override { return Base::AddRef(); }
    uint32_t Release() override { return Base::Release(); }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override { return Base::QueryInterface(iid, out); }
    void* QueryOtherInterface(const QDR::IID& iid);

    // What a pending source shows until its importer has its file
    // information: one video stream of this size, rate and aspect, a
    // second long.
    struct Provisional {
        qelmediatypes::FrameRate rate;
        BE::FrameRect bounds;
        qelmediatypes::PixelAspectRatio pixelAspect;
    };

    // Sends open (not for a synthetic source) and file information; the
    // result is the host code of the importer's answer. An open that fails
    // after the importer stored private data is followed by dispose. An
    // importer that answers its file information later (kImportResult-
    // InfoPending) gives pending information, asked again in the background
    // until it answers; then MediaInfoChangedMessage goes out on the file's
    // station.
    static QDR::Result Open(ImporterModule::Ptr module, const zereviz::UTF16String& path, bool synthetic,
                            QDR::InterfaceRef<ImportedFile>& out, const SyntheticFormat& format = {},
                            const Provisional* provisional = nullptr);

    // BE::IImporterInstance
    uint32_t GetStreamCount() override;
    BE::MediaType GetStreamMediaType(uint32_t stream) override;
    QDR::Result GetVideoInfo(uint32_t stream, BE::VideoStreamInfo& out) override;
    QDR::Result GetAudioInfo(uint32_t stream, BE::AudioStreamInfo& out) override;
    QDR::Result GetVideoFrame(uint32_t stream, qelmediatypes::TickTime time, BE::VideoFrameRef& out) override;
    QDR::Result GetAudioSamples(uint32_t stream, qelmediatypes::TickTime start, uint32_t frames,
                                float* const* channels) override;
    // BE::Deprecated::IMediaInfo
    zereviz::UTF16String GetPath() override { return mPath; }
    BE::IImporterInstanceRef GetImporterInstance() override { return BE::IImporterInstanceRef(this); }
    bool IsPending() override { return mPending.load(std::memory_order_acquire); }
    QDR::ImmutableString GetStationName() override { return mStation; }
    // BE::IMediaInfoXMP
    QDR::Result GetXMP(const Kvx::BinaryData& openPacket, int32_t, int32_t, Kvx::BinaryData& outPacket) override;
    // Zq::ISourceMetadata
    QDR::Result GetXMP(Kvx::BinaryData& outPacket) override;
    zereviz::UTF16String GetTimecode() override;
    bool IsDropFrame() override;

    // Zq::IImportedFileServices
    int32_t CanCopyRange(const CopySpan& range, CopySpan& adjusted) override;
    int32_t CopyRange(const CopySpan& range, const CopySwitches& switches, const zereviz::UTF16String& destination,
                      const CopyProgress& progress) override;
    int32_t GetMetadata(uint32_t chunkCode, std::vector<uint8_t>& outBytes) override;
    int32_t SetMetadata(uint32_t chunkCode, const std::vector<uint8_t>& bytes) override;
    int32_t GetTimecodeRecord(ImportTimecodeRecord& out) override;
    int32_t SetTimecodeRecord(const ImportTimecodeRecord& record) override;
    int32_t GetInfoText(std::string& outText) override;
    int32_t CopyFile(const zereviz::UTF16String& source, const zereviz::UTF16String& destination,
                     const FileCopyProgress& progress) override;
    int32_t DeleteFile(const zereviz::UTF16String& path) override;
    int32_t GetDestinationPath(const zereviz::UTF16String& source, const zereviz::UTF16String& proposed,
                               zereviz::UTF16String& outPath) override;
    int32_t GetContentState(const zereviz::UTF16String& path, std::string& outText) override;

    void SetXMP(Kvx::BinaryData packet) { mXMP = std::move(packet); }
    const ImporterModule::Ptr& GetModule() const { return mModule; }
    int32_t GetFileKey() const { return mAccess.fileKey; }
    // The records as the importer left them (for tests of the layout).
    const ImportFileAccessRecord& GetAccessRecord() const { return mAccess; }
    const ImportFileInfoRecord& GetFileInfoRecord() const { return mInfo; }

protected:
    ~ImportedFile() override;

private:
    ImportedFile() = default;
    struct Stream {
        BE::MediaType type;
        int32_t audioIndex = -1; // the importer's mono stream, or -1 for all channels
        uint32_t channels = 0;
    };
    int32_t Call(int32_t selector, void* p1, void* p2) { return mModule->CallEntry(selector, p1, p2); }
    QDR::Result DescribeStreams(int32_t firstResult);
    int32_t SelectAudioStream(int32_t index);
    QDR::Result FillFrameFallback(qelmediatypes::TickTime time, BE::VideoFrameRef& out);
    // After the open: the importer's asynchronous importer, asked for files
    // whose native format FrameKit renders; the pixel format frames are asked in.
    void SetUpFrameReading();
    // A frame through the asynchronous importer; null when it gave none in time.
    void* AsyncFrame(int64_t ticks, const ImportFrameFormat& wanted);
    void DescribeProvisional(const Provisional& provisional);
    // The background asking of a pending file's information.
    void PollFileInfo();
    int32_t ReadAt(int64_t position, uint32_t frames, float* const* buffers);
    int32_t ReadSequential(int64_t position, uint32_t frames, const std::vector<float*>& buffers, uint32_t channels);
    // The file information's audio access value of clips that read audio
    // only front to back.
    static constexpr int32_t kSequentialAudio = 1;
    int64_t mSequentialPosition = -1; // where a sequential clip's audio stands

    std::mutex mLock; // one call into the importer at a time per file
    ImporterModule::Ptr mModule;
    zereviz::UTF16String mPath;
    ImportFileAccessRecord mAccess{};
    ImportFileInfoRecord mInfo{};
    bool mOpened = false, mDescribed = false;
    ImportAsyncEntryFunc mAsyncEntry = nullptr;
    ImportAsyncImporter* mAsyncImporter = nullptr;
    uint32_t mWantedFormat = 0; // 0: any
    int32_t mSelectedAudio = 0;
    std::vector<Stream> mStreams;
    qelmediatypes::FrameRate mFrameRate, mSampleRate;
    qelmediatypes::TickTime mVideoDuration;
    int64_t mAudioFrames = 0;
    Kvx::BinaryData mXMP;
    // The importer's answer to the timecode selector, asked once.
    bool HasTimecode();
    bool mTimecodeAsked = false, mHasTimecode = false;
    zereviz::UTF16String mTimecode;
    // The stream description; the background ask replaces it.
    mutable std::mutex mDescribeLock;
    std::atomic<bool> mPending{false};
    std::atomic<bool> mStopPolling{false};
    std::thread mPoller;
    QDR::ImmutableString mStation;
};

} // namespace Ingest
