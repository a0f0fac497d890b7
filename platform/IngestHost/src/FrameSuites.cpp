// The frame suites: VOvi (reading frames), VOvi 2 (their memory size),
// VOvi Creator 2 (making picture and memory frames) and VOvi Cache (the
// host's frame cache). Picture frames are FrameKit frames behind FrameKit's
// own handles; memory frames are blocks behind handles of this file.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <sys/mman.h>

#include "IngestHost/HostSuites.h"
#include "SuiteGuard.h"
#include "qelcore/Error.h"

namespace IngestHost {

namespace {

using qelmediatypes::PixelAspectRatio;

// Released memory-frame blocks, reused by later blocks of the same size
// and alignment: a reader that caches its file in blocks asks for one size
// over and over, and a fresh block costs its page faults, its unmapping
// when freed. Bounded in bytes; the oldest go first.
class BlockRecycler {
public:
    void* Take(size_t bytes, size_t alignment)
    {
        if (!kRecycling)
            return nullptr;
        std::lock_guard<std::mutex> g(mLock);
        for (size_t i = mBlocks.size(); i-- > 0;) {
            const Block b = mBlocks[i];
            if (b.bytes == bytes && (reinterpret_cast<uintptr_t>(b.data) & (alignment - 1)) == 0) {
                mHeld -= b.bytes;
                mBlocks.erase(mBlocks.begin() + ptrdiff_t(i));
                return b.data;
            }
        }
        return nullptr;
    }
    void Give(void* p, size_t bytes)
    {
        if (kRecycling && bytes <= kMaxBytes) {
            std::lock_guard<std::mutex> g(mLock);
            while (!mBlocks.empty() && mHeld + bytes > kMaxBytes) {
                std::free(mBlocks.front().data);
                mHeld -= mBlocks.front().bytes;
                mBlocks.erase(mBlocks.begin());
            }
            mBlocks.push_back({p, bytes});
            mHeld += bytes;
            return;
        }
        std::free(p);
    }

private:
    // The address sanitizer keeps nothing, so that a block used after its
    // release is still caught.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kRecycling = false;
#else
    static constexpr bool kRecycling = true;
#endif
    static constexpr size_t kMaxBytes = size_t(64) << 20;
    struct Block {
        void* data;
        size_t bytes;
    };
    std::mutex mLock;
    std::vector<Block> mBlocks;
    size_t mHeld = 0;
};

BlockRecycler& Recycler()
{
    static BlockRecycler* recycler = new BlockRecycler; // blocks may go during static destruction
    return *recycler;
}

// A block of at least a huge page lies on huge pages where the system
// gives them on request: an unbuffered write from it reaches the disk in a
// few large pieces instead of one per 4 KiB page (3-6 times the speed on a
// virtual disk). Its last huge page is used whole, less than 2 MiB more
// than the block.
void* NewMemoryBlock(size_t bytes, size_t alignment)
{
    constexpr size_t kHugePage = size_t(2) << 20;
    void* p = nullptr;
    if (bytes < kHugePage) {
        p = std::aligned_alloc(alignment, bytes);
    } else {
        const size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        p = std::aligned_alloc(std::max(alignment, kHugePage), whole);
        if (p)
            ::madvise(p, whole, MADV_HUGEPAGE);
    }
    // Counted, so that a failure reported by a result code says memory ran out.
    if (!p && bytes != 0)
        zereviz::memory::NoteFailedAllocation();
    return p;
}

// A block of plain memory. Handles share it; the last one releases it.
struct MemoryBlock {
    void* data = nullptr;
    uint32_t size = 0;
    size_t allocated = 0;
    ~MemoryBlock()
    {
        if (data)
            Recycler().Give(data, allocated);
    }
};

// What a memory-frame handle points at: the record plug-ins may read (its
// pixels field is the block) and the block.
struct MemoryHandle {
    VOvi record{};
    VOvi* master = &record;
    std::shared_ptr<MemoryBlock> block;
};

std::mutex sMemoryLock;
std::unordered_map<void*, std::unique_ptr<MemoryHandle>> sMemoryHandles;

CwlVOviHandle NewMemoryHandle(std::shared_ptr<MemoryBlock> block)
{
    auto h = std::make_unique<MemoryHandle>();
    h->record.right = int32_t(block->size);
    h->record.bottom = 1;
    h->record.rowBytes = int32_t(block->size);
    h->record.pixels = block->data;
    h->block = std::move(block);
    void* key = &h->master;
    std::lock_guard<std::mutex> g(sMemoryLock);
    sMemoryHandles.emplace(key, std::move(h));
    return key;
}

std::shared_ptr<MemoryBlock> MemoryBlockOf(CwlVOviHandle handle)
{
    std::lock_guard<std::mutex> g(sMemoryLock);
    auto it = sMemoryHandles.find(handle);
    return it == sMemoryHandles.end() ? nullptr : it->second->block;
}

bool DisposeMemoryHandle(CwlVOviHandle handle)
{
    std::unique_ptr<MemoryHandle> gone;
    std::lock_guard<std::mutex> g(sMemoryLock);
    auto it = sMemoryHandles.find(handle);
    if (it == sMemoryHandles.end())
        return false;
    gone = std::move(it->second);
    sMemoryHandles.erase(it);
    return true;
}

VOviHandle AsFrameHandle(CwlVOviHandle h) { return static_cast<VOviHandle>(h); }

// ---- VOvi Suite ----

HostSuiteErr DisposeFrame(CwlVOviHandle h)
{
    return Guard([&] {
        if (!h)
            return kHostSuiteErrBadParameter;
        if (DisposeMemoryHandle(h))
            return kHostSuiteNoError;
        if (!FK::GetFrameKitFromVOvi(AsFrameHandle(h)))
            return kHostSuiteErrBadParameter;
        FK::DisposeVOviFromVideoFrame(AsFrameHandle(h));
        return kHostSuiteNoError;
    });
}

HostSuiteErr GetPixels(CwlVOviHandle h, int32_t access, char** out)
{
    return Guard([&] {
        if (!h || !out || access < kCwlVOviAccess_Read || access > kCwlVOviAccess_ReadWrite)
            return kHostSuiteErrBadParameter;
        if (auto block = MemoryBlockOf(h)) {
            *out = static_cast<char*>(block->data);
            return kHostSuiteNoError;
        }
        FK::VideoFrameRef f = FK::GetFrameKitFromVOvi(AsFrameHandle(h));
        if (!f || f->IsOffline())
            return kHostSuiteErrBadParameter;
        *out = static_cast<char*>(voviGetPixels(AsFrameHandle(h)));
        return *out ? kHostSuiteNoError : kHostSuiteErrBadParameter;
    });
}

HostSuiteErr GetBounds(CwlVOviHandle h, CwlVOviRect* out)
{
    return Guard([&] {
        if (!h || !out)
            return kHostSuiteErrBadParameter;
        if (auto block = MemoryBlockOf(h)) {
            *out = CwlVOviRect{0, 0, int32_t(block->size), 1};
            return kHostSuiteNoError;
        }
        if (!FK::GetFrameKitFromVOvi(AsFrameHandle(h)))
            return kHostSuiteErrBadParameter;
        FK_Rect r{};
        voviGetBounds(AsFrameHandle(h), &r);
        *out = CwlVOviRect{r.left, r.top, r.right, r.bottom};
        return kHostSuiteNoError;
    });
}

HostSuiteErr GetRowBytes(CwlVOviHandle h, int32_t* out)
{
    return Guard([&] {
        if (!h || !out)
            return kHostSuiteErrBadParameter;
        if (auto block = MemoryBlockOf(h)) {
            *out = int32_t(block->size);
            return kHostSuiteNoError;
        }
        if (!FK::GetFrameKitFromVOvi(AsFrameHandle(h)))
            return kHostSuiteErrBadParameter;
        *out = voviGetRowbytes(AsFrameHandle(h));
        return kHostSuiteNoError;
    });
}

HostSuiteErr GetPixelAspectRatio(CwlVOviHandle h, uint32_t* num, uint32_t* den)
{
    return Guard([&] {
        if (!h || !num || !den)
            return kHostSuiteErrBadParameter;
        FK::VideoFrameRef f = FK::GetFrameKitFromVOvi(AsFrameHandle(h));
        if (!f)
            return kHostSuiteErrBadParameter;
        const PixelAspectRatio par = f->GetPixelAspectRatio();
        *num = par.GetNumerator();
        *den = par.GetDenominator();
        return kHostSuiteNoError;
    });
}

HostSuiteErr GetPixelFormat(CwlVOviHandle h, uint32_t* out)
{
    return Guard([&] {
        if (!h || !out)
            return kHostSuiteErrBadParameter;
        FK::VideoFrameRef f = FK::GetFrameKitFromVOvi(AsFrameHandle(h));
        if (!f)
            return kHostSuiteErrBadParameter;
        *out = FK::BEToSDKPixelFormat(f->GetPixelFormat());
        return kHostSuiteNoError;
    });
}

const CwlVOviSuite1 sVOviSuite = {&DisposeFrame, &GetPixels,           &GetBounds,
                                  &GetRowBytes,  &GetPixelAspectRatio, &GetPixelFormat};

// ---- VOvi 2 Suite ----

HostSuiteErr GetFrameSize(CwlVOviHandle h, int64_t* out)
{
    return Guard([&] {
        if (!h || !out)
            return kHostSuiteErrBadParameter;
        if (auto block = MemoryBlockOf(h)) {
            *out = block->size;
            return kHostSuiteNoError;
        }
        FK::VideoFrameRef f = FK::GetFrameKitFromVOvi(AsFrameHandle(h));
        if (!f)
            return kHostSuiteErrBadParameter;
        *out = int64_t(f->GetBufferSize());
        return kHostSuiteNoError;
    });
}

const CwlVOvi2Suite3 sVOvi2Suite = {&GetFrameSize};

// ---- VOvi Creator 2 Suite ----

HostSuiteErr CreatePictureFrame(CwlVOviHandle* out, int32_t access, uint32_t pixelFormat, int32_t width, int32_t height,
                                int32_t, int32_t, uint32_t parNum, uint32_t parDen)
{
    return Guard([&] {
        if (!out)
            return kHostSuiteErrBadParameter;
        *out = nullptr;
        if (access < kCwlVOviAccess_Read || access > kCwlVOviAccess_ReadWrite || width <= 0 || height <= 0 ||
            width > 32768 || height > 32768)
            return kHostSuiteErrBadParameter;
        const qelmediatypes::PixelFormat format = FK::SDKToBEPixelFormat(pixelFormat);
        if (format == Kvx::kPixelFormat_Invalid)
            return kHostSuiteErrUnsupported;
        const PixelAspectRatio par =
            parNum > 0 && parDen > 0 ? PixelAspectRatio(parNum, parDen) : qelmediatypes::kPixelAspectRatio_Square;
        FK::VideoFrameRef frame;
        if (FK::CreateVideoFrame(frame, format, width, height, par, true, false) != 0 || !frame)
            return kHostSuiteErrMemory;
        *out = FK::NewVOviFromVideoFrame(frame);
        return *out ? kHostSuiteNoError : kHostSuiteErrMemory;
    });
}

HostSuiteErr CreateMemoryFrame(CwlVOviHandle* out, int32_t access, uint32_t bytes, uint32_t alignment)
{
    return Guard([&] {
        if (!out)
            return kHostSuiteErrBadParameter;
        *out = nullptr;
        if (alignment == 0)
            alignment = 16;
        if (access < kCwlVOviAccess_Read || access > kCwlVOviAccess_ReadWrite || bytes == 0 ||
            (alignment & (alignment - 1)) != 0 || alignment > 65536)
            return kHostSuiteErrBadParameter;
        alignment = alignment < sizeof(void*) ? uint32_t(sizeof(void*)) : alignment;
        auto block = std::make_shared<MemoryBlock>();
        const size_t rounded = (size_t(bytes) + alignment - 1) / alignment * alignment;
        block->data = Recycler().Take(rounded, alignment);
        if (!block->data)
            block->data = NewMemoryBlock(rounded, alignment);
        if (!block->data)
            return kHostSuiteErrMemory;
        std::memset(block->data, 0, rounded);
        block->size = bytes;
        block->allocated = rounded;
        *out = NewMemoryHandle(std::move(block));
        return kHostSuiteNoError;
    });
}

const CwlVOviCreator2Suite3 sCreatorSuite = {&CreatePictureFrame, &CreateMemoryFrame};

// ---- VOvi Cache Suite ----

struct CacheEntry {
    int32_t fileKey = 0;
    int32_t stream = 0;
    int64_t key = 0; // frame number or block key
    bool memory = false;
    bool askedAgain = false; // found by a lookup since it was added
    FK::VideoFrameRef frame;
    std::shared_ptr<MemoryBlock> block;
    int32_t width = 0, height = 0;
    uint32_t pixelFormat = 0;
    uint64_t bytes = 0;
};

class Cache {
public:
    // Frames the cache lets go of leave their memory mapped, up to the
    // budget, so that its next fill takes no fresh page faults.
    Cache() { FK::SetReleasedFrameMemory(mBudget); }

