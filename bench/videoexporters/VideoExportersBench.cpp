// Video exporters against the Debian tools doing the same job on the same
// input in the same run:
// - GifOut on ten seconds of 640 x 360 at 15 fps (ffmpeg's testsrc2 as raw
//   BGRA) against ffmpeg's palettegen (stats_mode=full) and paletteuse
//   (dither=none, diff_mode=rectangle): time and the mean PSNR of all
//   decoded frames.
// - AviMux writing 2 GiB of 1920 x 1080 v210 frames with 48 kHz stereo
//   16-bit audio from memory against ffmpeg copying the same frames and
//   audio from files in the page cache into an AVI, both into the folder
//   QVT_BENCH_AVI_DIR (default: the build folder), timed until the file is
//   on disk: throughput. RawAviOut on the test host (1080p BGRA frames
//   converted to v210, with audio) against the same ffmpeg run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AviMux/AviMux.h"
#include "ExporterTestHost.h"
#include "QDR/Directory.h"
#include "BenchSupport.h"
#include "ToolSupport.h"
#include "qelcore/String.h"

namespace {

namespace fs = std::filesystem;

// Runs each exporter and an ffmpeg command on matching input, then compares their times. The GIF
// pair shares one generated source and leaves both results in this per-process temporary folder,
// because main decodes them for the PSNR after the timings are in. The AVI benchmarks write to a
// separate folder, first check its free space, and delete their large files on completing. main
// finds the times by full benchmark name, prints a ratio for each pair that has both, and then
// removes both folders.
fs::path Dir()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("videoexporters_bench_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// An empty environment variable counts as unset. The process id keeps concurrent runs apart, and
// the path stays the same throughout one run. Nothing is created here; AviRoom makes the folder.
fs::path AviDir()
{
    const char* env = std::getenv("QVT_BENCH_AVI_DIR");
    return fs::path(env && *env ? env : QVT_BENCH_DEFAULT_DIR) / ("avi_bench_" + std::to_string(::getpid()));
}

// A file that cannot be opened gives an empty string rather than an error, so callers that depend
// on the content must check its size.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// --- GIF ---
constexpr int kGifW = 640, kGifH = 360, kGifFps = 15, kGifFrames = 150;

// The tool runs on the first call only; later calls return the same string. A full result is 4 *
// 640 * 360 * 150 = 138,240,000 bytes. A failed or short run is kept as well, which is why
// BM_GifOut compares the size before indexing into it.
const std::string& GifSource() // BGRA, top line first
{
    static const std::string raw = [] {
        const fs::path p = Dir() / "testsrc2.bgra";
        xhost::RunTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=15:duration=10",
                                  "-pix_fmt", "bgra", "-f", "rawvideo", p.string()});
        return ReadAll(p);
    }();
    return raw;
}

