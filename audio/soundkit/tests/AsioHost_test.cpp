// The ASIO host: driver choice at start-up, fail-over, the use count,
// buffer switches, callbacks and the private messages.
#include <cmath>
#include <cstring>

#include "AsioDriverList.h"
#include "SoundKitFixture.h"
#include "qelcore/Error.h"

namespace soundkit_test {
namespace {

using testasio::ScriptFor;
using Zq::AsioHost;

const QDR::CLSID kDriverA = Zq::MakeGuid("11111111-2222-3333-4444-555555555501");
const QDR::CLSID kDriverB = Zq::MakeGuid("11111111-2222-3333-4444-555555555502");

// Plays a fixed value on every channel and counts its buffers.
class ConstantMixer : public QDR::ObjectImpl<ConstantMixer, Zq::IAudioPlaybackMixer> {
public:
    void RenderNextBuffer(SR::AudioBuffer& out, qelmediatypes::TickTime& t) override
    {
        for (uint32_t c = 0; c < out.GetChannelCount(); ++c)
            for (uint32_t i = 0; i < out.GetFrameCount(); ++i)
                out.GetChannel(c)[i] = mValue + 0.125f * float(c);
        t = qelmediatypes::TickTime(double(mBuffers++));
    }
    void SampleRateChanged(const qelmediatypes::FrameRate& r) override { mRates.push_back(r); }
    int32_t GetSamplePosition(int64_t&, qelmediatypes::TickTime&) override { return 0; }

