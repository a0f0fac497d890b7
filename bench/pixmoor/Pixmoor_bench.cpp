// A request round trip through the render server's channel (an unknown
// command) beside a one-byte ping-pong over a pipe pair between the same
// two processes, and a 1920 x 1080 "bgra" frame rendered through the server
// beside the same render done in process. Targets: the round trip at most
// 2 times the pipe ping-pong; the frame through the server at most 1.3
// times the in-process render.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchSupport.h"
#include "LayeredBenchFile.h"
#include "Win32/SharedObjects.h"
#include "pixmoor/PixmoorChannel.h"
#include "pixmoor/server/PixmoorServer.h"
#include "qelcore/String.h"

namespace {

using namespace pixmoor;

// A 1920 x 1080 layered file, made once and removed at exit.
const std::string& FrameFile()
{
    // The initialiser of a function-local static runs once, on the first call, so convert runs a
    // single time and later calls just return the stored path.
    static std::string path = [] {
        const std::filesystem::path dir = qvtbench::MakeScratchDir("pixmoor_bench");
        std::string p = (dir / "frame.psd").string();
        // The third group clones the two layers, flattens them and is inserted at index 0, so the
        // file starts with the merged picture, followed by "bg" and then "top". The top layer is
        // 600 x 400 and sits at 300,200 on the 1920 x 1080 canvas.
        const int rc = qvtbench::Spawn({"/usr/bin/convert",
                                        "(",
                                        "-size",
                                        "1920x1080",
                                        "gradient:red-blue",
                                        "-set",
                                        "label",
                                        "bg",
                                        ")",
                                        "(",
                                        "-size",
                                        "600x400",
                                        "gradient:lime-none",
                                        "-repage",
                                        "1920x1080+300+200",
                                        "-set",
                                        "label",
                                        "top",
                                        ")",
                                        "(",
                                        "-clone",
                                        "0--1",
                                        "-background",
                                        "none",
                                        "-flatten",
                                        ")",
                                        "-insert",
                                        "0",
                                        "-depth",
                                        "8",
                                        "-compress",
                                        "RLE",
                                        p},
                                       true);
        if (rc != 0)
            std::fprintf(stderr, "convert failed: the benchmark needs the Debian package imagemagick\n");
        // atexit takes a plain function pointer, which a lambda that captured dir could not
        // become, so the handler asks for the directory again by its name.
        if (!qvtbench::KeepDir())
            std::atexit([] { std::filesystem::remove_all(qvtbench::MakeScratchDir("pixmoor_bench")); });
        return p;
    }();
    return path;
}

// Both frame benchmarks fill their request here, so they ask for exactly the same picture. q must
// have room for the path and its terminator after kRequestPath, as no length is checked.
void WriteFrameRequest(unsigned char* q)
{
    // size() counts 16-bit units, hence the factor of 2 for bytes: a path of 30 units takes 60
    // bytes, and its zero goes at kRequestPath + 60.
    const std::u16string path = zereviz::utility::UTF8to16(FrameFile());
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): the terminator is the field written next
    std::memcpy(q + kRequestPath, path.data(), path.size() * 2);
    WriteField<uint16_t>(q, kRequestPath + path.size() * 2, 0);
    WriteField<uint64_t>(q, kRequestCommand, kPixmoorRenderFrame);
    WriteField<uint32_t>(q, kFrameIdCount, 0);
    WriteField<uint32_t>(q, kFrameMerged, 1);
    // 7680 bytes a row with no padding, which makes the frame 7680 * 1080 = 8,294,400 bytes. The
    // picture buffers and the copies in both frame benchmarks rely on this size.
    WriteField<uint32_t>(q, kFrameRowBytes, 1920 * 4);
    WriteField<uint32_t>(q, kFramePixelFormat, kFormatBgra8);
    WriteField<uint32_t>(q, kFrameMaskFlags, 3);
    WriteField<uint32_t>(q, kFrameIndex, 0);
}

void BM_ChannelRoundTrip(benchmark::State& state)
{
    PixmoorClientChannel client;
    if (!client.StartPixmoorServerAt(QVT_PIXMOOR_SERVER)) {
        state.SkipWithError("the server did not start");
        return;
    }
    // The command is written once, before the timing starts, so a pass measures the send alone.
    WriteField<uint64_t>(client.RequestBlock(), kRequestCommand, 0); // unknown: no reply written
    for ([[maybe_unused]] auto _ : state)
        client.SendPixmoorServerRequest();
    client.StopPixmoorServer();
}
// Wall time is used because this process mostly waits for the other one, and waiting costs little
// CPU time. It also adds "/real_time" to the name, which main needs for its lookup.
BENCHMARK(BM_ChannelRoundTrip)->UseRealTime();