    void Add(CacheEntry e)
    {
        std::lock_guard<std::mutex> g(mLock);
        // A new frame for the same key and format replaces the old one.
        for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
            if (Same(*it, e)) {
                mBytes -= it->bytes;
                mEntries.erase(it);
                break;
            }
        }
        mBytes += e.bytes;
        mEntries.push_front(std::move(e));
        if (!mEntries.front().memory)
            DropUnasked(mEntries.front());
        Trim();
        mAdded.notify_all();
    }

    // As Find, waiting until `deadline` for a match to be added. The frame
    // waited for is delivered, not asked again.
    template <class Match>
    bool WaitFor(Match match, std::chrono::steady_clock::time_point deadline, CacheEntry& out)
    {
        std::unique_lock<std::mutex> g(mLock);
        for (;;) {
            for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
                if (match(*it)) {
                    mEntries.splice(mEntries.begin(), mEntries, it);
                    out = mEntries.front();
                    return true;
                }
            }
            if (mAdded.wait_until(g, deadline) == std::cv_status::timeout &&
                std::chrono::steady_clock::now() >= deadline)
                return false;
        }
    }

    // The entry matching, moved to the front; false when none. A picture
    // lookup of `picture`'s file, stream and key also counts for how that
    // file's frames are asked for.
    template <class Match>
    bool Find(Match match, CacheEntry& out, const CacheEntry* picture = nullptr)
    {
        std::lock_guard<std::mutex> g(mLock);
        for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
            if (match(*it)) {
                it->askedAgain = true;
                mEntries.splice(mEntries.begin(), mEntries, it);
                out = mEntries.front();
                if (picture) {
                    if (auto r = mReading.find(StreamOf(*picture)); r != mReading.end())
                        r->second.misses = 0;
                }
                return true;
            }
        }
        if (picture)
            NoteMiss(*picture);
        return false;
    }

    // Frames an asynchronous read will add for a waiter stay until waited for.
    void Expect(int32_t fileKey, int32_t stream, int64_t key, bool on)
    {
        std::lock_guard<std::mutex> g(mLock);
        const auto k = std::make_tuple(fileKey, stream, key);
        if (on) {
            mExpected.insert(k);
        } else if (auto it = mExpected.find(k); it != mExpected.end()) {
            mExpected.erase(it);
        }
    }

    void SetBudget(uint64_t bytes)
    {
        std::lock_guard<std::mutex> g(mLock);
        mBudget = bytes;
        Trim();
        FK::SetReleasedFrameMemory(mBudget);
    }
    uint64_t Bytes()
    {
        std::lock_guard<std::mutex> g(mLock);
        return mBytes;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> g(mLock);
        return mEntries.size();
    }
    void Purge(int32_t fileKey)
    {
        std::list<CacheEntry> gone;
        std::lock_guard<std::mutex> g(mLock);
        for (auto it = mEntries.begin(); it != mEntries.end();) {
            if (fileKey == 0 || it->fileKey == fileKey) {
                mBytes -= it->bytes;
                auto next = std::next(it);
                gone.splice(gone.end(), mEntries, it);
                it = next;
            } else {
                ++it;
            }
        }
        for (auto it = mReading.begin(); it != mReading.end();)
            it = fileKey == 0 || it->first.first == fileKey ? mReading.erase(it) : std::next(it);
        std::erase_if(mLetGo, [&](const auto& k) { return fileKey == 0 || std::get<0>(k) == fileKey; });
    }

