// A thousand sources added to the queue window on screen (the GTK view,
// under a display: run it with platform/qelui/gtk/tests/run_under_xvfb.sh):
// the time from the first add until every row is in the list and the first
// ones are drawn, and the resident memory then, against its value before;
// `queued_ms` is the part spent making the sources' groups and outputs in
// the queue, before the window has made any row.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "Application.h"
#include "BatchUI.h"
#include "BuiltInSources.h"
#include "KLX/KLX.h"
#include "Plugins.h"
#include "QDR/ClassFactory.h"
#include "QDR/UILoop.h"
#include "QueueRows.h"
#include "Startup.h"
#include "Windowed.h"
#include "batch/BatchFactory.h"
#include "qelui/gtk/Testing.h"
#include "qelui/gtk/View.h"
#include "transcodecore/SkyloomManager.h"
#include "writerhost/ExporterModule.h"

namespace {

namespace fs = std::filesystem;
// Starts the host with its queue window in a temporary home, queues a group with one item for each
// generated WAV file, and runs GLib's loop until the window shows the rows. Host owns everything
// that must be brought up and taken down, and main hands it to the benchmark through gHost. Pump
// drives the loop wherever the code waits for the window: for it to be mapped, to fill and to
// empty. The clock runs from the first add to the first successful AllShown; emptying the queue
// comes after the time is recorded.
constexpr size_t kRows = 1000;

// Takes the number after the six characters of "VmRSS:"; stol skips the padding and stops at the
// unit, so "VmRSS:   51200 kB" gives 51200. Without such a line the result is 0.
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// GLib's loop until `done` holds (a bound, not a time the figure counts).
bool Pump(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < end) {
        qelui::gtk::testing::Flush();
        if (done())
            return true;
        // FALSE makes this return at once when nothing is pending, so `done` and the deadline are
        // tested again without waiting for an event.
        g_main_context_iteration(nullptr, FALSE);
    }
    return done();
}

// Members are filled in the order Start reaches them. The optionals let Stop take down just what
// was built, in the reverse order, instead of leaving it to the destructor.
struct Host {
    fs::path home;
    std::ostringstream report;
    std::optional<qvthost::Startup> startup;
    std::optional<qvthost::HostApplication> app;
    std::optional<qvthost::QueueWindowRun> run;
    Zq::IExporterModuleRef wavOut;
    std::vector<std::string> sources;
    QVT::Frontend::BatchUI* view = nullptr;

    // Can return false at several points with part of the host already built; the caller must
    // still call Stop. The environment is set before the plugin folder is chosen and the startup
    // steps run.
    bool Start()
    {
        home = fs::temp_directory_path() / ("qvt-manyrows-" + std::to_string(std::random_device()()));
        fs::create_directories(home / "plugins");
        fs::create_directories(home / "media");
        ::setenv("QVT_HOME", home.c_str(), 1);
        ::setenv("QVT_PREFS_DIR", (home / "prefs").c_str(), 1);
        ::setenv("QVT_PLUGINS_DIR", (home / "plugins").c_str(), 1);
        ::setenv("QVT_APP_DIR", QVT_BENCH_APP_DIR, 1);
        KLX::SetIsHeadless(true);
        for (const char* plugin : {QVT_BENCH_WAVIN, QVT_BENCH_WAVOUT})
            fs::copy_file(plugin, home / "plugins" / fs::path(plugin).filename());
        const std::string tone = qvthost::MakeToneWav(0.1, 44100, 2);
        // Each source gets a file of its own, tone0.wav to tone999.wav, all with the same short
        // tone inside.
        for (size_t n = 0; n < kRows; ++n) {
            sources.push_back((home / "media" / ("tone" + std::to_string(n) + ".wav")).string());
            std::ofstream(sources.back(), std::ios::binary) << tone;
        }
        std::string why;
        if (qelui::view::Start(qelui::view::ViewKind::Gtk, false, &why) != qelui::view::ViewKind::Gtk) {
            std::cerr << why << " (run under a display)" << std::endl;
            return false;
        }
        qvthost::UsePluginFolder(qvthost::ChoosePluginFolder(std::nullopt));
        startup.emplace(report);
        if (!startup->Start(qvthost::LibrarySteps(report)))
            return false;
        qvthost::LoadPlugins();
        // Picks the exporter by a part of its name; if several match, the last one in the list is
        // kept. A null result makes Start fail below.
        for (const auto& module : Zq::GetExporterModuleList())
            if (module && zereviz::utility::UTF16to8(module->GetName()).find("Waveform") != std::string::npos)
                wavOut = module;
        app.emplace();
        run.emplace(*app, qvthost::WindowedRun{}, report);
        if (!wavOut || !run->Open())
            return false;
        view = dynamic_cast<QVT::Frontend::BatchUI*>(app->GetMainWindow().UI_FindNode("BatchTree"));
        // Waits for the window to be mapped here, so that its first appearance is not part of the
        // measured time.
        return view != nullptr && Pump([&] { return qelui::gtk::testing::IsMapped(app->GetMainWindow()); });
    }

