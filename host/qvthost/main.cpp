// The stand-in host application: owns the process and its UI thread, starts
// the libraries in their fixed order, runs the UI loop and shuts everything
// down again in reverse order.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <streambuf>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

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
#include "Streams.h"
#include "ZjqCore/ZjqCore.h"
#include "qelcore/SafeSave.h"
#include "qelcore/Console.h"
#include "qelcore/FileSupport.h"
#include "qelcore/String.h"

namespace {

// One hour: the largest value ParseMs accepts, also printed in the help text and in the error for
// a bad --pump-for.
constexpr long kMaxPumpMs = 3600 * 1000;

// Applies when --script comes without --script-time-limit; an explicit 0 is kept apart from it and
// switches the limit off.
constexpr double kDefaultScriptSeconds = 30.0;
// 86400 seconds, the largest limit the option accepts; a finite bound also turns away an infinite
// value.
constexpr double kMaxScriptSeconds = 24 * 3600.0;

// Kept apart from PrintUsage so that a bad command line gets just this synopsis, while --help
// prints it above the full text.
void PrintUsageLines(std::FILE* out)
{
    std::fprintf(out, "usage: qvthost [--help] [--headless] [--gui] [--quiet] [--plugins DIR] [--pump-for MS]\n"
                      "               [--console LINE]... [--queue FILE | --script FILE [--script-time-limit S]\n"
                      "               | --add FILE... [--preset NAME|FILE] [--output DIR] [--save-queue FILE]\n"
                      "               | --list-presets | --list-formats]\n");
}

void PrintUsage(std::FILE* out)
{
    PrintUsageLines(out);
    // The text is a printf format with two conversions, %ld for the pump limit and %g for the
    // script limit, filled in that order by the arguments at the end. A new conversion must keep
    // this order, and a literal percent sign must be doubled.
    std::fprintf(
        out,
        "  Starts the libraries, loads the plug-ins and reports what was found.\n"
        "  With a display it then opens the queue window, restores the saved queue\n"
        "  (\"Batch Save Location\") and runs until the window is closed; without\n"
        "  one, or headless, it runs the default job (two sources it writes into a\n"
        "  new job folder in the documents folder), runs the UI loop and shuts down.\n"
        "Options:\n"
        "  --headless          run without devices or windows (also QVT_HEADLESS=1); --add and the lists always do, --queue and --script unless --gui.\n"
        "  --gui               ask for the windowed run (also QVT_UI=gtk); without a display, or headless, one line says why not.\n"
        "  --quiet             print only errors (standard error) and the summary: no start-up, progress or shut-down lines.\n"
        "  --plugins DIR       load the plug-ins of DIR (else QVT_PLUGINS_DIR when set, else the build's plug-ins for the build's host).\n"
        "  --pump-for MS       run the UI loop for MS milliseconds (0 to %ld) before shutting down.\n"
        "  --console LINE      run a console command line after the plug-ins are loaded (repeatable).\n"
        "  --queue FILE        restore the saved queue FILE, run it headless and save it back (--gui: the window, keeping it as the saved queue).\n"
        "  --script FILE       run the script FILE (ECMAScript) headless, then the queue it made; exit 1 when it raises or an item fails.\n"
        "  --script-time-limit S  stop a script that runs S seconds without returning to the host, at the top level\n"
        "                      or in one handler call (default %g, 0 for none; the queue it starts does not count).\n"
        "  --add FILE...       headless: queue each FILE with one output, run the queue, print progress and the summary.\n"
        "  --preset NAME|FILE  with --add: the preset by name (see --list-presets) or a preset file (.epr).\n"
        "  --output DIR        with --add: write the outputs into DIR (made when missing), else beside each source.\n"
        "  --save-queue FILE   with --add: save the queue as added (every item waiting) to FILE before it runs.\n"
        "  --list-presets      list the presets of every format (format, system or user, name, description).\n"
        "  --list-formats      list the output formats and the importable file types.\n"
        "  --help              show this text.\n"
        "Output: results, progress and the summary on standard output, a line at a time; errors and warnings on\n"
        "  standard error.\n"
        "Exit codes: 0 done; 1 a start-up or shut-down step, the plug-in load, a script, an item or a --console\n"
        "  line failed, a queue file cannot be read or saved, or another qvthost holds the settings folder;\n"
        "  2 a bad command line, a missing or unreadable --add, --queue or --script file, an unknown preset (or\n"
        "  no exporter for it) or an output folder that cannot be made or written (each found before anything\n"
        "  is encoded or made).\n"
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
        kMaxPumpMs, kDefaultScriptSeconds);
}

// Takes what is written and keeps nothing.
struct NullBuffer : std::streambuf {
    // The buffer sets up no put area, so characters end up here. Returning anything but EOF
    // reports success, which keeps the stream from going bad; an EOF argument is therefore
    // answered with 0.
    int overflow(int c) override { return c == EOF ? 0 : c; }
};

// A bad command line: what was wrong, the usage lines and where to read more.
void PrintUsageError(const std::string& error)
{
    // Written to stderr directly, since the report and error streams are set up only later in
    // main.
    std::fprintf(stderr, "qvthost: %s\n", error.c_str());
    PrintUsageLines(stderr);
    std::fprintf(stderr, "see qvthost --help\n");
}

// Reads the whole text as a decimal number of milliseconds within 0 to kMaxPumpMs. "1500" gives
// 1500; "", "+5", "15s", "-1" and "3600001" give nothing.
std::optional<long> ParseMs(std::string_view text)
{
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use without calling that an error, so the
    // end is compared too; otherwise "15s" would pass as 15.
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > kMaxPumpMs)
        return std::nullopt;
    return value;
}

