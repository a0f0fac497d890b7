// The monitor mixer over a fake device and a ramp renderable: channel
// routing, transport, per-buffer rendering, and what it reports at the end
// of play.
#include <cmath>

#include "AudioFakes.h"
#include "SoundKitFixture.h"
#include "qelcore/Error.h"
#include "soundkit/ChannelMap.h"
#include "soundkit/MonitorMixer.h"

namespace soundkit_test {
namespace {

using qelmediatypes::kFrameRate_Audio48000;
using Zq::IMonitorMixer;

TickTime F(int64_t frames) { return TickTime(frames, kFrameRate_Audio48000); }

// Keeps copies of what the mixer reports at the end of play.
class Reports : public QDR::Listener {
public:
    Reports() { QDR::StationUtils::AddListener(Zq::kMonitorMixerStation, this); }
    ~Reports() override { QDR::StationUtils::RemoveListener(Zq::kMonitorMixerStation, this); }
    void HandleMessage(const QDR::Message& m) override
    {
        if (Zq::AutomationCompletedMessage::Matches(m))
            ++automation;
        if (Zq::VoiceoverCompletedMessage::Matches(m)) {
            const auto& v = static_cast<const Zq::VoiceoverCompletedMessage&>(m);
            voiceover.push_back({v.mRecords.size(), v.mLatency, v.mLength,
                                 v.mRecords.empty() ? TickTime() : v.mRecords[0].mStart,
                                 v.mRecords.empty() ? TickTime() : v.mRecords[0].mEnd,
                                 v.mRecords.empty() ? false : bool(v.mRecords[0].mItem)});
        }
    }
    struct Voiceover {
        size_t records;
        TickTime latency, length, start, end;
        bool hasItem;
    };
    int automation = 0;
    std::vector<Voiceover> voiceover;
};

class AudioGeneratorItem : public QDR::ObjectImpl<AudioGeneratorItem, BE::IAudioGenerator> {
public:
    BE::IAudioRenderableRef GetAudioRenderable() override { return {}; }
    TickTime GetDuration() override { return TickTime(1.0); }
};

class MonitorMixerTest : public SoundKitTest {
protected:
    void SetUp() override
    {
        SoundKitTest::SetUp();
        mixer = Zq::GetMonitorMixer();
        device = QDR::MakeObject<FakeDevice>();
    }
    void TearDown() override
    {
        if (mixer) {
            mixer->SetAudioRenderable(nullptr);
            mixer->SetLoop(false);
            mixer->SetSpeedRatio(1.0);
        }
        mixer.Reset();
        device.Reset();
        SoundKitTest::TearDown();
    }

    QDR::InterfaceRef<FakeRenderable> Play(Kvx::AudioChannelType type, TickTime in, TickTime out,
                                           TickTime delay = TickTime(), bool direct = false)
    {
        auto r = QDR::MakeObject<FakeRenderable>(type, kFrameRate_Audio48000);
        mixer->SetAudioRenderable(r);
        mixer->SetInPoint(in);
        mixer->SetOutPoint(out);
        mixer->InitPlay(device, nullptr, 4, in, out, direct);
        mixer->SetPosition(in);
        mixer->StartPlay(delay);
        return r;
    }

    // One device buffer of `frames` frames, as the device's feed asks.
    SR::AudioBuffer& Pull(uint32_t frames = 512, uint32_t channels = 2)
    {
        buffer.Init(channels, frames);
        TickTime t;
        device->client->RenderNextBuffer(buffer, t);
        lastTime = t;
        return buffer;
    }

    IMonitorMixer::PlayState State() { return IMonitorMixer::PlayState(mixer->GetPlayState()); }

