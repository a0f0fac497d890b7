// Through the audio host: the host opens this driver as its default from
// the plug-in folder, the control panel reaches a scripted settings dialog
// through the host's private dialog suite, and the monitor mixer plays a
// tone through the driver into a file.
#include <cmath>
#include <cstdio>
#include <functional>

#include "AsioDriverList.h"
#include "AsioHost.h"
#include "AudioFakes.h"
#include "BE/Backend.h"
#include "DriverFixture.h"
#include "HoneybellSupport/HoneybellSupport.h"
#include "QDR/Station.h"
#include "asiooverwave/AsioOverWaveSettings.h"
#include "sdk/PrivateDialogSuite.h"
#include "soundkit/Catalogue.h"
#include "soundkit/MonitorMixer.h"
#include "soundkit/SoundKit.h"

namespace aow_test {
namespace {

using asiooverwave::IAsioOverWaveSettingsDialogDataExchange;
using zereviz::UTF16String;

// The dialog the suite runs: a script over the driver's settings object.
std::function<void(IAsioOverWaveSettingsDialogDataExchange&)>& Script()
{
    static std::function<void(IAsioOverWaveSettingsDialogDataExchange&)> s;
    return s;
}
int sDialogRuns = 0;

int32_t RunScriptedDialog(const char* identifier, QDR::QDRUnknown* data)
{
    if (!identifier || std::string(identifier) != asiooverwave::kSettingsDialogIdentifier || !data)
        return -2;
    void* face = nullptr;
    if (data->QueryInterface(IAsioOverWaveSettingsDialogDataExchange::kIID, &face) != 0 || !face)
        return -3;
    auto* settings = static_cast<IAsioOverWaveSettingsDialogDataExchange*>(face);
    ++sDialogRuns;
    if (Script())
        Script()(*settings);
    settings->Release();
    return 0;
}

const PrivateDialogSuite1 kScriptedSuite{&RunScriptedDialog};

class HostTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        KLX::SetApplicationType(KLX::kApplicationType_BatchEncoder);
        QDR::DirectoryRegistry::RegisterDirectory(u"plugins.nonlocalized",
                                                  zereviz::utility::UTF8to16(AOW_DRIVER_FOLDER));
        QDR::DirectoryRegistry::RegisterDirectory(u"plugins.localized", zereviz::utility::UTF8to16(root + "/none"));
        ASSERT_EQ(BE::Initialize(), 0);
        ASSERT_EQ(
            Zq::HoneybellSupport::RegisterSuite(kPrivateDialogSuiteName, kPrivateDialogSuiteVersion, &kScriptedSuite),
            0);
        Script() = nullptr;
        sDialogRuns = 0;
        QDR::StationRegistry::RegisterStation(Zq::kPlayerErrorStation);
    }
    void TearDown() override
    {
        Script() = nullptr;
        Zq::detail::SetCurrentAsioHost(Zq::IAsioHostRef());
        hostRef.Reset();
        QDR::StationUtils::FlushPostedMessagesOnUIThread();
        QDR::StationRegistry::DisposeStation(Zq::kPlayerErrorStation);
        BE::Shutdown();
        QDR::DirectoryRegistry::ResetDirectories();
        DriverTest::TearDown();
    }
    Zq::AsioHost* MakeHost()
    {
        hostRef = Zq::AsioHost::Instance();
        Zq::detail::SetCurrentAsioHost(hostRef);
        return static_cast<Zq::AsioHost*>(hostRef.Get());
    }
    std::vector<uint8_t> StoredPreference()
    {
        auto prefs = QDR::QueryInterfaceRef<BE::IPropertyMap>(BE::GetBackend());
        std::vector<uint8_t> bytes;
        prefs->PrepareForRead();
        prefs->GetData(Zq::kPrefsAsioDefaultDriverWdmPrefs, bytes);
        return bytes;
    }
    std::vector<std::string> OutputNames(Zq::AsioHost* h)
    {
        std::vector<UTF16String> names;
        h->GetOutputChannelNames(names);
        std::vector<std::string> out;
        out.reserve(names.size());
        for (auto& n : names)
            out.push_back(zereviz::utility::UTF16to8(n));
        return out;
    }
    Zq::IAsioHostRef hostRef;
};

// The host's default driver is this library, from the plug-in folder.
TEST_F(HostTest, HostOpensThisDriverAsDefault)
{
    WriteList(FileOutput("Speakers", "out.raw", 2, " preferred\n"));
    Zq::AsioHost* h = MakeHost();
    std::vector<UTF16String> names;
    h->GetDriverNames(names);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], u"QVT WDM Sound");
    h->AcquireDriver();
    EXPECT_EQ(h->GetCurrentDriverName(), u"QVT WDM Sound");
    EXPECT_EQ(h->GetOutputChannelCount(), 2);
    EXPECT_EQ(h->GetBufferSize(), 2048);
    EXPECT_EQ(OutputNames(h), (std::vector<std::string>{"Speakers - 1", "Speakers - 2"}));
    h->ReleaseDriver();
}

