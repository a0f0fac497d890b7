/*
 * Decodes one H.264 frame at a time with libavcodec and writes it as an 8-bit, bottom-up picture
 * into the caller's buffer. The state behind the record's impl pointer lasts between calls: open
 * fills it, decodes reuse it, close empties it and dispose frees it with the record. A full-size
 * decode arms the bands first, so that NarrowBand, called from inside the codec, converts lines as
 * they are finished; AVCIDecodeFrame then accepts that result or converts the finished picture
 * with Narrow. Half size goes through a full-size 8-bit picture that is averaged down.
 */
#include "IntraFrameDecoder/IntraFrameDecoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "NarrowRows.h"
#include "PixelRender/PixelRender.h"

namespace {

// The characters run from the lowest byte up: 0x37767975 is stored as 75 79 76 37 on a
// little-endian machine, which reads 'uyv7'.
constexpr uint32_t kUYV7 = 0x37767975, kYV17 = 0x37317679, kYVI7 = 0x37697679;

// Owns its libav objects through raw pointers and has no destructor that frees them, so CloseImpl
// has to run before the struct is deleted.
struct Impl {
    AVCodecContext* context = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // The coded bytes with the decoder's padding, kept from frame to frame:
    // a packet that owns its buffer is taken by reference, where one that
    // does not is copied into a fresh allocation (and its page faults) on
    // every frame.
    AVBufferRef* input = nullptr;
    std::vector<uint8_t> picture; // the full-size 8-bit picture, top line first, planes tight
    // A full-size decode narrows each band of lines as the decoder finishes
    // it, while the band is still in the caches; `next` is the first line
    // not yet narrowed, and a band out of order or of another layout
    // spoils the run, which then narrows the whole picture afterwards.
    struct Bands {
        bool on = false;
        bool spoilt = false;
        bool packed = false;
        int w = 0, h = 0, next = 0;
        uint8_t* planes[3] = {};
        int strides[3] = {};
        const uint8_t* source[3] = {}; // the picture the bands came from
    } bands;
};

Impl* ImplOf(AVCIDecoder* d) { return d ? static_cast<Impl*>(d->impl) : nullptr; }

// Frees the libav objects but not Impl itself. The pointers end up null, so a second close does no
// harm and AVCIFileOpen can build the state again.
void CloseImpl(Impl* impl)
{
    if (!impl)
        return;
    sws_freeContext(impl->scaler);
    // sws_freeContext takes the pointer by value, unlike the av_ calls below, which clear theirs;
    // without this line a second close would free the scaler twice.
    impl->scaler = nullptr;
    av_frame_free(&impl->frame);
    av_packet_free(&impl->packet);
    av_buffer_unref(&impl->input);
    avcodec_free_context(&impl->context);
}

// Any code other than the three known ones, not just 0, falls back to the class: 'uyv7' for class
// 100 and 'yv17' for class 50.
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

// The decoded picture as the 8-bit target, top line first, through the
// fast rows when the layout is one of the two, else the general scaler.
bool Narrow(Impl* impl, const AVFrame* f, int w, int h, bool packed, uint8_t* const planes[3], const int strides[3])
{
    const AVPixelFormat source = AVPixelFormat(f->format);
    // linesize counts bytes, so the offset is added before the cast to 16-bit samples.
    auto row = [f](int p, int y) {
        return reinterpret_cast<const uint16_t*>(f->data[p] + ptrdiff_t(y) * f->linesize[p]);
    };
    const ifd::Rows rows = ifd::Best();
    if (packed && source == AV_PIX_FMT_YUV422P10LE) {
        for (int y = 0; y < h; ++y)
            ifd::PackUyvy10(rows, row(0, y), row(1, y), row(2, y), w, planes[0] + ptrdiff_t(y) * strides[0]);
        return true;
    }
    if (!packed && source == AV_PIX_FMT_YUV420P10LE) {
        for (int p = 0; p < 3; ++p) {
            // 4:2:0 chroma is halved both ways: 1440 x 1080 luma goes with 720 x 540 in planes 1
            // and 2.
            const int pw = p ? w / 2 : w, ph = p ? h / 2 : h;
            for (int y = 0; y < ph; ++y)
                ifd::Narrow10(rows, row(p, y), pw, planes[p] + ptrdiff_t(y) * strides[p]);
        }
        return true;
    }
    const AVPixelFormat target = packed ? AV_PIX_FMT_UYVY422 : AV_PIX_FMT_YUV420P;
    // The cached context is reused while sizes and formats stay the same and rebuilt when they
    // change. Source and target sizes are equal, so the scaler changes the format and chroma
    // layout, not the picture size.
    impl->scaler = sws_getCachedContext(impl->scaler, w, h, source, w, h, target, SWS_POINT, nullptr, nullptr, nullptr);
    if (!impl->scaler)
        return false;
    // A scale that stops short leaves lines unwritten: a failure.
    return sws_scale(impl->scaler, f->data, f->linesize, 0, h, planes, strides) == h;
}

// The decoder's call for each finished band of lines [y, y + height) of
// the picture being decoded.
void NarrowBand(AVCodecContext* context, const AVFrame* src, int offset[AV_NUM_DATA_POINTERS], int y, int, int height)
{
    (void)offset;
    // AVCIFileOpen stored the Impl in opaque. Bands are off during the decode made by
    // AVCIReadAspectRatio, which has no output picture.
    auto* impl = static_cast<Impl*>(context->opaque);
    if (!impl || !impl->bands.on || impl->bands.spoilt)
        return;
    Impl::Bands& b = impl->bands;
    const AVPixelFormat wanted = b.packed ? AV_PIX_FMT_YUV422P10LE : AV_PIX_FMT_YUV420P10LE;
    const bool first = b.next == 0 && y == 0;
    if (src->format != wanted || y != b.next || height <= 0 || src->width < b.w || src->height < b.h ||
        (!b.packed && (y % 2 != 0 || (height % 2 != 0 && y + height < b.h))) ||
        (!first && (src->data[0] != b.source[0] || src->data[1] != b.source[1] || src->data[2] != b.source[2]))) {
        b.spoilt = true;
        return;
    }
    if (first)
        for (int p = 0; p < 3; ++p)
            b.source[p] = src->data[p];
    const int end = std::min(y + height, b.h);
    auto row = [src](int p, int line) {
        return reinterpret_cast<const uint16_t*>(src->data[p] + ptrdiff_t(line) * src->linesize[p]);
    };
    const ifd::Rows rows = ifd::Best();
    if (b.packed) {
        for (int line = y; line < end; ++line)
            ifd::PackUyvy10(rows, row(0, line), row(1, line), row(2, line), b.w,
                            b.planes[0] + ptrdiff_t(line) * b.strides[0]);
    } else {
        for (int line = y; line < end; ++line)
            ifd::Narrow10(rows, row(0, line), b.w, b.planes[0] + ptrdiff_t(line) * b.strides[0]);
        for (int p = 1; p < 3; ++p)
            for (int line = y / 2; line < (end + 1) / 2 && line < b.h / 2; ++line)
                ifd::Narrow10(rows, row(p, line), b.w / 2, b.planes[p] + ptrdiff_t(line) * b.strides[p]);
    }
    // Counts the lines received, not those written, so it can pass b.h; AVCIDecodeFrame therefore
    // compares it with >=.
    b.next = std::max(end, y + height);
}

// One coded frame into impl->frame.
bool Decode(Impl* impl, const uint8_t* bytes, uint32_t size)
{
    if (!impl || !impl->context || !bytes || size == 0)
        return false;
    // Drops the reference held since the last frame. While the packet kept it, the input buffer
    // would not count as writable and would be allocated anew below.
    av_packet_unref(impl->packet);
    // Widened before the addition, so a size near the top of 32 bits can't wrap where size_t is 64
    // bits. The limit below is there because the packet's size is an int.
    const size_t padded = size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE;
    if (padded > size_t(INT32_MAX))
        return false;
    // The buffer grows but never shrinks: a smaller frame reuses it, unless the codec still holds
    // a reference to the old bytes.
    if (!impl->input || impl->input->size < padded || !av_buffer_is_writable(impl->input)) {
        av_buffer_unref(&impl->input);
        impl->input = av_buffer_alloc(padded);
        if (!impl->input)
            return false;
    }
    std::memcpy(impl->input->data, bytes, size);
    // The codec may read past the end of the data, and a reused buffer can still hold bytes of a
    // longer frame there.
    std::memset(impl->input->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    impl->packet->buf = av_buffer_ref(impl->input);
    if (!impl->packet->buf)
        return false;
    impl->packet->data = impl->input->data;
    impl->packet->size = int(size);
    if (avcodec_send_packet(impl->context, impl->packet) < 0) {
        // Clears what the failed packet left in the codec, so the next frame starts from a fresh
        // state.
        avcodec_flush_buffers(impl->context);
        return false;
    }
    int r = avcodec_receive_frame(impl->context, impl->frame);
    if (r == AVERROR(EAGAIN)) {
        // Every frame stands alone: drain what the decoder holds back.
        avcodec_send_packet(impl->context, nullptr);
        r = avcodec_receive_frame(impl->context, impl->frame);
        // The null packet put the codec into draining, where it takes no more input; the flush
        // makes it ready for the next frame.
        avcodec_flush_buffers(impl->context);
    }
    return r == 0;
}

} // namespace

extern "C" {

AVCIDecoder* AVCINewCwlDecoder(void)
{
    // Zeroed memory means closed, format picked by class, and no size yet: decoding is refused
    // until width and height are set.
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

// Opening an open decoder changes nothing and returns 0. After a close the null context makes it
// build everything again.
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
            // Some of the three may have been allocated; CloseImpl accepts the null ones.
            CloseImpl(impl);
            d->open = 0;
            return -1;
        }
        // With one thread NarrowBand runs inside the caller's own decode call, so the bands need
        // no lock.
        impl->context->thread_count = 1;
        impl->context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        impl->context->opaque = impl;
        impl->context->draw_horiz_band = &NarrowBand;
        if (avcodec_open2(impl->context, codec, nullptr) < 0) {
            CloseImpl(impl);
            d->open = 0;
            return -1;
        }
    }
    d->open = 1;
    return 0;
}

