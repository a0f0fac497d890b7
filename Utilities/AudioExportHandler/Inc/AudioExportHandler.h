// The output sample format of an audio export, one float buffer per channel
// for the sequence audio suite to fill, and the conversion of a block of
// those buffers into one interleaved buffer in the output encoding.
// Header-only: compiled into every exporter plug-in that writes audio.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qelcore/Error.h"

// Sample type codes: 1 unsigned 8-bit, 2 signed 8-bit, 3/4/5 signed 16/24/32
// little-endian, 6 float little-endian; 8 to 11 the big-endian forms of
// 3 to 6. Any other code (7, 64-bit float, included) has no size.
class AudioExportHandler {
public:
    static constexpr int32_t SampleSizeForType(int32_t sampleType)
    {
        switch (sampleType) {
        case 1:
        case 2: return 1;
        case 3:
        case 8: return 2;
        case 4:
        case 9: return 3;
        case 5:
        case 6:
        case 10:
        case 11: return 4;
        default: return 0;
        }
    }
    static int32_t ChannelCountForType(int32_t channelType)
    {
        switch (channelType) {
        case 1: return 1;
        case 2: return 2;
        case 3: return 6;
        default: return 0;
        }
    }

    AudioExportHandler(int32_t channelType, int32_t sampleType, double sampleRate)
        : mChannelType(channelType), mSampleType(sampleType), mSampleRate(sampleRate),
          mChannelCount(ChannelCountForType(channelType)), mSampleSize(SampleSizeForType(sampleType))
    {
        zereviz::config::CheckInputContract(mSampleSize > 0, "mSampleSize > 0",
                                            "Utilities/AudioExportHandler/Inc/AudioExportHandler", __LINE__);
        for (int32_t i = 0; i < mChannelCount; ++i)
            mChannelMap.push_back(i);
    }
    ~AudioExportHandler() { ReleaseBuffers(); }
    AudioExportHandler(const AudioExportHandler&) = delete;
    AudioExportHandler& operator=(const AudioExportHandler&) = delete;

    // Releases what was there, then one float buffer of `frames` per channel
    // and the interleaved buffer; answers the interleaved buffer.
    uint8_t* AllocateBuffers(uint32_t frames)
    {
        ReleaseBuffers();
        mChannelBuffers = new float*[mChannelCount > 0 ? mChannelCount : 1]();
        try {
            for (int32_t c = 0; c < mChannelCount; ++c)
                mChannelBuffers[c] = new float[frames > 0 ? frames : 1]();
            const size_t bytes = size_t(mSampleSize) * size_t(mChannelCount) * size_t(frames);
            mInterleavedBuffer = new uint8_t[bytes > 0 ? bytes : 1]();
        } catch (...) {
            ReleaseBuffers();
            throw;
        }
        mOwnsInterleavedBuffer = true;
        mBufferFrames = frames;
        return mInterleavedBuffer;
    }

    void ReleaseBuffers()
    {
        if (mChannelBuffers) {
            for (int32_t c = 0; c < mChannelCount; ++c)
                delete[] mChannelBuffers[c];
            delete[] mChannelBuffers;
            mChannelBuffers = nullptr;
        }
        if (mOwnsInterleavedBuffer)
            delete[] mInterleavedBuffer;
        mInterleavedBuffer = nullptr;
        mOwnsInterleavedBuffer = false;
        mBufferFrames = 0;
    }

    // Frame-interleaved: every output channel of frame 0, then of frame 1...
    // Output channel j takes its samples from channel buffer mChannelMap[j].
    // Never more frames than were allocated.
    void ConvertToInterleaved(uint32_t frames)
    {
        if (frames > mBufferFrames)
            frames = mBufferFrames;
        if (!mInterleavedBuffer || !mChannelBuffers)
            return;
        std::vector<int32_t> map(size_t(mChannelCount > 0 ? mChannelCount : 0));
        for (size_t j = 0; j < map.size(); ++j) {
            const int32_t source = j < mChannelMap.size() ? mChannelMap[j] : int32_t(j);
            map[j] = source >= 0 && source < mChannelCount ? source : -1;
        }
        Convert(frames, mSampleType, mChannelCount, map.data(), mChannelBuffers, mInterleavedBuffer);
    }

