// In-test doubles of the media model's audio objects: a renderable whose
// renderer writes a known ramp (sample = frame / 1000 + channel / 4), and
// an output device that the test drives buffer by buffer.
#pragma once

#include <vector>

#include "BE/Audio.h"
#include "BE/Component.h"
#include "BE/Sequence.h"
#include "QDR/ObjectImpl.h"
#include "SR/AudioRenderContext.h"
#include "qelmediatypes/FrameRate.h"
#include "soundkit/AudioDevice.h"

namespace soundkit_test {

using qelmediatypes::FrameRate;
using qelmediatypes::TickTime;

// Frame 480 of channel 1 gives 0.48 + 0.25 = 0.73. The channel step equals 250 frames, so channel
// 0 at frame 250 has the same value as channel 1 at frame 0; one sample alone does not tell the
// channel. Float holds whole frame numbers exactly only up to 2^24.
inline float Ramp(int64_t frame, uint32_t channel) { return float(frame) / 1000.0f + float(channel) * 0.25f; }

struct RenderCall {
    TickTime time;
    uint32_t frames;
    bool backward;
};

// Answers as a parameter that does not vary and has no keyframes. Only the time ranges of
// automation passes and commits are recorded, for a test to compare.
class FakeParam : public QDR::ObjectImpl<FakeParam, BE::IComponentParam> {
public:
    int32_t GetValueType() override { return 0; }
    BE::IActionRef CreateSetTimeVaryingAction(bool) override { return {}; }
    BE::IActionRef CreateSetKeyframeAction(const Kvx::KeyframeBase&) override { return {}; }
    bool IsTimeVarying() override { return false; }
    BE::ValueHolder GetValueAtTime(TickTime) override { return {}; }
    void GetKeyframes(std::vector<BE::ValueHolder>&) override {}
    uint32_t GetKeyframeCount() override { return 0; }
    BE::IActionRef CreateRemoveKeyframeAction(TickTime) override { return {}; }
    zereviz::UTF16String GetName() override { return u"fake"; }
    bool CanInterpolate() override { return false; }
    QDR::Result Reserved14() override { return 0; }
    QDR::Result Reserved15() override { return 0; }
    QDR::Result Reserved16() override { return 0; }
    QDR::Result Reserved17() override { return 0; }
    QDR::Result Reserved18() override { return 0; }
    QDR::Result Reserved19() override { return 0; }
    int32_t GetParameterKind() override { return 0; }
    QDR::Result Reserved21() override { return 0; }
    QDR::Result Reserved22() override { return 0; }
    void CommitAutomation(BE::ICompoundActionRef, TickTime start, TickTime end) override
    {
        // Just the range is kept; the compound action is ignored, so a test cannot see from here
        // which action the commit joined.
        commits.push_back({start, end});
    }
    void BeginAutomationPass(TickTime start, TickTime end) override { passes.push_back({start, end}); }
    void WriteAutomationValue(const Kvx::KeyframeBase&) override {}

    // Two separate lists, each in call order; how begins and commits interleaved is not recorded.
    std::vector<std::pair<TickTime, TickTime>> commits, passes;
};

class FakeRenderer : public QDR::ObjectImpl<FakeRenderer, SR::IAudioRenderer>,
                     public BE::IAutomationWriter,
                     public BE::IVoiceOverRecorder {
public:
    FakeRenderer(uint32_t channels, FrameRate rate) : mChannels(channels), mRate(rate) {}

    // This override and the two below route every base that declares these virtuals to ObjectImpl,
    // so an object reached through any of its interfaces has one reference count.
    uint32_t AddRef() override { return ObjectImpl::AddRef(); }
    uint32_t Release() override { return ObjectImpl::Release(); }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        return ObjectImpl::QueryInterface(iid, out);
    }
    // The two extra interfaces are offered only while their flag is set, which lets one class
    // stand for renderers with and without them. The casts matter: each base sits at its own
    // offset, and the caller gets a bare void*.
    void* QueryOtherInterface(const QDR::IID& iid)
    {
        if (writes && iid == BE::IAutomationWriter::kIID)
            return static_cast<BE::IAutomationWriter*>(this);
        if (records && iid == BE::IVoiceOverRecorder::kIID)
            return static_cast<BE::IVoiceOverRecorder*>(this);
        return nullptr;
    }

    QDR::InterfaceRef<SR::IAudioRenderContext> GetRenderContext() override { return context; }
    uint32_t GetChannelCount() override { return mChannels; }
    void Start() override { ++starts; }
    QDR::Result Prefetch(const SR::TimeRange& r, bool) override
    {
        prefetches.push_back(r);
        return 0;
    }
    QDR::Result Render(TickTime t, SR::AudioBuffer& b, bool backward) override
    {
        // Logged before any sample is written, so a call counts even when the buffer has no usable
        // channel.
        calls.push_back({t, b.GetFrameCount(), backward});
        // The ramp follows the requested time, not the number of earlier calls, so a gap or
        // overlap between buffers shows up in the samples. A request at frame 480 starts channel 0
        // at 0.48. The direction is logged but the ramp still rises within the buffer.
        const int64_t first = t.ToFrame64(mRate);
        // Fills the channels that both renderer and buffer have and skips null ones; further
        // buffer channels keep their former content.
        for (uint32_t c = 0; c < mChannels && c < b.GetChannelCount(); ++c)
            if (float* ch = b.GetChannel(c))
                for (uint32_t i = 0; i < b.GetFrameCount(); ++i)
                    ch[i] = Ramp(first + i, c);
        return 0;
    }

