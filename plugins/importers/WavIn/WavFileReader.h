// WavIn's file reader: 1 MiB blocks read with direct I/O and kept in the
// host's frame cache under (file key, block), so a region read again, by
// this reader or another of the same file, costs no disk access; plus the
// process-wide completion port and worker that read ahead for all readers.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "QDR/File.h"
#include "sdk/HostMediaSuites.h"

namespace wavin {

struct ReadAhead;

class WavFileReader {
public:
    WavFileReader();
    ~WavFileReader();
    WavFileReader(const WavFileReader&) = delete;
    WavFileReader& operator=(const WavFileReader&) = delete;

    void Init(const std::u16string& path, int32_t fileKey, const CwlVOviCacheSuite3* cache,
              const CwlVOviCreator2Suite3* creator, const CwlVOviSuite1* vovi, const CwlVOvi2Suite3* vovi2,
              uint32_t blockSize);
    // 0, 99 when already open, or the failing step's error.
    int32_t Open(uint32_t access, uint32_t share);
    // Copies `count` bytes from `offset`: 0, 99 for 0 bytes or a closed
    // reader, 4 no memory, 22 a failed read, or a suite's error. Bytes past
    // the end of the file read as zeros.
    int32_t ReadBytes(int64_t offset, uint32_t count, void* destination);
    void Close();

    // Handle C: the ordinary file the chunk walk and the media utilities use.
    QDR::File& Ordinary() { return mOrdinary; }
    uint64_t FileSize() const { return mFileSize; }
    bool IsOpen() const { return mDirect.IsOpen(); }

    // The shared worker, for tests: whether it runs and how often one was
    // started in this process.
    static bool WorkerRunning();
    static uint32_t WorkersStarted();
    // Stops the worker and joins it (the plug-in's shut-down; unloading
    // does it too). The next read-ahead starts a new one.
    static void StopWorker();

private:
    int32_t FetchBlock(int64_t offset, CwlVOviHandle& frame, uint32_t& offsetInBlock);
    int32_t NewBlockFrame(CwlVOviHandle& frame, char*& memory);
    // Reads a block on handle A into a new frame and caches it.
    int32_t ReadBlock(int64_t block, CwlVOviHandle& frame);
    // Posts a read of the block on handle B to the worker: 1 when posted,
    // 0 when the block is cached already, -1 past the end or when nothing
    // can be posted.
    int32_t StartAhead(int64_t block);
    // Keeps kAheadBlocks read-aheads in flight, from `next` on or after the
    // last one posted.
    void TopUpAhead(int64_t next);
    // Waits for the oldest read-ahead and caches it (unless closing, when it
    // is dropped); hands its frame out when `take`.
    bool FinishAhead(CwlVOviHandle* take, bool keep = true);
    // Every read-ahead in flight, cached (or dropped when closing).
    void FinishAllAhead(bool keep);

    std::u16string mPath;
    QDR::File mDirect;     // handle A: every block read
    QDR::File mOverlapped; // handle B: tied to the completion port
    uint32_t mAlignment = 4096;
    uint64_t mFileSize = 0;
    QDR::File mOrdinary; // handle C
    int32_t mFileKey = 0;
    const CwlVOviCacheSuite3* mCache = nullptr;
    const CwlVOviCreator2Suite3* mCreator = nullptr;
    const CwlVOvi2Suite3* mVOvi2 = nullptr;
    uint32_t mBlockSize = 1 << 20;
    // The worker reads this many blocks ahead of the block in use, so a
    // pass meets blocks read while the ones before were converted.
    static constexpr size_t kAheadBlocks = 4;
    std::deque<struct ReadAhead*> mAhead; // in block order
};

} // namespace wavin
