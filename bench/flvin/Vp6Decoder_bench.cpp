// The VP6 decoder beside ffmpeg, one thread each, on a 640 x 480 stream from
// the test-side writer: a key frame, then inter frames whose macroblocks all
// move by fractional vectors (bicubic prediction) and carry a few residual
// values. Ours decodes at post-processing level 0 (as ffmpeg does, no
// post-processing); ffmpeg decodes the same stream as an FLV file to the null
// muxer, its start-up (a one-frame file) taken off. Then the colour converter
// beside libswscale's yuv420p to bgra at 1280 x 720, and the time per frame
// of post-processing levels 1 to 4 beside the decoding time.
//
// Targets: the decoder at least 0.5 of ffmpeg's frame rate, the converter at
// least 0.8 of libswscale's speed. QVT_BENCH_VP6_FRAMES (default 150) sets
// the stream's length.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "BenchSupport.h"
#include "Vp6Writer.h"
#include "vp6/Vp6.h"
#include "vp6/Vp6Testing.h"

namespace {

using namespace vp6writer;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 640, kHeight = 480;
constexpr int kConvertWidth = 1280, kConvertHeight = 720;

int FrameCount()
{
    const char* v = std::getenv("QVT_BENCH_VP6_FRAMES");
    return v && *v ? std::max(2, std::atoi(v)) : 150;
}

// A DC and a few AC values per block.
void Texture(Macroblock& mb, std::mt19937& rng, int maxDc, int maxAc)
{
    std::uniform_int_distribution<int> dc(-maxDc, maxDc), ac(-maxAc, maxAc), index(1, 20), count(0, 3);
    for (auto& block : mb.coefficients) {
        block.push_back({0, dc(rng)});
        for (int i = count(rng); i > 0; --i)
            block.push_back({index(rng), ac(rng)});
    }
}

Frame KeyFrame(int cols, int rows, std::mt19937& rng)
{
    Frame f;
    f.key = true;
    f.q = 24;
    f.version = 8;
    f.profile = 3;
    f.mbCols = cols;
    f.mbRows = rows;
    f.filterMode = 2;
    f.varianceThreshold = 0;
    f.maxVectorExp = 7;
    f.filterSelection = 16;
    for (int i = 0; i < cols * rows; ++i) {
        Macroblock mb;
        Texture(mb, rng, 60, 40);
        f.macroblocks.push_back(mb);
    }
    return f;
}

// Every macroblock moves by a vector of its own (quarter samples, never
// zero, so the coded difference is taken against the block above, else the
// one to the left).
Frame InterFrame(int cols, int rows, std::mt19937& rng)
{
    Frame f;
    f.key = false;
    f.q = 24;
    std::uniform_int_distribution<int> part(-24, 24);
    std::vector<Vector> vectors(size_t(cols * rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            Vector v{part(rng), part(rng)};
            if (v.x == 0)
                v.x = 1;
            vectors[size_t(r) * size_t(cols) + size_t(c)] = v;
            const Vector predictor = r > 0   ? vectors[size_t(r - 1) * size_t(cols) + size_t(c)]
                                     : c > 0 ? vectors[size_t(c - 1)]
                                             : Vector{};
            Macroblock mb;
            mb.mode = 2;
            mb.difference = {v.x - predictor.x, v.y - predictor.y};
            Texture(mb, rng, 6, 6);
            f.macroblocks.push_back(mb);
        }
    return f;
}

const std::vector<std::vector<uint8_t>>& Stream()
{
    static const std::vector<std::vector<uint8_t>> frames = [] {
        StreamWriter w;
        std::mt19937 rng(51);
        std::vector<std::vector<uint8_t>> out;
        out.push_back(w.Write(KeyFrame(kWidth / 16, kHeight / 16, rng)));
        for (int n = 1; n < FrameCount(); ++n)
            out.push_back(w.Write(InterFrame(kWidth / 16, kHeight / 16, rng)));
        return out;
    }();
    return frames;
}

const std::filesystem::path& Dir()
{
    static const std::filesystem::path dir = qvtbench::MakeScratchDir("vp6-bench");
    return dir;
}

std::string WriteFlv(const std::string& name, size_t frames)
{
    const std::filesystem::path path = Dir() / name;
    std::vector<FlvTag> tags;
    for (size_t n = 0; n < frames; ++n)
        tags.push_back({9, uint32_t(n * 1000 / 30), FlvVideoPayload(Stream()[n], n == 0)});
    const std::vector<uint8_t> bytes = FlvFile(tags);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double ToolSeconds(const std::string& command)
{
    const auto t0 = Clock::now();
    if (std::system(command.c_str()) != 0)
        return -1;
    return Seconds(t0);
}

Vp6Decoder* LevelZeroDecoder()
{
    Vp6Decoder* d = Vp6Create();
    vp6::SetTimeBudget(d, 0);
    vp6::SetPostProcessingLevel(d, 0);
    return d;
}

// Decode/ours: every frame of the stream, as the importer decodes them with
// no picture asked for (the frame request without a target).
void BM_DecodeOurs(benchmark::State& state)
{
    const auto& frames = Stream();
    Vp6Decoder* d = LevelZeroDecoder();
    for ([[maybe_unused]] auto _ : state)
        for (const auto& f : frames) {
            if (Vp6Decode(d, f.data(), int32_t(f.size())) != 0 ||
                Vp6GetFrame(d, nullptr, kWidth, kHeight, nullptr, nullptr) != 0) {
                state.SkipWithError("a frame failed to decode");
                break;
            }
        }
    Vp6Destroy(d);
    state.counters["fps"] = benchmark::Counter(double(frames.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeOurs)->Name("Decode/ours")->Unit(benchmark::kMillisecond);

// Decode/ffmpeg: the same frames, less ffmpeg's start-up on a one-frame file.
void BM_DecodeFfmpeg(benchmark::State& state)
{
    const std::string all = WriteFlv("stream.flv", Stream().size()), one = WriteFlv("first.flv", 1);
    auto run = [](const std::string& path) {
        return ToolSeconds("ffmpeg -nostdin -loglevel error -threads 1 -i '" + path + "' -f null -");
    };
    for ([[maybe_unused]] auto _ : state) {
        const double startUp = std::min({run(one), run(one), run(one)}), whole = run(all);
        if (startUp < 0 || whole < 0) {
            state.SkipWithError("ffmpeg (package ffmpeg) failed");
            break;
        }
        state.SetIterationTime(std::max(1e-6, whole - startUp));
    }
    state.counters["fps"] =
        benchmark::Counter(double(Stream().size() - 1), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeFfmpeg)->Name("Decode/ffmpeg")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// PostProcess/level:k: the frame request's time per stream at level k (the
// decoding itself not counted).
void BM_PostProcess(benchmark::State& state)
{
    const auto& frames = Stream();
    Vp6Decoder* d = LevelZeroDecoder();
    for ([[maybe_unused]] auto _ : state) {
        double spent = 0;
        for (const auto& f : frames) {
            Vp6Decode(d, f.data(), int32_t(f.size()));
            // A key frame of a new size starts again at level 0.
            if (&f == &frames.front())
                vp6::SetPostProcessingLevel(d, int32_t(state.range(0)));
            const auto t0 = Clock::now();
            if (Vp6GetFrame(d, nullptr, kWidth, kHeight, nullptr, nullptr) != 0)
                state.SkipWithError("a frame request failed");
            spent += Seconds(t0);
        }
        state.SetIterationTime(spent);
    }
    Vp6Destroy(d);
}
BENCHMARK(BM_PostProcess)
    ->Name("PostProcess")
    ->ArgName("level")
    ->DenseRange(1, 4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A 1280 x 720 key frame to convert.
Vp6Decoder* ConvertSource()
{
    static const std::vector<uint8_t> frame = [] {
        std::mt19937 rng(720);
        StreamWriter w;
        return w.Write(KeyFrame(kConvertWidth / 16, kConvertHeight / 16, rng));
    }();
    Vp6Decoder* d = LevelZeroDecoder();
    if (Vp6Decode(d, frame.data(), int32_t(frame.size())) != 0 ||
        Vp6GetFrame(d, nullptr, kConvertWidth, kConvertHeight, nullptr, nullptr) != 0) {
        Vp6Destroy(d);
        return nullptr;
    }
    return d;
}

// Convert/ours: the frame request at level 0 with a bottom-up BGRA target,
// as the importer asks.
void BM_ConvertOurs(benchmark::State& state)
{
    Vp6Decoder* d = ConvertSource();
    if (!d) {
        state.SkipWithError("the key frame failed to decode");
        return;
    }
    std::vector<uint8_t> bgra(size_t(4 * kConvertWidth * kConvertHeight));
    const Vp6OutputTarget target{3, kConvertWidth,      kConvertHeight,
                                 0, -4 * kConvertWidth, bgra.data() + size_t(4 * kConvertWidth * (kConvertHeight - 1))};
    for ([[maybe_unused]] auto _ : state) {
        Vp6GetFrame(d, &target, kConvertWidth, kConvertHeight, nullptr, nullptr);
        benchmark::DoNotOptimize(bgra.data());
    }
    Vp6Destroy(d);
}
BENCHMARK(BM_ConvertOurs)->Name("Convert/ours")->Unit(benchmark::kMicrosecond);

// Convert/swscale: the same planes through libswscale, yuv420p to bgra.
void BM_ConvertSwscale(benchmark::State& state)
{
    Vp6Decoder* d = ConvertSource();
    if (!d) {
        state.SkipWithError("the key frame failed to decode");
        return;
    }
    const vp6::Planes p = vp6::LastPlanes(d);
    SwsContext* sws = sws_getContext(kConvertWidth, kConvertHeight, AV_PIX_FMT_YUV420P, kConvertWidth, kConvertHeight,
                                     AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) {
        Vp6Destroy(d);
        state.SkipWithError("libswscale refused the formats");
        return;
    }
    std::vector<uint8_t> bgra(size_t(4 * kConvertWidth * kConvertHeight));
    const uint8_t* const src[3] = {p.y, p.u, p.v};
    const int srcStride[3] = {p.yStride, p.chromaStride, p.chromaStride};
    uint8_t* const dst[1] = {bgra.data()};
    const int dstStride[1] = {4 * kConvertWidth};
    for ([[maybe_unused]] auto _ : state) {
        sws_scale(sws, src, srcStride, 0, kConvertHeight, dst, dstStride);
        benchmark::DoNotOptimize(bgra.data());
    }
    sws_freeContext(sws);
    Vp6Destroy(d);
}
BENCHMARK(BM_ConvertSwscale)->Name("Convert/swscale")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args = qvtbench::WithRepetitions(argc, argv, 3);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    qvtbench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double frames = double(Stream().size());
    auto perFrame = [&](const std::string& name, double n) {
        const auto it = reporter.times.find(name);
        return it == reporter.times.end() ? 0.0 : it->second / n;
    };
    std::printf("\n640 x 480, %d frames, milliseconds per frame:\n", int(frames));
    std::printf("  decode, ours (level 0)   %8.3f\n", perFrame("Decode/ours", frames));
    std::printf("  decode, ffmpeg           %8.3f\n", perFrame("Decode/ffmpeg/iterations:1/manual_time", frames - 1));
    for (int level = 1; level <= 4; ++level)
        std::printf("  post-processing level %d  %8.3f\n", level,
                    perFrame("PostProcess/level:" + std::to_string(level) + "/iterations:1/manual_time", frames));
    const double ours = perFrame("Decode/ours", frames),
                 theirs = perFrame("Decode/ffmpeg/iterations:1/manual_time", frames - 1);
    std::printf("Decoder: ours / ffmpeg's frame rate %.2f (target at least 0.5)\n", ours > 0 ? theirs / ours : 0.0);
    const double convert = reporter.Ratio("Convert/swscale", "Convert/ours");
    std::printf("Converter, 1280 x 720: ours / libswscale's speed %.2f (target at least 0.8)\n", convert);
    if (!qvtbench::KeepDir()) {
        std::error_code ec;
        std::filesystem::remove_all(Dir(), ec);
    }
    return 0;
}
