// The link's life cycle, its request limits, reply reading and failure
// paths, and the dialog focus.
#include "PipeFixture.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "Win32/Pipes.h"
#include "Win32/Window.h"
#include "qtpipeshim/QTPipeShim.h"

namespace {

void* P(int n) { return reinterpret_cast<void*>(uintptr_t(0x100 + n)); }

std::string Entry(const std::vector<std::pair<std::string, std::string>>& log, const std::string& tag)
{
    for (const auto& [t, bytes] : log)
        if (t == tag)
            return bytes;
    return "";
}

// The pipe identities ("pipe:[inode]") this process holds.
std::vector<std::string> OwnPipes()
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
        if (!ec && target.rfind("pipe:", 0) == 0)
            out.push_back(target);
    }
    return out;
}

using Link = PipeFixture;

// The first command starts the server with the vector (path, "-qtserver")
// on two pipes: its input one, its output and error the other, nothing else.
TEST_F(Link, FirstCommandStartsTheServerOnThePipes)
{
    Win32::testing::ResetProcessStarts();
    EXPECT_EQ(QTInitializeQTML(), 0);
    EXPECT_EQ(QTEnterMovies(), 0);
    EXPECT_EQ(Win32::testing::ProcessStartAttempts(), 0u); // the life-cycle calls start nothing
    Script("A 42\n");
    EXPECT_EQ(QTGetMovieDuration(P(1)), 42);
    EXPECT_EQ(Win32::testing::ProcessStartAttempts(), 1u);
    EXPECT_EQ(Win32::testing::LastStartCommandLine(), std::string("\"") + PIPE_TEST_SERVER + "\" -qtserver");
    const std::vector<std::string> mine = OwnPipes();
    Finish();
    const auto log = Log();
    std::vector<std::string> args;
    for (const auto& [tag, bytes] : log)
        if (tag == "arg")
            args.push_back(bytes);
    EXPECT_EQ(args, (std::vector<std::string>{PIPE_TEST_SERVER, "-qtserver"}));
    const std::string in = Entry(log, "fd0"), out = Entry(log, "fd1");
    EXPECT_EQ(in.rfind("pipe:", 0), 0u);
    EXPECT_EQ(out.rfind("pipe:", 0), 0u);
    EXPECT_NE(in, out);
    EXPECT_EQ(Entry(log, "fd2"), out);
    EXPECT_EQ(Entry(log, "others"), "");
    // This process held the other end of each.
    EXPECT_NE(std::find(mine.begin(), mine.end(), in), mine.end());
    EXPECT_NE(std::find(mine.begin(), mine.end(), out), mine.end());
    EXPECT_EQ(Requests(), (std::vector<std::string>{"GetMovieDuration 0x101", "quit"}));
}

// Terminating sends "quit" and reads nothing; a second time does nothing;
// a later call starts a new server.
TEST_F(Link, TerminateSendsQuitAndALaterCallStartsAgain)
{
    Win32::testing::ResetProcessStarts();
    Script("A 1\n");
    EXPECT_EQ(QTGetMovieTrackCount(P(1)), 1);
    QTTerminateQTML();
    QTExitMovies();
    // The first server logs its "quit" before the second one starts
    // (Finish terminates once more, which does nothing).
    Finish();
    EXPECT_EQ(QTGetMovieTrackCount(P(2)), 1);
    EXPECT_EQ(Win32::testing::ProcessStartAttempts(), 2u);
    Finish();
    EXPECT_EQ(Requests(),
              (std::vector<std::string>{"GetMovieTrackCount 0x101", "quit", "GetMovieTrackCount 0x102", "quit"}));
}

