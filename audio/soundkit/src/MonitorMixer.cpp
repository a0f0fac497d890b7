/*
 * Plays a renderable through an audio device, with speed changes, reverse, looping, scrubbing and
 * voice-over recording. Control methods move the state from idle through ready to playing:
 * InitPlay builds the renderer, mixer and resampler, StartPlay hands this object to the device,
 * and EndPlay stops, posts automation and recordings to the UI thread and tears down. The device's
 * thread pulls audio through RenderNextBuffer. While playing, position and range changes are left
 * as deferred values that the next buffer picks up, and mTimeLock guards the times the audio
 * thread advances.
 */
#include "soundkit/MonitorMixer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

#include "BE/Action.h"
#include "BE/Backend.h"
#include "BE/Component.h"
#include "BE/Sequence.h"
#include "QDR/ClassFactory.h"
#include "QDR/CriticalSection.h"
#include "QDR/Station.h"
#include "SR/AudioChannelMix.h"
#include "SR/AudioPrefetch.h"
#include "SR/AudioRenderContext.h"
#include "SR/AudioResampler.h"
#include "QDR/StaticSingleton.h"
#include "SoundKitInternal.h"
#include "qelcore/Debug.h"
#include "qelcore/Error.h"
#include "qelcore/Threads.h"
#include "soundkit/ChannelMap.h"
#include "soundkit/FrameWindow.h"
#include "soundkit/Messages.h"

// The input buffer of recording comes from the Backend's media half; until
// that is linked the mixer plays without one.
namespace BE {
IAudioInputBufferRef CreateAudioInputBufferRef() __attribute__((weak));
}

namespace Zq {

using qelmediatypes::FrameRate;
using qelmediatypes::kTime_Invalid;
using qelmediatypes::kTime_Min;
using qelmediatypes::kTime_Zero;
using qelmediatypes::TickTime;

namespace {

constexpr const char* kSource = "Src/MonitorMixer";
constexpr uint32_t kWindowFrames = 256;
// Room kept for the prefetch ranges of one buffer (a buffer queues at most
// three) and for a renderer's automation items: the driver's thread never
// grows either.
constexpr size_t kPrefetchRangeRoom = 16;
constexpr size_t kAutomationItemRoom = 64;

void Check(bool ok, const char* condition) { zereviz::config::CheckInputContract(ok, condition, kSource, __LINE__); }

// Rounds to the nearest tick. A negative factor turns the time round, which AdvancePrefetchWindow
// uses for reverse play: 2 s at speed -2 gives -4 s.
TickTime Scale(TickTime t, double factor)
{
    return TickTime::TicksToTime(int64_t(std::llround(double(t.GetTicks()) * factor)));
}

TickTime Frames(int64_t n, const FrameRate& rate) { return TickTime(n, rate); }

uint32_t ChannelCountOf(Kvx::AudioChannelType t)
{
    switch (t) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 6;
    case 3: return 16;
    default: return 0;
    }
}

// An atomic time, for values the UI thread hands to the driver thread.
class AtomicTime {
public:
    AtomicTime(TickTime t = kTime_Zero) : mTicks(t.GetTicks()) {}
    TickTime Get() const { return TickTime::TicksToTime(mTicks.load(std::memory_order_acquire)); }
    void Set(TickTime t) { mTicks.store(t.GetTicks(), std::memory_order_release); }

private:
    std::atomic<int64_t> mTicks;
};

} // namespace

MonitorMixerFailure::MonitorMixerFailure(const zereviz::UTF16String& text)
    : QDR::Exception(u"Zq::MonitorMixerFailure failed with message: " + text)
{
    // The narrow text is made up front because what() is noexcept and must return a pointer that
    // outlives the call. If conversion fails, what() falls back to the base text.
    try {
        mNarrow = zereviz::utility::UTF16to8(GetMessage());
    } catch (...) {
        mNarrow.clear();
    }
}

const char* MonitorMixerFailure::what() const noexcept
{
    return mNarrow.empty() ? QDR::Exception::what() : mNarrow.c_str();
}

// One object with two faces: the control side for the application and the playback side the device
// pulls from. mLock covers setup and teardown, mTimeLock the times shared with the device's
// thread, and atomics the flags. SetAudioRenderable calls EndPlay with mLock held, so that lock
// has to admit its holder again.
class MonitorMixer final : public IMonitorMixer, public IAudioPlaybackMixer {
public:
    MonitorMixer() { QDR::StationRegistry::RegisterStation(mStation); }
    ~MonitorMixer() override
    {
        QDR::StationRegistry::DisposeStation(mStation);
        delete mResamplerInput;
        delete mMixSource;
    }

