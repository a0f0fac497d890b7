// The plug-in audio renderer behind the sequence audio suite: one export
// mixer per pass over an export's audio, delivered straight into the
// plug-in's channel arrays. It is its own abort object.
#pragma once

#include <memory>

#include "BE/Audio.h"
#include "Kvx/Interfaces.h"
#include "Kvx/MediaTypes.h"
#include "QDR/ObjectImpl.h"
#include "SR/AudioBuffer.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/TickTime.h"
#include "soundkit/Catalogue.h"
#include "soundkit/CompilerMixer.h"

namespace Zq {

class IPluginSoundRender : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPluginSoundRender;
    virtual void Setup(BE::IAudioRenderableRef renderable, const qelmediatypes::TickTime& start,
                       Kvx::AudioSampleType sampleType, Kvx::AudioChannelType channelType,
                       const qelmediatypes::FrameRate& sampleRate) = 0; // 4
    // 0 written, 1 aborted (nothing written), kGetAudioFailed when the
    // renderer is not ready (the arrays are zeroed) or an array is missing.
    static constexpr int32_t kGetAudioFailed = 0xFF;
    virtual int32_t GetAudio(uint32_t frames, float** channels, bool clip) = 0; // 5
    virtual void ResetToStart() = 0;                                            // 6
    // The largest sample-frame count of one video frame; -1 (out untouched)
    // for a rate of zero.
    virtual int32_t GetMaxFramesPerFrame(const qelmediatypes::FrameRate& videoRate, int32_t& out) = 0; // 7
    virtual void Abort() = 0;                                                                          // 8
    virtual QDR::InterfaceRef<IPluginSoundRender> GetSelfReference() = 0;                              // 9
};
using IPluginSoundRenderRef = QDR::InterfaceRef<IPluginSoundRender>;

// Implemented by the exporter host's export session.
class IAudioRenderContainer : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAudioRenderContainer;
    // 0, or 0xA0070130 when the channel type has more channels than the
    // sequence's audio.
    virtual int32_t CreatePluginSoundRender(const qelmediatypes::TickTime& start, Kvx::AudioSampleType sampleType,
                                            Kvx::AudioChannelType channelType,
                                            const qelmediatypes::FrameRate& sampleRate,
                                            IPluginSoundRenderRef& outRenderer) = 0; // 4
    virtual void ReleasePluginSoundRender(IPluginSoundRenderRef renderer) = 0;       // 5
};

class PluginSoundRender
    : public QDR::ObjectImpl<PluginSoundRender, IPluginSoundRender, QDR::IWeakReferenceCapable, Kvx::IAbort> {
public:
    PluginSoundRender() = default;
    ~PluginSoundRender() override;

    void Setup(BE::IAudioRenderableRef renderable, const qelmediatypes::TickTime& start,
               Kvx::AudioSampleType sampleType, Kvx::AudioChannelType channelType,
               const qelmediatypes::FrameRate& sampleRate) override;
    int32_t GetAudio(uint32_t frames, float** channels, bool clip) override;
    void ResetToStart() override { Rebuild(); }
    int32_t GetMaxFramesPerFrame(const qelmediatypes::FrameRate& videoRate, int32_t& out) override;
    void Abort() override { mAborted = true; }
    IPluginSoundRenderRef GetSelfReference() override { return IPluginSoundRenderRef(this); }
    bool IsAborted() override { return mAborted; }

    // A mixer started and the channel shell fits the channel type.
    bool IsReady() const { return mReady; }
    void* QueryOtherInterface(const QDR::IID& iid);

private:
    void Rebuild();

    std::shared_ptr<CompilerMixer> mMixer;
    bool mReady = false;
    std::unique_ptr<SR::AudioBufferShell> mChannelShell;
    BE::IAudioRenderableRef mRenderable;
    qelmediatypes::TickTime mStartTime;
    Kvx::AudioSampleType mSampleType = Kvx::kAudioSampleType_32BitFloat;
    Kvx::AudioChannelType mChannelType = Kvx::kAudioChannelType_Stereo;
    qelmediatypes::FrameRate mSampleRate;
    std::atomic<bool> mAborted{false};
};

} // namespace Zq