// Two given pipes are adopted without starting anything; a second call keeps the first.
TEST_F(Link, InitializeBridgeAdoptsGivenPipes)
{
    Win32::testing::ResetProcessStarts();
    Win32::Handle fromServer[2], toServer[2], other[2];
    ASSERT_TRUE(Win32::CreatePipe(fromServer[0], fromServer[1], false));
    ASSERT_TRUE(Win32::CreatePipe(toServer[0], toServer[1], false));
    ASSERT_TRUE(Win32::CreatePipe(other[0], other[1], false));
    // The library closes what it adopted: keep copies to play the server.
    const Win32::Handle serverRead = ::dup(int(toServer[0])), serverWrite = ::dup(int(fromServer[1]));
    QTInitializeBridge(fromServer[0], fromServer[1], toServer[0], toServer[1]);
    QTInitializeBridge(other[0], other[1], other[0], other[1]);
    uint32_t n = 0;
    ASSERT_TRUE(Win32::WriteFile(serverWrite, "25", 2, n));
    EXPECT_EQ(QTGetMovieTimeScale(P(1)), 25);
    EXPECT_EQ(Win32::testing::ProcessStartAttempts(), 0u);
    QTTerminateQTML();
    char buf[128];
    std::string got;
    while (Win32::ReadFile(serverRead, buf, sizeof buf, n) && n > 0)
        got.append(buf, n); // ends: the library closed its ends
    EXPECT_EQ(got, "GetMovieTimeScale 0x101quit");
    for (Win32::Handle h : {serverRead, serverWrite, other[0], other[1]})
        Win32::CloseHandle(h);
}

// Limits of the request buffer: a token that would pass 4,096 bytes is
// dropped and the rest goes out; a narrow string is cut to 511 bytes;
// UTF-16 text that does not fit is dropped whole.
TEST_F(Link, RequestLimits)
{
    Script("A 0 0\nA 0 0\nA 0x1\nA 0x2\n");
    std::vector<uint32_t> types(1000, 4294967295u);
    int32_t a = 0, b = 0;
    QTGetMovieNextInterestingTime(P(1), 8, 1000, types.data(), 12, 3, &a, &b);
    std::string expected = "GetMovieNextInterestingTime 0x101 8 1000 ";
    for (int i = 0; i < 1000; ++i)
        if (expected.size() + 11 + 1 <= 4096)
            expected += "4294967295 ";
    for (const char* t : {"12 ", "3 "})
        if (expected.size() + std::strlen(t) + 1 <= 4096)
            expected += t;
    expected.pop_back();

    const std::string longName(600, 'n');
    int16_t ref = 0;
    QTOpenMovieFile(longName.c_str(), &ref, 1);
    const std::u16string text(2100, u'x'); // 4,200 bytes
    QTCFStringCreateWithCharacters(nullptr, text.data(), int32_t(text.size()));
    QTCFStringCreateWithCharacters(nullptr, u"x y", 3);
    Finish();
    const auto sent = Requests();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], expected);
    EXPECT_LE(sent[0].size(), 4095u);
    EXPECT_EQ(sent[1], "OpenMovieFile " + std::string(511, 'n') + " 1");
    EXPECT_EQ(sent[2], "CFStringCreateWithCharacters (nil) 2100");
    EXPECT_EQ(sent[3], std::string("CFStringCreateWithCharacters (nil) 3 3 x\x7c \x7cy\x7c"));
}

