// One hour of 48 kHz stereo read into float through IngestHost's audio
// reads (24-bit WAV, float WAV, 16-bit AIFF, and the WAV again from the
// frame cache), and a 3840 x 2160 LZW RGB TIFF decoded to a BGRA frame,
// each beside the outside tool decoding the same file; the ratio (ours /
// tool, target at most 1.0) is printed as a counter.
// QVT_BENCH_AUDIO_SECONDS shortens the audio (default 3600); the files go
// under $TMPDIR (default /tmp).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FrameKit/VideoFrame.h"
#include "IngestHost/ImporterFactory.h"
#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"

namespace {

// The bench's files (some gigabytes at an hour of audio), removed at exit;
// under $TMPDIR when set, so they can go on a disk with room for them.
struct BenchFolder {
    std::string path;
    BenchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/importers-bench-XXXXXX";
        path = ::mkdtemp(tmpl.data());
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

int Seconds()
{
    const char* s = std::getenv("QVT_BENCH_AUDIO_SECONDS");
    return s ? std::max(1, std::atoi(s)) : 3600;
}

std::string Make(const std::string& name, const std::string& command)
{
    std::string path = Folder() + "/" + name;
    if (!std::filesystem::exists(path)) {
        std::system((command + " '" + path + "'").c_str());
        // Written back before any timing: a direct read of dirty pages would
        // otherwise pay for the tool's writes.
        std::system(("sync '" + path + "'").c_str());
    }
    return path;
}

double ToolSeconds(const std::string& command)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::system(command.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void LoadImporters()
{
    static bool loaded = [] {
        IngestHost::Initialize();
        for (const char* p : {WAVIN_PLUGIN, AIFFIN_PLUGIN, TIFFIN_PLUGIN}) {
            const std::string s = p;
            IngestHost::LoadImporter(std::u16string(s.begin(), s.end()));
        }
        return true;
    }();
    (void)loaded;
}

BE::Deprecated::IMediaInfoRef Open(const std::string& path)
{
    LoadImporters();
    auto factory = QDR::CreateClassInstanceRef<Zq::IImporterFactory>(Zq::kMediaInfoFactoryClassID);
    BE::Deprecated::IMediaInfoRef info;
    bool pending = true;
    Kvx::BinaryData xmp;
    Zq::PropertyTextMap props;
    if (factory)
        factory->OpenFile(std::u16string(path.begin(), path.end()), {}, {}, {}, {}, false, pending, info, xmp, props,
                          true);
    return info;
}

void ReadAll(benchmark::State& state, const std::string& path, bool twice)
{
    BE::Deprecated::IMediaInfoRef info = Open(path);
    if (!info) {
        state.SkipWithError("the file did not open");
        return;
    }
    BE::IImporterInstanceRef inst = info->GetImporterInstance();
    const uint32_t stream = inst->GetStreamCount() - 1;
    BE::AudioStreamInfo a;
    inst->GetAudioInfo(stream, a);
    const int64_t total = int64_t(Seconds()) * 48000;
    const uint32_t chunk = 48000;
    std::vector<float> l(chunk), r(chunk);
    float* ch[2] = {l.data(), r.data()};
    const int64_t tpf = qelmediatypes::kFrameRate_Audio48000.GetTicksPerFrame();
    auto pass = [&] {
        for (int64_t at = 0; at < total; at += chunk)
            inst->GetAudioSamples(stream, qelmediatypes::TickTime::TicksToTime(at * tpf), chunk, ch);
    };
    if (twice)
        pass(); // fills the frame cache
    double ours = 0;
    for ([[maybe_unused]] auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        pass();
        ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(ours);
    }
    const double tool = ToolSeconds("sox '" + path + "' -t f32 /dev/null");
    state.counters["ours_s"] = ours;
    state.counters["sox_s"] = tool;
    state.counters["ratio"] = tool > 0 ? ours / tool : 0;
}

std::string SoxHour(const std::string& name, const std::string& options)
{
    return Make(name, "sox -n -r 48000 -c 2 " + options + " -t " + name.substr(name.rfind('.') + 1) +
                          " /dev/stdout synth " + std::to_string(Seconds()) + " sine 440 sine 660 gain -3 >");
}

void BM_Wav24(benchmark::State& s) { ReadAll(s, SoxHour("hour24.wav", "-b 24"), false); }
void BM_WavFloat(benchmark::State& s) { ReadAll(s, SoxHour("hourf.wav", "-b 32 -e floating-point"), false); }
void BM_Aiff16(benchmark::State& s) { ReadAll(s, SoxHour("hour16.aiff", "-b 16"), false); }
void BM_Wav24Cached(benchmark::State& s) { ReadAll(s, SoxHour("hour24.wav", "-b 24"), true); }

void BM_TiffLzw4K(benchmark::State& state)
{
    const std::string path = Make("uhd.tif", "convert -size 3840x2160 plasma:fractal -depth 8 -compress LZW");
    BE::Deprecated::IMediaInfoRef info = Open(path);
    if (!info) {
        state.SkipWithError("the file did not open");
        return;
    }
    BE::IImporterInstanceRef inst = info->GetImporterInstance();
    double ours = 0;
    for ([[maybe_unused]] auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        BE::VideoFrameRef f;
        inst->GetVideoFrame(0, qelmediatypes::TickTime(0.0), f);
        ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(ours);
    }
    const double tool = ToolSeconds("convert '" + path + "' rgba:/dev/null");
    state.counters["ours_s"] = ours;
    state.counters["convert_s"] = tool;
    state.counters["ratio"] = tool > 0 ? ours / tool : 0;
}

BENCHMARK(BM_Wav24)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavFloat)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aiff16)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wav24Cached)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffLzw4K)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
