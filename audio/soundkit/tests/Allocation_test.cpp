// The driver's thread allocates nothing during a buffer switch: a counting
// allocator watches the switch, with inputs metered and playback attached,
// and with the monitor mixer playing a sequence of the media model.
#include <atomic>
#include <cstdlib>
#include <new>

#include "BE/Component.h"
#include "SequenceFixture.h"
#include "SoundKitFixture.h"
#include "soundkit/MonitorMixer.h"

// The replacement pair below is malloc/free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
thread_local bool tCounting = false;
std::atomic<int> sAllocations{0};
// A place for a debugger to stop at a counted allocation.
__attribute__((noinline)) void CountAllocation() { sAllocations.fetch_add(1); }
} // namespace

// The tests' allocator: malloc underneath, counted while a switch runs.
void* operator new(std::size_t size)
{
    if (tCounting)
        CountAllocation();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace soundkit_test {
namespace {

class SilentMixer : public QDR::ObjectImpl<SilentMixer, Zq::IAudioPlaybackMixer> {
public:
    void RenderNextBuffer(SR::AudioBuffer& out, qelmediatypes::TickTime& t) override
    {
        for (uint32_t c = 0; c < out.GetChannelCount(); ++c)
            for (uint32_t i = 0; i < out.GetFrameCount(); ++i)
                out.GetChannel(c)[i] = 0.5f;
        t = qelmediatypes::TickTime::TicksToTime(++mCalls);
    }
    void SampleRateChanged(const qelmediatypes::FrameRate&) override {}
    int32_t GetSamplePosition(int64_t&, qelmediatypes::TickTime&) override { return 0; }
    int64_t mCalls = 0;
};

class Clock : public QDR::ObjectImpl<Clock, Zq::IClockListener> {
public:
    void SetTime(qelmediatypes::TickTime t) override { last = t; }
    qelmediatypes::TickTime last;
};

class AllocationTest : public SoundKitTest {};

TEST_F(AllocationTest, BufferSwitchAllocatesNothing)
{
    InstallDefaultDriver();
    testasio::Script& s = testasio::ScriptFor(DefaultName());
    s.inputs = 4;
    s.outputs = 6;
    s.inputTypes = {ASIOSTInt16LSB, ASIOSTInt24LSB, ASIOSTInt32LSB, ASIOSTFloat64LSB};
    s.outputTypes = {ASIOSTInt16LSB,   ASIOSTInt24LSB,   ASIOSTInt32LSB,
                     ASIOSTFloat32LSB, ASIOSTInt32LSB16, ASIOSTInt32LSB24};
    s.outputReadyAnswer = ASE_OK;
    Zq::AsioHost* host = MakeHost();
    host->AcquireDriver();
    auto mixer = QDR::MakeObject<SilentMixer>();
    auto clock = QDR::MakeObject<Clock>();
    host->InitBuffers(mixer, clock, {0, 1, 2, 3, 4, 5});

    const ASIOCallbacks* callbacks = s.callbacks;
    ASSERT_NE(callbacks, nullptr);
    ASIOTime time{};
    sAllocations = 0;
    tCounting = true;
    for (int i = 0; i < 16; ++i) {
        if (i & 2)
            callbacks->bufferSwitchTimeInfo(&time, i & 1, ASIOFalse);
        else
            callbacks->bufferSwitch(i & 1, ASIOFalse);
    }
    tCounting = false;
    EXPECT_EQ(sAllocations.load(), 0);
    EXPECT_EQ(mixer->mCalls, 16);
    EXPECT_EQ(clock->last, qelmediatypes::TickTime::TicksToTime(16));
    host->StopPlayback();
    host->ReleaseDriver();
}

// The real monitor mixer over the model's renderer: a looped playback that
// wraps (a new automation pass each time) on a track writing automation,
// with a voice-over recording the input, renders every buffer without an
// allocation.
TEST_F(AllocationTest, MonitorMixerPlaybackAllocatesNothing)
{
    InstallDefaultDriver();
    testasio::Script& s = testasio::ScriptFor(DefaultName());
    s.inputs = 1;
    s.outputs = 2;
    Zq::AsioHost* host = MakeHost();
    host->AcquireDriver();
    auto device = QDR::QueryInterfaceRef<Zq::IAudioDevice>(mHost);
    ASSERT_TRUE(device);
    BE::ISequenceRef seq = MakeLevelSequence(10.0);
    auto track = AudioTrackOf(seq);
    ASSERT_TRUE(track);
    track->SetWritesAutomation(true);

    Zq::IMonitorMixerRef mixer = Zq::GetMonitorMixer();
    mixer->SetAudioRenderable(RenderableOf(seq));
    mixer->SetLoop(true);
    const qelmediatypes::TickTime in(1.0),
        out = in + qelmediatypes::TickTime(700, qelmediatypes::kFrameRate_Audio48000);
    mixer->SetInPoint(in);
    mixer->SetOutPoint(out);
    mixer->InitVoiceoverRecord(device, nullptr, 4, in, out, false);
    mixer->SetPosition(in);
    mixer->StartPlay(qelmediatypes::TickTime());

    const ASIOCallbacks* callbacks = s.callbacks;
    ASSERT_NE(callbacks, nullptr);
    sAllocations = 0;
    tCounting = true;
    for (int i = 0; i < 16; ++i)
        callbacks->bufferSwitch(i & 1, ASIOFalse);
    tCounting = false;
    EXPECT_EQ(sAllocations.load(), 0);
    // The loop wrapped, so the renderer did play.
    EXPECT_LT(mixer->GetRenderPosition(), out);
    mixer->EndPlay();
    mixer->SetLoop(false);
    mixer->SetAudioRenderable(nullptr);
    host->ReleaseDriver();
}

} // namespace
} // namespace soundkit_test
