// The stand-in host application: owns the process and its UI thread, starts
// the libraries in their fixed order, runs the UI loop and shuts everything
// down again in reverse order.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <cstdlib>
#include <optional>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

#include "KLX/KLX.h"
#include "qelui/gtk/View.h"
#include "Job.h"
#include "Application.h"
#include "Plugins.h"
#include "Script.h"
#include "Windowed.h"
#include "QDR/AutomationDataCollector.h"
#include "QDR/UILoop.h"
#include "SettingsLock.h"
#include "Startup.h"
#include "qelcore/SafeSave.h"
#include "qelcore/Console.h"
#include "qelcore/FileSupport.h"
#include "qelcore/String.h"

namespace {

constexpr long kMaxPumpMs = 3600 * 1000;

void PrintUsage(std::FILE* out)
{
    std::fprintf(out,
                 "usage: qvthost [--help] [--headless] [--gui] [--plugins DIR] [--pump-for MS] [--console LINE]... [--queue FILE] [--script FILE]\n"
                 "  Starts the libraries, loads the plug-ins and reports what was found.\n"
                 "  With a display it then opens the queue window, restores the saved queue\n"
                 "  (\"Batch Save Location\") and runs until the window is closed; without\n"
                 "  one, or headless, it runs the default job (two sources it writes into a\n"
                 "  new job folder in the documents folder), runs the UI loop and shuts down.\n"
                 "  --headless     run without devices or windows (also QVT_HEADLESS=1).\n"
                 "  --gui          ask for the windowed run (also QVT_UI=gtk); without a\n"
                 "                 display, or headless, one line says the headless run follows.\n"
                 "  --plugins DIR  load the plug-ins of DIR; by default the build's plug-in\n"
                 "                 folder when run from the build tree, else QVT_PLUGINS_DIR.\n"
                 "  --pump-for MS  run the UI loop for MS milliseconds (0 to %ld) before\n"
                 "                 shutting down; without it the headless loop runs until idle.\n"
                 "  --console LINE run a console command line after the plug-ins are loaded\n"
                 "                 (repeatable), printing its output and automation results.\n"
                 "  --queue FILE   restore the saved queue FILE, run it and save it back;\n"
                 "                 in the windowed run, restore it and keep it as the saved queue.\n"
                 "  --script FILE  run the script FILE on the UI thread, then the UI loop\n"
                 "                 until the batch encoder stops; 1 when the script raises.\n"
                 "  --help         show this text.\n",
                 kMaxPumpMs);
}

std::optional<long> ParseMs(std::string_view text)
{
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > kMaxPumpMs)
        return std::nullopt;
    return value;
}

struct Options {
    bool help = false;
    bool headless = false;
    bool gui = false;
    std::optional<std::string> plugins;
    std::optional<long> pumpMs;
    std::vector<std::string> consoleLines;
    std::optional<std::string> queueFile;
    std::optional<std::string> scriptFile;
};

// Fills options, or answers an error message.
std::optional<std::string> ParseArguments(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--gui") {
            options.gui = true;
        } else if (arg == "--plugins") {
            if (i + 1 >= argc || *argv[i + 1] == '\0')
                return "--plugins needs a folder";
            options.plugins = argv[++i];
            if (!zereviz::filesupport::Dir(zereviz::utility::UTF8to16(*options.plugins)).Exists())
                return "--plugins: no such folder: " + *options.plugins;
        } else if (arg == "--pump-for") {
            if (i + 1 >= argc)
                return "--pump-for needs a number of milliseconds";
            options.pumpMs = ParseMs(argv[++i]);
            if (!options.pumpMs)
                return "--pump-for takes a whole number of milliseconds from 0 to " + std::to_string(kMaxPumpMs);
        } else if (arg == "--queue") {
            if (i + 1 >= argc || *argv[i + 1] == '\0')
                return "--queue needs a queue file";
            options.queueFile = argv[++i];
        } else if (arg == "--script") {
            if (i + 1 >= argc || *argv[i + 1] == '\0')
                return "--script needs a script file";
            options.scriptFile = argv[++i];
        } else if (arg == "--console") {
            if (i + 1 >= argc || *argv[i + 1] == '\0')
                return "--console needs a command line";
            options.consoleLines.emplace_back(argv[++i]);
        } else {
            return "unknown argument: " + std::string(arg);
        }
    }
    return std::nullopt;
}

// Runs one console line; its output and the automation results it filed
// are printed as UTF-8 lines. False when no command has that name.
bool RunConsoleLine(const std::string& line, std::ostream& report)
{
    using zereviz::utility::UTF16to8;
    QDR::AutomationDataCollector::Instance().Clear();
    zereviz::oUTF16StringStream out;
    const bool known = zereviz::console::CommandRegistry::Execute(zereviz::utility::UTF8to16(line), out);
    report << "qvthost: console> " << line << "\n";
    if (!known) {
        report << "qvthost: console: no such command\n";
        return false;
    }
    std::string text = UTF16to8(out.str());
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    report << text;
    for (const auto& tag : QDR::AutomationDataCollector::Instance().GetTags())
        for (const auto& [key, value] : QDR::AutomationDataCollector::Instance().GetResults(tag))
            report << "qvthost: automation " << UTF16to8(tag) << ": " << UTF16to8(key) << " = " << UTF16to8(value)
                   << "\n";
    return true;
}


