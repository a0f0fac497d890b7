// The audio renderables of sequences and sources, and their renderer.
#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>

#include "AudioImpl.h"
#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"
#include "SR/AudioRenderContext.h"
#include "SR/AudioStreamConverter.h"

namespace BE::detail {
namespace {

using qelmediatypes::TickTime;

int64_t CeilFrames(int64_t ticks, int64_t ticksPerFrame)
{
    return ticks <= 0 ? 0 : (ticks + ticksPerFrame - 1) / ticksPerFrame;
}

// Channel arrays of somebody else's as a buffer, re-pointed without
// allocating (renders run on a device's thread).
class ArrayWindow : public SR::AudioBuffer {
public:
    void Init(uint32_t channels) { mChannels.assign(channels, nullptr); }
    void Point(float* const* channels, uint32_t frames)
    {
        std::copy_n(channels, mChannels.size(), mChannels.begin());
        mCapacity = mFrameCount = frames;
    }
};

// One span of the mix as the renderer reads it: a media's audio or a nested
// sequence's renderer, converted to the sequence's rate and layout by one
// converter that follows the span from render call to render call.
class SegmentReader final : public SR::AudioStreamSource {
public:
    bool Open(const AudioSegment& segment, QDR::InterfaceRef<SR::IAudioRenderer> nested, FrameRate outRate,
              uint32_t outChannels, uint32_t maxFrames)
    {
        mSource = segment.source;
        mNested = std::move(nested);
        uint32_t channels = 0;
        if (mSource) {
            mRate = mSource->GetFrameRate();
            channels = uint32_t(Kvx::GetNumberOfChannels(mSource->GetChannelType()));
            if (mRate.GetTicksPerFrame() > 0) {
                // Importers need not answer past the media's end; the filter's
                // look-ahead reads silence there instead.
                const int64_t tpf = mRate.GetTicksPerFrame();
                mFrames = std::max<int64_t>(0, mSource->GetDuration().GetTicks() / tpf);
            }
        } else if (mNested) {
            mRate = segment.nested->GetAudioFrameRate();
            channels = mNested->GetChannelCount();
        }
        mChannels = channels;
        mWindow.Init(channels);
        return channels > 0 &&
               mConverter.Initialize(mRate, channels, outRate, outChannels, qelmediatypes::kRenderQuality_High,
                                     maxFrames) >= 0;
    }

    QDR::Result ReadSource(int64_t first, uint32_t frames, float* const* channels) override
    {
        const uint32_t n = first >= mFrames ? 0 : uint32_t(std::min<int64_t>(frames, mFrames - first));
        for (uint32_t c = 0; c < mChannels; ++c)
            std::fill(channels[c] + n, channels[c] + frames, 0.0f);
        if (n == 0)
            return QDR::kSuccess;
        if (mSource)
            return mSource->GetSamples(TickTime(first, mRate), n, channels);
        mWindow.Point(channels, n);
        return mNested->Render(TickTime(first, mRate), mWindow, false);
    }

    SR::AudioStreamConverter& Converter() { return mConverter; }

private:
    IAudioSourceRef mSource;
    QDR::InterfaceRef<SR::IAudioRenderer> mNested;
    FrameRate mRate;
    uint32_t mChannels = 0;
    int64_t mFrames = INT64_MAX; // a nested sequence is silent past its end by itself
    ArrayWindow mWindow;
    SR::AudioStreamConverter mConverter;
};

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
    // Everything a render needs is made here, so rendering allocates nothing
    // for calls up to the context's frame count.
    void Start() override
    {
        mSegments.clear();
        mReaders.clear();
        mProgram.collect(mSegments);
        const uint32_t maxFrames = std::max<uint32_t>(mContext->GetMaxFramesPerRender(), 1);
        for (const AudioSegment& s : mSegments) {
            QDR::InterfaceRef<SR::IAudioRenderer> nested;
            if (s.nested) {
                CreateSequenceRenderable(s.nested)->CreateRenderer(mContext, nested);
                if (nested)
                    nested->Start();
            }
            auto reader = std::make_unique<SegmentReader>();
            if (!reader->Open(s, nested, mRate, mChannels, maxFrames))
                reader.reset();
            mReaders.push_back(std::move(reader));
        }
        mScratch.Init(mChannels, maxFrames);
        mStarted = true;
    }

    QDR::Result Prefetch(const SR::TimeRange&, bool) override { return QDR::kSuccess; } // nothing to read ahead

    QDR::Result Render(TickTime inTime, SR::AudioBuffer& buffer, bool) override
    {
        buffer.Clear();
        const int64_t tpf = mRate.GetTicksPerFrame();
        const uint32_t frames = buffer.GetFrameCount();
        if (!mStarted || tpf <= 0 || frames == 0 || mChannels == 0)
            return QDR::kSuccess;
        const TickTime t0 = inTime + mOffset;
        const TickTime t1 = t0 + TickTime::TicksToTime(tpf * int64_t(frames));
        for (size_t k = 0; k < mSegments.size(); ++k) {
            const AudioSegment& s = mSegments[k];
            SegmentReader* reader = mReaders[k].get();
            const TickTime from = std::max(t0, s.start), to = std::min(t1, s.end);
            if (!reader || !(from < to))
                continue;
            const int64_t first = CeilFrames((from - t0).GetTicks(), tpf);
            const int64_t last = std::min<int64_t>(frames, CeilFrames((to - t0).GetTicks(), tpf));
            if (first >= last)
                continue;
            const uint32_t count = uint32_t(last - first);
            const TickTime mediaTime = s.in + (t0 + TickTime::TicksToTime(first * tpf) - s.start);
            // The media time as a frame of the sequence's rate: the converter
            // continues its filter while these follow each other.
            const int64_t position = mediaTime.ToFrame64(mRate);
            if (position < 0)
                continue;
            if (mScratch.GetFrameCapacity() < count)
                mScratch.Init(mChannels, count); // a call larger than the context promised
            mScratch.SetFrameCount(count);
            if (reader->Converter().Read(*reader, position, mScratch) < 0)
                continue;
            for (uint32_t c = 0; c < mChannels; ++c) {
                const float* src = mScratch.GetChannel(c);
                float* dst = buffer.GetChannel(c) + first;
                for (uint32_t i = 0; i < count; ++i)
                    dst[i] += src[i];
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
    std::vector<std::unique_ptr<SegmentReader>> mReaders; // one per segment, empty where it cannot be read
    SR::AudioBuffer mScratch{16, true};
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