    Zq::IMonitorMixerRef mixer;
    QDR::InterfaceRef<FakeDevice> device;
    SR::AudioBuffer buffer;
    TickTime lastTime;
};

// One object per process; after the last release a fresh one.
TEST_F(MonitorMixerTest, OneFreshMixerPerLife)
{
    Zq::IMonitorMixerRef again = Zq::GetMonitorMixer();
    EXPECT_EQ(again.Get(), mixer.Get());
    mixer->SetSpeedRatio(2.0);
    mixer->SetLoop(true);
    mixer->SetPosition(TickTime(3.0));
    again.Reset();
    mixer.Reset();
    mixer = Zq::GetMonitorMixer();
    EXPECT_EQ(mixer->GetSpeedRatio(), 1.0);
    EXPECT_FALSE(mixer->GetLoop());
    EXPECT_EQ(mixer->GetRenderPosition(), TickTime());
    EXPECT_EQ(mixer->GetStationID(), Zq::kMonitorMixerStation);
}

// Preparing: twice does nothing more; a reversed range and a missing
// renderable are refused.
TEST_F(MonitorMixerTest, InitPlayChecks)
{
    EXPECT_THROW(mixer->InitPlay(device, nullptr, 4, TickTime(), TickTime(1.0), false), Zq::MonitorMixerFailure);
    auto r = QDR::MakeObject<FakeRenderable>(Kvx::kAudioChannelType_Stereo, kFrameRate_Audio48000);
    mixer->SetAudioRenderable(r);
    EXPECT_THROW(mixer->InitPlay(device, nullptr, 4, TickTime(2.0), TickTime(1.0), false), zereviz::config::Exception);
    mixer->InitPlay(device, nullptr, 4, TickTime(), TickTime(1.0), false);
    EXPECT_EQ(State(), IMonitorMixer::kReady);
    mixer->InitPlay(device, nullptr, 4, TickTime(), TickTime(1.0), false);
    EXPECT_EQ(r->renderers, 1);
    mixer->StopPlay();
    EXPECT_EQ(State(), IMonitorMixer::kReady);
    mixer->EndPlay();
    EXPECT_EQ(State(), IMonitorMixer::kIdle);
    mixer->EndPlay();
    EXPECT_EQ(State(), IMonitorMixer::kIdle);
}

// Which device outputs carry the mix, by source layout and device width.
TEST_F(MonitorMixerTest, OutputRouting)
{
    auto map = QDR::MakeObject<Zq::ChannelMapOutput>();
    map->SetChannelMap({1, 0}, Kvx::kAudioChannelType_Stereo, u"Fake Device");
    map->SetChannelMap({5, 4, 3, 2, 1, 0}, Kvx::kAudioChannelType_51, u"Fake Device");
    struct Case {
        const char* what;
        Kvx::AudioChannelType type;
        int32_t outputs;
        bool direct;
        std::vector<uint32_t> list;
    };
    const Case cases[] = {
        {"mono on 2: up-mix, stereo map", Kvx::kAudioChannelType_Mono, 2, false, {1, 0}},
        {"5.1 on 8: no mix, 5.1 map", Kvx::kAudioChannelType_51, 8, false, {5, 4, 3, 2, 1, 0}},
        {"5.1 on 4: down-mix, stereo map", Kvx::kAudioChannelType_51, 4, false, {1, 0}},
        {"16 on 8: 16-channel map cut to 8", Kvx::kAudioChannelType_16Channel, 8, false, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"direct on 4", Kvx::kAudioChannelType_Stereo, 4, true, {0, 1, 2, 3}},
        {"stereo on 1: straight routing", Kvx::kAudioChannelType_Stereo, 1, false, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device->outputs = c.outputs;
        Play(c.type, TickTime(), TickTime(1.0), TickTime(), c.direct);
        EXPECT_EQ(device->outputList, c.list);
        mixer->EndPlay();
    }
}

// A loop shorter than one device buffer repeats inside the buffer.
TEST_F(MonitorMixerTest, LoopShorterThanABuffer)
{
    mixer->SetLoop(true);
    Play(Kvx::kAudioChannelType_Stereo, F(1000), F(1100));
    SR::AudioBuffer& out = Pull(512);
    for (uint32_t i = 0; i < 512; ++i)
        ASSERT_EQ(out.GetChannel(0)[i], Ramp(1000 + i % 100, 0)) << i;
    const TickTime p = mixer->GetPosition();
    EXPECT_GE(p, F(1000));
    EXPECT_LT(p, F(1100));
    mixer->EndPlay();
}

// Without loop the frames after the out point are silent and stay so; the
// play time never goes below zero.
TEST_F(MonitorMixerTest, StopsAtTheOutPoint)
{
    Play(Kvx::kAudioChannelType_Stereo, F(0), F(300));
    SR::AudioBuffer& out = Pull(512);
    EXPECT_EQ(out.GetChannel(1)[299], Ramp(299, 1));
    EXPECT_EQ(out.GetChannel(1)[300], 0.0f);
    EXPECT_EQ(out.GetChannel(1)[511], 0.0f);
    Pull(512);
    EXPECT_EQ(buffer.GetChannel(0)[0], 0.0f);
    EXPECT_GE(lastTime, TickTime());
    mixer->EndPlay();
}

// Beyond four times normal speed the mixer is silent while the position
// moves; back at 2x it plays again.
TEST_F(MonitorMixerTest, MutedAboveFourTimesSpeed)
{
    Play(Kvx::kAudioChannelType_Stereo, F(0), TickTime(10.0));
    mixer->SetSpeedRatio(4.5);
    const TickTime before = mixer->GetRenderPosition();
    SR::AudioBuffer& out = Pull(512);
    for (uint32_t i = 0; i < 512; ++i)
        ASSERT_EQ(out.GetChannel(0)[i], 0.0f);
    EXPECT_GT(mixer->GetRenderPosition(), before + F(2000));
    for (double speed : {4.0, 2.0, -4.0}) {
        mixer->SetSpeedRatio(speed);
        Pull(512);
        bool sound = false;
        for (uint32_t i = 0; i < 512; ++i)
            sound = sound || buffer.GetChannel(0)[i] != 0.0f;
        EXPECT_TRUE(sound) << speed;
    }
    EXPECT_THROW(mixer->SetSpeedRatio(0.0), zereviz::config::Exception);
    mixer->EndPlay();
}

// The prefetch window: a 2 s reach over a 1 s loop cannot be queued, so
// the window stays beyond the out point.
TEST_F(MonitorMixerTest, PrefetchWindowOverAShortLoop)
{
    mixer->SetLoop(true);
    EXPECT_FALSE(mixer->SetOutPoint(TickTime(1.0)));
    EXPECT_FALSE(mixer->SetInPoint(TickTime()));
    mixer->SetLoop(false);
    EXPECT_TRUE(mixer->SetOutPoint(TickTime(5.0)));
    EXPECT_THROW(mixer->SetPrefetchTime(TickTime()), zereviz::config::Exception);
}

// A start delay of whole device buffers: exactly two buffers beyond the
// latency becomes three; a delay ending inside a buffer leaves its head
// silent.
TEST_F(MonitorMixerTest, StartDelay)
{
    device->outputLatency = F(100);
    Play(Kvx::kAudioChannelType_Stereo, F(0), TickTime(10.0), F(100 + 1024));
    EXPECT_EQ(mixer->GetPosition(), -(F(3 * 512) + F(100)));
    mixer->EndPlay();

    // Half a buffer of delay rounds to one buffer of 512 frames; pulled in
    // buffers of 341 frames the audio starts at frame 171 of the second.
    device->outputLatency = TickTime();
    Play(Kvx::kAudioChannelType_Stereo, F(0), TickTime(10.0), F(256));
    SR::AudioBuffer& first = Pull(341);
    for (uint32_t i = 0; i < 341; ++i)
        ASSERT_EQ(first.GetChannel(0)[i], 0.0f);
    SR::AudioBuffer& second = Pull(341);
    EXPECT_EQ(second.GetChannel(0)[170], 0.0f);
    EXPECT_EQ(second.GetChannel(0)[171], Ramp(0, 0));
    EXPECT_EQ(second.GetChannel(0)[340], Ramp(169, 0));
    mixer->EndPlay();
}

// Scrubbing: with the scrub-audio preference off the buffers are silent
// while the position moves; with it on, a scrub from the in point fades in
// over 256 frames.
TEST_F(MonitorMixerTest, Scrubbing)
{
    for (bool scrubAudio : {false, true}) {
        SCOPED_TRACE(scrubAudio);
        Prefs()->SetValue(BE::kPrefsAudioScrubbing, BE::SerializeableValue<bool>(scrubAudio), true);
        auto r = QDR::MakeObject<FakeRenderable>(Kvx::kAudioChannelType_Stereo, kFrameRate_Audio48000);
        mixer->SetAudioRenderable(r);
        mixer->SetInPoint(F(4800));
        mixer->SetOutPoint(TickTime(10.0));
        mixer->SetScrubbing();
        mixer->InitPlay(device, nullptr, 4, F(4800), TickTime(10.0), false);
        mixer->SetPosition(F(4800));
        mixer->StartPlay(TickTime());
        SR::AudioBuffer& out = Pull(512);
        if (!scrubAudio) {
            for (uint32_t i = 0; i < 512; ++i)
                ASSERT_EQ(out.GetChannel(0)[i], 0.0f);
            EXPECT_EQ(mixer->GetRenderPosition(), F(4800 + 512));
        } else {
            EXPECT_EQ(out.GetChannel(0)[0], 0.0f);
            EXPECT_FLOAT_EQ(out.GetChannel(0)[128], Ramp(4800 + 128, 0) * 0.5f);
            EXPECT_EQ(out.GetChannel(0)[300], Ramp(4800 + 300, 0));
        }
        mixer->EndPlay();
    }
}

// At the end of a voice-over recording both the automation and the takes
// are reported; the render context covers the range plus the latencies and
// a second.
TEST_F(MonitorMixerTest, AutomationAndVoiceoverAtEndOfPlay)
{
    Reports reports;
    device->inputLatency = TickTime(0.25);
    device->outputLatency = TickTime(0.5);
    auto r = QDR::MakeObject<FakeRenderable>(Kvx::kAudioChannelType_Stereo, kFrameRate_Audio48000);
    auto param = QDR::MakeObject<FakeParam>();
    r->writes = r->records = true;
    r->automation = {QDR::QueryInterfaceRef<QDR::QDRUnknown>(param)};
    r->recorded = {QDR::QueryInterfaceRef<QDR::QDRUnknown>(QDR::MakeObject<AudioGeneratorItem>())};
    mixer->SetAudioRenderable(r);
    mixer->SetInPoint(TickTime(10.0));
    mixer->SetOutPoint(TickTime(25.0));
    EXPECT_THROW(mixer->InitVoiceoverRecord(device, nullptr, 4, TickTime(10.0), TickTime(10.0), false),
                 zereviz::config::Exception);
    mixer->InitVoiceoverRecord(device, nullptr, 4, TickTime(10.0), TickTime(25.0), false);
    const SR::TimeRange range = r->last->context->GetRecordRange();
    EXPECT_TRUE(r->last->context->IsRecording());
    EXPECT_EQ(range.first, TickTime(10.0));
    EXPECT_EQ(range.second, TickTime(26.75));
    mixer->SetPosition(TickTime(10.0));
    mixer->StartPlay(TickTime());
    Pull(512);
    mixer->EndPlay();
    QDR::StationUtils::FlushPostedMessagesOnUIThread();

    EXPECT_EQ(reports.automation, 1);
    ASSERT_EQ(param->commits.size(), 1u);
    EXPECT_EQ(param->commits[0], std::make_pair(TickTime(10.0), TickTime(25.0)));
    ASSERT_EQ(reports.voiceover.size(), 1u);
    EXPECT_EQ(reports.voiceover[0].records, 1u);
    EXPECT_TRUE(reports.voiceover[0].hasItem);
    EXPECT_EQ(reports.voiceover[0].length, TickTime(15.0));
    EXPECT_EQ(reports.voiceover[0].latency, TickTime(0.75));
    EXPECT_EQ(reports.voiceover[0].start, TickTime(10.0));
    EXPECT_EQ(reports.voiceover[0].end, TickTime(25.0));
}

// Every wrap of a loop starts a new automation pass over the play range;
// an item without the parameter face is skipped and play still ends; a
// scrub writes no automation.
TEST_F(MonitorMixerTest, AutomationPasses)
{
    Reports reports;
    auto param = QDR::MakeObject<FakeParam>();
    auto r = QDR::MakeObject<FakeRenderable>(Kvx::kAudioChannelType_Stereo, kFrameRate_Audio48000);
    r->writes = true;
    r->automation = {QDR::QueryInterfaceRef<QDR::QDRUnknown>(param),
                     QDR::QueryInterfaceRef<QDR::QDRUnknown>(QDR::MakeObject<AudioGeneratorItem>())};
    mixer->SetAudioRenderable(r);
    mixer->SetLoop(true);
    mixer->SetInPoint(F(0));
    mixer->SetOutPoint(F(200));
    mixer->InitPlay(device, nullptr, 4, F(0), F(200), false);
    mixer->SetPosition(F(0));
    mixer->StartPlay(TickTime());
    Pull(450); // wraps twice
    ASSERT_EQ(param->passes.size(), 2u);
    EXPECT_EQ(param->passes[1], std::make_pair(F(0), F(200)));
    mixer->EndPlay();
    EXPECT_EQ(State(), IMonitorMixer::kIdle);
    QDR::StationUtils::FlushPostedMessagesOnUIThread();
    EXPECT_EQ(reports.automation, 1);

    mixer->SetScrubbing();
    mixer->InitPlay(device, nullptr, 4, F(0), F(200), false);
    mixer->StartPlay(TickTime());
    mixer->EndPlay();
    QDR::StationUtils::FlushPostedMessagesOnUIThread();
    EXPECT_EQ(reports.automation, 1);
}

// While playing, a new position reaches the renderer only with the next
// buffer.
TEST_F(MonitorMixerTest, PositionChangesWaitForTheNextBuffer)
{
    Play(Kvx::kAudioChannelType_Stereo, F(0), TickTime(10.0));
    Pull(512);
    mixer->SetPosition(F(48000));
    EXPECT_EQ(mixer->GetRenderPosition(), F(512));
    Pull(512);
    EXPECT_EQ(buffer.GetChannel(0)[0], Ramp(48000, 0));
    mixer->EndPlay();
}

} // namespace
} // namespace soundkit_test
