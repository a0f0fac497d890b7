// MpegIn through IngestHost beside ffmpeg on the same file, one thread each:
// every frame of a 1080p H.264 clip ('yvi7') and of a 1080i MPEG-2 clip
// ('uyv7'), and an hour of AC-3 stereo read as float. The ratio counter is
// ours / ffmpeg's rate (target at least 0.8).
// Frames: QVT_BENCH_ROUNDS rounds (default 5), each from an emptied frame
// cache, taking turns with ffmpeg so a change in the machine's load falls
// on both; both sides in processor time; the medians give fps, ffmpeg_fps
// and ratio, the first round (a process whose frame memory is all fresh)
// first_ratio, and spread the ratio's (highest - lowest) / median.
// QVT_BENCH_VIDEO_SECONDS (default 10) and QVT_BENCH_AUDIO_SECONDS (default
// 3600) set the clip lengths. The clips' folder is removed at exit.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FrameKit/VideoFrame.h"
#include "ImporterBench.h"
#include "IngestHost/HostSuites.h"
#include "IngestHost/ImporterFactory.h"
#include "IngestHost/IngestHost.h"
#include "MpegImportKit/MpegImportKit.h"
#include "QDR/ClassFactory.h"

namespace {

// The clips' folder, removed at exit.
struct BenchFolder {
    std::string path;
    BenchFolder()
    {
        char tmpl[] = "/tmp/mpegin-bench-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~BenchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::string& Folder()
{
    static const BenchFolder folder;
    return folder.path;
}

double ChildCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double OwnCpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int EnvSeconds(const char* name, int fallback)
{
    const char* s = std::getenv(name);
    return s ? std::max(1, std::atoi(s)) : fallback;
}

std::string Make(const std::string& name, const std::string& args)
{
    std::string path = Folder() + "/" + name;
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
    BE::IImporterInstanceRef inst = Open(path);
    BE::VideoStreamInfo vi;
    if (!inst || inst->GetVideoInfo(0, vi) != 0) {
        state.SkipWithError("the clip does not open");
        return;
    }
    const int64_t tpf = vi.frameRate.GetFrameDuration().GetTicks();
    const int64_t frames = vi.duration.GetTicks() / tpf;
    const int rounds = EnvSeconds("QVT_BENCH_ROUNDS", 5);
    const std::string tool = "ffmpeg -nostdin -loglevel error -threads 1 -i '" + path + "' -f null -";
    std::vector<double> ours, theirs, ratios;
    for ([[maybe_unused]] auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            state.PauseTiming();
            const double c0 = ChildCpuSeconds();
            std::system(tool.c_str());
            theirs.push_back(ChildCpuSeconds() - c0);
            // No frame comes from the cache.
            IngestHost::FrameCache::Purge(0);
            state.ResumeTiming();
            const double t0 = OwnCpuSeconds();
            for (int64_t n = 0; n < frames; ++n) {
                BE::VideoFrameRef frame;
                inst->GetVideoFrame(0, qelmediatypes::TickTime::TicksToTime(n * tpf + tpf / 2), frame);
                benchmark::DoNotOptimize(frame);
            }
            ours.push_back(OwnCpuSeconds() - t0);
            ratios.push_back(theirs.back() / ours.back());
        }
    }
    const double ratio = Median(ratios);
    state.counters["fps"] = double(frames) / Median(ours);
    state.counters["ffmpeg_fps"] = double(frames) / Median(theirs);
    state.counters["ratio"] = ratio;
    state.counters["first_ratio"] = ratios.front();
    state.counters["spread"] =
        (*std::max_element(ratios.begin(), ratios.end()) - *std::min_element(ratios.begin(), ratios.end())) / ratio;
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
    const std::string path = Make("ac3-" + std::to_string(s) + ".mpg",
                                  "-f lavfi -i sine=f=440:r=48000 -t " + std::to_string(s) + " -ac 2 -c:a ac3 -f vob");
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
    for ([[maybe_unused]] auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int64_t at = 0; at < total; at += kChunk)
            inst->GetAudioSamples(0, qelmediatypes::TickTime::TicksToTime(at * tpf), kChunk, ch);
        ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double tool =
        qvtbench::ToolSeconds("ffmpeg -nostdin -loglevel error -i '" + path + "' -f f32le -y /dev/null");
    state.counters["seconds"] = ours;
    state.counters["ffmpeg_seconds"] = tool;
    state.counters["ratio"] = tool / ours;
}
BENCHMARK(BM_MpegInAc3Audio)->Unit(benchmark::kMillisecond)->Iterations(1);

// An export's requests over a 1080p30 H.264 MP4 with AAC stereo: frames in
// blocks of eight in a scrambled order (the AVI exporter keeps eight renders
// in flight), one second of audio per second of frames. The argument is the
// clip's length in seconds; ms_per_frame should stay flat with it. From the
// kit's counters: video packets sent over the file's (1 on an export that
// decodes each frame once), decoded frames per frame, and audio packets sent
// over the file's.
void BM_MpegInExportOrder(benchmark::State& state)
{
    const int s = int(state.range(0));
    const std::string path =
        Make("h264-aac-1080p-" + std::to_string(s) + ".mp4",
             "-f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i sine=f=440:r=48000 -t " + std::to_string(s) +
                 " -c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p -c:a aac -ac 2");
    auto count = [&](const char* stream) {
        const std::string cmd = "ffprobe -v error -select_streams " + std::string(stream) +
                                " -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" + path + "'";
        uint64_t n = 0;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            if (std::fscanf(p, "%lu", &n) != 1)
                n = 0;
            ::pclose(p);
        }
        return n;
    };
    const uint64_t videoPackets = count("v:0"), audioPackets = count("a:0");
    BE::IImporterInstanceRef inst = Open(path);
    BE::VideoStreamInfo vi;
    BE::AudioStreamInfo ai;
    // The video is stream 0, the audio stream 1.
    if (!inst || inst->GetVideoInfo(0, vi) != 0 || inst->GetAudioInfo(1, ai) != 0 || !videoPackets) {
        state.SkipWithError("the clip does not open");
        return;
    }
    const int64_t tpf = vi.frameRate.GetFrameDuration().GetTicks();
    const int64_t frames = vi.duration.GetTicks() / tpf;
    const int64_t tps = ai.sampleRate.GetTicksPerFrame();
    const int64_t samples = ai.duration.GetTicks() / tps;
    std::vector<float> l(48000), r(l.size());
    float* ch[] = {l.data(), r.data()};
    static const int kBlock[8] = {3, 0, 1, 7, 2, 5, 4, 6};
    MkCounters before{}, after{};
    double seconds = 0;
    for ([[maybe_unused]] auto _ : state) {
        IngestHost::FrameCache::Purge(0);
        before = MkGetCounters();
        const auto t0 = std::chrono::steady_clock::now();
        int64_t audioAt = 0;
        for (int64_t base = 0; base < frames; base += 8) {
            for (int k : kBlock) {
                if (base + k >= frames)
                    continue;
                BE::VideoFrameRef frame;
                inst->GetVideoFrame(0, qelmediatypes::TickTime::TicksToTime((base + k) * tpf + tpf / 2), frame);
                benchmark::DoNotOptimize(frame);
            }
            // The audio of the frames written so far.
            const int64_t due = std::min(samples, (base + 8) * samples / frames);
            while (audioAt < due) {
                const int64_t n = std::min<int64_t>(due - audioAt, int64_t(l.size()));
                inst->GetAudioSamples(1, qelmediatypes::TickTime::TicksToTime(audioAt * tps), uint32_t(n), ch);
                audioAt += n;
            }
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        after = MkGetCounters();
    }
    state.counters["ms_per_frame"] = 1000 * seconds / double(frames);
    state.counters["packets_per_file_packet"] = double(after.videoPackets - before.videoPackets) / double(videoPackets);
    state.counters["decodes_per_frame"] = double(after.videoFrames - before.videoFrames) / double(frames);
    state.counters["audio_packets_per_file_packet"] =
        audioPackets ? double(after.audioPackets - before.audioPackets) / double(audioPackets) : 0;
}
BENCHMARK(BM_MpegInExportOrder)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
