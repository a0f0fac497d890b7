// MpegIn through IngestHost beside ffmpeg on the same file, one thread each:
// every frame of a 1080p H.264 clip ('yvi7') and of a 1080i MPEG-2 clip
// ('uyv7'), and an hour of AC-3 stereo read as float. The ratio counter is
// ours / ffmpeg's rate (target at least 0.8).
// QVT_BENCH_VIDEO_SECONDS (default 10) and QVT_BENCH_AUDIO_SECONDS (default
// 3600) set the clip lengths.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FrameKit/VideoFrame.h"
#include "ImporterBench.h"
#include "IngestHost/HostSuites.h"
#include "IngestHost/ImporterFactory.h"
#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"

namespace {

const std::string& Folder()
{
    static const std::string folder = [] {
        char tmpl[] = "/tmp/mpegin-bench-XXXXXX";
        return std::string(::mkdtemp(tmpl));
    }();
    return folder;
}

int EnvSeconds(const char* name, int fallback)
{
    const char* s = std::getenv(name);
    return s ? std::max(1, std::atoi(s)) : fallback;
}

std::string Make(const std::string& name, const std::string& args)
{
    const std::string path = Folder() + "/" + name;
    if (!std::filesystem::exists(path))
        std::system(("ffmpeg -nostdin -loglevel error -y " + args + " '" + path + "'").c_str());
    return path;
}


BE::IImporterInstanceRef Open(const std::string& path)
{
    static bool loaded = [] {
        IngestHost::Initialize();
        const std::string p = MPEGIN_PLUGIN;
        IngestHost::LoadImporter(std::u16string(p.begin(), p.end()));
        return true;
    }();
    (void)loaded;
    return qvtbench::OpenThroughFactory(path);
}

void Frames(benchmark::State& state, const std::string& path)
{
    int64_t frames = 0;
    const double ours = qvtbench::EveryFrameSeconds(state, Open(path), frames);
    if (state.error_occurred())
        return;
    const double tool = qvtbench::ToolSeconds("ffmpeg -nostdin -loglevel error -threads 1 -i '" + path + "' -f null -");
    state.counters["fps"] = double(frames) / ours;
    state.counters["ffmpeg_fps"] = double(frames) / tool;
    state.counters["ratio"] = tool / ours;
}

void BM_MpegInH264Frames(benchmark::State& state)
{
    const int s = EnvSeconds("QVT_BENCH_VIDEO_SECONDS", 10);
    Frames(state, Make("h264-1080p-" + std::to_string(s) + ".m2ts",
                       "-f lavfi -i testsrc2=size=1920x1080:rate=30000/1001 -t " + std::to_string(s) +
                           " -c:v libx264 -preset fast -pix_fmt yuv420p -an -f mpegts -mpegts_m2ts_mode 1"));
}
BENCHMARK(BM_MpegInH264Frames)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MpegInMpeg2Frames(benchmark::State& state)
{
    const int s = EnvSeconds("QVT_BENCH_VIDEO_SECONDS", 10);
    Frames(state, Make("mpeg2-1080i-" + std::to_string(s) + ".m2t",
                       "-f lavfi -i testsrc2=size=1920x1080:rate=30000/1001 -t " + std::to_string(s) +
                           " -c:v mpeg2video -b:v 25M -flags +ildct+ilme -an -f mpegts"));
}
BENCHMARK(BM_MpegInMpeg2Frames)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MpegInAc3Audio(benchmark::State& state)
{
    const int s = EnvSeconds("QVT_BENCH_AUDIO_SECONDS", 3600);
    const std::string path = Make("ac3-" + std::to_string(s) + ".mpg", "-f lavfi -i sine=f=440:r=48000 -t " +
                                                                           std::to_string(s) + " -ac 2 -c:a ac3 -f vob");
    BE::IImporterInstanceRef inst = Open(path);
    BE::AudioStreamInfo ai;
    if (!inst || inst->GetAudioInfo(0, ai) != 0) {
        state.SkipWithError("the clip does not open");
        return;
    }
    const int64_t tpf = ai.sampleRate.GetTicksPerFrame();
    const int64_t total = ai.duration.GetTicks() / tpf;
    constexpr uint32_t kChunk = 65536;
    std::vector<float> l(kChunk), r(kChunk);
    float* ch[] = {l.data(), r.data()};
    double ours = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int64_t at = 0; at < total; at += kChunk)
            inst->GetAudioSamples(0, qelmediatypes::TickTime::TicksToTime(at * tpf), kChunk, ch);
        ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double tool = qvtbench::ToolSeconds("ffmpeg -nostdin -loglevel error -i '" + path + "' -f f32le -y /dev/null");
    state.counters["seconds"] = ours;
    state.counters["ffmpeg_seconds"] = tool;
    state.counters["ratio"] = tool / ours;
}
BENCHMARK(BM_MpegInAc3Audio)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
