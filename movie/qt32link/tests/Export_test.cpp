// The export and codec operations against the scripted server, each case in
// a child process of its own: one table of (what the server does -> what the
// caller gets), and the requests as they reach the server.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "KLX/KLX.h"
#include "LinkFixture.h"
#include "Win32/Foreground.h"
#include "qt32link/QT32DataStructuresJSONSupport.h"
#include "qt32link/QT32Link.h"
#include "qt32link/QT32LinkTesting.h"

namespace {

using namespace QT32Link;
namespace lt = QT32Link::testing;
using zereviz::utility::Guid;
using zereviz::utility::UTF16to8;

Guid G(uint32_t n) { return Guid(n, 0, 0, {}); }
std::string GText(uint32_t n) { return "\"" + G(n).AsStdString() + "\""; }

std::string Value(const std::string& json) { return "{\"kind\":\"value\",\"value\":" + json + "}"; }
const std::string kError = "{\"kind\":\"error\"}";
const std::string kHold = "{\"kind\":\"hold\"}";
const uint32_t kRpza = 0x72707A61, kJpeg = 0x6A706567, kLpcm = 0x6C70636D;

std::map<std::string, std::string> Present(const std::map<std::string, std::string>& more = {})
{
    std::map<std::string, std::string> s = {
        {"IsQuicktimePresent", Value("true")},
        {"GetQuicktimeExportVideoCodecs", Value("[{\"inCodecData.subType\":" + std::to_string(kRpza) +
                                                ",\"inCodecData.name\":\"Video\"},"
                                                "{\"inCodecData.subType\":" +
                                                std::to_string(kJpeg) +
                                                ",\"inCodecData.name\":\"Photo\"},"
                                                "{\"inCodecData.subType\":" +
                                                std::to_string(kLpcm) + ",\"inCodecData.name\":\"video lpcm\"}]")},
        {"GetQuicktimeExportAudioCodecs", Value("[{\"inAudioCodecData.codecID\":" + std::to_string(kLpcm) +
                                                ",\"inAudioCodecData.codecName\":\"PCM\"}]")},
        {"GetQTServerProcessID", Value("4242")}};
    for (auto& [k, v] : more)
        s[k] = v;
    return s;
}

std::string FrameReport(uint32_t exporter, uint32_t frame, int number, int code)
{
    return "{\"inFrameReceivedData.mExporterInstanceID\":" + GText(exporter) +
           ",\"inFrameReceivedData.mPublishedFrameIdentifier\":" + GText(frame) +
           ",\"inFrameReceivedData.mFrameNumber\":" + std::to_string(number) +
           ",\"inFrameReceivedData.mExporterResultCode\":" + std::to_string(code) + "}";
}

class Export : public LinkFixture {};

struct Case {
    const char* scenario;
    std::map<std::string, std::string> script; // empty: no server at all
    std::string expected;
};

TEST_F(Export, OperationsAgainstTheScriptedServer)
{
    const Case cases[] = {
        {"presence", {}, "present 0\n"},
        {"presence", {{"IsQuicktimePresent", kError}}, "present 0\n"},
        {"presence", {{"IsQuicktimePresent", Value("false")}}, "present 0\n"},
        {"presence", Present(), "present 1\n"},
        {"rpza", Present({{"GetQuicktimeCodecName", Value("\"Road Pizza\"")}}),
         "cached-before 0\nname Road Pizza\ncached Road Pizza\nagain Road Pizza\n"},
        {"shared-code", Present(), "name PCM\n"},
        {"no-connection",
         {},
         "name mine\nempty mine\nstart 3\nconvert 1 0 0 0 2\nframes 0\npulse 0\ndialog 0 showing 0\n"},
        {"start-export", Present({{"StartExport", kError}}), "start 3\n"},
        {"start-export", Present({{"StartExport", Value("7")}}), "start 7\n"},
        {"convert", Present({{"ConvertQTAtomContainerSettingsToCodecSettings", kError}}), "convert 1 0 0 0 2\n"},
        {"convert",
         Present({{"ConvertQTAtomContainerSettingsToCodecSettings",
                   Value("{\"inConvertSettings.mInIsVideoCodec\":false,\"inConvertSettings.mInCodecFourCC\":5,"
                         "\"inConvertSettings.mOutConvertSettingsResultCode\":0}")}}),
         "convert 0 5 0 0 0\n"},
        {"frame", Present({{"CompressAndWriteFrame", kError}}), "frame 00000001 00000002 9 -1\n"},
        {"frame", Present({{"CompressAndWriteFrame", Value(FrameReport(1, 2, 9, 0))}}),
         "frame 00000001 00000002 9 0\n"},
        // A reply of the wrong kind completes as a failure would.
        {"frame", Present({{"CompressAndWriteFrame", Value("\"x\"")}}), "frame 00000001 00000002 9 -1\n"},
        {"frame", Present({{"CompressAndWriteFrame", Value("{\"inFrameReceivedData.mFrameNumber\":\"x\"}")}}),
         "frame 00000001 00000002 9 -1\n"},
        // Without "value" the report carries default identifiers and finds nothing.
        {"frame", Present({{"CompressAndWriteFrame", "{\"kind\":\"raw\",\"result\":{}}"}}), "frame none\n"},
        // Both requests are held until both are made, so the second meets the
        // first one's key still pending.
        {"two-frames-one-key",
         Present({{"CompressAndWriteFrame", "{\"kind\":\"hold\",\"value\":" + FrameReport(1, 2, 3, 0) + "}"}}),
         "first 1 3\nsecond 0\n"},
        {"unsent-then-sent", Present({{"CompressAndWriteFrame", Value(FrameReport(1, 2, 8, 0))}}),
         "before 0 0\nafter 1 0 8\n"},
        {"audio", Present({{"CompressAndWriteAudio", kError}}), "audio 00000001 00000003 100 50 -1\n"},
        {"audio", Present({{"CompressAndWriteAudio", Value("7")}}), "audio 00000001 00000003 100 50 -1\n"},
        {"audio",
         Present(
             {{"CompressAndWriteAudio",
               Value("{\"inAudioDataReceived.mExporterInstanceID\":" + GText(1) +
                     ",\"inAudioDataReceived.mPublishedAudioDataIdentifier\":" + GText(3) +
                     ",\"inAudioDataReceived.mStartingAudioSample\":100,"
                     "\"inAudioDataReceived.mNumAudioSamples\":40,\"inAudioDataReceived.mExporterResultCode\":0}")}}),
         "audio 00000001 00000003 100 40 0\n"},
        {"completed", Present({{"ExportCompleted", kError}}), "completed 00000001 -1\n"},
        {"completed", Present({{"ExportCompleted", Value("[]")}}), "completed 00000001 -1\n"},
        {"completed",
         Present({{"ExportCompleted", Value("{\"inExportCompletedData.mExporterInstanceID\":" + GText(1) +
                                            ",\"inExportCompletedData.mServerResultCode\":0}")}}),
         "completed 00000001 0\n"},
        {"pulse", Present({{"ExportServerProgressPulse", Value("42")}}), "pulse 0 42\n"},
        {"pulse", Present({{"ExportServerProgressPulse", kError}}), "pulse -1 0\n"},
        {"pulse", Present({{"ExportServerProgressPulse", Value("\"x\"")}}), "pulse -1 0\n"},
        {"dialog", Present({{"DisplayVideoCodecPrefsDialog", kError}}), "dialog 0 1 0 showing 0\n"},
        {"dialog", Present({{"DisplayVideoCodecPrefsDialog", Value("17")}}), "dialog 0 1 0 showing 0\n"},
        {"dialog",
         Present({{"DisplayVideoCodecPrefsDialog", Value("{\"inVideoCodecDialogData.mVideoCodecFourCC\":1785750887,"
                                                         "\"inVideoCodecDialogData.mWasCancelled\":false}")}}),
         "dialog 6a706567 0 0 showing 0\n"},
        {"foreground", Present({{"DisplayVideoCodecPrefsDialog", kHold}}),
         "idle-allowances 0\nshowing 1\nallowances 4242 4242\n"},
        {"destroy-pending", {}, "called 0\n"},
    };
    for (const Case& c : cases) {
        if (c.script.empty())
            UseServer("");
        else
            UseServer(QT32_TEST_SERVER);
        Script(c.script);
        std::filesystem::remove(dir + "/calls.log");
        std::string out;
        ASSERT_EQ(RunChild(c.scenario, out), 0) << c.scenario << "\n" << out;
        EXPECT_EQ(out, c.expected) << c.scenario << " " << (c.script.empty() ? "" : c.script.rbegin()->second);
        if (const uint32_t pid = RecordedServer())
            servers.push_back(pid);
    }
}

// The requests as the server receives them: methods, kinds and parameters.
TEST_F(Export, RequestsOnTheWire)
{
    Script(Present({{"GetQuicktimeCodecName", Value("\"n\"")}, {"DisplayVideoCodecPrefsDialog", kHold}}));
    std::string out;
    ASSERT_EQ(RunChild("wire", out), 0) << out;
    auto calls = Calls();
    ASSERT_GE(calls.size(), 4u);
    calls.erase(calls.begin(), calls.begin() + 4); // the start-up requests
    const std::string g1 = GText(1), g2 = GText(2);
    ASSERT_EQ(calls.size(), 12u) << out;
    EXPECT_EQ(calls[0], (std::pair<std::string, std::string>{"GetQuicktimeCodecName", "[-1]"}));
    EXPECT_EQ(calls[1].first, "DisplayVideoCodecPrefsDialog");
    EXPECT_EQ(calls[1].second.rfind("[{\"inVideoCodecDialogData.mVideoCodecFourCC\":1785750887", 0), 0u)
        << calls[1].second;
    EXPECT_EQ(calls[2].first, "ConvertQTAtomContainerSettingsToCodecSettings");
    EXPECT_NE(calls[2].second.find("\"inConvertSettings.mInCodecFourCC\":5"), std::string::npos);
    EXPECT_EQ(calls[3], (std::pair<std::string, std::string>{"SetQTFlushIterval", "[-3]"}));
    EXPECT_EQ(calls[4], (std::pair<std::string, std::string>{"BringVideoCodecDialogToForeground", "[]"}));
    EXPECT_EQ(calls[5].first, "StartExport");
    EXPECT_EQ(calls[5].second.rfind("[" + g1 + ",{", 0), 0u) << calls[5].second;
    EXPECT_NE(calls[5].second.find("/tmp/x.mov"), std::string::npos);
    EXPECT_EQ(calls[6], (std::pair<std::string, std::string>{"CompressAndWriteFrame",
                                                             "[" + g1 + "," + g2 + ",4294967295,6,true]"}));
    EXPECT_EQ(calls[7], (std::pair<std::string, std::string>{"CompressAndWriteAudio",
                                                             "[" + g1 + "," + g2 + ",18446744073709551615,2]"}));
    EXPECT_EQ(calls[8], (std::pair<std::string, std::string>{"ExportServerProgressPulse", "[" + g1 + "]"}));
    EXPECT_EQ(calls[9], (std::pair<std::string, std::string>{"ExportServerShouldCancel", "[" + g1 + "]"}));
    EXPECT_EQ(calls[10], (std::pair<std::string, std::string>{"ExportCompleted", "[" + g1 + ",-8]"}));
    EXPECT_EQ(calls[11].first, "QT32Test.ReleaseHeld");
}

// --- the child side ---

// Every reply sent before returns has been handled once this returns: one
// session, answered and handled in order.
void Flush(IQT32Link* c) { lt::SynchronousCall(c, "QT32Test.Echo", qelmarshal::MakeArray()); }

std::string Hex8(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

std::string FrameLine(const ExportFrameReceivedData& d)
{
    return Hex8(d.mExporterInstanceID.data1) + " " + Hex8(d.mPublishedFrameIdentifier.data1) + " " +
           std::to_string(d.mFrameNumber) + " " + std::to_string(d.mExporterResultCode);
}

std::string ConvertLine(const QT32ConvertCodecSettingsData& s)
{
    return "convert " + std::to_string(s.mInIsVideoCodec) + " " + std::to_string(s.mInCodecFourCC) + " " +
           std::to_string(s.mInQTAtomContainer.size()) + " " + std::to_string(s.mOutCodecSettings.size()) + " " +
           std::to_string(s.mOutConvertSettingsResultCode);
}

QT32ConvertCodecSettingsData SomeSettings()
{
    return QT32ConvertCodecSettingsData{false, 5, Kvx::BinaryData(std::vector<uint8_t>{1, 2}),
                                        Kvx::BinaryData(std::vector<uint8_t>{3}), 9};
}

const ChildScenarios presence("presence",
                              [] { ChildWrite("present " + std::to_string(Create()->IsQuicktimePresent())); });

const ChildScenarios rpza("rpza", [] {
    KLX::SetApplicationType(1);
    auto c = Create();
    ChildWrite("cached-before " + std::to_string(!lt::CachedCodecName(c.Get(), int32_t(kRpza)).empty()));
    UTF16String name;
    c->GetQuicktimeCodecName(int32_t(kRpza), name);
    ChildWrite("name " + UTF16to8(name));
    ChildWrite("cached " + UTF16to8(lt::CachedCodecName(c.Get(), int32_t(kRpza))));
    UTF16String again = u"other";
    c->GetQuicktimeCodecName(int32_t(kRpza), again);
    ChildWrite("again " + UTF16to8(again));
});

const ChildScenarios sharedCode("shared-code", [] {
    auto c = Create();
    UTF16String name;
    c->GetQuicktimeCodecName(int32_t(kLpcm), name);
    ChildWrite("name " + UTF16to8(name));
});

const ChildScenarios noConnection("no-connection", [] {
    auto c = Create();
    UTF16String name = u"mine";
    c->GetQuicktimeCodecName(77, name);
    ChildWrite("name " + UTF16to8(name));
    UTF16String empty;
    c->GetQuicktimeCodecName(77, empty);
    ChildWrite("empty " + UTF16to8(empty));
    ChildWrite("start " + std::to_string(c->StartExport(G(1), StartExportData())));
    QT32ConvertCodecSettingsData s = SomeSettings();
    c->ConvertQTAtomContainerSettingsToCodecSettings(s);
    ChildWrite(ConvertLine(s));
    std::atomic<int> calls{0};
    c->CompressAndWriteFrame(G(1), G(2), 1, 0, false, [&](ExportFrameReceivedData) { ++calls; });
    ChildWrite("frames " + std::to_string(calls.load()));
    c->ExportServerProgressPulse(G(1), [&](int32_t, uint32_t) { ++calls; });
    ChildWrite("pulse " + std::to_string(calls.load()));
    c->DisplayVideoCodecPrefsDialog(QT32VideoCodecDialogData(), [&](const QT32VideoCodecDialogData&) { ++calls; });
    ChildWrite("dialog " + std::to_string(calls.load()) + " showing " +
               std::to_string(lt::CodecDialogShowing(c.Get())));
});

const ChildScenarios startExport("start-export", [] {
    ChildWrite("start " + std::to_string(Create()->StartExport(G(1), StartExportData())));
});

const ChildScenarios convert("convert", [] {
    QT32ConvertCodecSettingsData s = SomeSettings();
    Create()->ConvertQTAtomContainerSettingsToCodecSettings(s);
    ChildWrite(ConvertLine(s));
});

const ChildScenarios frame("frame", [] {
    auto c = Create();
    std::string line = "frame none";
    int calls = 0;
    c->CompressAndWriteFrame(G(1), G(2), 9, 0, false, [&](ExportFrameReceivedData d) {
        line = "frame " + FrameLine(d);
        ++calls;
    });
    Flush(c.Get());
    EXPECT_LE(calls, 1);
    ChildWrite(line);
});

const ChildScenarios twoFrames("two-frames-one-key", [] {
    auto c = Create();
    int first = 0, second = 0, number = -1;
    c->CompressAndWriteFrame(G(1), G(2), 3, 0, false, [&](ExportFrameReceivedData d) {
        ++first;
        number = d.mFrameNumber;
    });
    c->CompressAndWriteFrame(G(1), G(2), 4, 0, false, [&](ExportFrameReceivedData) { ++second; });
    lt::SynchronousCall(c.Get(), "QT32Test.ReleaseHeld", qelmarshal::MakeArray());
    Flush(c.Get());
    ChildWrite("first " + std::to_string(first) + " " + std::to_string(number));
    ChildWrite("second " + std::to_string(second));
});

const ChildScenarios unsentThenSent("unsent-then-sent", [] {
    // No server at first: the registration stays without a call.
    const std::string link = std::string(std::getenv("QT32LINK_TEST_DIR")) + "/app/Tollan QT32 Service.exe";
    const std::string target = std::filesystem::read_symlink(link);
    std::filesystem::remove(link);
    auto c = Create();
    int first = 0, second = 0, number = -1;
    c->CompressAndWriteFrame(G(1), G(2), 5, 0, false, [&](ExportFrameReceivedData d) {
        ++first;
        number = d.mFrameNumber;
    });
    ChildWrite("before " + std::to_string(first) + " " + std::to_string(second));
    std::filesystem::create_symlink(target, link);
    auto manager = CreateServerManagerInstance();
    ASSERT_EQ(manager->Connect(), 0);
    c->CompressAndWriteFrame(G(1), G(2), 8, 0, false, [&](ExportFrameReceivedData) { ++second; });
    Flush(c.Get());
    ChildWrite("after " + std::to_string(first) + " " + std::to_string(second) + " " + std::to_string(number));
    manager->Disconnect();
});

const ChildScenarios audio("audio", [] {
    auto c = Create();
    std::string line = "audio none";
    c->CompressAndWriteAudio(G(1), G(3), 100, 50, [&](ExportAudioDataReceived d) {
        line = "audio " + Hex8(d.mExporterInstanceID.data1) + " " + Hex8(d.mPublishedAudioDataIdentifier.data1) + " " +
               std::to_string(d.mStartingAudioSample) + " " + std::to_string(d.mNumAudioSamples) + " " +
               std::to_string(d.mExporterResultCode);
    });
    Flush(c.Get());
    ChildWrite(line);
});

const ChildScenarios completed("completed", [] {
    auto c = Create();
    std::string line = "completed none";
    c->ExportCompleted(G(1), 0, [&](ExportCompletedData d) {
        line = "completed " + Hex8(d.mExporterInstanceID.data1) + " " + std::to_string(d.mServerResultCode);
    });
    Flush(c.Get());
    ChildWrite(line);
});

const ChildScenarios pulse("pulse", [] {
    auto c = Create();
    std::string line = "pulse none";
    c->ExportServerProgressPulse(
        G(1), [&](int32_t r, uint32_t v) { line = "pulse " + std::to_string(r) + " " + std::to_string(v); });
    Flush(c.Get());
    ChildWrite(line);
});

const ChildScenarios dialog("dialog", [] {
    auto c = Create();
    std::string line = "dialog none";
    int calls = 0;
    c->DisplayVideoCodecPrefsDialog(QT32VideoCodecDialogData{1, false, Kvx::BinaryData(std::vector<uint8_t>{1})},
                                    [&](const QT32VideoCodecDialogData& d) {
                                        ++calls;
                                        line = "dialog " +
                                               (d.mVideoCodecFourCC ? Hex8(uint32_t(d.mVideoCodecFourCC)) : "0") + " " +
                                               std::to_string(d.mWasCancelled) + " " +
                                               std::to_string(d.mVideoCodecPrivateData.size());
                                    });
    Flush(c.Get());
    EXPECT_EQ(calls, 1);
    ChildWrite(line + " showing " + std::to_string(lt::CodecDialogShowing(c.Get())));
});

const ChildScenarios foreground("foreground", [] {
    auto c = Create();
    // No dialog pending: nothing is sent, no permission given.
    c->BringVideoCodecDialogToForeground();
    ChildWrite("idle-allowances " + std::to_string(Win32::testing::ForegroundAllowances().size()));
    c->DisplayVideoCodecPrefsDialog(QT32VideoCodecDialogData(), [](const QT32VideoCodecDialogData&) {});
    ChildWrite("showing " + std::to_string(lt::CodecDialogShowing(c.Get())));
    c->BringVideoCodecDialogToForeground();
    std::string line = "allowances";
    for (uint32_t pid : Win32::testing::ForegroundAllowances())
        line += " " + std::to_string(pid);
    ChildWrite(line);
    lt::SynchronousCall(c.Get(), "QT32Test.ReleaseHeld", qelmarshal::MakeArray());
});

const ChildScenarios destroyPending("destroy-pending", [] {
    auto called = std::make_shared<std::atomic<int>>(0);
    {
        auto c = Create();
        for (uint32_t i = 0; i < 3; ++i)
            c->CompressAndWriteFrame(G(1), G(10 + i), i, 0, false, [called](ExportFrameReceivedData) { ++*called; });
        c->ExportCompleted(G(1), 0, [called](ExportCompletedData) { ++*called; });
    }
    EXPECT_EQ(lt::ClientReferenceCount(), -10000000);
    ChildWrite("called " + std::to_string(called->load()));
});

const ChildScenarios wire("wire", [] {
    auto c = Create();
    UTF16String name;
    c->GetQuicktimeCodecName(-1, name);
    c->DisplayVideoCodecPrefsDialog(QT32VideoCodecDialogData{int32_t(kJpeg), false, Kvx::BinaryData()},
                                    [](const QT32VideoCodecDialogData&) {});
    QT32ConvertCodecSettingsData s = SomeSettings();
    c->ConvertQTAtomContainerSettingsToCodecSettings(s);
    c->SetQTFlushIterval(-3);
    // The dialog is held by the server, so it is pending.
    c->BringVideoCodecDialogToForeground();
    StartExportData start;
    start.mFilePath = u"/tmp/x.mov";
    c->StartExport(G(1), start);
    c->CompressAndWriteFrame(G(1), G(2), 0xFFFFFFFFu, 6, true, [](ExportFrameReceivedData) {});
    c->CompressAndWriteAudio(G(1), G(2), ~uint64_t(0), 2, [](ExportAudioDataReceived) {});
    c->ExportServerProgressPulse(G(1), [](int32_t, uint32_t) {});
    c->ExportServerShouldCancel(G(1));
    c->ExportCompleted(G(1), -8, [](ExportCompletedData) {});
    lt::SynchronousCall(c.Get(), "QT32Test.ReleaseHeld", qelmarshal::MakeArray());
});

} // namespace
