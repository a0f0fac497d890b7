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
#include <sstream>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "KLX/KLX.h"
#include "Interrupt.h"
#include "Job.h"
#include "Application.h"
#include "CommandLineQueue.h"
#include "Plugins.h"
#include "Script.h"
#include "WindowModule.h"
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
                 "usage: qvthost [--help] [--headless] [--gui] [--plugins DIR] [--pump-for MS] [--console LINE]...\n"
                 "               [--queue FILE | --script FILE | --add FILE... [--preset NAME|FILE] [--output DIR]\n"
                 "                [--save-queue FILE] | --list-presets | --list-formats]\n"
                 "  Starts the libraries, loads the plug-ins and reports what was found.\n"
                 "  With a display it then opens the queue window, restores the saved queue\n"
                 "  (\"Batch Save Location\") and runs until the window is closed; without\n"
                 "  one, or headless, it runs the default job (two sources it writes into a\n"
                 "  new job folder in the documents folder), runs the UI loop and shuts down.\n"
                 "Options:\n"
                 "  --headless          run without devices or windows (also QVT_HEADLESS=1).\n"
                 "  --gui               ask for the windowed run (also QVT_UI=gtk); without a display, or headless, one line says why not.\n"
                 "  --plugins DIR       load the plug-ins of DIR (else QVT_PLUGINS_DIR when set, else the build's plug-ins for the build's host).\n"
                 "  --pump-for MS       run the UI loop for MS milliseconds (0 to %ld) before shutting down.\n"
                 "  --console LINE      run a console command line after the plug-ins are loaded (repeatable).\n"
                 "  --queue FILE        restore the saved queue FILE, run it and save it back (windowed: keep it as the saved queue).\n"
                 "  --script FILE       run the script FILE (ECMAScript) headless, then the queue it made; exit 1 when it raises.\n"
                 "  --add FILE...       headless: queue each FILE with one output, run the queue, print progress and the summary.\n"
                 "  --preset NAME|FILE  with --add: the preset by name (see --list-presets) or a preset file (.epr).\n"
                 "  --output DIR        with --add: write the outputs into DIR (made when missing), else beside each source.\n"
                 "  --save-queue FILE   with --add: save the queue as added (every item waiting) to FILE before it runs.\n"
                 "  --list-presets      list the presets of every format (format, system or user, name, description).\n"
                 "  --list-formats      list the output formats and the importable file types.\n"
                 "  --help              show this text.\n"
                 "Exit codes: 0 done; 1 a step, a script or an item failed; 2 a bad command line, a missing file,\n"
                 "  an unknown preset or an output folder that cannot be written.\n"
                 "Environment (folders default under QVT_HOME):\n"
                 "  QVT_HOME                      the settings root (default $HOME/.qvt).\n"
                 "  QVT_HEADLESS                  1: run headless, no devices or windows.\n"
                 "  QVT_UI                        gtk: ask for the windowed run.\n"
                 "  QVT_PLUGINS_DIR               the plug-in folder (default $QVT_HOME/Plug-ins).\n"
                 "  QVT_USER_PLUGINS_DIR          the user's plug-in folder (default $QVT_HOME/UserPlug-ins).\n"
                 "  QVT_PREFS_DIR                 preferences, logs, the window's queue (default $QVT_HOME/Preferences).\n"
                 "  QVT_GLOBAL_PREFS_DIR          user presets and shared settings (default $QVT_HOME/GlobalPreferences).\n"
                 "  QVT_USER_DOCS_DIR             the documents folder, where the default job writes (default $QVT_HOME/Documents).\n"
                 "  QVT_APP_DIR                   the application folder, holding MediaIO/systempresets (default: the program's folder).\n"
                 "  QVT_COMMON_FILES_DIR          shared program files (default $QVT_HOME/CommonFiles).\n"
                 "  QVT_COMMON_FILES_X86_DIR      shared files of 32-bit programs (default $QVT_HOME/CommonFilesX86).\n"
                 "  QVT_REGISTRY_DIR              the key store (default $QVT_HOME/Registry).\n"
                 "  QVT_LOCAL_APPDATA_DIR         local application data (default $QVT_HOME/LocalAppData).\n"
                 "  QVT_APPDATA_DIR               roaming application data (default $XDG_CONFIG_HOME or $HOME/.config).\n"
                 "  QVT_RUNTIME_DIR               mailslots and link records (default $XDG_RUNTIME_DIR/qvt or $QVT_HOME/Run).\n"
                 "  QVT_INSTALLED_PRODUCTS_DIR    the installed-product stores (default $QVT_HOME/InstalledProducts).\n"
                 "  QVT_FONT_DIRS                 font folders, the first is the fonts folder.\n"
                 "  QVT_FONT_CACHE_DIR            fontconfig's caches of the font folders (default $XDG_CACHE_HOME/qvt/fontconfig or $HOME/.cache/qvt/fontconfig).\n"
                 "  QVT_CPU                       baseline, avx2 or avx512: the most the pixel and sound rows use (default: all the processor has).\n"
                 "  QVT_WAVE_DEVICES              a file naming the ALSA devices to play and record (default ALSA's \"default\").\n"
                 "  QVT_LANGUAGE                  the interface language (before LC_ALL, LC_MESSAGES and LANG).\n"
                 "  QVT_ANSI_CODEPAGE             the code page of 8-bit texts (default 65001, UTF-8).\n"
                 "  QVT_APPLICATION_TYPE          the application type number the libraries are told.\n"
                 "  QVT_OPEN_COMMAND              the program that opens web pages and files (default xdg-open).\n"
                 "  QVT_HOTLINK_START_TIMEOUT_MS  how long a linked-media peer may take to start (default 30000).\n"
                 "  QVT_QTPIPESHIM_SERVER         the movie server program the movie shim starts.\n"
                 "  QVT_MOVIE_SERVER_IDLE_MS      the movie server ends after this idle time (default 60000).\n"
                 "  QVT_MOVIE_SERVER_ABSENT       1: act as if no movie server were installed.\n"
                 "  QVT_MOVIE_SERVER_DIALOG       cancel: the movie server's settings dialog answers cancel.\n"
                 "  QVT_MOVIE_SERVER_DIALOG_DELAY_MS  the time that dialog takes to answer.\n"
                 "  QVT_MOVIE_SERVER_VOUT_DIR     a folder where the movie server writes the frames it is shown.\n"
                 "  QVT_QTSERVER_DIALOG           cancel: the movie export dialog answers cancel.\n"
                 "  QVT_TESSALY_UNAVAILABLE       1: the component services report none.\n"
                 "  QVT_USAGESESSION_RECORD       a file that records the usage-session calls.\n"
                 "  QVT_USAGESESSION_NO_IDENTIFIER  1: the usage session has no machine identifier.\n"
                 "  QVT_TOLLANOPTIN_RECORD        a file that records the opt-in calls.\n"
                 "  QVT_TRACE                     trace levels, as QVT=5,Batch=3,*=1 (default all off).\n"
                 "  QVT_TRACE_FILE                where trace lines go (default standard error).\n"
                 "  QVT_DEBUG_OUTPUT              1: debug output goes to standard error.\n"
                 "  QVT_DEBUG_DATABASE            the debug switches file (default $QVT_PREFS_DIR/DebugDatabase.txt).\n"
                 "  QVT_ASSERT_ANSWER             the answer of assertion dialogs (default 1, continue).\n",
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
    std::optional<qvthost::AddRequest> add;
    bool listPresets = false;
    bool listFormats = false;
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
        } else if (arg == "--add") {
            if (!options.add)
                options.add.emplace();
            while (i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--")
                options.add->files.emplace_back(argv[++i]);
            if (options.add->files.empty())
                return "--add needs at least one file";
        } else if (arg == "--preset" || arg == "--output" || arg == "--save-queue") {
            if (i + 1 >= argc || *argv[i + 1] == '\0')
                return std::string(arg) + (arg == "--preset" ? " needs a preset name or file"
                                           : arg == "--output" ? " needs a folder"
                                                               : " needs a queue file");
            if (!options.add)
                options.add.emplace();
            std::optional<std::string>& value = arg == "--preset"   ? options.add->preset
                                                : arg == "--output" ? options.add->output
                                                                    : options.add->saveQueue;
            value = argv[++i];
        } else if (arg == "--list-presets") {
            options.listPresets = true;
        } else if (arg == "--list-formats") {
            options.listFormats = true;
        } else if (arg == "--console") {
            if (i + 1 >= argc || *argv[i + 1] == '\0')
                return "--console needs a command line";
            options.consoleLines.emplace_back(argv[++i]);
        } else {
            return "unknown argument: " + std::string(arg);
        }
    }
    if (options.add && options.add->files.empty())
        return "--preset, --output and --save-queue go with --add FILE...";
    const int runs = int(bool(options.add)) + int(bool(options.queueFile)) + int(bool(options.scriptFile)) +
                     int(options.listPresets || options.listFormats);
    if (runs > 1)
        return "--add, --queue, --script and the lists are each a run of their own: give one";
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
void RunHeadlessLoop(const Options& options, const qvthost::window::Entries* view, std::ostream& report)
{
    const bool windowed = view != nullptr;
    if (options.pumpMs) {
        if (windowed) {
            std::thread stopper([ms = *options.pumpMs, view] {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                view->quitLoop();
            });
            view->runLoop();
            stopper.join();
        } else {
            QDR::UILoop::RunFor(std::chrono::milliseconds(*options.pumpMs));
        }
        report << "qvthost: UI loop ran for " << *options.pumpMs << " ms\n";
        return;
    }
    size_t delivered = 0;
    if (windowed) {
        QDR::UILoop::Post([&delivered, view] {
            delivered = QDR::UILoop::RunUntilIdle();
            view->quitLoop();
        });
        view->runLoop();
    } else {
        delivered = QDR::UILoop::RunUntilIdle();
    }
    report << "qvthost: UI loop ran until idle (" << delivered << " posted calls)\n";
}

} // namespace

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // One heap for every thread. With a heap per thread, each of the many
    // render and decode threads kept megabytes of freed packets and buffers
    // that no other thread could reuse; the process allocates too seldom
    // for one heap's lock to cost anything measurable.
    mallopt(M_ARENA_MAX, 1);
