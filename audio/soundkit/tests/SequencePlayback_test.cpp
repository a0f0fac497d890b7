// The media model's own renderer played by the monitor mixer through the
// ASIO host and the scripted test driver: the volume a track plays at
// comes back as automation, and an armed voice-over comes back as a take
// of what the driver's input delivered.
#include <cstring>

#include "BE/Component.h"
#include "SequenceFixture.h"
#include "SoundKitFixture.h"
#include "soundkit/MonitorMixer.h"

namespace soundkit_test {
namespace {

using qelmediatypes::kFrameRate_Audio48000;
using qelmediatypes::TickTime;

TickTime F(int64_t frames) { return TickTime(frames, kFrameRate_Audio48000); }

float FloatAt(const std::vector<uint8_t>& bytes, size_t i)
{
    float v = 0;
    std::memcpy(&v, bytes.data() + i * 4, 4);
    return v;
}

// Keeps what the mixer reports at the end of play.
class Reports : public QDR::Listener {
public:
    Reports() { QDR::StationUtils::AddListener(Zq::kMonitorMixerStation, this); }
    ~Reports() override { QDR::StationUtils::RemoveListener(Zq::kMonitorMixerStation, this); }
    void HandleMessage(const QDR::Message& m) override
    {
        if (Zq::AutomationCompletedMessage::Matches(m))
            actions.push_back(static_cast<const Zq::AutomationCompletedMessage&>(m).mAction);
        if (Zq::VoiceoverCompletedMessage::Matches(m))
            takes.push_back(static_cast<const Zq::VoiceoverCompletedMessage&>(m).mRecords);
    }
    std::vector<BE::IActionRef> actions;
    std::vector<std::vector<Zq::VoiceoverCompletedMessage::Record>> takes;
};

class SequencePlaybackTest : public SoundKitTest {
protected:
    void SetUp() override
    {
        SoundKitTest::SetUp();
        InstallDefaultDriver();
        testasio::Script& s = testasio::ScriptFor(DefaultName());
        s.inputs = 1;
        s.outputs = 2;
        s.inputTypes = {ASIOSTFloat32LSB};
        s.outputTypes = {ASIOSTFloat32LSB, ASIOSTFloat32LSB};
        MakeHost()->AcquireDriver();
        device = QDR::QueryInterfaceRef<Zq::IAudioDevice>(mHost);
        ASSERT_TRUE(device);
        mixer = Zq::GetMonitorMixer();
    }
    void TearDown() override
    {
        mixer->SetAudioRenderable(nullptr);
        mixer.Reset();
        device.Reset();
        static_cast<Zq::AsioHost*>(mHost.Get())->ReleaseDriver();
        SoundKitTest::TearDown();
    }

    // One buffer switch of 512 frames; the input half is filled with
    // `input(i)` first when given.
    void Switch(float (*input)(int64_t) = nullptr)
    {
        const int half = mHalf;
        mHalf ^= 1;
        if (input) {
            std::vector<uint8_t>& in = testasio::Buffer(DefaultName(), 0, half);
            for (int64_t i = 0; i < 512; ++i) {
                const float v = input(mInputFrame++);
                std::memcpy(in.data() + i * 4, &v, 4);
            }
        }
        ASSERT_TRUE(testasio::DriveBufferSwitch(DefaultName(), half));
        lastOutputLeft = FloatAt(testasio::Buffer(DefaultName(), 1, half), 100);
    }

