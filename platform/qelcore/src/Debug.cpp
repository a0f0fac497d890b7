/*
 * Provides three diagnostic services that share the trace output: trace lines filtered by category
 * level, a persistent table of debug switches, and assertion reports. Levels, the trace file, the
 * switch file's path and the assert answer can come from environment variables. Trace state and
 * switches each have their own mutex. An assertion is formatted, counted and traced, and a
 * configured answer then decides whether the caller should break.
 */
#include "qelcore/Debug.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "qelcore/FileSupport.h"
#include "qelcore/SafeSave.h"
#include "qelcore/Threads.h"

namespace zereviz::debug {

using utility::UTF16to8;
using utility::UTF8to16;

// ---- trace ------------------------------------------------------------------

namespace {

// The mutex guards all the other fields. The file is opened at the first Trace that finds no sink,
// not at start.
struct TraceState {
    std::mutex mutex;
    std::map<std::string, int, std::less<>> levels;
    TraceSink sink;
    std::FILE* file = nullptr;
    bool fileTried = false;
};

TraceState& State()
{
    // Runs once, on first use, and is never freed, so tracing still works during exit. QVT_TRACE
    // is a comma-separated list: "a=2,b.c=1" sets a to 2 and b.c to 1. Items without "=" or with
    // an empty name are skipped, a repeated name takes the last level, and blanks are not trimmed.
    static TraceState* sState = [] {
        auto* state = new TraceState;
        if (const char* spec = std::getenv("QVT_TRACE")) {
            std::string_view rest(spec);
            while (!rest.empty()) {
                size_t comma = rest.find(',');
                std::string_view item = rest.substr(0, comma);
                rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
                size_t equals = item.find('=');
                if (equals == std::string_view::npos || equals == 0)
                    continue;
                int level = 0;
                std::string_view number = item.substr(equals + 1);
                if (std::from_chars(number.data(), number.data() + number.size(), level).ec == std::errc())
                    state->levels[std::string(item.substr(0, equals))] = level;
            }
        }
        return state;
    }();
    return *sState;
}

// Starts at 1 so a caller whose remembered count starts at 0 asks once.
std::atomic<uint32_t> sTraceChanges{1};

} // namespace

// Writes the text as given, adding no line end. With no sink set, the write happens under the
// lock, so texts from different threads do not mix.
void Trace(std::string_view text)
{
    TraceState& state = State();
    TraceSink sink;
    {
        std::lock_guard lock(state.mutex);
        sink = state.sink;
        if (!sink) {
            if (!state.fileTried) {
                // Set before the attempt, so a file that cannot be opened is tried only once and
                // output stays on stderr.
                state.fileTried = true;
                if (const char* path = std::getenv("QVT_TRACE_FILE"); path && *path)
                    state.file = std::fopen(path, "ae");
            }
            std::FILE* out = state.file ? state.file : stderr;
            std::fwrite(text.data(), 1, text.size(), out);
            std::fflush(out);
            return;
        }
    }
    // Called on a copy, outside the lock: a sink that itself traces or changes levels would
    // otherwise deadlock on the mutex.
    sink(text);
}

// The nearest entry decides. With inherit, "a.b.c" tries "a.b.c", "a.b", "a" and last "*"; so with
// a=3 and a.b=0, a.b.c is off although a is on. Without inherit only the exact name counts. An
// entry of 0 or less is off for every level asked.
bool TraceEnabled(std::string_view category, int level, bool inherit)
{
    TraceState& state = State();
    std::lock_guard lock(state.mutex);
    std::string_view name = category;
    for (;;) {
        if (auto it = state.levels.find(name); it != state.levels.end())
            return it->second >= level && it->second > 0;
        size_t dot = name.rfind('.');
        if (!inherit || dot == std::string_view::npos)
            break;
        name = name.substr(0, dot);
    }
    if (inherit)
        if (auto it = state.levels.find(std::string_view("*")); it != state.levels.end())
            return it->second >= level && it->second > 0;
    return false;
}

uint32_t TraceChangeCount() { return sTraceChanges.load(); }

void SetTraceLevel(std::string_view category, int level)
{
    TraceState& state = State();
    {
        std::lock_guard lock(state.mutex);
        state.levels[std::string(category)] = level;
    }
    // Raised after the map has changed, so a caller that sees the new count and asks TraceEnabled
    // again gets the new level. Raising it first could let the caller remember the old answer.
    ++sTraceChanges;
}

void ClearTraceLevels()
{
    TraceState& state = State();
    {
        std::lock_guard lock(state.mutex);
        state.levels.clear();
    }
    ++sTraceChanges;
}

// Thread 12, category "qelcore" and level 1 give "<12> <qelcore> <1> text" followed by CR LF.
std::string FormatTraceLine(std::string_view category, int level, std::string_view text)
{
    std::string line = "<" + std::to_string(threads::GetCurrentThreadID()) + "> <";
    line += category;
    line += "> <" + std::to_string(level) + "> ";
    line += text;
    line += "\r\n";
    return line;
}

void SetTraceSink(TraceSink sink)
{
    TraceState& state = State();
    std::lock_guard lock(state.mutex);
    state.sink = std::move(sink);
}

// ---- debug switches ------------------------------------------------------------

std::atomic<bool> DebugDatabase::mDisableFileWritesB{false};

// SaveLocked checks this flag: while it is set, switches still change in memory but are not
// written to the file.
void SetDisableFileWrites(bool disable) { DebugDatabase::mDisableFileWritesB.store(disable); }
bool GetDisableFileWrites() { return DebugDatabase::mDisableFileWritesB.load(); }

namespace {

// Keeps a value on one line of the file. The backslash must be escaped too, or a value holding a
// backslash followed by n would be read back as a line feed.
std::string EscapeValue(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// A single pass, so an escaped backslash followed by n stays a backslash and an n. Before other
// characters the backslash is dropped; one at the very end is kept.
std::string UnescapeValue(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[++i];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string_view Trim(std::string_view s)
{
    // The cast matters: isspace is undefined for negative values, which bytes above 127 are where
    // char is signed.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Refuses names that Reload could not read back: "=" ends a name, "#" at the front marks a
// comment, a line break splits the entry and outer blanks are trimmed.
void CheckKey(std::string_view key)
{
    if (key.empty() || Trim(key) != key || key.find_first_of("=\r\n#") != std::string_view::npos)
        throw std::invalid_argument("bad debug switch name \"" + std::string(key) + "\"");
}

} // namespace

DebugDatabase::DebugDatabase() { Reload(); }

DebugDatabase& DebugDatabase::Instance()
{
    static DebugDatabase* sInstance = new DebugDatabase;
    return *sInstance;
}

UTF16String DebugDatabase::FilePath() const
{
    if (const char* path = std::getenv("QVT_DEBUG_DATABASE"); path && *path)
        return filesupport::File(UTF8to16(path)).FullPath();
    return filesupport::File(filesupport::Dir::PrefDir(), u"DebugDatabase.txt").FullPath();
}

// Builds a new map without holding the lock and swaps it in at the end, so readers see either the
// old switches or the new ones. A missing or unreadable file gives an empty map, which drops the
// values held in memory.
void DebugDatabase::Reload()
{
    std::map<std::string, std::string, std::less<>> values;
    try {
        filesupport::File file(FilePath());
        if (file.Exists()) {
            std::string bytes = filesupport::ReadAllBytes(file);
            std::string_view rest(bytes);
            while (!rest.empty()) {
                size_t end = rest.find('\n');
                std::string_view line = Trim(rest.substr(0, end));
                rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
                if (line.empty() || line.front() == '#')
                    continue;
                // Split at the first "=", so a value may contain more of them: "k=a=b" gives k the
                // value "a=b". A later line with the same name wins.
                size_t equals = line.find('=');
                if (equals == std::string_view::npos)
                    continue;
                std::string_view key = Trim(line.substr(0, equals));
                if (!key.empty())
                    values[std::string(key)] = UnescapeValue(Trim(line.substr(equals + 1)));
            }
        }
    } catch (const filesupport::file_exception& e) {
        Trace(FormatTraceLine("qelcore", 1, std::string("Debug database not read: ") + e.what()));
    }
    std::lock_guard lock(mMutex);
    mValues.swap(values);
}

std::string DebugDatabase::Lookup(std::string_view key, bool& found) const
{
    std::lock_guard lock(mMutex);
    auto it = mValues.find(key);
    found = it != mValues.end();
    return found ? it->second : std::string();
}

bool DebugDatabase::Contains(std::string_view key) const
{
    bool found = false;
    Lookup(key, found);
    return found;
}

bool DebugDatabase::GetBool(std::string_view key, bool defaultValue) const
{
    bool found = false;
    // Trim returns a view into the temporary that Lookup returned; Lower copies it before the
    // statement ends. Keeping the view in a variable would leave it dangling.
    std::string text = Lower(Trim(Lookup(key, found)));
    if (!found)
        return defaultValue;
    if (text == "true" || text == "1" || text == "yes" || text == "on")
        return true;
    if (text == "false" || text == "0" || text == "no" || text == "off")
        return false;
    // A switch that is present but holds an unknown word counts as not set.
    return defaultValue;
}

int32_t DebugDatabase::GetInt(std::string_view key, int32_t defaultValue) const
{
    bool found = false;
    std::string text(Trim(Lookup(key, found)));
    int32_t value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number in range: "12" gives 12, while "12x", "+5", an empty text
    // and 3000000000 give the default.
    if (!found || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return defaultValue;
    return value;
}

UTF16String DebugDatabase::GetString(std::string_view key, const UTF16String& defaultValue) const
{
    bool found = false;
    std::string text = Lookup(key, found);
    return found ? UTF8to16(text) : defaultValue;
}

void DebugDatabase::SetBool(std::string_view key, bool value) { Store(key, value ? "true" : "false"); }
void DebugDatabase::SetInt(std::string_view key, int32_t value) { Store(key, std::to_string(value)); }
void DebugDatabase::SetString(std::string_view key, const UTF16String& value) { Store(key, UTF16to8(value)); }

// Throws std::invalid_argument for a bad name before anything changes. Memory is updated before
// the file, so if the save throws, the new value still holds in this process.
void DebugDatabase::Store(std::string_view key, std::string text)
{
    CheckKey(key);
    std::lock_guard lock(mMutex);
    mValues[std::string(key)] = std::move(text);
    SaveLocked();
}

void DebugDatabase::Remove(std::string_view key)
{
    std::lock_guard lock(mMutex);
    auto it = mValues.find(key);
    // An unknown name returns here without rewriting the file.
    if (it == mValues.end())
        return;
    mValues.erase(it);
    SaveLocked();
}

// Empties memory only. The file keeps its entries, and Reload brings them back, until the next
// Store or Remove that changes something saves the map.
void DebugDatabase::Clear()
{
    std::lock_guard lock(mMutex);
    mValues.clear();
}

// The caller must hold mMutex, since the map is walked here without locking. The file is rewritten
// whole from the map, in name order, so comment lines in it are not kept.
void DebugDatabase::SaveLocked() const
{
    if (mDisableFileWritesB.load())
        return;
    std::string text;
    for (const auto& [key, value] : mValues)
        text += key + "=" + EscapeValue(value) + "\n";
    filesupport::File file(FilePath());
    // The folder has to exist first, because the save makes its temporary file beside the target.
    file.Parent().Create();
    filesupport::SafeSaveBytes(file.FullPath(), text);
}

// ---- assertion and contract dialogs ------------------------------------------------

namespace {

std::atomic<uint32_t> sAssertCount{0};
std::atomic<bool> sIgnoreAllAsserts{false};

// QVT_ASSERT_ANSWER is read once, on first use; a text that does not start with a number leaves
// the answer at continue. SetAssertAnswer replaces it later.
std::atomic<int>& ConfiguredAnswer()
{
    static std::atomic<int> sAnswer = [] {
        int answer = kAssertAnswerContinue;
        if (const char* text = std::getenv("QVT_ASSERT_ANSWER"); text && *text) {
            std::string_view s(text);
            int value = 0;
            if (std::from_chars(s.data(), s.data() + s.size(), value).ec == std::errc())
                answer = value;
        }
        return answer;
    }();
    return sAnswer;
}

} // namespace

// Shows no window and does not wait: it counts the report, traces it and returns the configured
// answer at once.
int DisplayAssert(std::string_view title, std::string_view text)
{
    ++sAssertCount;
    std::string line = std::string(title) + ": " + std::string(text);
    Trace(FormatTraceLine("Assert", 1, line));
    return ConfiguredAnswer().load();
}

void SetAssertAnswer(int answer) { ConfiguredAnswer().store(answer); }
int GetAssertAnswer() { return ConfiguredAnswer().load(); }
uint32_t AssertDisplayCount() { return sAssertCount.load(); }

namespace {
// Turns an answer into the caller's decision: true, meaning break, only for the debug answer.
// Ignore needs a flag to write to and does nothing without one. Ignore-all lasts for the rest of
// the process, as nothing resets it.
bool AfterAnswer(int answer, bool* ignore)
{
    if (answer == kAssertAnswerIgnore && ignore)
        *ignore = true;
    if (answer == kAssertAnswerIgnoreAll)
        sIgnoreAllAsserts = true;
    return answer == kAssertAnswerDebug;
}
} // namespace

bool BreakAfterAssertDialog(std::string_view condition, std::string_view message, std::string_view file, int line,
                            std::string_view function, bool* ignore)
{
    // A silenced assertion returns before DisplayAssert, so it is neither counted nor traced. The
    // flag belongs to the caller and may be null.
    if ((ignore && *ignore) || sIgnoreAllAsserts.load())
        return false;
    std::string text = "Condition: " + std::string(condition) + "\r\nMessage: " + std::string(message) +
                       "\r\nFile: " + std::string(file) + ", line " + std::to_string(line) +
                       "\r\nFunction: " + std::string(function);
    return AfterAnswer(DisplayAssert("Assertion failed", text), ignore);
}

bool BreakAfterContractDialog(std::string_view condition, std::string_view file, int line)
{
    if (sIgnoreAllAsserts.load())
        return false;
    std::string text =
        "Condition: " + std::string(condition) + "\r\nFile: " + std::string(file) + ", line " + std::to_string(line);
    // Contracts pass no flag, so the ignore answer silences nothing here; only ignore-all stops
    // later reports.
    return AfterAnswer(DisplayAssert("Contract violation", text), nullptr);
}

} // namespace zereviz::debug
