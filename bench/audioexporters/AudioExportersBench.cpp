// (c) A 48 kHz stereo float WAV made by sox (one hour; QVT_BENCH_AIFF_SECONDS
// changes it) converted to 24-bit AIFF: sox -D against AiffOut fed from the
// same file through the test host's audio suite (target ratio <= 1.0).
// (b) Ten minutes (QVT_BENCH_MP3_SECONDS) of 44.1 kHz stereo from a sox-made
// 16-bit WAV at 128 kbps: Mp3Out at Fast and High against lame -b 128 -q 7
// and -q 2 on the same file: time (target ratio <= 1.1) and the RMS level of
// the decoded files (within 0.1 dB).
// Each side runs on one core; the summary prints figures and ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ExporterTestHost.h"
#include "BenchSupport.h"
#include "ToolSupport.h"

namespace {

namespace fs = std::filesystem;

using qvtbench::KeepDir;
// Every input and output here lives in this one folder. It is made on the first call and its path
// then held, so later calls all get the same path.
fs::path Dir()
{
    static const fs::path dir = qvtbench::MakeScratchDir("audioexporters_bench");
    return dir;
}

// The length sets the input's size: an hour at 48000 frames of 8 bytes is about 1.38 GB.
int AiffSeconds() { return qvtbench::EnvSeconds("QVT_BENCH_AIFF_SECONDS", 3600); }
int Mp3Seconds() { return qvtbench::EnvSeconds("QVT_BENCH_MP3_SECONDS", 600); }

const fs::path& FloatWav()
{
    // Built on the first call only. The benchmarks call this ahead of their timed loops, so making
    // the input is not part of the figures.
    static const fs::path path = [] {
        // The length is part of the name, so a kept folder never hands a 10-second file to a run
        // that asks for 3600.
        fs::path p = Dir() / ("float_" + std::to_string(AiffSeconds()) + ".wav");
        if (!fs::exists(p))
            xhost::RunTool("sox",
                           {"-n", "-r", "48000", "-c", "2", "-e", "floating-point", "-b", "32", p.string(), "synth",
                            std::to_string(AiffSeconds()), "sine", "440", "sine", "1000", "gain", "-3"});
        return p;
    }();
    return path;
}
const fs::path& PcmWav()
{
    static const fs::path path = [] {
        fs::path p = Dir() / ("pcm16_" + std::to_string(Mp3Seconds()) + ".wav");
        if (!fs::exists(p))
            xhost::RunTool("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", p.string(), "synth",
                                   std::to_string(Mp3Seconds()), "pinknoise", "sine", "1000", "gain", "-6"});
        return p;
    }();
    return path;
}

