// The import and trim exports and the importer object against the scripted
// server, each case in a child process.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "FrameKit/FrameKit.h"
#include "LinkFixture.h"
#include "hotlink/BinaryDataNotification.h"
#include "hotlink/Hotlink.h"
#include "qt32link/QT32Link.h"
#include "qt32link/QT32LinkTesting.h"

namespace {

using namespace QT32Link;
namespace lt = QT32Link::testing;
namespace pc = processcoordination;
using zereviz::utility::Guid;

// Pastes the argument in as raw JSON, so a string or object has to arrive already written as JSON.
// Value("true") gives {"kind":"value","value":true}.
std::string Value(const std::string& json) { return "{\"kind\":\"value\",\"value\":" + json + "}"; }
const std::string kError = "{\"kind\":\"error\"}";
const std::string kHold = "{\"kind\":\"hold\"}";

// Builds one server answer to an open request. The id becomes the first group of the movie's GUID,
// so Opened(4, 0) yields 00000004-0000-0000-0000-000000000000, which the expected CloseMovie
// parameters name again. A result of 30 comes back as the import's own result.
std::string Opened(uint32_t id, int result)
{
    char guid[64];
    std::snprintf(guid, sizeof guid, "%08X-0000-0000-0000-000000000000", id);
    return "{\"MovieIdentifier\":\"" + std::string(guid) + "\",\"ImporterSDKErrorResult\":" + std::to_string(result) +
           ",\"MovieProperties\":{\"Video\":{\"Width\":320,\"Height\":240,\"SupportedPixelFormats\":[]},"
           "\"Audio\":{\"ChannelCount\":2,\"ChannelLayout\":[]},\"Timecode\":{\"HasTimecode\":true,"
           "\"OriginalTime\":\"01:00:00:00\"}}}";
}

// Entries in more are assigned after the default, so a case may also replace the
// IsQuicktimePresent answer.
std::map<std::string, std::string> Present(const std::map<std::string, std::string>& more = {})
{
    std::map<std::string, std::string> s = {{"IsQuicktimePresent", Value("true")}};
    for (auto& [k, v] : more)
        s[k] = v;
    return s;
}

class Import : public LinkFixture {};

// The scenario must match the name of a ChildScenarios object below. The output and the list of
// closes are both compared whole, so an extra line or an unexpected close fails the case too.
struct Case {
    const char* scenario;
    std::map<std::string, std::string> script;
    std::string expected;
    std::vector<std::string> closes; // parameters of the CloseMovie calls, in order
};

TEST_F(Import, ExportsAndImporterAgainstTheScriptedServer)
{
    // The two answers go to the two imports in turn: the first importer gets movie 1 and the
    // second movie 2, as the "ids" line expects.
    const std::string two = "{\"kind\":\"values\",\"values\":[" + Opened(1, 0) + "," + Opened(2, 0) + "]}";
    const Case cases[] = {
        // Each importer closes its own movie when it goes, the other staying.
        {"import-two",
         Present({{"OpenMovieFromFile", two}}),
         "import 0 0\nproperties 320 2 01:00:00:00 same 1\nids 00000001 00000002\nfirst-gone\n",
         {"[\"00000001-0000-0000-0000-000000000000\"]", "[\"00000002-0000-0000-0000-000000000000\"]"}},
        {"import-refused", Present({{"OpenMovieFromFile", Value(Opened(1, 30))}}), "import 30 empty 1\n", {}},
        {"import-refused", Present({{"OpenMovieFromFile", kError}}), "import 5 empty 1\n", {}},
        // No connection: 5, and the importer the argument held is released.
        {"import-no-connection",
         Present({{"OpenMovieFromFile", Value(Opened(3, 0))}}),
         "first 0\nagain 5 empty 1\nframe -1 empty 1\naudio 2\n",
         {}},
        {"trim", Present({{"TrimMovie", kError}}), "trim 5\n", {}},
        {"trim", Present({{"TrimMovie", Value("0")}}), "trim 0\n", {}},
        {"trim-no-connection", {}, "trim 13\nimport 5\n", {}},
        {"get-audio",
         Present({{"OpenMovieFromFile", Value(Opened(4, 0))}, {"GetMovieAudio", Value("1")}}),
         "audio 3 0.5 0.5 0.5\naudio 3 0.5 0.5 0.5\naudio 2 1.5 1.5\n",
         {"[\"00000004-0000-0000-0000-000000000000\"]"}},
        // A server that accepts and never answers: each wait ends at its limit.
        {"wait-limit",
         Present({{"OpenMovieFromFile", kHold}, {"TrimMovie", kHold}, {"Held", kHold}}),
         "import timed-out 1 empty 1\ntrim timed-out 1\nsynchronous sent 0\n",
         {}},
        // A server stopped after it accepted a frame request.
        {"frame-server-stopped",
         Present({{"OpenMovieFromFile", Value(Opened(6, 0))}, {"GetMovieVideo", Value("0")}}),
         "import 0\nframe timed-out 1 empty 1\nregistrations 0\n",
         {"[\"00000006-0000-0000-0000-000000000000\"]"}},
    };
    for (const Case& c : cases) {
        // An empty script stands for having no server: the program link is taken away, and the
        // child finds nothing to start.
        UseServer(c.script.empty() ? "" : QT32_TEST_SERVER);
        Script(c.script);
        // The log is appended to by each case's calls, so an old one would add the previous case's
        // closes to this case's list.
        std::filesystem::remove(dir + "/calls.log");
        std::string out;
        ASSERT_EQ(RunChild(c.scenario, out), 0) << c.scenario << "\n" << out;
        EXPECT_EQ(out, c.expected) << c.scenario;
        std::vector<std::string> closes;
        for (auto& [m, p] : Calls())
            if (m == "CloseMovie")
                closes.push_back(p);
        EXPECT_EQ(closes, c.closes) << c.scenario;
        // The record names one server at a time, so the pid is kept now, before a later case can
        // record another. TearDown ends all those collected.
        if (const uint32_t pid = RecordedServer())
            servers.push_back(pid);
    }
}

// --- the child side ---

std::string Hex8(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

// Waits for the answer to an echo. Since the server answers in order, requests sent earlier, such
// as a CloseMovie, have been handled and logged by then. Without it the child could end before its
// closes show in the log.
void Flush() { lt::SynchronousCall(Create().Get(), "QT32Test.Echo", qelmarshal::MakeArray()); }

// Constructing the object at namespace scope enters the function in the scenario table before main
// runs. Captureless lambdas are needed, as the table holds plain function pointers.
const ChildScenarios importTwo("import-two", [] {
    QDR::InterfaceRef<IQT32Importer> a, b;
    const int32_t ra = ImportFile(u"/a.mov", false, false, false, a);
    const int32_t rb = ImportFile(u"/a.mov", false, false, false, b);
    ChildWrite("import " + std::to_string(ra) + " " + std::to_string(rb));
    ASSERT_TRUE(a && b);
    // The reference is kept so that its address can be compared with that of a second call: "same
    // 1" means both calls gave the same object.
    const auto& video = a->GetVideoProperties();
    ChildWrite("properties " + std::to_string(video.Width) + " " +
               std::to_string(a->GetAudioProperties().ChannelCount) + " " + a->GetTimecodeProperties().OriginalTime +
               " same " + std::to_string(&video == &a->GetVideoProperties()));
    ChildWrite("ids " + Hex8(a->GetMovieIdentifier().data1) + " " + Hex8(b->GetMovieIdentifier().data1));
    // Assigning an empty reference drops the only one to the first importer. The flush after it
    // fixes the order of the closes, movie 1 before movie 2.
    a = QDR::InterfaceRef<IQT32Importer>();
    Flush();
    ChildWrite("first-gone");
    b = QDR::InterfaceRef<IQT32Importer>();
    Flush();
});

// Serves two cases: an answer carrying result 30 gives 30, and an error answer gives 5. The flush
// lets a stray close reach the log, where the empty closes list would catch it.
const ChildScenarios importRefused("import-refused", [] {
    QDR::InterfaceRef<IQT32Importer> a;
    const int32_t r = ImportFile(u"/a.mov", false, false, false, a);
    Flush();
    ChildWrite("import " + std::to_string(r) + " empty " + std::to_string(!a));
});

const ChildScenarios importNoConnection("import-no-connection", [] {
    QDR::InterfaceRef<IQT32Importer> a;
    ChildWrite("first " + std::to_string(ImportFile(u"/a.mov", false, false, false, a)));
    // A second reference keeps the importer alive when the failing import below empties the first,
    // so its calls can still be tried without a connection.
    QDR::InterfaceRef<IQT32Importer> held = a;
    // The client's connection goes: nothing more can be sent.
    CreateServerManagerInstance()->Disconnect();
    const int32_t r = ImportFile(u"/a.mov", false, false, false, a);
    ChildWrite("again " + std::to_string(r) + " empty " + std::to_string(!a));
    QDR::InterfaceRef<QDR::QDRUnknown> frame;
    const int32_t f = held->GetFrame(0, Kvx::kPixelFormat_BGRA_4444_8u, 0, 0, frame);
    ChildWrite("frame " + std::to_string(f) + " empty " + std::to_string(!frame));
    // Starts with two samples so that the printed size shows whether a failed GetAudio leaves the
    // vector's length alone.
    std::vector<float> samples{1, 2};
    held->GetAudio(samples);
    ChildWrite("audio " + std::to_string(samples.size()));
});

const ChildScenarios trim("trim",
                          [] { ChildWrite("trim " + std::to_string(TrimFile(QT32Service::TrimMovieParams()))); });

// Runs with no server program. The two exports report this differently: 13 from the trim, 5 from
// the import.
const ChildScenarios trimNoConnection("trim-no-connection", [] {
    ChildWrite("trim " + std::to_string(TrimFile(QT32Service::TrimMovieParams())));
    QDR::InterfaceRef<IQT32Importer> a;
    ChildWrite("import " + std::to_string(ImportFile(u"/a.mov", false, false, false, a)));
});

// The n-th audio request GUID the server was sent.
Guid AudioRequest(size_t n)
{
    // Rereads the log from its start every millisecond until the entry appears. There is no limit
    // here; the five minutes in RunChild are what bounds the wait.
    for (;;) {
        std::ifstream in(std::getenv("QT32TEST_LOG"));
        std::string line;
        size_t seen = 0;
        // The count goes up only on audio lines, because the prefix test comes first. For n = 1
        // the first audio line raises seen to 1 and the second one matches. The GUID is the second
        // parameter: 36 characters after the first comma and quote.
        while (std::getline(in, line))
            if (line.rfind("GetMovieAudio\t", 0) == 0 && seen++ == n)
                return Guid::Parse(line.substr(line.find(",\"") + 2, 36)).value_or(Guid());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Keeps three characters of each number, so 0.5, printed as 0.500000, becomes "0.5". This suits
// values from 0 up to, but not including, 10.
std::string Line(const std::vector<float>& v)
{
    std::string s = "audio " + std::to_string(v.size());
    for (float f : v)
        s += " " + std::to_string(f).substr(0, 3);
    return s;
}

const ChildScenarios getAudio("get-audio", [] {
    QDR::InterfaceRef<IQT32Importer> a;
    ASSERT_EQ(ImportFile(u"/a.mov", false, false, false, a), 0);
    // Blocks of 3 and 2 samples; the second GetAudio finds its block empty
    // (the server publishes nothing) and keeps the vector.
    std::thread publisher([] {
        // This thread plays the server's publishing part while the main thread waits inside
        // GetAudio. Each round starts only once the matching request is in the log, so the rounds
        // keep step with the three calls.
        for (size_t n : {size_t(0), size_t(1), size_t(2)}) {
            const Guid request = AudioRequest(n);
            if (n == 1) {
                // Ends the second wait without a block. The same vector is passed again, so the
                // second output line repeats the three samples of 0.5.
                ASSERT_EQ(hotlink::NotifyWithoutData(request, -1), 0);
                continue;
            }
            pc::WritableBinaryReference block;
            const size_t count = n == 0 ? 3 : 2;
            // The size is in bytes, four for each float: 12 for the first block and 8 for the
            // last.
            ASSERT_EQ(pc::PublishBinaryData(request, pc::kBinaryKind_Audio, count * 4, block), 0);
            for (size_t i = 0; i < count; ++i)
                static_cast<float*>(block.GetData())[i] = n == 0 ? 0.5f : 1.5f;
            // Comes after the samples are written, since the waiting GetAudio may read the block
            // as soon as it is notified.
            ASSERT_EQ(hotlink::PublishAndNotify(request, block), 0);
        }
    });
    std::vector<float> samples;
    a->GetAudio(samples);
    ChildWrite(Line(samples));
    a->GetAudio(samples);
    ChildWrite(Line(samples));
    a->GetAudio(samples);
    ChildWrite(Line(samples));
    // A std::thread destroyed while still joinable ends the process, so the join must come before
    // the scenario returns.
    publisher.join();
    // The movie's close reaches the server before the child ends.
    a = QDR::InterfaceRef<IQT32Importer>();
    Flush();
});

// Ends a child whose wait never ends, so the test fails instead of hanging.
void HangBound()
{
    // The 120 seconds are shorter than the five minutes in RunChild, so a stuck child reports
    // "hung" and exits with 3 before it would be killed. _Exit skips static destructors, which
    // might themselves wait on the stuck threads.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(120));
        ChildWrite("hung");
        std::_Exit(3);
    }).detach();
}

// The tab is part of the match, so a method whose name merely begins with the given one does not
// count.
bool Logged(const std::string& method)
{
    std::ifstream in(std::getenv("QT32TEST_LOG"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(method + "\t", 0) == 0)
            return true;
    return false;
}

const ChildScenarios waitLimit("wait-limit", [] {
    HangBound();
    // The start-up requests are answered at once, under the default limit.
    ASSERT_TRUE(Create());
    SetServerWaitLimit(std::chrono::milliseconds(300));
    QDR::InterfaceRef<IQT32Importer> a;
    const int32_t r = ImportFile(u"/a.mov", false, false, false, a);
    ChildWrite("import timed-out " + std::to_string(r == kResultWaitTimedOut) + " empty " + std::to_string(!a));
    // The trim waits six times the limit.
    SetServerWaitLimit(std::chrono::milliseconds(50));
    // With a limit of 50 ms the trim gives up after about 300 ms.
    ChildWrite("trim timed-out " + std::to_string(TrimFile(QT32Service::TrimMovieParams()) == kResultWaitTimedOut));
    ChildWrite("synchronous sent " +
               std::to_string(lt::SynchronousCall(Create().Get(), "Held", qelmarshal::MakeArray()).first));
    // The late answers find their callers gone.
    SetServerWaitLimit(std::chrono::seconds(60));
    // The limit was raised first because this call and the flush must really be answered, unlike
    // the held calls before them.
    lt::SynchronousCall(Create().Get(), "QT32Test.ReleaseHeld", qelmarshal::MakeArray());
    Flush();
});

const ChildScenarios frameServerStopped("frame-server-stopped", [] {
    HangBound();
    QDR::InterfaceRef<IQT32Importer> a;
    ChildWrite("import " + std::to_string(ImportFile(u"/a.mov", false, false, false, a)));
    ASSERT_TRUE(a);
    uint32_t pid = 0;
    uint16_t port = 0;
    std::string host;
    ASSERT_TRUE(
        hotlink::ReadServerRecord(hotlink::RecordPathForName(u"Tollan Reelmill Tyr5 QT32Service"), pid, port, host));
    SetServerWaitLimit(std::chrono::milliseconds(1000));
    // Runs beside GetFrame, which blocks the main thread. Waiting for the log entry and then the
    // echo places the stop after the request was accepted, so what times out is the wait for the
    // frame itself.
    std::thread stopper([pid] {
        while (!Logged("GetMovieVideo"))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The server answers in order: the echo's answer follows the frame
        // request's acceptance.
        lt::SynchronousCall(Create().Get(), "QT32Test.Echo", qelmarshal::MakeArray());
        ::kill(pid_t(pid), SIGSTOP);
    });
    QDR::InterfaceRef<QDR::QDRUnknown> frame;
    const int32_t r = a->GetFrame(0, Kvx::kPixelFormat_BGRA_4444_8u, 0, 0, frame);
    // Joined before SIGCONT is sent; otherwise the stop could arrive after the continue and leave
    // the server halted.
    stopper.join();
    ChildWrite("frame timed-out " + std::to_string(r == kResultWaitTimedOut) + " empty " + std::to_string(!frame));
    // Zero shows that the timed-out wait took its notification registration away again.
    ChildWrite("registrations " + std::to_string(hotlink::testing::OpenNotificationCount()));
    ::kill(pid_t(pid), SIGCONT);
    SetServerWaitLimit(std::chrono::seconds(60));
    // The close needs a running server and the longer limit, so both are restored first; the case
    // expects the close of movie 6.
    a = QDR::InterfaceRef<IQT32Importer>();
    Flush();
});

} // namespace
