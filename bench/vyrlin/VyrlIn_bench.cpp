// Side by side, one thread each: an hour of 48 kHz stereo 24-bit mix-down
// read as float through VyrlIn (stored and deflated documents) against
// `unzip -p doc Mixdown.wav | sox -t wav - -t f32 /dev/null` (target ratio
// ours / theirs at most 1.0), and a package of mixed entries written
// through CreatePackage against `zip -6` of the same files (at most 1.1).
// QVT_BENCH_AUDIO_SECONDS (default 3600) and QVT_BENCH_PACKAGE_MB (default
// 1024) set the sizes; the scratch folder is removed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "IngestHost/ImporterModule.h"
#include "IngestHost/IngestHost.h"
#include "pkg/Pkg.h"
#include "sdk/Importer.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder()
{
    static const fs::path folder = qvtbench::MakeScratchDir("vyrlin-bench");
    return folder;
}

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double ToolSeconds(const std::string& command)
{
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        return 0;
    return Seconds(t0);
}

// The document of an hour's mix-down, stored (-0) or deflated.
std::string Document(bool stored)
{
    const int s = qvtbench::EnvSeconds("QVT_BENCH_AUDIO_SECONDS", 3600);
    const fs::path wav = Folder() / "Mixdown.wav";
    if (!fs::exists(wav))
        std::system(("sox -n -r 48000 -c 2 -b 24 -e signed '" + wav.string() + "' synth " + std::to_string(s) +
                     " sine 440 pinknoise vol 0.5")
                        .c_str());
    const fs::path doc = Folder() / (stored ? "stored.vyrl" : "deflated.vyrl");
    if (!fs::exists(doc))
        std::system(("cd '" + Folder().string() + "' && zip -q -X " + (stored ? "-0 " : "") + "'" + doc.string() +
                     "' Mixdown.wav")
                        .c_str());
    return doc.string();
}

void Read(benchmark::State& state, bool stored)
{
    const std::string doc = Document(stored);
    static Ingest::ImporterModule::Ptr module = [] {
        IngestHost::Initialize();
        Ingest::ImporterModule::Ptr m;
        const std::string p = VYRLIN_PLUGIN;
        Ingest::ImporterModule::Load(std::u16string(p.begin(), p.end()), m);
        return m;
    }();
    if (!module) {
        state.SkipWithError("VyrlIn does not load");
        return;
    }
    double ours = 0;
    int64_t frames = 0;
    for ([[maybe_unused]] auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::u16string path(doc.begin(), doc.end());
        ImportFileAccessRecord access{};
        access.path = path.c_str();
        void* slot = reinterpret_cast<uint8_t*>(&access) + offsetof(ImportFileAccessRecord, fileRef);
        if (module->CallEntry(kImportSelOpenFile, slot, &access) != 0) {
            state.SkipWithError("the document does not open");
            return;
        }
        ImportFileInfoRecord info{};
        info.privateData = access.privateData;
        module->CallEntry(kImportSelGetFileInfo, &access, &info);
        frames = info.audioDuration;
        constexpr uint32_t kChunk = 65536;
        std::vector<float> l(kChunk), r(kChunk);
        float* ch[] = {l.data(), r.data()};
        for (int64_t at = 0; at < frames; at += kChunk) {
            ImportAudioRequest req{};
            req.position = at;
            req.frameCount = kChunk;
            req.buffers = ch;
            req.privateData = access.privateData;
            module->CallEntry(kImportSelReadAudio, nullptr, &req);
            benchmark::DoNotOptimize(l.data());
        }
        module->CallEntry(kImportSelCloseFile, slot, access.privateData);
        module->CallEntry(kImportSelDispose, slot, access.privateData);
        ours = Seconds(t0);
    }
    const double tool = ToolSeconds("unzip -p '" + doc + "' Mixdown.wav | sox -t wav - -t f32 /dev/null");
    state.counters["seconds"] = ours;
    state.counters["tool_seconds"] = tool;
    state.counters["ratio"] = tool > 0 ? ours / tool : 0;
    state.counters["frames"] = double(frames);
}

void BM_VyrlInStoredHour(benchmark::State& state) { Read(state, true); }
void BM_VyrlInDeflatedHour(benchmark::State& state) { Read(state, false); }
BENCHMARK(BM_VyrlInStoredHour)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VyrlInDeflatedHour)->Unit(benchmark::kMillisecond)->Iterations(1);

// Files of mixed kinds: text-like, random, zeros, 16 MiB each.
std::vector<fs::path> PackageInputs()
{
    const int mb = qvtbench::EnvSeconds("QVT_BENCH_PACKAGE_MB", 1024);
    const fs::path dir = Folder() / "inputs";
    std::vector<fs::path> files;
    fs::create_directories(dir);
    std::mt19937 rng(5);
    const size_t chunk = 16u << 20;
    std::vector<char> bytes(chunk);
    for (int i = 0; i * 16 < mb; ++i) {
        const fs::path f = dir / ("entry" + std::to_string(i) + ".bin");
        files.push_back(f);
        if (fs::exists(f))
            continue;
        for (size_t k = 0; k < chunk; ++k) {
            switch (i % 3) {
            case 0: bytes[k] = char("abcdefgh ,.\n"[(rng() >> 7) % 12]); break;
            case 1: bytes[k] = char(rng()); break;
            default: bytes[k] = char(k % 1024 < 900 ? 0 : rng());
            }
        }
        std::ofstream(f, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    return files;
}

void BM_CreatePackage(benchmark::State& state)
{
    const std::vector<fs::path> files = PackageInputs();
    const std::string out = (Folder() / "ours.zip").string();
    double ours = 0;
    std::vector<char> buffer(1 << 20);
    for ([[maybe_unused]] auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto p = pkg::GetZipPackageFactory()->CreatePackage(out, "application/x-vyrl", true, nullptr, nullptr, nullptr);
        for (const fs::path& f : files) {
            std::ifstream in(f, std::ios::binary);
            auto s = p->GetFile("inputs/" + f.filename().string(), false)->OpenStream(pkg::kModeOut, false);
            while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
                s->write(buffer.data(), in.gcount());
            s->Close();
        }
        p->EndUpdate();
        p->ClosePackage();
        ours = Seconds(t0);
    }
    fs::remove(Folder() / "theirs.zip");
    const double tool = ToolSeconds("cd '" + Folder().string() + "' && zip -q -6 -X theirs.zip inputs/*.bin");
    state.counters["seconds"] = ours;
    state.counters["zip_seconds"] = tool;
    state.counters["ratio"] = tool > 0 ? ours / tool : 0;
    state.counters["bytes"] = double(fs::file_size(out));
    state.counters["zip_bytes"] =
        double(fs::exists(Folder() / "theirs.zip") ? fs::file_size(Folder() / "theirs.zip") : 0);
}
BENCHMARK(BM_CreatePackage)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    qvtbench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (!qvtbench::KeepDir()) {
        std::error_code ec;
        fs::remove_all(Folder(), ec);
    }
    return 0;
}
