#include "WavFileReader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "QDR/CompletionPort.h"
#include "QDR/Directory.h"

namespace wavin {

// One read-ahead of a block on handle B, done by the worker: the frame it
// fills (made and later cached by the reader's thread, so the suites are
// only called there), where its memory is, what came back.
struct ReadAhead {
    CwlVOviHandle frame = nullptr;
    char* memory = nullptr;
    int64_t blockKey = 0;
    WavFileReader* reader = nullptr;
    QDR::File* file = nullptr;
    uint32_t size = 0;
    uint32_t got = 0;
    bool ok = false;
    bool done = false;
};

namespace {

using Request = ReadAhead;

std::mutex gLock;
std::condition_variable gDone;
// The worker and its port: made at the first read-ahead asked for, kept
// until the plug-in shuts down or is unloaded. Opening and closing a file
// starts no thread, so adding many short sources costs no thread each.
QDR::CompletionPort* gPort = nullptr;
std::thread* gWorker = nullptr;
std::atomic<uint32_t> gWorkersStarted{0};
std::vector<Request> gPool; // made by the first reader, kept for the process
std::list<Request*> gFree, gActive;
const CwlVOviSuite1* gVOvi = nullptr;

// The key of the empty completion that stops the worker.
constexpr uintptr_t kStopKey = 1;

void Worker(QDR::CompletionPort* port);

// Under gLock: the port, with its worker started when there is none; null
// when no thread can be started (the reads then stay on the reader's thread).
QDR::CompletionPort* RunningPort()
{
    if (!gPort) {
        auto port = std::make_unique<QDR::CompletionPort>();
        try {
            gWorker = new std::thread(&Worker, port.get());
        } catch (const std::system_error&) {
            return nullptr;
        }
        gPort = port.release();
        gWorkersStarted.fetch_add(1);
    }
    return gPort;
}

// Stops the worker and waits for it, so no thread is left ended and not
// joined. The stop is posted after every read-ahead posted before it (the
// port keeps their order), so those still complete; a read-ahead asked for
// later starts a new worker.
void JoinWorker()
{
    std::thread* worker = nullptr;
    QDR::CompletionPort* port = nullptr;
    {
        std::lock_guard<std::mutex> lock(gLock);
        worker = gWorker;
        port = gPort;
        gWorker = nullptr;
        gPort = nullptr;
        if (port)
            port->Post(kStopKey, nullptr);
    }
    if (worker)
        worker->join();
    delete worker;
    delete port;
}

// Joins the worker before the module's code goes away (unload, or the
// process's exit without a shut-down).
struct StopAtUnload {
    StopAtUnload() = default;
    StopAtUnload(const StopAtUnload&) = delete;
    StopAtUnload& operator=(const StopAtUnload&) = delete;
    ~StopAtUnload() { JoinWorker(); }
} gStopAtUnload;

void Worker(QDR::CompletionPort* port)
{
    for (;;) {
        const QDR::CompletionPort::Completion c = port->Wait();
        if (!c.operation) {
            if (c.key == kStopKey)
                return;
            continue;
        }
        auto* r = static_cast<Request*>(c.operation);
        uint32_t got = 0;
        const bool ok = r->file->SetFilePointer(r->blockKey * int64_t(r->size)) >= 0 &&
                        r->file->Read(r->memory, r->size, &got) >= 0;
        {
            std::lock_guard<std::mutex> lock(gLock);
            r->got = got;
            r->ok = ok;
            r->done = true;
        }
        gDone.notify_all();
    }
}

} // namespace

WavFileReader::WavFileReader()
{
    std::lock_guard<std::mutex> lock(gLock);
    if (gPool.empty()) {
        gPool.resize(2048);
        for (Request& r : gPool)
            gFree.push_back(&r);
    }
}

WavFileReader::~WavFileReader()
{
    if (mDirect.IsOpen() || mOrdinary.IsOpen())
        Close();
}

void WavFileReader::Init(const std::u16string& path, int32_t fileKey, const CwlVOviCacheSuite3* cache,
                         const CwlVOviCreator2Suite3* creator, const CwlVOviSuite1* vovi, const CwlVOvi2Suite3* vovi2,
                         uint32_t blockSize)
{
    mPath = path;
    mFileKey = fileKey;
    mCache = cache;
    mCreator = creator;
    mVOvi2 = vovi2;
    mBlockSize = blockSize ? blockSize : (1u << 20);
    std::lock_guard<std::mutex> lock(gLock);
    gVOvi = vovi;
}

bool WavFileReader::WorkerRunning()
{
    std::lock_guard<std::mutex> lock(gLock);
    return gWorker != nullptr;
}

uint32_t WavFileReader::WorkersStarted() { return gWorkersStarted.load(); }

int32_t WavFileReader::Open(uint32_t access, uint32_t share)
{
    if (mDirect.IsOpen() || mOrdinary.IsOpen())
        return 99;
    const uint32_t both = QDR::File::kShareRead | QDR::File::kShareWrite;
    QDR::Result r = mDirect.Create(mPath, QDR::File::kAccessRead, both, QDR::File::kOpenExisting, 0, true);
    if (r < 0)
        return r;
    r = mOverlapped.Create(mPath, QDR::File::kAccessRead, both, QDR::File::kOpenExisting, 0, true);
    if (r < 0) {
        mDirect.Close();
        return r;
    }
    mAlignment = QDR::DiskUtils::GetEfficientDiskBufferSizeFromPath(mPath);
    r = mOrdinary.Create(mPath, access, share, QDR::File::kOpenExisting, 1, false);
    if (r < 0) {
        mDirect.Close();
        mOverlapped.Close();
        return r;
    }
    mOverlapped.SizeOnDisk(mFileSize);
    // A file shorter than a block is read in one block of its own size
    // (whole disk blocks, as the unbuffered read needs): a one-second
    // sound holds 176 KB, not 1 MiB.
    if (const uint64_t unit = std::max<uint32_t>(mAlignment, 1); mFileSize > 0 && mFileSize < mBlockSize)
        mBlockSize = uint32_t(std::min<uint64_t>(mBlockSize, (mFileSize + unit - 1) / unit * unit));
    return 0;
}

int32_t WavFileReader::NewBlockFrame(CwlVOviHandle& frame, char*& memory)
{
    frame = nullptr;
    memory = nullptr;
    if (!mCreator || mCreator->CreateMemoryFrame(&frame, 2, mBlockSize, mAlignment) < 0 || !frame)
        return 4;
    if (const HostSuiteErr e = gVOvi ? gVOvi->GetPixels(frame, 2, &memory) : 5; e != 0 || !memory) {
        gVOvi->DisposeFrame(frame);
        frame = nullptr;
        return e ? e : 4;
    }
    return 0;
}

bool WavFileReader::FinishAhead(CwlVOviHandle* take, bool keep)
{
    if (mAhead.empty())
        return false;
    Request* r = mAhead.front();
    mAhead.pop_front();
    {
        std::unique_lock<std::mutex> lock(gLock);
        gDone.wait(lock, [r] { return r->done; });
    }
    const bool ok = r->ok && keep;
    if (ok) {
        std::memset(r->memory + r->got, 0, mBlockSize - r->got);
        if (mCache)
            mCache->AddMemoryFrame(mFileKey, r->blockKey, r->frame);
    }
    if (ok && take)
        *take = r->frame;
    else
        gVOvi->DisposeFrame(r->frame);
    {
        std::lock_guard<std::mutex> lock(gLock);
        r->frame = nullptr;
        gActive.remove(r);
        gFree.push_back(r);
    }
    return ok && take;
}

void WavFileReader::FinishAllAhead(bool keep)
{
    while (!mAhead.empty())
        FinishAhead(nullptr, keep);
}

int32_t WavFileReader::StartAhead(int64_t block)
{
    if (block < 0 || uint64_t(block) * mBlockSize >= mFileSize)
        return -1;
    // Read-ahead only while a pass goes to the disk; cached passes cost nothing.
    CwlVOviHandle frame = nullptr;
    if (mCache && mCache->FindMemoryFrame(mFileKey, block, &frame) >= 0 && frame) {
        gVOvi->DisposeFrame(frame);
        return 0;
    }
    char* memory = nullptr;
    if (NewBlockFrame(frame, memory) != 0)
        return -1;
    Request* r = nullptr;
    {
        // Posted under the lock, so a shut-down meanwhile cannot take the
        // port away between the two.
        std::lock_guard<std::mutex> lock(gLock);
        QDR::CompletionPort* port = gFree.empty() ? nullptr : RunningPort();
        if (port) {
            r = gFree.front();
            gFree.pop_front();
            *r = Request{frame, memory, block, this, &mOverlapped, mBlockSize};
            gActive.push_back(r);
            port->Post(reinterpret_cast<uintptr_t>(this), r);
        }
    }
    if (!r) {
        gVOvi->DisposeFrame(frame);
        return -1;
    }
    mAhead.push_back(r);
    return 1;
}

void WavFileReader::TopUpAhead(int64_t next)
{
    int64_t block = mAhead.empty() ? next : std::max(next, mAhead.back()->blockKey + 1);
    // Blocks found cached are stepped over, but no further than the window.
    for (const int64_t end = next + int64_t(kAheadBlocks); mAhead.size() < kAheadBlocks && block < end; ++block) {
        if (StartAhead(block) < 0)
            return;
    }
}

int32_t WavFileReader::FetchBlock(int64_t offset, CwlVOviHandle& frame, uint32_t& offsetInBlock)
{
    frame = nullptr;
    if (!mDirect.IsOpen())
        return 99;
    const int64_t block = offset / int64_t(mBlockSize);
    offsetInBlock = uint32_t(offset - block * int64_t(mBlockSize));
    if (!mAhead.empty() && mAhead.front()->blockKey == block && FinishAhead(&frame)) {
        TopUpAhead(block + 1);
        return 0;
    }
    if (mCache && mCache->FindMemoryFrame(mFileKey, block, &frame) >= 0 && frame)
        return 0;
    frame = nullptr;
    // Read ahead further on: the ones before it land in the cache on the way.
    if (std::any_of(mAhead.begin(), mAhead.end(), [block](const Request* r) { return r->blockKey == block; })) {
        while (mAhead.front()->blockKey != block)
            FinishAhead(nullptr);
        if (FinishAhead(&frame)) {
            TopUpAhead(block + 1);
            return 0;
        }
    }
    // A seek away: the read-aheads in flight land in the cache first.
    FinishAllAhead(true);
    if (const int32_t e = ReadBlock(block, frame))
        return e;
    TopUpAhead(block + 1);
    return 0;
}

int32_t WavFileReader::ReadBlock(int64_t block, CwlVOviHandle& frame)
{
    char* memory = nullptr;
    if (const int32_t e = NewBlockFrame(frame, memory))
        return e;
    uint32_t got = 0;
    if (mDirect.SetFilePointer(block * int64_t(mBlockSize)) < 0 || mDirect.Read(memory, mBlockSize, &got) < 0) {
        gVOvi->DisposeFrame(frame);
        frame = nullptr;
        return 22;
    }
    std::memset(memory + got, 0, mBlockSize - got);
    if (mCache)
        mCache->AddMemoryFrame(mFileKey, block, frame);
    return 0;
}

int32_t WavFileReader::ReadBytes(int64_t offset, uint32_t count, void* destination)
{
    if (count == 0 || offset < 0)
        return 99;
    auto* out = static_cast<uint8_t*>(destination);
    while (count > 0) {
        CwlVOviHandle frame = nullptr;
        uint32_t inBlock = 0;
        if (const int32_t r = FetchBlock(offset, frame, inBlock))
            return r;
        int64_t size = 0;
        char* memory = nullptr;
        HostSuiteErr e = mVOvi2 ? mVOvi2->GetFrameSize(frame, &size) : 5;
        if (e == 0)
            e = gVOvi->GetPixels(frame, 0, &memory);
        if (e != 0 || !memory || size <= int64_t(inBlock)) {
            gVOvi->DisposeFrame(frame);
            return e ? e : 22;
        }
        const uint32_t n = uint32_t(std::min<int64_t>(count, size - inBlock));
        std::memcpy(out, memory + inBlock, n);
        gVOvi->DisposeFrame(frame);
        out += n;
        offset += n;
        count -= n;
    }
    return 0;
}

void WavFileReader::Close()
{
    FinishAllAhead(false);
    mDirect.Close();
    mOverlapped.Close();
    if (mOrdinary.IsOpen())
        mOrdinary.Close();
}

void WavFileReader::StopWorker() { JoinWorker(); }

} // namespace wavin
