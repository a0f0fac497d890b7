// Reads a stream of one rate and channel count as another: the rate through
// the resampler (delay compensated, so output frame 0 is source frame 0),
// the channels through the channel mixes. Reads that follow each other
// continue the filter, so a stream read block by block is one clean signal;
// a read anywhere else starts the filter again there.
#pragma once

#include <cstdint>

#include "QDR/InterfaceRef.h"
#include "SR/AudioBuffer.h"
#include "SR/AudioChannelMix.h"
#include "SR/AudioResampler.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/MediaTypes.h"

namespace SR {

// Where a converter reads its source frames from.
class AudioStreamSource {
public:
    virtual ~AudioStreamSource() = default;
    // `frames` source frames from source frame `first` (never negative)
    // into one array per source channel.
    virtual QDR::Result ReadSource(int64_t first, uint32_t frames, float* const* channels) = 0;
};

class AudioStreamConverter {
public:
    AudioStreamConverter();
    ~AudioStreamConverter();
    AudioStreamConverter(const AudioStreamConverter&) = delete;
    AudioStreamConverter& operator=(const AudioStreamConverter&) = delete;

    // Negative on a zero rate or no channels. Buffers are sized for reads of
    // up to `maxFrames` output frames, so such reads allocate nothing.
    QDR::Result Initialize(const qelmediatypes::FrameRate& sourceRate, uint32_t sourceChannels,
                           const qelmediatypes::FrameRate& outRate, uint32_t outChannels,
                           qelmediatypes::RenderQuality quality, uint32_t maxFrames);
    // Output frames [position, position + out's frame count) into `out`
    // (which has the output channel count). A failed source read leaves
    // `out` silent, answers the failure and restarts at the next read.
    QDR::Result Read(AudioStreamSource& source, int64_t position, AudioBuffer& out);
    // The next read starts the filter again.
    void Restart() { mNextOut = -1; }

    uint32_t GetSourceChannelCount() const { return mSourceChannels; }
    uint32_t GetOutputChannelCount() const { return mOutChannels; }

private:
    bool Fits(AudioBuffer& buffer, uint32_t channels, uint32_t frames);

    qelmediatypes::FrameRate mSourceRate, mOutRate;
    uint32_t mSourceChannels = 0, mOutChannels = 0;
    bool mSameRate = true;
    QDR::InterfaceRef<IAudioResampler> mResampler;
    AudioChannelMix::MixFunction mMix = nullptr;
    int64_t mNextOut = -1;  // output frame the filter continues at
    int64_t mSourcePos = 0; // source frame the next read starts at
    AudioBuffer mSource, mConverted;
};

} // namespace SR
