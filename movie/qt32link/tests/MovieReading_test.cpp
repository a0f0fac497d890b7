// The movie-reading operations against the scripted server, each case in a
// child process. The child publishes frames and audio blocks itself, under
// the request GUIDs, as the server would.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "FrameKit/SharedFrame.h"
#include "LinkFixture.h"
#include "hotlink/BinaryDataNotification.h"
#include "qt32link/QT32DataStructuresJSONSupport.h"
#include "qt32link/QT32Link.h"
#include "qt32link/QT32LinkTesting.h"

namespace {

using namespace QT32Link;
namespace lt = QT32Link::testing;
namespace pc = processcoordination;
using zereviz::utility::Guid;

// Inserts `json` as it stands, without quoting or escaping, so a string value has to bring its own
// quotes: Value("\"x\"") gives {"kind":"value","value":"x"}, while Value("3") gives the number 3.
std::string Value(const std::string& json) { return "{\"kind\":\"value\",\"value\":" + json + "}"; }
const std::string kError = "{\"kind\":\"error\"}";
// The reply stays back until the scenario calls QT32Test.ReleaseHeld, which gives the child time
// to publish, cancel or ask again while its request is still unanswered.
const std::string kHold = "{\"kind\":\"hold\"}";
// A reply that arrives but carries an empty result. The cases below keep it apart from an error:
// TrimMovie gives 0 for this one and 5 for kError.
const std::string kNoValue = "{\"kind\":\"raw\",\"result\":{}}";

// Builds a script that answers IsQuicktimePresent with true and adds the case's own entries.
// Entries in `more` are assigned last, so one with the same method name would replace the default.
std::map<std::string, std::string> Present(const std::map<std::string, std::string>& more = {})
{
    std::map<std::string, std::string> s = {{"IsQuicktimePresent", Value("true")}};
    for (auto& [k, v] : more)
        s[k] = v;
    return s;
}

class MovieReading : public LinkFixture {};

// One row of the table: the scenario the child runs, what the server answers, and the child's
// exact output. The same scenario may appear in several rows with different answers, as
// "video-refused" does.
struct Case {
    const char* scenario;
    std::map<std::string, std::string> script; // empty: no server
    std::string expected;
};

// Each row runs in its own child process, so pending requests and notification registrations of
// one row cannot leak into the next. The child writes its findings as lines of text and the whole
// text is compared, so a missing or an extra line fails the row.
TEST_F(MovieReading, OperationsAgainstTheScriptedServer)
{
    // Held like kHold, but with a value: once released, the reply refuses with 3. That lets a
    // frame arrive first and the refusal second.
    const std::string held3 = "{\"kind\":\"hold\",\"value\":3}";
    const Case cases[] = {
        {"video-no-client", {}, "sent 0 pending 0 0 called 0\n"},
        // Published with status 0: once with 0; the later refusing reply finds nothing.
        {"video-published", Present({{"GetMovieVideo", held3}}), "sent 1\nframe 1 0 4x3 ok\nafter-reply 1\n"},
        {"video-refused", Present({{"GetMovieVideo", Value("3")}}), "frame 0 3\nregistrations 0\n"},
        {"video-refused", Present({{"GetMovieVideo", kError}}), "frame 0 -1\nregistrations 0\n"},
        {"video-refused", Present({{"GetMovieVideo", Value("\"x\"")}}), "frame 0 -1\nregistrations 0\n"},
        {"video-quiet", Present({{"GetMovieVideo", kHold}}), "frame 0 0\n"},
        {"video-bad-block", Present({{"GetMovieVideo", kHold}}), "frame 0 -1\nframe 0 -1\n"},
        {"video-cancel", Present({{"GetMovieVideo", kHold}}),
         "not-pending 0\npending 1 left 0\ncalled 0 block-gone 1\n"},
        {"video-second", Present({{"GetMovieVideo", kHold}}), "second 0 pending 1\nfirst 1 second 0\n"},
        {"audio-block", Present({{"GetMovieAudio", Value("1")}}), "audio 1024 1.5 -2 calls 1\n"},
        {"audio-quiet", Present({{"GetMovieAudio", Value("1")}}), "calls 0\n"},
        {"audio-refused", Present({{"GetMovieAudio", kNoValue}}), "audio 0 null calls 1 registrations 0\n"},
        {"audio-refused", Present({{"GetMovieAudio", Value("0")}}), "audio 0 null calls 1 registrations 0\n"},
        {"audio-refused", Present({{"GetMovieAudio", kError}}), "audio 0 null calls 1 registrations 0\n"},
        {"audio-refused", Present({{"GetMovieAudio", Value("[]")}}), "audio 0 null calls 1 registrations 0\n"},
        // A block published just before the session closes: one call.
        {"audio-session-closed", Present({{"GetMovieAudio", kHold}, {"Closer", "{\"kind\":\"close\"}"}}), "calls 1\n"},
        {"open", Present({{"OpenMovieFromFile", kError}}), "open 1 5 0\n"},
        {"open", Present({{"OpenMovieFromFile", Value("7")}}), "open 1 5 0\n"},
        {"open", Present({{"OpenMovieFromFile", kNoValue}}), "open 1 0 0\n"},
        {"open",
         Present({{"OpenMovieFromFile",
                   Value("{\"MovieIdentifier\":\"00000009-0000-0000-0000-000000000000\",\"ImporterSDKErrorResult\":0,"
                         "\"MovieProperties\":{\"Video\":{\"Width\":640,\"SupportedPixelFormats\":[]},"
                         "\"Audio\":{\"ChannelLayout\":[]},\"Timecode\":{}}}")}}),
         "open 0 0 640\n"},
        {"trim", Present({{"TrimMovie", kError}}), "trim 5\n"},
        {"trim", Present({{"TrimMovie", Value("0")}}), "trim 0\n"},
        {"trim", Present({{"TrimMovie", kNoValue}}), "trim 0\n"},
        {"no-client", {}, "open 0 trim 0 audio 0 cancel 0\n"},
    };
    for (const Case& c : cases) {
        // An empty script doubles as the sign for "no server", so a row that needs a server has to
        // script at least one entry; Present() sees to that.
        UseServer(c.script.empty() ? "" : QT32_TEST_SERVER);
        Script(c.script);
        std::string out;
        // A child that exits with an error ends the whole test here, since its output means
        // nothing. Output that merely differs is reported below and the remaining rows still run.
        ASSERT_EQ(RunChild(c.scenario, out), 0) << c.scenario << "\n" << out;
        EXPECT_EQ(out, c.expected) << c.scenario << " " << (c.script.empty() ? "" : c.script.rbegin()->second);
        // Read after each row, because the next child may record another server. The collected IDs
        // are ended at tear-down.
        if (const uint32_t pid = RecordedServer())
            servers.push_back(pid);
        // No notification socket is left behind.
        if (std::filesystem::exists(dir + "/run/hotlink/data")) {
            // Each registration has a socket file in this folder while it is open, so a file left
            // here means that a scenario ended with a request nobody took down.
            EXPECT_TRUE(std::filesystem::is_empty(dir + "/run/hotlink/data")) << c.scenario;
        }
    }
}

// The requests on the wire.
TEST_F(MovieReading, RequestsOnTheWire)
{
    // For GetMovieVideo the value 0 means accepted, so the request stays pending and the later
    // CancelMovieVideo has something to cancel and is sent.
    Script(Present({{"GetMovieVideo", Value("0")}}));
    std::string out;
    ASSERT_EQ(RunChild("reading-wire", out), 0) << out;
    // Keeps just the calls that "reading-wire" makes on purpose. The test's own helper calls and
    // the client's questions about the server are dropped, so the indexes below follow the order
    // of the statements in that scenario.
    std::vector<std::pair<std::string, std::string>> calls;
    for (auto& call : Calls())
        if (call.first.rfind("QT32Test.", 0) != 0 && call.first != "IsQuicktimePresent" &&
            call.first != "GetQuicktimeExportVideoCodecs" && call.first != "GetQuicktimeExportAudioCodecs" &&
            call.first != "GetQTServerProcessID")
            calls.push_back(call);
    // The text forms of G(1), the movie, and G(2), the video request, as the child builds them.
    // The first number fills the first eight hex digits.
    const std::string m = "\"00000001-0000-0000-0000-000000000000\"", r = "\"00000002-0000-0000-0000-000000000000\"";
    // Has to stop the test on a mismatch, as the lines below index up to calls[8].
    ASSERT_EQ(calls.size(), 9u) << out;
    EXPECT_EQ(calls[0], (std::pair<std::string, std::string>{"OpenMovieFromFile", "[\"/m/a b.mov\",true,false,true]"}));
    EXPECT_EQ(calls[1], (std::pair<std::string, std::string>{"CloseMovie", "[" + m + "]"}));
    EXPECT_EQ(calls[2], (std::pair<std::string, std::string>{"QuietMovie", "[" + m + "]"}));
    EXPECT_EQ(calls[3], (std::pair<std::string, std::string>{"UnquietMovie", "[" + m + "]"}));
    EXPECT_EQ(calls[4], (std::pair<std::string, std::string>{"RestartMovieAudio", "[" + m + "]"}));
    EXPECT_EQ(calls[5].first, "GetMovieVideo");
    // Checks the start of the parameters and then their end, leaving out the middle of the pixel
    // format object. Together the two checks pin the order: movie, request, 7, format, -8, 9.
    EXPECT_EQ(calls[5].second.rfind("[" + m + "," + r + ",7,{\"fourcc\":", 0), 0u) << calls[5].second;
    EXPECT_NE(calls[5].second.find("},-8,9]"), std::string::npos) << calls[5].second;
    EXPECT_EQ(calls[6].first, "GetMovieAudio");
    // The client makes up the audio request's GUID itself, so the test can compare the movie and
    // the opening quote of the second parameter, but not its value.
    EXPECT_EQ(calls[6].second.rfind("[" + m + ",\"", 0), 0u);
    EXPECT_EQ(calls[7].first, "TrimMovie");
    EXPECT_NE(calls[7].second.find("/dst.mov"), std::string::npos);
    EXPECT_EQ(calls[8], (std::pair<std::string, std::string>{"CancelMovieVideo", "[" + m + "," + r + "]"}));
}

// --- the child side ---

Guid G(uint32_t n) { return Guid(n, 0, 0, {}); }

// One round trip to the server. The scenarios use it as a barrier: when it returns, they expect
// earlier requests to be in the server's log and earlier replies to have been handled.
void Flush(IQT32Link* c) { lt::SynchronousCall(c, "QT32Test.Echo", qelmarshal::MakeArray()); }

// Every handler of a notification delivered before has returned: the
// service's one thread delivers this sentinel after them.
void SyncNotifications()
{
    // A fresh GUID, so the sentinel cannot meet a registration or a block of the scenario itself.
    const Guid sentinel = Guid::CreateUnique();
    std::promise<void> done;
    ASSERT_EQ(
        hotlink::GetBinaryDataWithAsyncNotification(sentinel, [&](const Guid&, auto, int32_t) { done.set_value(); }),
        0);
    // Sent after the registration above, so that there is a handler to receive it. The handler
    // refers to `done` on this stack, which is why the function must not return before the wait
    // below is over.
    ASSERT_EQ(hotlink::NotifyWithoutData(sentinel), 0);
    done.get_future().wait();
}

// Waits until the registration of `guid` has been taken for delivery.
void WaitDelivered(const Guid& guid)
{
    // The registration's socket file serves as the sign: it is gone once the notification has been
    // taken. The loop has no time limit, so call this only for a request that has been or will be
    // notified.
    const std::string path = hotlink::testing::NotificationSocketPath(guid);
    while (std::filesystem::exists(path))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The file can vanish while the handler is still running, so its effects may be read only
    // after the sentinel has come through as well.
    SyncNotifications();
}

// A 4 by 3 frame with one marked byte. At four bytes per pixel, byte 5 is the second byte of the
// second pixel; Completion looks for 0x77 there to tell that the pixels came across.
FK::VideoFrameRef Frame4x3()
{
    FK::VideoFrameRef frame;
    EXPECT_EQ(FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, 4, 3, qelmediatypes::PixelAspectRatio(1, 1),
                                   false, true),
              0);
    static_cast<uint8_t*>(frame->GetPixels())[5] = 0x77;
    return frame;
}

