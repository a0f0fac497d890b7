// The movie server through the link client, side by side with ffmpeg:
// 1920 x 1080 frames read in 'bgra' through ImportFile and GetFrame from an
// H.264 MOV against ffmpeg decoding the file to raw bgra (target: at least
// 0.7 of ffmpeg's rate), and an export of 300 frames to Motion JPEG through
// the export operations against ffmpeg encoding the same raw frames
// (target: at least 0.7).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "FrameKit/SharedFrame.h"
#include "QDR/Directory.h"
#include "Win32/Process.h"
#include "Win32/RuntimeFolder.h"
#include "hotlink/Hotlink.h"
#include "qt32link/QT32Link.h"

extern char** environ;

namespace {

using namespace QT32Service;
using zereviz::utility::Guid;

constexpr int kWidth = 1920, kHeight = 1080, kReadFrames = 120, kExportFrames = 300;
constexpr int64_t kTicksPerSecond = 254016000000;
// Set by main before the benchmarks run, as they build their file paths from it.
std::filesystem::path gDir;

// Runs a program with an argument vector; `input` (when given) is written to
// its standard input. The exit code.
int RunProgram(const std::vector<std::string>& args, const std::function<void(int fd)>& input = nullptr)
{
    // The pointers refer to the strings in args, which stay alive until the function returns. The
    // list ends with a null pointer, as posix_spawnp requires.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input) {
        if (::pipe(pipeFds) != 0)
            return -1;
        // The child reads the pipe as its standard input. It must not keep the write end, or it
        // would hold a writer of its own pipe open and wait forever for the end of the input.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    }
    // Output and error text are thrown away, so the speed of a terminal does not enter the times.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Looks the program up in PATH. It returns 0 or an error number, and does not report through
    // errno.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its read end before writing. The callback runs in this thread while the
    // child works, and closing the write end afterwards tells the child that the input is
    // complete.
    if (input) {
        ::close(pipeFds[0]);
        if (spawned == 0)
            input(pipeFds[1]);
        ::close(pipeFds[1]);
    }
    if (spawned != 0)
        return -1;
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code and gives -1, the same as a failed start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes an opaque test picture, top row first, with rows packed at 7680 bytes. n moves the
// diagonal pattern by 8 steps, so successive pictures differ. For n = 2 the pixel at 960,540 gets
// 127, 127, (960 + 540 + 16) & 0xFF = 236, and 255.
std::vector<uint8_t> Picture(int n)
{
    std::vector<uint8_t> p(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* px = &p[(size_t(y) * kWidth + x) * 4];
            px[0] = uint8_t(x * 255 / kWidth);
            px[1] = uint8_t(y * 255 / kHeight);
            px[2] = uint8_t((x + y + n * 8) & 0xFF);
            px[3] = 255;
        }
    return p;
}

std::vector<std::vector<uint8_t>> gPictures; // a few, used in turn

// A pass includes opening the file as well as fetching its 120 frames, just as the ffmpeg pass
// includes starting the program and opening the same file.
void ReadThroughServer(benchmark::State& state)
{
    const auto path = zereviz::utility::UTF8to16((gDir / "h264.mov").string());
    for ([[maybe_unused]] auto _ : state) {
        QDR::InterfaceRef<QT32Link::IQT32Importer> importer;
        if (QT32Link::ImportFile(path, false, false, false, importer) != 0) {
            state.SkipWithError("import failed");
            return;
        }
        for (int n = 0; n < kReadFrames; ++n) {
            // Declared inside the loop, so the reference to a frame is dropped before the next one
            // is requested.
            QDR::InterfaceRef<QDR::QDRUnknown> frame;
            if (importer->GetFrame(n, Kvx::kPixelFormat_BGRA_4444_8u, 0, 0, frame) != 0) {
                state.SkipWithError("frame failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kReadFrames);
}

void ReadWithFfmpeg(benchmark::State& state)
{
    // "-threads 1" stands before "-i" and so limits the decoder to one thread. The raw frames go
    // to /dev/null, which leaves disk speed out.
    for ([[maybe_unused]] auto _ : state)
        if (RunProgram({"ffmpeg", "-v", "error", "-threads", "1", "-i", (gDir / "h264.mov").string(), "-f", "rawvideo",
                        "-pix_fmt", "bgra", "-y", "/dev/null"}) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    state.SetItemsProcessed(state.iterations() * kReadFrames);
}

void ExportThroughServer(benchmark::State& state)
{
    auto client = QT32Link::Create();
    for ([[maybe_unused]] auto _ : state) {
        // One identifier per pass ties together the start, the frames and the completion of the
        // same export.
        const Guid exporter = Guid::CreateUnique();
        StartExportData s;
        s.mFilePath = zereviz::utility::UTF8to16((gDir / "export.mov").string());
        s.mExportVideo = true;
        s.mTicksPerSecond = kTicksPerSecond;
        s.mVideoCodecFourCC = 0x6A706567; // 'jpeg'
        s.mFrameKitWidth = kWidth;
        s.mFrameKitHeight = kHeight;
        // The length of one frame in ticks at 30000/1001 frames per second: 254016000000 / 30000 =
        // 8467200 exactly, times 1001 = 8475667200. Dividing first loses nothing here.
        s.mFrameKitRate = uint64_t(kTicksPerSecond / 30000 * 1001);
        if (client->StartExport(exporter, s) != 0) {
            state.SkipWithError("export did not start");
            return;
        }
        for (int n = 0; n < kExportFrames; ++n) {
            FK::VideoFrameRef frame;
            FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, kWidth, kHeight,
                                 qelmediatypes::PixelAspectRatio(1, 1), false, true);
            const auto& picture = gPictures[size_t(n) % gPictures.size()];
            // The frame's rows run from bottom to top, so picture row 0 goes to frame row 1079.
            // Copying row by row respects GetRowBytes, which need not equal 7680.
            auto* rows = static_cast<uint8_t*>(frame->GetPixels());
            for (int y = 0; y < kHeight; ++y)
                std::memcpy(rows + size_t(kHeight - 1 - y) * frame->GetRowBytes(), &picture[size_t(y) * kWidth * 4],
                            size_t(kWidth) * 4);
            // The frame is published under a new identifier, and that identifier is what the
            // export call passes on. frame and block stay in scope until the answer has arrived.
            const Guid id = Guid::CreateUnique();
            processcoordination::WritableBinaryReference block;
            FK::PublishFrame(QDR::InterfaceRef<QDR::QDRUnknown>(frame.Get()), id, block);
            // Turns the callback into a wait, so one frame is under way at a time. The callback
            // refers to done on this stack, which is valid because get() does not return before
            // the value is set.
            std::promise<int32_t> done;
            client->CompressAndWriteFrame(exporter, id, uint32_t(n), 0, false,
                                          [&](ExportFrameReceivedData d) { done.set_value(d.mExporterResultCode); });
            if (done.get_future().get() != 0) {
                state.SkipWithError("frame failed");
                return;
            }
        }
        // The same wait for the end of the export, so finishing the file counts in the time.
        std::promise<int32_t> completed;
        client->ExportCompleted(exporter, 0, [&](ExportCompletedData d) { completed.set_value(d.mServerResultCode); });
        if (completed.get_future().get() != 0) {
            state.SkipWithError("export failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kExportFrames);
}

void ExportWithFfmpeg(benchmark::State& state)
{
    for ([[maybe_unused]] auto _ : state) {
        // ffmpeg reads raw frames from standard input ("-") and therefore has to be told format,
        // size and rate. They match the export through the server, and so does the order of the
        // pictures.
        const int code = RunProgram(
            {"ffmpeg", "-v",        "error", "-f",         "rawvideo", "-pix_fmt", "bgra",
             "-s",     "1920x1080", "-r",    "30000/1001", "-i",       "-",        "-threads",
             "1",      "-c:v",      "mjpeg", "-q:v",       "1",        "-y",       (gDir / "ffmpeg.mov").string()},
            [](int fd) {
                for (int n = 0; n < kExportFrames; ++n) {
                    const auto& picture = gPictures[size_t(n) % gPictures.size()];
                    size_t done = 0;
                    // A pipe takes far less than a picture of 8,294,400 bytes at once, so write
                    // may accept a part and the loop goes on from there. On a failed write the
                    // callback stops, and the exit code decides the result.
                    while (done < picture.size()) {
                        const ssize_t w = ::write(fd, picture.data() + done, picture.size() - done);
                        if (w <= 0)
                            return;
                        done += size_t(w);
                    }
                }
            });
        if (code != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kExportFrames);
}

// Registered by the library's own macros, which hand each run to the
// library at start-up.
BENCHMARK(ReadThroughServer)->Name("QT32Link/read_1080_bgra")->UseRealTime()->Iterations(3);
// A fixed iteration count becomes part of the reported name, as in "/iterations:3/real_time". The
// names passed to report in main must change along with it.
BENCHMARK(ReadWithFfmpeg)->Name("ffmpeg/read_1080_bgra")->UseRealTime()->Iterations(3);
BENCHMARK(ExportThroughServer)->Name("QT32Link/export_1080_jpeg")->UseRealTime()->Iterations(1);
BENCHMARK(ExportWithFfmpeg)->Name("ffmpeg/export_1080_jpeg")->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Tested before anything is created; without ffmpeg the program ends with success.
    if (RunProgram({"ffmpeg", "-version"}) != 0) {
        std::printf("ffmpeg is not installed: nothing to compare with\n");
        return 0;
    }
    gDir = qvtbench::MakeScratchDir("movieserver_bench");
    std::filesystem::create_directories(gDir / "app");
    // create_symlink fails if the name exists, so a link left in a kept folder is removed first.
    std::filesystem::remove(gDir / "app" / "Tollan QT32 Service.exe");
    std::filesystem::create_symlink(MOVIE_SERVER, gDir / "app" / "Tollan QT32 Service.exe");
    ::setenv("QVT_RUNTIME_DIR", (gDir / "run").c_str(), 1);
    ::setenv("QVT_MOVIE_SERVER_IDLE_MS", "2000", 1);
    QDR::DirectoryRegistry::RegisterDirectory(u"application",
                                              zereviz::utility::UTF8to16((gDir / "app").string() + "/"));
    // A clip already in the folder is used again. The duration is 120 * 1001 / 30000 = 4.004
    // seconds, and "-frames:v" fixes the count at 120 frames, the number the read benchmarks
    // count.
    if (!std::filesystem::exists(gDir / "h264.mov"))
        RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                    "testsrc2=size=1920x1080:rate=30000/1001:duration=" + std::to_string(kReadFrames * 1001 / 30000.0),
                    "-frames:v", std::to_string(kReadFrames), "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                    "yuv420p", "-y", (gDir / "h264.mov").string()});
    // Made before the benchmarks start, so that drawing the pictures is not timed.
    for (int n = 0; n < 4; ++n)
        gPictures.push_back(Picture(n));
    {
        // This reference lives through all the runs and is released at the end of the block,
        // before the server process is ended below.
        auto client = QT32Link::Create();
        benchmark::Initialize(&argc, argv);
        qvtbench::TimesReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        auto report = [&](const char* what, const std::string& ours, const std::string& theirs, int frames) {
            // Times are in nanoseconds per pass. With 2e9 for the link and 1.5e9 for ffmpeg, 120
            // frames give 60 and 80 frames/s, and b / a gives the ratio of the rates, 0.75.
            // Without both times, for example when a filter left one out, no line is printed.
            const double a = reporter.times[ours], b = reporter.times[theirs];
            if (a > 0 && b > 0)
                std::printf("%s: QT32Link %.1f frames/s, ffmpeg %.1f frames/s, ratio %.2f (target >= 0.7)\n", what,
                            frames * 1e9 / a, frames * 1e9 / b, b / a);
        };
        report("read 1920x1080 bgra", "QT32Link/read_1080_bgra/iterations:3/real_time",
               "ffmpeg/read_1080_bgra/iterations:3/real_time", kReadFrames);
        report("export 1920x1080 jpeg", "QT32Link/export_1080_jpeg/iterations:1/real_time",
               "ffmpeg/export_1080_jpeg/iterations:1/real_time", kExportFrames);
    }
    uint32_t pid = 0;
    uint16_t port = 0;
    std::string host;
    // The server is a separate process, found through its record. It is ended before the folder it
    // runs from is removed.
    if (hotlink::ReadServerRecord(hotlink::RecordPathForName(u"Tollan Reelmill Tyr5 QT32Service"), pid, port, host))
        Win32::EndProcess(pid);
    if (!qvtbench::KeepDir())
        std::filesystem::remove_all(gDir);
    return 0;
}
