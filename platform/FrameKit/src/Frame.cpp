#include "Frame.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace FK::detail {

namespace {

// Released pixel blocks, reused by frames of the same block size: a player
// or an importer asks for one frame size over and over, and a fresh block
// costs its page faults on every first touch. Bounded in count and bytes.
class BlockPool {
public:
    void* Take(size_t bytes)
    {
        if (!kPooling)
            return nullptr;
        std::lock_guard<std::mutex> g(mLock);
        for (size_t i = mBlocks.size(); i-- > 0;) {
            if (mBlocks[i].bytes != bytes)
                continue;
            void* p = mBlocks[i].data;
            mHeld -= bytes;
            mBlocks.erase(mBlocks.begin() + ptrdiff_t(i));
            return p;
        }
        return nullptr;
    }
    void Give(void* p, size_t bytes)
    {
        if (!kPooling) {
            std::free(p);
            return;
        }
        {
            std::lock_guard<std::mutex> g(mLock);
            if (bytes <= kMaxBytes) {
                // The oldest blocks make room: the newest size is the one in use.
                while (!mBlocks.empty() && (mBlocks.size() >= kMaxBlocks || mHeld + bytes > kMaxBytes)) {
                    std::free(mBlocks.front().data);
                    mHeld -= mBlocks.front().bytes;
                    mBlocks.erase(mBlocks.begin());
                }
                mBlocks.push_back({p, bytes});
                mHeld += bytes;
                return;
            }
        }
        std::free(p);
    }

private:
    // The address sanitizer keeps nothing, so that a frame used after its
    // release is still caught.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kPooling = false;
#else
    static constexpr bool kPooling = true;
#endif
    static constexpr size_t kMaxBlocks = 8;
    static constexpr size_t kMaxBytes = size_t(128) << 20;
    struct Block {
        void* data;
        size_t bytes;
    };
    std::mutex mLock;
    std::vector<Block> mBlocks;
    size_t mHeld = 0;
};

// Never destroyed: frames may be released during static destruction.
BlockPool& Pool()
{
    static BlockPool* pool = new BlockPool;
    return *pool;
}

// Whether the transparent-black fill writes every byte of the picture, so
// the block needs no zeroing first: interleaved formats with tight rows, and
// the 4:2:2 pairs (which PixelRender counts as no whole bytes per pixel) of
// an even width.
bool FillCoversPicture(PixelRenderPixelFormat pxr, int32_t width, int32_t height, int64_t size)
{
    const int32_t bpp = PXR_GetBytesPerPixel(pxr);
    const int64_t rowBytes = PXR_GetRowBytes(pxr, width);
    const bool tight = bpp > 0 ? rowBytes == int64_t(bpp) * width : (width & 1) == 0 && rowBytes == 2 * int64_t(width);
    return tight && rowBytes * height == size;
}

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

// Copies row 0 over rows 1 to height - 1. A fresh picture is written later
// by its producer, so rows on 16-byte boundaries are stored past the caches.
void ReplicateFirstRow(uint8_t* pixels, size_t rowBytes, int32_t height)
{
#if defined(__SSE2__)
    if (rowBytes % 16 == 0 && (reinterpret_cast<uintptr_t>(pixels) & 15) == 0) {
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
                                       PixelAspectRatio par, bool clear)
{
    const int64_t size = PXR_GetBufferSize(pxr, width, height);
    if (size <= 0 || size > (int64_t(1) << 34))
        return nullptr;
    // Whole cache lines, zeroed, so vector loops may read the last row whole.
    const size_t alloc = size_t((size + 63) / 64 * 64);
    void* p = Pool().Take(alloc);
    if (!p) {
        p = std::aligned_alloc(64, alloc);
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
    if (clear && yuv && FillCoversPicture(pxr, width, height, size)) {
        std::memset(f->mPixels + size, 0, alloc - size_t(size));
        // Every row alike: the first made by the fill, the others copies of it.
        PXR_FillWithTransparentBlack(f->mPixels, f->mRowBytes, width, 1, pxr);
        ReplicateFirstRow(f->mPixels, size_t(f->mRowBytes), height);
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
    const size_t alloc = (size_t(bytes) + 63) / 64 * 64;
    void* p = Pool().Take(alloc);
    if (!p)
        p = std::aligned_alloc(64, alloc);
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

VideoFrameImpl* ImplOf(const VideoFrameRef& frame)
{
    return dynamic_cast<VideoFrameImpl*>(frame.Get_NoThrow());
}

} // namespace FK::detail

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
