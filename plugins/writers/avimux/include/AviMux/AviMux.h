// One uncompressed AVI file per instance: an AVI 1.0 first RIFF with idx1,
// continued past the first gigabyte in OpenDML "AVIX" RIFFs with standard
// and super indexes. Chunk data goes out unbuffered, aligned to the caller's
// unit, straight from the caller's buffers; the header area is written once
// at Close. Without video the same object writes a plain WAV file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "QDR/File.h"
#include "QDR/Params.h"
#include "qelcore/String.h"

#define AVIMUX_EXPORT __attribute__((visibility("default")))

namespace AviMux {

class AVIMUX_EXPORT AviMux {
public:
    // 1: IEEE float samples; anything else integer PCM.
    using AudioSampleType = int32_t;

    struct Patch {
        uint64_t position = 0;
        uint32_t value = 0;
    };
    struct IndexEntry {
        uint64_t position = 0; // of the chunk's data
        uint32_t size = 0;
    };
    struct SuperIndexEntry {
        uint64_t qwOffset = 0;
        uint32_t dwSize = 0;
        uint32_t dwDuration = 0;
    };

    AviMux();
    ~AviMux();
    AviMux(const AviMux&) = delete;
    AviMux& operator=(const AviMux&) = delete;

    // Prepares the file; negative on failure, else the sector size used
    // (0 in WAV mode).
    int32_t Init(const zereviz::UTF16String& path, bool hasAudio, uint32_t numAudioChannels, uint32_t channelMask,
                 uint32_t bytesPerSample, AudioSampleType sampleType, bool hasVideo, uint32_t videoFourCC, int32_t rate,
                 int32_t scale, QDR::ParamDimension<CSize> frameSize, float audioSampleRate, uint32_t alignment,
                 uint32_t audioChunkSeconds, bool reserved);
    // One frame: the first inFrameSize bytes of a buffer of inBufferSize
    // bytes, aligned to the unit; the writer stores its padding headers in
    // the buffer's spare bytes.
    int32_t WriteVideo(void* inVideoData, uint32_t inFrameSize, uint32_t inBufferSize);
    // After Init: up to n streaming requests go to the disk at once, from
    // threads of the writer's own, so a call need not wait for the disk. A
    // frame's buffer then stays the writer's after WriteVideo returns, until
    // framesDone(count) says the first count frames given are no longer
    // needed (on any thread, in order, every frame once, failed ones too).
    // With n of 1 (the default) every request is written before the call
    // returns. False where direct writes are not to be had.
    bool SetWritesInFlight(uint32_t n, std::function<void(uint64_t)> framesDone);
    // Waits until every request on its way is done; false when one failed.
    bool WaitForWrites();
    // Interleaved audio bytes.
    int32_t WriteAudio(const void* data, uint32_t size);
    int32_t Close();

    // Read-only views for callers and tests.
    uint32_t GetHeaderAreaSize() const { return mHeaderAreaSize; }
    uint32_t GetAudioChunkCapacity() const { return mAudioChunkCapacity; }
    uint32_t GetSectorSize() const { return mSectorSize; }
    // The file system's block that streaming requests keep to.
    uint32_t GetBlockSize() const { return mBlockSize; }
    // Where the next chunk's data would begin in the file.
    uint64_t GetNextChunkDataOffset() const { return mFileEnd; }
    uint64_t GetFrameCount() const { return mFrameCount; }
    uint32_t GetRiffNumber() const { return mRiffNumber; }

private:
    int32_t OpenWav();
    int32_t Stream(const void* buffer, uint32_t size, bool holdSlot);
    int32_t Drain();
    int32_t WriteDirect(const void* buffer, uint32_t size);
    int32_t WriteHoldingTail(const void* buffer, uint32_t size);
    int32_t FlushTail(bool withHeader, uint32_t size, bool isAudio);
    bool NeedsNewRiff(uint32_t chunkSize) const;
    int32_t FlushAudio(uint32_t n);
    int32_t FinishRiff(bool continueRiff);
    int32_t WriteIndexBlock(uint32_t chunkCode, uint32_t indexCode, const std::vector<IndexEntry>& entries);
    uint32_t SuperIndexSpace() const;
    std::vector<uint8_t> BuildHeaderArea() const;
    void ReleaseAll();
    bool Put(uint64_t offset, const uint8_t* own, uint32_t ownBytes, const uint8_t* rest, uint32_t restBytes);
    class Writes;

    zereviz::UTF16String mPath;
    QDR::File mFile;
    QDR::File mBufferedFile;
    uint32_t mAlignment = 0;
    uint32_t mSectorSize = 0;
    uint32_t mBlockSize = 0; // every streaming request starts and ends on it
    bool mHasAudio = false;
    bool mHasVideo = false;
    uint32_t mVideoFourCC = 0;
    int32_t mRate = 0;
    int32_t mScale = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    float mAudioFrameRate = 0.0f;
    uint32_t mNumAudioChannels = 0;
    uint32_t mChannelMask = 0;
    uint32_t mBytesPerSample = 0;
    AudioSampleType mSampleType = 0;
    uint64_t mFrameCount = 0;
    uint64_t mAudioSampleCount = 0;
    uint32_t mRiffBytes = 0;
    uint32_t mHeaderAreaSize = 0;
    uint32_t mMaxFrameSize = 0;
    std::vector<Patch> mRiffPatches;
    std::vector<Patch> mMoviPatches;
    Patch mMovi;
    Patch mRiff;
    uint32_t mRiffNumber = 0;
    std::vector<IndexEntry> mVideoEntries;
    std::vector<IndexEntry> mAudioEntries;
    std::vector<SuperIndexEntry> mVideoSuperIndex;
    std::vector<SuperIndexEntry> mAudioSuperIndex;
    std::shared_ptr<uint8_t> mAudioBuffer;
    uint32_t mAudioChunkCapacity = 0;
    uint32_t mAudioBufferFill = 0;
    uint64_t mFilePos = 0; // on the disk up to here; mPending follows
    uint32_t mWavDataBytes = 0;
    uint64_t mFileEnd = 0; // every byte streamed so far, held ones too
    std::shared_ptr<uint8_t> mPending;
    uint32_t mPendingBytes = 0;
    bool mSlotPending = false; // mPending ends with the next header's slot
    bool mWriteFailed = false;
    bool mWavMode = false;
    bool mStreamingFrame = false; // Stream's buffer is the caller's frame
    uint64_t mReserved = 0;       // the file's blocks reserved up to here
    std::unique_ptr<Writes> mWrites;
};

} // namespace AviMux
