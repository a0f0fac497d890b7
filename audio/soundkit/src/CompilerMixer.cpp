/*
 * Pulls audio from a renderable in blocks at a chosen frame rate and channel layout, keeping its
 * own running position. Start creates the renderer and the conversion stages that are needed, and
 * must succeed before GetNextBuffer is called. GetNextBuffer works out how many source frames a
 * block takes, has RenderInto produce them in chunks, then mixes down and resamples, in that
 * order. Where neither conversion applies, the renderer writes straight into the caller's buffer.
 */
#include "soundkit/CompilerMixer.h"

#include <algorithm>

#include "qelcore/Error.h"
#include "soundkit/Catalogue.h"

namespace Zq {

using qelmediatypes::FrameRate;
using qelmediatypes::TickTime;

namespace {

constexpr const char* kSource = "Src/CompilerMixer";

uint32_t ChannelsOf(Kvx::AudioChannelType t) { return uint32_t(Kvx::GetNumberOfChannels(t)); }

std::unique_ptr<SR::AudioBuffer> MakeBuffer(uint32_t channels, uint32_t frames)
{
    auto b = std::make_unique<SR::AudioBuffer>(16, true);
    b->Init(channels, frames);
    return b;
}

} // namespace

CompilerMixer::CompilerMixer(BE::IAudioRenderableRef inRenderable, const FrameRate& inFrameRate,
                             Kvx::AudioChannelType inChannelType, TickTime inStartTime)
    : mCurrentTime(inStartTime), mGeneratorFactory(std::move(inRenderable)), mFrameRate(inFrameRate),
      mChannelType(inChannelType)
{
    // Tests the member, since inRenderable has been moved from by now.
    zereviz::config::CheckInputContract(bool(mGeneratorFactory), "mGeneratorFactory != NULL", kSource, __LINE__);
    zereviz::config::CheckInputContract(inFrameRate > qelmediatypes::kFrameRate_Zero,
                                        "inFrameRate > qelmediatypes::kFrameRate_Zero", kSource, __LINE__);
    zereviz::config::CheckInputContract(
        ChannelsOf(inChannelType) != 0,
        "(inChannelType == Kvx::kAudioChannelType_Mono) || (inChannelType == Kvx::kAudioChannelType_Stereo) || "
        "(inChannelType == Kvx::kAudioChannelType_51) || (inChannelType == Kvx::kAudioChannelType_16Channel)",
        kSource, __LINE__);
}

CompilerMixer::~CompilerMixer()
{
    mResampleBuffer.reset();
    mMixBuffer.reset();
    mResampler.Reset();
    mPrefetcher.Reset();
    // The renderer is released ahead of the renderable that created it.
    mRenderer.Reset();
    mGeneratorFactory.Reset();
}

int32_t CompilerMixer::Start(uint32_t inMaxFrames, const QDR::InterfaceRef<Kvx::IAbort>& inAbort,
                             const QDR::ImmutableString& inOperationName)
{
    zereviz::config::CheckInputContract(!mStarted, "!mStarted", kSource, __LINE__);
    BE::IAudioRenderable& renderable = *mGeneratorFactory;

    const uint32_t sourceCount = ChannelsOf(renderable.GetChannelType());
    const uint32_t outputCount = ChannelsOf(mChannelType);
    uint32_t working = sourceCount;
    // Only a narrowing mix is set up. With 6 source and 2 output channels working becomes 2, so
    // the resampler handles 2 channels instead of 6.
    if (sourceCount > outputCount) {
        mMixFunction = SR::AudioChannelMix::GetMixFunctionByChannels(sourceCount, outputCount);
        working = outputCount;
    }
    mSourceFrameRate = renderable.GetSampleRate();
    mPrefetcher.Reset();

    BE::AudioSourceMap sources;
    renderable.FillSourceMap(2, sources, inAbort);
    // Leaves before a renderer is made, with mStarted still false.
    if (inAbort && inAbort->IsAborted())
        return kResultAborted;

    QDR::InterfaceRef<SR::IAudioRenderContext> context;
    int32_t result = SR::SoundRenderFactory::CreateAudioRenderContext(
        kRenderChunk, false, false, qelmediatypes::kTime_Min, qelmediatypes::kTime_Min, 4, qelmediatypes::kTime_Zero,
        &mPrefetcher, inOperationName, false, false, false, false, context);
    if (result < 0)
        return result;
    result = renderable.CreateRenderer(context, mRenderer);
    // Setup is completed whether or not the renderer could be created; the result is judged
    // afterwards.
    if (context)
        context->CompleteSetup();
    if (result < 0) {
        mRenderer.Reset();
        return result;
    }
    mRenderer->Start();
    mStarted = true;

    if (mSourceFrameRate != mFrameRate) {
        mResampler = SR::AudioResamplerFactory::CreateAudioResampler(qelmediatypes::RenderQuality(4));
        if (mResampler)
            mResampler->Initialize(mSourceFrameRate, mFrameRate, working, true);
        const double ratio = mSourceFrameRate.GetValue() / mFrameRate.GetValue();
        // At twice the output rate the first term is 2048, so 16384 wins unless inMaxFrames
        // exceeds 15872. GetNextBuffer enlarges the buffer if a request still needs more.
        const uint32_t capacity = std::max({uint32_t(ratio * 512.0 + 1024.0), uint32_t(16384), inMaxFrames + 512});
        mResampleBuffer = MakeBuffer(working, capacity);
    }
    mRenderWindow.Init(sourceCount);
    if (mMixFunction) {
        // The mix buffer holds source frames before resampling, so it matches the resample
        // buffer's capacity when there is one.
        const uint32_t capacity =
            mResampleBuffer ? mResampleBuffer->GetFrameCapacity() : std::max(inMaxFrames, kRenderChunk);
        mMixBuffer = MakeBuffer(sourceCount, capacity);
    }

    // Pre-roll: run the renderer up to the start time; the position stays.
    uint32_t preRoll = renderable.GetPreRollFrames();
    if (preRoll > 0) {
        auto scratch = MakeBuffer(sourceCount, kRenderChunk);
        TickTime t = mCurrentTime;
        // Begins preRoll frames before the start time and renders into a scratch buffer that is
        // thrown away, giving the renderer its run-up. The local t moves instead of mCurrentTime,
        // so the first GetNextBuffer still begins at the start time.
        t.AddFrames(-int64_t(preRoll), mSourceFrameRate);
        while (preRoll > 0) {
            const uint32_t n = std::min(preRoll, kRenderChunk);
            TickTime end = t;
            end.AddFrames(n, mSourceFrameRate);
            mRenderer->Prefetch(SR::TimeRange(t, end), true);
            scratch->SetFrameCount(n);
            mRenderer->Render(t, *scratch, false);
            t = end;
            preRoll -= n;
        }
    }
    return result;
}

void CompilerMixer::RenderInto(SR::AudioBuffer& target, uint32_t m)
{
    uint32_t offset = 0;
    // Strictly less leaves the last piece to the block below, even a full one: two chunks' worth
    // of frames give one turn here and one there. Zero frames render nothing.
    while (offset + kRenderChunk < m) {
        mRenderWindow.Place(target, offset, kRenderChunk);
        mRenderer->Render(mCurrentTime, mRenderWindow, false);
        mCurrentTime.AddFrames(kRenderChunk, mSourceFrameRate);
        offset += kRenderChunk;
    }
    if (offset < m) {
        mRenderWindow.Place(target, offset, m - offset);
        mRenderer->Render(mCurrentTime, mRenderWindow, false);
        mCurrentTime.AddFrames(m - offset, mSourceFrameRate);
    }
}

void CompilerMixer::GetNextBuffer(SR::AudioBuffer& ioBuffer)
{
    zereviz::config::CheckInputContract(mStarted, "mStarted", kSource, __LINE__);
    if (!mRenderer) {
        ioBuffer.Clear();
        return;
    }
    const uint32_t n = ioBuffer.GetFrameCount();
    uint32_t m = n;
    SR::AudioBuffer* target = &ioBuffer;
    if (mResampler) {
        // m counts source frames and n output frames; they can differ only when resampling.
        m = mResampler->GetSourceFramesNeeded(n);
        if (mResampleBuffer->GetFrameCapacity() < m)
            mResampleBuffer->Init(mResampleBuffer->GetChannelCount(), m);
        else
            mResampleBuffer->SetFrameCount(m);
        target = mResampleBuffer.get();
    }
    if (mMixFunction) {
        if (mMixBuffer->GetFrameCapacity() < m)
            mMixBuffer->Init(mMixBuffer->GetChannelCount(), m);
        mMixBuffer->SetFrameCount(m);
        target = mMixBuffer.get();
    }
    // The target is the first buffer in use in the order mix, resample, ioBuffer; the steps after
    // this carry the audio on to ioBuffer.
    RenderInto(*target, m);
    if (mResampler) {
        if (mMixFunction)
            mMixFunction(*mMixBuffer, *mResampleBuffer);
        mResampler->Process(*mResampleBuffer, ioBuffer, m, n);
    } else if (mMixFunction) {
        mMixFunction(*mMixBuffer, ioBuffer);
    }
}

} // namespace Zq