// Publishes the small frame under the request's GUID and then notifies the waiting client, as the
// server would. Returns the result of the notification, 0 on success; a failed publish is reported
// as a test failure of its own.
int32_t PublishFrame(const Guid& request, bool spoil = false)
{
    pc::WritableBinaryReference block;
    EXPECT_EQ(FK::PublishFrame(QDR::InterfaceRef<QDR::QDRUnknown>(Frame4x3().Get()), request, block), 0);
    // Raises the size in the header by one byte above the block's real size. This has to happen
    // before the notification, since the client may open the block as soon as it is told.
    if (spoil)
        pc::testing::SetHeaderByteCount(block, block.GetSize() + 1);
    return hotlink::PublishAndNotify(request, block);
}

// `floats` counts single samples, not stereo pairs, and each takes four bytes: 1024 makes a block
// of 4096 bytes. Even positions hold 1.5 and odd ones -2, so the first two samples show both value
// and order.
int32_t PublishAudio(const Guid& request, size_t floats)
{
    pc::WritableBinaryReference block;
    EXPECT_EQ(pc::PublishBinaryData(request, pc::kBinaryKind_Audio, floats * 4, block), 0);
    auto* f = static_cast<float*>(block.GetData());
    for (size_t i = 0; i < floats; ++i)
        f[i] = i % 2 ? -2.0f : 1.5f;
    return hotlink::PublishAndNotify(request, block);
}