    Zq::IMonitorMixerRef mixer;
    QDR::InterfaceRef<Zq::IAudioDevice> device;
    float lastOutputLeft = 0;
    int mHalf = 0;
    int64_t mInputFrame = 0;
};

// A track that writes automation plays at its volume, and what it played
// becomes the volume's keyframes: the value at the start and a fader move
// made while playing, at the time it was heard.
TEST_F(SequencePlaybackTest, TrackVolumeBecomesAutomation)
{
    Reports reports;
    BE::ISequenceRef seq = MakeLevelSequence(10.0);
    auto track = AudioTrackOf(seq);
    ASSERT_TRUE(track);
    track->SetWritesAutomation(true);
    BE::IComponentParamRef volume = track->GetVolume();
    ASSERT_TRUE(volume);

    mixer->SetAudioRenderable(RenderableOf(seq));
    mixer->SetInPoint(TickTime());
    mixer->SetOutPoint(TickTime(5.0));
    mixer->InitPlay(device, nullptr, 4, TickTime(), TickTime(5.0), false);
    mixer->SetPosition(TickTime());
    mixer->StartPlay(TickTime());
    for (int i = 0; i < 4; ++i)
        Switch();
    EXPECT_EQ(lastOutputLeft, 0.5f);
    // The fader moves to half while playing.
    ASSERT_EQ(volume->CreateSetKeyframeAction(Kvx::Keyframe<float>(TickTime(), 0.5f))->Do(), 0);
    for (int i = 0; i < 4; ++i)
        Switch();
    EXPECT_EQ(lastOutputLeft, 0.25f);
    mixer->EndPlay();
    QDR::StationUtils::FlushPostedMessagesOnUIThread();

    ASSERT_EQ(reports.actions.size(), 1u);
    auto compound = QDR::QueryInterfaceRef<BE::ICompoundAction>(reports.actions[0]);
    ASSERT_TRUE(compound);
    EXPECT_FALSE(compound->IsEmpty());
    ASSERT_EQ(reports.actions[0]->Do(), 0);
    EXPECT_TRUE(volume->IsTimeVarying());
    std::vector<BE::ValueHolder> keyframes;
    volume->GetKeyframes(keyframes);
    ASSERT_EQ(keyframes.size(), 2u);
    EXPECT_EQ(keyframes[0]->GetTime(), TickTime());
    EXPECT_EQ(static_cast<Kvx::Keyframe<float>&>(*keyframes[0]).GetValue(), 1.0f);
    EXPECT_EQ(keyframes[1]->GetTime(), F(4 * 512));
    EXPECT_EQ(static_cast<Kvx::Keyframe<float>&>(*keyframes[1]).GetValue(), 0.5f);

    // A track that does not write automation reports none.
    track->SetWritesAutomation(false);
    mixer->InitPlay(device, nullptr, 4, TickTime(), TickTime(5.0), false);
    mixer->StartPlay(TickTime());
    Switch();
    mixer->EndPlay();
    QDR::StationUtils::FlushPostedMessagesOnUIThread();
    EXPECT_EQ(reports.actions.size(), 1u);
}

float InputRamp(int64_t i) { return float(i % 1000) / 1000.0f - 0.5f; }

// An armed voice-over takes what the driver's input delivered while the
// playback ran over the range; the take the mixer reports holds exactly
// those samples.
TEST_F(SequencePlaybackTest, VoiceoverRecordsTheInput)
{
    Reports reports;
    BE::ISequenceRef seq = MakeLevelSequence(10.0);
    mixer->SetAudioRenderable(RenderableOf(seq));
    mixer->SetInPoint(TickTime());
    mixer->SetOutPoint(TickTime(2.0));
    mixer->InitVoiceoverRecord(device, nullptr, 4, TickTime(), TickTime(2.0), false);
    mixer->SetPosition(TickTime());
    mixer->StartPlay(TickTime());
    for (int i = 0; i < 6; ++i)
        Switch(&InputRamp);
    mixer->EndPlay();
    QDR::StationUtils::FlushPostedMessagesOnUIThread();

    ASSERT_EQ(reports.takes.size(), 1u);
    ASSERT_EQ(reports.takes[0].size(), 1u);
    const auto& record = reports.takes[0][0];
    EXPECT_EQ(record.mStart, TickTime());
    EXPECT_EQ(record.mEnd, TickTime(2.0));
    auto take = QDR::QueryInterfaceRef<BE::IAudioSource>(record.mItem);
    ASSERT_TRUE(take);
    EXPECT_EQ(take->GetDuration(), F(6 * 512));
    EXPECT_EQ(take->GetChannelType(), Kvx::kAudioChannelType_Mono);
    std::vector<float> samples(6 * 512 + 10, 9.0f);
    float* channels[] = {samples.data()};
    ASSERT_EQ(take->GetSamples(TickTime(), uint32_t(samples.size()), channels), 0);
    for (int64_t i = 0; i < 6 * 512; ++i)
        ASSERT_EQ(samples[size_t(i)], InputRamp(i)) << i;
    EXPECT_EQ(samples.back(), 0.0f);

    // Without the voice-over armed nothing is taken.
    mixer->InitPlay(device, nullptr, 4, TickTime(), TickTime(2.0), false);
    mixer->StartPlay(TickTime());
    Switch(&InputRamp);
    mixer->EndPlay();
    QDR::StationUtils::FlushPostedMessagesOnUIThread();
    EXPECT_EQ(reports.takes.size(), 1u);
}

} // namespace
} // namespace soundkit_test
