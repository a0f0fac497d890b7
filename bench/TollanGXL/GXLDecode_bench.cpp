// Decodes a 4000 x 3000 8-bit RGB file of 8 layers (every layer and the
// merged image) beside ImageMagick's decode of it to raw RGBA, and times one
// recomposition after a visibility change. Target: the library's decode at
// most 1.0 times ImageMagick's.
#include "TollanGXL/TollanGXL.h"
#include "TollanGXL/testing.h"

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
        std::string p = std::string(t && *t ? t : "/tmp") + "/gxl_bench_" + std::to_string(getpid()) + ".psd";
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

GXLImage OpenFile()
{
    std::u16string u(File().begin(), File().end());
    GXLString s = nullptr;
    GXLCreateStringUTF16(&s, u.data(), int64_t(u.size()));
    GXLImage image = nullptr;
    GXLCreateImageFromFile(&image, s);
    GXLRelease(s);
    return image;
}

void BM_GXLDecodeAll(benchmark::State& state)
{
    Library lib;
    File();
    for (auto _ : state) {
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
    for (auto _ : state)
        if (Spawn({"/usr/bin/convert", File(), "-depth", "8", "rgba:-"}, true) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
}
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
    GXLGetImageLayer(image, 3, &layer);
    uint8_t visible = 1;
    for (auto _ : state) {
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
