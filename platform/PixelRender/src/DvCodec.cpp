// The DV decoder module: libavcodec's DV decoder, one frame at a time, its
// planes handed back as they are (see DvModule.h).
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include "DvModule.h"

// Wraps a single libavcodec DV context behind three C functions that share an opaque handle.
// Opening allocates and configures the context, decoding copies the coded bytes into a padded
// buffer, sends them as one packet, receives one frame and fills the picture with pointers into
// it, and closing frees everything. The planes belong to the handle's own AVFrame, so the next
// decode or a close ends their life. Packet, frame and buffer are reused from call to call, so a
// handle serves one call at a time.
#define PXR_DV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Decoder {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::vector<uint8_t> input;
    // These free functions accept null, so a Decoder whose Open stopped halfway is released the
    // same way as a working one.
    ~Decoder()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
    bool Open()
    {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
        context = codec ? avcodec_alloc_context3(codec) : nullptr;
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!context || !frame || !packet)
            return false;
        context->thread_count = 1;
        return avcodec_open2(context, codec, nullptr) >= 0;
    }
};

} // namespace

PXR_DV_EXPORT void* PxrDvOpen()
{
    auto* d = new (std::nothrow) Decoder;
    if (d && !d->Open()) {
        delete d;
        d = nullptr;
    }
    return d;
}

PXR_DV_EXPORT void PxrDvClose(void* decoder) { delete static_cast<Decoder*>(decoder); }

PXR_DV_EXPORT int32_t PxrDvDecode(void* decoder, const void* coded, uint32_t codedBytes, PxrDvPicture* out)
{
    auto* d = static_cast<Decoder*>(decoder);
    d->input.assign(static_cast<const uint8_t*>(coded), static_cast<const uint8_t*>(coded) + codedBytes);
    // libavcodec's bitstream readers may run past the packet's end, hence the zeroed padding; the
    // packet's size stays codedBytes without it.
    d->input.resize(size_t(codedBytes) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    av_packet_unref(d->packet);
    d->packet->data = d->input.data();
    d->packet->size = int(codedBytes);
    if (avcodec_send_packet(d->context, d->packet) < 0 || avcodec_receive_frame(d->context, d->frame) < 0)
        return kPxrDvBadFrame;
    const AVFrame* f = d->frame;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    if (!desc || desc->nb_components < 3 || (desc->flags & AV_PIX_FMT_FLAG_PLANAR) == 0 || f->width <= 0 ||
        f->height <= 0)
        return kPxrDvUnsupported;
    for (int i = 0; i < 3; ++i) {
        out->data[i] = f->data[i];
        out->linesize[i] = f->linesize[i];
    }
    out->width = f->width;
    out->height = f->height;
    out->chromaShiftX = desc->log2_chroma_w;
    out->chromaShiftY = desc->log2_chroma_h;
    return kPxrDvOk;
}
