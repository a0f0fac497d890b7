/*
 * Turns raw audio bytes into interleaved floats and deals them out as one array per output
 * channel. Channels and sample width must be set before SizeBuffers, because the frame count is
 * worked out from both. Refill asks the readFrames callback for bytes at a position and converts
 * them; CopyOut then serves the part of a request that lies in the buffered span. CopyOut advances
 * position, remaining and written itself, so a caller can alternate the two until nothing remains.
 */
#include "importers/SampleConverter.h"

#include <algorithm>
#include <cstring>

namespace importers {

namespace {

// Each loop reads its bytes with memcpy or byte shifts and writes one float
// per sample, so the compiler vectorises it.
inline int32_t Load24LE(const uint8_t* p)
{
    // The sample fills the top three bytes so that its sign lands in bit 31. Bytes 00 00 80 become
    // 0x80000000, which the scale turns into -1.0.
    return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
}
inline int32_t Load24BE(const uint8_t* p)
{
    return int32_t(uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24);
}

void ConvertSigned8(const uint8_t* s, float* d, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = float(int8_t(s[i])) * (1.0f / 128.0f);
}
void ConvertUnsigned8(const uint8_t* s, float* d, size_t n)
{
    // Silence sits at 128: byte 0 gives -1.0, 128 gives 0 and 255 gives 127/128.
    for (size_t i = 0; i < n; ++i)
        d[i] = float(int(s[i]) - 128) * (1.0f / 128.0f);
}
void ConvertInt16LE(const uint8_t* s, float* d, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = float(int16_t(uint16_t(s[2 * i] | s[2 * i + 1] << 8))) * (1.0f / 32768.0f);
}
void ConvertInt16BE(const uint8_t* s, float* d, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = float(int16_t(uint16_t(s[2 * i + 1] | s[2 * i] << 8))) * (1.0f / 32768.0f);
}
void ConvertInt24LE(const uint8_t* s, float* d, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = float(Load24LE(s + 3 * i)) * (1.0f / 2147483648.0f);
}
void ConvertInt24BE(const uint8_t* s, float* d, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = float(Load24BE(s + 3 * i)) * (1.0f / 2147483648.0f);
}
void ConvertInt32LE(const uint8_t* s, float* d, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        int32_t v;
        std::memcpy(&v, s + 4 * i, 4);
        // A float keeps 24 significant bits, so 2147483647 rounds up and comes out as exactly 1.0.
        d[i] = float(v) * (1.0f / 2147483648.0f);
    }
}
void ConvertInt32BE(const uint8_t* s, float* d, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, s + 4 * i, 4);
        d[i] = float(int32_t(__builtin_bswap32(v))) * (1.0f / 2147483648.0f);
    }
}
// Samples are copied without scaling or clamping, so values beyond 1.0 pass through.
void ConvertFloat32LE(const uint8_t* s, float* d, size_t n) { std::memcpy(d, s, n * 4); }
void ConvertFloat64LE(const uint8_t* s, float* d, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        double v;
        std::memcpy(&v, s + 8 * i, 8);
        d[i] = float(v);
    }
}
// The swapped words also go back into the raw buffer.
void ConvertFloat32BE(uint8_t* s, float* d, size_t n)
{
    // Converting the same raw bytes twice would swap them back, so they must be read afresh before
    // another conversion.
    for (size_t i = 0; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, s + 4 * i, 4);
        v = __builtin_bswap32(v);
        std::memcpy(s + 4 * i, &v, 4);
        std::memcpy(d + i, &v, 4);
    }
}

} // namespace

SampleConverter::SampleConverter(uint32_t maxOutput) : maxOutputChannels(maxOutput) {}

// This cancels an earlier single-channel choice, so SelectSourceChannel has to come after it.
void SampleConverter::SetChannels(uint32_t source, uint32_t requested)
{
    sourceChannels = source;
    outputChannels = std::min(requested, maxOutputChannels);
    channelMap.assign(outputChannels, -1);
    remapEnabled = false;
}

// The index is not checked here. CopyOut writes silence for one the source lacks, such as 7 or -5
// with six channels.
void SampleConverter::SelectSourceChannel(int32_t index)
{
    outputChannels = 1;
    channelMap.assign(1, index);
    remapEnabled = true;
}

uint32_t SampleConverter::FramesPerBuffer() const
{
    const uint64_t frameBytes = uint64_t(bytesPerSample) * sourceChannels;
    // A partial frame is dropped: 32768 bytes of six 16-bit channels hold 2730 frames. A zero
    // width or channel count gives 0 instead of a division by zero.
    return frameBytes ? uint32_t(rawBuffer.size() / frameBytes) : 0;
}

void SampleConverter::SizeBuffers(uint32_t rawBytes)
{
    rawBuffer.assign(rawBytes, 0);
    const uint32_t frames = FramesPerBuffer();
    floatBuffer.assign(size_t(frames) * sourceChannels, 0.0f);
    framesInBuffer = frames;
    // framesInBuffer is already set although nothing has been read. The far-off start keeps
    // ordinary positions outside the span, so CopyOut copies nothing until the first Refill.
    bufferStart = kEmptyBufferStart;
    currentPosition = -1;
}

