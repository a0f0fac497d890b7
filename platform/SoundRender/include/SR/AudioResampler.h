// Sample-rate conversion between any two rates with a band-limited
// (Kaiser-windowed sinc, polyphase) filter. A resampler keeps the filter's
// history between calls, so consecutive blocks convert as one stream.
#pragma once

#include <cstdint>

#include "QDR/InterfaceRef.h"
#include "QDR/QDRUnknown.h"
#include "SR/AudioBuffer.h"
#include "SR/Catalogue.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/MediaTypes.h"

namespace SR {

class IAudioResampler : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAudioResampler;

    // Sets the rates and channel count and empties the history. With
    // inCompensateDelay, output frame 0 sits exactly on source frame 0 (the
    // first block needs the filter's look-ahead of extra source frames);
    // without it the output lags by half the filter length and every block
    // needs only its own span. Negative on a zero rate or no channels.
    virtual QDR::Result Initialize(const qelmediatypes::FrameRate& inSourceRate,
                                   const qelmediatypes::FrameRate& inDestinationRate, uint32_t inChannels,
                                   bool inCompensateDelay) = 0;
    // Forgets the history and starts again at source frame 0.
    virtual void Reset() = 0;
    virtual uint32_t GetChannelCount() = 0;
    // Changes the rates mid-stream; the history and the position are kept.
    virtual QDR::Result SetRates(const qelmediatypes::FrameRate& inSourceRate,
                                 const qelmediatypes::FrameRate& inDestinationRate) = 0;
    virtual qelmediatypes::FrameRate GetDestinationRate() = 0;
    virtual qelmediatypes::FrameRate GetSourceRate() = 0;
    // Taps of the filter at the current rates (its delay without
    // compensation is half of it, in source frames).
    virtual uint32_t GetFilterLength() = 0;
    // Source frames the next Process needs to deliver inDestinationFrames.
    virtual uint32_t GetSourceFramesNeeded(uint32_t inDestinationFrames) = 0;
    // Takes inSourceFrames frames of inSource (at most its frame count) and
    // writes inDestinationFrames frames of outDestination (at most its frame
    // count). Answers the frames converted; when the source was short the
    // rest of the destination is silent and the stream resumes there with
    // the next block, so no source frame is ever skipped.
    virtual uint32_t Process(const AudioBuffer& inSource, AudioBuffer& outDestination, uint32_t inSourceFrames,
                             uint32_t inDestinationFrames) = 0;
};

class AudioResamplerFactory {
public:
    // A resampler for a render quality (qelmediatypes::kRenderQuality_Draft
    // to _Max; other values are clamped into that range). Higher qualities
    // use longer filters with a flatter passband and deeper stopband.
    static QDR::InterfaceRef<IAudioResampler> CreateAudioResampler(qelmediatypes::RenderQuality inQuality);
};

} // namespace SR
