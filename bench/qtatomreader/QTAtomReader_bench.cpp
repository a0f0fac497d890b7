// ParseFile plus the whole video sample table of a two-hour MP4 (216,000
// samples at 30 frames per second, a tiny picture), against ffprobe listing
// the same packets. Target: at least 5 times faster. The file is made once
// by ffmpeg and kept in the temporary folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "QDR/StringUtils.h"
#include "qtatomreader/QTAtomReader.h"

namespace {

// Times ParseAndList against ffprobe on the same generated movie, first as registered benchmarks
// and then as the best of several runs in main, which prints the ratio. Both sides take their
// input from MoviePath. It makes the movie on its first call and returns the same path afterwards,
// so main calls it before anything is timed.
const std::string& MoviePath()
{
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "qtatomreader_bench_2h.mp4").string();
        if (!std::filesystem::exists(p)) {
            // ffmpeg writes to a second name and only a finished file is renamed, so an
            // interrupted encode can't pass the exists test on the next run. The name still ends
            // in .mp4 because ffmpeg picks the container from the extension.
            std::string tmp = p + ".part.mp4";
            std::string cmd = "ffmpeg -v error -y -f lavfi -i color=c=gray:size=16x16:rate=30 -t 7200 "
                              "-c:v libx264 -preset ultrafast -g 30 '" +
                              tmp + "'";
            if (std::system(cmd.c_str()) != 0 || std::rename(tmp.c_str(), p.c_str()) != 0) {
                std::fprintf(stderr, "cannot make %s (install the Debian package ffmpeg)\n", p.c_str());
                std::exit(1);
            }
        }
        return p;
    }();
    return path;
}

size_t ParseAndList()
{
    auto parser = QT::MakeParser();
    QDR::InterfaceRef<QT::IQTMovie> movie;
    // A failed parse gives 0, which then shows in the samples counter.
    if (parser->ParseFile(QDR::MakeString(MoviePath()), movie) != 0)
        return 0;
    QDR::InterfaceRef<QT::IQTTrack> track;
    movie->GetTrack(track, 0);
    QT::QTVideoSampleMap map;
    QT::QTVideoSampleList list;
    track->GetVideoSamples(false, true, map, list);
    return list.size();
}

void Probe()
{
    std::string cmd = "ffprobe -v error -select_streams v -show_entries packet=pos,size,flags -of csv '" + MoviePath() +
                      "' > /dev/null";
    if (std::system(cmd.c_str()) != 0)
        std::exit(1);
}

void BM_ParseFileAndVideoSamples(benchmark::State& state)
{
    size_t samples = 0;
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(samples = ParseAndList());
    state.counters["samples"] = double(samples);
}
BENCHMARK(BM_ParseFileAndVideoSamples)->Unit(benchmark::kMillisecond);

void BM_FfprobePackets(benchmark::State& state)
{
    for ([[maybe_unused]] auto _ : state)
        Probe();
}
BENCHMARK(BM_FfprobePackets)->Unit(benchmark::kMillisecond)->Iterations(3);

template <class F>
double BestSeconds(F f, int runs)
{
    // Larger than any real run, so the first run replaces it; with runs at 0 it would be returned
    // as it is.
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    MoviePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    size_t samples = ParseAndList();
    double ours = BestSeconds([] { ParseAndList(); }, 5);
    double probe = BestSeconds(Probe, 3);
    // The ratio is ffprobe's time over ours: 0.6 s against 0.1 s prints 6.0.
    std::printf("samples: %zu\nParseFile + GetVideoSamples: %.1f ms\nffprobe packets: %.1f ms\n"
                "ratio: %.1f times faster (target: at least 5)\n",
                samples, ours * 1000, probe * 1000, probe / ours);
    return 0;
}