#endif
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

    // A command-line queue checks its files and folders before anything
    // starts, so a wrong path costs one line and no start-up.
    if (options.add) {
        if (auto error = qvthost::CheckAddRequest(*options.add)) {
            std::fprintf(stderr, "qvthost: %s\n", error->c_str());
            return 2;
        }
    }
    const bool listing = options.listPresets || options.listFormats;
    const bool commandLineRun = options.add || listing;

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
    if (options.headless || commandLineRun)
        KLX::SetIsHeadless(true);
    const qvthost::PluginFolder pluginFolder = qvthost::ChoosePluginFolder(options.plugins);
    qvthost::UsePluginFolder(pluginFolder);

    // The lists print only themselves; the report is shown when a step fails.
    std::ostringstream quiet;
    std::ostream& report = listing ? static_cast<std::ostream&>(quiet) : std::cout;
    report << "qvthost: starting" << (KLX::GetIsHeadless() ? " headless" : "") << "\n";
    qvthost::Startup startup(report);
    if (!startup.Start(qvthost::LibrarySteps(report))) {
        report << "qvthost: start-up failed\n";
        std::cerr << quiet.str();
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
    const qvthost::window::Entries* view = nullptr;
    if (!loadFailed && !commandLineRun && (asked || (!KLX::GetIsHeadless() && !options.scriptFile))) {
        std::string why;
        view = qvthost::window::Module(why);
        if (view && !view->start(KLX::GetIsHeadless(), &why))
            view = nullptr;
        report << "qvthost: " << (view ? "the UI runs in the GTK view through GLib's main loop" : why) << "\n";
    }
    const bool windowed = view != nullptr;

    bool jobFailed = false;
    bool refused = false;
    bool consoleFailed = false;
    if (windowed && !options.scriptFile) {
        for (const std::string& line : options.consoleLines)
            consoleFailed |= !RunConsoleLine(line, report);
        try {
            const qvthost::WindowedRun run{options.queueFile, options.pumpMs, {}};
            jobFailed = !view->runQueueWindow(application.get(), &run, &report);
        } catch (const std::exception& e) {
            report << "qvthost: the windowed run failed: " << e.what() << "\n";
            jobFailed = true;
        }
    } else {
        if (!loadFailed) {
            try {
                if (options.scriptFile) {
                    jobFailed = !qvthost::RunScriptFile(*options.scriptFile, report);
                } else if (listing) {
                    if (options.listFormats)
                        qvthost::ListFormats(std::cout);
                    if (options.listPresets)
                        qvthost::ListPresets(std::cout);
                } else if (options.add) {
                    const qvthost::AddResult result = qvthost::RunAddRequest(*options.add, report, std::cerr);
                    jobFailed = result != qvthost::AddResult::Done;
                    refused = result == qvthost::AddResult::Refused;
                } else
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
        RunHeadlessLoop(options, view, report);
    }

    application.reset();
    bool stopped = startup.Stop();
    size_t escaped = QDR::UILoop::EscapedExceptionCount();
    if (escaped > 0)
        report << "qvthost: " << escaped << " posted calls or idle callbacks failed\n";
    // A run stopped by a signal ends as the signal would have ended it.
    if (const int signal = qvthost::InterruptSignal())
        return 128 + signal;
    if (!stopped || escaped > 0 || loadFailed || jobFailed || consoleFailed) {
        report << "qvthost: shut down with errors\n";
        if (listing)
            std::cerr << quiet.str();
        return refused ? 2 : 1;
    }
    report << "qvthost: shut down cleanly\n";
    return 0;
}
