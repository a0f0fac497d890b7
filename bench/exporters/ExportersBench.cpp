// (a) The JPEG encoder at qualities 50 and 90 on a 1920 x 1080 frame
// (ffmpeg's mandelbrot pattern with noise) against cjpeg -optimize -dct int
// with the same chroma sampling, at the cjpeg quality whose PSNR is nearest
// ours: encode time on one core, PSNR and size.
// (b) A 48 kHz stereo float WAV made by sox (one hour; QVT_BENCH_WAV_SECONDS
// changes it) converted to 16-bit: sox -D against WavOut fed from the same
// file through the test host's audio suite.
// Each side runs as a benchmark; the summary prints figures and ratios
// (target ratio <= 1.0 for both).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ExporterTestHost.h"
#include "JpegEncoder.h"
#include "BenchSupport.h"
#include "ToolSupport.h"
#include "qelcore/String.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using qvtbench::KeepDir;
// The directory is made on the first call and shared by every benchmark here; main removes it at
// the end unless KeepDir says otherwise.
fs::path Dir()
{
    static const fs::path dir = qvtbench::MakeScratchDir("exporters_bench");
    return dir;
}

// Must agree with the size written out in the ffmpeg arguments below, or the length check in
// Picture ends the program.
constexpr int kW = 1920, kH = 1080;

