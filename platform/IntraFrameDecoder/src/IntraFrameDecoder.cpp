#include "IntraFrameDecoder/IntraFrameDecoder.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "PixelRender/PixelRender.h"

namespace {

constexpr uint32_t kUYV7 = 0x37767975, kYV17 = 0x37317679, kYVI7 = 0x37697679;

struct Impl {
    AVCodecContext* context = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::vector<uint8_t> input;
    std::vector<uint8_t> picture; // the full-size 8-bit picture, top line first, planes tight
};

Impl* ImplOf(AVCIDecoder* d) { return d ? static_cast<Impl*>(d->impl) : nullptr; }

void CloseImpl(Impl* impl)
{
    if (!impl)
        return;
    sws_freeContext(impl->scaler);
    impl->scaler = nullptr;
    av_frame_free(&impl->frame);
    av_packet_free(&impl->packet);
    avcodec_free_context(&impl->context);
}

uint32_t OutputFormat(const AVCIDecoder* d)
{
    if (d->pixelFormat == kUYV7 || d->pixelFormat == kYV17 || d->pixelFormat == kYVI7)
        return d->pixelFormat;
    return d->class100 ? kUYV7 : kYV17;
}

PixelRenderPixelFormat PxrOf(uint32_t code)
{
    return code == kUYV7 ? kPXR_UYVY_8u_709 : code == kYV17 ? kPXR_YV12_8u_709 : kPXR_YVI7_8u;
}

// One coded frame into impl->frame.
bool Decode(Impl* impl, const uint8_t* bytes, uint32_t size)
{
    if (!impl || !impl->context || !bytes || size == 0)
        return false;
    impl->input.assign(bytes, bytes + size);
    impl->input.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    av_packet_unref(impl->packet);
    impl->packet->data = impl->input.data();
    impl->packet->size = int(size);
    if (avcodec_send_packet(impl->context, impl->packet) < 0) {
        avcodec_flush_buffers(impl->context);
        return false;
    }
    int r = avcodec_receive_frame(impl->context, impl->frame);
    if (r == AVERROR(EAGAIN)) {
        // Every frame stands alone: drain what the decoder holds back.
        avcodec_send_packet(impl->context, nullptr);
        r = avcodec_receive_frame(impl->context, impl->frame);
        avcodec_flush_buffers(impl->context);
    }
    return r == 0;
}

} // namespace

extern "C" {

AVCIDecoder* AVCINewCwlDecoder(void)
{
    auto* d = static_cast<AVCIDecoder*>(std::calloc(1, sizeof(AVCIDecoder)));
    if (!d)
        return nullptr;
    d->impl = new (std::nothrow) Impl;
    if (!d->impl) {
        std::free(d);
        return nullptr;
    }
    return d;
}

int32_t AVCIFileOpen(AVCIDecoder* d)
{
    Impl* impl = ImplOf(d);
    if (!impl)
        return -1;
    if (!impl->context) {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        impl->context = codec ? avcodec_alloc_context3(codec) : nullptr;
        impl->frame = av_frame_alloc();
        impl->packet = av_packet_alloc();
        if (!impl->context || !impl->frame || !impl->packet) {
            CloseImpl(impl);
            d->open = 0;
            return -1;
        }
        impl->context->thread_count = 1;
        impl->context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        if (avcodec_open2(impl->context, codec, nullptr) < 0) {
            CloseImpl(impl);
            d->open = 0;
            return -1;
        }
    }
    d->open = 1;
    return 0;
}

void AVCIFileClose(AVCIDecoder* d)
{
    if (!d)
        return;
    CloseImpl(ImplOf(d));
    d->open = 0;
}

void AVCIntraDispose(AVCIDecoder* d)
{
    if (!d)
        return;
    Impl* impl = ImplOf(d);
    CloseImpl(impl);
    delete impl;
    std::free(d);
}

int32_t AVCIReadAspectRatio(AVCIDecoder* d, const uint8_t* bytes, uint32_t size)
{
    Impl* impl = ImplOf(d);
    if (!impl || !impl->context)
        return -1;
    if (!Decode(impl, bytes, size))
        return -1;
    AVRational sar = impl->frame->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0)
        sar = AVRational{1, 1};
    d->aspectNum = sar.num;
    d->aspectDen = sar.den;
    d->aspectKnown = 1;
    return 0;
}