private:
    using StreamKey = std::pair<int32_t, int32_t>;
    using FrameKey = std::tuple<int32_t, int32_t, int64_t>;
    // How a file's frames are asked for: lookups that found nothing, in a
    // row, and how many make it a straight read.
    struct Reading {
        int misses = 0;
        int64_t lastMiss = -1;
        int straight = kStraightMisses;
    };
    static constexpr int kStraightMisses = 3;
    static constexpr int kMostStraightMisses = 256;
    static constexpr size_t kLetGoKept = 64;

    static bool Same(const CacheEntry& a, const CacheEntry& b)
    {
        return a.fileKey == b.fileKey && a.stream == b.stream && a.key == b.key && a.memory == b.memory &&
               a.width == b.width && a.height == b.height && a.pixelFormat == b.pixelFormat;
    }
    static StreamKey StreamOf(const CacheEntry& e) { return {e.fileKey, e.stream}; }

    // A lookup of a frame the cache let go of unasked means the file's
    // frames are asked again: its reads count as straight only after more
    // misses in a row than before.
    void NoteMiss(const CacheEntry& asked)
    {
        Reading& r = mReading[StreamOf(asked)];
        const FrameKey k{asked.fileKey, asked.stream, asked.key};
        if (auto it = std::find(mLetGo.begin(), mLetGo.end(), k); it != mLetGo.end()) {
            mLetGo.erase(it);
            r.misses = 0;
            r.straight = std::min(r.straight * 2, kMostStraightMisses);
        } else if (asked.key != r.lastMiss) {
            ++r.misses;
        }
        r.lastMiss = asked.key;
    }

    // Reading a file straight through, every frame is asked for once: of the
    // file's frames not asked again since they came, only the newest stays
    // (and those a waiter expects), rather than filling the budget with
    // frames nobody asks for.
    void DropUnasked(const CacheEntry& newest)
    {
        const auto r = mReading.find(StreamOf(newest));
        if (r == mReading.end() || r->second.misses < r->second.straight)
            return;
        for (auto it = std::next(mEntries.begin()); it != mEntries.end();) {
            if (!it->memory && !it->askedAgain && StreamOf(*it) == StreamOf(newest) &&
                !mExpected.count(FrameKey{it->fileKey, it->stream, it->key})) {
                mLetGo.push_back(FrameKey{it->fileKey, it->stream, it->key});
                if (mLetGo.size() > kLetGoKept)
                    mLetGo.pop_front();
                mBytes -= it->bytes;
                it = mEntries.erase(it);
            } else {
                ++it;
            }
        }
    }

    // The newest entry stays even when it alone passes the budget, so a
    // large still is decoded once.
    void Trim()
    {
        while (mBytes > mBudget && mEntries.size() > 1) {
            mBytes -= mEntries.back().bytes;
            mEntries.pop_back();
        }
    }

    std::mutex mLock;
    std::condition_variable mAdded;
    std::list<CacheEntry> mEntries; // most recently used first
    uint64_t mBytes = 0;
    // Frames asked for again soon (a still, a frame two renders share, an
    // asynchronous read on its way to its waiter): an export reads most
    // frames once, and the importers keep what they decode ahead themselves.
    uint64_t mBudget = uint64_t(64) << 20;
    std::map<StreamKey, Reading> mReading;
    std::deque<FrameKey> mLetGo; // frames let go of unasked, newest last
    std::multiset<FrameKey> mExpected;
};

