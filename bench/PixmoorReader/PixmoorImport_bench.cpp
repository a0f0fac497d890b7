// Imports a 4000 x 3000 8-bit RGB file of 8 layers into the host stand-in
// (every layer a host bitmap, the default preferences) beside ImageMagick's
// decode of the same file to raw RGBA. Target: the import at most 2 times
// ImageMagick's decode.
#include "PixmoorReader/PixmoorReader.h"
#include "QRILoaderLibrary_v3/HostStandIn.h"
#include "TollanGXL/TollanGXL.h"
#include "Win32/ModuleFiles.h"

#include <benchmark/benchmark.h>

#include "LayeredBenchFile.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using qvtbench::Spawn;

const std::string& File() { return qvtbench::LayeredBenchFile("pmr_bench_"); }

struct Library {
    Library()
    {
        GXLShortRecord rec{};
        rec.version = 1;
        GXLInit(GXL_INIT_SHORT_RECORD, &rec);
    }
    ~Library() { GXLShutdown(); }
};

void BM_PixmoorImport(benchmark::State& state)
{
    Library lib;
    std::u16string path = Win32::PathFromUtf8(File());
    PixmoorReader::QRIPlugInInterface_v3* reader = nullptr;
    QRIv3GetImporterInterface(&reader);
    for ([[maybe_unused]] auto _ : state) {
        QRI::HostStandIn host;
        if (!reader->Initialize(&host) || reader->Import(path.c_str(), nullptr) != 0) {
            state.SkipWithError("import failed");
            return;
        }
        benchmark::DoNotOptimize(host.Trace().size());
    }
    QRIShutdownLibrary();
}
BENCHMARK(BM_PixmoorImport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MagickDecodeAll(benchmark::State& state)
{
    File();
    for ([[maybe_unused]] auto _ : state)
        if (Spawn({"/usr/bin/convert", File(), "-depth", "8", "rgba:-"}, true) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
}
BENCHMARK(BM_MagickDecodeAll)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
