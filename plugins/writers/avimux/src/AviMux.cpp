/*
 * Streams video frames and buffered audio as chunks whose eight-byte headers sit in the last bytes
 * of whatever was written before them, so each chunk's data starts on the caller's alignment unit.
 * Init leaves a gap for the header area and opens the first movi list. WriteVideo and WriteAudio
 * append chunks and call FinishRiff when the current RIFF would grow too large. Stream holds back
 * the tail of the file in memory, and Put writes the rest at once or queues it for the Writes
 * threads. Close writes the last indexes, then reopens the file to patch the sizes and fill the
 * gap.
 */
#include "AviMux/AviMux.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <map>

#include <sys/stat.h>

#include "QDR/Directory.h"
#include "qelcore/Error.h"

namespace AviMux {
namespace {

constexpr char kSource[] = "plugins/writers/avimux/src/AviMux";
constexpr uint32_t kHeaderAreaMinimum = 326000;
// Both limits apply to bytes counted from the start of a RIFF. They stay below 2^31, so the chunk
// offsets relative to that start fit the 32-bit index fields.
constexpr uint32_t kFirstRiffLimit = 0x3F000000;
constexpr uint32_t kRiffLimit = 0x7F000000;
// Slack that NeedsNewRiff adds for what still has to follow the chunks: index headers and the
// rounding of index blocks up to whole units.
constexpr uint32_t kRiffMargin = 320000;
// 12 bytes of RIFF and WAVE, 8 + 40 of the fmt chunk and 8 of the data chunk's header make 68, so
// the samples begin at offset 68.
constexpr uint32_t kWavHeaderBytes = 68;
constexpr uint32_t kLargestWriteBlock = 65536;
// Blocks are reserved up to this far ahead of the streaming writes.
constexpr uint64_t kReserveStep = 64ull << 20;

constexpr uint32_t FourCC(const char (&c)[5])
{
    // The first character lands in the lowest byte, so Put32 writes the letters in reading order:
    // "00db" becomes 0x62643030 and goes out as 30 30 64 62.
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

// Works for a unit that is not a power of two as well; the unit must not be zero. A multiple stays
// as it is, and 0 gives 0.
uint64_t RoundUp(uint64_t n, uint64_t unit) { return (n + unit - 1) / unit * unit; }

std::shared_ptr<uint8_t> AlignedBuffer(size_t bytes, size_t alignment)
{
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding. Only the
    // requested bytes are cleared, and the memory goes back through std::free, not delete.
    void* p = std::aligned_alloc(alignment, RoundUp(bytes, alignment));
    if (!p)
        return {};
    std::memset(p, 0, bytes);
    return std::shared_ptr<uint8_t>(static_cast<uint8_t*>(p), std::free);
}

void Put16(uint8_t* at, uint32_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}
void Put64(uint8_t* at, uint64_t v)
{
    Put32(at, uint32_t(v));
    Put32(at + 4, uint32_t(v >> 32));
}

// The remainder of a block after its content: a JUNK chunk over all but
// the last eight bytes when there is room for one, and an empty JUNK
// chunk in the last eight bytes (the slot for the next chunk's header).
void JunkFill(uint8_t* block, uint32_t contentEnd, uint32_t blockSize)
{
    // For content ending at 1000 in a block of 4096, r is 3096: the JUNK chunk at 1000 gets size
    // 3080, so its data ends at 4088, exactly where the empty chunk starts. With r of 8 just the
    // empty chunk is written. Between 9 and 15 a gap would remain that no chunk covers, so callers
    // must pick block sizes that avoid it; contentEnd must not exceed blockSize, or r wraps.
    const uint32_t r = blockSize - contentEnd;
    if (r >= 16) {
        Put32(block + contentEnd, FourCC("JUNK"));
        Put32(block + contentEnd + 4, r - 16);
    }
    if (r >= 8) {
        Put32(block + blockSize - 8, FourCC("JUNK"));
        Put32(block + blockSize - 4, 0);
    }
}

// The 40-byte extensible wave format.
void PutWaveFormat(uint8_t* at, uint32_t channels, uint32_t rate, uint32_t bytesPerSample, uint32_t mask, bool isFloat)
{
    // 0xFFFE marks the extensible form, and 22 is the count of bytes that follow the size field.
    // The real sample format is the first 32 bits of the GUID at +24: 3 for float, 1 for PCM.
    // Stereo at 48000 with 4 bytes a sample gives 384000 bytes per second, a block of 8 and 32
    // bits.
    Put16(at, 0xFFFE);
    Put16(at + 2, channels);
    Put32(at + 4, rate);
    Put32(at + 8, rate * channels * bytesPerSample);
    Put16(at + 12, channels * bytesPerSample);
    Put16(at + 14, 8 * bytesPerSample);
    Put16(at + 16, 22);
    Put16(at + 18, 8 * bytesPerSample);
    Put32(at + 20, mask);
    static const uint8_t kGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    Put32(at + 24, isFloat ? 3 : 1);
    std::memcpy(at + 28, kGuidTail, sizeof(kGuidTail));
}

} // namespace

// The streaming requests on their way to the disk: taken in order by the
// threads, each written at its own offset; a frame's buffer goes back once
// every request before and with it is done.
class AviMux::Writes {
public:
    Writes(QDR::File& file, uint32_t n, std::function<void(uint64_t)> framesDone)
        : mFile(file), mLimit(n), mFramesDone(std::move(framesDone))
    {
        // The threads start in the body, when every member they use, including those declared
        // after mThreads, has been initialised.
        for (uint32_t i = 0; i < n; ++i)
            mThreads.emplace_back([this] { Run(); });
    }
    ~Writes()
    {
        // The queue is emptied before mStop is set, so no request is dropped; the threads then
        // wake, find nothing to start and end. The file must stay open until this is over.
        Wait();
        {
            std::lock_guard<std::mutex> hold(mLock);
            mStop = true;
        }
        mChanged.notify_all();
        for (std::thread& t : mThreads)
            t.join();
    }
    Writes(const Writes&) = delete;
    Writes& operator=(const Writes&) = delete;

