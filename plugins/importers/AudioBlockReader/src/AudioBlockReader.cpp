/*
 * Serves planar float audio from an interleaved source through a cache of one block. A caller sets
 * the source fields and channels, then calls SetUpBlocks, whose buffer sizes rest on them,
 * installs a callback and calls Read. Read copies what the held block covers and calls FillBlock
 * for the rest, which converts raw bytes from the read function or lets a decoder write the float
 * block itself. blockFirstFrame and mBlockFramesHeld describe the held block, and lastPosition
 * carries the end of one read over to the next.
 */
#include "importers/AudioBlockReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace importers {

namespace {

// Bytes one raw sample takes for a converter. FillBlock compares this with bytesPerSample before
// converting, so 0, for decoded or unknown types, leads to silence there.
uint32_t ConverterBytes(int32_t type)
{
    switch (type) {
    case kConvertSigned8:
    case kConvertUnsigned8: return 1;
    case kConvert16LE:
    case kConvert16BE: return 2;
    case kConvert24LE:
    case kConvert24BE: return 3;
    case kConvert32LE:
    case kConvert32BE:
    case kConvertFloatLE:
    case kConvertFloatBE: return 4;
    case kConvertDoubleLE: return 8;
    default: return 0;
    }
}

// Powers of two, so scaling after the int-to-float conversion rounds the
// same as dividing in double: one rounding, none for 24 bits and fewer.
constexpr float kScale16 = 1.0f / 32768.0f;
constexpr float kScale32 = 1.0f / 2147483648.0f;

// Takes the bytes lowest first and puts them in the top 24 bits, so the sign lands in bit 31 and
// the 32-bit scale fits: 00 00 C0 becomes 0xC0000000, which is -0.5.
float From24(uint32_t b0, uint32_t b1, uint32_t b2)
{
    return float(int32_t((b0 << 8) | (b1 << 16) | (b2 << 24))) * kScale32;
}

uint32_t Load32LE(const uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t v;
        // Copied rather than dereferenced, because a raw sample pointer need not be aligned for a
        // 32-bit load.
        std::memcpy(&v, p, 4);
        return v;
    } else {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}

// Four samples from three little-endian words at a time, each placed in
// the top 24 bits of an int32.
void Convert24LE(const uint8_t* raw, size_t samples, float* out)
{
    size_t i = 0;
    // Each round consumes exactly 12 bytes, so the word loads never reach past the last sample.
    for (; i + 4 <= samples; i += 4) {
        const uint8_t* p = raw + 3 * i;
        const uint32_t w0 = Load32LE(p), w1 = Load32LE(p + 4), w2 = Load32LE(p + 8);
        out[i] = float(int32_t(w0 << 8)) * kScale32;
        // Sample 1 straddles two words: its low byte is the top of w0, its other two the bottom
        // half of w1. Sample 2 likewise joins the top half of w1 to the lowest byte of w2.
        out[i + 1] = float(int32_t(((w0 >> 16) & 0xFF00u) | (w1 << 16))) * kScale32;
        out[i + 2] = float(int32_t(((w1 >> 8) & 0xFFFF00u) | (w2 << 24))) * kScale32;
        out[i + 3] = float(int32_t(w2 & 0xFFFFFF00u)) * kScale32;
    }
    for (; i < samples; ++i)
        out[i] = From24(raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]);
}

// Eight samples at a time where the processor allows: each 16-bit value
// widened with its sign, converted and scaled exactly as one at a time.
void Convert16LE(const uint8_t* raw, size_t samples, float* out)
{
    size_t i = 0;
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        const __m128 scale = _mm_set1_ps(kScale16);
        for (; i + 8 <= samples; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + 2 * i));
            // Unpacking v with itself puts each value in both halves of a 32-bit lane; the
            // arithmetic shift then leaves it sign-extended: 0x8000 becomes 0x80008000, then
            // 0xFFFF8000, or -32768.
            const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
            const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
            _mm_storeu_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(lo), scale));
            _mm_storeu_ps(out + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), scale));
        }
    }
#endif
    // Takes the last samples short of eight, or all of them where the vector loop is not built.
    for (; i < samples; ++i)
        out[i] = float(int16_t(uint16_t(raw[2 * i] | (raw[2 * i + 1] << 8)))) * kScale16;
}

} // namespace

