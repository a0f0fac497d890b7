// The process-wide client against the scripted server, each case in a child
// process of its own (the presence state lives as long as the process): the
// start-up requests and their replies, concurrent and repeated creation,
// the absent state, failing replies, the calling pattern's kinds, and
// records crossing a real session.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include "FrameKit/FrameKit.h"
#include "KLX/KLX.h"
#include "LinkFixture.h"
#include "QDR/Exceptions.h"
#include "Win32/Process.h"
#include "Win32/RuntimeFolder.h"
#include "hotlink/Hotlink.h"
#include "qt32link/QT32DataStructuresJSONSupport.h"
#include "qt32link/QT32Link.h"
#include "qt32link/QT32LinkTesting.h"

namespace {

using namespace QT32Link;
namespace lt = QT32Link::testing;

// The cast to unsigned makes negative codes print as their bit pattern: -1 gives "ffffffff".
// Leading zeros are not written.
std::string Hex(int32_t v)
{
    std::ostringstream s;
    s << std::hex << uint32_t(v);
    return s.str();
}

// A video codec record as the server writes it.
std::string VideoCodec(uint32_t subType, const std::string& name)
{
    // The code goes out in decimal, so kJpeg is written as 1785750887. The name is pasted in
    // unescaped and must hold no quote or backslash.
    return "{\"inCodecData.subType\":" + std::to_string(subType) + ",\"inCodecData.name\":\"" + name +
           "\",\"inCodecData.videoDepthsArray\":[24,32],\"inCodecData.fixedFrameRates\":[],"
           "\"inCodecData.fixedPARs\":[{\"numerator\":1,\"denominator\":1}]}";
}
std::string AudioCodec(uint32_t id, const std::string& name)
{
    return "{\"inAudioCodecData.codecID\":" + std::to_string(id) + ",\"inAudioCodecData.codecName\":\"" + name + "\"}";
}
// Wraps text that must already be valid JSON: Value("true") gives {"kind":"value","value":true}. A
// string therefore brings its own quotes, as in Value("\"x\"").
std::string Value(const std::string& json) { return "{\"kind\":\"value\",\"value\":" + json + "}"; }

// Each constant packs four ASCII characters with the first in the highest byte: 0x72, 0x70, 0x7A,
// 0x61 is 'rpza'. The PNG code ends in 0x20, a space that fills the fourth byte.
const uint32_t kJpeg = 0x6A706567, kRpza = 0x72707A61, kPng = 0x706E6720, kLpcm = 0x6C70636D;

// Maps each method name to its scripted reply. kLpcm stands in both lists under different names,
// so a test can tell which name the client keeps. The video codecs are not in numeric order, which
// shows up any sorting. It returns a copy, so a test can add entries of its own.
std::map<std::string, std::string> PresentScript()
{
    return {{"IsQuicktimePresent", Value("true")},
            {"GetQuicktimeExportVideoCodecs",
             Value("[" + VideoCodec(kPng, "PNG") + "," + VideoCodec(kRpza, "Video") + "," + VideoCodec(kJpeg, "JPEG") +
                   "," + VideoCodec(kLpcm, "not audio") + "]")},
            {"GetQuicktimeExportAudioCodecs", Value("[" + AudioCodec(kLpcm, "Linear PCM") + "]")},
            {"GetQTServerProcessID", Value("4242")}};
}

// Client holds the tests that script a server and start a child; LinkChild holds the single test
// that runs inside that child.
class Client : public LinkFixture {};
class LinkChild : public LinkFixture {};

// Start-up: the four requests in order, with empty parameters; the lists as
// received (the audio name wins for a shared code) and the server's ID.
TEST_F(Client, CreateRunsTheStartupRequests)
{
    Script(PresentScript());
    std::string out;
    ASSERT_EQ(RunChild("startup", out), 0) << out;
    EXPECT_EQ(out, "presence 1\nvideo " + Hex(kPng) + " " + Hex(kRpza) + " " + Hex(kJpeg) + " " + Hex(kLpcm) +
                       "\naudio " + Hex(kLpcm) + "\npid 4242\nname Linear PCM\n");
    const std::vector<std::pair<std::string, std::string>> expected = {{"IsQuicktimePresent", "[]"},
                                                                       {"GetQuicktimeExportVideoCodecs", "[]"},
                                                                       {"GetQuicktimeExportAudioCodecs", "[]"},
                                                                       {"GetQTServerProcessID", "[]"}};
    // The whole list is compared, so an extra, missing or reordered request fails as well.
    EXPECT_EQ(Calls(), expected);
}

// Application type 1 drops 'rpza' and keeps the server's order.
TEST_F(Client, ApplicationTypeOneDropsRpza)
{
    Script(PresentScript());
    std::string out;
    ASSERT_EQ(RunChild("startup-app1", out), 0) << out;
    // The script sends PNG, rpza, JPEG and LPCM; only the second entry goes and the others keep
    // their places.
    EXPECT_EQ(out, "video " + Hex(kPng) + " " + Hex(kJpeg) + " " + Hex(kLpcm) + "\n");
}

// Two threads creating at once get one client that connected once.
TEST_F(Client, ConcurrentCreateConnectsOnce)
{
    Script(PresentScript());
    std::string out;
    ASSERT_EQ(RunChild("two-threads", out), 0) << out;
    EXPECT_EQ(out, "same 1\nrequests 1\n");
    // Four is one full start-up. A second client starting up by itself would add at least three
    // more, since only the presence request is skipped once the state is known.
    EXPECT_EQ(Methods().size(), 4u);
}

// A client made again after the last release connects again, without
// "IsQuicktimePresent" once the state is known.
TEST_F(Client, CreateAfterTheLastReleaseConnectsAgain)
{
    Script(PresentScript());
    std::string out;
    ASSERT_EQ(RunChild("recreate", out), 0) << out;
    // "requests 2" counts connection requests to the linking service, not RPC calls; the seven RPC
    // calls are checked below.
    EXPECT_EQ(out, "resting 1\nrequests 2\npid 4242\n");
    EXPECT_EQ(Methods(), (std::vector<std::string>{"IsQuicktimePresent", "GetQuicktimeExportVideoCodecs",
                                                   "GetQuicktimeExportAudioCodecs", "GetQTServerProcessID",
                                                   "GetQuicktimeExportVideoCodecs", "GetQuicktimeExportAudioCodecs",
                                                   "GetQTServerProcessID"}));
}

// With the state absent a new client sends nothing, and its end leaves the
// manager's count alone since it never connected.
TEST_F(Client, AbsentStateSendsNothing)
{
    Script({{"IsQuicktimePresent", Value("false")}});
    std::string out;
    ASSERT_EQ(RunChild("absent", out), 0) << out;
    // Presence is 0 while unknown, 1 for present and 2 for absent. "count" is read while the
    // second client lives and "after" once it has gone, so both the start and the end of an
    // unconnected client are covered.
    EXPECT_EQ(out, "presence 2\nfirst-lists 0 0\npresent 0\ncount 0\nafter 0\n");
    EXPECT_EQ(Methods(), std::vector<std::string>{"IsQuicktimePresent"});
}

// Failing start-up replies (an error, a reply of the wrong kinds) leave
// their state unchanged, and Create returns.
TEST_F(Client, FailingStartupRepliesLeaveTheirState)
{
    struct Case {
        std::map<std::string, std::string> script;
        std::string expected;
    };
    // The first two cases fail the presence request itself, once with an error and once with the
    // number 1 where a boolean is needed. In the third, the audio list holds one good entry and a
    // 7, and the expected size of 0 shows that the whole list is refused, not just the bad entry.
    // The last mixes a raw reply, a closing one and a request with no scripted reply.
    const Case cases[] = {
        {{{"IsQuicktimePresent", "{\"kind\":\"error\"}"}}, "presence 0\nlists 0 0\npid 0\n"},
        {{{"IsQuicktimePresent", Value("1")}}, "presence 0\nlists 0 0\npid 0\n"},
        {{{"IsQuicktimePresent", Value("true")},
          {"GetQuicktimeExportVideoCodecs", Value("5")},
          {"GetQuicktimeExportAudioCodecs", Value("[" + AudioCodec(1, "a") + ",7]")},
          {"GetQTServerProcessID", Value("\"x\"")}},
         "presence 1\nlists 0 0\npid 0\n"},
        {{{"IsQuicktimePresent", Value("true")},
          {"GetQuicktimeExportVideoCodecs", "{\"kind\":\"raw\",\"result\":[1]}"},
          {"GetQuicktimeExportAudioCodecs", "{\"kind\":\"close\"}"}},
         "presence 1\nlists 0 0\npid 0\n"},
    };
    for (const Case& c : cases) {
        Script(c.script);
        std::string out;
        ASSERT_EQ(RunChild("state", out), 0) << out;
        EXPECT_EQ(out, c.expected);
        // Each pass may leave a server of its own, so its ID is noted before the next pass; 0
        // means none was recorded.
        if (const uint32_t pid = RecordedServer())
            servers.push_back(pid);
    }
}

// The calling pattern's kinds reach the server; an asynchronous request
// whose error handler runs hands on its failure; a synchronous one whose
// reply has the wrong kinds keeps its default.
TEST_F(Client, CallingPatternKinds)
{
    auto script = PresentScript();
    // A held request gets no reply until "QT32Test.ReleaseHeld" is called, and then its handler is
    // told of a failure, hence "held 0" below.
    script["Held"] = "{\"kind\":\"hold\"}";
    script["Note"] = Value("0");
    Script(script);
    std::string out;
    ASSERT_EQ(RunChild("kinds", out), 0) << out;
    EXPECT_EQ(out, "sync 1 [7]\nasync 1\nheld 0\nunknown 0\n");
    auto calls = Calls();
    // Stops the test before the indexing below can run past the end. Calls 0 to 3 are the start-up
    // requests, so the scenario's own calls begin at 4.
    ASSERT_GE(calls.size(), 9u);
    EXPECT_EQ(calls[4], (std::pair<std::string, std::string>{"QT32Test.Echo", "[7]"}));
    EXPECT_EQ(calls[5].first, "Note");
    EXPECT_EQ(calls[6].first, "Forget");
}

// A request still in flight keeps the client after its caller's last
// release, until its handler has run.
TEST_F(Client, RequestInFlightKeepsTheClient)
{
    auto script = PresentScript();
    script["Held"] = "{\"kind\":\"hold\"}";
    Script(script);
    std::string out;
    ASSERT_EQ(RunChild("inflight", out), 0) << out;
    // "alive 1" is the reference count after the caller has let go: the one left belongs to the
    // request. "completed 0" is the held request ending without a reply.
    EXPECT_EQ(out, "alive 1\nsame 1\ncompleted 0\nresting 1\n");
    EXPECT_EQ(Methods().size(), 6u); // start-up once, "Held", "QT32Test.ReleaseHeld"
}

// QueryInterface of the client for its IDs, as a table.
TEST_F(Client, ClientQueryInterfaceTable)
{
    Script(PresentScript());
    std::string out;
    ASSERT_EQ(RunChild("query", out), 0) << out;
    // The client's two IDs and the base interface are found; the service manager's two IDs are
    // refused.
    EXPECT_EQ(out, "1 1 1 0 0\n");
}

// Every record crosses a real session to the echo method and back unchanged.
TEST_F(Client, RecordsCrossARealSessionUnchanged)
{
    Script(PresentScript());
    std::string out;
    ASSERT_EQ(RunChild("echo", out), 0) << out;
    EXPECT_EQ(out, "echoed\n");
}

// Against the movie server itself: the start-up requests answered from its
// encoder table, and its setting that says the framework is absent.
TEST_F(Client, MovieServerAnswersTheStartupRequests)
{
    // Uses the real server binary, so there is no script and the expected codes below are that
    // server's own tables.
    UseServer(QT32_MOVIE_SERVER);
    // The server is still there to be read after the child has ended, however
    // long that end takes (the test ends the server itself).
    ::setenv("QVT_MOVIE_SERVER_IDLE_MS", "120000", 1);
    std::string out;
    ASSERT_EQ(RunChild("startup", out), 0) << out;
    // Read from the link record after the child has ended, then compared with the ID the child was
    // given over RPC. A value of 0 would mean that no record was found.
    const uint32_t server = RecordedServer();
    ASSERT_NE(server, 0u);
    EXPECT_EQ(out, "presence 1\nvideo 6a706567 706e6720 72707a61 72617720 61766331 6d703476\n"
                   "audio 6c70636d 736f7774 74776f73 61616320 616c6163\npid " +
                       std::to_string(server) + "\nname Linear PCM\n");
    servers.push_back(server);
    Win32::EndProcess(server);
    // The record still names the server just ended. With it gone, the next child has to start a
    // new server, which can then see the setting made below.
    std::filesystem::remove(hotlink::RecordPathForName(u"Tollan Reelmill Tyr5 QT32Service"));
    ::setenv("QVT_MOVIE_SERVER_ABSENT", "1", 1);
    ASSERT_EQ(RunChild("state", out), 0) << out;
    ::unsetenv("QVT_MOVIE_SERVER_ABSENT");
    // Presence 2 here comes from the real server's own answer, the same state the scripted "false"
    // gives in AbsentStateSendsNothing.
    EXPECT_EQ(out, "presence 2\nlists 0 0\npid 0\n");
}

// --- the child side ---

Variant Echo(IQT32Link* client, const Variant& v)
{
    // The echo method returns its whole parameter array as the value: a parameter list of [7]
    // comes back as [7]. So the variant is wrapped in a one-element array here and taken out of
    // element 0 at the end.
    Variant params = qelmarshal::MakeArray();
    qelmarshal::AppendToArray(params, v);
    auto [ok, reply] = lt::SynchronousCall(client, "QT32Test.Echo", params);
    // The expectation records the failure without leaving the function; the empty variant returned
    // next gives the caller something to compare instead of a reply that never came.
    EXPECT_TRUE(ok);
    if (!ok)
        return Variant();
    return AsArray(qelmarshal::GetVariantInObject(reply, "value")).at(0);
}

// For records the client can write. The variant is compared with its echo as JSON text, which
// covers types that have no reader. With readable set, the echo is also read back and compared
// with the original record.
template <class R>
void EchoWritable(IQT32Link* client, const R& r, bool readable)
{
    const Variant written = MakeRecordVariant(r);
    const Variant back = Echo(client, written);
    std::string a, b;
    ASSERT_TRUE(qelmarshal::ToJson(written, a));
    ASSERT_TRUE(qelmarshal::ToJson(back, b));
    EXPECT_EQ(a, b) << typeid(R).name();
    // The flag alone would not be enough: the body must not be compiled for a type without a
    // ReadRecord overload, so the requires test removes it at compile time.
    if constexpr (requires(const Object& m, R& x) { ReadRecord(m, x); }) {
        if (readable) {
            EXPECT_EQ(VariantToRecord<R>(back), r) << typeid(R).name();
        }
    }
}

// For records the client reads. It starts from JSON text, reads it once directly and once after
// the round trip, and expects the same record from both.
template <class R>
void EchoReadable(IQT32Link* client, const std::string& json)
{
    Variant tree;
    ASSERT_TRUE(qelmarshal::FromJson(json, tree)) << json;
    const R expected = VariantToRecord<R>(tree);
    EXPECT_EQ(VariantToRecord<R>(Echo(client, tree)), expected) << typeid(R).name();
    // If the reader matched no key, both sides would be default records and compare equal, so the
    // expected record must also differ from a default one.
    EXPECT_NE(expected, R()) << typeid(R).name();
}

void RunEcho(IQT32Link* c)
{
    // One identifier serves every record below that needs one; only its survival matters, not its
    // value.
    const auto guid = zereviz::utility::Guid::CreateUnique();
    // The code has its top bit set, so as a signed number it is negative (-2141101469) and must
    // keep its sign. The bytes include 0 and 255, which would not survive handling as plain text.
    QT32VideoCodecDialogData dialog{int32_t(0x80616263u), false, Kvx::BinaryData(std::vector<uint8_t>{1, 2, 0, 255})};
    EchoWritable(c, dialog, true);
    QT32ConvertCodecSettingsData convert{false, 0x6A706567, Kvx::BinaryData(std::vector<uint8_t>{9}),
                                         Kvx::BinaryData(std::vector<uint8_t>{8, 7}), -4};
    EchoWritable(c, convert, true);
    // The name contains a backslash and a quote, which have to be escaped in JSON and restored.
    ExportMarkerData marker{1, 2, u"n\\a\"me", u"c", u"ch", u"h", u"t", 3, -4};
    EchoWritable(c, marker, false);
    StartExportData start;
    start.mFilePath = u"/tmp/out \u00e9.mov";
    // The largest unsigned 64-bit value, 18446744073709551615. It fits neither a signed 64-bit
    // integer nor, exactly, a double, so a detour through either would show.
    start.mFrameKitRate = 0xFFFFFFFFFFFFFFFFull;
    start.mMaxBitrate = 2.5;
    start.mVideoCodecPrefsData = Kvx::BinaryData(std::vector<uint8_t>{3, 4});
    // Two copies of the marker put a list of records inside a record.
    start.mExportMarkers = {marker, marker};
    EchoWritable(c, start, false);
    EchoWritable(c, TrimMovieParams{1, 2, 600, 20, u"/a.mov", u"/b.mov"}, false);
    // 0x80000001 is 2147483649, just past the signed 32-bit maximum of 2147483647; read as signed
    // it would turn negative.
    QTCompDesc desc{0x80000001u, 2, 3, 4, 0xFFFFFFFFu};
    EchoWritable(c, desc, true);
    QTVOutOperationResult op{-1, u"app", 5};
    EchoWritable(c, op, true);
    // Nests two records already checked on their own above, so a failure only here points to the
    // nesting.
    EchoWritable(c, QTVOutUseComponentData{desc, 4, 5, u"me", op}, true);

    // The quotes make the identifier a JSON string that can be pasted into the texts below.
    const std::string g = "\"" + guid.AsStdString() + "\"";
    EchoReadable<ExportFrameReceivedData>(
        c, "{\"inFrameReceivedData.mExporterInstanceID\":" + g + ",\"inFrameReceivedData.mPublishedFrameIdentifier\":" +
               g + ",\"inFrameReceivedData.mFrameNumber\":9,\"inFrameReceivedData.mExporterResultCode\":-2}");
    EchoReadable<ExportAudioDataReceived>(
        c, "{\"inAudioDataReceived.mExporterInstanceID\":" + g +
               ",\"inAudioDataReceived.mStartingAudioSample\":18446744073709551615,"
               "\"inAudioDataReceived.mNumAudioSamples\":48000,\"inAudioDataReceived.mExporterResultCode\":0}");
    EchoReadable<ExportCompletedData>(c, "{\"inExportCompletedData.mExporterInstanceID\":" + g +
                                             ",\"inExportCompletedData.mServerResultCode\":7}");
    // The subtype is kJpeg in decimal. This text and others below leave out keys, as the scripted
    // codecs do, so reading must cope with partial records.
    EchoReadable<QT32VideoCodecData>(
        c, "{\"inCodecData.subType\":1785750887,\"inCodecData.name\":\"Photo - JPEG\",\"inCodecData.canDelta\":true,"
           "\"inCodecData.videoDepthsArray\":[24,32],\"inCodecData.fixedFieldType\":1,"
           "\"inCodecData.fixedFrameRates\":[{\"ticksperframe\":10160640000}],"
           "\"inCodecData.fixedPARs\":[{\"numerator\":10,\"denominator\":11}],\"inCodecData.maxWidth\":4096}");
    EchoReadable<QT32AudioCodecData>(
        c, "{\"inAudioCodecData.codecID\":1819304813,\"inAudioCodecData.codecName\":\"PCM\","
           "\"inAudioCodecData.audioChannelsArray\":[1,2,6],\"inAudioCodecData.supportedSampleRateMax\":192000.0}");
    EchoReadable<QTImportableFileExtensionItem>(c, "{\"inImportableFileExtensionItem.extension\":\"mov\","
                                                   "\"inImportableFileExtensionItem.description\":\"Movie\"}");
    // The audio duration of 9000000000 is beyond 32 bits, whose unsigned maximum is 4294967295.
    // The comment text carries a character outside ASCII.
    EchoReadable<OpenMovieFromFileResult>(
        c, "{\"MovieIdentifier\":" + g +
               ",\"ImporterSDKErrorResult\":3,\"MovieProperties\":{\"Video\":{\"Duration\":100,\"Width\":720,"
               "\"PAR\":{\"numerator\":10,\"denominator\":11},\"SupportedPixelFormats\":[{\"fourcc\":1650946657,"
               "\"properties\":{\"channelbitdepth\":1,\"compressedformat\":15}}]},\"Audio\":{\"Duration\":"
               "9000000000,\"SampleRate\":48000.0,\"ChannelLayout\":[1,2]},\"Timecode\":{\"HasTimecode\":true,"
               "\"OriginalTime\":\"01:00:00:00\",\"LogComment\":\"caf\u00e9\"}}}");
    EchoReadable<QTVOutDisplayModeInfo>(c, "{\"inQTVOutDisplayModeInfo.mWidth\":1920,"
                                           "\"inQTVOutDisplayModeInfo.mRefresh_Float\":59.94,"
                                           "\"inQTVOutDisplayModeInfo.mDisplayModeName\":\"1080i\"}");
    // Nests a description and a list of modes. The component type 2147483649 is the 0x80000001
    // used above, now arriving as JSON text.
    EchoReadable<QTVOutComponent>(
        c, "{\"inQTVOutComponent.mVOutComponentName\":\"Out\",\"inQTVOutComponent.mQTComponentDescription\":"
           "{\"inQTCompDesc.mQTComponentDesc_componentType\":2147483649},\"inQTVOutComponent.mDisplayModes\":"
           "[{\"inQTVOutDisplayModeInfo.mHeight\":1080}]}");
    EchoReadable<QTVGetActiveDisplayModeData>(
        c, "{\"inDisplayMode.mDisplayModeInfo\":{\"inQTVOutDisplayModeInfo.mWidth\":720},"
           "\"inDisplayMode.mOperationResult\":{\"inOperationResult.mQTResultCode\":-50}}");
}

// Each code is preceded by its space, so "video" + List(v) needs no separator and an empty list
// leaves just "video".
std::string List(const std::vector<int32_t>& codes)
{
    std::string s;
    for (int32_t c : codes)
        s += " " + Hex(c);
    return s;
}

// Every remote operation of a client without a server manager throws
// QDR::NullInterfaceException and sends nothing: no frame request filed,
// no codec name cached, and the out arguments as they were. The export
// operations register their completion before the check, so the frame's
// registration stays: a later request under its identifier calls it.
TEST_F(Client, OperationsWithoutAServerManagerThrow)
{
    auto script = PresentScript();
    // Holding the reply keeps the dialog pending, which the foreground call needs before it will
    // look for the manager.
    script["DisplayVideoCodecPrefsDialog"] = "{\"kind\":\"hold\"}";
    // Identifiers built from fixed numbers let this script, written in the parent, name the same
    // exporter (1) and frame (2) that the child builds for itself.
    const auto guid = [](uint32_t n) { return "\"" + zereviz::utility::Guid(n, 0, 0, {}).AsStdString() + "\""; };
    // The child asks for no frame 7, so that number reaching its completion can only have come
    // from this reply.
    script["CompressAndWriteFrame"] =
        Value("{\"inFrameReceivedData.mExporterInstanceID\":" + guid(1) +
              ",\"inFrameReceivedData.mPublishedFrameIdentifier\":" + guid(2) +
              ",\"inFrameReceivedData.mFrameNumber\":7,\"inFrameReceivedData.mExporterResultCode\":0}");
    Script(script);
    std::string out;
    ASSERT_EQ(RunChild("no-manager", out), 0) << out;
    // The names follow the order of the child's call table, with the foreground call last because
    // it is tried separately. A call that did not throw would be missing from the line.
    EXPECT_EQ(out, "threw GetQuicktimeCodecName DisplayVideoCodecPrefsDialog "
                   "ConvertQTAtomContainerSettingsToCodecSettings SetQTFlushIterval StartExport CompressAndWriteFrame "
                   "CompressAndWriteAudio ExportServerProgressPulse ExportServerShouldCancel ExportCompleted "
                   "OpenMovieFromFile CloseMovie QuietMovie UnquietMovie GetMovieVideo CancelMovieVideo GetMovieAudio "
                   "RestartMovieAudio TrimMovie GetQTVOutComponents QTVOutBeginUsingComponent "
                   "QTVOutGetActiveDisplayModeData QTVOutBeginBlitting QTVOutBlitFrame QTVOutEndBlitting "
                   "QTVOutEndUsingComponent QTGetImportableFileExtensions BringVideoCodecDialogToForeground\n"
                   "kept pending 0 name '' showing 0 use 3 components 1 extensions 1 blit 9\n"
                   "first frame completion 7\n");
    // Start-up requests and the "QT32Test." control calls are left out, so only the operations
    // under test remain.
    std::vector<std::string> sent;
    for (const std::string& m : Methods())
        if (m != "IsQuicktimePresent" && m != "GetQuicktimeExportVideoCodecs" && m != "GetQuicktimeExportAudioCodecs" &&
            m != "GetQTServerProcessID" && m.rfind("QT32Test.", 0) != 0)
            sent.push_back(m);
    // Only what the manager's return made possible: the held dialog that
    // reaches the foreground call, and the later frame request.
    EXPECT_EQ(sent, (std::vector<std::string>{"DisplayVideoCodecPrefsDialog", "CompressAndWriteFrame"}));
}

const ChildScenarios noManager("no-manager", [] {
    using Guid = zereviz::utility::Guid;
    auto c = Create();
    const Guid exporter(1, 0, 0, {}), frameID(2, 0, 0, {}), movie(3, 0, 0, {}), request(4, 0, 0, {});
    // Held by shared pointer because the completion is stored in the client and must be copyable,
    // which a promise is not. The future is taken now, before any call can complete it.
    auto firstFrame = std::make_shared<std::promise<uint32_t>>();
    std::future<uint32_t> firstFrameNumber = firstFrame->get_future();
    FK::VideoFrameRef made;
    FK::CreateVideoFrame(made, Kvx::kPixelFormat_BGRA_4444_8u, 4, 3, qelmediatypes::PixelAspectRatio(1, 1), true, true);
    const QDR::InterfaceRef<QDR::QDRUnknown> frame(made.Get());
    UTF16String name = u"mine";
    QTVOutUseComponentData use;
    // The 3 here, the single component, the single extension and the 9 in blit are marks: the
    // child prints them later, so a call that wrote its out argument before throwing would change
    // the line.
    use.mVOutOperationResult.mOperationResult = 3;
    std::vector<QTVOutComponent> components(1);
    std::vector<QTImportableFileExtensionItem> extensions(1);
    QTVOutOperationResult blit{9, u"keep", 8};
    QTVGetActiveDisplayModeData mode;
    // The table order is the order of the names after "threw". The functions capture by reference,
    // so they work on the locals above and show what each call did to them.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"GetQuicktimeCodecName", [&] { c->GetQuicktimeCodecName(0x31323334, name); }},
        {"DisplayVideoCodecPrefsDialog",
         [&] { c->DisplayVideoCodecPrefsDialog(QT32VideoCodecDialogData(), [](const QT32VideoCodecDialogData&) {}); }},
        {"ConvertQTAtomContainerSettingsToCodecSettings",
         [&] {
             QT32ConvertCodecSettingsData settings;
             c->ConvertQTAtomContainerSettingsToCodecSettings(settings);
         }},
        {"SetQTFlushIterval", [&] { c->SetQTFlushIterval(5); }},
        {"StartExport", [&] { c->StartExport(exporter, StartExportData()); }},
        {"CompressAndWriteFrame",
         [&] {
             c->CompressAndWriteFrame(exporter, frameID, 1, 0, false, [firstFrame](ExportFrameReceivedData d) {
                 firstFrame->set_value(d.mFrameNumber);
             });
         }},
        {"CompressAndWriteAudio",
         [&] { c->CompressAndWriteAudio(exporter, request, 0, 10, [](ExportAudioDataReceived) {}); }},
        {"ExportServerProgressPulse", [&] { c->ExportServerProgressPulse(exporter, [](int32_t, uint32_t) {}); }},
        {"ExportServerShouldCancel", [&] { c->ExportServerShouldCancel(exporter); }},
        {"ExportCompleted", [&] { c->ExportCompleted(exporter, 0, [](ExportCompletedData) {}); }},
        {"OpenMovieFromFile",
         [&] { c->OpenMovieFromFile(u"/none.mov", false, false, false, [](const OpenMovieFromFileResult&) {}); }},
        {"CloseMovie", [&] { c->CloseMovie(movie); }},
        {"QuietMovie", [&] { c->QuietMovie(movie); }},
        {"UnquietMovie", [&] { c->UnquietMovie(movie); }},
        {"GetMovieVideo",
         [&] {
             c->GetMovieVideo(
                 movie, 0, Kvx::kPixelFormat_BGRA_4444_8u, 0, 0,
                 [](const QDR::InterfaceRef<QDR::QDRUnknown>&, int32_t) {}, request);
         }},
        {"CancelMovieVideo", [&] { c->CancelMovieVideo(movie, request); }},
        {"GetMovieAudio", [&] { c->GetMovieAudio(movie, [](int32_t, const float*) {}); }},
        {"RestartMovieAudio", [&] { c->RestartMovieAudio(movie); }},
        {"TrimMovie", [&] { c->TrimMovie(TrimMovieParams(), [](int32_t) {}); }},
        {"GetQTVOutComponents", [&] { c->GetQTVOutComponents(components); }},
        {"QTVOutBeginUsingComponent", [&] { c->QTVOutBeginUsingComponent(use); }},
        {"QTVOutGetActiveDisplayModeData", [&] { c->QTVOutGetActiveDisplayModeData(mode); }},
        {"QTVOutBeginBlitting", [&] { c->QTVOutBeginBlitting(frame, blit); }},
        {"QTVOutBlitFrame", [&] { c->QTVOutBlitFrame(frame, blit); }},
        {"QTVOutEndBlitting", [&] { c->QTVOutEndBlitting(blit); }},
        {"QTVOutEndUsingComponent", [&] { c->QTVOutEndUsingComponent(blit); }},
        {"QTGetImportableFileExtensions", [&] { c->QTGetImportableFileExtensions(extensions); }},
    };
    std::string threw = "threw";
    // Only the null-interface exception counts as a throw. After a normal return the name is left
    // out, and any other exception leaves the scenario.
    auto attempt = [&](const char* what, const std::function<void()>& call) {
        try {
            call();
        } catch (const QDR::NullInterfaceException&) {
            threw += std::string(" ") + what;
        }
    };
    // Takes the manager out of the client and keeps it, so that it can be put back below.
    auto held = lt::ExchangeServerManager(c.Get(), {});
    for (const auto& [what, call] : calls)
        attempt(what, call);
    // Both values are read while the manager is still out, before the later dialog and frame
    // requests could change them.
    const size_t pending = lt::PendingVideoCount(c.Get());
    const bool showing = lt::CodecDialogShowing(c.Get());
    // The foreground call meets the manager only while a dialog is pending.
    lt::ExchangeServerManager(c.Get(), held);
    // The order matters: the dialog request needs the manager in order to be sent, and the
    // foreground call must then find it gone.
    c->DisplayVideoCodecPrefsDialog(QT32VideoCodecDialogData(), [](const QT32VideoCodecDialogData&) {});
    lt::ExchangeServerManager(c.Get(), {});
    attempt("BringVideoCodecDialogToForeground", [&] { c->BringVideoCodecDialogToForeground(); });
    lt::ExchangeServerManager(c.Get(), held);
    // Lets the held dialog request finish; the manager is back by now because this call needs it
    // too.
    lt::SynchronousCall(c.Get(), "QT32Test.ReleaseHeld", qelmarshal::MakeArray());
    ChildWrite(threw);
    ChildWrite("kept pending " + std::to_string(pending) + " name '" +
               zereviz::utility::UTF16to8(lt::CachedCodecName(c.Get(), 0x31323334)) + "' showing " +
               std::to_string(showing) + " use " + std::to_string(use.mVOutOperationResult.mOperationResult) +
               " components " + std::to_string(components.size()) + " extensions " + std::to_string(extensions.size()) +
               " blit " + std::to_string(blit.mOperationResult));
    // The frame's registration stayed: a request under its identifier now
    // calls the completion filed by the call that threw.
    c->CompressAndWriteFrame(exporter, frameID, 2, 0, false, [](ExportFrameReceivedData) {});
    // The later request brings an empty completion of its own, so only the one filed earlier can
    // fulfil this future. The wait ends when it has run, with the 7 from the script.
    ChildWrite("first frame completion " + std::to_string(firstFrameNumber.get()));
});

