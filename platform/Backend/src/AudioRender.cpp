// The audio renderables of sequences and sources, and their renderer.
#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "AudioImpl.h"
#include "Model.h"
#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"
#include "SR/AudioRenderContext.h"
#include "SR/AudioStreamConverter.h"

namespace BE::detail {
namespace {

// dst += gain * src, four at a time where the processor allows: the same
// product and sum, so the mix is the same to the bit.
void MixInto(float* dst, const float* src, uint32_t count, float gain)
{
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128 g = _mm_set1_ps(gain);
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(dst + i, _mm_add_ps(_mm_loadu_ps(dst + i), _mm_mul_ps(g, _mm_loadu_ps(src + i))));
#endif
    for (; i < count; ++i)
        dst[i] += gain * src[i];
}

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
        return channels > 0 && mConverter.Initialize(mRate, channels, outRate, outChannels,
                                                     qelmediatypes::kRenderQuality_High, maxFrames) >= 0;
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

// The volume a track played at during a pass, as the monitor mixer's
// automation item: it answers the parameter face of the track's volume and
// passes on what it does not hold itself. Slot 24 starts a pass over the
// play range; slot 23 turns what was heard in the range into keyframes of
// the volume, through the compound action.
class AutomationItem final : public QDR::ObjectImpl<AutomationItem, IComponentParam> {
public:
    static constexpr size_t kMaxValues = 4096;

    explicit AutomationItem(IComponentParamRef volume) : mVolume(std::move(volume)) { mValues.reserve(kMaxValues); }

    // On the device's thread: the value heard at `time`, kept when it
    // differs from the last one of the pass. A full store drops values
    // rather than allocate there.
    void Record(TickTime time, float value)
    {
        std::lock_guard lock(mMutex);
        if ((mHaveLast && value == mLast) || mValues.size() == mValues.capacity())
            return;
        mValues.emplace_back(time, value);
        mLast = value;
        mHaveLast = true;
    }
    IComponentParam* Volume() const { return mVolume.Get(); }

    int32_t GetValueType() override { return mVolume->GetValueType(); }
    IActionRef CreateSetTimeVaryingAction(bool on) override { return mVolume->CreateSetTimeVaryingAction(on); }
    IActionRef CreateSetKeyframeAction(const Kvx::KeyframeBase& k) override
    {
        return mVolume->CreateSetKeyframeAction(k);
    }
    bool IsTimeVarying() override { return mVolume->IsTimeVarying(); }
    ValueHolder GetValueAtTime(TickTime time) override { return mVolume->GetValueAtTime(time); }
    void GetKeyframes(std::vector<ValueHolder>& out) override { mVolume->GetKeyframes(out); }
    uint32_t GetKeyframeCount() override { return mVolume->GetKeyframeCount(); }
    IActionRef CreateRemoveKeyframeAction(TickTime time) override { return mVolume->CreateRemoveKeyframeAction(time); }
    zereviz::UTF16String GetName() override { return mVolume->GetName(); }
    bool CanInterpolate() override { return mVolume->CanInterpolate(); }
    QDR::Result Reserved14() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved15() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved16() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved17() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved18() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved19() override { return QDR::kResultNotSupported; }
    int32_t GetParameterKind() override { return mVolume->GetParameterKind(); }
    QDR::Result Reserved21() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved22() override { return QDR::kResultNotSupported; }
    void CommitAutomation(ICompoundActionRef compound, TickTime start, TickTime end) override
    {
        std::vector<std::pair<TickTime, float>> values;
        {
            std::lock_guard lock(mMutex);
            values.swap(mValues);
            mValues.reserve(kMaxValues);
            mHaveLast = false;
        }
        if (!compound)
            return;
        bool any = false;
        for (const auto& [time, value] : values) {
            if (time < start || end < time)
                continue;
            if (!any)
                compound->AddAction(mVolume->CreateSetTimeVaryingAction(true));
            any = true;
            compound->AddAction(mVolume->CreateSetKeyframeAction(Kvx::Keyframe<float>(time, value)));
        }
    }
    // On the device's thread: what an earlier pass heard in the range goes.
    void BeginAutomationPass(TickTime start, TickTime end) override
    {
        std::lock_guard lock(mMutex);
        std::erase_if(mValues, [&](const auto& v) { return !(v.first < start) && !(end < v.first); });
        mHaveLast = false;
    }
    void WriteAutomationValue(const Kvx::KeyframeBase& keyframe) override
    {
        if (keyframe.GetKeyframeType() == Kvx::kValueType_Float)
            Record(keyframe.GetTime(), static_cast<const Kvx::Keyframe<float>&>(keyframe).GetValue());
    }

private:
    IComponentParamRef mVolume;
    std::mutex mMutex;
    std::vector<std::pair<TickTime, float>> mValues; // time order within a pass
    float mLast = 0;
    bool mHaveLast = false;
};

// A voice-over take: the samples a recording renderer read from the input
// buffer, as an audio source (and the generator the monitor mixer reports).
class RecordedTake final : public QDR::ObjectImpl<RecordedTake, IAudioGenerator, IAudioSource> {
public:
    RecordedTake(uint32_t channels, FrameRate rate, uint32_t capacityFrames)
        : mRate(rate), mSamples(channels, std::vector<float>(capacityFrames)), mWrite(channels, nullptr)
    {
    }