// The loop after a headless run (or a script under the GTK view): for the
// pump time, else until idle.
void RunHeadlessLoop(const Options& options, bool windowed, std::ostream& report)
{
    if (options.pumpMs) {
        if (windowed) {
            std::thread stopper([ms = *options.pumpMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                qelui::view::QuitLoop();
            });
            qelui::view::RunLoop();
            stopper.join();
        } else {
            QDR::UILoop::RunFor(std::chrono::milliseconds(*options.pumpMs));
        }
        report << "qvthost: UI loop ran for " << *options.pumpMs << " ms\n";
        return;
    }
    size_t delivered = 0;
    if (windowed) {
        QDR::UILoop::Post([&delivered] {
            delivered = QDR::UILoop::RunUntilIdle();
            qelui::view::QuitLoop();
        });
        qelui::view::RunLoop();
    } else {
        delivered = QDR::UILoop::RunUntilIdle();
    }
    report << "qvthost: UI loop ran until idle (" << delivered << " posted calls)\n";
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (auto error = ParseArguments(argc, argv, options)) {
        std::fprintf(stderr, "qvthost: %s\n", error->c_str());
        PrintUsage(stderr);
        return 2;
    }
    if (options.help) {
        PrintUsage(stdout);
        return 0;
    }

    // One host per settings folder. Then what killed saves of earlier runs
    // left in its folders goes, before anything reads them.
    qvthost::SettingsFolderLock settingsLock;
    {
        const std::string folder = qvthost::SettingsFolder();
        std::string refused;
        if (!settingsLock.Take(folder, refused)) {
            std::fprintf(stderr, "qvthost: %s\n", refused.c_str());
            return 1;
        }
        zereviz::filesupport::RemoveStaleSaveTemporaries(zereviz::utility::UTF8to16(folder));
        zereviz::filesupport::RemoveStaleSaveTemporaries(zereviz::filesupport::commondirs::RegistryDir().FullPath());
    }

    // Before anything starts: audio support decides at its start whether
    // to bring a driver host up.
    if (options.headless)
        KLX::SetIsHeadless(true);
    const qvthost::PluginFolder pluginFolder = qvthost::ChoosePluginFolder(options.plugins);
    qvthost::UsePluginFolder(pluginFolder);

    std::ostream& report = std::cout;
    report << "qvthost: starting" << (KLX::GetIsHeadless() ? " headless" : "") << "\n";
    qvthost::Startup startup(report);
    if (!startup.Start(qvthost::LibrarySteps(report))) {
        report << "qvthost: start-up failed\n";
        return 1;
    }

    // The UI framework's application: its main window and menus, until
    // the libraries stop.
    auto application = std::make_unique<qvthost::HostApplication>();

    std::string loaded;
    for (const std::string& name : startup.StartedNames())
        loaded += (loaded.empty() ? "" : ", ") + name;
    report << "qvthost: loaded libraries: " << loaded << "\n";
    bool loadFailed = false;
    try {
        qvthost::PrintPluginReport(pluginFolder, qvthost::LoadPlugins(), report);
        qvthost::RegisterFormatWrapper(report);
    } catch (const std::exception& e) {
        report << "qvthost: loading the plug-ins failed: " << e.what() << "\n";
        qvthost::ReportKeyStoreProblems(report);
        loadFailed = true;
    }
    // The run: windowed when the GTK view can be shown and nothing asks for
    // the headless one (a script runs headless).
    const char* ui = std::getenv("QVT_UI");
    const bool asked = options.gui || (ui != nullptr && std::string_view(ui) == "gtk");
    bool windowed = false;
    if (!loadFailed && (asked || (!KLX::GetIsHeadless() && !options.scriptFile))) {
        std::string why;
        windowed = qelui::view::Start(qelui::view::ViewKind::Gtk, KLX::GetIsHeadless(), &why) ==
                   qelui::view::ViewKind::Gtk;
        report << "qvthost: " << (windowed ? "the UI runs in the GTK view through GLib's main loop" : why) << "\n";
    }

    bool jobFailed = false;
    bool consoleFailed = false;
    if (windowed && !options.scriptFile) {
        for (const std::string& line : options.consoleLines)
            consoleFailed |= !RunConsoleLine(line, report);
        try {
            jobFailed = !qvthost::RunQueueWindow(*application, {options.queueFile, options.pumpMs, {}}, report);
        } catch (const std::exception& e) {
            report << "qvthost: the windowed run failed: " << e.what() << "\n";
            jobFailed = true;
        }
    } else {
        if (!loadFailed) {
            try {
                if (options.scriptFile)
                    jobFailed = !qvthost::RunScriptFile(*options.scriptFile, report);
                else
                    jobFailed = options.queueFile
                                    ? !qvthost::RunSavedQueue(zereviz::utility::UTF8to16(*options.queueFile), report)
                                    : !qvthost::RunDefaultJob(report);
            } catch (const std::exception& e) {
                report << "qvthost: the default job failed: " << e.what() << "\n";
                jobFailed = true;
            }
        }
        for (const std::string& line : options.consoleLines)
            consoleFailed |= !RunConsoleLine(line, report);
        RunHeadlessLoop(options, windowed, report);
    }

    application.reset();
    bool stopped = startup.Stop();
    size_t escaped = QDR::UILoop::EscapedExceptionCount();
    if (escaped > 0)
        report << "qvthost: " << escaped << " posted calls or idle callbacks failed\n";
    if (!stopped || escaped > 0 || loadFailed || jobFailed || consoleFailed) {
        report << "qvthost: shut down with errors\n";
        return 1;
    }
    report << "qvthost: shut down cleanly\n";
    return 0;
}