    // Assignment replaces whatever the caller's list held.
    void GetAutomationItems(std::vector<QDR::InterfaceRef<QDR::QDRUnknown>>& out) override { out = automation; }
    void GetRecordedItems(std::vector<QDR::InterfaceRef<QDR::QDRUnknown>>& out) override { out = recorded; }

    uint32_t mChannels;
    FrameRate mRate;
    QDR::InterfaceRef<SR::IAudioRenderContext> context;
    int starts = 0;
    std::vector<SR::TimeRange> prefetches;
    std::vector<RenderCall> calls;
    bool writes = false, records = false;
    std::vector<QDR::InterfaceRef<QDR::QDRUnknown>> automation, recorded;
};

class FakeRenderable : public QDR::ObjectImpl<FakeRenderable, BE::IAudioRenderable> {
public:
    FakeRenderable(Kvx::AudioChannelType type, FrameRate rate, uint32_t preRoll = 0)
        : mType(type), mRate(rate), mPreRoll(preRoll)
    {
    }

    Kvx::AudioChannelType GetChannelType() override { return mType; }
    FrameRate GetSampleRate() override { return mRate; }
    void FillSourceMap(int32_t kind, BE::AudioSourceMap&, QDR::InterfaceRef<Kvx::IAbort>) override { mapKind = kind; }
    // Settings are handed to the renderer at creation, so a test sets flags and item lists before
    // this call; later changes here do not reach a renderer already made.
    QDR::Result CreateRenderer(QDR::InterfaceRef<SR::IAudioRenderContext> ctx,
                               QDR::InterfaceRef<SR::IAudioRenderer>& out) override
    {
        // The failure path leaves out, last and the renderer count as they were.
        if (failRenderer)
            return int32_t(0x80004005);
        last = QDR::MakeObject<FakeRenderer>(uint32_t(Kvx::GetNumberOfChannels(mType)), mRate);
        last->context = ctx;
        last->writes = writes;
        last->records = records;
        last->automation = automation;
        last->recorded = recorded;
        out = last;
        ++renderers;
        return 0;
    }
    uint32_t GetPreRollFrames() override { return mPreRoll; }

    Kvx::AudioChannelType mType;
    FrameRate mRate;
    uint32_t mPreRoll;
    // Stays -1 until a source map is asked for, then holds the latest kind.
    int32_t mapKind = -1;
    bool failRenderer = false;
    int renderers = 0;
    // The newest renderer, kept so that a test can inspect its calls; the next successful creation
    // replaces it.
    QDR::InterfaceRef<FakeRenderer> last;
    bool writes = false, records = false;
    std::vector<QDR::InterfaceRef<QDR::QDRUnknown>> automation, recorded;
};

class FakeDevice : public QDR::ObjectImpl<FakeDevice, Zq::IAudioDevice> {
public:
    zereviz::UTF16String GetName() override { return u"Fake Device"; }
    void GetInputChannelNames(std::vector<zereviz::UTF16String>&) override {}
    void GetOutputChannelNames(std::vector<zereviz::UTF16String>&) override {}
    int32_t GetInputChannelCount() override { return 1; }
    int32_t GetOutputChannelCount() override { return outputs; }
    int32_t GetSamplePosition(int64_t& f, TickTime& t) override
    {
        f = 0;
        t = TickTime();
        return 0;
    }
    bool SetSampleRate(const FrameRate& r) override
    {
        // With followRate off, the old rate stays and the caller gets false.
        if (followRate)
            rate = r;
        return followRate;
    }
    FrameRate GetSampleRate() override { return rate; }
    int32_t GetBufferSize() override { return bufferSize; }
    int32_t GetMaxBufferSize() override { return bufferSize; }
    int32_t GetMinBufferSize() override { return bufferSize; }
    int32_t InitBuffers(Zq::IAudioPlaybackMixerRef c, Zq::IClockListenerRef, const std::vector<uint32_t>& list) override
    {
        // Client and list are stored whatever initResult says. The test can then drive the client
        // itself, as the device runs no thread.
        client = c;
        outputList = list;
        return initResult;
    }
    int32_t StopPlayback() override
    {
        // Drops the client but keeps outputList, so the routing can still be checked after a stop.
        client.Reset();
        ++stops;
        return 0;
    }
    TickTime GetInputLatency() override { return inputLatency; }
    TickTime GetOutputLatency() override { return outputLatency; }
    void SetDeviceFlag(bool) override {}
    bool GetDeviceFlag() override { return false; }
    QDR::InterfaceRef<BE::IAudioMeter> GetInputMeter(uint32_t) override { return {}; }

    int32_t outputs = 2;
    // Also reported as minimum and maximum, so just one size is on offer; 512 frames at 48 kHz
    // last about 10.7 ms.
    int32_t bufferSize = 512;
    FrameRate rate = qelmediatypes::kFrameRate_Audio48000;
    bool followRate = true;
    TickTime inputLatency, outputLatency;
    int32_t initResult = 0;
    int stops = 0;
    Zq::IAudioPlaybackMixerRef client;
    std::vector<uint32_t> outputList;
};

} // namespace soundkit_test