    // Waits for room, then queues the request; own is copied.
    void Submit(uint64_t offset, std::shared_ptr<uint8_t> own, uint32_t ownBytes, const uint8_t* frame,
                uint32_t frameBytes, bool holdsFrame)
    {
        std::unique_lock<std::mutex> hold(mLock);
        // The limit counts requests being written too, and finished ones that still wait behind an
        // unfinished one, because entries leave from the front of the queue only.
        mChanged.wait(hold, [this] { return mRequests.size() < mLimit; });
        // The frame being streamed is counted by FrameGiven after its last request, so its number
        // here is one more than the count: with two frames given, requests of the third carry 3.
        mRequests.push_back({offset, std::move(own), ownBytes, frame, frameBytes, holdsFrame ? mFramesGiven + 1 : 0});
        // One condition variable serves the submitter, the threads and Wait, so all are woken;
        // waking a single one could pick a waiter whose condition has not changed.
        mChanged.notify_all();
    }
    // A frame given: every request that holds it has been submitted.
    void FrameGiven()
    {
        // Releasing here matters when the frame's requests are already done, or when it had none
        // because the call failed early: no thread would report it later.
        std::lock_guard<std::mutex> hold(mLock);
        ++mFramesGiven;
        Release();
    }
    // Every request done; false when one failed.
    bool Wait()
    {
        std::unique_lock<std::mutex> hold(mLock);
        mChanged.wait(hold, [this] { return mRequests.empty(); });
        return !mFailed;
    }
    bool Failed()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mFailed;
    }

private:
    struct Request {
        uint64_t offset = 0;
        std::shared_ptr<uint8_t> own;
        uint32_t ownBytes = 0;
        const uint8_t* frame = nullptr;
        uint32_t frameBytes = 0;
        uint64_t frameNumber = 0; // the frame it holds, counted from 1; 0 none
        bool started = false;
        bool done = false;
    };
    void Run()
    {
        std::unique_lock<std::mutex> hold(mLock);
        for (;;) {
            auto next = mRequests.end();
            mChanged.wait(hold, [&] {
                // The search runs again at each wake-up with the lock held, so next stays valid
                // until the request is marked as started and another thread can no longer take it.
                next = std::find_if(mRequests.begin(), mRequests.end(), [](const Request& r) { return !r.started; });
                return mStop || next != mRequests.end();
            });
            // The wait ends without a request only once mStop is set, so this is the thread's way
            // out.
            if (next == mRequests.end())
                return;
            next->started = true;
            // A copy is needed because the queue may grow or shrink while the lock is open, which
            // invalidates iterators. The copy also shares ownership of the writer's bytes until
            // the write ends.
            const Request r = *next;
            hold.unlock();
            const bool ok =
                mFile.WriteGatherAt(r.offset, r.own.get(), r.ownBytes, r.frame, r.frameBytes) == QDR::kSuccess;
            hold.lock();
            // The request is found again by its offset. Offsets are unique in the queue, since
            // Stream moves mFilePos forward by at least one byte with each request.
            for (Request& q : mRequests)
                if (q.started && !q.done && q.offset == r.offset) {
                    q.done = true;
                    break;
                }
            mFailed = mFailed || !ok;
            // Requests can finish out of order; a finished one behind an unfinished one stays
            // until the front clears.
            while (!mRequests.empty() && mRequests.front().done)
                mRequests.pop_front();
            Release();
            mChanged.notify_all();
        }
    }
    // Called with the lock held: tells the frames no request still needs.
    void Release()
    {
        // Frame numbers rise along the queue, so the first unfinished request that holds a frame
        // sets the bound. With five frames given and a piece of frame 4 still on its way, the
        // count told is 3.
        uint64_t free = mFramesGiven;
        for (const Request& q : mRequests)
            if (!q.done && q.frameNumber != 0) {
                free = std::min(free, q.frameNumber - 1);
                break;
            }
        // The count told only rises, and one call can cover several frames. The callback runs with
        // mLock held, so it must not call back into WaitForWrites or WriteVideo, which need the
        // same lock.
        if (free > mFramesFreed) {
            mFramesFreed = free;
            if (mFramesDone)
                mFramesDone(free);
        }
    }

