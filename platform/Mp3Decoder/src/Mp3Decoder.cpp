// Over libmpg123 in feed mode, with 32-bit float output and no gapless
// trimming.
#include "Mp3Decoder/Mp3Decoder.h"

#include <mpg123.h>

#include <mutex>
#include <new>

namespace mp3 {

// `handle` does the decoding, while the other fields come from InitDecoder's separate probe.
// `ready` guards `channels` and `rate`, which mean nothing until a probe has succeeded.
struct Decoder {
    mpg123_handle* handle = nullptr;
    int32_t channels = 0;
    int32_t rate = 0;
    bool ready = false;
};

namespace {

// Sets up the decoding handle and the probe alike, so the format a probe reports is the one Decode
// later writes. Returns null on failure, with the handle already released.
mpg123_handle* MakeHandle()
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    int err = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h)
        return nullptr;
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    // Clearing the format table first leaves float as the only output encoding, which lets Decode
    // count samples as bytes divided by sizeof(float).
    mpg123_format_none(h);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open_feed(h) != MPG123_OK) {
        mpg123_delete(h);
        return nullptr;
    }
    return h;
}

} // namespace

int32_t OpenDecoder(Decoder** outDecoder)
{
    if (!outDecoder)
        return kDecBadParameter;
    *outDecoder = nullptr;
    auto* d = new (std::nothrow) Decoder();
    if (!d)
        return kDecNeedMore;
    d->handle = MakeHandle();
    if (!d->handle) {
        delete d;
        return kDecRefused;
    }
    *outDecoder = d;
    return kDecOk;
}

// Each call probes from nothing: after kDecNeedMore, pass the stream's beginning again with more
// bytes, not just the bytes that follow. A failed probe leaves the stored format as it was.
int32_t InitDecoder(Decoder* d, const uint8_t* bytes, int32_t count)
{
    if (!d || (!bytes && count > 0) || count < 0)
        return kDecBadParameter;
    // A probe of its own, so the bytes are not queued on the decoding handle.
    mpg123_handle* probe = MakeHandle();
    if (!probe)
        return kDecRefused;
    size_t done = 0;
    // With no room for output this only parses as far as the first usable frame header, which the
    // library announces as MPG123_NEW_FORMAT.
    int rc = mpg123_decode(probe, bytes, static_cast<size_t>(count), nullptr, 0, &done);
    int32_t result;
    if (rc == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(probe, &rate, &channels, &encoding);
        d->rate = static_cast<int32_t>(rate);
        d->channels = channels;
        d->ready = true;
        result = kDecOk;
    } else if (rc == MPG123_NEED_MORE || rc == MPG123_OK) {
        result = kDecNeedMore;
    } else {
        result = kDecRefused;
    }
    mpg123_delete(probe);
    return result;
}

int32_t GetStreamInfo(const Decoder* d, int32_t* outChannels, int32_t* outRate)
{
    if (!d || !d->ready)
        return kDecBadParameter;
    if (outChannels)
        *outChannels = d->channels;
    if (outRate)
        *outRate = d->rate;
    return kDecOk;
}

int32_t Decode(Decoder* d, const uint8_t* input, int32_t pending, int32_t* outConsumed, float* output, int32_t capacity,
               int32_t* outProduced)
{
    if (outConsumed)
        *outConsumed = 0;
    if (outProduced)
        *outProduced = 0;
    if (!d || pending < 0 || capacity < 0 || (!input && pending > 0) || (!output && capacity > 0))
        return kDecBadParameter;
    // With nothing pending the feed is skipped, so a call can simply drain samples left over from
    // earlier input.
    if (pending > 0 && mpg123_feed(d->handle, input, static_cast<size_t>(pending)) != MPG123_OK)
        return kDecRefused;
    if (outConsumed)
        *outConsumed = pending;
    // The library counts in bytes: a capacity of 700 floats is 2800. One stereo frame of 2304
    // floats then comes out as 700, 700 and 700 with kDecOk, and 204 with kDecInputUsed.
    const size_t room = static_cast<size_t>(capacity) * sizeof(float);
    size_t total = 0;
    auto* out = reinterpret_cast<unsigned char*>(output);
    for (;;) {
        size_t done = 0;
        const int rc = mpg123_read(d->handle, out + total, room - total, &done);
        total += done;
        // A format notice is not the end of the data: returning here would report no samples
        // although decoded audio may be waiting.
        if (rc == MPG123_NEW_FORMAT)
            continue;
        // Set before the result is chosen, so samples decoded ahead of an error are still
        // reported.
        if (outProduced)
            *outProduced = static_cast<int32_t>(total / sizeof(float));
        if (rc == MPG123_OK || rc == MPG123_DONE)
            return total == room ? kDecOk : kDecInputUsed;
        if (rc == MPG123_NEED_MORE)
            return kDecInputUsed;
        return kDecRefused;
    }
}

void CloseDecoder(Decoder* d)
{
    if (!d)
        return;
    if (d->handle)
        mpg123_delete(d->handle);
    delete d;
}

} // namespace mp3