int32_t AVCIDecodeFrame(int64_t, AVCIDecoder* d, const uint8_t* bytes, uint32_t size, void* outPixels,
                        int32_t fullSize)
{
    Impl* impl = ImplOf(d);
    if (!impl || !impl->context || !outPixels || d->width <= 0 || d->height <= 0)
        return -1;
    if (!Decode(impl, bytes, size))
        return -2;
    AVFrame* f = impl->frame;
    const int w = d->width, h = d->height;
    if (f->width < w || f->height < h)
        return -3;
    const uint32_t code = OutputFormat(d);
    const bool packed = code == kUYV7;
    const AVPixelFormat target = packed ? AV_PIX_FMT_UYVY422 : AV_PIX_FMT_YUV420P;
    impl->scaler = sws_getCachedContext(impl->scaler, w, h, AVPixelFormat(f->format), w, h, target, SWS_POINT,
                                        nullptr, nullptr, nullptr);
    if (!impl->scaler)
        return -4;
    // The full picture, top line first.
    uint8_t* planes[4] = {};
    int strides[4] = {};
    const int bytesNeeded = av_image_get_buffer_size(target, w, h, 1);
    impl->picture.resize(size_t(bytesNeeded));
    av_image_fill_arrays(planes, strides, impl->picture.data(), target, w, h, 1);
    sws_scale(impl->scaler, f->data, f->linesize, 0, h, planes, strides);

    const PixelRenderPixelFormat pxr = PxrOf(code);
    const int ow = fullSize ? w : w / 2, oh = fullSize ? h : h / 2;
    const int32_t rowBytes = PXR_GetRowBytes(pxr, ow);
    auto* out = static_cast<uint8_t*>(outPixels);
    if (packed) {
        for (int y = 0; y < oh; ++y) {
            uint8_t* dst = out + size_t(oh - 1 - y) * size_t(rowBytes);
            if (fullSize) {
                std::memcpy(dst, planes[0] + size_t(y) * strides[0], size_t(w) * 2);
                continue;
            }
            const uint8_t* a = planes[0] + size_t(2 * y) * strides[0];
            const uint8_t* b = a + strides[0];
            // Output pair k from input pairs 2k and 2k + 1 on two lines.
            for (int k = 0; k < ow / 2; ++k) {
                const uint8_t* p = a + 8 * k;
                const uint8_t* q = b + 8 * k;
                dst[4 * k + 0] = uint8_t((p[0] + p[4] + q[0] + q[4] + 2) / 4);
                dst[4 * k + 1] = uint8_t((p[1] + p[3] + q[1] + q[3] + 2) / 4);
                dst[4 * k + 2] = uint8_t((p[2] + p[6] + q[2] + q[6] + 2) / 4);
                dst[4 * k + 3] = uint8_t((p[5] + p[7] + q[5] + q[7] + 2) / 4);
            }
        }
        return 0;
    }
    void* outPlanes[3] = {};
    int32_t outStrides[3] = {};
    if (PXR_GetPlanarBuffers(outPixels, rowBytes, oh, pxr, outPlanes, outStrides) != 0)
        return -5;
    for (int p = 0; p < 3; ++p) {
        const int pw = p ? ow / 2 : ow, ph = p ? oh / 2 : oh;
        for (int y = 0; y < ph; ++y) {
            uint8_t* dst = static_cast<uint8_t*>(outPlanes[p]) + size_t(ph - 1 - y) * size_t(outStrides[p]);
            if (fullSize) {
                std::memcpy(dst, planes[p] + size_t(y) * strides[p], size_t(pw));
                continue;
            }
            const uint8_t* a = planes[p] + size_t(2 * y) * strides[p];
            const uint8_t* b = a + strides[p];
            for (int x = 0; x < pw; ++x)
                dst[x] = uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) / 4);
        }
    }
    return 0;
}

} // extern "C"