// The audio request GUID the server was sent, from the scripted server's log.
Guid LoggedAudioRequest(IQT32Link* c)
{
    // Without this round trip the log might not hold the request yet.
    Flush(c);
    std::ifstream in(std::getenv("QT32TEST_LOG"));
    std::string line, found;
    // The last matching line wins. In ["<movie>","<request>"] the first ," stands right after the
    // movie; skipping these two characters leads to the request, whose text is 36 characters long.
    while (std::getline(in, line))
        if (line.rfind("GetMovieAudio\t", 0) == 0)
            found = line.substr(line.find(",\"") + 2, 36);
    // When no line matched, or the text is no GUID, the result is a default Guid, and publishing
    // under it would not reach the request.
    return Guid::Parse(found).value_or(Guid());
}

// What a completion saw, reduced to plain values so that the scenario's thread needs no access to
// the frame. `result` starts at 1, which none of the expected lines contains.
struct FrameResult {
    bool frame = false;
    int32_t result = 1;
    std::string size;
    bool pixels = false;
};

// Makes a completion that records its arguments and wakes the scenario through the promise. The
// promise is shared, so it stays alive for as long as the client keeps the callback. It can be set
// just once: a second call would throw, so a scenario that counts calls wraps this one.
MovieFrameCallback Completion(const std::shared_ptr<std::promise<FrameResult>>& p)
{
    return [p](const QDR::InterfaceRef<QDR::QDRUnknown>& frame, int32_t result) {
        FrameResult r{bool(frame), result, "", false};
        if (frame) {
            // Asks the object for its video interface. If it has none, `size` stays empty and
            // `pixels` false, and the printed line ends in "bad".
            QDR::InterfaceRef<Kvx::IVideoFrame> video(frame);
            if (video) {
                const Kvx::FrameRect b = video->GetBounds();
                r.size = std::to_string(b.Width()) + "x" + std::to_string(b.Height());
                r.pixels = static_cast<const uint8_t*>(video->GetPixels())[5] == 0x77;
            }
        }
        // Has to come last, because the scenario may go on as soon as the value is set.
        p->set_value(r);
    };
}