// A file a run reads: there, a file, readable. Answers the line that
// names the cause, or nothing.
std::optional<std::string> CheckInputFile(const char* option, const std::string& path)
{
    namespace stdfs = std::filesystem;
    // With an error_code the status call does not throw. A path whose status cannot be read, for
    // instance because a parent folder denies access, then counts as not existing and gets the
    // first message.
    std::error_code ec;
    const auto status = stdfs::status(path, ec);
    if (!stdfs::exists(status))
        return std::string(option) + ": no such file: " + path;
    // The status is that of a link's target, so a link to a regular file passes, while folders,
    // pipes and devices are turned away.
    if (!stdfs::is_regular_file(status))
        return std::string(option) + ": not a file: " + path;
    // Asks whether the real user may read the file, without opening it; errno then holds the cause
    // for the message.
    if (::access(path.c_str(), R_OK) != 0)
        return std::string(option) + ": cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
}

// What the command line asked for, before the environment is considered. The optionals keep "not
// given" apart from a given value: a pumpMs of 0 runs the loop for no time, while an empty one
// lets it run until idle.
struct Options {
    bool help = false;
    bool headless = false;
    bool gui = false;
    bool quiet = false;
    // Empty means kDefaultScriptSeconds and 0 means no limit, so main must test for presence, not
    // for a non-zero value.
    std::optional<double> scriptSeconds;
    std::optional<std::string> plugins;
    std::optional<long> pumpMs;
    // Kept in command-line order, which is also the order they are run in.
    std::vector<std::string> consoleLines;
    std::optional<std::string> queueFile;
    std::optional<std::string> scriptFile;
    // Created by --add, but also by --preset, --output or --save-queue when one of these comes
    // first, so the options may be given in any order. A request that still has no files after the
    // last argument is refused.
    std::optional<qvthost::AddRequest> add;
    bool listPresets = false;
    bool listFormats = false;
};