Cache& TheCache()
{
    static Cache* sCache = new Cache; // outlives every static that may still hold frames
    return *sCache;
}

HostSuiteErr AddFrame(int32_t fileKey, int32_t stream, CwlVOviHandle h, int64_t frameNumber, int32_t, int32_t)
{
    return Guard([&] {
        FK::VideoFrameRef f = h ? FK::GetFrameKitFromVOvi(AsFrameHandle(h)) : FK::VideoFrameRef();
        if (!f)
            return kHostSuiteErrBadParameter;
        CacheEntry e;
        e.fileKey = fileKey;
        e.stream = stream;
        e.key = frameNumber;
        e.frame = f;
        e.width = f->GetBounds().Width();
        e.height = f->GetBounds().Height();
        e.pixelFormat = FK::BEToSDKPixelFormat(f->GetPixelFormat());
        e.bytes = f->GetBufferSize();
        TheCache().Add(std::move(e));
        return kHostSuiteNoError;
    });
}

HostSuiteErr FindFrame(int32_t fileKey, int32_t stream, int64_t frameNumber, int32_t count,
                       const CwlVOviCacheFormat* formats, CwlVOviHandle* out, int32_t, int32_t)
{
    return Guard([&] {
        if (!out || count < 0 || (count > 0 && !formats) || count > 1024)
            return kHostSuiteErrBadParameter;
        *out = nullptr;
        auto fits = [&](const CacheEntry& e) {
            if (count == 0)
                return true;
            for (int32_t i = 0; i < count; ++i) {
                const CwlVOviCacheFormat& w = formats[i];
                if ((w.width == 0 || w.width == e.width) && (w.height == 0 || w.height == e.height) &&
                    (w.pixelFormat == 0 || w.pixelFormat == e.pixelFormat))
                    return true;
            }
            return false;
        };
        CacheEntry found, asked;
        asked.fileKey = fileKey;
        asked.stream = stream;
        asked.key = frameNumber;
        if (!TheCache().Find(
                [&](const CacheEntry& e) {
                    return !e.memory && e.fileKey == fileKey && e.stream == stream && e.key == frameNumber && fits(e);
                },
                found, &asked))
            return kHostSuiteErrNotFound;
        *out = FK::NewVOviFromVideoFrame(found.frame);
        return *out ? kHostSuiteNoError : kHostSuiteErrMemory;
    });
}

