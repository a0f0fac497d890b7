/*
 * Delivers a stream at another frame rate and channel count. Read fetches the source frames a
 * block needs, resamples them in the source's channel count if the rates differ, and mixes the
 * result into the output. Initialize has to succeed first, since a source channel count of 0 makes
 * Read refuse. The resampler keeps history between blocks, so a read that does not continue the
 * previous one restarts it.
 */
#include "SR/AudioStreamConverter.h"

#include <algorithm>

#include "QDR/ClassFactory.h"
#include "qelmediatypes/TickTime.h"

namespace SR {

using qelmediatypes::FrameRate;
using qelmediatypes::TickTime;

AudioStreamConverter::AudioStreamConverter() : mSource(16, true), mConverted(16, true) {}

AudioStreamConverter::~AudioStreamConverter() = default;

QDR::Result AudioStreamConverter::Initialize(const FrameRate& sourceRate, uint32_t sourceChannels,
                                             const FrameRate& outRate, uint32_t outChannels,
                                             qelmediatypes::RenderQuality quality, uint32_t maxFrames)
{
    mResampler.Reset();
    mMix = nullptr;
    // Read refuses negative positions, so -1 matches no request and the first resampled read
    // starts afresh.
    mNextOut = -1;
    mSourceChannels = mOutChannels = 0;
    if (sourceChannels == 0 || outChannels == 0 || sourceRate.GetTicksPerFrame() <= 0 ||
        outRate.GetTicksPerFrame() <= 0)
        return QDR::kResultInvalidArgument;
    mSourceRate = sourceRate;
    mOutRate = outRate;
    mSourceChannels = sourceChannels;
    mOutChannels = outChannels;
    mSameRate = sourceRate == outRate;
    mMix = AudioChannelMix::GetMixFunctionByChannels(sourceChannels, outChannels);
    uint32_t sourceFrames = maxFrames;
    if (!mSameRate) {
        mResampler = AudioResamplerFactory::CreateAudioResampler(quality);
        if (!mResampler || mResampler->Initialize(sourceRate, outRate, sourceChannels, true) < 0) {
            mResampler.Reset();
            mSourceChannels = mOutChannels = 0;
            return QDR::kResultInvalidArgument;
        }
        // The first block of a stream carries the filter's look-ahead.
        sourceFrames = mResampler->GetSourceFramesNeeded(maxFrames) + mResampler->GetFilterLength() + 2;
        mConverted.Init(sourceChannels, maxFrames);
    }
    // At least one frame, even when maxFrames is 0.
    mSource.Init(sourceChannels, std::max<uint32_t>(sourceFrames, 1));
    return QDR::kSuccess;
}

bool AudioStreamConverter::Fits(AudioBuffer& buffer, uint32_t channels, uint32_t frames)
{
    if (buffer.GetChannelCount() != channels || buffer.GetFrameCapacity() < frames)
        buffer.Init(channels, frames); // only a read larger than the set-up promised gets here
    buffer.SetFrameCount(frames);
    return buffer.GetFrameCount() == frames;
}

QDR::Result AudioStreamConverter::Read(AudioStreamSource& source, int64_t position, AudioBuffer& out)
{
    const uint32_t frames = out.GetFrameCount();
    if (mSourceChannels == 0 || position < 0 || out.GetChannelCount() < mOutChannels) {
        out.Clear();
        return QDR::kResultInvalidArgument;
    }
    if (frames == 0)
        return QDR::kSuccess;
    if (!mSameRate && position != mNextOut) {
        mResampler->Reset();
        // The output frame's time in source frames.
        mSourcePos = TickTime(position, mOutRate).ToFrame64(mSourceRate);
    }
    // After a reset the request includes the look-ahead. For 480 outputs from 44100 to 48000 Hz
    // with a 32-tap filter, the first block needs 457 source frames and the next 441. It can be 0
    // for short up-sampled blocks, and ReadSource is then still called.
    const uint32_t need = mSameRate ? frames : mResampler->GetSourceFramesNeeded(frames);
    const int64_t from = mSameRate ? position : mSourcePos;
    if (!Fits(mSource, mSourceChannels, need)) {
        out.Clear();
        return QDR::kResultInvalidArgument;
    }
    if (const QDR::Result r = source.ReadSource(from, need, mSource.GetChannels()); r < 0) {
        // The resampler never received this block, so the next read must restart instead of
        // continuing.
        mNextOut = -1;
        out.Clear();
        return r;
    }
    const AudioBuffer* mixed = &mSource;
    if (!mSameRate) {
        if (!Fits(mConverted, mSourceChannels, frames)) {
            out.Clear();
            return QDR::kResultInvalidArgument;
        }
        mResampler->Process(mSource, mConverted, need, frames);
        mixed = &mConverted;
        // Counted in frames actually fetched, not converted again from the output position, so
        // that adjoining blocks neither skip nor repeat a source frame.
        mSourcePos += need;
        mNextOut = position + frames;
    }
    mMix(*mixed, out);
    return QDR::kSuccess;
}

} // namespace SR
