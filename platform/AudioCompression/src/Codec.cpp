// The coder module: libavcodec's ADPCM, A-law and mu-law coders, one block
// at a time (see CodecModule.h).
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "CodecModule.h"

// C linkage keeps each name unmangled, so the module's entries can be found at run time by a plain
// string such as "AcmCodecOpen".
#define ACM_CODEC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

AVCodecID CodecOf(uint16_t tag)
{
    switch (tag) {
    case kAcmFormatTagIMAADPCM: return AV_CODEC_ID_ADPCM_IMA_WAV;
    case kAcmFormatTagADPCM: return AV_CODEC_ID_ADPCM_MS;
    case kAcmFormatTagALaw: return AV_CODEC_ID_PCM_ALAW;
    case kAcmFormatTagMuLaw: return AV_CODEC_ID_PCM_MULAW;
    default: return AV_CODEC_ID_NONE;
    }
}

// Owns the three libavcodec objects of one stream. The free calls in the destructor accept null
// members, so a coder that was only partly set up can be deleted as well.
struct Coder {
    uint16_t channels = 0;
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ~Coder()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }

    bool Drain(std::vector<uint8_t>& output)
    {
        for (;;) {
            const int r = avcodec_receive_packet(context, packet);
            // EAGAIN only means that the encoder wants more input before it gives another packet,
            // so it ends the loop as a success.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            output.insert(output.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    }
};

} // namespace

ACM_CODEC_EXPORT int32_t AcmCodecOpen(const AcmCodecSetup* setup, void** out)
{
    *out = nullptr;
    const AcmWaveFormat& coded = setup->coded;
    const bool encode = setup->encode != 0;
    const bool adpcm = coded.formatTag == kAcmFormatTagIMAADPCM || coded.formatTag == kAcmFormatTagADPCM;
    const AVCodec* codec =
        encode ? avcodec_find_encoder(CodecOf(coded.formatTag)) : avcodec_find_decoder(CodecOf(coded.formatTag));
    if (!codec)
        return kAcmErrNoDriver;
    auto* c = new (std::nothrow) Coder;
    if (!c)
        return kAcmErrNoMem;
    c->channels = coded.channels;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    c->context = ctx;
    c->frame = av_frame_alloc();
    c->packet = av_packet_alloc();
    auto fail = [c](int32_t result) {
        delete c;
        return result;
    };
    if (!ctx || !c->frame || !c->packet)
        return fail(kAcmErrNoMem);
    ctx->sample_rate = int(coded.samplesPerSec);
    av_channel_layout_default(&ctx->ch_layout, coded.channels);
    if (encode) {
        ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        // The block size has to be set before avcodec_open2, because the encoder works out its
        // frame_size from it while opening.
        if (adpcm)
            av_opt_set_int(ctx->priv_data, "block_size", coded.blockAlign, 0);
    } else {
        ctx->block_align = coded.blockAlign;
        ctx->bits_per_coded_sample = coded.bitsPerSample;
        if (coded.cbSize > 0) {
            // The context takes ownership and frees this with itself, so it must come from
            // libavutil's allocator. The zeroed padding is there because libavcodec's bitstream
            // readers may read past the end of the data.
            ctx->extradata = static_cast<uint8_t*>(av_mallocz(size_t(coded.cbSize) + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!ctx->extradata)
                return fail(kAcmErrNoMem);
            std::memcpy(ctx->extradata, setup->extra, coded.cbSize);
            ctx->extradata_size = coded.cbSize;
        }
    }
    if (avcodec_open2(ctx, codec, nullptr) < 0)
        return fail(kAcmErrNotPossible);
    // Callers cut their input by samplesPerBlock, so the encoder's own count must agree. For
    // stereo IMA ADPCM with 2048-byte blocks both are (2048 - 8) * 8 / 8 + 1 = 2041.
    if (encode && adpcm && uint32_t(ctx->frame_size) != setup->samplesPerBlock)
        return fail(kAcmErrNotPossible);
    *out = c;
    return kAcmNoError;
}

ACM_CODEC_EXPORT void AcmCodecClose(void* coder) { delete static_cast<Coder*>(coder); }

ACM_CODEC_EXPORT bool AcmCodecEncode(void* coder, const int16_t* samples, uint32_t count, uint32_t frameSamples,
                                     std::vector<uint8_t>* output)
{
    Coder* c = static_cast<Coder*>(coder);
    AVFrame* frame = c->frame;
    AVCodecContext* context = c->context;
    const uint16_t channels = c->channels;
    frame->nb_samples = int(frameSamples);
    frame->format = context->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
    frame->sample_rate = context->sample_rate;
    // The buffer is sized from the sample count, format and channel layout, so those fields must
    // be set first. The unref at the end clears the frame, and the next block starts again from an
    // empty one.
    if (av_frame_get_buffer(frame, 0) < 0 || av_frame_make_writable(frame) < 0)
        return false;
    const bool planar = av_sample_fmt_is_planar(context->sample_fmt);
    for (uint32_t i = 0; i < frameSamples; ++i)
        for (uint16_t ch = 0; ch < channels; ++ch) {
            // The frame is filled to its full length even for a short last block: with count 800
            // and frameSamples 1017, frames 800 to 1016 become zeros in each channel.
            const int16_t v = i < count ? samples[i * channels + ch] : int16_t(0);
            if (planar)
                reinterpret_cast<int16_t*>(frame->data[ch])[i] = v;
            else
                reinterpret_cast<int16_t*>(frame->data[0])[i * channels + ch] = v;
        }
    const bool ok = avcodec_send_frame(context, frame) >= 0 && c->Drain(*output);
    av_frame_unref(frame);
    return ok;
}

ACM_CODEC_EXPORT bool AcmCodecDecode(void* coder, const uint8_t* bytes, uint32_t count, std::vector<uint8_t>* output)
{
    Coder* c = static_cast<Coder*>(coder);
    AVPacket* packet = c->packet;
    AVFrame* frame = c->frame;
    const uint16_t channels = c->channels;
    // The input is copied because av_new_packet adds the padding that decoders need behind the
    // data, which the caller's bytes may not have.
    if (av_new_packet(packet, int(count)) < 0)
        return false;
    std::memcpy(packet->data, bytes, count);
    const int sent = avcodec_send_packet(c->context, packet);
    // The decoder holds its own reference to the data after a successful send, so this one is
    // dropped at once, whether or not the send worked.
    av_packet_unref(packet);
    if (sent < 0)
        return false;
    for (;;) {
        const int r = avcodec_receive_frame(c->context, frame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return false;
        const bool planar = av_sample_fmt_is_planar(AVSampleFormat(frame->format));
        for (int i = 0; i < frame->nb_samples; ++i)
            for (uint16_t ch = 0; ch < channels; ++ch) {
                const int16_t v = planar ? reinterpret_cast<const int16_t*>(frame->data[ch])[i]
                                         : reinterpret_cast<const int16_t*>(frame->data[0])[i * channels + ch];
                // Writing the low byte first fixes the output order whatever the host's byte order
                // is: -2 is 0xFFFE and is stored as FE FF.
                output->push_back(uint8_t(v));
                output->push_back(uint8_t(uint16_t(v) >> 8));
            }
        av_frame_unref(frame);
    }
}
