// The movie check of a one-hour H.264 movie: a full parse against an
// answer from its accelerator file, side by side in one run. The ratio
// printed is parse / hit (target at least 10).
// QVT_BENCH_MOVIE_SECONDS (default 3600) sets the movie's length.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../../plugins/importers/mpegin/MP4QuickTimeHelper.h"
#include "BenchSupport.h"
#include "HoneybellSupport/HoneybellSupport.h"
#include "IngestHost/HostSuites.h"
#include "IngestHost/IngestHost.h"
#include "zq/Executor.h"
#include "zq/ZqFoundation.h"

namespace {

// Times the same movie check in two states of the host. With the accelerator suite made to fail,
// no call can get its answer from the accelerator file; with it working, one untimed call comes
// first so that the timed ones can. Both benchmarks share one movie, which Movie() makes in the
// folder from Dir() on first use. main starts the host and then the foundation before the
// benchmarks run, and shuts them down in the reverse order.
std::filesystem::path& Dir()
{
    static std::filesystem::path dir = qvtbench::MakeScratchDir("moviecheck-bench");
    return dir;
}

// ffmpeg writes a 'url ' data reference; the check counts an 'alis' one.
void MarkSelfContained(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string b{std::istreambuf_iterator<char>(in), {}};
    // The same path is opened for writing below, which truncates it, so the whole file is in
    // memory and the reader closed by then.
    in.close();
    // After the four letters of "dref" come version and flags, the entry count and the first
    // entry's size, four bytes each, so that entry's type stands at +16. Both type names have four
    // bytes, so no box size or file offset changes.
    for (size_t at = b.find("dref"); at != std::string::npos; at = b.find("dref", at + 4))
        if (at + 24 <= b.size() && b.compare(at + 16, 4, "url ") == 0)
            b.replace(at + 16, 4, "alis");
    std::ofstream(path, std::ios::binary) << b;
}

const std::string& Movie()
{
    static const std::string path = [] {
        std::string p = (Dir() / "hour.mov").string();
        if (!std::filesystem::exists(p)) {
            const int seconds = qvtbench::EnvSeconds("QVT_BENCH_MOVIE_SECONDS", 3600);
            // An hour at 25 frames a second gives 3600 * 25 = 90000 frames, while one flat 64x64
            // colour keeps the picture data small.
            std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=size=64x64:rate=25 -t " +
                         std::to_string(seconds) + " -c:v libx264 -preset ultrafast -f mov '" + p + "'")
                            .c_str());
            MarkSelfContained(p);
        }
        return p;
    }();
    return path;
}

void Examine(benchmark::State& state, bool hit)
{
    const std::u16string path = zereviz::utility::UTF8to16(Movie());
    // The switch belongs to the host, not to this run, so it is set before the first look and put
    // back after the loop.
    IngestHost::SetAcceleratorSuiteFails(!hit);
    if (hit) {
        // The first look writes the accelerator file.
        MpegIn::MP4QuickTimeHelper first;
        bool valid = false;
        int32_t height = -1;
        uint32_t rate = 0;
        first.Examine(Zq::HoneybellSupport::SDKCallback_GetHBBasicSuite(), path, valid, height, rate);
        if (!valid)
            state.SkipWithError("the movie is not valid");
    }
    for ([[maybe_unused]] auto _ : state) {
        // A new helper for each pass keeps an answer held in the object from serving the next one.
        // Its construction is part of the measured time.
        MpegIn::MP4QuickTimeHelper check;
        bool valid = false;
        int32_t height = -1;
        uint32_t rate = 0;
        check.Examine(Zq::HoneybellSupport::SDKCallback_GetHBBasicSuite(), path, valid, height, rate);
        benchmark::DoNotOptimize(valid);
    }
    IngestHost::SetAcceleratorSuiteFails(false);
}
void BM_MovieCheckParse(benchmark::State& state) { Examine(state, false); }
void BM_MovieCheckAcceleratorHit(benchmark::State& state) { Examine(state, true); }
BENCHMARK(BM_MovieCheckParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieCheckAcceleratorHit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    IngestHost::Initialize();
    Zq::ZqFoundation::Initialize();
    Zq::ZqFoundation::RegisterGetDocumentIDAndContentStateFromPathFunction(nullptr);
    qvtbench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ratio = reporter.Ratio("BM_MovieCheckParse", "BM_MovieCheckAcceleratorHit");
    std::printf("parse / accelerator hit: %.1f (target at least 10)\n", ratio);
    Zq::ZqFoundation::Shutdown();
    IngestHost::Shutdown();
    if (!qvtbench::KeepDir())
        std::filesystem::remove_all(Dir());
    return 0;
}