    float mValue = 0.25f;
    int mBuffers = 0;
    std::vector<qelmediatypes::FrameRate> mRates;
};

class Clock : public QDR::ObjectImpl<Clock, Zq::IClockListener> {
public:
    void SetTime(qelmediatypes::TickTime t) override { mTimes.push_back(t); }
    std::vector<qelmediatypes::TickTime> mTimes;
};

float FloatAt(const std::vector<uint8_t>& bytes, size_t i)
{
    float f;
    std::memcpy(&f, bytes.data() + 4 * i, 4);
    return f;
}

class AsioHostTest : public SoundKitTest {};

// No stored name: the default driver is chosen, started once, announced,
// and unloaded again at the end of construction.
TEST_F(AsioHostTest, StartsOnTheDefaultDriverAndHoldsNothingAfterwards)
{
    InstallDefaultDriver();
    AsioHost* host = MakeHost();
    EXPECT_EQ(host->GetCurrentDriverName(), u"");
    EXPECT_EQ(ScriptFor(DefaultName()).startCalls, 1);
    EXPECT_EQ(ScriptFor(DefaultName()).liveObjects, 0);
    EXPECT_EQ(mLog.Count<Zq::AudioDriverChangedMessage>(), 1);
    EXPECT_EQ(mLog.Count<Zq::AsioDriverFailoverMessage>(), 0);
    EXPECT_EQ(StoredDriverName(), DefaultName());

    host->AcquireDriver();
    EXPECT_EQ(host->GetCurrentDriverName(), DefaultName());
    EXPECT_TRUE(host->IsDriverRunning());
    host->AcquireDriver();
    host->ReleaseDriver();
    EXPECT_EQ(host->GetCurrentDriverName(), DefaultName());
    host->ReleaseDriver();
    EXPECT_EQ(host->GetCurrentDriverName(), u"");
    EXPECT_EQ(ScriptFor(DefaultName()).liveObjects, 0);
}

// Candidate order: a stored name that no longer exists falls back to the
// default; a stored driver that fails is replaced by the default with a
// fail-over message.
TEST_F(AsioHostTest, CandidateOrderAndFailover)
{
    struct Case {
        const char* what;
        std::u16string stored;
        bool storedFails;
        int failovers;
        int changes;
        std::u16string runningOn;
    };
    const Case cases[] = {
        {"stored name not installed", u"Gone Driver", false, 0, 1, DefaultName()},
        {"stored driver starts", u"Card A", false, 0, 1, u"Card A"},
        {"stored driver fails to init", u"Card A", true, 1, 1, DefaultName()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        InstallDefaultDriver();
        RegisterDriver(u"carda", u"Card A", kDriverA);
        ScriptFor(u"Card A").failInit = c.storedFails;
        StoreDriverName(c.stored);
        AsioHost* host = MakeHost();
        EXPECT_EQ(mLog.Count<Zq::AsioDriverFailoverMessage>(), c.failovers);
        EXPECT_EQ(mLog.Count<Zq::AudioDriverChangedMessage>(), c.changes);
        host->AcquireDriver();
        EXPECT_EQ(host->GetCurrentDriverName(), c.runningOn);
        host->ReleaseDriver();
    }
}

// Without either built-in library the default name matches nothing, so the
// registered drivers are tried in order until one starts (a failing one
// does not stop the others from being tried).
TEST_F(AsioHostTest, WithoutBuiltInDriversRegisteredDriversAreTriedInOrder)
{
    RegisterDriver(u"a", u"Card A", kDriverA);
    RegisterDriver(u"b", u"Card B", kDriverB);
    ScriptFor(u"Card A").failInit = true;
    AsioHost* host = MakeHost();
    host->AcquireDriver();
    EXPECT_EQ(host->GetCurrentDriverName(), u"Card B");
    EXPECT_EQ(ScriptFor(u"Card A").initCalls, 1);
    host->ReleaseDriver();
}

// When nothing starts the host cannot be built.
TEST_F(AsioHostTest, NoDriverStartingIsAStartupFailure)
{
    RegisterDriver(u"a", u"Card A", kDriverA);
    ScriptFor(u"Card A").failInit = true;
    try {
        Zq::AsioHost::Instance();
        FAIL() << "expected a start-up failure";
    } catch (const QDR::StartupException& e) {
        EXPECT_EQ(e.GetResult(), Zq::kResultNoAudioDriverStarted);
    }
    EXPECT_EQ(Zq::asioDrivers, nullptr);
    // The next request tries again.
    ScriptFor(u"Card A").failInit = false;
    EXPECT_NO_THROW(MakeHost());
}

// SetDriver: the current name answers success without a message; a failing
// request brings the previous driver back and answers failure; without
// fail-over a failure with nothing to return to throws.
TEST_F(AsioHostTest, SetDriverResults)
{
    InstallDefaultDriver();
    RegisterDriver(u"a", u"Card A", kDriverA);
    AsioHost* host = MakeHost();
    host->AcquireDriver();
    mLog.Clear();
    EXPECT_EQ(host->SetDriver(DefaultName()), Zq::kResultAsioOK);
    EXPECT_EQ(mLog.Count<Zq::AudioDriverChangedMessage>(), 0);

    ScriptFor(u"Card A").failInit = true;
    EXPECT_EQ(host->SetDriver(u"Card A"), Zq::kResultAsioDriverFailed);
    EXPECT_EQ(host->GetCurrentDriverName(), DefaultName());
    EXPECT_TRUE(host->IsDriverRunning());
    EXPECT_EQ(mLog.Count<Zq::AudioDriverChangedMessage>(), 1);
    EXPECT_EQ(mLog.Count<Zq::AsioDriverFailoverMessage>(), 0);

    host->UnloadDriver();
    Zq::asioDrivers->RemoveCurrentDriver();
    EXPECT_THROW(host->SetDriver(u"Card A", false, false), int32_t);

    ScriptFor(u"Card A").failInit = false;
    EXPECT_EQ(host->SetDriver(u"Card A"), Zq::kResultAsioOK);
    EXPECT_EQ(host->GetCurrentDriverName(), u"Card A");
    host->ReleaseDriver();
}

// A driver whose creation throws is dropped from the offered names for the
// life of the host.
TEST_F(AsioHostTest, ThrowingDriverJoinsTheFailedSet)
{
    InstallDefaultDriver();
    QDR::SetLanguageString(u"en_US");
    std::filesystem::create_symlink(zereviz::utility::UTF16to8(testasio::LibraryPath()),
                                    mRoot + "/plugins/AsioOverDsounden_US.dll");
    AsioHost* host = MakeHost();
    std::vector<UTF16String> names;
    host->GetDriverNames(names);
    EXPECT_EQ(names, (std::vector<UTF16String>{DefaultName(), u"QVT DirectSound"}));

    host->AcquireDriver();
    ScriptFor(u"QVT DirectSound").throwOnCreate = true;
    EXPECT_EQ(host->SetDriver(u"QVT DirectSound"), Zq::kResultAsioDriverFailed);
    EXPECT_EQ(host->GetFailedDrivers().count(u"QVT DirectSound"), 1u);
    QDR::SetLanguageString(u"");
    EXPECT_EQ(host->GetCurrentDriverName(), DefaultName());
    names.clear();
    host->GetDriverNames(names);
    EXPECT_EQ(names, (std::vector<UTF16String>{DefaultName()}));
    host->ReleaseDriver();
}

// Suspend releases and resume acquires, so a suspended application holds
// no driver; the panel opens the driver only for as long as it shows.
TEST_F(AsioHostTest, SuspendResumeAndControlPanel)
{
    InstallDefaultDriver();
    AsioHost* host = MakeHost();
    host->AcquireDriver();
    QDR::StationUtils::BroadcastMessage(QDR::kStation_AppSuspend, QDR::ApplicationSuspendedMessage());
    EXPECT_EQ(host->GetCurrentDriverName(), u"");
    QDR::StationUtils::BroadcastMessage(QDR::kStation_AppResume, QDR::ApplicationResumedMessage());
    EXPECT_EQ(host->GetCurrentDriverName(), DefaultName());
    host->ReleaseDriver();

    mLog.Clear();
    host->ShowControlPanel();
    EXPECT_EQ(ScriptFor(DefaultName()).controlPanelCalls, 1);
    EXPECT_EQ(host->GetCurrentDriverName(), u"");
    EXPECT_GE(mLog.Count<Zq::AudioDriverChangedMessage>(), 1);

    EXPECT_EQ(host->Future(0x20000, nullptr), 0);
    EXPECT_EQ(host->Future(7, nullptr), ASE_NotPresent);
}

// The default name carries the version for application type 7; the
// DirectSound entry's name replaces "WDM Sound".
TEST_F(AsioHostTest, DefaultDriverNames)
{
    InstallDefaultDriver();
    KLX::SetApplicationType(7);
    KLX::SetApplicationVersion("5.5");
    std::filesystem::create_symlink(zereviz::utility::UTF16to8(testasio::LibraryPath()),
                                    mRoot + "/plugins/AsioOverDsounden_US.dll");
    QDR::SetLanguageString(u"en_US");
    AsioHost* host = MakeHost();
    EXPECT_EQ(host->GetDefaultDriverName(), u"QVT 5.5 WDM Sound");
    std::vector<UTF16String> names;
    host->GetDriverNames(names);
    EXPECT_EQ(names, (std::vector<UTF16String>{u"QVT 5.5 WDM Sound", u"QVT 5.5 DirectSound"}));
    QDR::SetLanguageString(u"");
}

// A driver at 0 Hz or 200 kHz is asked for 44.1 kHz; when it refuses, it
// does not start.
TEST_F(AsioHostTest, OutOfRangeRatesAreReplaced)
{
    for (double rate : {0.0, 200000.0}) {
        SCOPED_TRACE(rate);
        TearDown();
        SetUp();
        InstallDefaultDriver();
        RegisterDriver(u"a", u"Card A", kDriverA);
        ScriptFor(DefaultName()).rate = rate;
        AsioHost* host = MakeHost();
        host->AcquireDriver();
        EXPECT_EQ(ScriptFor(DefaultName()).setRates, std::vector<double>{44100.0});
        EXPECT_EQ(host->GetSampleRate(), qelmediatypes::kFrameRate_Audio44100);
        host->ReleaseDriver();

        ScriptFor(u"Card A").rate = rate;
        ScriptFor(u"Card A").acceptedRates = {48000.0};
        host->AcquireDriver();
        EXPECT_EQ(host->SetDriver(u"Card A"), Zq::kResultAsioDriverFailed);
        EXPECT_EQ(host->GetCurrentDriverName(), DefaultName());
        host->ReleaseDriver();
    }
}

// One buffer switch: inputs are converted into the ring and metered; the
// playback mixer's channels go to the outputs the list names; the driver is
// told the output is ready when it said it can be.
TEST_F(AsioHostTest, BufferSwitchFeedsMetersAndOutputs)
{
    InstallDefaultDriver();
    testasio::Script& s = ScriptFor(DefaultName());
    s.inputs = 1;
    s.outputs = 3;
    s.preferredSize = 64;
    s.inputTypes = {ASIOSTInt16LSB};
    s.outputTypes = {ASIOSTFloat32LSB, ASIOSTInt16LSB, ASIOSTFloat32LSB};
    s.outputReadyAnswer = ASE_OK;
    AsioHost* host = MakeHost();
    host->AcquireDriver();
    ASSERT_TRUE(host->IsDriverRunning());

    auto mixer = QDR::MakeObject<ConstantMixer>();
    auto clock = QDR::MakeObject<Clock>();
    ASSERT_EQ(host->InitBuffers(mixer, clock, {2, 0}), 0);
    ASSERT_EQ(clock->mTimes.size(), 1u);
    EXPECT_EQ(clock->mTimes[0], qelmediatypes::kTime_Min);

    // Input: one sample at -16384 (-0.5) in silence.
    std::vector<uint8_t>& in = testasio::Buffer(DefaultName(), 0, 1);
    std::fill(in.begin(), in.end(), 0);
    in[20] = 0x00;
    in[21] = 0xC0;
    const int readyBefore = s.outputReadyCalls;
    ASSERT_TRUE(testasio::DriveBufferSwitch(DefaultName(), 1));
    EXPECT_EQ(s.outputReadyCalls, readyBefore + 1);
    EXPECT_EQ(mixer->mBuffers, 1);
    EXPECT_EQ(clock->mTimes.back(), qelmediatypes::TickTime(0.0));
    // Channel 0 of the mix went to output 2, channel 1 to output 0.
    EXPECT_EQ(FloatAt(testasio::Buffer(DefaultName(), 1 + 2, 1), 5), 0.25f);
    EXPECT_EQ(FloatAt(testasio::Buffer(DefaultName(), 1 + 0, 1), 5), 0.375f);
    // Output 1 is not listed: left as the host silenced it.
    EXPECT_EQ(testasio::Buffer(DefaultName(), 1 + 1, 1)[0], 0);

    auto meter = host->GetInputMeter(0);
    ASSERT_TRUE(meter);
    EXPECT_EQ(meter->GetHeldPeak(), 0.5f);

    // Detached while the driver runs: the stop touches no half the driver
    // may be reading; each half is silenced when a switch hands it over,
    // then no longer written.
    host->StopPlayback();
    EXPECT_EQ(FloatAt(testasio::Buffer(DefaultName(), 1 + 2, 1), 5), 0.25f);
    ASSERT_TRUE(testasio::DriveBufferSwitch(DefaultName(), 0));
    EXPECT_EQ(FloatAt(testasio::Buffer(DefaultName(), 1 + 2, 0), 5), 0.0f);
    EXPECT_EQ(FloatAt(testasio::Buffer(DefaultName(), 1 + 2, 1), 5), 0.25f);
    ASSERT_TRUE(testasio::DriveBufferSwitch(DefaultName(), 1));
    for (int half : {0, 1})
        for (int output : {0, 2})
            EXPECT_EQ(FloatAt(testasio::Buffer(DefaultName(), 1 + output, half), 5), 0.0f) << output << " " << half;
    host->ReleaseDriver();
}

// While stopped a switch writes silence to every listed output and reads no
// input (the driver may still call while it is being stopped).
TEST_F(AsioHostTest, StoppedSwitchWritesSilence)
{
    InstallDefaultDriver();
    testasio::Script& s = ScriptFor(DefaultName());
    s.preferredSize = 32;
    AsioHost* host = MakeHost();
    host->AcquireDriver();
    auto mixer = QDR::MakeObject<ConstantMixer>();
    host->InitBuffers(mixer, nullptr, {0, 1});
    ASSERT_TRUE(testasio::DriveBufferSwitch(DefaultName(), 0));
    ASSERT_EQ(FloatAt(testasio::Buffer(DefaultName(), 2, 0), 0), 0.25f);

    auto meter = host->GetInputMeter(0);
    std::vector<uint8_t>& in = testasio::Buffer(DefaultName(), 0, 0);
    const float one = 1.0f;
    for (size_t i = 0; i < in.size(); i += 4)
        std::memcpy(in.data() + i, &one, 4);
    const int buffersBefore = mixer->mBuffers;
    const float peakBefore = meter->GetMaxPeak();
    float peakDuringStop = -1.0f;
    s.onStop = [&] {
        testasio::DriveBufferSwitch(DefaultName(), 0);
        peakDuringStop = meter->GetMaxPeak();
    };
    host->ReleaseDriver();
    EXPECT_EQ(mixer->mBuffers, buffersBefore);
    EXPECT_EQ(peakDuringStop, peakBefore);
    for (size_t out : {2, 3})
        EXPECT_EQ(FloatAt(testasio::Buffer(DefaultName(), out, 0), 3), 0.0f) << out;
}

// A preferred size that changes while the buffers are made stops the
// player and fails the start; the next start uses the new size.
TEST_F(AsioHostTest, PreferredSizeChangeFailsTheStart)
{
    InstallDefaultDriver();
    testasio::Script& s = ScriptFor(DefaultName());
    AsioHost* host = MakeHost();
    mLog.Clear();
    s.preferredSizes = {512, 256};
    host->AcquireDriver();
    EXPECT_FALSE(host->IsDriverRunning());
    EXPECT_EQ(mLog.Count<Zq::PlayerEmergencyStopMessage>(), 1);
    EXPECT_EQ(host->GetBufferSize(), 256);
    host->ReleaseDriver();

    s.preferredSize = 256;
    host->AcquireDriver();
    EXPECT_TRUE(host->IsDriverRunning());
    EXPECT_EQ(s.createdBufferSize, 256);
    host->ReleaseDriver();
}

// Selector answers of asioMessage.
TEST_F(AsioHostTest, AsioMessageSelectors)
{
    InstallDefaultDriver();
    AsioHost* host = MakeHost();
    const auto msg = [](int32_t sel, int32_t value = 0, void* m = nullptr, void* o = nullptr) {
        return AsioHost::AsioMessage(sel, value, m, o);
    };
    for (int32_t v : {2, 3, 4, 5, 6, 7, 8, 10})
        EXPECT_EQ(msg(kAsioSelectorSupported, v), 1) << v;
    for (int32_t v : {0, 1, 9, 11, 0x10000})
        EXPECT_EQ(msg(kAsioSelectorSupported, v), 0) << v;
    EXPECT_EQ(msg(kAsioEngineVersion), 2);
    EXPECT_EQ(msg(kAsioBufferSizeChange), 1);
    EXPECT_EQ(msg(kAsioResyncRequest), 1);
    EXPECT_EQ(msg(kAsioLatenciesChanged), 1);
    EXPECT_EQ(msg(0x7777), 0);

    mLog.Clear();
    EXPECT_EQ(msg(kAsioResetRequest), 1);
    EXPECT_TRUE(host->IsResetRequested());
    EXPECT_EQ(mLog.Count<Zq::PlayerEmergencyStopMessage>(), 1);
    // The next start clears it.
    host->AcquireDriver();
    EXPECT_FALSE(host->IsResetRequested());
    host->ReleaseDriver();

    // The driver's two setting blocks are kept byte for byte, apart.
    struct Block {
        int32_t set, size, get;
    };
    for (Block b : {Block{0x10000, 0x10001, 0x10002}, Block{0x10003, 0x10004, 0x10005}}) {
        uint8_t data[5] = {1, 0, 255, 7, 9};
        int32_t count = -1;
        EXPECT_EQ(msg(b.size, 0, &count), 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(msg(b.set, 5, data), 0);
        EXPECT_EQ(msg(b.size, 0, &count), 0);
        EXPECT_EQ(count, 5);
        uint8_t back[5] = {};
        EXPECT_EQ(msg(b.get, 0, back), 0);
        EXPECT_EQ(std::memcmp(back, data, 5), 0);
        data[0] = 42;
        msg(b.set, 1, data);
    }
    int32_t count = 0;
    msg(0x10001, 0, &count);
    EXPECT_EQ(count, 1);
    // A non-null block of no bytes is refused (answer 0, nothing stored).
    uint8_t one = 1;
    EXPECT_EQ(msg(0x10000, 0, &one), 0);
    msg(0x10001, 0, &count);
    EXPECT_EQ(count, 1);

    // Without a basic suite entry for the dialog the answer is -1.
    EXPECT_EQ(msg(kAsioPrivateShowDialog), -1);

    // Without a current host the selectors that need one answer 0.
    Zq::detail::SetCurrentAsioHost(Zq::IAsioHostRef());
    EXPECT_EQ(msg(kAsioResetRequest), 0);
    EXPECT_EQ(msg(0x10001, 0, &count), 0);
}

// Channel names: a driver that names a channel through the private message
// keeps its long name; others get the record's name.
TEST_F(AsioHostTest, ChannelNamesFromTheDriver)
{
    InstallDefaultDriver();
    ScriptFor(DefaultName()).longInputNames[1] = "A rather long input channel name, 44 chars.";
    AsioHost* host = MakeHost();
    host->AcquireDriver();
    std::vector<UTF16String> inputs, outputs;
    host->GetInputChannelNames(inputs);
    host->GetOutputChannelNames(outputs);
    EXPECT_EQ(inputs, (std::vector<UTF16String>{u"In 1", u"A rather long input channel name, 44 chars."}));
    EXPECT_EQ(outputs, (std::vector<UTF16String>{u"Out 1", u"Out 2"}));
    host->ReleaseDriver();
}

// Rates: the supported list asks the driver; a change reported by the
// driver stops the player (unless the host asked for it) and tells the
// playback client.
TEST_F(AsioHostTest, SampleRates)
{
    InstallDefaultDriver();
    ScriptFor(DefaultName()).acceptedRates = {48000.0};
    AsioHost* host = MakeHost();
    host->AcquireDriver();
    std::vector<qelmediatypes::FrameRate> rates;
    host->GetSupportedSampleRates(rates);
    EXPECT_EQ(rates, std::vector<qelmediatypes::FrameRate>{qelmediatypes::kFrameRate_Audio48000});
    EXPECT_FALSE(host->SetSampleRate(qelmediatypes::kFrameRate_Audio44100));
    ScriptFor(DefaultName()).acceptedRates.clear();
    EXPECT_TRUE(host->SetSampleRate(qelmediatypes::kFrameRate_Audio44100));
    EXPECT_EQ(host->GetSampleRate(), qelmediatypes::kFrameRate_Audio44100);

    auto mixer = QDR::MakeObject<ConstantMixer>();
    host->InitBuffers(mixer, nullptr, {0});
    mLog.Clear();
    AsioHost::SampleRateDidChange(96000.0);
    EXPECT_EQ(mLog.Count<Zq::PlayerEmergencyStopMessage>(), 1);
    EXPECT_EQ(mLog.Count<Zq::AudioDriverSampleRateChanged>(), 1);
    ASSERT_EQ(mixer->mRates.size(), 1u);
    EXPECT_EQ(mixer->mRates[0], qelmediatypes::kFrameRate_Audio96000);
    AsioHost::SampleRateDidChange(96000.0);
    EXPECT_EQ(mLog.Count<Zq::AudioDriverSampleRateChanged>(), 1);
    host->StopPlayback();
    host->ReleaseDriver();
}

// Meters, latencies and the sample position as the device reports them.
TEST_F(AsioHostTest, DeviceFacts)
{
    InstallDefaultDriver();
    testasio::Script& s = ScriptFor(DefaultName());
    s.inputLatency = 480;
    s.outputLatency = 960;
    s.samplePosition = (int64_t(5) << 32) | 1234;
    s.timeStamp = 2500000000;
    AsioHost* host = MakeHost();
    host->AcquireDriver();
    EXPECT_EQ(host->GetInputLatency(), qelmediatypes::TickTime(0.01));
    EXPECT_EQ(host->GetOutputLatency(), qelmediatypes::TickTime(0.02));
    int64_t frames = 0;
    qelmediatypes::TickTime t;
    EXPECT_EQ(host->GetSamplePosition(frames, t), 0);
    EXPECT_EQ(frames, 1234);
    EXPECT_EQ(t, qelmediatypes::TickTime(2.5));
    EXPECT_EQ(host->GetBufferSize(), 512);
    EXPECT_TRUE(host->GetInputMeter(1));
    EXPECT_THROW(host->GetInputMeter(2), zereviz::config::Exception);
    host->ReleaseDriver();
    EXPECT_EQ(host->GetSamplePosition(frames, t), ASE_NotPresent);
}

} // namespace
} // namespace soundkit_test
