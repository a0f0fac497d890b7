// The export mixer: pulls a renderable's audio through the audio renderer
// and hands it out as consecutive float buffers at the caller's rate and
// channel layout, resampling and folding channels down where needed. It
// renders forward only; to start again, make a new one.
#pragma once

#include <cstdint>
#include <memory>

#include "BE/Audio.h"
#include "Kvx/Interfaces.h"
#include "QDR/ImmutableString.h"
#include "SR/AudioBuffer.h"
#include "SR/AudioChannelMix.h"
#include "SR/AudioRenderContext.h"
#include "SR/AudioResampler.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/TickTime.h"
#include "soundkit/FrameWindow.h"

namespace Zq {

class CompilerMixer {
public:
    // Largest frame count of one render call.
    static constexpr uint32_t kRenderChunk = 2048;

    CompilerMixer(BE::IAudioRenderableRef inRenderable, const qelmediatypes::FrameRate& inFrameRate,
                  Kvx::AudioChannelType inChannelType, qelmediatypes::TickTime inStartTime);
    ~CompilerMixer();
    CompilerMixer(const CompilerMixer&) = delete;
    CompilerMixer& operator=(const CompilerMixer&) = delete;

    // Sets up the render; the renderer's non-negative answer, 0xA00F0007
    // when the abort object reports an abort first, or a negative failure.
    int32_t Start(uint32_t inMaxFrames, const QDR::InterfaceRef<Kvx::IAbort>& inAbort,
                  const QDR::ImmutableString& inOperationName);
    // Fills the buffer's current frame count from the render position on.
    void GetNextBuffer(SR::AudioBuffer& ioBuffer);

    bool IsStarted() const { return mStarted; }
    bool IsResampling() const { return bool(mResampler); }
    bool IsMixing() const { return mMixFunction != nullptr; }
    uint32_t GetResampleBufferCapacity() const { return mResampleBuffer ? mResampleBuffer->GetFrameCapacity() : 0; }

    // The render position in source time; callers read it between calls.
    qelmediatypes::TickTime mCurrentTime;

private:
    void RenderInto(SR::AudioBuffer& target, uint32_t frames);

    BE::IAudioRenderableRef mGeneratorFactory;
    QDR::InterfaceRef<SR::IAudioRenderer> mRenderer;
    qelmediatypes::FrameRate mFrameRate;
    Kvx::AudioChannelType mChannelType;
    SR::AudioChannelMix::MixFunction mMixFunction = nullptr;
    SR::Prefetcher mPrefetcher;
    qelmediatypes::FrameRate mSourceFrameRate;
    QDR::InterfaceRef<SR::IAudioResampler> mResampler;
    std::unique_ptr<SR::AudioBuffer> mResampleBuffer;
    FrameWindow mRenderWindow;
    std::unique_ptr<SR::AudioBuffer> mMixBuffer;
    bool mStarted = false;
};

} // namespace Zq
