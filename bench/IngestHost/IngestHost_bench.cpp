// Renders ten minutes of a 1920x1080, 25 fps clip of the test importer
// frame after frame, as an export would, and reports frames per second,
// the peak resident memory and how much the resident memory grew after the
// first second. Growth of 64 MiB or more fails the run: a frame or handle
// leaked per frame shows up there long before ten minutes are over.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "IngestHost/ImporterFactory.h"
#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"
#include "VisionRender/VisionRender.h"

namespace {

namespace mt = qelmediatypes;

// Takes the second field of statm, which counts resident pages, and scales it by the page size:
// 25600 pages of 4096 bytes give 100 MiB. Returns 0 when the file can't be opened or parsed.
double ResidentMiB()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Linux gives ru_maxrss in KiB, hence the single division. It is the high-water mark of the whole
// process, setup included, and never falls.
double PeakMiB()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void BM_RenderTenMinutes1080(benchmark::State& state)
{
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char tmpl[] = "/tmp/ingesthost-bench-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    ::setenv("QVT_HOME", dir.c_str(), 1);
    const int frames = 25 * 600;
    const std::string clip = dir + "/long.tstclip";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // clip before OpenFile reads it.
    std::ofstream(clip) << "QVTTESTCLIP\nwidth=1920\nheight=1080\nrate=25/1\nframes=" << frames << "\naudiorate=0\n";
    IngestHost::Initialize();
    Zq::VisionRender::Initialize();
    {
        const std::string importer = QVT_TESTIMPORTER_PATH;
        // Widens byte by byte, which is right only for ASCII paths; the clip path below is built
        // the same way.
        IngestHost::LoadImporter(std::u16string(importer.begin(), importer.end()));
    }

    auto factory = QDR::CreateClassInstanceRef<Zq::IImporterFactory>(Zq::kMediaInfoFactoryClassID);
    bool pending = false;
    Kvx::BinaryData xmp;
    Zq::PropertyTextMap props;
    BE::Deprecated::IMediaInfoRef info;
    const std::u16string path(clip.begin(), clip.end());
    // A negative result means failure, and the null test comes first so that a missing factory is
    // never called.
    if (!factory || factory->OpenFile(path, {}, {}, {}, {}, false, pending, info, xmp, props, true) < 0) {
        state.SkipWithError("the clip did not open");
        return;
    }
    BE::IMediaRef media;
    BE::Deprecated::MediaFactory::CreateFileMedia(info, {}, {}, mt::kFrameRate_VideoPAL, false, false, -1, 0, media);
    auto master = BE::MasterClipFactory::CreateMasterClip({media}, 109);
    // Size and rate match the clip, and the clip is inserted at time zero, so sequence frame n
    // asks for clip frame n.
    auto seq = BE::SequenceFactory::CreateSequence(u"Bench", mt::kFrameRate_VideoPAL, BE::FrameRect(0, 0, 1920, 1080),
                                                   mt::kPixelAspectRatio_Square, 0, mt::kFrameRate_Audio48000,
                                                   Kvx::kAudioChannelType_Stereo, {}, {}, false);
    auto editing = QDR::QueryInterfaceRef<BE::ISequenceEditing>(seq);
    auto selection = BE::TrackItemSelectionFactory::CreateSelection(master, mt::kFrameRate_VideoPAL, {}, false);
    QDR::QueryInterfaceRef<BE::IActionExecutor>(seq)->ExecuteAction(editing->CreateInsertSelectionAction(
        selection, mt::kTime_Zero, {}, {}, false, false, false, BE::kMediaType_Video));

    Zq::RenderRequest req;
    // The byte offset used for the checksum counts on these four bytes per pixel.
    req.pixelFormats = {Kvx::kPixelFormat_BGRA_4444_8u};
    for ([[maybe_unused]] auto _ : state) {
        double afterFirstSecond = 0, highest = 0;
        uint64_t checksum = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < frames; ++n) {
            // Declared inside the loop so that each reference is dropped before the next frame is
            // rendered. A BGRA frame is 1920 * 1080 * 4 bytes, about 7.9 MiB, so nine frames kept
            // alive would already pass the 64 MiB limit.
            FK::VideoFrameRef f;
            if (Zq::VisionRender::RenderSequenceFrame(seq, mt::TickTime(n, mt::kFrameRate_VideoPAL), req, f) < 0 ||
                !f) {
                state.SkipWithError("a frame failed to render");
                return;
            }
            // Reads one byte from the middle of the picture, so every rendered frame has its
            // pixels touched.
            checksum += static_cast<const uint8_t*>(f->GetPixels())[1920 * 4 * 540];
            // The baseline is taken once 26 frames are rendered, leaving start-up allocations out
            // of the growth.
            if (n == 25)
                afterFirstSecond = ResidentMiB();
            // Samples every ten seconds of clip time, from frame 250 to frame 14750, and keeps the
            // highest, so a rise that later subsides still counts.
            if (n > 25 && n % 250 == 0)
                highest = std::max(highest, ResidentMiB());
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(checksum);
        // Clamped because resident memory may also shrink below the baseline.
        const double growth = std::max(0.0, highest - afterFirstSecond);
        state.counters["fps"] = frames / seconds;
        state.counters["peak_rss_MiB"] = PeakMiB();
        state.counters["growth_after_1s_MiB"] = growth;
        std::printf("rendered %d frames of 1920x1080 in %.1f s: %.1f fps, peak resident %.1f MiB, growth after the "
                    "first second %.1f MiB\n",
                    frames, seconds, frames / seconds, PeakMiB(), growth);
        if (growth >= 64.0)
            state.SkipWithError("resident memory grew by 64 MiB or more after the first second");
    }
    info = nullptr;
    media = nullptr;
    Zq::VisionRender::Shutdown();
    IngestHost::Shutdown();
    // With an error_code, remove_all reports a failed clean-up through it instead of throwing a
    // filesystem error.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
// One iteration is already the full 15000 frames; without the fixed count the library would choose
// its own.
BENCHMARK(BM_RenderTenMinutes1080)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