    // On the device's thread: everything the input buffer holds, as far as
    // the take has room.
    void Append(IAudioInputBuffer& input, TickTime at)
    {
        const uint32_t capacity = mSamples.empty() ? 0 : uint32_t(mSamples[0].size());
        const uint32_t count = mFrames.load(std::memory_order_relaxed);
        if (count >= capacity)
            return;
        for (size_t c = 0; c < mSamples.size(); ++c)
            mWrite[c] = mSamples[c].data() + count;
        if (count == 0)
            mStart = at;
        const uint32_t n = input.Read(mWrite.data(), uint32_t(mWrite.size()), capacity - count);
        mFrames.store(count + n, std::memory_order_release);
    }
    uint32_t GetFrameCount() const { return mFrames.load(std::memory_order_acquire); }

    QDR::InterfaceRef<IAudioRenderable> GetAudioRenderable() override
    {
        return CreateSourceRenderable(IAudioSourceRef(static_cast<IAudioSource*>(this)));
    }
    TickTime GetDuration() override { return TickTime(int64_t(GetFrameCount()), mRate); }
    FrameRate GetFrameRate() override { return mRate; }
    Kvx::AudioChannelType GetChannelType() override
    {
        switch (mSamples.size()) {
        case 1: return Kvx::kAudioChannelType_Mono;
        case 2: return Kvx::kAudioChannelType_Stereo;
        case 6: return Kvx::kAudioChannelType_51;
        default: return Kvx::kAudioChannelType_16Channel;
        }
    }
    IActionRef CreateSetFrameRateAction(bool, FrameRate) override { return {}; } // a take keeps its rate
    QDR::Result GetSamples(TickTime start, uint32_t frames, float* const* channels) override
    {
        if (!channels)
            return QDR::kResultInvalidArgument;
        const int64_t first = start.ToFrame64(mRate);
        const int64_t have = int64_t(GetFrameCount());
        const uint32_t wanted = uint32_t(Kvx::GetNumberOfChannels(GetChannelType()));
        for (uint32_t c = 0; c < wanted; ++c) {
            if (!channels[c])
                continue;
            for (uint32_t i = 0; i < frames; ++i) {
                const int64_t at = first + int64_t(i);
                channels[c][i] = c < mSamples.size() && at >= 0 && at < have ? mSamples[c][size_t(at)] : 0.0f;
            }
        }
        return QDR::kSuccess;
    }

private:
    FrameRate mRate;
    std::vector<std::vector<float>> mSamples; // per channel, sized when made
    std::vector<float*> mWrite;
    std::atomic<uint32_t> mFrames{0};
    TickTime mStart;
};

class SequenceRenderer
    : public QDR::ObjectImpl<SequenceRenderer, SR::IAudioRenderer, IAutomationWriter, IVoiceOverRecorder> {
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

        // One volume per track; a real-time playback writes automation on
        // the tracks that ask for it.
        mTracks.clear();
        mSegmentTrack.clear();
        for (const AudioSegment& s : mSegments) {
            size_t index = 0;
            while (index < mTracks.size() && mTracks[index].volume.Get() != s.volume.Get())
                ++index;
            if (index == mTracks.size()) {
                TrackState track{s.volume, {}, 1.0f};
                if (s.volume && s.writesAutomation && mContext->IsRealTime())
                    track.automation = QDR::MakeObject<AutomationItem>(s.volume);
                mTracks.push_back(std::move(track));
            }
            mSegmentTrack.push_back(index);
        }

        // A recording renderer takes what the input buffer captures over the
        // record range, into a take made here at its full length.
        mTake.Reset();
        mInput.Reset();
        if (mContext->IsRecording()) {
            mRecordRange = mContext->GetRecordRange();
            mInput = CreateAudioInputBufferRef();
            mInput->Reset();
            const uint32_t channels = std::max<uint32_t>(1, mInput->GetChannelCount());
            const FrameRate rate = mInput->GetSampleRate().GetTicksPerFrame() > 0 ? mInput->GetSampleRate() : mRate;
            const int64_t span = std::clamp<int64_t>((mRecordRange.second - mRecordRange.first).ToFrame64(rate), 0,
                                                     int64_t(kMaxTakeSeconds * rate.GetValue()));
            mTake = QDR::MakeObject<RecordedTake>(channels, rate, uint32_t(span));
        }
        mStarted = true;
    }

