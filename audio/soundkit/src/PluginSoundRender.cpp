/*
 * Renders the audio of one renderable on request, driving a mixer into the caller's own channel
 * arrays. Setup stores the source, start time and format and calls Rebuild, which starts a mixer
 * and makes the channel shell; GetAudio then pulls consecutive pieces from that mixer. mReady ties
 * them together: Rebuild sets it last, and until then GetAudio gives silence and a failure code.
 */
#include "soundkit/PluginSoundRender.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Zq {

PluginSoundRender::~PluginSoundRender()
{
    if (mReady)
        mMixer.reset();
    mReady = false;
    mRenderable.Reset();
    mChannelShell.reset();
}

void* PluginSoundRender::QueryOtherInterface(const QDR::IID& iid)
{
    // The cast comes before the conversion to void*, so the address is that of the
    // IPluginSoundRender base, which may differ from the object's own.
    return iid == kIID_IPluginSoundRenderAlias || iid == kIID_PluginSoundRenderObject
               ? static_cast<IPluginSoundRender*>(this)
               : nullptr;
}

void PluginSoundRender::Setup(BE::IAudioRenderableRef renderable, const qelmediatypes::TickTime& start,
                              Kvx::AudioSampleType sampleType, Kvx::AudioChannelType channelType,
                              const qelmediatypes::FrameRate& sampleRate)
{
    mRenderable = std::move(renderable);
    mStartTime = start;
    mSampleType = sampleType;
    mChannelType = channelType;
    mSampleRate = sampleRate;
    Rebuild();
}

void PluginSoundRender::Rebuild()
{
    if (mReady)
        mMixer.reset();
    mReady = false;
    const uint32_t channels = uint32_t(Kvx::GetNumberOfChannels(mChannelType));
    try {
        mMixer = std::make_shared<CompilerMixer>(mRenderable, mSampleRate, mChannelType, mStartTime);
        // The cast drops any fraction of the rate and the added one covers it: 48000 gives 48001
        // frames.
        const uint32_t maxFrames = uint32_t(mSampleRate.GetValue()) + 1;
        if (mMixer->Start(maxFrames, QDR::InterfaceRef<Kvx::IAbort>(static_cast<Kvx::IAbort*>(this)),
                          QDR::ImmutableString()) < 0)
            return;
    } catch (...) {
        // A renderer that cannot rebuild is simply not ready: no exception
        // reaches the plug-in.
        mMixer.reset();
        return;
    }
    mChannelShell = std::make_unique<SR::AudioBufferShell>(channels);
    mReady = true;
}

namespace {
// Samples to -1 ... +1, a NaN to -1; four at a time where the processor
// allows, with the same comparisons as one at a time.
void ClipToUnit(float* samples, uint32_t frames)
{
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128 low = _mm_set1_ps(-1.0f), high = _mm_set1_ps(1.0f);
    // Operand order decides the NaN case: max returns its second operand, low, just as
    // std::max(-1.0f, x) does in the loop below.
    for (; i + 4 <= frames; i += 4)
        _mm_storeu_ps(samples + i, _mm_min_ps(_mm_max_ps(_mm_loadu_ps(samples + i), low), high));
#endif
    for (; i < frames; ++i)
        samples[i] = std::min(1.0f, std::max(-1.0f, samples[i]));
}
} // namespace

int32_t PluginSoundRender::GetAudio(uint32_t frames, float** channels, bool clip)
{
    // An abort is answered before anything is written, so the arrays keep their old contents,
    // unlike in the not-ready case.
    if (mAborted)
        return 1;
    if (!mReady || !mMixer || !mChannelShell) {
        // Silence rather than whatever the plug-in's arrays held, and a
        // failure it can see.
        const uint32_t count = uint32_t(std::max(0, Kvx::GetNumberOfChannels(mChannelType)));
        for (uint32_t c = 0; channels && c < count; ++c)
            if (channels[c])
                std::fill_n(channels[c], frames, 0.0f);
        return kGetAudioFailed;
    }
    if (!mChannelShell->SetChannels(channels, frames))
        return kGetAudioFailed;
    const uint32_t count = mChannelShell->GetChannelCount();
    FrameWindow window(count);
    uint32_t offset = 0;
    // The strict comparison leaves the last piece, 1 to kRenderChunk frames, to the code below;
    // zero frames render nothing.
    while (frames - offset > CompilerMixer::kRenderChunk) {
        window.Place(*mChannelShell, offset, CompilerMixer::kRenderChunk);
        mMixer->GetNextBuffer(window);
        offset += CompilerMixer::kRenderChunk;
    }
    if (offset < frames) {
        window.Place(*mChannelShell, offset, frames - offset);
        mMixer->GetNextBuffer(window);
    }
    if (clip)
        for (uint32_t c = 0; c < count; ++c)
            ClipToUnit(channels[c], frames);
    return 0;
}

int32_t PluginSoundRender::GetMaxFramesPerFrame(const qelmediatypes::FrameRate& videoRate, int32_t& out)
{
    if (videoRate.IsZero())
        return -1;
    // Rounds down, then adds one: 48000 at 29.97 frames a second gives 1602. A zero rate returns
    // earlier and leaves out unchanged.
    out = int32_t(mSampleRate.GetValue() / videoRate.GetValue()) + 1;
    return out;
}

} // namespace Zq
