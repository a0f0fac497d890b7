// Developer aids: the debug trace, the debug switch database and the
// assertion and contract dialogs. Dialogs never wait for a person: they give
// a configurable answer and write what they would have shown to the trace.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "qelcore/Error.h"
#include "qelcore/String.h"

namespace zereviz::debug {

// ---- trace ----------------------------------------------------------------
//
// Categories have levels: a category is enabled at level L when its set
// level is at least L. Levels come from $QVT_TRACE ("QVT=5,Batch=3,*=1")
// and from SetTraceLevel; "*" applies to every category without its own.

// Writes text as it is to the trace sink (stderr, the file named by
// $QVT_TRACE_FILE, or the sink a test installed).
void Trace(std::string_view text);
// With `inherit`, a dotted category without a level of its own takes its
// parent's ("QVT.DropScanner" falls back to "QVT"), then "*".
bool TraceEnabled(std::string_view category, int level, bool inherit = true);
// Changes with every change of the trace levels, so callers can cache
// TraceEnabled answers until it moves.
uint32_t TraceChangeCount();
// Level 0 switches a category off.
void SetTraceLevel(std::string_view category, int level);
void ClearTraceLevels();
// "<thread> <category> <level> text\r\n", the form of every trace line.
std::string FormatTraceLine(std::string_view category, int level, std::string_view text);

using TraceSink = std::function<void(std::string_view)>;
// Installs a sink; an empty one puts the default back.
void SetTraceSink(TraceSink sink);

// ---- debug switches ---------------------------------------------------------
//
// Developer switches ("DumpProject", "QVT.EnablePresetDB", ...), kept as
// texts and read as the caller's type with the caller's default. They live
// in the file named by $QVT_DEBUG_DATABASE, by default "DebugDatabase.txt"
// in the preferences folder, one "key=value" a line.
class DebugDatabase {
public:
    static DebugDatabase& Instance();

    // "true", "1", "yes", "on" and "false", "0", "no", "off" (any case);
    // anything else gives the default.
    bool GetBool(std::string_view key, bool defaultValue) const;
    int32_t GetInt(std::string_view key, int32_t defaultValue) const;
    UTF16String GetString(std::string_view key, const UTF16String& defaultValue) const;
    bool Contains(std::string_view key) const;

    // Stores in memory and, unless file writes are off, in the file (a
    // failed save throws file_exception; the value stays set in memory).
    void SetBool(std::string_view key, bool value);
    void SetInt(std::string_view key, int32_t value);
    void SetString(std::string_view key, const UTF16String& value);
    void Remove(std::string_view key);
    // Forgets every switch in memory (the file is left alone).
    void Clear();
    // Reads the file again; a missing or unreadable file gives no switches.
    void Reload();
    UTF16String FilePath() const;

    // When set, the database never writes its file.
    static std::atomic<bool> mDisableFileWritesB;

private:
    DebugDatabase();
    void Store(std::string_view key, std::string text);
    void SaveLocked() const;
    std::string Lookup(std::string_view key, bool& found) const;

    mutable std::mutex mMutex;
    std::map<std::string, std::string, std::less<>> mValues;
};

void SetDisableFileWrites(bool disable);
bool GetDisableFileWrites();

// ---- assertion and contract dialogs ------------------------------------------

// The answers of the assertion dialog.
enum AssertAnswer : int {
    kAssertAnswerDebug = 0,     // stop in the debugger
    kAssertAnswerContinue = 1,  // go on
    kAssertAnswerIgnore = 2,    // go on and do not show this one again
    kAssertAnswerIgnoreAll = 4, // go on and show no assertion again
};

// Shows an assertion text and answers; the answer is the configured one
// ($QVT_ASSERT_ANSWER or SetAssertAnswer; kAssertAnswerContinue by default).
int DisplayAssert(std::string_view title, std::string_view text);
void SetAssertAnswer(int answer);
int GetAssertAnswer();
// How many times DisplayAssert was called, for tests.
uint32_t AssertDisplayCount();

// A failed assertion: shows it unless `ignore` (the assertion's own flag) or
// an earlier ignore-all says not to; an Ignore answer sets `ignore`.
// Returns true when the caller should stop in the debugger.
bool BreakAfterAssertDialog(std::string_view condition, std::string_view message, std::string_view file, int line,
                            std::string_view function, bool* ignore = nullptr);
// A failed contract check; true when the caller should stop in the debugger.
bool BreakAfterContractDialog(std::string_view condition, std::string_view file, int line);

} // namespace zereviz::debug
