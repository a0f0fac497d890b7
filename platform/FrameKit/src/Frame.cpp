#include "Frame.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "qelcore/Error.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace FK::detail {

namespace {

// Maps the pages of a fresh large block in one call rather than one fault
// per page as the picture is first written; a kernel without the call
// leaves the faults to happen as before.
void Prefault(void* p, size_t bytes)
{
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    static const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    if (bytes < (size_t(1) << 20) || page == 0 || (page & (page - 1)) != 0)
        return;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

// Released pixel blocks, reused by later frames: a player or an importer
// asks for one frame size over and over, and a fresh block costs its page
// faults on every first touch. Large blocks are mapped pages of their own,
// so one of another size is resized in place of a fresh one and keeps the
// pages it had (a frame cache that was emptied refills without faults, even
// with frames of another size). Bounded in bytes (SetReleasedFrameMemory)
// and in count.
class BlockPool {
public:
    // A block of `bytes` (a BlockBytes size) from the pool; null when it
    // holds none that serves.
    void* Take(size_t bytes)
    {
        if (!kPooling)
            return nullptr;
        Block old{};
        {
            std::lock_guard<std::mutex> g(mLock);
            for (size_t i = mBlocks.size(); i-- > 0;) {
                if (mBlocks[i].bytes == bytes)
                    return Remove(i).data;
            }
            if (!IsMapped(bytes))
                return nullptr;
            // The mapped block nearest in size: the smallest that is larger,
            // else the largest, which then grows.
            size_t best = mBlocks.size();
            for (size_t i = 0; i < mBlocks.size(); ++i) {
                const size_t b = mBlocks[i].bytes;
                if (!IsMapped(b))
                    continue;
                if (best == mBlocks.size()) {
                    best = i;
                    continue;
                }
                const size_t c = mBlocks[best].bytes;
                if ((b >= bytes && (c < bytes || b < c)) || (b < bytes && c < bytes && b > c))
                    best = i;
            }
            if (best == mBlocks.size())
                return nullptr;
            old = Remove(best);
        }
        // Resized outside the lock: the call may map and fault pages.
        void* p = ::mremap(old.data, old.bytes, bytes, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) {
            Free(old.data, old.bytes);
            return nullptr;
        }
        if (bytes > old.bytes)
            Prefault(static_cast<uint8_t*>(p) + old.bytes, bytes - old.bytes);
        return p;
    }
    void Give(void* p, size_t bytes)
    {
        if (kPooling) {
            std::lock_guard<std::mutex> g(mLock);
            if (bytes <= mLimit) {
                // The oldest blocks make room: the newest size is the one in use.
                while (!mBlocks.empty() && (mBlocks.size() >= kMaxBlocks || mHeld + bytes > mLimit))
                    Drop(0);
                mBlocks.push_back({p, bytes});
                mHeld += bytes;
                return;
            }
        }
        Free(p, bytes);
    }
    void SetLimit(size_t bytes)
    {
        std::lock_guard<std::mutex> g(mLock);
        mLimit = bytes;
        while (!mBlocks.empty() && mHeld > mLimit)
            Drop(0);
    }
    size_t Held()
    {
        std::lock_guard<std::mutex> g(mLock);
        return mHeld;
    }

    // Whole pages for blocks the pool may resize; whole cache lines, so
    // vector loops may read the last row whole, for the others.
    static size_t BlockBytes(size_t bytes)
    {
        const size_t lines = (bytes + 63) / 64 * 64;
        if (!kPooling || lines < kMappedBytes)
            return lines;
        const size_t page = PageBytes();
        return (lines + page - 1) / page * page;
    }
    static void* Allocate(size_t bytes)
    {
        if (!IsMapped(bytes)) {
            void* p = std::aligned_alloc(64, bytes);
            if (!p)
                zereviz::memory::NoteFailedAllocation();
            return p;
        }
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            zereviz::memory::NoteFailedAllocation();
            return nullptr;
        }
        sFreshMapped.fetch_add(1, std::memory_order_relaxed);
        return p;
    }
    static void Free(void* p, size_t bytes)
    {
        if (IsMapped(bytes))
            ::munmap(p, bytes);
        else
            std::free(p);
    }
    static uint64_t FreshMapped() { return sFreshMapped.load(std::memory_order_relaxed); }

private:
    // The address sanitizer keeps nothing, so that a frame used after its
    // release is still caught.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kPooling = false;
#else
    static constexpr bool kPooling = true;
#endif
    static constexpr size_t kMaxBlocks = 512;
    static constexpr size_t kMappedBytes = size_t(1) << 20;
    struct Block {
        void* data;
        size_t bytes;
    };
    static size_t PageBytes()
    {
        static const size_t page = [] {
            const long p = ::sysconf(_SC_PAGESIZE);
            return p > 0 && (p & (p - 1)) == 0 ? size_t(p) : size_t(4096);
        }();
        return page;
    }
    static bool IsMapped(size_t bytes) { return kPooling && bytes >= kMappedBytes && bytes % PageBytes() == 0; }
    Block Remove(size_t i)
    {
        const Block b = mBlocks[i];
        mHeld -= b.bytes;
        mBlocks.erase(mBlocks.begin() + ptrdiff_t(i));
        return b;
    }
    void Drop(size_t i)
    {
        const Block b = Remove(i);
        Free(b.data, b.bytes);
    }

    static inline std::atomic<uint64_t> sFreshMapped{0};
    std::mutex mLock;
    std::vector<Block> mBlocks;
    size_t mHeld = 0;
    size_t mLimit = size_t(128) << 20;
};

// Never destroyed: frames may be released during static destruction.
BlockPool& Pool()
{
    static BlockPool* pool = new BlockPool;
    return *pool;
}

// Whether the transparent-black fill writes every byte of the picture, so
// the block needs no zeroing first: interleaved formats with tight rows, the
// 4:2:2 pairs (which PixelRender counts as no whole bytes per pixel) of an
// even width, and 4:2:0 planes of an even width (the fill writes each plane
// row's samples, which then fill its row bytes).
bool FillCoversPicture(PixelRenderPixelFormat pxr, bool planar, int32_t width, int32_t height, int64_t size)
{
    const int32_t bpp = PXR_GetBytesPerPixel(pxr);
    const int64_t rowBytes = PXR_GetRowBytes(pxr, width);
    if (planar)
        return (width & 1) == 0 && rowBytes == width &&
               rowBytes * height + 2 * int64_t(width / 2) * ((height + 1) / 2) == size;
    const bool tight = bpp > 0 ? rowBytes == int64_t(bpp) * width : (width & 1) == 0 && rowBytes == 2 * int64_t(width);
    return tight && rowBytes * height == size;
}

// Pictures larger than this are cleared past the caches; smaller ones stay
// in them for the producer that overwrites them next (a 640 x 360 picture
// streamed out had its lines fetched back from memory by the decoder).
constexpr size_t kStreamAbove = size_t(2) << 20;

// Copies row 0 over rows 1 to height - 1. A fresh picture is written later
// by its producer, so rows of a large one on 16-byte boundaries are stored
// past the caches.
void ReplicateFirstRow(uint8_t* pixels, size_t rowBytes, int32_t height)
{
#if defined(__SSE2__)
    if (rowBytes % 16 == 0 && (reinterpret_cast<uintptr_t>(pixels) & 15) == 0 &&
        rowBytes * size_t(height) > kStreamAbove) {
        for (int32_t y = 1; y < height; ++y) {
            const auto* src = reinterpret_cast<const __m128i*>(pixels);
            auto* dst = reinterpret_cast<__m128i*>(pixels + size_t(y) * rowBytes);
            for (size_t i = 0; i < rowBytes / 16; ++i)
                _mm_stream_si128(dst + i, _mm_load_si128(src + i));
        }
        _mm_sfence();
        return;
    }
#endif
    for (int32_t y = 1; y < height; ++y)
        std::memcpy(pixels + size_t(y) * rowBytes, pixels, rowBytes);
}

} // namespace

