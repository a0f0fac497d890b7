// Synchronous round trips through the link client's calling pattern to the
// scripted server's echo method, beside a plain length-prefixed echo of the
// same bytes over loopback TCP. Target: at least half the plain echo's rate.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "QDR/Directory.h"
#include "Win32/Process.h"
#include "Win32/RuntimeFolder.h"
#include "hotlink/Hotlink.h"
#include "qt32link/QT32DataStructuresJSONSupport.h"
#include "qt32link/QT32Link.h"
#include "qt32link/QT32LinkTesting.h"

namespace {

using qelmarshal::Variant;

// The arguments of the echo call: a text of 200 characters and an integer. Both benchmarks take
// them from here, so they carry the same content.
Variant Params()
{
    Variant params = qelmarshal::MakeArray();
    qelmarshal::AppendToArray(params, QT32Link::MakeVariant(zereviz::UTF16String(200, u'x')));
    qelmarshal::AppendToArray(params, QT32Link::MakeVariant(int32_t(42)));
    return params;
}

// Borrowed from the reference held in Run, which sets it before the benchmarks and clears it
// before releasing the client.
QT32Link::IQT32Link* gClient = nullptr;

void LinkEcho(benchmark::State& state)
{
    const Variant params = Params();
    for ([[maybe_unused]] auto _ : state) {
        auto result = QT32Link::testing::SynchronousCall(gClient, "QT32Test.Echo", params);
        if (!result.first) {
            state.SkipWithError("echo failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// recv may return fewer bytes than asked for, so this goes on until n bytes have arrived. A closed
// connection (0) or an error (-1) gives false; n = 0 gives true without reading.
bool ReadFull(int fd, char* p, size_t n)
{
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// In host byte order; Run sets it before the benchmarks start.
int gPlainPort = 0;

void PlainEcho(benchmark::State& state)
{
    std::string text;
    qelmarshal::ToJson(qelmarshal::BuildCall("QT32Test.Echo", Params()), text);
    // Puts an id in front of the call's members by replacing the opening brace: {"a":2} becomes
    // {"id":1,"a":2}.
    text = "{\"id\":1," + text.substr(1);
    // The prefix is in network byte order and counts the text alone, not its own four bytes.
    const uint32_t n = htonl(uint32_t(text.size()));
    std::string frame(reinterpret_cast<const char*>(&n), 4);
    frame += text;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(gPlainPort));
    // Without TCP_NODELAY the kernel may hold small packets back to join them, and that delay
    // would hide the cost of the round trip.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        state.SkipWithError("no plain echo");
        return;
    }
    // The server returns prefix and body unchanged, so the answer is exactly as long as the frame
    // sent.
    std::string back(frame.size(), '\0');
    for ([[maybe_unused]] auto _ : state) {
        ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        if (!ReadFull(fd, back.data(), back.size())) {
            state.SkipWithError("plain echo failed");
            break;
        }
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}

// One connection at a time: length, bytes, back.
int StartPlainEchoServer()
{
    // The port stays 0 in the address, so the kernel picks a free one; getsockname then reads back
    // which. Any step that fails throws, and main reports it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error(std::string("the plain echo server did not start: ") + std::strerror(errno));
    // The detached thread owns the listening socket by value and runs until accept fails or the
    // process ends. A client is served until it disconnects before the next is accepted.
    std::thread([fd] {
        for (;;) {
            const int c = ::accept(fd, nullptr, nullptr);
            if (c < 0)
                return;
            const int one = 1;
            ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::string body;
            for (;;) {
                // n stays in network order as received and goes back as it came; ntohl is applied
                // just to size the body.
                uint32_t n = 0;
                if (!ReadFull(c, reinterpret_cast<char*>(&n), 4))
                    break;
                body.resize(ntohl(n));
                if (!ReadFull(c, body.data(), body.size()))
                    break;
                std::string frame(reinterpret_cast<const char*>(&n), 4);
                frame += body;
                ::send(c, frame.data(), frame.size(), MSG_NOSIGNAL);
            }
            ::close(c);
        }
    }).detach();
    // Converted to host order here, and back with htons in PlainEcho.
    return ntohs(a.sin_port);
}

// Registered by the library's own macros, which hand each run to the
// library at start-up.
BENCHMARK(LinkEcho)->Name("QT32Link/echo")->UseRealTime();
BENCHMARK(PlainEcho)->Name("plain/echo")->UseRealTime();

int Run(int argc, char** argv)
{
    const std::filesystem::path dir = qvtbench::MakeScratchDir("qt32link_bench");
    std::filesystem::create_directories(dir / "app");
    // A link left from an earlier run would make create_symlink fail.
    std::filesystem::remove(dir / "app" / "Tollan QT32 Service.exe");
    std::filesystem::create_symlink(QT32_TEST_SERVER, dir / "app" / "Tollan QT32 Service.exe");
    ::setenv("QVT_RUNTIME_DIR", (dir / "run").c_str(), 1);
    ::setenv("QVT_MOVIE_SERVER_IDLE_MS", "1000", 1);
    QDR::DirectoryRegistry::RegisterDirectory(u"application", zereviz::utility::UTF8to16((dir / "app").string() + "/"));
    gPlainPort = StartPlainEchoServer();
    {
        auto client = QT32Link::Create();
        gClient = client.Get();
        benchmark::Initialize(&argc, argv);
        qvtbench::TimesReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const double ours = reporter.times["QT32Link/echo/real_time"], theirs = reporter.times["plain/echo/real_time"];
        if (ours > 0 && theirs > 0)
            std::printf("QT32Link echo: %.0f round trips/s; plain echo: %.0f round trips/s\n", 1e9 / ours,
                        1e9 / theirs);
        // Times are inverse to rates, so the plain time over the link time is the link's rate over
        // the plain rate: 20 us against 40 us gives 0.50, just on target.
        const double ratio = reporter.Ratio("plain/echo/real_time", "QT32Link/echo/real_time");
        std::printf("ratio QT32Link rate / plain rate: %.2f (target >= 0.5)\n", ratio);
        gClient = nullptr;
    }
    uint32_t pid = 0;
    uint16_t port = 0;
    std::string host;
    // Runs after the block above has released the client. The server process is ended before its
    // folder is removed.
    if (hotlink::ReadServerRecord(hotlink::RecordPathForName(u"Tollan Reelmill Tyr5 QT32Service"), pid, port, host))
        Win32::EndProcess(pid);
    if (!qvtbench::KeepDir())
        std::filesystem::remove_all(dir);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Errors thrown while setting up, by the file system calls or the echo server, end in a
    // message and exit code 1.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "QT32Link_bench: %s\n", e.what());
        return 1;
    }
}
