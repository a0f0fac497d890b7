// Decodes a 4000 x 3000 8-bit RGB file of 8 layers (every layer and the
// merged image) beside ImageMagick's decode of it to raw RGBA, and times one
// recomposition after a visibility change. Target: the library's decode at
// most 1.0 times ImageMagick's.
#include "TollanGXL/TollanGXL.h"
#include "TollanGXL/testing.h"

#include <benchmark/benchmark.h>

#include "LayeredBenchFile.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using qvtbench::Spawn;

// Drives the library through its C interface: Library brackets each use with GXLInit and
// GXLShutdown, OpenFile turns the path into an image handle, and the benchmarks release each
// layer, pixel and image handle they obtain. File is called ahead of the timed loops, so any work
// of making the test file stays out of the times. Both decoders read that same file.
const std::string& File() { return qvtbench::LayeredBenchFile("gxl_bench_"); }

struct Library {
    Library()
    {
        GXLShortRecord rec{};
        rec.version = 1;
        GXLInit(GXL_INIT_SHORT_RECORD, &rec);
    }
    ~Library() { GXLShutdown(); }
};

GXLImage OpenFile()
{
    // Each byte becomes one UTF-16 unit, which suits ASCII paths only.
    std::u16string u(File().begin(), File().end());
    GXLString s = nullptr;
    GXLCreateStringUTF16(&s, u.data(), int64_t(u.size()));
    // Starts null because the callers take a null image as a failed open.
    GXLImage image = nullptr;
    GXLCreateImageFromFile(&image, s);
    GXLRelease(s);
    return image;
}

void BM_GXLDecodeAll(benchmark::State& state)
{
    Library lib;
    File();
    for ([[maybe_unused]] auto _ : state) {
        // Opened afresh in each iteration, so no pass can reuse composites made for an earlier
        // image; opening is part of the time.
        GXLImage image = OpenFile();
        if (!image) {
            state.SkipWithError("open failed");
            return;
        }
        int64_t n = 0;
        GXLGetImageLayerCount(image, &n);
        for (int64_t i = 0; i < n; ++i) {
            GXLLayer layer = nullptr;
            GXLGetImageLayer(image, i, &layer);
            GXLPixels px = nullptr;
            GXLGetLayerComposite(layer, 0, &px);
            benchmark::DoNotOptimize(px);
            GXLRelease(px);
            GXLRelease(layer);
        }
        GXLPixels comp = nullptr;
        GXLGetImageComposite(image, &comp);
        GXLRelease(comp);
        GXLRelease(image);
    }
}
BENCHMARK(BM_GXLDecodeAll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MagickDecodeAll(benchmark::State& state)
{
    File();
    for ([[maybe_unused]] auto _ : state)
        if (Spawn({"/usr/bin/convert", File(), "-depth", "8", "rgba:-"}, true) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
}
// The decode runs in a child process, whose processor time is not charged to this one, so wall
// time is what both decoders are compared on.
BENCHMARK(BM_MagickDecodeAll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GXLRecomposeAfterHide(benchmark::State& state)
{
    Library lib;
    GXLImage image = OpenFile();
    if (!image) {
        state.SkipWithError("open failed");
        return;
    }
    GXLLayer layer = nullptr;
    // Index 3 of 8 layers has neighbours on both sides in the stack.
    GXLGetImageLayer(image, 3, &layer);
    uint8_t visible = 1;
    for ([[maybe_unused]] auto _ : state) {
        // Flips 1 to 0 and back, so each pass makes a real change. Hiding and showing therefore
        // alternate in the measured time.
        visible = !visible;
        GXLSetLayerVisibility(layer, visible);
        GXLPixels comp = nullptr;
        GXLGetImageComposite(image, &comp);
        GXLRelease(comp);
    }
    GXLRelease(layer);
    GXLRelease(image);
}
BENCHMARK(BM_GXLRecomposeAfterHide)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