VideoFrameImpl* VideoFrameImpl::Create(PixelFormat format, PixelRenderPixelFormat pxr, int32_t width, int32_t height,
                                       PixelAspectRatio par, bool clear, bool overwrite)
{
    const int64_t size = PXR_GetBufferSize(pxr, width, height);
    if (size <= 0 || size > (int64_t(1) << 34))
        return nullptr;
    const size_t alloc = BlockPool::BlockBytes(size_t(size));
    void* p = Pool().Take(alloc);
    if (!p) {
        p = BlockPool::Allocate(alloc);
        if (p)
            Prefault(p, alloc);
    }
    if (!p)
        return nullptr;
    auto* f = new VideoFrameImpl();
    f->mPixels = static_cast<uint8_t*>(p);
    f->mSize = uint64_t(size);
    f->mAlloc = alloc;
    f->mWidth = width;
    f->mHeight = height;
    f->mRowBytes = PXR_GetRowBytes(pxr, width);
    f->mFormat = format;
    f->mPXR = pxr;
    f->mPar = par;
    // Every byte is written once: the black fill where it covers the whole
    // picture, zeros elsewhere (zero bytes are transparent black only in the
    // RGB formats).
    const bool yuv = PXR_IsYUV(pxr) != 0;
    void* planes[3] = {};
    int32_t planeRowBytes[3] = {};
    const bool planar = PXR_GetPlanarBuffers(f->mPixels, f->mRowBytes, height, pxr, planes, planeRowBytes) == 0;
    if (overwrite) {
        f->mKnownClear = false;
        return f;
    }
    if (clear && yuv && FillCoversPicture(pxr, planar, width, height, size)) {
        std::memset(f->mPixels + size, 0, alloc - size_t(size));
        if (planar) {
            // The planes' rows differ: the fill writes each once.
            PXR_FillWithTransparentBlack(f->mPixels, f->mRowBytes, width, height, pxr);
        } else {
            // Every row alike: the first made by the fill, the others copies of it.
            PXR_FillWithTransparentBlack(f->mPixels, f->mRowBytes, width, 1, pxr);
            ReplicateFirstRow(f->mPixels, size_t(f->mRowBytes), height);
        }
    } else {
        std::memset(p, 0, alloc);
        if (clear && yuv)
            f->Clear();
    }
    f->mKnownClear = clear || !yuv;
    return f;
}