HostSuiteErr AddMemoryFrame(int32_t fileKey, int64_t blockKey, CwlVOviHandle h)
{
    return Guard([&] {
        std::shared_ptr<MemoryBlock> block = h ? MemoryBlockOf(h) : nullptr;
        if (!block)
            return kHostSuiteErrBadParameter;
        CacheEntry e;
        e.fileKey = fileKey;
        e.key = blockKey;
        e.memory = true;
        e.block = block;
        e.bytes = block->size;
        TheCache().Add(std::move(e));
        return kHostSuiteNoError;
    });
}

HostSuiteErr FindMemoryFrame(int32_t fileKey, int64_t blockKey, CwlVOviHandle* out)
{
    return Guard([&] {
        if (!out)
            return kHostSuiteErrBadParameter;
        *out = nullptr;
        CacheEntry found;
        if (!TheCache().Find([&](const CacheEntry& e) { return e.memory && e.fileKey == fileKey && e.key == blockKey; },
                             found))
            return kHostSuiteErrNotFound;
        *out = NewMemoryHandle(found.block);
        return kHostSuiteNoError;
    });
}

const CwlVOviCacheSuite3 sCacheSuite = {&AddFrame, &FindFrame, &AddMemoryFrame, &FindMemoryFrame};

} // namespace

