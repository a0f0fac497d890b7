// DShowIn's frames per second on a 1920 x 1080 MJPEG AVI (frames asked in
// order through the frame-fill selector into a host frame), beside
// `ffmpeg -threads 1 -i x.avi -f null -` on the same file in the same run.
// Each side's best of five runs in processor time, open and close included;
// the two sides take turns, so a change in the machine's load falls on both.
// Counters: our rate, ffmpeg's rate and the ratio (target: at least 0.8).
// QVT_BENCH_FRAMES sets the clip's length (default 240).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FrameKit/Vovi.h"
#include "IngestHost/ImporterModule.h"
#include "IngestHost/IngestHost.h"
#include "sdk/Importer.h"

namespace {

int Frames()
{
    const char* s = std::getenv("QVT_BENCH_FRAMES");
    return s ? std::max(10, std::atoi(s)) : 240;
}

// The clip's folder, removed at exit.
struct BenchFolder {
    std::string path;
    BenchFolder()
    {
        char tmpl[] = "/tmp/dshowin-bench-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~BenchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::string& Clip()
{
    static const BenchFolder folder;
    static const std::string path = [] {
        std::string p = folder.path + "/hd.avi";
        const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v " +
                                std::to_string(Frames()) + " -c:v mjpeg -q:v 3 '" + p + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "ffmpeg (package ffmpeg) could not make %s\n", p.c_str());
        return p;
    }();
    return path;
}

double ChildCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double OwnCpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// One run in processor time (both sides decode on one thread); the best of
// the runs is kept, so other work on a busy machine spoils less.
double FfmpegSeconds()
{
    const double t0 = ChildCpuSeconds();
    std::system(("ffmpeg -v error -threads 1 -i '" + Clip() + "' -f null - ").c_str());
    return ChildCpuSeconds() - t0;
}

void DShowInFrames(benchmark::State& state)
{
    IngestHost::Initialize();
    Ingest::ImporterModule::Ptr module;
    const std::string plugin = DSHOWIN_PLUGIN;
    if (Ingest::ImporterModule::Load(std::u16string(plugin.begin(), plugin.end()), module) != 0) {
        state.SkipWithError("DShowIn did not load");
        return;
    }
    const std::string& clip = Clip();
    const std::u16string path(clip.begin(), clip.end());
    double toolSeconds = 1e9;
    double ourSeconds = 1e9;
    int frames = 0;
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        toolSeconds = std::min(toolSeconds, FfmpegSeconds());
        state.ResumeTiming();
        frames = 0;
        ImportFileAccessRecord access{};
        access.path = path.c_str();
        void* slot = reinterpret_cast<uint8_t*>(&access) + offsetof(ImportFileAccessRecord, fileRef);
        const double t0 = OwnCpuSeconds();
        if (module->CallEntry(kImportSelOpenFile, slot, &access) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        ImportFileInfoRecord info{};
        module->CallEntry(kImportSelGetFileInfo, &access, &info);
        VOviHandle frame = voviNew(info.width, info.height);
        ImportFrameRequest req{};
        req.width = info.width;
        req.height = info.height;
        req.pixelFormat = kImportPixelFormat_BGRA;
        req.frame = frame;
        const int n = int(info.videoDuration / std::max<uint32_t>(info.videoSampleSize, 1));
        for (int i = 0; i < n; ++i) {
            req.position = int32_t(i * int64_t(info.videoSampleSize));
            if (module->CallEntry(kImportSelFillFrame, slot, &req) != 0)
                break;
            ++frames;
        }
        benchmark::DoNotOptimize(voviGetPixels(frame));
        voviDispose(frame);
        module->CallEntry(kImportSelCloseFile, slot, access.privateData);
        module->CallEntry(kImportSelDispose, slot, access.privateData);
        ourSeconds = std::min(ourSeconds, OwnCpuSeconds() - t0);
    }
    const double ours = frames / std::max(ourSeconds, 1e-9);
    const double tool = Frames() / std::max(toolSeconds, 1e-9);
    state.counters["fps"] = ours;
    state.counters["ffmpeg_fps"] = tool;
    state.counters["ratio"] = ours / tool;
    module.reset();
    IngestHost::Shutdown();
}
BENCHMARK(DShowInFrames)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