// Made on the first call and kept. That call also writes in.ppm, the input of Cjpeg, so Picture
// has to run before Cjpeg does.
const std::vector<uint8_t>& Picture() // RGB, top line first
{
    static const std::vector<uint8_t> rgb = [] {
        const xhost::ToolRun r =
            xhost::RunTool("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "mandelbrot=size=1920x1080", "-frames:v", "1",
                                      "-vf", "noise=alls=12:allf=t", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        // The length is the test of success: 1920 * 1080 * 3 = 6,220,800 bytes. Without the
        // picture no JPEG figure can be made, so the program stops.
        if (r.out.size() != size_t(kW) * kH * 3) {
            std::fprintf(stderr, "ffmpeg (package ffmpeg) could not make the picture: %s\n", r.err.c_str());
            std::exit(1);
        }
        std::ofstream ppm(Dir() / "in.ppm", std::ios::binary);
        ppm << "P6\n" << kW << " " << kH << "\n255\n";
        ppm.write(r.out.data(), std::streamsize(r.out.size()));
        return std::vector<uint8_t>(r.out.begin(), r.out.end());
    }();
    return rgb;
}

// Encodes the picture row by row and returns the size of the file. The settings are complete
// before Start, and creating, flushing and closing the file all fall within the time BM_OurJpeg
// measures.
size_t EncodeOurs(int quality, const fs::path& out)
{
    QDR::File file;
    file.Create(zereviz::utility::UTF8to16(out.string()), 2, 0, 2, 1, false);
    jpeg::JpegSink sink(&file);
    auto encoder = jpeg::JpegEncoder::Create();
    const jpeg::QualityChoice q = jpeg::ChooseQuality(quality);
    jpeg::Settings& s = encoder->settings;
    s.sink = &sink;
    s.width = kW;
    s.height = kH;
    s.scale = q.scale;
    s.cap = q.cap;
    s.alternate = q.alternate;
    for (int c = 0; c < 3; ++c)
        s.sampling[c] = q.sampling[c];
    encoder->Start();
    const std::vector<uint8_t>& rgb = Picture();
    for (int y = 0; y < kH; ++y) {
        // The line buffer is asked for anew for each row, so nothing here depends on its address
        // staying the same.
        std::memcpy(encoder->InputLine(), rgb.data() + size_t(y) * kW * 3, size_t(kW) * 3);
        encoder->WriteRow();
        sink.Flush();
    }
    // The sink holds a pointer to file, so the encoder is finished before the file closes. The
    // size is read after closing, when all the bytes have been handed over.
    encoder->Release();
    file.Close();
    return fs::file_size(out);
}

// Decodes the JPEG with djpeg and compares it with the source over all three channels. A mean
// squared error of 6.5025 gives 65025 / 6.5025 = 10000, which is 40 dB. Output of the wrong
// length, as after a failed decode, gives 0.
double Psnr(const fs::path& jpg)
{
    const xhost::ToolRun d = xhost::RunTool("djpeg", {"-pnm", jpg.string()});
    // The exact header expected from djpeg; its length is also the offset of the first pixel.
    const std::string header = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    if (d.out.size() != header.size() + size_t(kW) * kH * 3)
        return 0;
    const std::vector<uint8_t>& rgb = Picture();
    double se = 0;
    for (size_t i = 0; i < rgb.size(); ++i) {
        // The tool's output is held as char, which may be signed: without the cast a byte of 200
        // could count as -56.
        const double e = double(rgb[i]) - uint8_t(d.out[header.size() + i]);
        se += e * e;
    }
    return 10 * std::log10(255.0 * 255.0 / (se / double(rgb.size())));
}

// Runs cjpeg pinned to core 0. Its time includes starting the processes, reading in.ppm and
// writing the result. 2x2 for the first component halves the chroma resolution in both directions.
void Cjpeg(int quality, bool subsample, const fs::path& out)
{
    xhost::RunTool("taskset", {"-c", "0", xhost::FindTool("cjpeg"), "-optimize", "-dct", "int", "-sample",
                               subsample ? "2x2,1x1,1x1" : "1x1,1x1,1x1", "-quality", std::to_string(quality),
                               "-outfile", out.string(), (Dir() / "in.ppm").string()});
}

// The cjpeg quality whose PSNR is nearest ours.
int MatchingCjpegQuality(double psnr, bool subsample)
{
    // 75 remains only if no gap comes out below 1e9, as with an infinite PSNR.
    int best = 75;
    double bestGap = 1e9;
    // Tries all 96 qualities from 5 to 100, each with an encode and a decode, overwriting one
    // file. The comparison is strict, so the lower quality wins a tie.
    for (int q = 5; q <= 100; q += 1) {
        const fs::path out = Dir() / "match.jpg";
        Cjpeg(q, subsample, out);
        const double gap = std::fabs(Psnr(out) - psnr);
        if (gap < bestGap)
            bestGap = gap, best = q;
    }
    return best;
}

void BM_OurJpeg(benchmark::State& state)
{
    const int quality = int(state.range(0));
    Picture(); // made by ffmpeg once, outside the timing
    size_t bytes = 0;
    for ([[maybe_unused]] auto _ : state)
        bytes = EncodeOurs(quality, Dir() / ("ours" + std::to_string(quality) + ".jpg"));
    state.counters["bytes"] = double(bytes);
    // Measured on the file the last iteration left, outside the timing.
    state.counters["psnr"] = Psnr(Dir() / ("ours" + std::to_string(quality) + ".jpg"));
}
// The argument and the fixed iteration count become part of the name, as in
// BM_OurJpeg/50/iterations:5. The summary in main looks up that exact text, so a change here needs
// one there.
BENCHMARK(BM_OurJpeg)->Arg(50)->Arg(90)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Cjpeg(benchmark::State& state)
{
    const int ours = int(state.range(0));
    // A factor of 2 for the first component means our encoder subsamples chroma at this quality,
    // and cjpeg is then told to do the same.
    const bool subsample = jpeg::ChooseQuality(ours).sampling[0] == 2;
    // Makes its own reference, so this benchmark does not need BM_OurJpeg to have run. The encode
    // also brings in.ppm into being before Cjpeg reads it.
    EncodeOurs(ours, Dir() / "ref.jpg");
    const int quality = MatchingCjpegQuality(Psnr(Dir() / "ref.jpg"), subsample);
    const fs::path out = Dir() / ("cjpeg" + std::to_string(ours) + ".jpg");
    for ([[maybe_unused]] auto _ : state)
        Cjpeg(quality, subsample, out);
    state.counters["quality"] = quality;
    state.counters["bytes"] = double(fs::file_size(out));
    state.counters["psnr"] = Psnr(out);
}
BENCHMARK(BM_Cjpeg)->Arg(50)->Arg(90)->Unit(benchmark::kMillisecond)->Iterations(5);

// The file name, the length of sox's tone and the end time of the export all come from this one
// value, so they agree.
int WavSeconds() { return qvtbench::EnvSeconds("QVT_BENCH_WAV_SECONDS", 3600); }

// One hour at 48,000 frames a second and 8 bytes a frame takes about 1.38 GB. The callers fetch it
// before their timed loops. The two channels carry different tones, 440 and 1000 Hz, lowered by 3
// dB.
const fs::path& FloatWav()
{
    static const fs::path path = [] {
        fs::path p = Dir() / ("float_" + std::to_string(WavSeconds()) + ".wav");
        if (!fs::exists(p))
            xhost::RunTool("sox", {"-n", "-r", "48000", "-c", "2", "-e", "floating-point", "-b", "32", p.string(),
                                   "synth", std::to_string(WavSeconds()), "sine", "440", "sine", "1000", "gain", "-3"});
        return p;
    }();
    return path;
}

// -D turns off sox's dither, so its samples can be compared with WavOut's one by one in
// MaxCodeDifference.
void BM_SoxTo16(benchmark::State& state)
{
    const fs::path& in = FloatWav();
    for ([[maybe_unused]] auto _ : state)
        xhost::RunTool("taskset", {"-c", "0", xhost::FindTool("sox"), "-D", in.string(), "-b", "16",
                                   (Dir() / "sox16.wav").string()});
}
BENCHMARK(BM_SoxTo16)->Unit(benchmark::kMillisecond)->Iterations(1);

// The float samples of the file, read block by block for the audio suite.
struct FloatReader {
    std::ifstream in;
    size_t dataAt = 0;
    // First frame held in block, which covers kFrames frames from there, two interleaved floats
    // each.
    int64_t blockStart = -1;
    std::vector<float> block;
    // 1,048,576 frames, 8 MiB of stereo floats or nearly 22 seconds at 48 kHz.
    static constexpr int64_t kFrames = 1 << 20;
    // Searches for the data chunk instead of assuming a fixed header length, since other chunks
    // may come before it. The search starts behind the 12 bytes of the RIFF header, and the 8
    // added skip the chunk's name and size.
    explicit FloatReader(const fs::path& p) : in(p, std::ios::binary)
    {
        std::vector<char> head(4096);
        in.read(head.data(), std::streamsize(head.size()));
        for (size_t i = 12; i + 8 < head.size(); ++i)
            if (std::memcmp(&head[i], "data", 4) == 0) {
                dataAt = i + 8;
                break;
            }
    }
    // Loads a new block when the frame lies outside the current one, before it or behind it. The
    // new block starts at the frame asked for, not at a multiple of kFrames.
    float Sample(int channel, int64_t frame)
    {
        if (block.empty() || frame < blockStart || frame >= blockStart + kFrames) {
            blockStart = frame;
            // Zeros first, so frames past the end of the file read as silence.
            block.assign(size_t(kFrames) * 2, 0.0f);
            // A read that ran past the end leaves the stream in a failed state, and the seek would
            // then fail too.
            in.clear();
            in.seekg(std::streamoff(dataAt + size_t(frame) * 8));
            in.read(reinterpret_cast<char*>(block.data()), std::streamsize(block.size() * 4));
        }
        return block[size_t(frame - blockStart) * 2 + size_t(channel)];
    }
    // A block of one channel, as a mixer hands it over.
    void Block(int channel, int64_t frame, uint32_t count, float* out)
    {
        uint32_t done = 0;
        while (done < count) {
            const int64_t at = frame + done;
            Sample(channel, at); // loads the block holding `at`
            // Takes no more than the loaded block still holds. With a block from 0, frame
            // 1,048,000 and a count of 1024, this gives 576, and the next round loads a block for
            // the other 448. Sample has made sure the block holds this frame, so n is at least 1.
            const uint32_t n = uint32_t(std::min<int64_t>(count - done, blockStart + kFrames - at));
            const float* p = &block[size_t(at - blockStart) * 2 + size_t(channel)];
            for (uint32_t i = 0; i < n; ++i)
                out[done + i] = p[2 * size_t(i)];
            done += n;
        }
    }
};

// Loads the plug-in and sets its parameters outside the timing; only the export call is measured.
// Rate and channel count match the float file. The audio is pulled through reader, so reading the
// source counts, as it does for sox.
void BM_WavOutTo16(benchmark::State& state)
{
    const fs::path& in = FloatWav();
    xhost::TestHost host;
    std::string reason;
    if (!host.Load(WAVOUT_PLUGIN, &reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    ExporterInfoRecord info{};
    host.Call(exSelStartup, &info);
    host.AddAudioParams();
    host.SetInt("KSTVAudioRatePerSecond", 48000);
    host.SetInt("KSTVAudioNumChannels", 2);
    host.SetInt("KSTVAudioSampleType", 1);
    host.outputPath = (Dir() / "wavout16.wav").string();
    FloatReader reader(in);
    host.audioBlock = [&reader](int channel, int64_t frame, uint32_t count, float* out) {
        reader.Block(channel, frame, count, out);
    };
    for ([[maybe_unused]] auto _ : state) {
        exExportRec rec{};
        rec.exporterID = host.exporterID;
        rec.fileObject = 1;
        // The length is widened to 64 bits before it is multiplied into the host's ticks.
        rec.endTime = int64_t(WavSeconds()) * xhost::kTicksPerSecond;
        if (host.Call(exSelExport, &rec) != 0)
            state.SkipWithError("WavOut failed");
    }
    uint8_t none[16] = {};
    host.Call(exSelShutdown, none);
}
BENCHMARK(BM_WavOutTo16)->Unit(benchmark::kMillisecond)->Iterations(1);

// The largest difference in code values between the two 16-bit outputs.
int MaxCodeDifference()
{
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    const std::vector<char> a = read(Dir() / "sox16.wav"), b = read(Dir() / "wavout16.wav");
    // Gives the offset of the first sample, or the file's size if there is no data chunk, which
    // leaves no samples to compare.
    auto data = [](const std::vector<char>& v) {
        for (size_t i = 12; i + 8 < v.size(); ++i)
            if (std::memcmp(&v[i], "data", 4) == 0)
                return i + 8;
        return v.size();
    };
    const size_t da = data(a), db = data(b);
    // Compares only the length both files share, counted in 16-bit values over both channels.
    const size_t n = std::min(a.size() - da, b.size() - db) / 2;
    int worst = 0;
    for (size_t i = 0; i < n; ++i) {
        int16_t x, y;
        // Copied bytewise, as the samples' offset need not suit the alignment of int16_t.
        std::memcpy(&x, &a[da + 2 * i], 2);
        std::memcpy(&y, &b[db + 2 * i], 2);
        worst = std::max(worst, std::abs(int(x) - int(y)));
    }
    return worst;
}

// Collects the timings of the runs for the ratios.
} // namespace

int main(int argc, char** argv)
{
    // Checks for every tool before any benchmark starts, whichever ones the command line selects.
    for (const char* tool : {"ffmpeg", "cjpeg", "djpeg", "sox", "taskset"})
        if (xhost::FindTool(tool).empty()) {
            std::fprintf(stderr, "%s is missing (packages ffmpeg, libjpeg-turbo-progs, sox, util-linux)\n", tool);
            return 1;
        }
    benchmark::Initialize(&argc, argv);
    qvtbench::TimesReporter summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    auto ratio = [&](const std::string& ours, const std::string& theirs) { return summary.Ratio(ours, theirs); };
    std::printf("JPEG q50 time ratio (ours / cjpeg): %.2f (target <= 1.0)\n",
                ratio("BM_OurJpeg/50/iterations:5", "BM_Cjpeg/50/iterations:5"));
    std::printf("JPEG q90 time ratio (ours / cjpeg): %.2f (target <= 1.0)\n",
                ratio("BM_OurJpeg/90/iterations:5", "BM_Cjpeg/90/iterations:5"));
    // A filter on the command line can leave one of the two out; then there is no ratio, and one
    // of the files MaxCodeDifference reads was not written.
    if (summary.times.count("BM_SoxTo16/iterations:1") && summary.times.count("BM_WavOutTo16/iterations:1"))
        std::printf("WAV to 16-bit time ratio (WavOut / sox -D): %.2f (target <= 1.0), largest code difference %d\n",
                    ratio("BM_WavOutTo16/iterations:1", "BM_SoxTo16/iterations:1"), MaxCodeDifference());
    std::error_code ec;
    // Comes last because MaxCodeDifference still reads from the directory. With the error code, a
    // failed removal does not throw.
    if (!KeepDir())
        fs::remove_all(Dir(), ec);
    return 0;
}
