// Imports a 4000 x 3000 8-bit RGB file of 8 layers into the host stand-in
// (every layer a host bitmap, the default preferences) beside ImageMagick's
// decode of the same file to raw RGBA. Target: the import at most 2 times
// ImageMagick's decode.
#include "PixmoorReader/PixmoorReader.h"
#include "QRILoaderLibrary_v3/HostStandIn.h"
#include "TollanGXL/TollanGXL.h"
#include "Win32/ModuleFiles.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

int Spawn(const std::vector<std::string>& argv, bool quiet)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (quiet) {
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string& File()
{
    static std::string path = [] {
        const char* t = std::getenv("TMPDIR");
        std::string p = std::string(t && *t ? t : "/tmp") + "/pmr_bench_" + std::to_string(getpid()) + ".psd";
        std::vector<std::string> argv{"/usr/bin/convert"};
        const char* colours[] = {"red", "blue", "lime", "yellow", "cyan", "magenta", "white", "black"};
        for (int i = 0; i < 8; ++i) {
            std::string to = i == 0 ? "navy" : "rgba(0,0,0,0.3)";
            argv.insert(argv.end(), {"(", "-size", "4000x3000", std::string("gradient:") + colours[i] + "-" + to,
                                     "-set", "label", "layer " + std::to_string(i), ")"});
        }
        argv.insert(argv.end(), {"(", "-clone", "0--1", "-background", "none", "-flatten", ")", "-insert", "0",
                                 "-depth", "8", "-compress", "RLE", p});
        if (Spawn(argv, true) != 0)
            std::fprintf(stderr, "convert failed: the benchmark needs the Debian package imagemagick\n");
        std::atexit([] { std::remove(path.c_str()); });
        return p;
    }();
    return path;
}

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
    for (auto _ : state) {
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
    for (auto _ : state)
        if (Spawn({"/usr/bin/convert", File(), "-depth", "8", "rgba:-"}, true) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
}
BENCHMARK(BM_MagickDecodeAll)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
