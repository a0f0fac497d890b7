// P2In beside ffmpeg on the same card files, one thread each: every frame of
// a DV25 PAL clip delivered as 'bgra' through IngestHost, the same clip's
// native 'dvp2' frames through selector 47 (frames per second), and every
// frame of an AVC-Intra 100 1080p clip through IngestHost. The ratio
// counter is ours / ffmpeg's rate (target at least 0.8).
// QVT_BENCH_VIDEO_SECONDS (default 10) sets the clip lengths.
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
#include "IngestHost/ImporterModule.h"
#include "IngestHost/IngestHost.h"
#include "MxfTestSupport.h"
#include "QDR/ClassFactory.h"
#include "QDR/Directory.h"

namespace {

// The scratch card, removed at exit.
struct Scratch {
    std::string root;
    Scratch()
    {
        // mkdtemp writes the final name over the X's, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/p2in-bench-XXXXXX";
        root = ::mkdtemp(tmpl);
        std::filesystem::create_directories(root + "/CARD/CONTENTS/VIDEO");
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};
Scratch& TheScratch()
{
    static Scratch s;
    return s;
}

int Seconds()
{
    const char* s = std::getenv("QVT_BENCH_VIDEO_SECONDS");
    // Unset gives 10. Text that is not a number reads as 0 and is raised to 1, so a clip is never
    // empty.
    return s ? std::max(1, std::atoi(s)) : 10;
}

std::string Make(const std::string& name, const std::string& args)
{
    std::string path = TheScratch().root + "/CARD/CONTENTS/VIDEO/" + name;
    // The length is part of each name and the folder is new in each process, so a clip is made
    // once and then shared: the 'bgra' and the native benchmark read the same DV25 file.
    if (!std::filesystem::exists(path))
        std::system(("ffmpeg -nostdin -loglevel error -y " + args + " -f mxf_opatom '" + path + "'").c_str());
    return path;
}

std::string Dv25()
{
    return Make("DV25" + std::to_string(Seconds()) + ".MXF", "-f lavfi -i testsrc2=size=720x576:rate=25 -t " +
                                                                 std::to_string(Seconds()) +
                                                                 " -c:v dvvideo -pix_fmt yuv420p");
}

std::string Avci()
{
    return Make("AVCI" + std::to_string(Seconds()) + ".MXF",
                "-f lavfi -i testsrc2=size=1920x1080:rate=30000/1001 -t " + std::to_string(Seconds()) +
                    " -c:v libx264 -avcintra-class 100 -pix_fmt yuv422p10le");
}

void Start()
{
    static bool started = [] {
        // Registered before the plug-in loads, so that the dictionary folder is known by then.
        QDR::DirectoryRegistry::RegisterDirectory(u"dictionaries",
                                                  zereviz::utility::UTF8to16(MxfTest::DictionaryFolder()));
        IngestHost::Initialize();
        const std::string p = P2IN_PLUGIN;
        IngestHost::LoadImporter(std::u16string(p.begin(), p.end()));
        return true;
    }();
    (void)started;
}

BE::IImporterInstanceRef Open(const std::string& path)
{
    Start();
    return qvtbench::OpenThroughFactory(path);
}

// Times the importer over all frames, then one ffmpeg run on the same file. ffmpegOutput sets how
// much ffmpeg has to do: convert to bgra and write for DV25, only decode for AVC-Intra.
void HostFrames(benchmark::State& state, const std::string& path, const std::string& ffmpegOutput)
{
    int64_t frames = 0;
    const double ours = qvtbench::EveryFrameSeconds(state, Open(path), frames);
    // A clip that failed is reported through the state, and the counters would then be worked out
    // from times that mean nothing.
    if (state.error_occurred())
        return;
    const double tool =
        qvtbench::ToolSeconds("ffmpeg -nostdin -loglevel error -threads 1 -i '" + path + "' " + ffmpegOutput);
    state.counters["fps"] = double(frames) / ours;
    state.counters["ffmpeg_fps"] = double(frames) / tool;
    // Both sides handle the same frames, so the ratio of times is the ratio of rates: 250 frames
    // in 2 s against 1.6 s are 125 and 156.25 fps, a ratio of 0.8.
    state.counters["ratio"] = tool / ours;
}

void BM_P2InDv25Bgra(benchmark::State& state) { HostFrames(state, Dv25(), "-f rawvideo -pix_fmt bgra -y /dev/null"); }
BENCHMARK(BM_P2InDv25Bgra)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_P2InAvcIntra100(benchmark::State& state) { HostFrames(state, Avci(), "-f null -"); }
BENCHMARK(BM_P2InAvcIntra100)->Unit(benchmark::kMillisecond)->Iterations(1);

// Native frames: one memory copy each, through the module's entry.
void BM_P2InDvp2Native(benchmark::State& state)
{
    // This benchmark calls the module itself and does not go through Open(), so it has to do the
    // set-up here.
    Start();
    const std::string path = Dv25();
    const std::string plugin = P2IN_PLUGIN;
    Ingest::ImporterModule::Ptr module;
    if (Ingest::ImporterModule::Load(std::u16string(plugin.begin(), plugin.end()), module) != QDR::kSuccess) {
        state.SkipWithError("the plug-in does not load");
        return;
    }
    const std::u16string wide(path.begin(), path.end());
    ImportFileAccessRecord access{};
    // Only a pointer into wide is stored, so wide has to live until the file is closed.
    access.path = wide.c_str();
    access.fileKey = 777;
    void* slot = reinterpret_cast<uint8_t*>(&access) + offsetof(ImportFileAccessRecord, fileRef);
    ImportFileInfoRecord info{};
    // The order matters: opening fills access.privateData, the comma expression copies it into
    // info, and only then is the file info asked for. If opening fails, the second call is not
    // made.
    if (module->CallEntry(kImportSelOpenFile, slot, &access) != 0 ||
        (info.privateData = access.privateData, module->CallEntry(kImportSelGetFileInfo, &access, &info)) != 0) {
        state.SkipWithError("the clip does not open");
        return;
    }
    const int64_t frames = int64_t(info.videoDuration / info.videoSampleSize);
    // Ticks per frame. A sample size of 1 at a scale of 25 gives 254016000000 / 25 = 10160640000.
    const int64_t tpf = int64_t(254016000000LL) * info.videoSampleSize / info.videoScale;
    const ImportFrameFormat wanted{720, 576, 0x32707664};
    double ours = 0;
    for ([[maybe_unused]] auto _ : state) {
        IngestHost::FrameCache::Purge(0);
        const auto t0 = std::chrono::steady_clock::now();
        for (int64_t n = 0; n < frames; ++n) {
            void* handle = nullptr;
            ImportGetFrameRequest req{};
            req.privateData = access.privateData;
            // Asks for the middle of the frame, so that rounding cannot land on a neighbour: frame
            // 3 is asked for at 35562240000, between 30481920000 and 40642560000.
            req.time = n * tpf + tpf / 2;
            req.formats = &wanted;
            req.formatCount = 1;
            req.outFrame = &handle;
            module->CallEntry(kImportSelGetFrame, slot, &req);
            // A frame handed out belongs to the caller and is given back at once, so the loop does
            // not pile up frames. The return is part of the measured time.
            if (handle)
                IngestHost::GetVOviSuite()->DisposeFrame(handle);
        }
        ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["fps"] = double(frames) / ours;
    // Closing comes before disposing, and both take the private data that opening handed out.
    module->CallEntry(kImportSelCloseFile, slot, access.privateData);
    module->CallEntry(kImportSelDispose, slot, access.privateData);
}
BENCHMARK(BM_P2InDvp2Native)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
