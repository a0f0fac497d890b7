// The audio renderables of sequences and sources, and their renderer.
#include <algorithm>
#include <deque>
#include <mutex>

#include "AudioImpl.h"
#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"
#include "SR/AudioChannelMix.h"
#include "SR/AudioRenderContext.h"

namespace BE::detail {
namespace {

using qelmediatypes::TickTime;

int64_t CeilFrames(int64_t ticks, int64_t ticksPerFrame)
{
    return ticks <= 0 ? 0 : (ticks + ticksPerFrame - 1) / ticksPerFrame;
}

// Adds `source` into the buffer from frame `at`, folded into the buffer's
// layout by the renderer library's channel mix when the layouts differ.
void AddInto(SR::AudioBuffer& out, uint32_t at, const SR::AudioBuffer& source)
{
    const SR::AudioBuffer* from = &source;
    SR::AudioBuffer mixed(16, true);
    if (source.GetChannelCount() != out.GetChannelCount()) {
        mixed.Init(out.GetChannelCount(), source.GetFrameCount());
        SR::AudioChannelMix::GetMixFunctionByChannels(source.GetChannelCount(), out.GetChannelCount())(source, mixed);
        from = &mixed;
    }
    const uint32_t frames = std::min(from->GetFrameCount(), out.GetFrameCount() - at);
    for (uint32_t c = 0; c < out.GetChannelCount(); ++c) {
        const float* src = from->GetChannel(c);
        float* dst = out.GetChannel(c) + at;
        for (uint32_t i = 0; i < frames; ++i)
            dst[i] += src[i];
    }
}

class SequenceRenderer : public QDR::ObjectImpl<SequenceRenderer, SR::IAudioRenderer> {
public:
    SequenceRenderer(QDR::InterfaceRef<SR::IAudioRenderContext> context, AudioProgram program, TickTime offset)
        : mContext(std::move(context)), mProgram(std::move(program)), mOffset(offset)
    {
        mChannels = uint32_t(Kvx::GetNumberOfChannels(mProgram.channelType));
        mRate = mProgram.rate;
    }

    QDR::InterfaceRef<SR::IAudioRenderContext> GetRenderContext() override { return mContext; }
    uint32_t GetChannelCount() override { return mChannels; }

    // The segments are read once: edits made while a render runs are not
    // heard until the next renderer (a locked sequence does not change).
    void Start() override
    {
        mSegments.clear();
        mNested.clear();
        mProgram.collect(mSegments);
        for (const AudioSegment& s : mSegments) {
            QDR::InterfaceRef<SR::IAudioRenderer> nested;
            if (s.nested) {
                CreateSequenceRenderable(s.nested)->CreateRenderer(mContext, nested);
                if (nested)
                    nested->Start();
            }
            mNested.push_back(nested);
        }
        mStarted = true;
    }

    QDR::Result Prefetch(const SR::TimeRange&, bool) override { return QDR::kSuccess; } // nothing to read ahead