VideoFrameImpl* VideoFrameImpl::CreateCoded(PixelFormat format, uint32_t bytes, int32_t width, int32_t height,
                                            PixelAspectRatio par)
{
    const size_t alloc = BlockPool::BlockBytes(bytes);
    void* p = Pool().Take(alloc);
    if (!p)
        p = BlockPool::Allocate(alloc);
    if (!p)
        return nullptr;
    std::memset(p, 0, alloc);
    auto* f = new VideoFrameImpl();
    f->mPixels = static_cast<uint8_t*>(p);
    f->mSize = bytes;
    f->mAlloc = alloc;
    f->mWidth = width;
    f->mHeight = height;
    f->mRowBytes = int32_t(bytes);
    f->mFormat = format;
    f->mPXR = kPXR_Invalid;
    f->mPar = par;
    f->mKnownClear = true;
    return f;
}

VideoFrameImpl* VideoFrameImpl::CreateOver(PixelFormat format, PixelRenderPixelFormat pxr, int32_t width,
                                           int32_t height, int32_t rowBytes, uint8_t* pixels, uint64_t size,
                                           PixelAspectRatio par, std::shared_ptr<void> keeper)
{
    auto* f = new VideoFrameImpl();
    f->mKeeper = std::move(keeper);
    f->mPixels = pixels;
    f->mSize = size;
    f->mWidth = width;
    f->mHeight = height;
    f->mRowBytes = rowBytes;
    f->mFormat = format;
    f->mPXR = pxr;
    f->mPar = par;
    return f;
}

VideoFrameImpl::~VideoFrameImpl()
{
    if (mPixels && !mKeeper)
        Pool().Give(mPixels, size_t(mAlloc));
}

void VideoFrameImpl::Clear()
{
    if (PXR_IsYUV(mPXR))
        PXR_FillWithTransparentBlack(mPixels, mRowBytes, mWidth, mHeight, mPXR);
    else
        std::memset(mPixels, 0, size_t(mSize));
    mKnownClear = true;
}

VideoFrameImpl* ImplOf(const VideoFrameRef& frame) { return dynamic_cast<VideoFrameImpl*>(frame.Get_NoThrow()); }

} // namespace FK::detail

namespace FK {
void SetReleasedFrameMemory(uint64_t bytes) { detail::Pool().SetLimit(size_t(std::min<uint64_t>(bytes, SIZE_MAX))); }
uint64_t GetReleasedFrameMemory() { return detail::Pool().Held(); }
uint64_t GetFreshFrameMappingCount() { return detail::BlockPool::FreshMapped(); }
} // namespace FK

namespace Frk {
namespace {
std::mutex sLock;
int32_t sCount = 0;
} // namespace

int32_t Initialize()
{
    std::lock_guard<std::mutex> g(sLock);
    ++sCount;
    return 0;
}

int32_t Shutdown()
{
    std::lock_guard<std::mutex> g(sLock);
    if (sCount > 0)
        --sCount;
    return 0;
}

int32_t GetInitializeCount()
{
    std::lock_guard<std::mutex> g(sLock);
    return sCount;
}
} // namespace Frk