// The record and its Impl stay allocated, so the decoder can be opened again; AVCIntraDispose is
// still needed to free them.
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

// Decodes the whole frame and takes the aspect from the result. On failure the aspect fields of
// the record are left as they were.
int32_t AVCIReadAspectRatio(AVCIDecoder* d, const uint8_t* bytes, uint32_t size)
{
    Impl* impl = ImplOf(d);
    if (!impl || !impl->context)
        return -1;
    if (!Decode(impl, bytes, size))
        return -1;
    AVRational sar = impl->frame->sample_aspect_ratio;
    // A stream that gives no aspect is reported as 1:1 and still counts as known.
    if (sar.num <= 0 || sar.den <= 0)
        sar = AVRational{1, 1};
    d->aspectNum = sar.num;
    d->aspectDen = sar.den;
    d->aspectKnown = 1;
    return 0;
}

// Returns -1 for a bad call, -2 when decoding fails, -3 when the coded picture is smaller than
// asked, -4 when conversion fails and -5 when the planes can't be located. After a failure the
// output may already hold some converted bands.
int32_t AVCIDecodeFrame(int64_t, AVCIDecoder* d, const uint8_t* bytes, uint32_t size, void* outPixels, int32_t fullSize)
{
    Impl* impl = ImplOf(d);
    if (!impl || !impl->context || !outPixels || d->width <= 0 || d->height <= 0)
        return -1;
    const int w = d->width, h = d->height;
    const uint32_t code = OutputFormat(d);
    const bool packed = code == kUYV7;
    const PixelRenderPixelFormat pxr = PxrOf(code);
    const int ow = fullSize ? w : w / 2, oh = fullSize ? h : h / 2;
    const int32_t rowBytes = PXR_GetRowBytes(pxr, ow);
    auto* out = static_cast<uint8_t*>(outPixels);
    void* planarOut[3] = {out};
    int32_t outStrides[3] = {rowBytes};
    const bool planesKnown = packed || PXR_GetPlanarBuffers(outPixels, rowBytes, oh, pxr, planarOut, outStrides) == 0;
    uint8_t* const outPlanes[3] = {static_cast<uint8_t*>(planarOut[0]), static_cast<uint8_t*>(planarOut[1]),
                                   static_cast<uint8_t*>(planarOut[2])};
    // Full size goes straight into the frame, bottom line first.
    uint8_t* framePlanes[3] = {};
    int frameStrides[3] = {};
    for (int p = 0; planesKnown && p < (packed ? 1 : 3); ++p) {
        const int ph = p ? oh / 2 : oh;
        framePlanes[p] = outPlanes[p] + ptrdiff_t(ph - 1) * outStrides[p];
        frameStrides[p] = -outStrides[p];
    }
    Impl::Bands& bands = impl->bands;
    // Must come before Decode, which calls NarrowBand; it clears `next` and `spoilt` from the
    // previous frame.
    bands = Impl::Bands{};
    if (fullSize && planesKnown && (packed || (w % 2 == 0 && h % 2 == 0))) {
        bands.on = true;
        bands.packed = packed;
        bands.w = w;
        bands.h = h;
        for (int p = 0; p < 3; ++p) {
            bands.planes[p] = framePlanes[p];
            bands.strides[p] = frameStrides[p];
        }
    }
    const bool decoded = Decode(impl, bytes, size);
    // Switched off even when decoding failed, since these pointers lead into the caller's buffer
    // and a later decode must not write through them.
    bands.on = false;
    if (!decoded)
        return -2;
    AVFrame* f = impl->frame;
    if (f->width < w || f->height < h)
        return -3;
    if (!planesKnown)
        return -5;

    if (fullSize) {
        // Every line came in a band of this very picture, which nothing
        // changed afterwards (concealment of damage would have).
        const bool banded = !bands.spoilt && bands.next >= h &&
                            f->format == (packed ? AV_PIX_FMT_YUV422P10LE : AV_PIX_FMT_YUV420P10LE) &&
                            f->data[0] == bands.source[0] && f->data[1] == bands.source[1] &&
                            f->data[2] == bands.source[2] && f->decode_error_flags == 0 &&
                            !(f->flags & AV_FRAME_FLAG_CORRUPT);
        if (banded)
            return 0;
        // Rewrites the whole picture, so whatever a spoilt run left in the output is replaced.
        return Narrow(impl, f, w, h, packed, framePlanes, frameStrides) ? 0 : -4;
    }

    // Half size: the full picture, top line first, then its 2:1 reduction.
    const AVPixelFormat target = packed ? AV_PIX_FMT_UYVY422 : AV_PIX_FMT_YUV420P;
    uint8_t* planes[4] = {};
    int strides[4] = {};
    impl->picture.resize(size_t(av_image_get_buffer_size(target, w, h, 1)));
    av_image_fill_arrays(planes, strides, impl->picture.data(), target, w, h, 1);
    if (!Narrow(impl, f, w, h, packed, planes, strides))
        return -4;
    if (packed) {
        for (int y = 0; y < oh; ++y) {
            // The reduced picture is stored bottom-up too: with 540 rows, row 0 goes to row 539.
            uint8_t* dst = out + size_t(oh - 1 - y) * size_t(rowBytes);
            const uint8_t* a = planes[0] + size_t(2 * y) * strides[0];
            const uint8_t* b = a + strides[0];
            // Output pair k from input pairs 2k and 2k + 1 on two lines.
            for (int k = 0; k < ow / 2; ++k) {
                // Eight bytes hold U Y V Y U Y V Y, so Cb lies at 0 and 4, Cr at 2 and 6, and luma
                // at the odd places.
                const uint8_t* p = a + 8 * k;
                const uint8_t* q = b + 8 * k;
                // Adding 2 rounds to nearest: 10, 11, 11 and 11 sum to 43, and 45 / 4 gives 11
                // where plain division would give 10.
                dst[4 * k + 0] = uint8_t((p[0] + p[4] + q[0] + q[4] + 2) / 4);
                dst[4 * k + 1] = uint8_t((p[1] + p[3] + q[1] + q[3] + 2) / 4);
                dst[4 * k + 2] = uint8_t((p[2] + p[6] + q[2] + q[6] + 2) / 4);
                dst[4 * k + 3] = uint8_t((p[5] + p[7] + q[5] + q[7] + 2) / 4);
            }
        }
        return 0;
    }
    // The same 2 x 2 average on single planes: a 720 x 540 chroma plane becomes 360 x 270.
    for (int p = 0; p < 3; ++p) {
        const int pw = p ? ow / 2 : ow, ph = p ? oh / 2 : oh;
        for (int y = 0; y < ph; ++y) {
            uint8_t* dst = outPlanes[p] + size_t(ph - 1 - y) * size_t(outStrides[p]);
            const uint8_t* a = planes[p] + size_t(2 * y) * strides[p];
            const uint8_t* b = a + strides[p];
            for (int x = 0; x < pw; ++x)
                dst[x] = uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) / 4);
        }
    }
    return 0;
}

} // extern "C"
