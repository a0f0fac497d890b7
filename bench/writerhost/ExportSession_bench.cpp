// Host overhead per File-suite call: a session runs the fake exporter
// writing 1 GiB to a tmpfs file ($QVT_BENCH_DIR, default /dev/shm) in 4 KiB
// and in 1 MiB calls; plain write(2) of the same chunks runs beside it.
// The counters give nanoseconds per call of each and their difference.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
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

constexpr int64_t kTotal = int64_t(1) << 30;

std::string Dir()
{
    const char* d = std::getenv("QVT_BENCH_DIR");
    return d && *d ? d : "/dev/shm";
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
        BE::Initialize();
        KLX::SetApplicationType(1);
        Zq::WriterHost::Initialize();
        auto plugin = Zq::CreatePluginForFile(zereviz::utility::UTF8to16(WRITERHOST_FAKE_EXPORTER));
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

void Session(benchmark::State& state)
{
    TheHost();
    const int64_t chunk = state.range(0);
    ::setenv("FAKEEXPORTER_BYTES", std::to_string(kTotal).c_str(), 1);
    ::setenv("FAKEEXPORTER_CHUNK", std::to_string(chunk).c_str(), 1);
    const std::string path = Dir() + "/writerhost-bench.out";
    for (auto _ : state) {
        Zq::IExporterRef session;
        Zq::CreateExporterFactory()->CreateExporter(session, {}, QDR::MakeObject<Audio>(), {}, 0x57415645u /*WAVE*/,
                                                    0, {}, true, false);
        session->BeginInstance(zereviz::utility::UTF8to16(path), qelmediatypes::kTime_Zero,
                               qelmediatypes::kTime_Zero, {});
        session->Start();
        session->WaitForCompletion(-1);
        benchmark::DoNotOptimize(session->GetResult());
    }
    ::unlink(path.c_str());
    const double calls = double(kTotal / chunk) * double(state.iterations());
    state.counters["ns_per_call"] = benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTotal);
}

void PlainWrite(benchmark::State& state)
{
    const int64_t chunk = state.range(0);
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    const std::string path = Dir() + "/writerhost-bench-plain.out";
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int64_t written = 0; written < kTotal; written += chunk) {
            // The same pattern work as the fake exporter, so only the call differs.
            for (int64_t i = 0; i < chunk; ++i)
                buffer[size_t(i)] = uint8_t((written + i) & 0xFF);
            benchmark::DoNotOptimize(::write(fd, buffer.data(), size_t(chunk)));
        }
        ::close(fd);
    }
    ::unlink(path.c_str());
    const double calls = double(kTotal / chunk) * double(state.iterations());
    state.counters["ns_per_call"] = benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTotal);
}

} // namespace

BENCHMARK(Session)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(PlainWrite)->Arg(4096)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