    uint32_t AddRef() override { return QDR::StaticSingleton<MonitorMixer>::AddRef(); }
    uint32_t Release() override { return QDR::StaticSingleton<MonitorMixer>::Release(); }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (!out)
            return QDR::kResultNotSupported;
        void* face = nullptr;
        // Identity requests get the IMonitorMixer face, so asking through either base yields the
        // same pointer. Casting before storing matters, as the two bases sit at different
        // addresses.
        if (iid == kIID_IMonitorMixer || iid == QDR::QDRUnknown::kIID)
            face = static_cast<IMonitorMixer*>(this);
        else if (iid == kIID_IAudioPlaybackMixer)
            face = static_cast<IAudioPlaybackMixer*>(this);
        if (!face) {
            *out = nullptr;
            return QDR::kResultNotSupported;
        }
        AddRef();
        *out = face;
        return QDR::kSuccess;
    }

    // IMonitorMixer
    void SetAudioRenderable(BE::IAudioRenderableRef renderable) override;
    void InitPlay(IAudioDeviceRef device, IClockListenerRef clock, qelmediatypes::RenderQuality quality,
                  TickTime inPoint, TickTime outPoint, bool directChannels) override;
    void InitVoiceoverRecord(IAudioDeviceRef device, IClockListenerRef clock, qelmediatypes::RenderQuality quality,
                             TickTime recStart, TickTime recEnd, bool directChannels) override;
    void StartPlay(TickTime delay) override;
    void StopPlay() override;
    void EndPlay() override;
    int32_t GetPlayState() override { return mPlayState.load(); }
    bool SetPosition(TickTime t) override;
    TickTime GetPosition() override;
    // Where rendering has got to, without the latency correction of GetPosition. A call waits for
    // a buffer in progress.
    TickTime GetRenderPosition() override
    {
        std::lock_guard<std::recursive_mutex> g(mTimeLock);
        return mPosition;
    }
    bool SetInPoint(TickTime t) override;
    TickTime GetInPoint() override { return mInPosition; }
    bool SetOutPoint(TickTime t) override;
    TickTime GetOutPoint() override { return mOutPosition; }
    void SetLoop(bool loop) override { mLoop.store(loop); }
    void SetScrubbing() override { mScrubbing.store(true); }
    bool GetLoop() override { return mLoop.load(); }
    void SetSpeedRatio(double ratio) override;
    double GetSpeedRatio() override { return mSpeedRatio.load(); }
    QDR::ImmutableString GetStationID() override { return mStation; }
    void SetDeviceFlag(bool flag) override;
    void SetPrefetchTime(TickTime t) override
    {
        Check(t > kTime_Zero, "inPrefetchTime > qelmediatypes::kTime_Zero");
        mPrefetchTime = t;
    }
    TickTime GetLatency() override
    {
        std::lock_guard<std::recursive_mutex> g(mTimeLock);
        return mLatency;
    }
    IMonitorMixerRef GetSelfReference() override { return IMonitorMixerRef(static_cast<IMonitorMixer*>(this)); }

    // IAudioPlaybackMixer
    void RenderNextBuffer(SR::AudioBuffer& out, TickTime& outTime) override;
    void SampleRateChanged(const FrameRate&) override {}
    int32_t GetSamplePosition(int64_t& frames, TickTime& time) override
    {
        if (!mOutputDevice)
            throw QDR::NullInterfaceException();
        return mOutputDevice->GetSamplePosition(frames, time);
    }

private:
    bool Playing() const { return mPlayState.load() == kPlaying; }
    bool AdvancePrefetchWindow();
    void QueuePrefetchRanges();
    void Queue(TickTime start, TickTime end);
    void RequestPrefetchAfterJump();
    void NewAutomationPass();
    void SetResamplerRates();
    void RenderRuns(SR::AudioBuffer& target, uint32_t offset, uint32_t count, bool backward);
    bool Audible() const { return !mScrubbing.load() || mScrubAudio; }
    void Teardown();
    void FinishPrefetchRequests();

    BE::IAudioRenderableRef mAudioRenderable;
    QDR::InterfaceRef<SR::IAudioRenderer> mRenderer;
    IAudioDeviceRef mOutputDevice;
    IClockListenerRef mClockListener;
    std::vector<uint32_t> mOutputChannels;
    QDR::InterfaceRef<SR::IAudioResampler> mResampler;
    SR::AudioBuffer* mResamplerInput = nullptr;
    FrameWindow mRenderWindow;
    std::atomic<int32_t> mPlayState{kIdle};
    // The times the audio thread advances while other threads read them
    // (held by the audio thread for a whole buffer; recursive, as a buffer
    // asks for the position and renders a delayed start through itself).
    mutable std::recursive_mutex mTimeLock;
    // Time of the next frame to render, ahead of what is heard by mLatency; it runs downward at
    // negative speed.
    TickTime mPosition = kTime_Zero;
    // Output latency in sequence time: 10 ms at speed 2 covers 20 ms of the sequence.
    TickTime mLatency = kTime_Zero;
    // Silence still to be put out before the first rendered frame.
    TickTime mStartDelay = kTime_Zero;
    // Set by StartPlay until mElapsed has covered mLatency; until then nothing of the sequence is
    // heard.
    bool mLatencyFilling = false;
    TickTime mElapsed = kTime_Zero;
    FrameRate mSequenceRate, mDeviceRate;
    SR::AudioChannelMix::MixFunction mMixFunction = nullptr;
    SR::AudioBuffer* mMixSource = nullptr;
    // The range that bounds playback and looping. mPlayStart and mPlayEnd are separate: they come
    // from InitPlay and mark the span for automation.
    TickTime mInPosition = kTime_Zero, mOutPosition = kTime_Zero;
    TickTime mRenderOffset = kTime_Zero;
    std::atomic<bool> mLoop{false};
    std::atomic<double> mSpeedRatio{1.0};
    // Set when playback reaches an end without looping or the speed passes 4 either way; buffers
    // are then silent while the device keeps running.
    std::atomic<bool> mMuted{false};
    bool mLooped = false;
    SR::Prefetcher mPrefetcher;
    // Where playback enters the stretch requested last. When mPosition gets there the next stretch
    // is requested, a full span ahead.
    TickTime mPrefetchWindow = kTime_Zero;
    TickTime mPrefetchTime = TickTime(2.0);
    std::atomic<bool> mPositionJumped{false};
    bool mVoiceoverArmed = false;
    std::atomic<bool> mScrubbing{false};
    std::atomic<bool> mRatesChanged{false};
    bool mScrubAudio = false;
    TickTime mVoiceoverStart = kTime_Zero, mVoiceoverEnd = kTime_Zero;
    TickTime mPlayStart = kTime_Zero, mPlayEnd = kTime_Zero;
    BE::IAudioInputBufferRef mInputBuffer;
    QDR::ImmutableString mStation = kMonitorMixerStation;
    // kTime_Invalid marks a time that has no change waiting; mDeferredChange says whether to look
    // at all.
    AtomicTime mDeferredPosition{kTime_Invalid}, mDeferredIn{kTime_Invalid}, mDeferredOut{kTime_Invalid};
    std::atomic<bool> mDeferredChange{false};
    QDR::CriticalSection mLock;
    FrameWindow mDelayWindow;
    std::vector<QDR::InterfaceRef<QDR::QDRUnknown>> mAutomationItems; // filled per pass, room made by InitPlay
};

IMonitorMixerRef GetMonitorMixer() { return QDR::StaticSingleton<MonitorMixer>::Get<IMonitorMixer>(); }

namespace detail {
QDR::InterfaceRef<QDR::QDRUnknown> GetMonitorMixer()
{
    return QDR::QueryInterfaceRef<QDR::QDRUnknown>(Zq::GetMonitorMixer());
}
void DetachMonitorMixer()
{
    IMonitorMixerRef mixer = QDR::CreateClassInstanceRef<IMonitorMixer>(kMonitorMixerClassID);
    if (!mixer)
        throw QDR::NullInterfaceException();
    mixer->SetAudioRenderable(BE::IAudioRenderableRef());
}
} // namespace detail