// Picks only unsigned 8-bit and little-endian codes; signed 8-bit and big-endian ones have to be
// set in sampleType directly.
int32_t SampleConverter::SelectSampleType(int32_t kind)
{
    int32_t code = kNoConversion;
    if (kind == 0) {
        switch (bytesPerSample) {
        case 1: code = kUnsigned8; break;
        case 2: code = kInt16LE; break;
        case 3: code = kInt24LE; break;
        case 4: code = kInt32LE; break;
        default: break;
        }
    } else if (kind == 1) {
        if (bytesPerSample == 4)
            code = kFloat32LE;
        else if (bytesPerSample == 8)
            code = kFloat64LE;
    }
    // An unsupported pair leaves the earlier sampleType in force, so only the returned code tells
    // the caller.
    if (code != kNoConversion)
        sampleType = code;
    return code;
}

int64_t SampleConverter::ResolvePosition(int64_t requested, bool& restart)
{
    restart = false;
    // With bit 0 set, a request cannot seek: asking for 500 while currentPosition is 1000 gives
    // 1000. Only 0 rewinds, and restart reports it.
    if (restartFlags & 1) {
        if (requested == 0) {
            currentPosition = 0;
            restart = true;
            return 0;
        }
        return currentPosition;
    }
    return requested >= 0 ? requested : currentPosition;
}

void SampleConverter::CopyOut(float* const* outputs, int64_t& position, int64_t& remaining, int64_t& written) const
{
    if (position < bufferStart || position >= bufferStart + int64_t(framesInBuffer) || remaining <= 0)
        return;
    // The span limits the copy: 250 frames wanted at position 50 of a span holding 0 to 99 give
    // 50, and the caller refills for the rest.
    const int64_t k = std::min<int64_t>(remaining, bufferStart + framesInBuffer - position);
    const size_t first = size_t(position - bufferStart) * sourceChannels;
    // Never past the converted samples, whatever framesInBuffer claims.
    const size_t available =
        floatBuffer.size() > first ? (floatBuffer.size() - first) / std::max(1u, sourceChannels) : 0;
    const int64_t n = std::min<int64_t>(k, int64_t(available));
    for (uint32_t c = 0; c < outputChannels; ++c) {
        float* out = outputs[c] + written;
        const int64_t s = remapEnabled ? (c < channelMap.size() ? channelMap[c] : -1) : int64_t(c);
        if (s < 0 || s >= int64_t(sourceChannels)) {
            // Silence covers all k frames, because the counters advance by k for every channel.
            std::fill_n(out, size_t(k), 0.0f);
            continue;
        }
        const float* in = floatBuffer.data() + first + size_t(s);
        for (int64_t j = 0; j < n; ++j)
            out[j] = in[size_t(j) * sourceChannels];
        // Frames the span claims but the float buffer lacks become silence.
        std::fill(out + n, out + k, 0.0f);
    }
    remaining -= k;
    position += k;
    written += k;
}

int32_t SampleConverter::Refill(int64_t position, void* context)
{
    bufferStart = position;
    const uint32_t wanted = sourceChannels ? uint32_t(floatBuffer.size() / sourceChannels) : 0;
    // Emptied before the read, so that without a reader the span holds nothing and CopyOut returns
    // at once.
    framesInBuffer = 0;
    if (!readFrames)
        return kNoFrames;
    if (const int32_t r = readFrames(context, *this, position, wanted, rawBuffer.data(), &framesInBuffer); r != 0)
        return r;
    // A reader's count above the buffer's capacity is cut to what was asked for.
    framesInBuffer = std::min(framesInBuffer, wanted);
    if (framesInBuffer == 0)
        return kNoFrames;
    Convert(size_t(framesInBuffer) * sourceChannels);
    return 0;
}

void SampleConverter::Convert(size_t n)
{
    // n counts single samples, not frames. Each case below also limits it to the whole samples in
    // the raw buffer, so 1000 bytes of 24-bit audio convert at most 333.
    n = std::min(n, floatBuffer.size());
    uint8_t* s = rawBuffer.data();
    float* d = floatBuffer.data();
    switch (sampleType) {
    case kSigned8: ConvertSigned8(s, d, std::min(n, rawBuffer.size())); break;
    case kUnsigned8: ConvertUnsigned8(s, d, std::min(n, rawBuffer.size())); break;
    case kInt16LE: ConvertInt16LE(s, d, std::min(n, rawBuffer.size() / 2)); break;
    case kInt24LE: ConvertInt24LE(s, d, std::min(n, rawBuffer.size() / 3)); break;
    case kInt32LE: ConvertInt32LE(s, d, std::min(n, rawBuffer.size() / 4)); break;
    case kFloat32LE: ConvertFloat32LE(s, d, std::min(n, rawBuffer.size() / 4)); break;
    case kFloat64LE: ConvertFloat64LE(s, d, std::min(n, rawBuffer.size() / 8)); break;
    case kInt16BE: ConvertInt16BE(s, d, std::min(n, rawBuffer.size() / 2)); break;
    case kInt24BE: ConvertInt24BE(s, d, std::min(n, rawBuffer.size() / 3)); break;
    case kInt32BE: ConvertInt32BE(s, d, std::min(n, rawBuffer.size() / 4)); break;
    case kFloat32BE: ConvertFloat32BE(s, d, std::min(n, rawBuffer.size() / 4)); break;
    default: break; // 12, 14 and the rest: the float buffer keeps what it held
    }
}

} // namespace importers
