#include "Frame.h"

#include <cstring>
#include <mutex>

namespace FK::detail {

VideoFrameImpl* VideoFrameImpl::Create(PixelFormat format, PixelRenderPixelFormat pxr, int32_t width, int32_t height,
                                       PixelAspectRatio par)
{
    const int64_t size = PXR_GetBufferSize(pxr, width, height);
    if (size <= 0 || size > (int64_t(1) << 34))
        return nullptr;
    // Whole cache lines, zeroed, so vector loops may read the last row whole.
    const size_t alloc = size_t((size + 63) / 64 * 64);
    void* p = std::aligned_alloc(64, alloc);
    if (!p)
        return nullptr;
    std::memset(p, 0, alloc);
    auto* f = new VideoFrameImpl();
    f->mPixels = static_cast<uint8_t*>(p);
    f->mSize = uint64_t(size);
    f->mWidth = width;
    f->mHeight = height;
    f->mRowBytes = PXR_GetRowBytes(pxr, width);
    f->mFormat = format;
    f->mPXR = pxr;
    f->mPar = par;
    // Zero bytes are transparent black only in the RGB formats.
    f->mKnownClear = !PXR_IsYUV(pxr);
    return f;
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
