// An AVI file writer in the manner of the Video for Windows file writer:
// up to 16 streams described by their stream headers and format blocks,
// chunks written stream by stream (optionally interleaved in "rec "
// lists), time markers in "mrks" lists, and OpenDML "AVIX" RIFFs with
// standard and super indexes once the first RIFF is full. Also exports
// the RIFF chunk helpers it is built on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QDR/File.h"

#define VFWCLIPWRITER_EXPORT __attribute__((visibility("default")))

namespace VfwClipWriter {

// Result codes of the writer.
inline constexpr uint32_t kAviErrBadParameter = 0x8004406A;
inline constexpr uint32_t kAviErrMemory = 0x80044067;
inline constexpr uint32_t kAviErrSeek = 0x8004406D;
inline constexpr uint32_t kAviErrWrite = 0x8004406E;
inline constexpr uint32_t kAviErrOpen = 0x8004406F;
// Results of the chunk helpers.
inline constexpr uint32_t kMmmCannotWrite = 262;
inline constexpr uint32_t kMmmCannotSeek = 263;
inline constexpr uint32_t kMmmCreateRiff = 0x20;
inline constexpr uint32_t kMmmCreateList = 0x40;

#pragma pack(push, 1)
struct mmmck {
    uint32_t ckid;
    uint32_t cksize;
    uint32_t fccType;
    uint64_t dwDataOffset; // file position of the chunk's header
};
#pragma pack(pop)
static_assert(sizeof(mmmck) == 20);

struct MainAVIHeader {
    uint32_t dwMicroSecPerFrame;
    uint32_t dwMaxBytesPerSec;
    uint32_t dwPaddingGranularity;
    uint32_t dwFlags;
    uint32_t dwTotalFrames;
    uint32_t dwInitialFrames;
    uint32_t dwStreams;
    uint32_t dwSuggestedBufferSize;
    uint32_t dwWidth;
    uint32_t dwHeight;
    uint32_t dwReserved[4];
};
static_assert(sizeof(MainAVIHeader) == 56);

struct AVIStreamHeader {
    uint32_t fccType;
    uint32_t fccHandler;
    uint32_t dwFlags;
    uint16_t wPriority;
    uint16_t wLanguage;
    uint32_t dwInitialFrames;
    uint32_t dwScale;
    uint32_t dwRate;
    uint32_t dwStart;
    uint32_t dwLength;
    uint32_t dwSuggestedBufferSize;
    uint32_t dwQuality;
    uint32_t dwSampleSize;
    int32_t rcFrame[4];
};
static_assert(sizeof(AVIStreamHeader) == 64);

// Index flags of Write.
inline constexpr uint32_t kAviIndexKeyFrame = 0x10;
inline constexpr uint32_t kAviIndexNoTime = 0x100;
// Main header flag: chunks interleaved in "rec " lists.
inline constexpr uint32_t kAviFlagInterleaved = 0x100;

VFWCLIPWRITER_EXPORT uint32_t mmmCreateChunk(QDR::File& file, mmmck& ck, uint32_t flags);
VFWCLIPWRITER_EXPORT uint32_t mmmWrite(QDR::File& file, mmmck& ck, const void* data, uint32_t n);
VFWCLIPWRITER_EXPORT uint32_t mmmAscend(QDR::File& file, mmmck& ck, bool recompute);
VFWCLIPWRITER_EXPORT uint32_t mmmWriteChunk(QDR::File& file, uint32_t ckid, const void* data, uint32_t n, mmmck* ck);
VFWCLIPWRITER_EXPORT uint32_t mmmSkip(QDR::File& file, mmmck& ck, uint32_t n);
VFWCLIPWRITER_EXPORT uint32_t mmmWriteToFile(QDR::File& file, const void* data, uint32_t n);

class VFWCLIPWRITER_EXPORT VfwClipWriter {
public:
    VfwClipWriter();
    ~VfwClipWriter();
    VfwClipWriter(const VfwClipWriter&) = delete;
    VfwClipWriter& operator=(const VfwClipWriter&) = delete;

    uint32_t Open(const char16_t* path, const MainAVIHeader& mainHeader);
    uint32_t AddStream(uint32_t* outIndex, const AVIStreamHeader& streamHeader, const void* format,
                       uint32_t formatSize);
    uint32_t Write(uint32_t stream, const void* data, uint32_t size, uint16_t twoCC, uint32_t flags);
    void AddMarker(int64_t time, int64_t duration, const char* chapter, const char* comment, const char* link,
                   const char* target);
    uint32_t Close(uint32_t frameCount, uint32_t audioLength);

    // For callers and tests.
    uint32_t GetStreamCount() const { return mHeader.dwStreams; }
    uint32_t GetRiffIndex() const { return mRiffIndex; }

private:
    struct Item {
        uint32_t code, flags, offset, size;
    };
    struct SuperIndexEntry {
        uint64_t offset;
        uint32_t size, duration;
    };
    struct Stream {
        std::vector<uint8_t> format;
        AVIStreamHeader header{};
        uint32_t chunkCode = 0;
        std::vector<SuperIndexEntry> superIndex;
        int32_t countdown = 0;
        uint32_t largestChunk = 0;
    };
    struct Marker {
        int64_t time = 0, duration = 0;
        std::string texts[4]; // comment, chapter, link, target (UTF-8, zero included)
        uint32_t Size() const;
    };

    uint32_t ReserveHeaderArea();
    uint32_t BeginNextRiff(uint32_t cost);
    uint32_t FinishRiff(bool withStandardIndexes);
    uint32_t WriteHeaderArea(uint32_t totalFrames);
    bool Tell(uint64_t& position);
    void ReleaseAll();

    QDR::File mFile;
    std::u16string mPath;
    uint64_t mMaxFileSize = 0;
    uint32_t mRiffIndex = 0;
    uint32_t mMaxRiffs = 0;
    uint32_t mRiffLimit = 0;
    uint64_t mFirstRiffEnd = 0;
    uint64_t mRiffStart = 0;
    uint32_t mBytesLeft = 0;
    bool mRiffFinished = false;
    uint32_t mHeaderSize = 0;
    uint32_t mSuperIndexCapacity = 0;
    std::vector<Item> mItems;
    size_t mRecItem = 0;
    mmmck mRiffCk{}, mMoviCk{}, mRecCk{};
    MainAVIHeader mHeader{};
    Stream mStreams[16];
    std::vector<Marker> mMarkers;
};

} // namespace VfwClipWriter