void AudioBlockReader::SetUpChannels(uint32_t n, uint32_t m)
{
    sourceChannels = n;
    // Outputs may outnumber the source channels; Read fills the surplus with silence.
    outputChannels = std::min(m, maxOutputChannels);
    channelMap.assign(outputChannels, 0);
    for (uint32_t i = 0; i < outputChannels; ++i)
        channelMap[i] = int32_t(i);
    channelMapped = false;
}

void AudioBlockReader::SetUpMonoStream(uint32_t k)
{
    // Only the routing changes here. The block keeps all source channels interleaved, so it stays
    // valid and needs no new SetUpBlocks.
    outputChannels = 1;
    channelMap.assign(1, int32_t(k));
    channelMapped = true;
}

void AudioBlockReader::SetChannelMap(const std::vector<int32_t>& map)
{
    outputChannels = uint32_t(std::min<size_t>(map.size(), maxOutputChannels));
    channelMap.assign(map.begin(), map.begin() + outputChannels);
    channelMapped = true;
}

bool AudioBlockReader::SetUpBlocks(uint32_t blockBytes)
{
    const uint32_t frameBytes = FrameBytes();
    if (frameBytes == 0 || frameBytes > blockBytes)
        return false;
    // Rounds down to whole frames: 32768 bytes of 6-byte frames give 5461 frames, and the last 2
    // bytes stay unused.
    framesPerBlock = blockBytes / frameBytes;
    try {
        mRaw.assign(blockBytes, 0);
        mFloat.assign(size_t(framesPerBlock) * sourceChannels, 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    blockFirstFrame = 0x7FFFFFFF;
    // A held count of 0 is what marks the block empty, so the next Read has to refill it.
    mBlockFramesHeld = 0;
    lastPosition = -1;
    return true;
}

void AudioBlockReader::Convert(int32_t type, uint8_t* raw, size_t samples, float* out)
{
    switch (type) {
    case kConvertSigned8:
        for (size_t i = 0; i < samples; ++i)
            out[i] = float(int8_t(raw[i])) / 128.0f;
        break;
    case kConvertUnsigned8:
        for (size_t i = 0; i < samples; ++i)
            out[i] = (float(raw[i]) - 128.0f) / 128.0f;
        break;
    case kConvert16LE: Convert16LE(raw, samples, out); break;
    case kConvert16BE:
        for (size_t i = 0; i < samples; ++i)
            out[i] = float(int16_t(uint16_t(raw[2 * i + 1] | (raw[2 * i] << 8)))) * kScale16;
        break;
    case kConvert24LE: Convert24LE(raw, samples, out); break;
    case kConvert24BE:
        for (size_t i = 0; i < samples; ++i)
            out[i] = From24(raw[3 * i + 2], raw[3 * i + 1], raw[3 * i]);
        break;
    case kConvert32LE:
        for (size_t i = 0; i < samples; ++i)
            out[i] = float(int32_t(Load32LE(raw + 4 * i))) * kScale32;
        break;
    case kConvert32BE:
        for (size_t i = 0; i < samples; ++i) {
            const uint8_t* p = raw + 4 * i;
            const uint32_t u = uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
            out[i] = float(int32_t(u)) * kScale32;
        }
        break;
    case kConvertFloatBE:
        for (size_t i = 0; i < samples; ++i) {
            uint8_t* p = raw + 4 * i;
            // Reverses the four bytes in the caller's buffer, then shares the plain copy below.
            std::swap(p[0], p[3]);
            std::swap(p[1], p[2]);
        }
        [[fallthrough]];
    case kConvertFloatLE: std::memcpy(out, raw, samples * 4); break;
    case kConvertDoubleLE:
        for (size_t i = 0; i < samples; ++i) {
            double d;
            std::memcpy(&d, raw + 8 * i, 8);
            out[i] = float(d);
        }
        break;
    default: std::fill(out, out + samples, 0.0f); break;
    }
}

bool AudioBlockReader::EnsureFloatBlock(size_t samples)
{
    if (mFloat.size() >= samples)
        return true;
    try {
        // Growing may move the storage, so a pointer taken from FloatBlock() earlier must be
        // fetched again. The block never shrinks here.
        mFloat.resize(samples);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int32_t AudioBlockReader::FillBlock(int64_t position)
{
    blockFirstFrame = position;
    // Emptied before the source is asked, so a failed refill cannot leave old frames posing as
    // those at the new position.
    mBlockFramesHeld = 0;
    if (converter == kConvertDecoded && mFillFunc) {
        uint32_t held = 0;
        const int32_t r = mFillFunc(mFillContext, *this, position, &held);
        if (r != 0)
            return r;
        mBlockFramesHeld = held;
        return 0;
    }
    // Cannot wrap when called from Read, which clips its count to totalFrames and refills only
    // while frames remain to be delivered.
    const uint64_t left = totalFrames - uint64_t(position);
    const uint32_t want = uint32_t(std::min<uint64_t>(framesPerBlock, left));
    uint32_t got = 0;
    // Little-endian float needs no conversion: read it into the float block.
    const bool direct =
        converter == kConvertFloatLE && bytesPerSample == 4 && std::endian::native == std::endian::little;
    // The float block has room for the direct read: with 4-byte samples, framesPerBlock frames
    // take the same bytes raw as they do as floats.
    uint8_t* raw = direct ? reinterpret_cast<uint8_t*>(mFloat.data()) : mRaw.data();
    const int32_t r = mReadFunc ? mReadFunc(mReadContext, *this, position, want, raw, &got) : 1;
    if (r != 0)
        return r;
    // A count above what was asked for would carry the conversion past both buffers.
    got = std::min(got, want);
    if (got == 0)
        return 38;
    const size_t samples = size_t(got) * sourceChannels;
    const uint32_t size = ConverterBytes(converter);
    if (direct) {
        // Already in place.
    } else if (size == bytesPerSample) {
        Convert(converter, mRaw.data(), samples, mFloat.data());
    } else {
        // A sample size no converter reads: silence, never a stray read.
        std::fill(mFloat.begin(), mFloat.begin() + std::ptrdiff_t(samples), 0.0f);
    }
    mBlockFramesHeld = got;
    return 0;
}

int32_t AudioBlockReader::Read(int64_t position, uint32_t count, float* const* outputs)
{
    if (framesPerBlock == 0 || sourceChannels == 0)
        return 1;
    // A forward-only source cannot seek: position 0 restarts it and any other value is replaced by
    // the place where the last read ended.
    if (accessKind & kAudioAccessSequential) {
        if (position == 0)
            lastPosition = 0;
        position = lastPosition;
    } else if (position < 0) {
        position = lastPosition;
    }
    if (position < 0)
        position = 0;
    // A position equal to totalFrames is accepted and yields pure silence; only positions beyond
    // it are refused.
    if (uint64_t(position) > totalFrames)
        return 1;
    const uint32_t requested = count;
    bool cut = false;
    // With 50 frames in total, 30 asked from 40 become 10, and the other 20 are zeroed after the
    // loop.
    if (uint64_t(position) + count >= totalFrames) {
        cut = uint64_t(position) + count > totalFrames;
        count = uint32_t(totalFrames - uint64_t(position));
    }
    uint32_t written = 0;
    while (count > 0) {
        // Each pass delivers the overlap with the held block, then refills at the first frame
        // still missing. With 16-frame blocks and 0 to 15 held, 30 frames from 10 come as 6, 16
        // and 8.
        if (mBlockFramesHeld > 0 && position >= blockFirstFrame &&
            position < blockFirstFrame + int64_t(mBlockFramesHeld)) {
            const uint32_t offset = uint32_t(position - blockFirstFrame);
            const uint32_t n = std::min(count, mBlockFramesHeld - offset);
            for (uint32_t c = 0; c < outputChannels; ++c) {
                float* out = outputs[c] + written;
                const int32_t src = channelMapped ? channelMap[c] : int32_t(c);
                if (src < 0 || uint32_t(src) >= sourceChannels) {
                    std::fill(out, out + n, 0.0f);
                    continue;
                }
                // Starts at the wanted channel of the first frame; stepping by sourceChannels then
                // stays on that channel.
                const float* in = mFloat.data() + size_t(offset) * sourceChannels + uint32_t(src);
                for (uint32_t i = 0; i < n; ++i)
                    out[i] = in[size_t(i) * sourceChannels];
            }
            position += n;
            count -= n;
            written += n;
        }
        if (count > 0) {
            const int32_t r = FillBlock(position);
            if (r != 0)
                return r;
            // Reached only through the fill callback, since a raw read of 0 frames has already
            // returned 38.
            if (mBlockFramesHeld == 0) {
                // The decoder found the real end of the audio: silence after.
                if (uint64_t(position) < totalFrames)
                    totalFrames = uint64_t(position);
                break;
            }
        }
    }
    if (cut || written < requested)
        for (uint32_t c = 0; c < outputChannels; ++c)
            std::fill(outputs[c] + written, outputs[c] + requested, 0.0f);
    // Counts delivered frames, not the silence after them, and is not reached when a refill fails.
    lastPosition = position;
    return 0;
}

} // namespace importers