// Cancel applies nothing: the stored bytes and the channel lists stay, and
// a device gone in the panel's enumeration is never indexed.
TEST_F(HostTest, CancelledPanelChangesNothing)
{
    WriteList(Null("output", "Alpha", 2, " preferred\n") + Null("output", "Beta", 2));
    Zq::AsioHost* h = MakeHost();
    h->AcquireDriver();
    // Enable both through an accepted panel first, so a record is stored.
    Script() = [](IAsioOverWaveSettingsDialogDataExchange& s) {
        s.SetOutputDeviceEnabled(1, true);
        s.SetCancelled(false);
    };
    h->ShowControlPanel();
    h->ReleaseDriver();
    h->AcquireDriver();
    ASSERT_EQ(OutputNames(h), (std::vector<std::string>{"Alpha - 1", "Alpha - 2", "Beta - 1", "Beta - 2"}));
    const std::vector<uint8_t> before = StoredPreference();
    ASSERT_EQ(before.size(), 540u);

    // Beta goes away; the panel is cancelled after it looked.
    WriteList(Null("output", "Alpha", 2, " preferred\n"));
    int32_t seen = -1;
    Script() = [&](IAsioOverWaveSettingsDialogDataExchange& s) {
        seen = s.GetOutputDeviceCount();
        s.SetOutputDeviceEnabled(0, false);
    };
    h->ShowControlPanel();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(StoredPreference(), before);
    int32_t inputs = -1, outputs = -1;
    ASSERT_EQ(Zq::ASIOGetChannels(&inputs, &outputs), 0);
    EXPECT_EQ(outputs, 4);
    EXPECT_EQ(OutputNames(h), (std::vector<std::string>{"Alpha - 1", "Alpha - 2", "", ""}));
    // Starting, filling, stopping and the rate check treat Beta's channels
    // as placeholders.
    EXPECT_EQ(Zq::ASIOCanSampleRate(44100.0), 0);
    EXPECT_EQ(Zq::ASIOStart(), 0);
    EXPECT_EQ(Zq::ASIOStop(), 0);
    h->ReleaseDriver();
}

// OK with another device enabled: the record is stored in the host's
// preference, the lists are rebuilt, and nothing streams until the host
// starts again.
TEST_F(HostTest, AcceptedPanelStoresAndRebuilds)
{
    WriteList(FileOutput("Alpha", "alpha.raw", 2, " preferred\n") + FileOutput("Beta", "beta.raw", 1));
    Zq::AsioHost* h = MakeHost();
    h->AcquireDriver();
    int32_t inputs = -1, outputs = -1;
    ASSERT_EQ(Zq::ASIOGetChannels(&inputs, &outputs), 0);
    EXPECT_EQ(outputs, 2);
    EXPECT_TRUE(StoredPreference().empty());
    Script() = [](IAsioOverWaveSettingsDialogDataExchange& s) {
        ASSERT_EQ(s.GetOutputDeviceCount(), 2);
        EXPECT_TRUE(s.GetCancelled());
        s.SetOutputDeviceEnabled(1, true);
        s.ClampBufferSize(512);
        s.SetSampleType(false, 19);
        s.SetCancelled(false);
    };
    h->ShowControlPanel();
    EXPECT_EQ(sDialogRuns, 1);
    const std::vector<uint8_t> stored = StoredPreference();
    ASSERT_EQ(stored.size(), 28u + 2 * 256);
    auto at = [&](size_t o) { return uint32_t(stored[o]) | uint32_t(stored[o + 1]) << 8; };
    EXPECT_EQ(at(0), 4u);
    EXPECT_EQ(at(4), 512u);
    EXPECT_EQ(at(8), 19u);
    EXPECT_EQ(at(16), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.data() + 20)), "Alpha");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.data() + 276)), "Beta");
    ASSERT_EQ(Zq::ASIOGetChannels(&inputs, &outputs), 0);
    EXPECT_EQ(outputs, 3);

    // Stopped: the panel closed every device, and none opens before the
    // host starts again.
    EXPECT_EQ(WinMM::testing::OpenDeviceCount(), 0);
    EXPECT_TRUE(ReadFile("beta.raw").empty());
    h->ReleaseDriver();

    // Opened again, the driver reads the stored record back.
    h->AcquireDriver();
    EXPECT_EQ(h->GetOutputChannelCount(), 3);
    EXPECT_EQ(h->GetBufferSize(), 512);
    h->ReleaseDriver();
}