    void GetAutomationItems(std::vector<QDR::InterfaceRef<QDR::QDRUnknown>>& out) override
    {
        out.clear();
        for (const TrackState& t : mTracks)
            if (t.automation)
                out.emplace_back(static_cast<IComponentParam*>(t.automation.Get()));
    }
    void GetRecordedItems(std::vector<QDR::InterfaceRef<QDR::QDRUnknown>>& out) override
    {
        out.clear();
        if (mTake && mTake->GetFrameCount() > 0)
            out.emplace_back(static_cast<IAudioGenerator*>(mTake.Get()));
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
        for (TrackState& t : mTracks) {
            t.gain = 1.0f;
            if (t.volume)
                ReadFloatAt(t.volume.Get(), t0, t.gain);
            if (t.automation)
                t.automation->Record(t0, t.gain);
        }
        if (mTake && !(t0 < mRecordRange.first) && t0 < mRecordRange.second)
            mTake->Append(*mInput, t0);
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
            const float gain = mTracks[mSegmentTrack[k]].gain;
            for (uint32_t c = 0; c < mChannels; ++c)
                MixInto(buffer.GetChannel(c) + first, mScratch.GetChannel(c), count, gain);
        }
        return QDR::kSuccess;
    }

private:
    // The longest take a renderer makes room for.
    static constexpr int64_t kMaxTakeSeconds = 1200;

    struct TrackState {
        IComponentParamRef volume;
        QDR::InterfaceRef<AutomationItem> automation;
        float gain;
    };

    QDR::InterfaceRef<SR::IAudioRenderContext> mContext;
    AudioProgram mProgram;
    TickTime mOffset;
    uint32_t mChannels = 0;
    FrameRate mRate;
    bool mStarted = false;
    std::vector<TrackState> mTracks;
    std::vector<size_t> mSegmentTrack; // per segment, its track
    SR::TimeRange mRecordRange;
    IAudioInputBufferRef mInput;
    QDR::InterfaceRef<RecordedTake> mTake;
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

IAudioRenderableRef CreateSequenceRenderable(const ISequenceRef& sequence)
{
    if (!sequence)
        return {};
    AudioProgram program{sequence->GetAudioChannelType(), sequence->GetAudioFrameRate(),
                         [sequence](std::vector<AudioSegment>& out) { CollectAudioSegments(sequence.Get(), out); }};
    return IAudioRenderableRef(static_cast<IAudioRenderable*>(new SequenceRenderable(std::move(program))));
}

IAudioRenderableRef CreateSourceRenderable(const IAudioSourceRef& source)
{
    if (!source)
        return {};
    AudioProgram program{source->GetChannelType(), source->GetFrameRate(), [source](std::vector<AudioSegment>& out) {
                             out.assign(1, AudioSegment{qelmediatypes::kTime_Zero,
                                                        source->GetDuration(),
                                                        qelmediatypes::kTime_Zero,
                                                        source,
                                                        {},
                                                        {},
                                                        false});
                         }};
    return IAudioRenderableRef(static_cast<IAudioRenderable*>(new SequenceRenderable(std::move(program))));
}

} // namespace BE::detail
