// Runs one queue of WAV sources to WAV items as the host runs its queues,
// for the side-by-side script: start-up and plug-in loading timed apart,
// the queue from the encoder's Start until it stops with nothing waiting,
// and the exports' own time (each from its start message to the callback
// that took its end), so the queue's cost per item can be told apart.
// Usage: batch_queue_run OUTPUT_DIR SOURCE.wav...
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Job.h"
#include "Plugins.h"
#include "Startup.h"
#include "QDR/ClassFactory.h"
#include "QDR/UILoop.h"
#include "batch/BatchEncoder.h"
#include "batch/BatchFactory.h"
#include "KLX/KLX.h"
#include "qelcore/String.h"
#include "transcodecore/EncoderFactory.h"
#include "writerhost/ExporterModule.h"

namespace {

using Clock = std::chrono::steady_clock;
using zereviz::utility::UTF16to8;
using zereviz::utility::UTF8to16;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The time from each export's start message to the callback's end message.
struct ExportTimes : QDR::Listener {
    void HandleMessage(const QDR::Message& m) override
    {
        if (QVTBatch::NewItemEncodeStartedMessage::Matches(m)) {
            started = Clock::now();
            running = true;
        } else if (QVTBatch::EncodeCompleteMessage::Matches(m) && running) {
            total += Since(started);
            running = false;
            ++count;
        }
    }
    Clock::time_point started;
    bool running = false;
    double total = 0.0;
    int count = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: batch_queue_run OUTPUT_DIR SOURCE.wav...\n");
        return 2;
    }
    const std::string outDir = argv[1];
    // QVT_BENCH_T0 (the caller's wall clock at exec, in nanoseconds) gives
    // the time spent before main: loading and relocating the libraries and
    // their static constructors.
    if (const char* t = std::getenv("QVT_BENCH_T0"); t && *t) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const double before = (double(now.tv_sec) * 1e9 + double(now.tv_nsec) - std::strtod(t, nullptr)) / 1e9;
        std::printf("batch_queue_run: before main %.4f s\n", before);
    }
    KLX::SetIsHeadless(true);
    qvthost::UsePluginFolder(qvthost::PluginFolder{QVT_BENCH_PLUGINS_DIR, "the build tree"});

    const auto t0 = Clock::now();
    std::ostringstream startReport;
    qvthost::Startup startup(startReport);
    if (!startup.Start(qvthost::LibrarySteps(startReport))) {
        std::cerr << startReport.str() << "batch_queue_run: start-up failed\n";
        return 1;
    }
    const double librarySeconds = Since(t0);
    try {
        qvthost::LoadPlugins();
        qvthost::RegisterFormatWrapper(startReport);
    } catch (const std::exception& e) {
        std::cerr << "batch_queue_run: loading the plug-ins failed: " << e.what() << "\n";
        return 1;
    }
    const double startSeconds = Since(t0);

    Zq::IExporterModuleRef wav;
    for (const auto& module : Zq::GetExporterModuleList())
        if (module && !wav && UTF16to8(zereviz::utility::FoldCase(module->GetName())).find("wav") != std::string::npos)
            wav = module;
    auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
    if (!wav || !factory) {
        std::cerr << "batch_queue_run: no WAV exporter or no batch factory\n";
        return 1;
    }
    QVTBatch::IBatchRef queue = factory->GetBatch();
    for (int i = 2; i < argc; ++i) {
        QVTBatch::IBatchItemGroupRef group;
        if (factory->CreateBatchItemGroup(UTF8to16(argv[i]), group) < 0 || !group) {
            std::cerr << "batch_queue_run: no group for " << argv[i] << "\n";
            return 1;
        }
        const std::string out = outDir + "/out" + std::to_string(i - 2) + ".wav";
        group->Add(factory->CreateBatchItem(group, wav, UTF8to16(out), {}, TranscodeCore::SkyloomProject(), 0,
                                            zereviz::utility::Guid(), {}));
        queue->Add(group);
    }

    ExportTimes exports;
    QVTBatch::IBatchEncoderRef encoder = factory->GetBatchEncoder(queue);
    encoder->AddListener(&exports);
    std::ostringstream report;
    const bool done = qvthost::RunQueue(queue, UTF8to16(outDir + "/queue.xml"), report);
    encoder->RemoveListener(&exports);
    const std::string text = report.str();
    const std::string ran = "qvthost: queue ran ";
    const size_t at = text.find(ran);
    std::printf("batch_queue_run: start-up and plug-ins %.4f s\n", startSeconds);
    std::printf("batch_queue_run: library start-up %.4f s, plug-ins %.4f s\n", librarySeconds,
                startSeconds - librarySeconds);
    if (at == std::string::npos)
        std::printf("batch_queue_run: the queue did not run\n");
    else
        std::printf("batch_queue_run: %s\n", text.substr(at + 9, text.find('\n', at) - at - 9).c_str());
    std::printf("batch_queue_run: exports %d in %.4f s\n", exports.count, exports.total);
    if (!done)
        std::cout << text;

    while (queue->GetBatchItemGrCount() > 0)
        queue->RemoveAt(0);
    encoder = nullptr;
    queue = nullptr;
    factory = nullptr;
    const auto s0 = Clock::now();
    QDR::UILoop::RunUntilIdle();
    startup.Stop();
    std::printf("batch_queue_run: shut-down %.4f s\n", Since(s0));
    std::fflush(stdout);
    return done ? 0 : 1;
}