    QDR::Result Render(TickTime inTime, SR::AudioBuffer& buffer, bool) override
    {
        buffer.Clear();
        const int64_t tpf = mRate.GetTicksPerFrame();
        const uint32_t frames = buffer.GetFrameCount();
        if (!mStarted || tpf <= 0 || frames == 0)
            return QDR::kSuccess;
        const TickTime t0 = inTime + mOffset;
        const TickTime t1 = t0 + TickTime::TicksToTime(tpf * int64_t(frames));
        for (size_t k = 0; k < mSegments.size(); ++k) {
            const AudioSegment& s = mSegments[k];
            const TickTime from = std::max(t0, s.start), to = std::min(t1, s.end);
            if (!(from < to))
                continue;
            const int64_t first = CeilFrames((from - t0).GetTicks(), tpf);
            const int64_t last = std::min<int64_t>(frames, CeilFrames((to - t0).GetTicks(), tpf));
            if (first >= last)
                continue;
            const uint32_t count = uint32_t(last - first);
            const TickTime mediaTime = s.in + (t0 + TickTime::TicksToTime(first * tpf) - s.start);
            if (s.source) {
                SR::AudioBuffer samples(16, true);
                samples.Init(uint32_t(Kvx::GetNumberOfChannels(s.source->GetChannelType())), count);
                if (s.source->GetSamples(mediaTime, count, samples.GetChannels()) >= 0)
                    AddInto(buffer, uint32_t(first), samples);
            } else if (mNested[k]) {
                SR::AudioBuffer nested(16, true);
                nested.Init(mNested[k]->GetChannelCount(), count);
                if (mNested[k]->Render(mediaTime, nested, false) >= 0)
                    AddInto(buffer, uint32_t(first), nested);
            }
        }
        return QDR::kSuccess;
    }

private:
    QDR::InterfaceRef<SR::IAudioRenderContext> mContext;
    AudioProgram mProgram;
    TickTime mOffset;
    uint32_t mChannels = 0;
    FrameRate mRate;
    bool mStarted = false;
    std::vector<AudioSegment> mSegments;
    std::vector<QDR::InterfaceRef<SR::IAudioRenderer>> mNested;
};

class SequenceRenderable
    : public QDR::ObjectImpl<SequenceRenderable, IAudioRenderable, IAudioRenderableOptions, IAudioRenderableOffset> {
public:
    explicit SequenceRenderable(AudioProgram program) : mProgram(std::move(program)) {}

    Kvx::AudioChannelType GetChannelType() override { return mProgram.channelType; }
    FrameRate GetSampleRate() override { return mProgram.rate; }
    void FillSourceMap(int32_t, AudioSourceMap& map, QDR::InterfaceRef<Kvx::IAbort> abort) override
    {
        std::vector<AudioSegment> segments;
        mProgram.collect(segments);
        uint32_t index = 0;
        for (const AudioSegment& s : segments) {
            if (abort && abort->IsAborted())
                return;
            if (s.source)
                map[kMediaType_Audio][index++] = QDR::InterfaceRef<QDR::QDRUnknown>(s.source.Get());
        }
    }
    QDR::Result CreateRenderer(QDR::InterfaceRef<SR::IAudioRenderContext> context,
                               QDR::InterfaceRef<SR::IAudioRenderer>& outRenderer) override
    {
        outRenderer = nullptr;
        if (!context)
            return QDR::kResultInvalidArgument;
        outRenderer = QDR::InterfaceRef<SR::IAudioRenderer>(new SequenceRenderer(context, mProgram, mOffset));
        return QDR::kSuccess;
    }
    uint32_t GetPreRollFrames() override { return 0; } // nothing here needs audio before the start
    void SetRenderOptions(uint32_t options) override { mOptions = options; }
    uint32_t GetRenderOptions() override { return mOptions; }
    void SetRenderOffset(TickTime offset) override { mOffset = offset; }
    TickTime GetRenderOffset() override { return mOffset; }

private:
    AudioProgram mProgram;
    uint32_t mOptions = 0;
    TickTime mOffset;
};

} // namespace

IAudioRenderableRef CreateSequenceRenderable(ISequenceRef sequence)
{
    if (!sequence)
        return {};
    AudioProgram program{sequence->GetAudioChannelType(), sequence->GetAudioFrameRate(),
                         [sequence](std::vector<AudioSegment>& out) { CollectAudioSegments(sequence.Get(), out); }};
    return IAudioRenderableRef(static_cast<IAudioRenderable*>(new SequenceRenderable(std::move(program))));
}

IAudioRenderableRef CreateSourceRenderable(IAudioSourceRef source)
{
    if (!source)
        return {};
    AudioProgram program{source->GetChannelType(), source->GetFrameRate(), [source](std::vector<AudioSegment>& out) {
                             out.assign(1, AudioSegment{qelmediatypes::kTime_Zero, source->GetDuration(),
                                                        qelmediatypes::kTime_Zero, source, {}});
                         }};
    return IAudioRenderableRef(static_cast<IAudioRenderable*>(new SequenceRenderable(std::move(program))));
}

} // namespace BE::detail