void MonitorMixer::SetAudioRenderable(BE::IAudioRenderableRef renderable)
{
    QDR::CriticalSectionLock lock(mLock);
    // Playback ends first, as its renderer was made from the renderable being replaced.
    if (mPlayState.load() != kIdle)
        EndPlay();
    if (!renderable) {
        mAudioRenderable.Reset();
        return;
    }
    auto refusal = QDR::QueryInterfaceRef<IPlaybackRefusal>(renderable);
    // A renderable that refuses playback is ignored and the previous one stays in place.
    if (!refusal || !refusal->RefusesPlayback())
        mAudioRenderable = std::move(renderable);
}

void MonitorMixer::InitVoiceoverRecord(IAudioDeviceRef device, IClockListenerRef clock,
                                       qelmediatypes::RenderQuality quality, TickTime recStart, TickTime recEnd,
                                       bool directChannels)
{
    Check(recStart >= kTime_Zero, "inRecStart >= qelmediatypes::kTime_Zero");
    Check(recEnd > recStart, "inRecEnd > inRecStart");
    // The take is noted in the members first, because InitPlay reads them when it creates the
    // render context.
    mVoiceoverArmed = true;
    mVoiceoverStart = recStart;
    mVoiceoverEnd = recEnd;
    InitPlay(std::move(device), std::move(clock), quality, recStart, recEnd, directChannels);
}