    // Every row in the list, and the source name of each row in view on
    // screen (the list shows where the last add left it).
    bool AllShown()
    {
        // The count must match exactly, so rows left from an earlier round would keep this false.
        if (view->CountRows(false) != kRows)
            return false;
        size_t shown = 0;
        for (size_t i = 0; i < kRows; ++i) {
            // Rows scrolled out of view are skipped; one that is in view but has no mapped source
            // text fails the whole test.
            if (!view->GetRow(i)->IsVisible())
                continue;
            auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(view->GetItemRow(i));
            GtkWidget* text = row != nullptr ? qelui::gtk::testing::WidgetFor(*row->GetSourceText()) : nullptr;
            if (text == nullptr || !gtk_widget_get_mapped(text))
                return false;
            ++shown;
        }
        // With no row in view the loop above rejects nothing, so at least one drawn row is
        // required.
        return shown > 0;
    }

    // Works after a Start that failed early: the empty optionals are skipped, and the error code
    // keeps remove_all from throwing if the folder can't be removed.
    void Stop()
    {
        if (run)
            run->Close();
        run.reset();
        app.reset();
        if (startup)
            startup->Stop();
        std::error_code ec;
        fs::remove_all(home, ec);
    }
};

// A registered benchmark function receives only its State, so the host reaches it through this
// pointer, which main sets before running the benchmarks.
Host* gHost = nullptr;

void BM_AddAThousandRowsToTheWindow(benchmark::State& state)
{
    Host& host = *gHost;
    auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
    for ([[maybe_unused]] auto _ : state) {
        const long before = ResidentKiB();
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& source : host.sources) {
            QVTBatch::IBatchItemGroupRef group;
            if (factory->CreateBatchItemGroup(zereviz::utility::UTF8to16(source), group) < 0) {
                state.SkipWithError("a source was refused");
                return;
            }
            TranscodeCore::SkyloomProject project;
            auto item = factory->CreateBatchItem(group, host.wavOut, {}, {}, project, 0, zereviz::utility::Guid(), {});
            group->Add(item);
            factory->GetBatch()->Add(group);
        }
        // Read before Pump runs the loop, so this covers the adds alone; `start` is not reset, and
        // the total below includes this part.
        const double queued = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["queued_ms"] = queued * 1000;
        if (!Pump([&] { return host.AllShown(); })) {
            state.SkipWithError("the rows never showed");
            return;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // With UseManualTime this is the time that gets reported, so the clean-up below does not
        // count.
        state.SetIterationTime(seconds);
        const long after = ResidentKiB();
        state.counters["rss_MB"] = double(after) / 1024;
        // KiB to MiB: growth from 51200 to 102400 reports 50.
        state.counters["rss_growth_MB"] = double(after - before) / 1024;
        state.counters["rows"] = double(host.view->CountRows(false));
        // Emptied for the next round (not timed).
        QVTBatch::IBatchRef queue = factory->GetBatch();
        while (queue->GetBatchItemGrCount() > 0)
            queue->RemoveAt(0);
        // The view follows the queue only as the loop runs, so the removals are pumped through
        // before the next repetition adds its rows.
        Pump([&] { return host.view->CountRows(false) == 0; });
    }
}
// One iteration per repetition, so the counters belong to a single round of adds and each
// repetition reads its own starting memory.
BENCHMARK(BM_AddAThousandRowsToTheWindow)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Host host;
    gHost = &host;
    const bool started = host.Start();
    if (!started)
        std::cerr << "the host did not start: " << host.report.str() << std::endl;
    else
        benchmark::RunSpecifiedBenchmarks();
    // Runs after a failed start too, since the temporary home and some of the host may already
    // exist.
    host.Stop();
    benchmark::Shutdown();
    return started ? 0 : 1;
}