const CwlVOviSuite1* GetVOviSuite() { return &sVOviSuite; }
const CwlVOvi2Suite3* GetVOvi2Suite() { return &sVOvi2Suite; }
const CwlVOviCreator2Suite3* GetVOviCreatorSuite() { return &sCreatorSuite; }
const CwlVOviCacheSuite3* GetVOviCacheSuite() { return &sCacheSuite; }

namespace FrameCache {
void SetBudget(uint64_t bytes) { TheCache().SetBudget(bytes); }
uint64_t GetCachedBytes() { return TheCache().Bytes(); }
size_t GetEntryCount() { return TheCache().Count(); }
void Purge(int32_t fileKey) { TheCache().Purge(fileKey); }
CwlVOviHandle WaitForFrame(int32_t fileKey, int32_t stream, int64_t frameNumber, const CwlVOviCacheFormat& w,
                           int32_t milliseconds)
{
    CacheEntry found;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    const bool got = TheCache().WaitFor(
        [&](const CacheEntry& e) {
            return !e.memory && e.fileKey == fileKey && e.stream == stream && e.key == frameNumber &&
                   (w.width == 0 || w.width == e.width) && (w.height == 0 || w.height == e.height) &&
                   (w.pixelFormat == 0 || w.pixelFormat == e.pixelFormat);
        },
        deadline, found);
    TheCache().Expect(fileKey, stream, frameNumber, false);
    return got ? FK::NewVOviFromVideoFrame(found.frame) : nullptr;
}
void ExpectFrame(int32_t fileKey, int32_t stream, int64_t frameNumber)
{
    TheCache().Expect(fileKey, stream, frameNumber, true);
}
void CancelExpectedFrame(int32_t fileKey, int32_t stream, int64_t frameNumber)
{
    TheCache().Expect(fileKey, stream, frameNumber, false);
}
} // namespace FrameCache

CwlVOviHandle NewVOviHandle(const FK::VideoFrameRef& frame)
{
    return frame ? FK::NewVOviFromVideoFrame(frame) : nullptr;
}

FK::VideoFrameRef GetFrameOfHandle(CwlVOviHandle handle)
{
    if (!handle || MemoryBlockOf(handle))
        return FK::VideoFrameRef();
    return FK::GetFrameKitFromVOvi(AsFrameHandle(handle));
}

} // namespace IngestHost