// Builds the playback chain and leaves the mixer ready, without starting the device. Does nothing
// unless idle. Audio will pass from the renderer through an optional channel mix and the resampler
// to the device; speed is made by the resampler, so a change of speed changes the pitch as well.
void MonitorMixer::InitPlay(IAudioDeviceRef device, IClockListenerRef clock, qelmediatypes::RenderQuality quality,
                            TickTime inPoint, TickTime outPoint, bool directChannels)
{
    Check(bool(device), "inOutputDevice != NULL");
    Check(inPoint <= outPoint, "inInPoint <= inOutPoint");
    QDR::CriticalSectionLock lock(mLock);
    if (mPlayState.load() != kIdle)
        return;
    if (!mAudioRenderable)
        throw MonitorMixerFailure(u"MonitorMixer::InitPlay() called but mAudioRenderable == NULL");

    mRatesChanged.store(false);
    mPosition = kTime_Zero;
    mPlayStart = inPoint;
    mPlayEnd = outPoint;
    mOutputDevice = device;
    mClockListener = std::move(clock);
    // The weak function is tested as an address: unlinked, it is null and the mixer runs with an
    // empty reference.
    mInputBuffer = BE::CreateAudioInputBufferRef ? BE::CreateAudioInputBufferRef() : BE::IAudioInputBufferRef();

    const uint32_t deviceChannels = uint32_t(std::max(0, device->GetOutputChannelCount()));
    const Kvx::AudioChannelType sourceType =
        directChannels ? Kvx::AudioChannelType(-1) : mAudioRenderable->GetChannelType();
    const uint32_t sourceChannels = directChannels ? deviceChannels : ChannelCountOf(sourceType);
    const int32_t bufferSize = device->GetBufferSize();

    auto prefs = QDR::QueryInterfaceRef<BE::IPropertyMap>(BE::GetBackend());
    if (!prefs)
        throw QDR::NullInterfaceException();
    {
        BE::SerializeableValue<bool> scrub(mScrubAudio);
        prefs->PrepareForRead();
        if (prefs->GetValue(BE::kPrefsAudioScrubbing, scrub))
            mScrubAudio = scrub.GetValue();
    }

    uint32_t working = deviceChannels;
    uint32_t target = deviceChannels;
    mMixFunction = nullptr;
    if (!directChannels) {
        // Mono is widened to stereo. Otherwise 16 or more outputs are used as 16, 3 to 5 as
        // stereo, and other counts as they are. A 6-channel source on 4 outputs is mixed down to
        // 2; a stereo source on 8 outputs needs no mix.
        if (sourceChannels == 1)
            target = 2;
        else if (target >= 16)
            target = 16;
        else if (target >= 3 && target <= 5)
            target = 2;
        if (sourceChannels > target || sourceChannels == 1) {
            mMixFunction = SR::AudioChannelMix::GetMixFunctionByChannels(sourceChannels, target);
            working = target;
        } else {
            working = sourceChannels;
        }
    }

    mSequenceRate = mAudioRenderable->GetSampleRate();
    device->SetSampleRate(mSequenceRate);
    // The device may keep another rate than the one asked for, so it is read back; the resampler
    // bridges a difference.
    mDeviceRate = device->GetSampleRate();
    mPrefetcher.Reset();
    mPrefetcher.mRanges.reserve(kPrefetchRangeRoom);
    SR::AudioPrefetch::GetPendingPrefetchRequestCount(); // the queue is made here, not on the driver's thread

    mResampler = SR::AudioResamplerFactory::CreateAudioResampler(quality == 4 ? 3 : quality);
    if (!mResampler)
        throw QDR::NullInterfaceException();
    const double speed = std::fabs(mSpeedRatio.load());
    // Speed is folded into the destination rate: at 48000 on both sides and speed 2 it becomes
    // 24000, so 512 output frames take about 1024 source frames.
    mResampler->Initialize(mSequenceRate, FrameRate(mDeviceRate.GetValue() / speed), working, false);

    const double ratio = mDeviceRate.IsZero() ? 1.0 : mSequenceRate.GetValue() / mDeviceRate.GetValue();
    // Room for four times the device buffer, as faster play is muted: 512 frames at equal rates
    // give 2068. RenderNextBuffer caps its frame count at this capacity.
    const uint32_t frames = uint32_t(double(std::max(bufferSize, 0)) * 4.0 * ratio + 20.0);
    delete mResamplerInput;
    mResamplerInput = new SR::AudioBuffer(16, true);
    mResamplerInput->Init(working, frames);
    mRenderWindow.Init(sourceChannels);
    mDelayWindow.Init(std::max(working, deviceChannels));
    delete mMixSource;
    mMixSource = nullptr;
    if (mMixFunction) {
        mMixSource = new SR::AudioBuffer(16, true);
        mMixSource->Init(sourceChannels, frames);
    }

    // Which device output carries each mixed channel.
    QDR::InterfaceRef<BE::IChannelMap> map = QDR::CreateClassInstanceRef<BE::IChannelMap>(kChannelMapOutputClassID);
    if (!map)
        map = QDR::QueryInterfaceRef<BE::IChannelMap>(QDR::MakeObject<ChannelMapOutput>());
    const UTF16String deviceName = device->GetName();
    if (mMixFunction) {
        if (target == 2) {
            mOutputChannels = map->GetChannelMap(Kvx::kAudioChannelType_Stereo, deviceName);
        } else if (target == 6) {
            mOutputChannels = map->GetChannelMap(Kvx::kAudioChannelType_51, deviceName);
        } else {
            // No stored layout for this width: straight routing rather than
            // whatever an earlier playback left.
            mOutputChannels.clear();
            for (uint32_t c = 0; c < target; ++c)
                mOutputChannels.push_back(c);
        }
        // A 16-channel source uses its own stored layout, cut to the outputs in use: with target 8
        // the first 8 entries remain.
        if (sourceChannels == 16 && target < 16) {
            mOutputChannels = map->GetChannelMap(sourceType, deviceName);
            mOutputChannels.resize(std::min<size_t>(mOutputChannels.size(), target));
        }
    } else if (directChannels) {
        mOutputChannels.clear();
        for (uint32_t c = 0; c < working; ++c)
            mOutputChannels.push_back(c);
    } else {
        mOutputChannels = map->GetChannelMap(sourceType, deviceName);
    }

    IAudioPlaybackMixerRef self(static_cast<IAudioPlaybackMixer*>(this));
    mLatency = Scale(device->GetOutputLatency(), speed);

    uint32_t options = 0;
    if (auto o = QDR::QueryInterfaceRef<BE::IAudioRenderableOptions>(mAudioRenderable))
        options = o->GetRenderOptions();
    // Render calls and queued prefetch ranges subtract this from the sequence time.
    mRenderOffset = kTime_Zero;
    if (auto o = QDR::QueryInterfaceRef<BE::IAudioRenderableOffset>(mAudioRenderable))
        mRenderOffset = o->GetRenderOffset();

    QDR::InterfaceRef<SR::IAudioRenderContext> context;
    // The recorder is given time past the take for both latencies plus a second: a take ending at
    // 10 s with latencies of 10 ms and 20 ms runs to 11.03 s.
    const TickTime recordEnd = mVoiceoverEnd + device->GetOutputLatency() + device->GetInputLatency() + TickTime(1.0);
    if (SR::SoundRenderFactory::CreateAudioRenderContext(
            kWindowFrames, true, mVoiceoverArmed, mVoiceoverStart, recordEnd, 16, mLatency, &mPrefetcher,
            QDR::ImmutableString(), options & 1, options & 2, options & 4, options & 8, context) < 0)
        throw MonitorMixerFailure(u"MonitorMixer::InitPlay() failed to create an audio render context");

    const auto started = std::chrono::steady_clock::now();
    if (mAudioRenderable->CreateRenderer(context, mRenderer) < 0 || !mRenderer)
        throw MonitorMixerFailure(u"MonitorMixer::InitPlay() failed to create an audio renderer");
    context->CompleteSetup();
    mRenderer->Start();
    mAutomationItems.clear();
    // The items are fetched once just to learn their number, then room is kept for the larger of
    // 64 and twice that: 10 items reserve 64, 50 reserve 100. Clearing keeps the room for
    // NewAutomationPass on the driver's thread.
    if (auto writer = QDR::QueryInterfaceRef<BE::IAutomationWriter>(mRenderer)) {
        writer->GetAutomationItems(mAutomationItems);
        mAutomationItems.reserve(std::max(kAutomationItemRoom, 2 * mAutomationItems.size()));
        mAutomationItems.clear();
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();

    static uint32_t sTraceChange = ~0u;
    static bool sTraceOn = false;
    if (zereviz::debug::TraceChangeCount() != sTraceChange) {
        sTraceChange = zereviz::debug::TraceChangeCount();
        sTraceOn = zereviz::debug::TraceEnabled("Zq.MonitorMixer", 10, true);
    }
    if (sTraceOn)
        zereviz::debug::Trace(zereviz::debug::FormatTraceLine(
            "Zq.MonitorMixer", 10, "SoundRender construction took " + std::to_string(std::max(ms, 0.0)) + " ms.\r\n"));

    // Set last, so an exception on the way leaves the mixer idle.
    mPlayState.store(kReady);
}

// Takes a ready mixer to playing. Prefetch and pre-roll run here, on the caller's thread, before
// the device is given this object, so that work is done ahead of the first buffer.
void MonitorMixer::StartPlay(TickTime delay)
{
    Check(mInPosition < mOutPosition, "mInPosition < mOutPosition");
    if (mPlayState.load() != kReady)
        return;
    // Changes left over from an earlier run would otherwise be applied by the first buffer.
    mDeferredPosition.Set(kTime_Invalid);
    mDeferredIn.Set(kTime_Invalid);
    mDeferredOut.Set(kTime_Invalid);
    mDeferredChange.store(false);

    // Prime the prefetch from the playback position on.
    const double speed = mSpeedRatio.load();
    const TickTime saved = mPosition;
    // Stepping back by the prefetch time lets QueuePrefetchRanges run unchanged. At speed 1 from
    // 10 s with 2 s of prefetch and the out point further on, position and window become 8, the
    // window advances to 10 and the range 10 to 12 is queued. Reverse mirrors this.
    mPosition = speed > 0 ? mPosition - mPrefetchTime : mPosition + mPrefetchTime;
    mPrefetchWindow = mPosition;
    QueuePrefetchRanges();
    mPosition = saved;
    if (!mRenderer)
        throw QDR::NullInterfaceException();
    for (const SR::TimeRange& r : mPrefetcher.mRanges)
        mRenderer->Prefetch(r, true);
    mPrefetcher.mPending = false;

    // Pre-roll, not played.
    const uint32_t preRoll = mAudioRenderable ? mAudioRenderable->GetPreRollFrames() : 0;
    if (preRoll > 0 && speed > 0) {
        SR::AudioBuffer scratch(16, true);
        scratch.Init(mRenderWindow.GetMaxChannels(), kWindowFrames);
        const FrameRate rate = mAudioRenderable->GetSampleRate();
        TickTime t = mPosition;
        t.AddFrames(-int64_t(preRoll), rate);
        // A pre-roll of 600 frames runs as 256, 256 and 88. mPosition is left alone, so playback
        // still begins at the requested time.
        for (uint32_t left = preRoll; left > 0;) {
            const uint32_t n = std::min(left, kWindowFrames);
            TickTime end = t;
            end.AddFrames(n, rate);
            mRenderer->Prefetch(SR::TimeRange(t, end), true);
            scratch.SetFrameCount(n);
            mRenderer->Render(std::max(t - mRenderOffset, kTime_Min), scratch, false);
            t = end;
            left -= n;
        }
    }

    // The device adds its own latency, so the wait is shorter by that much; a delay below the
    // latency means no wait.
    mStartDelay = delay - mLatency;
    if (mStartDelay <= kTime_Zero) {
        mStartDelay = kTime_Zero;
    } else {
        const int32_t bufferSize = mOutputDevice ? mOutputDevice->GetBufferSize() : 0;
        if (bufferSize > 0) {
            const FrameRate bufferRate(mSequenceRate.GetValue() / double(bufferSize));
            // Turned into whole buffers, plus one: at 48000 and 512 frames, 0.1 s is about 9.4
            // buffers and becomes 10, or 5120 frames.
            mStartDelay = Frames(mStartDelay.ToFrame64(bufferRate) + 1, bufferRate);
        }
    }
    mLatencyFilling = true;
    mElapsed = kTime_Zero;

    if (!mOutputDevice)
        throw QDR::NullInterfaceException();
    if (mOutputDevice->InitBuffers(IAudioPlaybackMixerRef(static_cast<IAudioPlaybackMixer*>(this)), mClockListener,
                                   mOutputChannels) < 0)
        throw MonitorMixerFailure(u"AsioHost::InitBuffers() failed");
    mPlayState.store(kPlaying);
    mMuted.store(false);
    mLooped = false;
    // Sets the mute for the current speed again, and as the state is no longer idle it flags the
    // resampler rates for the driver's thread. Clearing mMuted has to come first, or it would undo
    // the mute of a speed above 4.
    SetSpeedRatio(mSpeedRatio.load());
}

void MonitorMixer::StopPlay()
{
    if (mPlayState.load() != kPlaying)
        return;
    // The host is held so the device cannot go while it stops.
    IAsioHostRef host;
    try {
        host = QDR::CreateClassInstanceRef<IAsioHost>(kAsioHostClassID);
    } catch (...) {
    }
    if (mOutputDevice)
        mOutputDevice->StopPlayback();
    mPlayState.store(kReady);
    SR::AudioPrefetch::CancelAllPendingPrefetchRequests();
}

// Stops if needed, collects results from the renderer, then tears down. The order matters:
// Teardown releases the renderer that hands out the automation and the takes, and the device whose
// latencies are reported.
void MonitorMixer::EndPlay()
{
    QDR::CriticalSectionLock lock(mLock);
    if (mPlayState.load() == kIdle)
        return;
    if (!mOutputDevice)
        throw QDR::NullInterfaceException();
    const TickTime inputLatency = mOutputDevice->GetInputLatency();
    const TickTime outputLatency = mOutputDevice->GetOutputLatency();
    const TickTime recorded = mVoiceoverEnd - mVoiceoverStart;
    if (mPlayState.load() == kPlaying)
        StopPlay();
    mClockListener.Reset();

    // Automation written while playing (a scrub writes none).
    if (auto writer = QDR::QueryInterfaceRef<BE::IAutomationWriter>(mRenderer); writer && !mScrubbing.load()) {
        std::vector<QDR::InterfaceRef<QDR::QDRUnknown>> items;
        writer->GetAutomationItems(items);
        if (!items.empty()) {
            auto compound = QDR::CreateClassInstanceRef<BE::ICompoundAction>(BE::kCompoundActionClassID);
            bool committed = false;
            for (auto& item : items) {
                // An item without the parameter face has nothing to commit;
                // skipping it keeps the playback from ending half-way.
                if (auto param = QDR::QueryInterfaceRef<BE::IComponentParam>(item)) {
                    param->CommitAutomation(compound, mPlayStart, mPlayEnd);
                    committed = true;
                }
            }
            if (committed)
                QDR::StationUtils::PostMessageToUIThread(
                    mStation,
                    AutomationCompletedMessage(mAudioRenderable, QDR::QueryInterfaceRef<BE::IAction>(compound)), false);
        }
    }
    // The voice-over takes.
    if (auto recorder = QDR::QueryInterfaceRef<BE::IVoiceOverRecorder>(mRenderer); recorder && mVoiceoverArmed) {
        std::vector<QDR::InterfaceRef<QDR::QDRUnknown>> items;
        recorder->GetRecordedItems(items);
        if (!items.empty()) {
            std::vector<VoiceoverCompletedMessage::Record> records;
            for (auto& item : items) {
                QDR::InterfaceRef<QDR::QDRUnknown> generator;
                void* face = nullptr;
                // QueryInterface hands over a counted reference, which Attach adopts without
                // counting again. An item lacking this face still yields a record, with an empty
                // generator.
                if (item && item->QueryInterface(BE::kIID_IAudioGenerator, &face) == QDR::kSuccess && face)
                    generator.Attach(static_cast<QDR::QDRUnknown*>(face));
                records.push_back({generator, mVoiceoverStart, mVoiceoverEnd});
            }
            QDR::StationUtils::PostMessageToUIThread(
                mStation,
                VoiceoverCompletedMessage(mAudioRenderable, std::move(records), inputLatency + outputLatency, recorded),
                false);
        }
    }
    Teardown();
}

// Leaves mAudioRenderable, the in and out points and the speed in place, so InitPlay can start
// again from them. Idle is stored last, after the parts are gone.
void MonitorMixer::Teardown()
{
    mRenderer.Reset();
    delete mResamplerInput;
    mResamplerInput = nullptr;
    mPosition = kTime_Zero;
    mLatency = kTime_Zero;
    mMixFunction = nullptr;
    delete mMixSource;
    mMixSource = nullptr;
    mInputBuffer.Reset();
    mOutputDevice.Reset();
    mVoiceoverArmed = false;
    mScrubbing.store(false);
    mPlayState.store(kIdle);
}

void MonitorMixer::SetDeviceFlag(bool flag)
{
    QDR::CriticalSectionLock lock(mLock);
    // Goes through the host rather than mOutputDevice, so it does not depend on InitPlay having
    // run.
    IAsioHostRef host = QDR::CreateClassInstanceRef<IAsioHost>(kAsioHostClassID);
    auto device = QDR::QueryInterfaceRef<IAudioDevice>(host);
    if (!device)
        throw QDR::NullInterfaceException();
    device->SetDeviceFlag(flag);
}

// While playing, the change waits for the next buffer, and of several made before it the last
// counts; true then means accepted. Otherwise the result of AdvancePrefetchWindow is returned.
bool MonitorMixer::SetPosition(TickTime t)
{
    if (Playing()) {
        mDeferredPosition.Set(t);
        mDeferredChange.store(true);
        return true;
    }
    if (t != mPosition && mScrubbing.load())
        mPositionJumped.store(true);
    mPosition = t;
    mMuted.store(false);
    SetSpeedRatio(mSpeedRatio.load());
    return AdvancePrefetchWindow();
}

bool MonitorMixer::SetInPoint(TickTime t)
{
    if (Playing()) {
        mDeferredIn.Set(t);
        mDeferredChange.store(true);
        return true;
    }
    mInPosition = t;
    return AdvancePrefetchWindow();
}

bool MonitorMixer::SetOutPoint(TickTime t)
{
    if (Playing()) {
        mDeferredOut.Set(t);
        mDeferredChange.store(true);
        return true;
    }
    mOutPosition = t;
    return AdvancePrefetchWindow();
}

void MonitorMixer::SetSpeedRatio(double s)
{
    // Zero has no direction and would divide the device rate by zero.
    Check(s != 0, "inSpeedRatio != 0");
    // The device is asked before the lock is taken: its thread holds its own
    // lock while it renders a buffer under this one.
    const TickTime latency = mOutputDevice ? Scale(mOutputDevice->GetOutputLatency(), std::fabs(s)) : kTime_Zero;
    std::lock_guard<std::recursive_mutex> g(mTimeLock);
    if (s > 0) {
        // Being back within 4 lifts the mute only while there is something left to play in that
        // direction; a mixer muted at its end stays so.
        if (s > 4)
            mMuted.store(true);
        else if (mPosition < mOutPosition)
            mMuted.store(false);
    } else {
        if (s < -4)
            mMuted.store(true);
        else if (mPosition > mInPosition)
            mMuted.store(false);
    }
    mSpeedRatio.store(s);
    if (mResampler) {
        // Idle means no driver thread is using the resampler, so it can change at once; otherwise
        // RenderNextBuffer applies the rates between buffers.
        if (mPlayState.load() == kIdle)
            SetResamplerRates();
        else
            mRatesChanged.store(true);
    }
    if (mOutputDevice)
        mLatency = latency;
}

void MonitorMixer::SetResamplerRates()
{
    if (mResampler && !mDeviceRate.IsZero())
        mResampler->SetRates(mSequenceRate, FrameRate(mDeviceRate.GetValue() / std::fabs(mSpeedRatio.load())));
}

// Gives the time being heard, not rendered. It is negative through the start delay, climbs towards
// 0 while the latency fills, and after that is mPosition corrected by the latency.
TickTime MonitorMixer::GetPosition()
{
    std::lock_guard<std::recursive_mutex> g(mTimeLock);
    if (!Playing())
        return mPosition;
    if (mStartDelay != kTime_Zero)
        return -(mStartDelay + mLatency);
    if (mLatencyFilling)
        return mElapsed - mLatency;
    TickTime p;
    const TickTime span = mOutPosition - mInPosition;
    if (mSpeedRatio.load() > 0) {
        p = mPosition - mLatency;
        // After a wrap, subtracting the latency may land before the in point although the end of
        // the loop is still heard: in 10, out 20, position 10.1 and latency 0.3 give 9.8, reported
        // as 19.8.
        if (mLooped && span > kTime_Zero)
            while (p < mInPosition)
                p += span;
    } else {
        p = mPosition + mLatency;
        if (mLooped && span > kTime_Zero)
            while (p > mOutPosition)
                p -= span;
    }
    return p < kTime_Zero ? kTime_Zero : p;
}

// Moves the window one span past mPosition and tells whether a new stretch should be requested.
// The span carries the sign of the speed, so reverse play moves the window down.
bool MonitorMixer::AdvancePrefetchWindow()
{
    const double speed = mSpeedRatio.load();
    const TickTime span = Scale(mPrefetchTime, speed);
    mPrefetchWindow = mPosition + span;
    if (mPrefetchWindow < kTime_Zero)
        mPrefetchWindow = kTime_Zero;
    const TickTime loopLength = mOutPosition - mInPosition;
    if (speed >= 0) {
        if (mPrefetchWindow < mOutPosition)
            return true;
        if (!mLoop.load()) {
            mPrefetchWindow = mOutPosition;
            return false;
        }
        // With the in point at 0 and the out point at 10, position 9 and span 2 give 11, so the
        // window restarts at 0. A span as long as the loop requests nothing.
        if (span < loopLength) {
            mPrefetchWindow = mInPosition;
            return true;
        }
        return false;
    }
    if (mPrefetchWindow >= mInPosition)
        return true;
    if (!mLoop.load()) {
        mPrefetchWindow = mInPosition;
        return false;
    }
    if (span < loopLength) {
        mPrefetchWindow = mOutPosition;
        return true;
    }
    return false;
}

void MonitorMixer::Queue(TickTime start, TickTime end)
{
    // Full only if the renderer never took the last buffer's ranges; a
    // dropped range is read on demand instead.
    if (mPrefetcher.mRanges.size() < mPrefetcher.mRanges.capacity())
        mPrefetcher.mRanges.emplace_back(start - mRenderOffset, end - mRenderOffset);
}

void MonitorMixer::FinishPrefetchRequests()
{
    // Clearing keeps the vector's capacity, which Queue depends on; ranges that were not marked
    // pending are left alone.
    if (mPrefetcher.mPending) {
        mPrefetcher.mPending = false;
        mPrefetcher.mRanges.clear();
    }
}

// Requests the next stretch when playback has reached the window, cutting it at the range's end
// and, when looping, adding the remainder from the other end.
void MonitorMixer::QueuePrefetchRanges()
{
    const double speed = mSpeedRatio.load();
    const bool forward = speed >= 0;
    if (forward ? mPosition >= mPrefetchWindow : mPosition <= mPrefetchWindow)
        mPrefetcher.mPending = AdvancePrefetchWindow();
    if (!mPrefetcher.mPending)
        return;
    const TickTime span = Scale(mPrefetchTime, speed);
    const TickTime loopLength = mOutPosition - mInPosition;
    if (forward) {
        const TickTime start = mPrefetchWindow, end = mPrefetchWindow + span;
        if (end <= mOutPosition) {
            Queue(start, end);
            return;
        }
        if (mOutPosition > start)
            Queue(start, mOutPosition);
        if (!mLoop.load())
            return;
        // Window 10, span 2 and a loop from 0 to 11 queue 10 to 11, then the remaining 1 s as 0 to
        // 1.
        const TickTime rest = span - (mOutPosition - start);
        if (rest < loopLength)
            Queue(mInPosition, mInPosition + rest);
    } else {
        // In reverse the window is the upper edge and span is negative. Window 1, a loop from 0 to
        // 10 and speed -1 with 2 s of prefetch queue 0 to 1, then 9 to 10.
        const TickTime end = mPrefetchWindow, start = mPrefetchWindow + span;
        if (start >= mInPosition) {
            Queue(start, end);
            return;
        }
        if (end > mInPosition)
            Queue(mInPosition, end);
        if (!mLoop.load())
            return;
        const TickTime rest = Scale(mPrefetchTime, -speed) - (end - mInPosition);
        if (rest < loopLength)
            Queue(mOutPosition - rest, mOutPosition);
    }
}

void MonitorMixer::RequestPrefetchAfterJump()
{
    SR::AudioPrefetch::CancelAllPendingPrefetchRequests();
    TickTime start = mPosition, end = mPosition + TickTime(2.0);
    if (start < kTime_Zero)
        start = kTime_Zero;
    if (mLoop.load()) {
        start = std::max(start, mInPosition);
        end = std::min(end, mOutPosition);
    }
    Queue(start, end);
    mPrefetcher.mPending = true;
}

// Starts a fresh pass after a loop or a jump, over the span given to InitPlay. The member vector
// is filled and cleared so that the references go but the reserved room stays.
void MonitorMixer::NewAutomationPass()
{
    auto writer = QDR::QueryInterfaceRef<BE::IAutomationWriter>(mRenderer);
    if (!writer)
        return;
    writer->GetAutomationItems(mAutomationItems);
    for (auto& item : mAutomationItems)
        if (auto param = QDR::QueryInterfaceRef<BE::IComponentParam>(item))
            param->BeginAutomationPass(mPlayStart, mPlayEnd);
    mAutomationItems.clear();
}

// Renders in pieces of at most 256 frames, the size the render context was created for, and moves
// mPosition on after each.
void MonitorMixer::RenderRuns(SR::AudioBuffer& target, uint32_t offset, uint32_t count, bool backward)
{
    while (count > 0) {
        const uint32_t run = std::min(count, kWindowFrames);
        mRenderWindow.Place(target, offset, run);
        mRenderer->Render(std::max(mPosition - mRenderOffset, kTime_Min), mRenderWindow, backward);
        mPosition.AddFrames(run, mSequenceRate);
        offset += run;
        count -= run;
    }
}

// Runs on the driver's thread. It applies waiting changes, puts out any start delay, then renders
// source frames into the first buffer of the chain, mixes, resamples and fades. outTime receives
// the heard time of the buffer. mTimeLock is held throughout, so control calls that take it wait
// for the buffer to finish.
void MonitorMixer::RenderNextBuffer(SR::AudioBuffer& out, TickTime& outTime)
{
    std::lock_guard<std::recursive_mutex> timeGuard(mTimeLock);
    // Taking changes here, between buffers, keeps them from landing in the middle of one.
    if (mDeferredChange.exchange(false)) {
        const TickTime p = mDeferredPosition.Get(), in = mDeferredIn.Get(), o = mDeferredOut.Get();
        if (p != kTime_Invalid) {
            mPosition = p;
            const double s = mSpeedRatio.load();
            if (s > -4 && s < 4)
                mMuted.store(false);
            if (mScrubbing.load())
                mPositionJumped.store(true);
        }
        if (in != kTime_Invalid)
            mInPosition = in;
        if (o != kTime_Invalid)
            mOutPosition = o;
        mDeferredPosition.Set(kTime_Invalid);
        mDeferredIn.Set(kTime_Invalid);
        mDeferredOut.Set(kTime_Invalid);
        AdvancePrefetchWindow();
    }
    if (mRatesChanged.exchange(false))
        SetResamplerRates();

    const uint32_t frames = out.GetFrameCount();
    if (mStartDelay != kTime_Zero) {
        outTime = GetPosition();
        out.Clear();
        mStartDelay -= Frames(frames, mSequenceRate);
        if (mStartDelay < kTime_Zero) {
            // The audio starts inside this buffer.
            const int64_t late = mStartDelay.ToFrame64(mSequenceRate);
            // Must be zero before the nested call, which would otherwise take this branch again.
            mStartDelay = kTime_Zero;
            // With 200 frames of delay left in a 512-frame buffer late is -312, so begin is 200
            // and the last 312 frames are rendered.
            const int64_t begin = std::max<int64_t>(0, int64_t(frames) + late);
            mDelayWindow.Place(out, uint32_t(begin), frames - uint32_t(begin));
            TickTime scratch;
            RenderNextBuffer(mDelayWindow, scratch);
        }
        return;
    }

    if (!mRenderer || !mResampler || !mResamplerInput)
        throw QDR::NullInterfaceException();
    uint32_t n = frames;
    // Equal rates, as at speed 1 on a matching device, let the audio bypass the resampler.
    const bool resampling = mResampler->GetSourceRate() != mResampler->GetDestinationRate();
    // Read before mPosition moves, so it belongs to the buffer's first frame; reverse play takes
    // it again after its loop.
    outTime = GetPosition();
    if (mLatencyFilling) {
        mElapsed += Frames(n, mSequenceRate);
        if (mElapsed >= mLatency)
            mLatencyFilling = false;
    }
    SR::AudioBuffer* target = &out;
    if (resampling) {
        n = mResampler->GetSourceFramesNeeded(n);
        n = std::min(n, mResamplerInput->GetFrameCapacity());
        mResamplerInput->SetFrameCount(n);
        target = mResamplerInput;
    }
    const double speed = mSpeedRatio.load();
    if (mMuted.load()) {
        // Time runs on while muted, at the pace of the speed, except in a scrub, where the
        // position waits.
        if (!mScrubbing.load())
            mPosition.AddFrames(speed < 0 ? -int64_t(n) : int64_t(n), mSequenceRate);
        if (outTime < kTime_Zero)
            outTime = kTime_Zero;
        out.Clear();
        return;
    }

    const bool fadeIn = mScrubbing.load() && mPosition == mInPosition;
    if (mInputBuffer)
        mInputBuffer->SetPosition(mPosition);
    QueuePrefetchRanges();
    if (mPositionJumped.exchange(false)) {
        RequestPrefetchAfterJump();
        NewAutomationPass();
    }
    if (mMixFunction && mMixSource) {
        n = std::min(n, mMixSource->GetFrameCapacity());
        mMixSource->SetFrameCount(n);
        target = mMixSource;
    }
    target->Clear();
    const bool audible = Audible();
    const bool scrubbing = mScrubbing.load();
    uint32_t placed = 0;

    if (speed >= 0) {
        // Each turn plays up to the out point and wraps. With 512 frames wanted and 200 before the
        // out point, 200 are rendered, the position returns to the in point and 312 remain; a
        // short loop may take several turns. What fits before the out point is rendered after the
        // loop.
        while (placed < n && mPosition + Frames(n - placed, mSequenceRate) > mOutPosition) {
            const int64_t f64 = (mOutPosition - mPosition).ToFrame64(mSequenceRate);
            // A negative distance means the position already lies past the out point; the buffer
            // is silent and the mixer muted.
            if (f64 < 0 || f64 > int64_t(n - placed)) {
                out.Clear();
                mMuted.store(true);
                FinishPrefetchRequests();
                return;
            }
            const uint32_t f = uint32_t(f64);
            if (audible) {
                RenderRuns(*target, placed, f, false);
                if (scrubbing) {
                    // The scrub ends on a ramp over its last 256 frames or fewer, from full gain
                    // down to 1/len, so it does not stop abruptly.
                    const uint32_t len = std::min<uint32_t>(f, kWindowFrames);
                    for (uint32_t c = 0; c < target->GetChannelCount(); ++c) {
                        float* ch = target->GetChannel(c);
                        for (uint32_t i = 0; i < len; ++i)
                            ch[placed + f - len + i] *= 1.0f - float(i) / float(len);
                    }
                    target->ClearFrames(placed + f, n - placed - f);
                }
            } else {
                mPosition.AddFrames(f, mSequenceRate);
            }
            if (!mLoop.load()) {
                // Past the out point the rest of the buffer is silent.
                target->ClearFrames(placed + f, n - placed - f);
                mMuted.store(true);
                placed += f;
                // Shrinking n keeps the code after the loop from rendering past the out point.
                n = placed;
                break;
            }
            mPosition = mInPosition;
            mLooped = true;
            placed += f;
            NewAutomationPass();
            if (f == 0 && mOutPosition <= mInPosition)
                break; // an empty loop cannot fill anything
        }
    } else {
        // Backward: each run covers the time just before the position and
        // is reversed in place, so the buffer runs backward in time.
        while (placed < n) {
            const int64_t avail = (mPosition - mInPosition).ToFrame64(mSequenceRate);
            if (avail <= 0) {
                // An empty range must end here even when looping: wrapping would leave avail at 0
                // or less and the loop would not finish.
                if (!mLoop.load() || mOutPosition <= mInPosition) {
                    target->ClearFrames(placed, n - placed);
                    mMuted.store(true);
                    placed = n;
                    break;
                }
                mPosition = mOutPosition;
                mLooped = true;
                NewAutomationPass();
                continue;
            }
            const uint32_t run = uint32_t(std::min<int64_t>({int64_t(kWindowFrames), int64_t(n - placed), avail}));
            // The renderer wants the start of a run, so the position moves down first: from frame
            // 1000 a run of 256 renders 744 to 999, and Reverse puts 999 first.
            mPosition.AddFrames(-int64_t(run), mSequenceRate);
            if (audible && !(scrubbing && !mScrubAudio)) {
                mRenderWindow.Place(*target, placed, run);
                mRenderer->Render(std::max(mPosition - mRenderOffset, kTime_Min), mRenderWindow, true);
                mRenderWindow.Reverse();
            }
            placed += run;
        }
        outTime = GetPosition();
    }

    if (scrubbing && !mScrubAudio) {
        out.Clear();
        if (speed >= 0)
            mPosition.AddFrames(frames, mSequenceRate);
        FinishPrefetchRequests();
        return;
    }
    if (speed >= 0 && placed < n)
        RenderRuns(*target, placed, n - placed, false);

    if (resampling) {
        if (mMixFunction && mMixSource) {
            // Mixing comes before resampling, so the resampler input takes the mix source's frame
            // count, which may have been capped.
            mResamplerInput->SetFrameCount(mMixSource->GetFrameCount());
            mMixFunction(*mMixSource, *mResamplerInput);
        }
        mResampler->Process(*mResamplerInput, out, mResamplerInput->GetFrameCount(), out.GetFrameCount());
    } else if (mMixFunction && mMixSource) {
        mMixFunction(*mMixSource, out);
    }
    FinishPrefetchRequests();
    if (fadeIn) {
        const uint32_t len = std::min<uint32_t>(out.GetFrameCount(), kWindowFrames);
        for (uint32_t c = 0; c < out.GetChannelCount(); ++c) {
            float* ch = out.GetChannel(c);
            // With 256 frames the gain is 0 at the first and 0.5 at frame 128.
            for (uint32_t i = 0; i < len; ++i)
                ch[i] *= float(i) / float(len);
        }
    }
}

} // namespace Zq