// Gives "frame 1 0 4x3 ok" for a delivered frame and "frame 0 3" for a refusal with 3; size and
// pixel verdict appear only when there is a frame.
std::string Line(const FrameResult& r)
{
    return "frame " + std::to_string(r.frame) + " " + std::to_string(r.result) +
           (r.frame ? " " + r.size + (r.pixels ? " ok" : " bad") : "");
}

const qelmediatypes::PixelFormat kBgra = Kvx::kPixelFormat_BGRA_4444_8u;

// Without a server the request is turned down at once: the call returns false, nothing becomes
// pending and the callback is not called. Like the other scenarios, the lambda captures nothing,
// so it converts to the plain function pointer that ChildScenarios takes.
const ChildScenarios videoNoClient("video-no-client", [] {
    auto c = Create();
    int called = 0;
    const size_t before = lt::PendingVideoCount(c.Get());
    const bool sent = c->GetMovieVideo(
        G(1), 0, kBgra, 0, 0, [&](auto, int32_t) { ++called; }, Guid::CreateUnique());
    ChildWrite("sent " + std::to_string(sent) + " pending " + std::to_string(before) + " " +
               std::to_string(lt::PendingVideoCount(c.Get())) + " called " + std::to_string(called));
});

const ChildScenarios videoPublished("video-published", [] {
    auto c = Create();
    const Guid request = Guid::CreateUnique();
    auto p = std::make_shared<std::promise<FrameResult>>();
    // Counts calls apart from the promise and is shared with the callback, so that a late second
    // call would still find it alive.
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto completion = Completion(p);
    ChildWrite("sent " + std::to_string(c->GetMovieVideo(
                             G(1), 0, kBgra, 0, 0,
                             [completion, calls](auto f, int32_t r) {
                                 ++*calls;
                                 completion(std::move(f), r);
                             },
                             request)));
    // The frame comes while the server's reply is held, so the completion has to run from the
    // notification alone, without waiting for the reply.
    ASSERT_EQ(PublishFrame(request), 0);
    ChildWrite(Line(p->get_future().get()));
    // The held reply now refuses with 3: nothing more is called.
    lt::SynchronousCall(c.Get(), "QT32Test.ReleaseHeld", qelmarshal::MakeArray());
    // Makes sure the released reply has been handled before the count is read; otherwise a wrong
    // second call could come too late to be seen.
    Flush(c.Get());
    ChildWrite("after-reply " + std::to_string(calls->load()));
});

