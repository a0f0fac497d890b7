// The frame object behind every FrameKit frame, and the shared helpers of
// the library's sources.
#pragma once

#include <atomic>
#include <cstdlib>
#include <memory>

#include "FrameKit/FrameKit.h"
#include "QDR/ObjectImpl.h"

namespace FK::detail {

class VideoFrameImpl final
    : public QDR::ObjectImpl<VideoFrameImpl, Kvx::IVideoFrame, Kvx::IFrameBuffer, Kvx::IFrameBufferState,
                             Kvx::IFramePixelAccess, Kvx::IFrameFieldAccess> {
public:
    // Null when the memory cannot be had. A cleared frame is transparent
    // black, any other zeroed; with `overwrite` (for a caller that writes
    // every pixel at once) the bytes are left as the memory held them.
    static VideoFrameImpl* Create(PixelFormat format, PixelRenderPixelFormat pxr, int32_t width, int32_t height,
                                  PixelAspectRatio par, bool clear, bool overwrite = false);
    // A coded frame: one zeroed block of `bytes` (its row bytes), bounds of
    // the picture it codes.
    // A frame over pixels it does not own; `keeper` holds them while the frame lives.
    static VideoFrameImpl* CreateOver(PixelFormat format, PixelRenderPixelFormat pxr, int32_t width, int32_t height,
                                      int32_t rowBytes, uint8_t* pixels, uint64_t size, PixelAspectRatio par,
                                      std::shared_ptr<void> keeper);
    static VideoFrameImpl* CreateCoded(PixelFormat format, uint32_t bytes, int32_t width, int32_t height,
                                       PixelAspectRatio par);

    Kvx::FrameRect GetBounds() override { return {0, 0, mWidth, mHeight}; }
    PixelFormat GetPixelFormat() override { return mFormat; }
    PixelAspectRatio GetPixelAspectRatio() override { return mPar; }
    Kvx::FramePoint GetOrigin() override { return mOrigin; }
    void SetOrigin(Kvx::FramePoint o) override { mOrigin = o; }
    bool IsOffline() override { return mOffline; }
    void SetFieldType(qelmediatypes::FieldType f) override { mFieldType = f; }
    qelmediatypes::FieldType GetFieldType() override { return mFieldType; }
    int32_t GetRowBytes() override { return mRowBytes; }
    void* GetPixels() override { return Touch(); }
    uint64_t GetBufferSize() override { return mSize; }
    void SetPixelAspectRatio(PixelAspectRatio par) override { mPar = par; }
    qelmediatypes::AlphaChannel GetAlphaChannel() override { return mAlpha; }
    void SetAlphaChannel(qelmediatypes::AlphaChannel a) override { mAlpha = a; }
    bool IsComplete() override { return mComplete; }
    void SetComplete(bool c) override { mComplete = c; }
    void SetOffline(bool o) override { mOffline = o; }

    void* GetData() override { return Touch(); }
    uint64_t GetSize() override { return mSize; }
    int32_t GetStride() override { return mRowBytes; }

    void Clear() override;
    void MarkWritten() override { mKnownClear = false; }
    int32_t GetClearState() override { return mKnownClear ? 0 : -1; }

    void* GetFirstLine() override { return Touch(); }
    void* GetFirstFieldLine() override { return Touch(); }
    void* GetSecondFieldLine() override { return static_cast<uint8_t*>(Touch()) + mRowBytes; }
    int32_t GetFieldRowBytes() override { return 2 * mRowBytes; }

    PixelRenderPixelFormat GetPXRFormat() const { return mPXR; }
    // The pixels without marking them as handed out.
    uint8_t* Raw() const { return mPixels; }

private:
    VideoFrameImpl() = default;
    ~VideoFrameImpl() override;
    friend class QDR::ObjectImpl<VideoFrameImpl, Kvx::IVideoFrame, Kvx::IFrameBuffer, Kvx::IFrameBufferState,
                                 Kvx::IFramePixelAccess, Kvx::IFrameFieldAccess>;
    void* Touch()
    {
        mKnownClear = false;
        return mPixels;
    }

    std::shared_ptr<void> mKeeper;
    uint8_t* mPixels = nullptr;
    uint64_t mSize = 0, mAlloc = 0;
    int32_t mWidth = 0, mHeight = 0, mRowBytes = 0;
    PixelFormat mFormat;
    PixelRenderPixelFormat mPXR = kPXR_Invalid;
    PixelAspectRatio mPar;
    Kvx::FramePoint mOrigin;
    qelmediatypes::FieldType mFieldType = qelmediatypes::kFieldType_Progressive;
    qelmediatypes::AlphaChannel mAlpha = qelmediatypes::kAlphaChannel_Straight;
    bool mOffline = false, mComplete = false, mKnownClear = false;
};

// The implementation behind a frame reference; null for frames of others.
VideoFrameImpl* ImplOf(const VideoFrameRef& frame);

} // namespace FK::detail
