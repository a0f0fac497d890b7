// The audio sample buffer importers embed: reads interleaved source samples
// through the importer's reader into one raw buffer, converts them once to
// float, remembers which sample frames it holds and copies frames out into
// the host's per-channel buffers. The importer owns the request loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace importers {

class SampleConverter {
public:
    // (context, converter, position, frames wanted, destination = raw
    // buffer, out frames delivered) -> 0, or an error Refill passes on.
    using ReadFramesFunc = int32_t (*)(void* context, SampleConverter& converter, int64_t position,
                                       uint32_t framesWanted, uint8_t* destination, uint32_t* framesDelivered);

    // Conversion codes of sampleType.
    enum : int32_t {
        kSigned8 = 1,
        kUnsigned8 = 2,
        kInt16LE = 3,
        kInt24LE = 4,
        kInt32LE = 5,
        kFloat32LE = 6,
        kFloat64LE = 7,
        kInt16BE = 8,
        kInt24BE = 9,
        kInt32BE = 10,
        kFloat32BE = 11,
        kNoConversion = 14,
    };
    // Refill's answer when the reader delivered nothing.
    static constexpr int32_t kNoFrames = 38;
    static constexpr int64_t kEmptyBufferStart = 0x7FFFFFFF;

    explicit SampleConverter(uint32_t maxOutputChannels);

    void SetChannels(uint32_t source, uint32_t requested);
    // One chosen source channel delivered as mono; an index the source does
    // not have delivers silence.
    void SelectSourceChannel(int32_t index);
    void SizeBuffers(uint32_t rawBytes);
    // kind 0 integer, 1 float (little-endian); the code, or 14 leaving
    // sampleType as it was.
    int32_t SelectSampleType(int32_t kind);
    // Where a request at `requested` starts; restart is true when a
    // sequential source must start again from the beginning.
    int64_t ResolvePosition(int64_t requested, bool& restart);
    void CopyOut(float* const* outputs, int64_t& position, int64_t& remaining, int64_t& written) const;
    int32_t Refill(int64_t position, void* context);

    uint32_t FramesPerBuffer() const;
    // Converts `samples` values of rawBuffer into floatBuffer with sampleType.
    void Convert(size_t samples);

    int64_t totalFrames = 0;
    uint32_t sourceChannels = 0;
    uint32_t outputChannels = 0;
    uint32_t bytesPerSample = 2;
    int32_t sampleType = kInt16LE;
    uint32_t restartFlags = 0;
    uint32_t framesInBuffer = 0;
    int64_t bufferStart = 0;
    int64_t currentPosition = -1;
    std::vector<int32_t> channelMap;
    bool remapEnabled = false;
    ReadFramesFunc readFrames = nullptr;
    uint32_t maxOutputChannels;
    std::vector<uint8_t> rawBuffer;
    std::vector<float> floatBuffer;
};

} // namespace importers