// Serves three rows. A number is passed on as the result, so 3 stays 3; an error and a value that
// is no number both become -1. The registration count is read right after the completion, so it
// has to be closed by then.
const ChildScenarios videoRefused("video-refused", [] {
    auto c = Create();
    auto p = std::make_shared<std::promise<FrameResult>>();
    ASSERT_TRUE(c->GetMovieVideo(G(1), 0, kBgra, 0, 0, Completion(p), Guid::CreateUnique()));
    ChildWrite(Line(p->get_future().get()));
    ChildWrite("registrations " + std::to_string(hotlink::testing::OpenNotificationCount()));
});

const ChildScenarios videoQuiet("video-quiet", [] {
    auto c = Create();
    const Guid request = Guid::CreateUnique();
    auto p = std::make_shared<std::promise<FrameResult>>();
    ASSERT_TRUE(c->GetMovieVideo(G(1), 0, kBgra, 0, 0, Completion(p), request));
    // A notification without a block ends the request quietly: the completion still runs, with no
    // frame and with 0, not with the -6 sent here.
    ASSERT_EQ(hotlink::NotifyWithoutData(request, -6), 0);
    ChildWrite(Line(p->get_future().get()));
    lt::SynchronousCall(c.Get(), "QT32Test.ReleaseHeld", qelmarshal::MakeArray());
});

