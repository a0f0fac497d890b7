// Host overhead per File-suite call: a session runs the fake exporter
// writing 256 MiB to a tmpfs file ($QVT_BENCH_DIR, default /dev/shm) in
// 4 KiB and in 1 MiB calls, and plain write(2) of the same chunks runs right
// after it. Each repetition checks that the session succeeded and that both
// files hold every byte; the per-call overhead is the difference of the two,
// reported over the repetitions as median, standard deviation, min and max.
// Runs headless: no audio driver is tried.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BE/Backend.h"
#include "KLX/KLX.h"
#include "QDR/ObjectImpl.h"
#include "plugloader/Plugin.h"
#include "writerhost/Exporter.h"
#include "writerhost/WriterHost.h"

namespace {

constexpr int64_t kTotal = int64_t(256) << 20;
constexpr int kRepetitions = 7;

std::string Dir()
{
    const char* d = std::getenv("QVT_BENCH_DIR");
    return d && *d ? d : "/dev/shm";
}

int64_t SizeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

class Audio : public QDR::ObjectImpl<Audio, BE::IAudioGenerator, QDR::IWeakReferenceCapable> {
public:
    QDR::InterfaceRef<BE::IAudioRenderable> GetAudioRenderable() override { return {}; }
    qelmediatypes::TickTime GetDuration() override { return qelmediatypes::kTime_Zero; }
};

struct Host {
    Host()
    {
        ::setenv("QVT_HOME", (Dir() + "/writerhost-bench-home").c_str(), 1);
        KLX::SetIsHeadless(true);
        KLX::SetApplicationType(1);
        BE::Initialize();
        Zq::WriterHost::Initialize();
        auto plugin = Zq::CreatePluginForFile(zereviz::utility::UTF8to16(WRITERHOST_FAKE_EXPORTER));
        if (!plugin)
            return;
        factory = Zq::CreateExporterModuleFactory();
        for (uint32_t i = 0;; ++i) {
            QDR::InterfaceRef<Zq::IPluginModule> module;
            uint32_t r = 0;
            factory->LoadModule(module, QDR::InterfaceRef<Zq::IPlugin>(plugin.Get()), i, &r);
            if (module)
                factory->ModuleLoaded(module);
            if (r != 1)
                break;
        }
    }
    // Held for the run: its destruction empties the module list.
    QDR::InterfaceRef<Zq::IPluginModuleFactory> factory;
};
Host& TheHost()
{
    static Host host;
    return host;
}

using Clock = std::chrono::steady_clock;

// Seconds of one session writing kTotal bytes, or a negative value with
// `error` set when the export failed or the file came out short.
double TimeSession(int64_t chunk, std::string& error)
{
    ::setenv("FAKEEXPORTER_BYTES", std::to_string(kTotal).c_str(), 1);
    ::setenv("FAKEEXPORTER_CHUNK", std::to_string(chunk).c_str(), 1);
    const std::string path = Dir() + "/writerhost-bench.out";
    ::unlink(path.c_str());
    Zq::IExporterRef session;
    Zq::CreateExporterFactory()->CreateExporter(session, {}, QDR::MakeObject<Audio>(), {}, 0x57415645u /*WAVE*/, 0, {},
                                                true, false);
    if (!session) {
        error = "no session for the fake exporter";
        return -1.0;
    }
    session->BeginInstance(zereviz::utility::UTF8to16(path), qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, {});
    const auto start = Clock::now();
    if (!session->Start() || !session->WaitForCompletion(-1)) {
        error = "the session did not run";
        return -1.0;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const int32_t result = session->GetResult();
    const int64_t size = SizeOf(path);
    ::unlink(path.c_str());
    if (result != 0) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%08X", unsigned(result));
        error = std::string("the session failed: ") + text;
        return -1.0;
    }
    if (size != kTotal) {
        error = "the session wrote " + std::to_string(size) + " bytes of " + std::to_string(kTotal);
        return -1.0;
    }
    return seconds;
}

// The same chunks and pattern work through write(2).
double TimePlainWrite(int64_t chunk, std::string& error)
{
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    const std::string path = Dir() + "/writerhost-bench-plain.out";
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        error = "cannot create " + path;
        return -1.0;
    }
    bool whole = true;
    for (int64_t written = 0; whole && written < kTotal; written += chunk) {
        for (int64_t i = 0; i < chunk; ++i)
            buffer[size_t(i)] = uint8_t((written + i) & 0xFF);
        whole = ::write(fd, buffer.data(), size_t(chunk)) == chunk;
    }
    ::close(fd);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const int64_t size = SizeOf(path);
    ::unlink(path.c_str());
    if (!whole || size != kTotal) {
        error = "write(2) wrote " + std::to_string(size) + " bytes of " + std::to_string(kTotal);
        return -1.0;
    }
    return seconds;
}

// One iteration per repetition: a session and a plain write of the same
// chunks; the time of the benchmark is the session's.
void PerCallOverhead(benchmark::State& state)
{
    TheHost();
    const int64_t chunk = state.range(0);
    const int64_t wholeChunks = kTotal / chunk;
    const double calls = double(wholeChunks);
    double sessionSeconds = 0.0, plainSeconds = 0.0;
    for ([[maybe_unused]] auto _ : state) {
        std::string error;
        sessionSeconds = TimeSession(chunk, error);
        if (sessionSeconds >= 0.0)
            plainSeconds = TimePlainWrite(chunk, error);
        if (sessionSeconds < 0.0 || plainSeconds < 0.0) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(sessionSeconds);
    }
    state.counters["session_ns_per_call"] = sessionSeconds * 1e9 / calls;
    state.counters["write_ns_per_call"] = plainSeconds * 1e9 / calls;
    state.counters["overhead_ns_per_call"] = (sessionSeconds - plainSeconds) * 1e9 / calls;
    state.SetBytesProcessed(int64_t(state.iterations()) * kTotal);
}

double Min(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

} // namespace

BENCHMARK(PerCallOverhead)
    ->Arg(4096)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max);

BENCHMARK_MAIN();