TEST_F(LinkChild, Run)
{
    // RunChild names the scenario for the child; in an ordinary run there is none and the test is
    // skipped.
    const std::string scenario = ChildScenario();
    if (scenario.empty())
        GTEST_SKIP() << "runs only as a child of a link test";
    if (scenario == "connect") {
        auto manager = CreateServerManagerInstance();
        ChildWrite("connect " + std::to_string(manager->Connect()));
        ChildWrite("server " + std::to_string(RecordedServer()));
        manager->Disconnect();
    } else if (scenario == "startup" || scenario == "startup-app1") {
        // Set before Create, so it is already in force during the start-up requests.
        if (scenario == "startup-app1")
            KLX::SetApplicationType(1);
        auto c = Create();
        ASSERT_TRUE(c);
        std::vector<QT32VideoCodecData> video;
        std::vector<QT32AudioCodecData> audio;
        c->GetQuicktimeExportVideoCodecs(video);
        c->GetQuicktimeExportAudioCodecs(audio);
        std::vector<int32_t> v, a;
        for (auto& x : video)
            v.push_back(x.subType);
        for (auto& x : audio)
            a.push_back(x.codecID);
        if (scenario == "startup") {
            ChildWrite("presence " + std::to_string(lt::QuickTimePresence()));
            ChildWrite("video" + List(v));
            ChildWrite("audio" + List(a));
            ChildWrite("pid " + std::to_string(lt::ServerProcessID(c.Get())));
            // kLpcm is in the scripted video and audio lists alike, so the name printed shows
            // which list won.
            ChildWrite("name " + zereviz::utility::UTF16to8(lt::CachedCodecName(c.Get(), int32_t(kLpcm))));
        } else {
            ChildWrite("video" + List(v));
        }
    } else if (scenario == "two-threads") {
        // Only the difference from this starting value is reported.
        const size_t before = hotlink::testing::ConnectionRequests();
        std::promise<void> go;
        // A starting gate: both threads wait on the shared future until set_value, so their Create
        // calls overlap as closely as possible.
        std::shared_future<void> start = go.get_future().share();
        auto make = [start] {
            start.wait();
            return Create();
        };
        auto f1 = std::async(std::launch::async, make), f2 = std::async(std::launch::async, make);
        go.set_value();
        auto c1 = f1.get(), c2 = f2.get();
        // Two empty references would also compare equal, hence the added check that c1 is set.
        ChildWrite("same " + std::to_string(c1.Get() == c2.Get() && c1));
        ChildWrite("requests " + std::to_string(hotlink::testing::ConnectionRequests() - before));
    } else if (scenario == "recreate") {
        const size_t before = hotlink::testing::ConnectionRequests();
        // The returned reference is dropped at the end of this statement, so the client is gone
        // before the next line reads the count.
        Create();
        // -10000000 is kSingletonRestingCount, the value the count has while no object exists.
        ChildWrite("resting " + std::to_string(lt::ClientReferenceCount() == -10000000));
        auto again = Create();
        ChildWrite("requests " + std::to_string(hotlink::testing::ConnectionRequests() - before));
        ChildWrite("pid " + std::to_string(lt::ServerProcessID(again.Get())));
    } else if (scenario == "absent") {
        {
            // This first client has to connect to learn that the framework is absent. It is gone
            // before the manager's count is looked at.
            auto c = Create();
            std::vector<QT32VideoCodecData> video;
            std::vector<QT32AudioCodecData> audio;
            c->GetQuicktimeExportVideoCodecs(video);
            c->GetQuicktimeExportAudioCodecs(audio);
            ChildWrite("presence " + std::to_string(lt::QuickTimePresence()));
            ChildWrite("first-lists " + std::to_string(video.size()) + " " + std::to_string(audio.size()));
        }
        // Held across both readings, so they come from one manager object; a manager made anew
        // would start at 0 whatever the client had done.
        auto manager = CreateServerManagerInstance();
        {
            auto c = Create();
            ChildWrite("present " + std::to_string(c->IsQuicktimePresent()));
            ChildWrite("count " + std::to_string(lt::ManagerConnectCount()));
        }
        ChildWrite("after " + std::to_string(lt::ManagerConnectCount()));
    } else if (scenario == "state") {
        auto c = Create();
        std::vector<QT32VideoCodecData> video;
        std::vector<QT32AudioCodecData> audio;
        c->GetQuicktimeExportVideoCodecs(video);
        c->GetQuicktimeExportAudioCodecs(audio);
        ChildWrite("presence " + std::to_string(lt::QuickTimePresence()));
        ChildWrite("lists " + std::to_string(video.size()) + " " + std::to_string(audio.size()));
        ChildWrite("pid " + std::to_string(lt::ServerProcessID(c.Get())));
    } else if (scenario == "kinds") {
        auto c = Create();
        Variant params = qelmarshal::MakeArray();
        qelmarshal::AppendToArray(params, MakeVariant(int32_t(7)));
        auto [ok, reply] = lt::SynchronousCall(c.Get(), "QT32Test.Echo", params);
        std::string text;
        // Echo returns the parameter array itself, so the text is "[7]" and not "7".
        qelmarshal::ToJson(qelmarshal::GetVariantInObject(reply, "value"), text);
        ChildWrite("sync " + std::to_string(ok) + " " + text);
        lt::Notify(c.Get(), "Note", qelmarshal::MakeArray());
        lt::FireAndForget(c.Get(), "Forget", qelmarshal::MakeArray());
        // The handlers refer to these by reference, so each future must be waited for before this
        // branch ends.
        std::promise<bool> asyncDone, heldDone;
        ASSERT_TRUE(lt::AsynchronousCall(c.Get(), "QT32Test.Echo", params,
                                         [&](bool replied, const Variant&) { asyncDone.set_value(replied); }));
        ChildWrite("async " + std::to_string(asyncDone.get_future().get()));
        ASSERT_TRUE(lt::AsynchronousCall(c.Get(), "Held", params,
                                         [&](bool replied, const Variant&) { heldDone.set_value(replied); }));
        // Must come before the wait on heldDone: until the release the handler does not run, and
        // the wait would not end.
        lt::SynchronousCall(c.Get(), "QT32Test.ReleaseHeld", qelmarshal::MakeArray());
        ChildWrite("held " + std::to_string(heldDone.get_future().get()));
        // No script entry exists for this method, so the call is expected to report failure.
        ChildWrite("unknown " + std::to_string(lt::SynchronousCall(c.Get(), "NoSuchMethod", params).first));
    } else if (scenario == "inflight") {
        // Declared outside the inner scopes because the handler sets it after the first client
        // reference has gone.
        std::promise<bool> done;
        // Kept only to compare addresses; it holds no reference and is not called through.
        IQT32Link* first = nullptr;
        {
            auto c = Create();
            first = c.Get();
            ASSERT_TRUE(lt::AsynchronousCall(c.Get(), "Held", qelmarshal::MakeArray(),
                                             [&](bool replied, const Variant&) { done.set_value(replied); }));
        }
        ChildWrite("alive " + std::to_string(lt::ClientReferenceCount()));
        {
            auto again = Create();
            ChildWrite("same " + std::to_string(again.Get() == first));
            // The second reference reaches the same client and so the same session, where the held
            // request is waiting.
            lt::SynchronousCall(again.Get(), "QT32Test.ReleaseHeld", qelmarshal::MakeArray());
            ChildWrite("completed " + std::to_string(done.get_future().get()));
        }
        // The handler drops its reference once its completion has returned.
        for (int i = 0; i < 20000 && lt::ClientReferenceCount() != -10000000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The wait above gives up after 20000 steps of at least a millisecond, so a leaked
        // reference prints "resting 0" instead of hanging the child.
        ChildWrite("resting " + std::to_string(lt::ClientReferenceCount() == -10000000));
    } else if (scenario == "query") {
        auto c = Create();
        std::string line;
        for (const QDR::IID& iid : {IQT32Link::kIID, IQT32Link::kExtraIID, QDR::QDRUnknown::kIID,
                                    IQT32ServiceManager::kIID, IQT32ServiceManager::kExtraIID}) {
            // Starts as a non-null dummy: a refused query has to clear it itself, or the Release
            // below would be called through address 1.
            void* out = reinterpret_cast<void*>(1);
            const bool found = c->QueryInterface(iid, &out) == QDR::kSuccess && out;
            // Gives back the reference that a successful query added, so the loop leaves the
            // client's count unchanged.
            if (out)
                static_cast<QDR::QDRUnknown*>(out)->Release();
            line += (line.empty() ? "" : " ") + std::to_string(found);
        }
        ChildWrite(line);
    } else if (scenario == "echo") {
        auto c = Create();
        RunEcho(c.Get());
        // The checks in the echo helpers record failures without ending the scenario, so the word
        // is written only if none of them failed.
        if (!HasFailure())
            ChildWrite("echoed");
    } else {
        // Covers scenarios registered through ChildScenarios, such as "no-manager"; a name that
        // nobody registered fails here.
        EXPECT_TRUE(ChildScenarios::Run(scenario)) << scenario;
    }
}

} // namespace