const ChildScenarios videoBadBlock("video-bad-block", [] {
    auto c = Create();
    // A block whose header claims more than the object holds, and a frame
    // header that claims more rows than the block holds.
    for (int i = 0; i < 2; ++i) {
        // Each turn needs its own GUID, since block and registration both go by it.
        const Guid request = Guid::CreateUnique();
        auto p = std::make_shared<std::promise<FrameResult>>();
        ASSERT_TRUE(c->GetMovieVideo(G(1), 0, kBgra, 0, 0, Completion(p), request));
        if (i == 0) {
            ASSERT_EQ(PublishFrame(request, true), 0);
        } else {
            pc::WritableBinaryReference block;
            ASSERT_EQ(FK::PublishFrame(QDR::InterfaceRef<QDR::QDRUnknown>(Frame4x3().Get()), request, block), 0);
            // The block was made for 3 rows and now claims 4. The change lies between publishing
            // and notifying, so the client sees only the altered header.
            static_cast<FK::SharedFrameHeader*>(block.GetData())->height = 4;
            ASSERT_EQ(hotlink::PublishAndNotify(request, block), 0);
        }
        ChildWrite(Line(p->get_future().get()));
        // The refused block is gone too.
        pc::BinaryReference none;
        // This process's writable reference has gone out of scope by now, so a block still found
        // here would be one the client failed to remove after refusing it.
        EXPECT_EQ(pc::OpenBinaryData(request, none), pc::kResultNotFound);
    }
    lt::SynchronousCall(c.Get(), "QT32Test.ReleaseHeld", qelmarshal::MakeArray());
});

const ChildScenarios videoCancel("video-cancel", [] {
    auto c = Create();
    // An unknown request gives false, and nothing goes to the server; the log is checked for that
    // at the end.
    ChildWrite("not-pending " + std::to_string(c->CancelMovieVideo(G(1), Guid::CreateUnique())));
    const Guid request = Guid::CreateUnique();
    std::atomic<int> called{0};
    ASSERT_TRUE(c->GetMovieVideo(
        G(1), 0, kBgra, 0, 0, [&](auto, int32_t) { ++called; }, request));
    const bool cancelled = c->CancelMovieVideo(G(1), request);
    ChildWrite("pending " + std::to_string(cancelled) + " left " + std::to_string(lt::PendingVideoCount(c.Get())));
    // Plays a server that had the frame ready before the cancel reached it. The client must still
    // take the block and remove it, though the callback no longer runs.
    ASSERT_EQ(PublishFrame(request), 0);
    WaitDelivered(request);
    pc::BinaryReference none;
    ChildWrite("called " + std::to_string(called.load()) + " block-gone " +
               std::to_string(pc::OpenBinaryData(request, none) == pc::kResultNotFound));
    lt::SynchronousCall(c.Get(), "QT32Test.ReleaseHeld", qelmarshal::MakeArray());
    Flush(c.Get());
    // Checked a second time because the held reply has now come in as well, and it must not revive
    // the cancelled request.
    EXPECT_EQ(called.load(), 0);
    // Only the pending request's cancel reached the server.
    std::ifstream in(std::getenv("QT32TEST_LOG"));
    std::string line;
    int cancels = 0;
    // Each comparison adds 0 or 1. The tab belongs to the pattern, so the whole method name has to
    // match.
    while (std::getline(in, line))
        cancels += line.rfind("CancelMovieVideo\t", 0) == 0;
    EXPECT_EQ(cancels, 1);
});

