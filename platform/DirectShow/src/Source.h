// One opened file of a multimedia stream: the demuxer, the decoders of the
// streams asked for, and their read positions.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "DirectShow/DirectShow.h"

struct AVFormatContext;
struct AVCodecContext;
struct SwsContext;
struct SwrContext;
struct AVPacket;
struct AVFrame;

namespace DirectShow::detail {

// The chunks of one AVI stream whose data the file holds: how many, their
// bytes, and the stream's ticks they span as the stream header counts them.
struct AviChunks {
    int64_t count = 0, bytes = 0, ticks = 0;
};

class Source {
public:
    Source() = default;
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    HRESULT Open(const std::string& path, bool wantVideo, bool wantAudio);
    bool HasVideo() const { return mVideo >= 0; }
    bool HasAudio() const { return mAudio >= 0; }
    bool Seekable() const { return mSeekable; }
    int32_t Width() const { return mWidth; }
    int32_t Height() const { return mHeight; }
    REFERENCE_TIME AvgTimePerFrame() const { return mAvgTimePerFrame; }
    const WAVEFORMATEX& AudioFormat() const { return mWave; }
    // The longest of the open streams' durations, or -1 when unknown.
    REFERENCE_TIME Duration() const;

    // The next picture as 24-bit rows (B, G, R), the top row first.
    HRESULT NextPicture(uint8_t* rows, int32_t pitch);
    // Up to `bytes` of whole audio frames; `got` says how many came.
    HRESULT ReadAudio(uint8_t* out, uint32_t bytes, uint32_t* got);
    HRESULT Seek(REFERENCE_TIME time);

private:
    bool ReadPacket(int stream, AVPacket* out);
    HRESULT RefillAudio();
    void DropQueued();
    int64_t ToHns(int64_t ts, int stream) const;
    int64_t IndexedSpan(int stream) const;
    bool IndexReachesTheEnd() const;
    int64_t ChunkSpan(int stream) const;

    AVFormatContext* mFormat = nullptr;
    int mVideo = -1, mAudio = -1;
    AVCodecContext* mVideoDecoder = nullptr;
    AVCodecContext* mAudioDecoder = nullptr;
    SwsContext* mScaler = nullptr;
    SwrContext* mResampler = nullptr;
    AVPacket* mPacket = nullptr;
    AVFrame* mFrame = nullptr;
    std::deque<AVPacket*> mVideoQueue, mAudioQueue;
    bool mSeekable = false;
    // An AVI's chunks by stream number: their count, bytes and ticks.
    std::vector<AviChunks> mAviChunks;
    bool mAviIndexed = false;
    int32_t mWidth = 0, mHeight = 0;
    REFERENCE_TIME mAvgTimePerFrame = 0;
    WAVEFORMATEX mWave{};
    bool mAudioRaw = false;
    // After a seek: the time of the picture wanted, the first audio frame.
    REFERENCE_TIME mVideoTarget = INT64_MIN;
    int64_t mAudioTarget = 0;
    bool mVideoDraining = false, mVideoEnded = false;
    int64_t mVideoCount = 0; // pictures delivered since the last seek, for untimed frames
    bool mAudioDraining = false, mAudioEnded = false;
    int64_t mAudioNextFrame = 0;
    std::vector<uint8_t> mPending;
    size_t mPendingAt = 0;
};

} // namespace DirectShow::detail
