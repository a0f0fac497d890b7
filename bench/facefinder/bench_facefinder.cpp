// Window search on 640 x 480 and 1920 x 1080 images, on one thread and on all
// cores, and a full detection with refinement on 640 x 480.
#include "DetectionMgr.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

namespace {

using namespace fft;

// Draws six faces in a row, alternating between two heights. At 640 x 480 they go to x = 71, 162
// and so on up to 526, at y = 160 or 280, with a last argument growing from 24 to 64.
Gray scene(int w, int h)
{
    Gray g = background(w, h, 3);
    for (int i = 0; i < 6; ++i)
        drawFace(g, (w / 7) * (i + 1) - 20, h / 3 + (i % 2) * h / 4, 24 + 8 * i);
    return g;
}

// Passes the model through a temporary file, which is removed as soon as the detector is
// constructed. The detector must therefore not need the path again later.
Ref<CObjectDetector> load(const TModel& m, const char* name)
{
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    writeModel(m, path, false);
    Ref<CObjectDetector> det(new CObjectDetector(u16(path)));
    std::filesystem::remove(path);
    return det;
}

// Windows the search visits over every scale of an image.
double windowsPerImage(CImageSearch& s)
{
    // The count depends on fn.imageSize, so searchBench calls this only after setImage.
    CSamplingFn& fn = *s.samplingFn;
    const CTIntegralClassifier& c = *s.classifiers[0];
    double n = 0;
    for (std::size_t k = 0; k < fn.scaleDomain->scales.size(); ++k) {
        CTRestrictedBounds w(*fn.scaleDomain, k);
        const IntPoint e = w.scaledExtent(c.winSize), step = fn.getStep(w);
        // The furthest left and top position at which the scaled window still fits. A negative
        // value means the window is larger than the image, and that scale adds nothing.
        const int lx = fn.imageSize.x - e.x, ly = fn.imageSize.y - e.y;
        if (lx >= 0 && ly >= 0)
            n += double(int64_t(lx / step.x + 1) * int64_t(ly / step.y + 1)); // whole window positions
    }
    return n;
}

// Sets up the model, the image and the window count before the loop, so that only the search is
// timed.
void searchBench(benchmark::State& state, int w, int h, bool parallel)
{
    Ref<CObjectDetector> det = load(faceModel(), "ff_bench_search.dat");
    Gray g = scene(w, h);
    Picture p = Picture::gray(g);
    CImageSearch& s = det->imageListSearch.search;
    s.setImage(p.view(0));
    const double windows = windowsPerImage(s);
    setParallelEvaluation(parallel);
    // An arena of 1 holds the work to the calling thread; automatic takes TBB's default for the
    // machine.
    tbb::task_arena arena(parallel ? tbb::task_arena::automatic : 1);
    std::size_t hits = 0;
    for ([[maybe_unused]] auto _ : state) {
        // Runs inside the arena, so parallel work started by the search keeps to its limit. The
        // callback only counts.
        arena.execute([&] { s.searchCurrentImage([&hits](float, const CTRestrictedBounds&, int) { ++hits; }); });
    }
    // Switched off again so that the next benchmark starts from the one-thread setting.
    setParallelEvaluation(false);
    benchmark::DoNotOptimize(hits);
    // The library divides by the elapsed time: 500,000 windows over 10 iterations in 2 seconds are
    // shown as 2.5 million per second.
    state.counters["windows/s"] = benchmark::Counter(windows * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["threads"] = parallel ? arena.max_concurrency() : 1;
}

// SpeedUpReporter builds these function names from the size and the ending, so renaming one drops
// its speed-up line.
void BM_Search640x480_OneThread(benchmark::State& s) { searchBench(s, 640, 480, false); }
void BM_Search640x480_AllCores(benchmark::State& s) { searchBench(s, 640, 480, true); }
void BM_Search1920x1080_OneThread(benchmark::State& s) { searchBench(s, 1920, 1080, false); }
void BM_Search1920x1080_AllCores(benchmark::State& s) { searchBench(s, 1920, 1080, true); }
// Wall time is needed here: the main thread's processor time would miss the work of the other
// threads.
BENCHMARK(BM_Search640x480_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search640x480_AllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search1920x1080_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search1920x1080_AllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole detection of one colour frame: search, hit analysis, refinement,
// skin and eyes-open scores.
void detectBench(benchmark::State& state, bool parallel)
{
    Ref<CObjectDetector> det = load(refinedModel(), "ff_bench_detect.dat");
    Gray g = scene(640, 480);
    Picture p = colour(g, true);
    DetectionMgr mgr;
    setParallelEvaluation(parallel);
    tbb::task_arena arena(parallel ? tbb::task_arena::automatic : 1);
    std::size_t objects = 0;
    det->reportObject = [&objects](const Hit&) { ++objects; };
    for ([[maybe_unused]] auto _ : state) {
        // Each iteration offers the same picture as image 1. The callback holds p by reference, so
        // p has to outlive the loop.
        mgr.addImage(1, [&p](int, std::ptrdiff_t, std::ptrdiff_t, InputImageView& v, ImageRelease&) {
            v = p.view(1);
            return true;
        });
        arena.execute([&] {
            det->setImageStream(Ref<ImageStream>(new external_image_stream({0, 0}, &mgr)));
            det->apply();
            // Lets go of the stream, which was given the address of mgr, before the queue is
            // emptied.
            det->setImageStream(Ref<ImageStream>());
        });
        // Without this the queue would carry entries from one iteration to the next.
        mgr.queue.clear();
    }
    setParallelEvaluation(false);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // objects adds up over all iterations, so it is divided by their number to give the count for
    // one frame.
    state.counters["objects/frame"] = static_cast<double>(objects) / static_cast<double>(state.iterations());
}

void BM_Detect640x480_Refined_OneThread(benchmark::State& s) { detectBench(s, false); }
void BM_Detect640x480_Refined_AllCores(benchmark::State& s) { detectBench(s, true); }
BENCHMARK(BM_Detect640x480_Refined_OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Detect640x480_Refined_AllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the parallel speed-up of the search after the table.
class SpeedUpReporter : public benchmark::ConsoleReporter {
public:
    // Passes the runs on to the console table first, then notes each time under the run's full
    // name. A later run of the same name replaces the earlier one.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    // Runs once all times are in. A pair is left out if a filter skipped either side, and the test
    // for a time above zero guards the division. 40 ms on one thread and 10 ms on all cores print
    // as 4.00x.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* size : {"640x480", "1920x1080"}) {
            const std::string one = std::string("BM_Search") + size + "_OneThread/real_time";
            const std::string all = std::string("BM_Search") + size + "_AllCores/real_time";
            if (times_.count(one) && times_.count(all) && times_[all] > 0)
                std::printf("search %s parallel speed-up: %.2fx\n", size, times_[one] / times_[all]);
        }
        const std::string one = "BM_Detect640x480_Refined_OneThread/real_time";
        const std::string all = "BM_Detect640x480_Refined_AllCores/real_time";
        if (times_.count(one) && times_.count(all) && times_[all] > 0)
            std::printf("refined detection 640x480 speed-up: %.2fx\n", times_[one] / times_[all]);
    }

private:
    // Wall time by benchmark name. All entries use milliseconds, so the unit cancels in the
    // quotients.
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SpeedUpReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