const ChildScenarios videoSecond("video-second", [] {
    auto c = Create();
    const Guid request = Guid::CreateUnique();
    auto p = std::make_shared<std::promise<FrameResult>>();
    std::atomic<int> second{0};
    ASSERT_TRUE(c->GetMovieVideo(G(1), 0, kBgra, 0, 0, Completion(p), request));
    // Reuses the GUID of a request still pending. The second request is turned down with false and
    // must not disturb the first, which still gets its frame below.
    const bool sent = c->GetMovieVideo(
        G(1), 1, kBgra, 0, 0, [&](auto, int32_t) { ++second; }, request);
    ChildWrite("second " + std::to_string(sent) + " pending " + std::to_string(lt::PendingVideoCount(c.Get())));
    ASSERT_EQ(PublishFrame(request), 0);
    const FrameResult r = p->get_future().get();
    lt::SynchronousCall(c.Get(), "QT32Test.ReleaseHeld", qelmarshal::MakeArray());
    Flush(c.Get());
    ChildWrite("first " + std::to_string(r.frame) + " second " + std::to_string(second.load()));
});

const ChildScenarios audioBlock("audio-block", [] {
    auto c = Create();
    std::promise<std::string> p;
    std::atomic<int> calls{0};
    // The samples are turned into text inside the callback, so the pointer is not used after it
    // returns. substr(0, 3) cuts "1.500000" to "1.5".
    ASSERT_TRUE(c->GetMovieAudio(G(1), [&](int32_t count, const float* samples) {
        ++calls;
        p.set_value("audio " + std::to_string(count) + " " +
                    (samples ? std::to_string(samples[0]).substr(0, 3) + " " + std::to_string(int(samples[1]))
                             : std::string("null")));
    }));
    // GetMovieAudio does not hand out its request GUID, so the scenario reads it from the server's
    // log to publish under it.
    ASSERT_EQ(PublishAudio(LoggedAudioRequest(c.Get()), 1024), 0);
    const std::string line = p.get_future().get();
    SyncNotifications();
    ChildWrite(line + " calls " + std::to_string(calls.load()));
});

const ChildScenarios audioQuiet("audio-quiet", [] {
    auto c = Create();
    std::atomic<int> calls{0};
    ASSERT_TRUE(c->GetMovieAudio(G(1), [&](int32_t, const float*) { ++calls; }));
    const Guid request = LoggedAudioRequest(c.Get());
    ASSERT_EQ(hotlink::NotifyWithoutData(request, -6), 0);
    // No callback is expected, so there is no promise to wait on. Unlike video, where a quiet end
    // still calls the completion, audio ends without any call.
    WaitDelivered(request);
    ChildWrite("calls " + std::to_string(calls.load()));
});

// Serves four rows: no value, 0, an error and an array each lead to one call with count 0 and no
// samples. For audio 1 means accepted and 0 refused, the reverse of video.
const ChildScenarios audioRefused("audio-refused", [] {
    auto c = Create();
    std::atomic<int> calls{0};
    std::string line;
    ASSERT_TRUE(c->GetMovieAudio(G(1), [&](int32_t count, const float* samples) {
        ++calls;
        line = "audio " + std::to_string(count) + (samples ? " data" : " null");
    }));
    // `line` is a plain string written by the callback, so it may be read only after this round
    // trip.
    Flush(c.Get());
    ChildWrite(line + " calls " + std::to_string(calls.load()) + " registrations " +
               std::to_string(hotlink::testing::OpenNotificationCount()));
});

const ChildScenarios audioSessionClosed("audio-session-closed", [] {
    auto c = Create();
    auto calls = std::make_shared<std::atomic<int>>(0);
    ASSERT_TRUE(c->GetMovieAudio(G(1), [calls](int32_t, const float*) { ++*calls; }));
    ASSERT_EQ(PublishAudio(LoggedAudioRequest(c.Get()), 1024), 0);
    // The session closes: the held request fails too.
    std::promise<void> closed;
    // The scripted entry for this method makes the server close the session. The callback ignores
    // its success flag, as all that matters is that the call has ended.
    lt::AsynchronousCall(c.Get(), "Closer", qelmarshal::MakeArray(), [&](bool, const Variant&) { closed.set_value(); });
    closed.get_future().wait();
    SyncNotifications();
    // The failure and the block may come in either order: the first wins.
    ChildWrite("calls " + std::to_string(calls->load()));
});