void BM_PipePingPong(benchmark::State& state)
{
    // there carries the byte to the child and back returns it. Index 0 is the read end and index 1
    // the write end.
    int there[2], back[2];
    if (::pipe(there) != 0 || ::pipe(back) != 0) {
        state.SkipWithError("no pipes");
        return;
    }
    // Each side closes the two ends it does not use. If the child kept its copy of there[1], its
    // read would not see the end of the pipe and the parent's waitpid would hang.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(there[1]);
        ::close(back[0]);
        char c;
        // Echoes until read returns 0, once the parent has closed its write end. The child then
        // leaves through _exit, which skips the exit handlers and stdio buffers inherited from the
        // parent.
        while (::read(there[0], &c, 1) == 1 && ::write(back[1], &c, 1) == 1) {
        }
        ::_exit(0);
    }
    ::close(there[0]);
    ::close(back[1]);
    char c = 'x';
    for ([[maybe_unused]] auto _ : state) {
        if (::write(there[1], &c, 1) != 1 || ::read(back[0], &c, 1) != 1)
            state.SkipWithError("pipe failed");
    }
    ::close(there[1]); // the child sees the end and leaves
    ::waitpid(child, nullptr, 0);
    ::close(back[0]);
}
BENCHMARK(BM_PipePingPong)->UseRealTime();

void BM_FrameThroughServer(benchmark::State& state)
{
    // Makes the file before the timing, or the first pass would include the run of convert.
    FrameFile();
    PixmoorClientChannel client;
    if (!client.StartPixmoorServerAt(QVT_PIXMOOR_SERVER)) {
        state.SkipWithError("the server did not start");
        return;
    }
    std::vector<unsigned char> picture(size_t(1920) * 4 * 1080);
    for ([[maybe_unused]] auto _ : state) {
        // Held for the whole pass, because the request block and the mapped reply belong to one
        // exchange, from writing the request to releasing the view.
        std::lock_guard lock(client.Lock());
        WriteFrameRequest(client.RequestBlock());
        client.SendPixmoorServerRequest();
        const void* view = nullptr;
        // The size asked for is the pixels plus the reply header. The reply starts with a 64-bit
        // status, where 0 means success; it is read only after the mapping has succeeded, thanks
        // to the order of the two tests.
        if (client.MapPixmoorServerReply(uint64_t(1920) * 4 * 1080 + kReplyHeaderSize, view) != 0 ||
            ReadField<int64_t>(view, 0) != 0) {
            state.SkipWithError("no frame");
            break;
        }
        // The importer's one copy into the host's picture.
        std::memcpy(picture.data(), static_cast<const unsigned char*>(view) + kFramePixels, picture.size());
        // The view must not be used after this, so the copy comes first.
        client.ReleasePixmoorServerReply();
    }
    client.StopPixmoorServer();
}
BENCHMARK(BM_FrameThroughServer)->UseRealTime()->Unit(benchmark::kMillisecond);

// Client and server ends live in this one process and the command is dispatched by a direct call.
// Request, render and final copy stay as in BM_FrameThroughServer, so the difference is the cost
// of going through another process.
void BM_FrameInProcess(benchmark::State& state)
{
    FrameFile();
    GXLShortRecord rec{};
    rec.version = 1;
    GXLInit(GXL_INIT_SHORT_RECORD, &rec);
    {
        // The inner block destroys the client and the server state before GXLShutdown runs.
        const uint32_t pid = Win32::CurrentProcessId();
        PixmoorClientChannel client;
        PixmoorServerState server;
        // Both ends use the same number and process id to meet. The client creates the objects
        // first, since || evaluates its left side before the server tries to open them.
        if (!client.CreatePixmoorObjects(91, pid) || !server.channel.OpenPixmoorChannel(91, pid)) {
            state.SkipWithError("no channel");
        } else {
            // The connect command goes through once, before the timed frames.
            WriteField<uint64_t>(client.RequestBlock(), kRequestCommand, kPixmoorConnect);
            DispatchPixmoorServerCommand(server, client.RequestBlock());
            std::vector<unsigned char> picture(size_t(1920) * 4 * 1080);
            for ([[maybe_unused]] auto _ : state) {
                // Written again in each pass, as in the server benchmark, so both sides bear the
                // same cost.
                WriteFrameRequest(client.RequestBlock());
                DispatchPixmoorServerCommand(server, client.RequestBlock());
                std::memcpy(picture.data(), server.channel.ReplyView() + kFramePixels, picture.size());
            }
        }
        // Taken down in reverse of the set-up: cached server data, then the server's end, then the
        // client's objects.
        server.cache.clear();
        server.channel.ClosePixmoorChannel();
        client.ClosePixmoorObjects();
    }
    GXLShutdown();
}
BENCHMARK(BM_FrameInProcess)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    qvtbench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions plus "/real_time". The first time is divided
    // by the second: 12 us against 8 us gives 1.50.
    const double trip = reporter.Ratio("BM_ChannelRoundTrip/real_time", "BM_PipePingPong/real_time");
    const double frame = reporter.Ratio("BM_FrameThroughServer/real_time", "BM_FrameInProcess/real_time");
    // The targets are printed for the reader; missing one does not change the exit code.
    std::printf("round trip / pipe ping-pong: %.2f (target at most 2)\n", trip);
    std::printf("frame through the server / in process: %.2f (target at most 1.3)\n", frame);
    benchmark::Shutdown();
    return 0;
}