    QDR::File& mFile;
    const uint32_t mLimit;
    std::function<void(uint64_t)> mFramesDone;
    std::mutex mLock;
    std::condition_variable mChanged;
    std::deque<Request> mRequests;
    std::vector<std::thread> mThreads;
    uint64_t mFramesGiven = 0;
    uint64_t mFramesFreed = 0;
    bool mFailed = false;
    bool mStop = false;
};

AviMux::AviMux() = default;

// Releases without finishing: Close has to come first for the last indexes, the patched sizes and
// the header area to be written.
AviMux::~AviMux() { ReleaseAll(); }

bool AviMux::SetWritesInFlight(uint32_t n, std::function<void(uint64_t)> framesDone)
{
    // A false answer leaves the writer as it was; without a Writes object, Put writes each request
    // before it returns.
    if (n <= 1 || mWavMode || !mFile.IsOpen() || !mFile.IsDirect() || mWrites)
        return false;
    mWrites = std::make_unique<Writes>(mFile, n, std::move(framesDone));
    return true;
}

// One streaming request at offset: the writer's own bytes, then a piece of
// the caller's. Written here and now, or handed to the write threads (the
// file's blocks reserved ahead of it): a frame's piece then goes out in
// place, any other is copied with the writer's bytes, which the caller
// reuses at once.
bool AviMux::Put(uint64_t offset, const uint8_t* own, uint32_t ownBytes, const uint8_t* rest, uint32_t restBytes)
{
    if (!mWrites)
        return mFile.SetFilePointer(int64_t(offset)) == QDR::kSuccess &&
               mFile.WriteGather(own, ownBytes, rest, restBytes) == QDR::kSuccess;
    // For a first request of 1 MiB that ends at 1 MiB, ahead is 4 MiB; once the end is past 64
    // MiB, the step of 64 MiB is the cap. If the reservation fails, mReserved stays put, the write
    // still goes on and the next request tries again.
    const uint64_t end = offset + ownBytes + restBytes;
    if (end > mReserved) {
        // Without the reservation the writes only go one at a time. Each
        // reservation waits for the writes on their way, so it runs ahead;
        // not past twice the bytes streamed (or four requests), so a short
        // file's length never outgrows what its range can need.
        const uint64_t ahead = std::min(kReserveStep, std::max(end, 4 * uint64_t(ownBytes + restBytes)));
        const uint64_t to = RoundUp(end + ahead, mBlockSize);
        if (mFile.Preallocate(mReserved, to - mReserved) == QDR::kSuccess)
            mReserved = to;
    }
    // The flag is set while WriteVideo streams a frame. Audio buffers and index blocks are reused
    // or freed when their caller returns, so their bytes must be copied for the threads.
    const bool inPlace = mStreamingFrame && restBytes != 0;
    const uint32_t copied = ownBytes + (inPlace ? 0 : restBytes);
    std::shared_ptr<uint8_t> copy;
    if (copied) {
        copy = AlignedBuffer(copied, mBlockSize);
        if (!copy)
            return false;
        if (ownBytes)
            std::memcpy(copy.get(), own, ownBytes);
        if (!inPlace && restBytes)
            std::memcpy(copy.get() + ownBytes, rest, restBytes);
    }
    // A request without copied bytes passes a null own buffer with a length of 0; the frame
    // pointer is passed only for a piece that goes out in place.
    mWrites->Submit(offset, std::move(copy), copied, inPlace ? rest : nullptr, inPlace ? restBytes : 0, inPlace);
    return true;
}

bool AviMux::WaitForWrites() { return !mWrites || mWrites->Wait(); }

void AviMux::ReleaseAll()
{
    // The threads write through mFile, so they must be finished and joined before the file is cut
    // and closed.
    if (mWrites) {
        mWrites->Wait();
        mWrites.reset();
    }
    // Blocks reserved past the last byte streamed are not the file's.
    if (mFile.IsOpen() && mReserved > mFilePos + mPendingBytes)
        mFile.Truncate(mFilePos + mPendingBytes);
    mReserved = 0;
    if (mFile.IsOpen())
        mFile.Close();
    if (mBufferedFile.IsOpen())
        mBufferedFile.Close();
    mPending.reset();
    mAudioBuffer.reset();
}

int32_t AviMux::Init(const zereviz::UTF16String& path, bool hasAudio, uint32_t numAudioChannels, uint32_t channelMask,
                     uint32_t bytesPerSample, AudioSampleType sampleType, bool hasVideo, uint32_t videoFourCC,
                     int32_t rate, int32_t scale, QDR::ParamDimension<CSize> frameSize, float audioSampleRate,
                     uint32_t alignment, uint32_t audioChunkSeconds, bool /*reserved*/)
{
    mPath = path;
    mHasAudio = hasAudio;
    mNumAudioChannels = numAudioChannels;
    mChannelMask = channelMask;
    mBytesPerSample = bytesPerSample;
    mSampleType = sampleType;
    mHasVideo = hasVideo;
    mVideoFourCC = videoFourCC;
    mRate = rate;
    mScale = scale;
    mWidth = frameSize.width;
    mHeight = frameSize.height;
    mAudioFrameRate = audioSampleRate;
    mAlignment = alignment;
    mFrameCount = 0;
    mAudioSampleCount = 0;
    mFilePos = 0;
    mFileEnd = 0;
    mPendingBytes = 0;
    mSlotPending = false;
    mWriteFailed = false;

    // Without video none of the alignment, sector and index setup below applies; samples go
    // through mBufferedFile.
    if (!hasVideo) {
        mWavMode = true;
        return OpenWav();
    }
    mWavMode = false;
    if (alignment < 512)
        return -1;
    // With a unit of 4096 the area is 80 units, 327680 bytes. As a multiple of the unit it lets
    // the first streamed block start aligned.
    mHeaderAreaSize = uint32_t(RoundUp(kHeaderAreaMinimum, alignment));
    // The device's logical block size when it divides the unit; 512 (every
    // device's multiple) otherwise, so the unit keeps every write aligned.
    const uint32_t sector = QDR::DiskUtils::GetEfficientDiskBufferSizeFromPath(path);
    mSectorSize = sector > 0 && alignment % sector == 0 ? sector : 512;
    if (alignment < mSectorSize || alignment % mSectorSize != 0)
        return -1;

    if (hasAudio) {
        const uint32_t frameBytes = numAudioChannels * bytesPerSample;
        if (frameBytes == 0 || audioSampleRate < 1.0f)
            return -1;
        // A chunk must hold both whole units and whole sample frames, so the sample counts derived
        // from chunk sizes come out exact. For 48000 Hz, two channels of 3 bytes and one second,
        // 288000 rounds up to 290816, which leaves 2 when divided by 6; one more unit of 4096
        // gives 294912, which divides evenly.
        uint64_t capacity = RoundUp(
            uint64_t(uint32_t(audioSampleRate)) * frameBytes * std::max<uint32_t>(audioChunkSeconds, 1), alignment);
        while (capacity % frameBytes != 0)
            capacity += alignment;
        // A chunk near the RIFF limit could not fit in any RIFF together with its indexes, so the
        // capacity is held to a quarter of the first limit.
        if (capacity > kFirstRiffLimit / 4)
            return -1;
        mAudioChunkCapacity = uint32_t(capacity);
        mAudioBuffer = AlignedBuffer(mAudioChunkCapacity, alignment);
        if (!mAudioBuffer)
            return -1;
        mAudioBufferFill = 0;
    }

    if (mFile.Create(path, QDR::File::kAccessReadWrite, QDR::File::kShareRead | QDR::File::kShareWrite,
                     QDR::File::kCreateNew, 0, true) != QDR::kSuccess)
        return -1;
    // Direct writes that start or end inside one of the file system's
    // blocks run at a fraction of the speed of whole-block ones, so every
    // request keeps to that block (a power of two from the sector up).
    mBlockSize = mSectorSize;
    // A reported block size is taken if it is a power of two between the sector size and 65536. If
    // fstat fails or reports anything else, requests keep to the sector.
    struct stat st;
    if (::fstat(int(mFile.GetNativeHandle()), &st) == 0) {
        const uint64_t b = uint64_t(st.st_blksize);
        if (b >= mSectorSize && b <= kLargestWriteBlock && (b & (b - 1)) == 0)
            mBlockSize = uint32_t(b);
    }
    // One block is enough: Stream holds back at most that much.
    mPending = AlignedBuffer(mBlockSize, mBlockSize);
    if (!mPending)
        return -1;

    // Streaming starts behind the header area, which stays unwritten until Close knows the counts
    // and super indexes.
    mFilePos = mHeaderAreaSize;
    mFileEnd = mHeaderAreaSize;
    std::shared_ptr<uint8_t> first = AlignedBuffer(alignment, alignment);
    if (!first)
        return -1;
    // The first unit pushes the movi list to its end. With 4096, the JUNK data ends at 4076, LIST
    // stands there, its size field at 4080, movi at 4084 and the slot for the first chunk header
    // at 4088, so the first data falls on the next unit.
    uint8_t* b = first.get();
    Put32(b, FourCC("JUNK"));
    Put32(b + 4, alignment - 28);
    Put32(b + alignment - 20, FourCC("LIST"));
    Put32(b + alignment - 12, FourCC("movi"));
    JunkFill(b, alignment - 8, alignment);
    if (WriteHoldingTail(b, alignment) < 0)
        return -1;
    mRiffBytes = mHeaderAreaSize + alignment;
    // These remember where the list and RIFF size fields lie, the latter at offset 4;
    // mRiff.position - 4 is therefore the start of the current RIFF throughout.
    mMovi = Patch{uint64_t(mHeaderAreaSize) + alignment - 16, 0};
    mRiff = Patch{4, 0};
    mRiffNumber = 1;
    return int32_t(mSectorSize);
}

int32_t AviMux::OpenWav()
{
    zereviz::config::CheckInputContract(!mBufferedFile.IsOpen(), "mBufferedFile == INVALID_HANDLE_VALUE", kSource,
                                        __LINE__);
    zereviz::config::CheckInputContract(mNumAudioChannels != 0, "mNumAudioChannels != 0", kSource, __LINE__);
    zereviz::config::CheckInputContract(mAudioFrameRate != 0.0f, "mAudioFrameRate != 0.0f", kSource, __LINE__);
    if (mBufferedFile.Create(mPath, QDR::File::kAccessWrite, QDR::File::kShareWrite, QDR::File::kCreateNew) !=
        QDR::kSuccess)
        return -1;
    uint8_t header[kWavHeaderBytes] = {};
    Put32(header, FourCC("RIFF"));
    // The size of a file without samples, 68 - 8. Close replaces it and the zero data size at 64.
    Put32(header + 4, 60);
    Put32(header + 8, FourCC("WAVE"));
    Put32(header + 12, FourCC("fmt "));
    Put32(header + 16, 40);
    PutWaveFormat(header + 20, mNumAudioChannels, uint32_t(mAudioFrameRate), mBytesPerSample, mChannelMask,
                  mSampleType == 1);
    Put32(header + 60, FourCC("data"));
    Put32(header + 64, 0);
    if (mBufferedFile.Write(header, sizeof(header)) != QDR::kSuccess)
        return -1;
    mWavDataBytes = 0;
    return 0;
}

// Streamed bytes go out in requests that end on a block boundary; what
// lies past the last boundary (less than a block, or one whole block when
// it must hold a header slot) waits in mPending for the next bytes. The
// caller's buffer goes out in place; only that remainder is copied.
int32_t AviMux::Stream(const void* buffer, uint32_t size, bool holdSlot)
{
    if (mWriteFailed)
        return -1;
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    // With mFilePos at 327680, 4096 bytes pending and 6144 new ones in blocks of 4096, total is
    // 10240 and the end 337920 lies 2048 past a boundary. So 8192 bytes go out, the pending block
    // and the first 4096 new bytes, and 2048 are held.
    const uint64_t total = uint64_t(mPendingBytes) + size;
    const uint64_t end = mFilePos + total;
    uint64_t hold = end % mBlockSize;
    // A slot that ends exactly on a boundary would otherwise reach the disk before the next
    // chunk's header is known.
    if (holdSlot && hold == 0)
        hold = mBlockSize;
    // No boundary can be written up to yet, so the new bytes just join the held ones and the disk
    // is not touched.
    if (hold >= total) {
        if (size)
            std::memcpy(mPending.get() + mPendingBytes, bytes, size);
        mPendingBytes = uint32_t(total);
        mFileEnd = end;
        return 0;
    }
    const uint64_t out = total - hold;
    // A failed queued write shows up here, at a later call, and from then on mWriteFailed refuses
    // all streaming.
    if (mWrites && mWrites->Failed()) {
        mWriteFailed = true;
        return -1;
    }
    bool ok;
    if (out >= mPendingBytes) {
        const uint32_t head = uint32_t(out - mPendingBytes);
        ok = Put(mFilePos, mPending.get(), mPendingBytes, bytes, head);
        // mPending can be overwritten right after Put, which has either written the held bytes or
        // copied them for the threads.
        if (ok)
            std::memcpy(mPending.get(), bytes + head, size_t(hold));
    } else {
        ok = Put(mFilePos, mPending.get(), uint32_t(out), nullptr, 0);
        if (ok) {
            std::memmove(mPending.get(), mPending.get() + out, size_t(mPendingBytes - out));
            if (size)
                std::memcpy(mPending.get() + (mPendingBytes - out), bytes, size);
        }
    }
    if (!ok) {
        // Later bytes would land at the wrong offsets: the file is done.
        mWriteFailed = true;
        return -1;
    }
    mFilePos += out;
    mPendingBytes = uint32_t(hold);
    mFileEnd = end;
    return 0;
}

int32_t AviMux::Drain()
{
    // The queued requests must be finished first, because the remainder is written through the
    // file pointer and the caller goes on to truncate and close the file.
    if (!WaitForWrites())
        mWriteFailed = true;
    if (mWriteFailed)
        return -1;
    if (mPendingBytes == 0)
        return 0;
    if (mFile.SetFilePointer(int64_t(mFilePos)) != QDR::kSuccess ||
        mFile.Write(mPending.get(), mPendingBytes) != QDR::kSuccess) {
        mWriteFailed = true;
        return -1;
    }
    mFilePos += mPendingBytes;
    mPendingBytes = 0;
    return 0;
}

int32_t AviMux::WriteDirect(const void* buffer, uint32_t size) { return size == 0 ? 0 : Stream(buffer, size, false); }

// The buffer's last eight bytes are the slot for the next chunk's header.
int32_t AviMux::WriteHoldingTail(const void* buffer, uint32_t size)
{
    if (Stream(buffer, size, true) < 0)
        return -1;
    // From here until FlushTail, the last eight bytes of mPending are the open slot; nothing else
    // may be streamed in between.
    mSlotPending = true;
    return int32_t(size);
}

int32_t AviMux::FlushTail(bool withHeader, uint32_t size, bool isAudio)
{
    if (!mSlotPending)
        return mWriteFailed ? -1 : 0;
    // Without a header the slot keeps the empty JUNK chunk that JunkFill put there, so the chunk
    // sequence stays readable when an index follows instead of data.
    if (withHeader) {
        uint8_t* slot = mPending.get() + mPendingBytes - 8;
        Put32(slot, isAudio ? FourCC("01wb") : FourCC("00db"));
        Put32(slot + 4, size);
    }
    mSlotPending = false;
    return mWriteFailed ? -1 : 0;
}

bool AviMux::NeedsNewRiff(uint32_t chunkSize) const
{
    // Each chunk costs 8 bytes in a standard index, and in the first RIFF 16 more in idx1. With
    // 100 chunks there the overhead is 2400 + 320000 + 64 bytes, so a new RIFF starts once the
    // bytes so far and the next chunk together pass 1056642144.
    const uint32_t n = uint32_t(mVideoEntries.size() + mAudioEntries.size());
    if (mRiffNumber == 1)
        return mRiffBytes + 16 * n + kRiffMargin + 8 * n + 64 + chunkSize > kFirstRiffLimit;
    return mRiffBytes + 8 * n + 64 + chunkSize + kRiffMargin > kRiffLimit;
}

int32_t AviMux::WriteVideo(void* inVideoData, uint32_t inFrameSize, uint32_t inBufferSize)
{
    // Every frame given is told back, once the requests that hold it are done.
    struct Given {
        Writes* writes;
        ~Given()
        {
            if (writes)
                writes->FrameGiven();
        }
    } given{mWrites.get()};
    zereviz::config::CheckInputContract(mAlignment != 0 && reinterpret_cast<uintptr_t>(inVideoData) % mAlignment == 0,
                                        "reinterpret_cast<QDR::SInt32>(inVideoData) % mAlignment == 0", kSource,
                                        __LINE__);
    zereviz::config::CheckInputContract(inBufferSize % mAlignment == 0, "inBufferSize % mAlignment == 0", kSource,
                                        __LINE__);
    // At least 21 spare bytes leave 20 or more after rounding an odd frame up, so JunkFill has
    // room for both of its chunks.
    zereviz::config::CheckInputContract(inBufferSize > inFrameSize && inBufferSize - inFrameSize > 20,
                                        "inBufferSize - inFrameSize > 20", kSource, __LINE__);
    if (!mHasVideo || !mFile.IsOpen())
        return -1;
    mMaxFrameSize = std::max(mMaxFrameSize, inFrameSize);
    // This must come before the slot is filled: FinishRiff closes the old slot as junk and opens a
    // new one in the next RIFF.
    if (NeedsNewRiff(inBufferSize)) {
        const int32_t r = FinishRiff(true);
        if (r < 0)
            return r;
    }
    // The even length is what the header and indexes record: a frame of 1001 bytes gets a zero
    // byte and counts as 1002.
    const uint32_t even = inFrameSize + (inFrameSize & 1);
    uint8_t* buffer = static_cast<uint8_t*>(inVideoData);
    if (even > inFrameSize)
        buffer[inFrameSize] = 0;
    JunkFill(buffer, even, inBufferSize);
    // The held slot takes the frame's header; the data starts where it ends.
    if (FlushTail(true, even, false) < 0)
        return -1;
    mVideoEntries.push_back({mFileEnd, even});
    // Set around this one call, so that index blocks streamed by FinishRiff are still copied while
    // the frame goes out in place.
    mStreamingFrame = true;
    const int32_t streamed = WriteHoldingTail(buffer, inBufferSize);
    mStreamingFrame = false;
    if (streamed < 0)
        return -1;
    mRiffBytes += inBufferSize;
    ++mFrameCount;
    return 0;
}

int32_t AviMux::WriteAudio(const void* data, uint32_t size)
{
    if (!mHasAudio)
        return -1;
    if (mWavMode) {
        // Close stores the data size plus 60 in a 32-bit field, so the total must leave room for
        // that.
        if (!mBufferedFile.IsOpen() || uint64_t(mWavDataBytes) + size > 0xFFFFFFFFull - 60)
            return -1;
        if (size && mBufferedFile.Write(data, size) != QDR::kSuccess)
            return -1;
        mWavDataBytes += size;
        return 0;
    }
    if (!mFile.IsOpen() || !mAudioBuffer)
        return -1;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // A full buffer waits for more data or Close, so no chunk is empty.
    while (size > 0) {
        if (mAudioBufferFill == mAudioChunkCapacity) {
            const int32_t r = FlushAudio(mAudioChunkCapacity);
            if (r < 0)
                return r;
        }
        const uint32_t n = std::min(size, mAudioChunkCapacity - mAudioBufferFill);
        std::memcpy(mAudioBuffer.get() + mAudioBufferFill, bytes, n);
        mAudioBufferFill += n;
        bytes += n;
        size -= n;
    }
    return 0;
}

int32_t AviMux::FlushAudio(uint32_t n)
{
    const uint32_t a = mAlignment;
    // The data's JUNK fill starts at the even offset after it; where it has
    // no room (fewer than 16 bytes but not exactly 8, or an odd byte count)
    // the chunk takes one more unit.
    const uint32_t even = n + (n & 1);
    // With units of 512: 1000 bytes leave 24, enough for both junk chunks; 1016 leave 8, just the
    // empty one; 1020 leave 4 and 1001 is odd, so both of these take 1536.
    uint32_t p = uint32_t(RoundUp(n, a));
    const uint32_t rest = p - even;
    if ((n & 1) || (rest != 0 && rest != 8 && rest < 16))
        p += a;
    if (NeedsNewRiff(p)) {
        const int32_t r = FinishRiff(true);
        if (r < 0)
            return r;
    }
    std::shared_ptr<uint8_t> chunk = mAudioBuffer;
    // Happens when the buffer is nearly full but its rest is too small for junk; the extra unit
    // does not fit mAudioBuffer, so the samples move to a larger one.
    if (p > mAudioChunkCapacity) {
        chunk = AlignedBuffer(p, a);
        if (!chunk)
            return -1;
        std::memcpy(chunk.get(), mAudioBuffer.get(), n);
    }
    if (p > n) {
        // Clears samples of an earlier fill that still lie behind the current data.
        std::memset(chunk.get() + n, 0, p - n);
        JunkFill(chunk.get(), even, p);
    }
    int32_t result = 0;
    if (FlushTail(true, n, true) < 0)
        result = -1;
    mAudioEntries.push_back({mFileEnd, n});
    if (WriteDirect(chunk.get(), p) < 0)
        result = -1;
    mRiffBytes += p;

    // A full chunk has no spare bytes for the next header, so a unit of pure junk follows each
    // audio chunk to carry the slot. It counts towards the RIFF too.
    std::shared_ptr<uint8_t> slot = AlignedBuffer(a, a);
    if (!slot)
        return -1;
    JunkFill(slot.get(), 0, a);
    if (WriteHoldingTail(slot.get(), a) < 0)
        result = -1;
    mRiffBytes += a;
    mAudioSampleCount += n / (mNumAudioChannels * mBytesPerSample);
    mAudioBufferFill = 0;
    return result;
}

int32_t AviMux::WriteIndexBlock(uint32_t chunkCode, uint32_t indexCode, const std::vector<IndexEntry>& entries)
{
    const uint32_t n = uint32_t(entries.size());
    // 32 bytes of header and 8 per entry, with 12 spare so that the junk fits. With units of 512,
    // 58 entries end at 496 and leave exactly 16, while 59 need 1024.
    const uint32_t block = uint32_t(RoundUp(8ull * n + 44, mAlignment));
    std::shared_ptr<uint8_t> buffer = AlignedBuffer(block, mAlignment);
    if (!buffer)
        return -1;
    uint8_t* b = buffer.get();
    // Entries point at chunk data relative to the start of their RIFF, which the header stores as
    // a 64-bit base; that keeps offsets small even far into the file.
    const uint64_t base = mRiff.position - 4;
    Put32(b, indexCode);
    Put32(b + 4, 24 + 8 * n);
    // Two 32-bit values per entry, and at +11 the type for an index of chunks.
    Put16(b + 8, 2);
    b[10] = 0;
    b[11] = 1;
    Put32(b + 12, n);
    Put32(b + 16, chunkCode);
    Put64(b + 20, base);
    for (uint32_t i = 0; i < n; ++i) {
        Put32(b + 32 + 8 * i, uint32_t(entries[i].position - base));
        Put32(b + 36 + 8 * i, entries[i].size);
    }
    JunkFill(b, 32 + 8 * n, block);
    const int32_t result = WriteDirect(b, block);
    mRiffBytes += block;
    return result;
}

int32_t AviMux::FinishRiff(bool continueRiff)
{
    int32_t result = 0;
    if (FlushTail(false, 0, false) < 0)
        result = -1;
    // Read before the entry below is added: the first RIFF is the one for which no super index
    // entry exists yet.
    const bool first = mVideoSuperIndex.empty();
    const uint64_t base = mRiff.position - 4;

    {
        const uint32_t n = uint32_t(mVideoEntries.size());
        // Recorded before the block is streamed, while mFileEnd is still the index chunk's own
        // position. The size counts its 8-byte header as well; the duration is in frames for video
        // and in sample frames for audio.
        mVideoSuperIndex.push_back({mFileEnd, 8 * n + 32, n});
        if (WriteIndexBlock(FourCC("00db"), FourCC("00ix"), mVideoEntries) < 0)
            result = -1;
        // The first RIFF's entries are kept for idx1 below and cleared after it.
        if (!first)
            mVideoEntries.clear();
    }
    if (mHasAudio) {
        const uint32_t n = uint32_t(mAudioEntries.size());
        uint64_t bytes = 0;
        for (const IndexEntry& e : mAudioEntries)
            bytes += e.size;
        mAudioSuperIndex.push_back({mFileEnd, 8 * n + 32, uint32_t(bytes / (mNumAudioChannels * mBytesPerSample))});
        if (WriteIndexBlock(FourCC("01wb"), FourCC("01ix"), mAudioEntries) < 0)
            result = -1;
        if (!first)
            mAudioEntries.clear();
    }
    // The list runs from behind its size field to the end of the standard indexes, so this must
    // precede idx1. With a header area of 327680, units of 4096, one frame buffer of 8192 and one
    // index unit, 344064 - 331764 gives 12300: 4 for movi, 8 for the slot, 8192 and 4096.
    mMoviPatches.push_back({mMovi.position, uint32_t(base + mRiffBytes - (mMovi.position + 4))});

    if (first) {
        const uint32_t n = uint32_t(mVideoEntries.size() + mAudioEntries.size());
        // The content is 8 more than a multiple of 16, so in units of 512 the rest is 8 or at
        // least 24, both of which JunkFill can cover.
        const uint32_t block = uint32_t(RoundUp(16ull * n + 8, mAlignment));
        std::shared_ptr<uint8_t> buffer = AlignedBuffer(block, mAlignment);
        if (!buffer)
            return -1;
        uint8_t* b = buffer.get();
        Put32(b, FourCC("idx1"));
        Put32(b + 4, 16 * n);
        uint8_t* at = b + 8;
        for (const IndexEntry& e : mVideoEntries) {
            Put32(at, FourCC("00db"));
            Put32(at + 4, 0x10);
            // idx1 gives the place of the chunk's header, counted from the start of the file,
            // whereas the standard index points at the data 8 bytes later. The flag 0x10 marks
            // each frame as a key frame.
            Put32(at + 8, uint32_t(e.position - 8));
            Put32(at + 12, e.size);
            at += 16;
        }
        for (const IndexEntry& e : mAudioEntries) {
            Put32(at, FourCC("01wb"));
            Put32(at + 4, 0);
            Put32(at + 8, uint32_t(e.position - 8));
            Put32(at + 12, e.size);
            at += 16;
        }
        JunkFill(b, 16 * n + 8, block);
        if (WriteDirect(b, block) < 0)
            result = -1;
        mRiffBytes += block;
        mVideoEntries.clear();
        mAudioEntries.clear();
    }

    mRiffPatches.push_back({mRiff.position, mRiffBytes - 8});
    ++mRiffNumber;
    mRiffBytes = 0;

    if (continueRiff) {
        const uint64_t start = mFileEnd;
        // The new RIFF's opening block ends on a unit boundary. Its junk ends at block - 20,
        // followed by the LIST header and the slot, as in Init. Both size fields stay zero until
        // Close patches them.
        const uint32_t block = uint32_t(RoundUp(start + mSectorSize, mAlignment) - start);
        std::shared_ptr<uint8_t> buffer = AlignedBuffer(block, mAlignment);
        if (!buffer)
            return -1;
        uint8_t* b = buffer.get();
        Put32(b, FourCC("RIFF"));
        Put32(b + 8, FourCC("AVIX"));
        Put32(b + 12, FourCC("JUNK"));
        Put32(b + 16, block - 40);
        Put32(b + block - 20, FourCC("LIST"));
        Put32(b + block - 12, FourCC("movi"));
        JunkFill(b, block - 8, block);
        mRiff = Patch{start + 4, 0};
        if (WriteHoldingTail(b, block) < 0)
            result = -1;
        mRiffBytes = block;
        mMovi = Patch{start + block - 16, 0};
    }
    return result;
}

uint32_t AviMux::SuperIndexSpace() const
{
    // Video gets one super index entry per RIFF, and audio the same when present, so one size
    // serves both streams. Units of 4096 hold up to 254 entries before a second unit is needed.
    const uint64_t riffs = std::max<size_t>(mVideoSuperIndex.size(), 1);
    return uint32_t(RoundUp(32 + 16 * riffs, mAlignment));
}

std::vector<uint8_t> AviMux::BuildHeaderArea() const
{
    const uint32_t h = mHeaderAreaSize;
    const uint32_t iv = SuperIndexSpace();
    const uint32_t ia = mHasAudio ? iv : 0;
    // Counts the main headers, one list per stream, the odml list and a last junk header. Stereo
    // or mono audio with a one-unit super index of 4096 needs 8804 bytes. If the sum exceeds the
    // area, the empty result makes Close fail rather than overwrite streamed data.
    const uint32_t needed = 88 + 12 + 64 + 48 + iv + (mHasAudio ? 12 + 64 + 48 + ia : 0) + 12 + 256 + 8;
    if (needed > h)
        return {};
    std::vector<uint8_t> area(h, 0);
    uint8_t* b = area.data();
    Put32(b, FourCC("RIFF"));
    Put32(b + 8, FourCC("AVI "));
    Put32(b + 12, FourCC("LIST"));
    // The list spans the rest of the area, so the closing JUNK chunk lies inside it.
    Put32(b + 16, h - 20);
    Put32(b + 20, FourCC("hdrl"));

    // Main header.
    uint8_t* m = b + 24;
    Put32(m, FourCC("avih"));
    Put32(m + 4, 56);
    // A rate of 30000 and a scale of 1001 give 33366, rounded down.
    const uint32_t usPerFrame = mRate ? uint32_t(uint64_t(uint32_t(mScale)) * 1000000ull / uint32_t(mRate)) : 0;
    const uint64_t maxBytesPerSecond =
        mFrameCount && mScale ? (mFileEnd / mFrameCount) * uint64_t(uint32_t(mRate)) / uint32_t(mScale) : 0;
    // The base flags announce an index and reliable chunk types; 0x100, for interleaved streams,
    // is added when audio spans two or more RIFFs.
    uint32_t flags = 0x810;
    if (mHasAudio && mAudioSuperIndex.size() >= 2)
        flags |= 0x100;
    Put32(m + 8, usPerFrame);
    Put32(m + 12, uint32_t(std::min<uint64_t>(maxBytesPerSecond, 0xFFFFFFFFull)));
    Put32(m + 16, mAlignment);
    Put32(m + 20, flags);
    Put32(m + 24, uint32_t(mFrameCount));
    Put32(m + 28, 0);
    Put32(m + 32, mHasAudio ? 2 : 1);
    Put32(m + 36, mMaxFrameSize);
    Put32(m + 40, uint32_t(mWidth));
    Put32(m + 44, uint32_t(mHeight));

    // Video stream list.
    uint8_t* at = b + 88;
    Put32(at, FourCC("LIST"));
    Put32(at + 4, iv + 116);
    Put32(at + 8, FourCC("strl"));
    uint8_t* s = at + 12;
    Put32(s, FourCC("strh"));
    Put32(s + 4, 56);
    Put32(s + 8, FourCC("vids"));
    Put32(s + 12, mVideoFourCC);
    Put32(s + 28, uint32_t(mScale));
    Put32(s + 32, uint32_t(mRate));
    Put32(s + 40, uint32_t(mFrameCount));
    Put32(s + 44, mMaxFrameSize);
    Put16(s + 60, uint32_t(mWidth));
    Put16(s + 62, uint32_t(mHeight));
    uint8_t* f = s + 64;
    Put32(f, FourCC("strf"));
    Put32(f + 4, 40);
    Put32(f + 8, 40);
    Put32(f + 12, uint32_t(mWidth));
    Put32(f + 16, uint32_t(mHeight));
    Put16(f + 20, 1);
    Put16(f + 22, 16);
    Put32(f + 24, mVideoFourCC);
    Put32(f + 28, mMaxFrameSize);
    auto putSuperIndex = [&](uint8_t* x, uint32_t space, uint32_t chunkCode,
                             const std::vector<SuperIndexEntry>& entries) {
        Put32(x, FourCC("indx"));
        // The chunk claims its whole reserved space, while the count at +12 tells how many entries
        // are in use.
        Put32(x + 4, space - 8);
        Put16(x + 8, 4);
        x[10] = 0;
        x[11] = 0;
        Put32(x + 12, uint32_t(entries.size()));
        Put32(x + 16, chunkCode);
        for (size_t i = 0; i < entries.size(); ++i) {
            Put64(x + 32 + 16 * i, entries[i].qwOffset);
            Put32(x + 40 + 16 * i, entries[i].dwSize);
            Put32(x + 44 + 16 * i, entries[i].dwDuration);
        }
    };
    putSuperIndex(f + 48, iv, FourCC("00db"), mVideoSuperIndex);
    at = f + 48 + iv;

    if (mHasAudio) {
        Put32(at, FourCC("LIST"));
        Put32(at + 4, ia + 116);
        Put32(at + 8, FourCC("strl"));
        s = at + 12;
        const uint32_t blockAlign = mNumAudioChannels * mBytesPerSample;
        Put32(s, FourCC("strh"));
        Put32(s + 4, 56);
        Put32(s + 8, FourCC("auds"));
        // Scale 1 and the sample rate make one unit of length a sample frame, which is how
        // mAudioSampleCount counts.
        Put32(s + 28, 1);
        Put32(s + 32, uint32_t(mAudioFrameRate));
        Put32(s + 40, uint32_t(mAudioSampleCount));
        Put32(s + 44, mAudioChunkCapacity);
        Put32(s + 52, blockAlign);
        f = s + 64;
        Put32(f, FourCC("strf"));
        Put32(f + 4, 40);
        PutWaveFormat(f + 8, mNumAudioChannels, uint32_t(mAudioFrameRate), mBytesPerSample, mChannelMask,
                      mSampleType == 1);
        putSuperIndex(f + 48, ia, FourCC("01wb"), mAudioSuperIndex);
        at = f + 48 + ia;
    }

    Put32(at, FourCC("LIST"));
    Put32(at + 4, 260);
    Put32(at + 8, FourCC("odml"));
    Put32(at + 12, FourCC("dmlh"));
    Put32(at + 16, 248);
    Put32(at + 20, uint32_t(mFrameCount));
    at += 268;
    const uint32_t used = uint32_t(at - b);
    Put32(at, FourCC("JUNK"));
    // Fills the area up to the first streamed block. In the 8804-byte example above, used is 8796,
    // which leaves 318876 in an area of 327680.
    Put32(at + 4, h - used - 8);
    return area;
}

int32_t AviMux::Close()
{
    if (mWavMode) {
        if (!mBufferedFile.IsOpen())
            return -1;
        uint8_t size[4];
        int32_t result = 0;
        Put32(size, mWavDataBytes);
        if (mBufferedFile.SetFilePointer(64) != QDR::kSuccess || mBufferedFile.Write(size, 4) != QDR::kSuccess)
            result = -1;
        Put32(size, mWavDataBytes + 60);
        if (mBufferedFile.SetFilePointer(4) != QDR::kSuccess || mBufferedFile.Write(size, 4) != QDR::kSuccess)
            result = -1;
        if (mBufferedFile.Close() != QDR::kSuccess)
            result = -1;
        return result;
    }
    if (!mFile.IsOpen())
        return -1;
    // The partly filled audio buffer must become a chunk before FinishRiff, or its samples would
    // be missing from the file and the index. An error return here leaves the file open for the
    // destructor to release.
    if (mAudioBufferFill > 0) {
        const int32_t r = FlushAudio(mAudioBufferFill);
        if (r < 0)
            return r;
    }
    int32_t r = FinishRiff(false);
    if (r < 0)
        return r;
    if (Drain() < 0)
        return -1;
    // Cuts off reserved blocks behind the last byte. Drain has run, so mFilePos is the true end.
    if (mReserved > mFilePos) {
        if (mFile.Truncate(mFilePos) != QDR::kSuccess)
            return -1;
        mReserved = 0;
    }
    r = mFile.Close();
    if (mBufferedFile.IsOpen())
        mBufferedFile.Close();
    mPending.reset();
    if (r != QDR::kSuccess)
        return r;

    QDR::File file;
    // Opened again with the last argument false, unlike in Init, since the patches are four bytes
    // at positions that no sector boundary fits.
    r = file.Create(mPath, QDR::File::kAccessWrite, 0, QDR::File::kOpenExisting, 0, false);
    if (r != QDR::kSuccess)
        return r;
    // A later patch of a position already patched is dropped.
    std::map<uint64_t, uint32_t> patches;
    for (const Patch& p : mRiffPatches)
        patches.emplace(p.position, p.value);
    for (const Patch& p : mMoviPatches)
        patches.emplace(p.position, p.value);
    for (const auto& [position, value] : patches) {
        uint8_t bytes[4];
        Put32(bytes, value);
        r = file.SetFilePointer(int64_t(position));
        if (r == QDR::kSuccess)
            r = file.Write(bytes, 4);
        if (r != QDR::kSuccess)
            return r;
    }
    const std::vector<uint8_t> area = BuildHeaderArea();
    if (area.empty())
        return -1;
    // Bytes 4 to 7 are skipped: they hold the first RIFF's size, patched just above, while the
    // area built in memory has zeros there.
    r = file.SetFilePointer(0);
    if (r == QDR::kSuccess)
        r = file.Write(area.data(), 4);
    if (r == QDR::kSuccess)
        r = file.SetFilePointer(8);
    if (r == QDR::kSuccess)
        r = file.Write(area.data() + 8, uint32_t(area.size() - 8));
    if (r == QDR::kSuccess)
        r = file.Close();
    return r;
}

} // namespace AviMux