void BM_GifOut(benchmark::State& state)
{
    const std::string& src = GifSource();
    if (src.size() != size_t(4) * kGifW * kGifH * kGifFrames) {
        state.SkipWithError("no source frames");
        return;
    }
    xhost::TestHost host;
    std::string reason;
    if (!host.Load(GIFOUT_PLUGIN, &reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    ExporterInfoRecord info{};
    host.Call(exSelStartup, &info); // takes the process-wide palette suite
    host.AddVideoParams();
    host.paramsVersion = 1;
    host.SetInt("KSTVVideoWidth", kGifW);
    host.SetInt("KSTVVideoHeight", kGifH);
    // The frame rate is given as the length of one frame in ticks, not as frames per second.
    host.params["KSTVVideoFPS"].rec.value.timeValue = xhost::kTicksPerSecond / kGifFps;
    host.outputPath = (Dir() / "ours.gif").string();
    // Host frames lie bottom-up.
    host.frameAt = [&src](int64_t time) {
        // Turns a tick time into a frame number and holds it at the last frame. A request at
        // exactly ten seconds works out as 150 and becomes 149, so the copy below stays inside the
        // source.
        const int64_t n = std::min<int64_t>(time / (xhost::kTicksPerSecond / kGifFps), kGifFrames - 1);
        xhost::Frame f;
        f.width = kGifW, f.height = kGifH, f.rowBytes = 4 * kGifW;
        f.pixels.resize(size_t(4) * kGifW * kGifH);
        for (int r = 0; r < kGifH; ++r)
            std::memcpy(&f.pixels[size_t(r) * 4 * kGifW],
                        src.data() + (size_t(n) * kGifH + size_t(kGifH - 1 - r)) * 4 * kGifW, 4 * kGifW);
        return f;
    };
    for ([[maybe_unused]] auto _ : state) {
        exExportRec rec{};
        rec.exporterID = host.exporterID;
        rec.fileObject = 1;
        rec.exportVideo = 1;
        // Uses the same whole-tick frame length as the FPS parameter and frameAt, so the range
        // spans exactly 150 frame periods.
        rec.endTime = int64_t(kGifFrames) * (xhost::kTicksPerSecond / kGifFps);
        if (host.Call(exSelExport, &rec) != 0)
            state.SkipWithError("GifOut failed");
    }
    uint8_t none[64] = {};
    host.Call(exSelShutdown, none);
}
BENCHMARK(BM_GifOut)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FfmpegGif(benchmark::State& state)
{
    // Called for its side effect: it makes sure testsrc2.bgra exists even when a filter selects
    // this benchmark alone, and keeps its creation out of the timed loop.
    const std::string& src = GifSource();
    (void)src;
    for ([[maybe_unused]] auto _ : state)
        xhost::RunTool("ffmpeg",
                       {"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-video_size", "640x360",
                        "-framerate", "15", "-i", (Dir() / "testsrc2.bgra").string(), "-filter_complex",
                        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one filter graph, split over two lines
                        "[0:v]split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=none:"
                        "diff_mode=rectangle",
                        (Dir() / "ffmpeg.gif").string()});
}
BENCHMARK(BM_FfmpegGif)->Unit(benchmark::kMillisecond)->Iterations(3);

// Mean PSNR over all decoded frames against the source (RGB channels).
double GifPsnr(const fs::path& gif)
{
    // Decoding to raw BGRA on standard output gives the same byte layout as the source, so equal
    // offsets mean the same pixel and channel.
    const xhost::ToolRun d =
        xhost::RunTool("ffmpeg", {"-v", "error", "-i", gif.string(), "-pix_fmt", "bgra", "-f", "rawvideo", "-"});
    const std::string& src = GifSource();
    const size_t frameBytes = size_t(4) * kGifW * kGifH;
    // Only whole frames present in both streams are compared. If nothing was decoded the result is
    // 0, which also avoids dividing by zero at the end.
    const size_t frames = std::min(d.out.size(), src.size()) / frameBytes;
    if (frames == 0)
        return 0;
    double sum = 0;
    for (size_t n = 0; n < frames; ++n) {
        double se = 0;
        for (size_t i = 0; i < frameBytes; i += 4)
            for (int k = 0; k < 3; ++k) {
                // The uint8_t casts matter because char may be signed: a byte of 255 would
                // otherwise count as -1. With k stopping at 2, the fourth byte of each pixel is
                // ignored.
                const double e =
                    double(uint8_t(d.out[n * frameBytes + i + k])) - double(uint8_t(src[n * frameBytes + i + k]));
                se += e * e;
            }
        const double mse = se / (double(kGifW) * kGifH * 3);
        // An exact match would give infinity, so it counts as 99 dB. A mean squared error of 1
        // gives about 48.13 dB. The result averages the frames' decibel values, not their errors.
        sum += mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
    }
    return sum / double(frames);
}

// --- AVI ---
constexpr int kAviW = 1920, kAviH = 1080;
// v210 stores 48 pixels in 128 bytes, so a line takes 40 * 128 = 5,120 bytes. The integer division
// is exact for this width.
constexpr uint32_t kV210Bytes = 1920 / 48 * 128 * 1080; // 5529600
// One frame lasts 1/25 second: 1,920 samples per channel at 4 bytes per stereo pair, or 7,680
// bytes.
constexpr uint32_t kAudioPerFrame = 48000 / 25 * 4;
constexpr uint64_t kAviBytes = 2ull << 30;
// Rounds up so the video alone passes 2 GiB: 2,147,483,648 / 5,529,600 truncates to 388, and one
// more makes 389 frames.
constexpr int kAviFrames = int(kAviBytes / kV210Bytes) + 1;

// The folder is created first so that the space query has an existing path. A failed query is
// treated like too little space. On false the benchmark is already marked as skipped, and the
// caller must return before its timed loop.
bool AviRoom(benchmark::State& state)
{
    fs::create_directories(AviDir());
    uint64_t free = 0;
    if (QDR::DiskUtils::GetFreeSpaceFromPath(zereviz::utility::UTF8to16(AviDir().string()), free) < 0 ||
        free < 3 * kAviBytes + (1ull << 30)) {
        state.SkipWithError("not enough free space in QVT_BENCH_AVI_DIR (about 7 GiB needed)");
        return false;
    }
    return true;
}

void BM_AviMuxV210(benchmark::State& state)
{
    if (!AviRoom(state))
        return;
    // The result is a multiple of 2,048, as aligned_alloc requires for this alignment, and leaves
    // at least 21 bytes after the picture. Here 5,529,600 is itself a multiple, so padded becomes
    // 5,531,648, one whole block more. The memory must be released with std::free, hence the
    // custom deleter.
    const uint32_t padded = (kV210Bytes + 2068) / 2048 * 2048;
    std::unique_ptr<uint8_t, void (*)(void*)> frame(static_cast<uint8_t*>(std::aligned_alloc(2048, padded)), std::free);
    for (uint32_t i = 0; i < padded; ++i)
        frame.get()[i] = uint8_t(i * 7);
    std::vector<uint8_t> audio(kAudioPerFrame, 3);
    const fs::path out = AviDir() / "avimux.avi";
    for ([[maybe_unused]] auto _ : state) {
        fs::remove(out);
        AviMux::AviMux mux;
        if (mux.Init(zereviz::utility::UTF8to16(out.string()), true, 2, 0, 2, 0, true, 0x30313276, 25, 1,
                     {kAviW, kAviH}, 48000.0f, 2048, 10, false) < 0) {
            state.SkipWithError("Init failed");
            return;
        }
        // Every frame writes the same picture followed by its 1/25 second of audio, so the streams
        // stay interleaved and no time goes into producing new content.
        for (int n = 0; n < kAviFrames; ++n) {
            if (mux.WriteVideo(frame.get(), kV210Bytes, padded) < 0 ||
                mux.WriteAudio(audio.data(), uint32_t(audio.size())) < 0) {
                state.SkipWithError("write failed");
                return;
            }
        }
        if (mux.Close() < 0)
            state.SkipWithError("Close failed");
        xhost::RunTool("sync", {out.string()});
    }
    // Counts payload only, 389 * (5,529,600 + 7,680) = 2,154,001,920 bytes per pass, without
    // container overhead. The three AVI benchmarks share this formula, so their rates compare
    // directly. Starting with an int64_t factor keeps the product from overflowing 32 bits.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kAviFrames) * (kV210Bytes + kAudioPerFrame));
    fs::remove(out);
}
BENCHMARK(BM_AviMuxV210)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// RawAviOut on the test host: 1080p BGRA frames rendered asynchronously
// (each render hands over a copy of one picture), converted to v210 and
// written with the audio, to the same folder.
void BM_RawAviOutV210(benchmark::State& state)
{
    if (!AviRoom(state))
        return;
    xhost::TestHost host;
    std::string reason;
    if (!host.Load(RAWAVIOUT_PLUGIN, &reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    host.AddVideoParams();
    host.AddAudioParams();
    host.paramsVersion = 1;
    host.SetInt("KSTVVideoCodec", 0x76323130);
    host.SetInt("KSTVVideoWidth", kAviW);
    host.SetInt("KSTVVideoHeight", kAviH);
    host.SetInt("KSTVAudioSampleType", 1);
    host.params["KSTVVideoFPS"].rec.value.timeValue = xhost::kTicksPerSecond / 25;
    xhost::Frame picture;
    picture.width = kAviW, picture.height = kAviH, picture.rowBytes = 4 * kAviW;
    picture.pixels.resize(size_t(4) * kAviW * kAviH);
    // Gives a repeatable pattern that varies by pixel and by channel. Sums above 255 wrap: byte
    // 1,003 is channel 3 of pixel 250, so 250 + 120 = 370 is stored as 114.
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = uint8_t((i / 4) % 251 + (i % 4) * 40);
    host.frameAt = [&picture](int64_t) { return picture; };
    // A 200-sample sawtooth running from -0.5 to 0.495, with the second channel one sample ahead
    // of the first.
    host.audio = [](int channel, int64_t frame) { return float(((frame + channel) % 200) - 100) / 200.0f; };
    const fs::path out = AviDir() / "rawaviout.avi";
    host.outputPath = out.string();
    for ([[maybe_unused]] auto _ : state) {
        fs::remove(out);
        exExportRec rec{};
        rec.exporterID = host.exporterID;
        rec.fileObject = 1;
        rec.exportVideo = 1;
        rec.exportAudio = 1;
        // Ends after 389 frame periods, matching the number of frames the other AVI benchmarks
        // write.
        rec.endTime = int64_t(kAviFrames) * (xhost::kTicksPerSecond / 25);
        if (host.Call(exSelExport, &rec) != 0)
            state.SkipWithError("RawAviOut failed");
        xhost::RunTool("sync", {out.string()});
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kAviFrames) * (kV210Bytes + kAudioPerFrame));
    fs::remove(out);
}
BENCHMARK(BM_RawAviOutV210)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_FfmpegAviV210(benchmark::State& state)
{
    if (!AviRoom(state))
        return;
    const fs::path frames = AviDir() / "frames.v210", pcm = AviDir() / "audio.pcm", out = AviDir() / "ffmpeg.avi";
    {
        std::vector<uint8_t> frame(kV210Bytes);
        // Same byte pattern as the picture in BM_AviMuxV210, so both sides move the same video
        // data.
        for (uint32_t i = 0; i < kV210Bytes; ++i)
            frame[i] = uint8_t(i * 7);
        // This stream closes at the end of the enclosing block, so its last buffered bytes are
        // written before ffmpeg opens the file.
        std::ofstream f(frames, std::ios::binary);
        for (int n = 0; n < kAviFrames; ++n)
            f.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
        std::vector<char> audio(size_t(kAudioPerFrame) * kAviFrames, 3);
        // The temporary stream closes at the end of this statement, so the read that follows sees
        // the whole file.
        std::ofstream(pcm, std::ios::binary).write(audio.data(), std::streamsize(audio.size()));
        // Read once, so both inputs sit in the page cache.
        ReadAll(pcm);
        xhost::RunTool("cat", {frames.string()});
    }
    for ([[maybe_unused]] auto _ : state) {
        fs::remove(out);
        xhost::RunTool("ffmpeg", {"-v",
                                  "error",
                                  "-y",
                                  "-f",
                                  "v210",
                                  "-video_size",
                                  "1920x1080",
                                  "-framerate",
                                  "25",
                                  "-i",
                                  frames.string(),
                                  "-f",
                                  "s16le",
                                  "-ar",
                                  "48000",
                                  "-ac",
                                  "2",
                                  "-i",
                                  pcm.string(),
                                  "-c",
                                  "copy",
                                  out.string()});
        xhost::RunTool("sync", {out.string()});
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kAviFrames) * (kV210Bytes + kAudioPerFrame));
    fs::remove(out);
    fs::remove(frames);
    fs::remove(pcm);
}
// Wall-clock time is needed because the work happens in child processes, whose CPU time is not
// part of this process's own.
BENCHMARK(BM_FfmpegAviV210)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Checked before anything is timed, so a missing tool ends the program at once.
    for (const char* tool : {"ffmpeg", "sync", "cat"})
        if (xhost::FindTool(tool).empty()) {
            std::fprintf(stderr, "%s is missing (packages ffmpeg, coreutils)\n", tool);
            return 1;
        }
    benchmark::Initialize(&argc, argv);
    qvtbench::TimesReporter summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    // A benchmark that was filtered out or has no recorded time yields 0, and the checks below
    // then leave out its line.
    auto find = [&](const std::string& name) {
        const auto it = summary.times.find(name);
        return it == summary.times.end() ? 0.0 : it->second;
    };
    // The suffixes come from the registrations: Iterations(3) adds "/iterations:3", and
    // UseRealTime() adds "/real_time" further down. Changing a registration without its string
    // here makes the lookup return 0, and the comparison silently disappears.
    const double gif = find("BM_GifOut/iterations:3"), ffgif = find("BM_FfmpegGif/iterations:3");
    if (gif > 0 && ffgif > 0) {
        const double ours = GifPsnr(Dir() / "ours.gif"), theirs = GifPsnr(Dir() / "ffmpeg.gif");
        std::printf("GIF time ratio (GifOut / ffmpeg): %.2f (target <= 1.0)\n", gif / ffgif);
        std::printf("GIF mean PSNR: GifOut %.2f dB, ffmpeg %.2f dB, difference %.2f dB (target: at most 0.5 below)\n",
                    ours, theirs, ours - theirs);
    }
    const double avi = find("BM_AviMuxV210/iterations:1/real_time"),
                 ffavi = find("BM_FfmpegAviV210/iterations:1/real_time");
    // Both sides write the same payload, so the throughput ratio is the inverse of the time ratio:
    // 5 seconds against ffmpeg's 4.5 prints 0.90.
    if (avi > 0 && ffavi > 0)
        std::printf("AVI throughput ratio (AviMux / ffmpeg): %.2f (target >= 0.9)\n", ffavi / avi);
    const double raw = find("BM_RawAviOutV210/iterations:1/real_time");
    if (raw > 0 && ffavi > 0)
        std::printf("AVI throughput ratio (RawAviOut / ffmpeg): %.2f (target >= 0.9)\n", ffavi / raw);
    // The error_code overloads keep a failed cleanup from throwing, and a folder that was never
    // created is not an error.
    std::error_code ec;
    fs::remove_all(Dir(), ec);
    fs::remove_all(AviDir(), ec);
    return 0;
}
