// The audio block reader the audio importers share: interleaved sample
// frames are read from the importer's source one block at a time, converted
// once to 32-bit float and copied into the host's planar channel buffers,
// optionally through a channel map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace importers {

class AudioBlockReader;

// Fills `raw` with up to `framesWanted` interleaved frames starting at
// `firstFrame`; 0 on success with the whole frames read in `framesRead`.
using AudioReadFunc = int32_t (*)(void* context, AudioBlockReader& reader, int64_t firstFrame, uint32_t framesWanted,
                                  uint8_t* raw, uint32_t* framesRead);

// Replaces the refill for decoded sources: fills FloatBlock() with frames
// from `position` (interleaved, source channels) and reports how many it
// holds; 0 frames with totalFrames set to `position` ends the audio there.
using AudioBlockFillFunc = int32_t (*)(void* context, AudioBlockReader& reader, int64_t position, uint32_t* framesHeld);

// Raw sample to float.
enum AudioConverter : int32_t {
    kConvertSigned8 = 1,
    kConvertUnsigned8 = 2,
    kConvert16LE = 3,
    kConvert24LE = 4,
    kConvert32LE = 5,
    kConvertFloatLE = 6,
    kConvertDoubleLE = 7,
    kConvert16BE = 8,
    kConvert24BE = 9,
    kConvert32BE = 10,
    kConvertFloatBE = 11,
    kConvertDecoded = 12, // a decoder fills the float block (AudioBlockFillFunc)
};

// Access kind bit 0: the source only reads forward.
inline constexpr int32_t kAudioAccessSequential = 1;
inline constexpr uint32_t kMaxOutputChannels = 6;
inline constexpr uint32_t kAudioBlockBytes = 32768;

class AudioBlockReader {
public:
    AudioBlockReader() = default;
    AudioBlockReader(const AudioBlockReader&) = delete;
    AudioBlockReader& operator=(const AudioBlockReader&) = delete;

    // n source channels, at most min(m, 6) delivered, output i from source i.
    void SetUpChannels(uint32_t sourceChannels, uint32_t wantedOutputs);
    // One output channel fed by source channel k.
    void SetUpMonoStream(uint32_t sourceChannel);
    // Outputs fed by the map's source indexes (-1 silence); at most 6 kept.
    void SetChannelMap(const std::vector<int32_t>& map);
    // Buffers for blocks of `blockBytes`; false when the frame size is 0 or
    // larger than a block, or memory runs out.
    bool SetUpBlocks(uint32_t blockBytes);

    void SetReadFunction(AudioReadFunc func, void* context)
    {
        mReadFunc = func;
        mReadContext = context;
    }

    void SetBlockFillFunction(AudioBlockFillFunc func, void* context)
    {
        mFillFunc = func;
        mFillContext = context;
    }
    // The float block, at least `samples` long (false when memory runs out).
    bool EnsureFloatBlock(size_t samples);
    float* FloatBlock() { return mFloat.data(); }

    // Reads `count` frames from `position` into one buffer per output
    // channel: 0, 1 past the end, 38 when the source gave no samples, or the
    // read function's error.
    int32_t Read(int64_t position, uint32_t count, float* const* outputs);

    uint64_t totalFrames = 0;
    uint32_t sourceChannels = 0;
    uint32_t outputChannels = 0;
    uint32_t bytesPerSample = 2;
    int32_t converter = kConvert16LE;
    int32_t accessKind = 0;
    uint32_t dataOffset = 0;
    uint32_t framesPerBlock = 0;
    int64_t blockFirstFrame = 0x7FFFFFFF;
    int64_t lastPosition = -1;
    std::vector<int32_t> channelMap;
    bool channelMapped = false;
    uint32_t maxOutputChannels = kMaxOutputChannels;

    uint32_t FrameBytes() const { return bytesPerSample * sourceChannels; }
    const std::vector<uint8_t>& RawBlock() const { return mRaw; }

    // Converts `samples` raw samples of `type` into `out` (11 swaps the raw
    // bytes in place as well).
    static void Convert(int32_t type, uint8_t* raw, size_t samples, float* out);

private:
    int32_t FillBlock(int64_t position);

    AudioBlockFillFunc mFillFunc = nullptr;
    void* mFillContext = nullptr;
    AudioReadFunc mReadFunc = nullptr;
    void* mReadContext = nullptr;
    uint32_t mBlockFramesHeld = 0;
    std::vector<uint8_t> mRaw;
    std::vector<float> mFloat;
};

} // namespace importers