    // The conversion as the audio exporters call it: `frames` frames of the
    // channel buffers named by `channelMap` (a negative entry gives silence)
    // into `interleaved`, in the encoding of `sampleType`. An unsupported
    // type writes nothing.
    static void Convert(uint32_t frames, int32_t sampleType, int32_t channelCount, const int32_t* channelMap,
                        float* const* channelBuffers, uint8_t* interleaved)
    {
        if (SampleSizeForType(sampleType) == 0 || channelCount <= 0 || frames == 0)
            return;
        // One loop per encoding, so the sample type is no longer decided
        // sample by sample.
        switch (sampleType) {
        case 1: ConvertAs<1>(frames, channelCount, channelMap, channelBuffers, interleaved); break;
        case 2: ConvertAs<2>(frames, channelCount, channelMap, channelBuffers, interleaved); break;
        case 3: ConvertAs<3>(frames, channelCount, channelMap, channelBuffers, interleaved); break;
        case 4: ConvertAs<4>(frames, channelCount, channelMap, channelBuffers, interleaved); break;
        case 5: ConvertAs<5>(frames, channelCount, channelMap, channelBuffers, interleaved); break;
        case 6: ConvertAs<6>(frames, channelCount, channelMap, channelBuffers, interleaved); break;
        case 8: ConvertAs<8>(frames, channelCount, channelMap, channelBuffers, interleaved); break;
        case 9: ConvertAs<9>(frames, channelCount, channelMap, channelBuffers, interleaved); break;
        case 10: ConvertAs<10>(frames, channelCount, channelMap, channelBuffers, interleaved); break;
        case 11: ConvertAs<11>(frames, channelCount, channelMap, channelBuffers, interleaved); break;
        default: break;
        }
    }

    // The big-endian form of the same width (the AIFF exporter) and the like;
    // the size must stay the same, the buffers were made for it.
    void SetSampleType(int32_t sampleType)
    {
        zereviz::config::CheckInputContract(SampleSizeForType(sampleType) == mSampleSize,
                                            "SampleSizeForType(sampleType) == mSampleSize",
                                            "Utilities/AudioExportHandler/Inc/AudioExportHandler", __LINE__);
        mSampleType = sampleType;
    }

    void SetChannelMap(const std::vector<int32_t>& map) { mChannelMap = map; }
    const std::vector<int32_t>& GetChannelMap() const { return mChannelMap; }

    float** GetChannelBuffers() const { return mChannelBuffers; }
    uint8_t* GetInterleavedBuffer() const { return mInterleavedBuffer; }
    int32_t GetChannelCount() const { return mChannelCount; }
    int32_t GetSampleSize() const { return mSampleSize; }
    int32_t GetSampleType() const { return mSampleType; }
    int32_t GetChannelType() const { return mChannelType; }
    double GetSampleRate() const { return mSampleRate; }
    uint32_t GetBufferFrames() const { return mBufferFrames; }

private:
    // trunc(x * scale), clamped only at the upper end (the suite clips the
    // samples of integer outputs to -1 ... +1).
    __attribute__((always_inline)) static int64_t Scaled(float x, double scale, int64_t top)
    {
        const double v = double(x) * scale;
        if (!(v < double(top)))
            return top;
        if (v < -scale)
            return int64_t(-scale);
        return int64_t(v);
    }
    __attribute__((always_inline)) static void Put(uint8_t* out, uint32_t value, int bytes, bool bigEndian)
    {
        for (int b = 0; b < bytes; ++b) {
            const uint8_t byte = uint8_t(value >> (8 * b));
            out[bigEndian ? bytes - 1 - b : b] = byte;
        }
    }