// Reading replies: a missing token leaves its destination, a token that
// does not convert leaves its destination while the next is still read, a
// null place still takes its token.
TEST_F(Link, ReplyTokens)
{
    Script("A 0 12\nA 0\nA 0 x 0x66\nA 0 0x55 9 junk\nA x\nA 1 y\n");
    int32_t value = -1;
    EXPECT_EQ(QTGestalt(1, &value), 0);
    EXPECT_EQ(value, 12);
    value = -1;
    EXPECT_EQ(QTGestalt(1, &value), 0);
    EXPECT_EQ(value, -1);
    int16_t ref = -1;
    void* movie = nullptr;
    EXPECT_EQ(QTCreateMovieFile("a", 1, 0, 0, &ref, &movie), 0);
    EXPECT_EQ(ref, -1);
    EXPECT_EQ(movie, reinterpret_cast<void*>(0x66));
    EXPECT_EQ(QTNewMovieFromFile(&movie, 1, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_EQ(movie, reinterpret_cast<void*>(0x55));
    // A result token that does not convert: -50 for a status, the
    // reply-not-read value for a value.
    EXPECT_EQ(QTGetMovieDuration(P(1)), 0);
    uint8_t flag = 9;
    EXPECT_EQ(QTMediaHasCharacteristic(P(1), 1, &flag), 1);
    EXPECT_EQ(flag, 9);
}

// The members refuse what they cannot send before anything goes out.
TEST_F(Link, RefusedArgumentsSendNothing)
{
    Script("");
    int32_t size = 20;
    int32_t place[8] = {};
    EXPECT_EQ(QTQTGetAtomDataPtr(P(1), 1, &size, place), -50);
    EXPECT_EQ(QTQTSetAtomData(P(1), 1, 4, place), -50);
    EXPECT_EQ(QTICMImageDescriptionGetProperty(P(1), 1, 2, 4, place, nullptr), -50);
    Finish();
    EXPECT_EQ(Requests(), (std::vector<std::string>{"quit"}));
}

// The three failure paths per result kind: no server, a server that has
// gone (or says nothing before closing), and a result token that does not convert.
TEST_F(Link, FailurePathsPerKind)
{
    struct Case {
        const char* kind;
        std::function<int64_t()> call;
        int64_t notStarted, unread, badToken;
    };
    QTRect rect{1, 2, 3, 4};
    int32_t v = 0;
    const std::vector<Case> cases = {
        {"status", [] { return QTBeginMediaEdits(P(1)); }, -20, -19, -50},
        {"status-0", [] { return QTCloseMovieFile(1); }, -20, 0, -50},
        {"reply", [] { return QTDisposeMovie(P(1)); }, -20, -19, 0},
        {"conversion", [&] { return QTGetMovieBox(P(1), &rect); }, -20, -19, -50},
        {"value", [] { return QTGetMovieDuration(P(1)); }, 0, 0, 0},
        {"handle", [] { return int64_t(reinterpret_cast<intptr_t>(QTNewHandle(4))); }, 0, 0, 0},
        {"Boolean", [] { return int64_t(QTLockPixels(P(1))); }, 0, 0, 0},
        {"result", [] { return QTMovieExportSetSettingsFromAtomContainer(P(1), P(2)); }, -20, -19, -50},
        {"result-0", [] { return QTMCDoActionPlay(P(1), 1); }, -20, 0, -50},
        {"result-00", [&] { return QTMCGetCurrentTime(P(1), &v); }, 0, 0, -50},
        {"PAR spacing", [] { return QTGetPAR_HSpacing(P(1)); }, -20, 1, -50},
        {"find child", [] { return QTQTFindChildByID(P(1), 1, 2, 3, nullptr); }, -20, -1, -50},
        {"copy pixels", [&] { return QTCopyPixMapPixels(P(1), 4, &v); }, -20, 0, 1},
    };
    for (const Case& c : cases) {
        ::setenv("QVT_QTPIPESHIM_SERVER", (dir + "/none").c_str(), 1);
        EXPECT_EQ(c.call(), c.notStarted) << c.kind << ", no server";
        ::setenv("QVT_QTPIPESHIM_SERVER", PIPE_TEST_SERVER, 1);
        Script("X\n");
        EXPECT_EQ(c.call(), c.unread) << c.kind << ", server gone";
        EXPECT_EQ(c.call(), c.unread) << c.kind << ", still gone";
        Finish();
        Script("R\nC\n");
        EXPECT_EQ(c.call(), c.unread) << c.kind << ", closed without a reply";
        Finish();
        Script("A zz\\x01\\x02\\x03\\x04\n");
        EXPECT_EQ(c.call(), c.badToken) << c.kind << ", a bad token";
        Finish();
    }
    // A pixel map whose reply is not read has an empty box.
    Script("X\n");
    EXPECT_EQ(QTGetPixMapBounds(P(1), &rect), 0);
    EXPECT_EQ(rect.top | rect.left | rect.bottom | rect.right, 0);
}

// A window face that records every call.
class RecordingFace : public Win32::WindowFace {
public:
    Win32::WindowHandle foreground = 0;
    std::vector<std::string> calls;
    Win32::TimerProcedure timer = nullptr;

    Win32::WindowHandle findWindow(const char*) override { return 0; }
    std::vector<Win32::WindowHandle> threadWindows(Win32::WindowHandle) override { return {}; }
    bool isEnabled(Win32::WindowHandle) override { return false; }
    bool hasChildWindow(Win32::WindowHandle) override { return false; }
    bool hasSystemMenu(Win32::WindowHandle) override { return false; }
    Win32::WindowHandle owner(Win32::WindowHandle) override { return 0; }
    bool belongsToThisProcess(Win32::WindowHandle) override { return false; }
    bool hasWindowProcedure(Win32::WindowHandle) override { return false; }
    uint32_t threadOf(Win32::WindowHandle) override { return 0; }
    uint32_t foregroundThread() override { return 0; }
    bool attachInput(uint32_t, uint32_t, bool) override { return false; }
    bool isMinimized(Win32::WindowHandle) override { return false; }
    void show(Win32::WindowHandle, bool) override {}
    bool setForeground(Win32::WindowHandle w) override { return note("foreground " + std::to_string(w)); }
    void repaint(Win32::WindowHandle) override {}
    uint32_t foregroundLockTimeout() override { return 0; }
    void setForegroundLockTimeout(uint32_t) override {}
    Win32::WindowHandle foregroundWindow() override
    {
        note("get foreground");
        return foreground;
    }
    bool bringToTop(Win32::WindowHandle w) override { return note("top " + std::to_string(w)); }
    uintptr_t setTimer(Win32::WindowHandle w, uintptr_t id, uint32_t ms, Win32::TimerProcedure procedure) override
    {
        timer = procedure;
        note("set timer " + std::to_string(w) + " " + std::to_string(id) + " " + std::to_string(ms));
        return id;
    }
    bool killTimer(Win32::WindowHandle w, uintptr_t id) override
    {
        return note("kill timer " + std::to_string(w) + " " + std::to_string(id));
    }
    bool note(const std::string& call)
    {
        calls.push_back(call);
        return true;
    }
};

// The export dialog notes the foreground window and gives it back after the
// reply, with a timer whose handler gives it back once more and ends.
TEST_F(Link, DialogGivesTheFocusBack)
{
    RecordingFace face;
    Win32::SetWindowFaceForTesting(&face);
    struct Case {
        Win32::WindowHandle foreground;
        const char* script;
        std::vector<std::string> calls;
    } cases[] = {
        {77, "A 0 0\n", {"get foreground", "top 77", "foreground 77", "set timer 77 542 100"}},
        {77, "X\n", {"get foreground", "top 77", "foreground 77", "set timer 77 542 100"}},
        {0, "A 0 0\n", {"get foreground"}},
    };
    for (const Case& c : cases) {
        face.calls.clear();
        face.timer = nullptr;
        face.foreground = c.foreground;
        Script(c.script);
        uint8_t cancelled = 9;
        QTMovieExportDoUserDialog(P(1), nullptr, nullptr, 0, 0, &cancelled);
        EXPECT_EQ(face.calls, c.calls) << c.script;
        if (face.timer) {
            face.calls.clear();
            face.timer(c.foreground, 0x113, 542, 0);
            EXPECT_EQ(face.calls, (std::vector<std::string>{"top 77", "foreground 77", "kill timer 77 542"}));
        }
        Finish();
    }
    Win32::SetWindowFaceForTesting(nullptr);
}

} // namespace