// A 1 kHz tone renderer for the monitor mixer.
class ToneRenderer : public soundkit_test::FakeRenderer {
public:
    using FakeRenderer::FakeRenderer;
    QDR::Result Render(qelmediatypes::TickTime t, SR::AudioBuffer& b, bool) override
    {
        const int64_t first = t.ToFrame64(mRate);
        for (uint32_t c = 0; c < b.GetChannelCount(); ++c)
            if (float* ch = b.GetChannel(c))
                for (uint32_t i = 0; i < b.GetFrameCount(); ++i)
                    ch[i] = 0.5f * float(std::sin(2.0 * M_PI * 1000.0 * double(first + i) / 48000.0));
        return 0;
    }
};

class ToneClip : public QDR::ObjectImpl<ToneClip, BE::IAudioRenderable> {
public:
    Kvx::AudioChannelType GetChannelType() override { return Kvx::kAudioChannelType_Stereo; }
    qelmediatypes::FrameRate GetSampleRate() override { return qelmediatypes::kFrameRate_Audio48000; }
    void FillSourceMap(int32_t, BE::AudioSourceMap&, QDR::InterfaceRef<Kvx::IAbort>) override {}
    QDR::Result CreateRenderer(QDR::InterfaceRef<SR::IAudioRenderContext> ctx,
                               QDR::InterfaceRef<SR::IAudioRenderer>& out) override
    {
        auto r = QDR::MakeObject<ToneRenderer>(2u, qelmediatypes::kFrameRate_Audio48000);
        r->context = ctx;
        out = r;
        return 0;
    }
    uint32_t GetPreRollFrames() override { return 0; }
};

// The seam: the host's default driver plays the mixer's tone into a file;
// sox finds its frequency and level, and no buffer is missing.
TEST_F(HostTest, MonitorMixerPlaysToneThroughDriver)
{
    WriteList(FileOutput("Speakers", "tone.raw", 2, " preferred\n"));
    Zq::AsioHost* h = MakeHost();
    h->AcquireDriver();
    ASSERT_EQ(h->GetOutputChannelCount(), 2);
    const int32_t frames = h->GetBufferSize();
    Zq::IMonitorMixerRef mixer = Zq::GetMonitorMixer();
    auto clip = QDR::MakeObject<ToneClip>();
    const qelmediatypes::TickTime in(0.0), out(2.0);
    mixer->SetAudioRenderable(clip);
    mixer->SetInPoint(in);
    mixer->SetOutPoint(out);
    mixer->InitPlay(QDR::QueryInterfaceRef<Zq::IAudioDevice>(hostRef), nullptr, qelmediatypes::RenderQuality(4), in,
                    out, false);
    mixer->SetPosition(in);
    mixer->StartPlay(qelmediatypes::TickTime());
    // Until the mixer has passed the clip's end and a few more buffers
    // have been played.
    for (int k = 0; k < 20000 && mixer->GetRenderPosition() < out; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(mixer->GetRenderPosition(), out);
    const int64_t played = WinMM::testing::ReturnedBufferCount(false, 0);
    for (int k = 0; k < 20000 && WinMM::testing::ReturnedBufferCount(false, 0) < played + 6; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const size_t wanted = (96000 + 2 * size_t(frames)) * 4;
    mixer->StopPlay();
    mixer->EndPlay();
    mixer->SetAudioRenderable(nullptr);
    mixer.Reset();
    h->ReleaseDriver();

    const auto bytes = ReadFile("tone.raw");
    ASSERT_GE(bytes.size(), wanted);
    const auto* s = reinterpret_cast<const int16_t*>(bytes.data());
    const size_t total = bytes.size() / 4;
    size_t first = 0, last = 0;
    bool any = false;
    for (size_t f = 0; f < total; ++f)
        if (s[2 * f] != 0 || s[2 * f + 1] != 0) {
            if (!any)
                first = f;
            any = true;
            last = f;
        }
    ASSERT_TRUE(any);
    EXPECT_NEAR(double(last - first + 1), 96000.0, double(frames)) << "frames of tone";

    const std::string command = "sox -t raw -r 48000 -e signed -b 16 -c 2 " + root + "/tone.raw -n trim " +
                                std::to_string(first + 4800) + "s 48000s remix 1 stat 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256];
    double rms = 0, frequency = 0;
    while (fgets(line, sizeof(line), p)) {
        std::string l = line;
        if (l.rfind("RMS     amplitude:", 0) == 0)
            rms = std::stod(l.substr(l.find(':') + 1));
        if (l.rfind("Rough   frequency:", 0) == 0)
            frequency = std::stod(l.substr(l.find(':') + 1));
    }
    pclose(p);
    const double clipRms = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(20.0 * std::log10(rms / clipRms), 0.0, 0.1) << "RMS " << rms;
    EXPECT_NEAR(frequency, 1000.0, 10.0);
}

} // namespace
} // namespace aow_test
