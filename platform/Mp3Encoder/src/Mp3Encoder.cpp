/*
 * Encodes interleaved float samples to constant bit rate MP3 through LAME. An encoder goes through
 * a fixed order of calls: Open sets the parameters, Prepare makes them final and fixes the block
 * size, Encode takes the audio block by block and is then called with no samples to flush, and
 * TagFrame gives the finished first frame before Close. Two fields enforce that order: `block`
 * stays 0 until Prepare succeeds, which blocks Encode and GetOutputFormat, and `flushed` holds
 * back TagFrame until the flush is done.
 */
#include "Mp3Encoder/Mp3Encoder.h"

#include <lame/lame.h>

#include <cstdlib>
#include <iterator>

namespace mp3 {

struct Encoder {
    lame_global_flags* flags = nullptr;
    int32_t channels = 0;
    // Counted in floats over all channels, not per channel: 1152 samples per frame in stereo make
    // 2304.
    int32_t block = 0;
    bool flushed = false;
};

namespace {

constexpr int32_t kMpeg1[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int32_t kMpeg2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
// The bit rates of both tables above, in ascending order. NearestBitRate relies on the order to
// settle ties.
constexpr int32_t kAll[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 192, 224, 256, 320};

template <size_t N>
bool Holds(const int32_t (&table)[N], int32_t kbps)
{
    for (int32_t v : table)
        if (v == kbps)
            return true;
    return false;
}

// Layer III carries this bit rate at this rate (which must be one of its).
bool CarriesAt(int32_t rate, int32_t kbps)
{
    switch (rate) {
    case 32000:
    case 44100:
    case 48000: return Holds(kMpeg1, kbps);
    case 16000:
    case 22050:
    case 24000:
    case 8000:
    case 11025:
    case 12000: return Holds(kMpeg2, kbps);
    default: return false;
    }
}

} // namespace

// For 72, both 64 and 80 are 8 away and 64 stays, since only a strictly smaller distance replaces
// the best. Values outside the table go to its ends: 500 gives 320 and 0 gives 8.
int32_t NearestBitRate(int32_t kbps)
{
    int32_t best = kAll[0];
    for (int32_t v : kAll)
        if (std::abs(v - kbps) < std::abs(best - kbps))
            best = v; // ties keep the lower rate
    return best;
}

int32_t Open(Encoder** outEncoder, int32_t rate, int32_t bitRate, int32_t channels, int32_t quality, int32_t mode)
{
    if (!outEncoder)
        return kErrBadParameter;
    *outEncoder = nullptr;
    if (rate <= 0 || bitRate <= 0 || (channels != 1 && channels != 2) || (quality != 0 && quality != 1) || mode != 0)
        return kErrBadParameter;
    lame_global_flags* flags = lame_init();
    if (!flags)
        return kErrEncoder;
    // The division drops the remainder, so 128500 bits per second is treated as 128 kbps.
    const int32_t kbps = NearestBitRate(bitRate / 1000);
    lame_set_in_samplerate(flags, rate);
    lame_set_num_channels(flags, channels);
    lame_set_mode(flags, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_VBR(flags, vbr_off);
    lame_set_brate(flags, kbps);
    // LAME's scale runs backwards, from 0 for the best quality to 9 for the fastest, so high maps
    // to 2 and fast to 7.
    lame_set_quality(flags, quality == 1 ? 2 : 7);
    // The stream starts with an information tag frame (encoder delay and
    // padding for gapless decoders); its final bytes come from TagFrame.
    lame_set_bWriteVbrTag(flags, 1);
    lame_set_write_id3tag_automatic(flags, 0);
    // Keep the input rate where layer III carries the bit rate at it;
    // otherwise the encoder chooses the output rate.
    if (CarriesAt(rate, kbps))
        lame_set_out_samplerate(flags, rate);
    auto* encoder = new Encoder;
    encoder->flags = flags;
    encoder->channels = channels;
    *outEncoder = encoder;
    return kOk;
}

// On kErrEncoder the encoder is already deleted, so the caller must drop its pointer and not call
// Close.
int32_t Prepare(Encoder* encoder, int32_t* outBlockSize)
{
    if (!encoder || !outBlockSize)
        return kErrBadParameter;
    if (lame_init_params(encoder->flags) < 0) {
        Close(encoder);
        return kErrEncoder;
    }
    encoder->block = lame_get_framesize(encoder->flags) * encoder->channels;
    *outBlockSize = encoder->block;
    return kOk;
}

// Input and flush share this entry: `*samplesLeft` of 0 means the end of the stream. A capacity of
// 0 is refused because LAME takes that size to mean an unchecked buffer.
int32_t Encode(Encoder* encoder, const float* input, int32_t* samplesLeft, int32_t* nextRequest, int32_t capacity,
               uint8_t* output, int32_t* outBytes)
{
    if (!encoder || !samplesLeft || !nextRequest || !outBytes || !output || capacity <= 0 || *samplesLeft < 0 ||
        encoder->block <= 0)
        return kErrBadParameter;
    *outBytes = 0;
    *nextRequest = encoder->block;
    if (*samplesLeft == 0) {
        if (encoder->flushed)
            return kOk;
        const int n = lame_encode_flush(encoder->flags, output, capacity);
        if (n < 0)
            return kErrEncoder;
        encoder->flushed = true;
        *outBytes = n;
        return kOk;
    }
    if (!input)
        return kErrBadParameter;
    int32_t take = *samplesLeft < encoder->block ? *samplesLeft : encoder->block;
    // LAME takes a count per channel, so only whole sample groups are passed: with 2 channels,
    // 2303 floats become 2302 and one is left in `*samplesLeft`.
    take -= take % encoder->channels;
    const int n =
        lame_encode_buffer_interleaved_ieee_float(encoder->flags, input, take / encoder->channels, output, capacity);
    if (n < 0)
        return kErrEncoder;
    *samplesLeft -= take;
    *outBytes = n;
    // With a block of 2304 and 3000 floats offered, 696 are left and the caller is asked for 0 new
    // ones.
    if (*samplesLeft > 0)
        *nextRequest = 0; // the rest of this block first
    return kOk;
}

void Close(Encoder* encoder)
{
    if (!encoder)
        return;
    lame_close(encoder->flags);
    delete encoder;
}

int32_t TagFrame(Encoder* encoder, uint8_t* output, int32_t capacity, int32_t* outBytes)
{
    if (!encoder || !output || !outBytes || capacity <= 0 || !encoder->flushed)
        return kErrBadParameter;
    const size_t n = lame_get_lametag_frame(encoder->flags, output, size_t(capacity));
    // LAME returns 0 when it has no tag frame, and the size it needs, without writing, when the
    // buffer is too small. Both count as failures here.
    if (n == 0 || n > size_t(capacity))
        return kErrEncoder;
    *outBytes = int32_t(n);
    return kOk;
}

int32_t GetOutputFormat(const Encoder* encoder, int32_t* outRate, int32_t* outKbps)
{
    if (!encoder || !outRate || !outKbps || encoder->block <= 0)
        return kErrBadParameter;
    *outRate = lame_get_out_samplerate(encoder->flags);
    *outKbps = lame_get_brate(encoder->flags);
    return kOk;
}

} // namespace mp3