// The samples of a WAV file (float or 16-bit), read block by block.
struct WavReader {
    std::ifstream in;
    // Byte offset of the first sample, just past the header of the data chunk.
    size_t dataAt = 0;
    int bytes = 4;
    // Frame number of the first frame held in `block`; it is wherever the last load began, not a
    // multiple of kFrames.
    int64_t blockStart = -1;
    std::vector<char> block;
    // Frames per load: 1,048,576, which is 8 MiB of stereo float or 4 MiB of 16-bit.
    static constexpr int64_t kFrames = 1 << 20;
    // `sampleBytes` must match the file, 4 for FloatWav and 2 for PcmWav, since the format chunk
    // is not read.
    WavReader(const fs::path& p, int sampleBytes) : in(p, std::ios::binary), bytes(sampleBytes)
    {
        std::vector<char> head(4096);
        in.read(head.data(), std::streamsize(head.size()));
        // Looks for the chunk id byte by byte after the 12-byte RIFF header, because other chunks
        // may come before it. The 8 bytes skipped are the id and the chunk's size.
        for (size_t i = 12; i + 8 < head.size(); ++i)
            if (std::memcmp(&head[i], "data", 4) == 0) {
                dataAt = i + 8;
                break;
            }
    }
    float Sample(int channel, int64_t frame)
    {
        // Reading forward costs one load per kFrames frames; a frame before blockStart also forces
        // a load, starting at that frame.
        if (block.empty() || frame < blockStart || frame >= blockStart + kFrames) {
            blockStart = frame;
            // Zero-filled first, so frames past the end of the file come out as silence after a
            // short read.
            block.assign(size_t(kFrames) * 2 * size_t(bytes), 0);
            // A read that ran into the end leaves the stream failed, and the seek would then do
            // nothing.
            in.clear();
            in.seekg(std::streamoff(dataAt + size_t(frame) * 2 * size_t(bytes)));
            in.read(block.data(), std::streamsize(block.size()));
        }
        // Samples are interleaved: in a 16-bit file, channel 1 of the third frame in the block is
        // at byte (2 * 2 + 1) * 2 = 10.
        const char* p = &block[(size_t(frame - blockStart) * 2 + size_t(channel)) * size_t(bytes)];
        if (bytes == 4) {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        int16_t s;
        std::memcpy(&s, p, 2);
        // Maps the 16-bit range to -1.0 up to just under 1.0.
        return float(s) / 32768.0f;
    }
    // A block of one channel, as a mixer hands it over.
    void Block(int channel, int64_t frame, uint32_t count, float* out)
    {
        uint32_t done = 0;
        while (done < count) {
            const int64_t at = frame + done;
            Sample(channel, at); // loads the block holding `at`
            // Stops at the end of the loaded block. With blockStart 0, a request for 1024 frames
            // at 1,048,000 copies 576, then the next pass loads from 1,048,576 and copies the
            // other 448.
            const uint32_t n = uint32_t(std::min<int64_t>(count - done, blockStart + kFrames - at));
            const char* p = &block[(size_t(at - blockStart) * 2 + size_t(channel)) * size_t(bytes)];
            if (bytes == 4) {
                // `p` already points at the wanted channel, so a step of one frame (8 bytes here,
                // 4 for 16-bit) stays on it.
                for (uint32_t i = 0; i < n; ++i)
                    std::memcpy(&out[done + i], p + size_t(i) * 8, 4);
            } else {
                for (uint32_t i = 0; i < n; ++i) {
                    int16_t s;
                    std::memcpy(&s, p + size_t(i) * 4, 2);
                    out[done + i] = float(s) / 32768.0f;
                }
            }
            done += n;
        }
    }
};

// Each call loads the plug-in into a new host, so a timed call includes loading and set-up as well
// as the export. On failure it returns false with the reason in `error`.
bool RunExporter(const char* plugin, const fs::path& out, int rate, int seconds, WavReader& reader,
                 const std::map<std::string, int32_t>& settings, std::string& error)
{
    xhost::TestHost host;
    if (!host.Load(plugin, &error))
        return false;
    ExporterInfoRecord info{};
    host.Call(exSelStartup, &info);
    exGenerateDefaultParamRec defaults{};
    defaults.head.exporterID = host.exporterID;
    host.Call(exSelGenerateDefaultParams, &defaults);
    host.AddAudioParams();
    // Applied after the defaults and the audio parameters are in place, so the caller's values are
    // the ones that stand; rate and channel count follow and win over both.
    for (const auto& [id, value] : settings)
        host.SetInt(id, value);
    host.SetInt("KSTVAudioRatePerSecond", rate);
    host.SetInt("KSTVAudioNumChannels", 2);
    host.outputPath = out.string();
    // Holds `reader` by reference, so it must outlive the export.
    host.audioBlock = [&reader](int channel, int64_t frame, uint32_t count, float* out) {
        reader.Block(channel, frame, count, out);
    };
    exExportRec rec{};
    rec.exporterID = host.exporterID;
    rec.fileObject = 1;
    rec.exportAudio = 1;
    // Widened to 64 bits before the multiplication.
    rec.endTime = int64_t(seconds) * xhost::kTicksPerSecond;
    const int32_t r = host.Call(exSelExport, &rec);
    if (r != 0)
        error = "export answered " + std::to_string(r);
    return r == 0;
}

void BM_SoxToAiff24(benchmark::State& state)
{
    const fs::path& in = FloatWav();
    for ([[maybe_unused]] auto _ : state)
        xhost::RunTool("taskset", {"-c", "0", xhost::FindTool("sox"), "-D", in.string(), "-b", "24",
                                   (Dir() / "sox24.aif").string()});
}
// The fixed iteration count also adds "/iterations:1" to the benchmark's name, which main must
// spell out to find its time.
BENCHMARK(BM_SoxToAiff24)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AiffOutTo24(benchmark::State& state)
{
    // Opened outside the loop; reading the samples is still timed, as it is for sox.
    WavReader reader(FloatWav(), 4);
    for ([[maybe_unused]] auto _ : state) {
        std::string error;
        if (!RunExporter(AIFFOUT_PLUGIN, Dir() / "aiffout24.aif", 48000, AiffSeconds(), reader,
                         {{"KSTVAudioSampleType", 2}}, error))
            state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_AiffOutTo24)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Lame(benchmark::State& state)
{
    const fs::path& in = PcmWav();
    // The -q value also names the output, lame7.mp3 or lame2.mp3, which main decodes later.
    const std::string q = std::to_string(state.range(0));
    for ([[maybe_unused]] auto _ : state)
        xhost::RunTool("taskset", {"-c", "0", xhost::FindTool("lame"), "--silent", "-b", "128", "--cbr", "-q", q,
                                   in.string(), (Dir() / ("lame" + q + ".mp3")).string()});
}
BENCHMARK(BM_Lame)->Arg(7)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Mp3Out(benchmark::State& state)
{
    WavReader reader(PcmWav(), 2);
    const int32_t quality = int32_t(state.range(0));
    for ([[maybe_unused]] auto _ : state) {
        std::string error;
        if (!RunExporter(MP3OUT_PLUGIN, Dir() / ("mp3out" + std::to_string(quality) + ".mp3"), 44100, Mp3Seconds(),
                         reader, {{"BitRate", 128}, {"CodecQuality", quality}}, error))
            state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_Mp3Out)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The RMS level in dB of the decoded file.
double RmsDb(const fs::path& file)
{
    // Decodes to headerless 32-bit floats on standard output, all held in memory, with both
    // channels pooled into one level.
    const xhost::ToolRun pcm = xhost::RunTool("ffmpeg", {"-v", "error", "-i", file.string(), "-f", "f32le", "-"});
    const size_t n = pcm.out.size() / 4;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        float f;
        std::memcpy(&f, pcm.out.data() + 4 * i, 4);
        sum += double(f) * f;
    }
    // Ten times the log of the mean square equals twenty times the log of the RMS: a steady 0.5
    // gives 0.25, or -6.02 dB. The tiny term keeps silence finite, at -300 like an empty decode.
    return n ? 10.0 * std::log10(sum / double(n) + 1e-30) : -300.0;
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before any benchmark runs, so a missing tool ends the program early with status 1.
    for (const char* tool : {"ffmpeg", "sox", "lame", "taskset"})
        if (xhost::FindTool(tool).empty()) {
            std::fprintf(stderr, "%s is missing (packages ffmpeg, sox, lame, util-linux)\n", tool);
            return 1;
        }
    benchmark::Initialize(&argc, argv);
    qvtbench::TimesReporter summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    auto ratio = [&](const std::string& ours, const std::string& theirs) { return summary.Ratio(ours, theirs); };
    if (summary.times.count("BM_SoxToAiff24/iterations:1"))
        std::printf("AIFF 24-bit time ratio (AiffOut / sox -D): %.2f (target <= 1.0)\n",
                    ratio("BM_AiffOutTo24/iterations:1", "BM_SoxToAiff24/iterations:1"));
    // Pairs each CodecQuality value with the lame -q value it is measured against.
    const struct {
        int ours, lame;
        const char* name;
    } mp3[] = {{0, 7, "Fast / -q 7"}, {1, 2, "High / -q 2"}};
    for (const auto& m : mp3) {
        if (!fs::exists(Dir() / ("mp3out" + std::to_string(m.ours) + ".mp3")))
            continue; // not run (a filter)
        const double ours = RmsDb(Dir() / ("mp3out" + std::to_string(m.ours) + ".mp3"));
        const double theirs = RmsDb(Dir() / ("lame" + std::to_string(m.lame) + ".mp3"));
        std::printf("MP3 128 kbps %s: time ratio (Mp3Out / lame) %.2f (target <= 1.1), RMS %.2f dB vs %.2f dB "
                    "(difference %.3f dB, target <= 0.1)\n",
                    m.name,
                    ratio("BM_Mp3Out/" + std::to_string(m.ours) + "/iterations:1",
                          "BM_Lame/" + std::to_string(m.lame) + "/iterations:1"),
                    ours, theirs, std::fabs(ours - theirs));
    }
    // With an error code, a failed removal is ignored rather than thrown.
    std::error_code ec;
    if (!KeepDir())
        fs::remove_all(Dir(), ec);
    return 0;
}