// Fills options, or answers an error message.
std::optional<std::string> ParseArguments(int argc, char** argv, Options& options)
{
    // Starts after the program's name. Options with a value step i forward themselves, so the
    // value is not read again as an option.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            // Only noted here: parsing goes on, and a bad argument anywhere on the line still
            // produces the usage error instead of the help.
            options.help = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--gui") {
            options.gui = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--script-time-limit") {
            if (i + 1 >= argc)
                return "--script-time-limit needs a number of seconds";
            const std::string_view text = argv[++i];
            double seconds = -1.0;
            // Reads the number independently of the locale, so the decimal separator is a point:
            // "2.5" is two and a half seconds and "1e3" is 1000.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
            // The negated comparison also catches NaN, which from_chars accepts as "nan" and for
            // which seconds < 0.0 would be false.
            if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(seconds >= 0.0) ||
                seconds > kMaxScriptSeconds)
                return "--script-time-limit takes a number of seconds from 0 to " +
                       std::to_string(long(kMaxScriptSeconds));
            options.scriptSeconds = seconds;
        } else if (arg == "--plugins") {
            // The next argument is looked at before i moves. An empty one, as a quoted but unset
            // shell variable produces, is refused like a missing one.
            if (i + 1 >= argc || *argv[i + 1] == '\0')
                return "--plugins needs a folder";
            options.plugins = argv[++i];
            // Checked while parsing, so a wrong folder ends the program with the usage error
            // before the settings folder is locked or a library started.
            if (!zereviz::filesupport::Dir(zereviz::utility::UTF8to16(*options.plugins)).Exists())
                return "--plugins: no such folder: " + *options.plugins;
        } else if (arg == "--pump-for") {
            if (i + 1 >= argc)
                return "--pump-for needs a number of milliseconds";
            options.pumpMs = ParseMs(argv[++i]);
            // Tests whether a value was parsed, not its size, so 0 is accepted.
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
            // An existing request is kept, so a preset given earlier or the files of a previous
            // --add are not lost.
            if (!options.add)
                options.add.emplace();
            // Takes everything up to the next argument that starts with two dashes, so "--add
            // a.mov -b.mov --preset X" queues two files. A file whose own name starts with "--"
            // can be given as "./--name".
            while (i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--")
                options.add->files.emplace_back(argv[++i]);
            if (options.add->files.empty())
                return "--add needs at least one file";
        } else if (arg == "--preset" || arg == "--output" || arg == "--save-queue") {
            if (i + 1 >= argc || *argv[i + 1] == '\0')
                return std::string(arg) + (arg == "--preset"   ? " needs a preset name or file"
                                           : arg == "--output" ? " needs a folder"
                                                               : " needs a queue file");
            if (!options.add)
                options.add.emplace();
            // Picks the field the option fills, so that all three share one assignment; giving an
            // option twice keeps the last value.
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
    // Can be decided only after the loop, because --add may follow the options that belong to it.
    if (options.add && options.add->files.empty())
        return "--preset, --output and --save-queue go with --add FILE...";
    // Also left until the end, so that the limit may stand before or after --script.
    if (options.scriptSeconds && !options.scriptFile)
        return "--script-time-limit goes with --script FILE";
    // Counts the kinds of run asked for. The two lists count as one kind and may be combined,
    // while --add with --queue makes 2 and is refused.
    const int runs = int(bool(options.add)) + int(bool(options.queueFile)) + int(bool(options.scriptFile)) +
                     int(options.listPresets || options.listFormats);
    if (runs > 1)
        return "--add, --queue, --script and the lists are each a run of their own: give one";
    return std::nullopt;
}

// Runs one console line; its output and the automation results it filed
// are printed as UTF-8 lines. False when no command has that name.
bool RunConsoleLine(const std::string& line, std::ostream& report, std::ostream& errors)
{
    using zereviz::utility::UTF16to8;
    // Drops what the plug-in load or an earlier line filed, so the results printed below belong to
    // this line alone.
    QDR::AutomationDataCollector::Instance().Clear();
    zereviz::oUTF16StringStream out;
    const bool known = zereviz::console::CommandRegistry::Execute(zereviz::utility::UTF8to16(line), out);
    report << "qvthost: console> " << line << "\n";
    if (!known) {
        // Goes to the error stream, so it still appears under --quiet, when the echo of the line
        // above is dropped.
        errors << "qvthost: console: no such command: " << line << "\n";
        return false;
    }
    std::string text = UTF16to8(out.str());
    // Ends the command's output with a line break, so the next report line does not continue it; a
    // command that printed nothing adds no blank line.
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    report << text;
    // Results are grouped by tag, one printed line per key, whatever the command wrote as text.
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
    // A null view means there is no GTK loop to run, and the library's own loop is used directly.
    const bool windowed = view != nullptr;
    if (options.pumpMs) {
        if (windowed) {
            // runLoop blocks this thread, so a second thread measures the time and asks the loop
            // to quit. It holds copies of the duration and the pointer.
            std::thread stopper([ms = *options.pumpMs, view] {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                view->quitLoop();
            });
            view->runLoop();
            // Needed on this path, since destroying a thread that is still joinable terminates the
            // process. If the loop ends early, this waits out the rest of the time.
            stopper.join();
        } else {
            QDR::UILoop::RunFor(std::chrono::milliseconds(*options.pumpMs));
        }
        report << "qvthost: UI loop ran for " << *options.pumpMs << " ms\n";
        return;
    }
    size_t delivered = 0;
    if (windowed) {
        // Posted first so that it runs from within the GTK loop: it delivers what is waiting,
        // notes the count and then quits the loop, which would otherwise go on with no window to
        // close.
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

// The phases depend on their order: check the arguments and input files, lock the settings folder,
// start the libraries, load the plug-ins, run, then shut down. Once the libraries are up, a
// failure sets a flag instead of returning, so shut-down still takes place and the flags choose
// the exit code at the end.
int main(int argc, char** argv)
{
    // Lines reach a pipe or a file as they are printed, not in bursts, and
    // none is held back when the process ends by a signal.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A closed standard output makes writes fail instead of ending the
    // process, so a queue run stops its item and saves, and shut-down runs.
    std::signal(SIGPIPE, SIG_IGN);
#if defined(__GLIBC__)
    // One heap for every thread. With a heap per thread, each of the many
    // render and decode threads kept megabytes of freed packets and buffers
    // that no other thread could reuse; the process allocates too seldom
    // for one heap's lock to cost anything measurable.
    mallopt(M_ARENA_MAX, 1);
#endif
    Options options;
    if (auto error = ParseArguments(argc, argv, options)) {
        PrintUsageError(*error);
        return 2;
    }
    // Answered before the settings folder is locked, so the help can be read while another host is
    // running.
    if (options.help) {
        PrintUsage(stdout);
        return 0;
    }

    const char* ui = std::getenv("QVT_UI");
    // True when a window was requested explicitly, by option or environment; any other value of
    // QVT_UI has no effect. It decides further down whether --queue and --script may leave
    // headless mode, and whether a missing window is a warning.
    const bool asked = options.gui || (ui != nullptr && std::string_view(ui) == "gtk");

    // A command-line run checks its files and folders before anything
    // starts, so a wrong path costs one line, no start-up and no folder.
    std::optional<std::string> refusal;
    // ParseArguments lets at most one of these three through, so the order of the tests hides no
    // check.
    if (options.add)
        refusal = qvthost::CheckAddRequest(*options.add);
    else if (options.scriptFile)
        refusal = CheckInputFile("--script", *options.scriptFile);
    else if (options.queueFile && !asked)
        // The window may keep a queue file that does not exist yet.
        refusal = CheckInputFile("--queue", *options.queueFile);
    if (refusal) {
        std::fprintf(stderr, "qvthost: %s\n", refusal->c_str());
        return 2;
    }
    const bool listing = options.listPresets || options.listFormats;
    // These runs stay without a window even with --gui: the flag forces headless mode below and
    // also keeps the window module from being opened.
    const bool commandLineRun = options.add || listing;

    // One host per settings folder. Then what killed saves of earlier runs
    // left in its folders goes, before anything reads them.
    qvthost::SettingsFolderLock settingsLock;
    {
        const std::string folder = qvthost::SettingsFolder();
        std::string refused;
        // The lock comes before the clean-up, because without it the temporary files might belong
        // to a save another host is still making. The lock object is declared outside this block
        // and so lives until main returns.
        if (!settingsLock.Take(folder, refused)) {
            std::fprintf(stderr, "qvthost: %s\n", refused.c_str());
            return 1;
        }
        zereviz::filesupport::RemoveStaleSaveTemporaries(zereviz::utility::UTF8to16(folder));
        // Swept separately, since QVT_REGISTRY_DIR can put the key store outside the settings
        // folder.
        zereviz::filesupport::RemoveStaleSaveTemporaries(zereviz::filesupport::commondirs::RegistryDir().FullPath());
    }

    // Before anything starts: audio support decides at its start whether
    // to bring a driver host up. A queue or a script run needs no device.
    if (options.headless || commandLineRun || ((options.queueFile || options.scriptFile) && !asked))
        KLX::SetIsHeadless(true);
    const qvthost::PluginFolder pluginFolder = qvthost::ChoosePluginFolder(options.plugins);
    qvthost::UsePluginFolder(pluginFolder);

    // The report (start-up, progress, shut-down) on standard output; the
    // lists hold it back for a failure, --quiet drops it (a long queue's
    // progress would pile up). The summary and the errors have streams of
    // their own.
    std::ostringstream held;
    // Declared before the stream that writes to it and kept at main's level, because the report is
    // still used during shut-down.
    NullBuffer nothing;
    std::ostream dropped(&nothing);
    // A list takes precedence over --quiet, so its start-up lines remain available if something
    // fails. The cast gives both sides of the conditional the same type, which lets the reference
    // bind to the chosen stream itself.
    std::ostream& report = listing ? static_cast<std::ostream&>(held) : options.quiet ? dropped : std::cout;
    std::ostream& errors = std::cerr;
    qvthost::SetStreams(&std::cout, &errors);
    report << "qvthost: starting" << (KLX::GetIsHeadless() ? " headless" : "") << "\n";
    qvthost::Startup startup(report);
    // A failed start ends the program here: no application exists yet, and no run is attempted.
    if (!startup.Start(qvthost::LibrarySteps(report))) {
        errors << "qvthost: start-up failed\n";
        // The held lines come out only on failure; a successful list prints nothing but the list.
        if (listing)
            errors << held.str();
        return 1;
    }

    // The UI framework's application: its main window and menus, until
    // the libraries stop.
    auto application = std::make_unique<qvthost::HostApplication>();

    std::string loaded;
    // Puts the separator before every name but the first, as in "A, B, C".
    for (const std::string& name : startup.StartedNames())
        loaded += (loaded.empty() ? "" : ", ") + name;
    report << "qvthost: loaded libraries: " << loaded << "\n";
    bool loadFailed = false;
    try {
        qvthost::PrintPluginReport(pluginFolder, qvthost::LoadPlugins(), report);
        qvthost::RegisterFormatWrapper(report);
    } catch (const std::exception& e) {
        errors << "qvthost: loading the plug-ins failed: " << e.what() << "\n";
        qvthost::ReportKeyStoreProblems(errors);
        // No return here, as the started libraries must be stopped again. The run itself is
        // skipped, but the console lines and the loop still get their turn.
        loadFailed = true;
    }
    // The run: windowed when the GTK view can be shown and nothing asks for
    // the headless one (a script or a queue runs headless unless asked).
    const qvthost::window::Entries* view = nullptr;
    // Without an explicit request a window needs a process that is not headless and no script. A
    // --queue run without --gui was already made headless above, so it fails this test too. With a
    // request the attempt is made even when headless, and the reason for refusing comes back as
    // text.
    if (!loadFailed && !commandLineRun && (asked || (!KLX::GetIsHeadless() && !options.scriptFile))) {
        std::string why;
        // The module is opened only past the test above, so other runs do not load GTK through it.
        view = qvthost::window::Module(why);
        // A view that does not start is treated like a missing module: the run goes on without a
        // window, and the reason is in the same string either way.
        if (view && !view->start(KLX::GetIsHeadless(), &why))
            view = nullptr;
        // A window asked for and not shown is a warning.
        (view || !asked ? report : errors)
            << "qvthost: " << (view ? "the UI runs in the GTK view through GLib's main loop" : why) << "\n";
    }
    const bool windowed = view != nullptr;

    bool jobFailed = false;
    // Set together with jobFailed, never alone; its one effect is to turn exit code 1 into 2.
    bool refused = false;
    bool consoleFailed = false;
    // A script with a view takes the other branch: it opens no queue window, and the view only
    // supplies the loop that runs afterwards.
    if (windowed && !options.scriptFile) {
        // Here the lines run before the queue window exists; in the other branch they follow the
        // job. The compound assignment evaluates its right side each time, so one failed line does
        // not stop the next.
        for (const std::string& line : options.consoleLines)
            consoleFailed |= !RunConsoleLine(line, report, errors);
        try {
            // The last member stays empty because the console lines have just been run here.
            const qvthost::WindowedRun run{options.queueFile, options.pumpMs, {}};
            jobFailed = !view->runQueueWindow(application.get(), &run, &report);
        } catch (const std::exception& e) {
            errors << "qvthost: the windowed run failed: " << e.what() << "\n";
            jobFailed = true;
        }
    } else {
        if (!loadFailed) {
            // Used only in the message for an exception. The tests follow the same order as the
            // branches below; keep the two in step, or the message names the wrong run.
            const char* run = options.scriptFile  ? "the script run"
                              : listing           ? "the list"
                              : options.add       ? "the --add run"
                              : options.queueFile ? "the --queue run"
                                                  : "the default job";
            try {
                if (options.scriptFile) {
                    // 0 is no limit; any other value is at least a millisecond.
                    const double seconds = options.scriptSeconds.value_or(kDefaultScriptSeconds);
                    // Set before the script starts. A limit of 2.5 seconds becomes 2500 ms; 0.0004
                    // seconds would round to 0, which means no limit, so it is raised to 1 ms.
                    ZjqCore::Engine::SetTimeLimit(
                        std::chrono::milliseconds(seconds > 0.0 ? std::max(1L, std::lround(seconds * 1000.0)) : 0L));
                    // Given standard output itself rather than the report, so --quiet does not
                    // swallow what the script run prints there.
                    jobFailed = !qvthost::RunScriptFile(*options.scriptFile, std::cout, errors);
                } else if (listing) {
                    // Both lists bypass the held report. When both are asked for, the formats come
                    // first, whatever the order on the command line.
                    if (options.listFormats)
                        qvthost::ListFormats(std::cout);
                    if (options.listPresets)
                        qvthost::ListPresets(std::cout);
                } else if (options.add) {
                    const qvthost::AddResult result = qvthost::RunAddRequest(*options.add, report, errors);
                    // Everything but Done counts as a failure. Refused is noted separately so that
                    // a request turned down this late still exits with 2, like one turned down by
                    // the check before start-up.
                    jobFailed = result != qvthost::AddResult::Done;
                    refused = result == qvthost::AddResult::Refused;
                } else
                    jobFailed = options.queueFile
                                    ? !qvthost::RunSavedQueue(zereviz::utility::UTF8to16(*options.queueFile), report)
                                    : !qvthost::RunDefaultJob(report);
            } catch (const std::exception& e) {
                errors << "qvthost: " << run << " failed: " << e.what() << "\n";
                // The exception ends the run, not the program; the loop and the shut-down still
                // follow.
                jobFailed = true;
            }
        }
        // Outside the load check on purpose of order: these lines run after the job, and also when
        // the job or the plug-in load failed.
        for (const std::string& line : options.consoleLines)
            consoleFailed |= !RunConsoleLine(line, report, errors);
        // The view is set here only for a script run that asked for the window; all other runs in
        // this branch pass null.
        RunHeadlessLoop(options, view, report);
    }

    // Destroyed explicitly, because it was built on the started libraries and would otherwise
    // outlive them until main returns.
    application.reset();
    bool stopped = startup.Stop();
    // Read after the libraries have stopped, so failures in calls delivered during shut-down are
    // counted as well.
    size_t escaped = QDR::UILoop::EscapedExceptionCount();
    if (escaped > 0)
        errors << "qvthost: " << escaped << " posted calls or idle callbacks failed\n";
    // A run stopped by a signal ends as the signal would have ended it.
    if (const int signal = qvthost::InterruptSignal())
        return 128 + signal;
    // One flag is enough to make the exit code non-zero, even if the run itself succeeded: a
    // finished queue with one unknown console command still exits with 1.
    if (!stopped || escaped > 0 || loadFailed || jobFailed || consoleFailed) {
        // Written before the held text is copied out, so a failed list shows this line on the
        // error stream too.
        report << "qvthost: shut down with errors\n";
        if (listing)
            errors << held.str();
        return refused ? 2 : 1;
    }
    report << "qvthost: shut down cleanly\n";
    return 0;
}