    // Stereo 16-bit little-endian, eight frames at a time: x * 32768 is
    // exact in single precision, and the clamps give what Scaled gives
    // (NaN and everything from 32767 up to 32767, below -32768 to -32768,
    // the rest truncated). Answers the frames done.
    static uint32_t StereoShorts(uint32_t frames, const float* left, const float* right, uint8_t* out)
    {
        uint32_t i = 0;
#if defined(__SSE2__)
        const __m128 scale = _mm_set1_ps(32768.0f), top = _mm_set1_ps(32767.0f), bottom = _mm_set1_ps(-32768.0f);
        auto shorts = [&](const float* p) {
            auto one = [&](__m128 v) {
                // min takes its second operand for a NaN.
                return _mm_cvttps_epi32(_mm_max_ps(_mm_min_ps(_mm_mul_ps(v, scale), top), bottom));
            };
            return _mm_packs_epi32(one(_mm_loadu_ps(p)), one(_mm_loadu_ps(p + 4)));
        };
        for (; i + 8 <= frames; i += 8) {
            const __m128i l = shorts(left + i), r = shorts(right + i);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(i) * 4), _mm_unpacklo_epi16(l, r));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(i) * 4 + 16), _mm_unpackhi_epi16(l, r));
        }
#else
        (void)frames, (void)left, (void)right, (void)out;
#endif
        return i;
    }

    template <int32_t T>
    static void ConvertAs(uint32_t frames, int32_t channelCount, const int32_t* channelMap,
                          float* const* channelBuffers, uint8_t* out)
    {
        constexpr int32_t size = SampleSizeForType(T);
        std::vector<const float*> sources(static_cast<size_t>(channelCount), nullptr);
        for (int32_t j = 0; j < channelCount; ++j)
            sources[size_t(j)] = channelMap[j] >= 0 ? channelBuffers[channelMap[j]] : nullptr;
        const float* const* src = sources.data();
        if (channelCount == 2 && src[0] && src[1]) {
            uint32_t i = 0;
            if constexpr (T == 3)
                i = StereoShorts(frames, src[0], src[1], out);
            out += size_t(i) * 2 * size;
            for (; i < frames; ++i, out += 2 * size) {
                EncodeSample(T, src[0][i], out);
                EncodeSample(T, src[1][i], out + size);
            }
            return;
        }
        for (uint32_t i = 0; i < frames; ++i)
            for (int32_t j = 0; j < channelCount; ++j, out += size)
                EncodeSample(T, src[j] ? src[j][i] : 0.0f, out);
    }

    __attribute__((always_inline)) static void EncodeSample(int32_t sampleType, float x, uint8_t* out)
    {
        switch (sampleType) {
        case 1: out[0] = x >= 1.0f ? 255 : uint8_t(Scaled(x, 128.0, 127) + 128); break;
        case 2: out[0] = uint8_t(int8_t(Scaled(x, 128.0, 127))); break;
        case 3:
        case 8: Put(out, uint32_t(int32_t(Scaled(x, 32768.0, 32767))), 2, sampleType == 8); break;
        case 4:
        case 9: {
            const int64_t v = x >= 1.0f ? int64_t(8388607) : (Scaled(x, 2147483648.0, 2147483647) >> 8);
            Put(out, uint32_t(int32_t(v)), 3, sampleType == 9);
            break;
        }
        case 5:
        case 10: Put(out, uint32_t(int32_t(Scaled(x, 2147483648.0, 2147483647))), 4, sampleType == 10); break;
        case 6:
        case 11: {
            uint32_t bits;
            std::memcpy(&bits, &x, 4);
            Put(out, bits, 4, sampleType == 11);
            break;
        }
        default: break;
        }
    }

    int32_t mChannelType;
    int32_t mSampleType;
    double mSampleRate;
    int32_t mChannelCount;
    int32_t mSampleSize;
    uint32_t mBufferFrames = 0;
    float** mChannelBuffers = nullptr;
    uint8_t* mInterleavedBuffer = nullptr;
    std::vector<int32_t> mChannelMap;
    bool mOwnsInterleavedBuffer = false;
};