// The expected lines give null identifier, error and width. An error or a reply of the wrong type
// gives "1 5 0", a reply without a value "1 0 0", and a full reply its own data, "0 0 640".
const ChildScenarios open("open", [] {
    auto c = Create();
    std::promise<OpenMovieFromFileResult> p;
    ASSERT_TRUE(c->OpenMovieFromFile(u"/m.mov", false, false, false,
                                     [&](const OpenMovieFromFileResult& r) { p.set_value(r); }));
    const OpenMovieFromFileResult r = p.get_future().get();
    ChildWrite("open " + std::to_string(r.MovieIdentifier.IsNull()) + " " + std::to_string(r.ImporterSDKErrorResult) +
               " " + std::to_string(r.MovieProperties.Video.Width));
});

const ChildScenarios trim("trim", [] {
    auto c = Create();
    std::promise<int32_t> p;
    ASSERT_TRUE(c->TrimMovie(TrimMovieParams(), [&](int32_t r) { p.set_value(r); }));
    ChildWrite("trim " + std::to_string(p.get_future().get()));
});

// Every callback here reports a failure when called, so the requests must return false and stay
// silent. CloseMovie and QuietMovie return nothing; for them it is enough to come back.
const ChildScenarios noClient("no-client", [] {
    auto c = Create();
    const bool open = c->OpenMovieFromFile(u"/m.mov", false, false, false, [](const auto&) { ADD_FAILURE(); });
    const bool trim = c->TrimMovie(TrimMovieParams(), [](int32_t) { ADD_FAILURE(); });
    const bool audio = c->GetMovieAudio(G(1), [](int32_t, const float*) { ADD_FAILURE(); });
    c->CloseMovie(G(1));
    c->QuietMovie(G(1));
    const bool cancel = c->CancelMovieVideo(G(1), G(2));
    ChildWrite("open " + std::to_string(open) + " trim " + std::to_string(trim) + " audio " + std::to_string(audio) +
               " cancel " + std::to_string(cancel));
});

// The order of the calls is what RequestsOnTheWire checks by index, so a call added or moved here
// changes the numbers there.
const ChildScenarios wire("reading-wire", [] {
    auto c = Create();
    std::promise<void> opened;
    c->OpenMovieFromFile(u"/m/a b.mov", true, false, true, [&](const auto&) { opened.set_value(); });
    opened.get_future().wait();
    c->CloseMovie(G(1));
    c->QuietMovie(G(1));
    c->UnquietMovie(G(1));
    c->RestartMovieAudio(G(1));
    c->GetMovieVideo(G(1), 7, kBgra, -8, 9, nullptr, G(2));
    Flush(c.Get());
    std::promise<void> audio;
    c->GetMovieAudio(G(1), [&](int32_t, const float*) { audio.set_value(); });
    // Nothing publishes a block here, so the callback can come only from the server's reply.
    audio.get_future().wait();
    TrimMovieParams trim;
    trim.Destination = u"/dst.mov";
    std::promise<void> trimmed;
    c->TrimMovie(trim, [&](int32_t) { trimmed.set_value(); });
    trimmed.get_future().wait();
    // The frame request was accepted but no frame was published, so it is still pending and the
    // cancel goes out to the server.
    c->CancelMovieVideo(G(1), G(2));
    Flush(c.Get());
    // The accepted frame request ends quietly, as the server would after the cancel.
    hotlink::NotifyWithoutData(G(2));
    WaitDelivered(G(2));
});

} // namespace
