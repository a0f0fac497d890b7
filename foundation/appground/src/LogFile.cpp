/*
 * Keeps two UTF-16 text logs and can pass the same text to the debug trace. GetInstance builds the
 * one object, whose constructor creates missing logs by way of WriteToLog itself. A write opens a
 * log, appends at its end and closes it before turning to the next target, because both logs share
 * one file and stream pair. A set mFile therefore means that a log is open. File errors are caught
 * here, so logging does not throw them at its callers.
 */
#include "appground/LogFile.h"

#include <ctime>
#include <iterator>
#include <locale>
#include <mutex>
#include <sstream>
#include <string>

#include "qelcore/Debug.h"
#include "qelcore/Locale.h"
#include "qelcore/Localizer.h"
#include "qelcore/Threads.h"

namespace QVT::foundation {

namespace {

using zereviz::UTF16String;
using zereviz::filesupport::Dir;
using zereviz::filesupport::File;
using zereviz::filesupport::file_exception;
using zereviz::filesupport::OPlatformByteStream;

LogFile* sInstance = nullptr;

// Covers making and deleting the object; writes have their own lock below.
std::recursive_mutex& InstanceMutex()
{
    static std::recursive_mutex sMutex;
    return sMutex;
}

std::recursive_mutex& WriteMutex()
{
    static std::recursive_mutex sMutex;
    return sMutex;
}

// Guarded by the write mutex.
bool sTraceEnabled = false;
// Starts at -1 so that the first trace finds a different count and asks for the setting.
int64_t sLastTraceChangeCount = -1;

// UTF-16 little-endian bytes, whatever the machine's own order.
std::string ToBytes(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        // Low byte first: U+20AC becomes AC 20.
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    return bytes;
}

} // namespace

UTF16String MakeLogTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    {
        // localtime's buffer is shared by the process.
        static std::mutex sTimeMutex;
        std::lock_guard lock(sTimeMutex);
        // A null result leaves the zeroed record in place.
        if (const std::tm* t = std::localtime(&now))
            local = *t;
    }
    std::ostringstream out;
    out.imbue(zereviz::Locale::Native());
    const char pattern[] = "%c";
    // The end pointer stops after the two characters of "%c", leaving out the terminator.
    std::use_facet<std::time_put<char>>(out.getloc())
        .put(std::ostreambuf_iterator<char>(out), out, ' ', &local, pattern, pattern + 2);
    return zereviz::utility::AsciiToUTF16(out.str());
}

LogFile::LogFile()
{
    const Dir prefs = Dir::PrefDir();
    mLogPath = File(prefs, kLogFileName).FullPath();
    mErrorLogPath = File(prefs, kErrorLogFileName).FullPath();

    // A missing encoding log starts both files afresh, but an error log that already has content
    // gets no second mark. The marks must come before the first entry, as they are written only to
    // an empty file.
    if (!File(mLogPath).Exists()) {
        WriteByteOrderMark(mLogPath);
        WriteByteOrderMark(mErrorLogPath);
        // Called on this object directly: sInstance is not set until the constructor returns, so
        // going through GetInstance here would build another object without end.
        WriteToLog(MakeHeader(), false, kEncodingLog);
    }
    // An error log that went missing on its own gets a header but no mark.
    if (!File(mErrorLogPath).Exists())
        WriteToLog(MakeHeader(), false, kErrorLog);
}

LogFile::~LogFile() { CloseLogStream(); }

LogFile* LogFile::GetInstance()
{
    std::lock_guard lock(InstanceMutex());
    if (!sInstance)
        sInstance = new LogFile();
    return sInstance;
}

void LogFile::Terminate()
{
    std::lock_guard lock(InstanceMutex());
    // Pointers handed out by GetInstance are dead after this; callers should fetch the object
    // again instead of keeping it.
    delete sInstance;
    sInstance = nullptr;
}

UTF16String LogFile::MakeHeader() const
{
    UTF16String line = zereviz::config::Localizer::Get().Localize(kLogHeader) + MakeLogTimeStamp() + u"\r\n";
    // The rule is as long as the line including its CR LF: 40 characters of text give 42 dashes.
    line.append(line.size(), u'-');
    return line;
}

void LogFile::WriteByteOrderMark(const UTF16String& path)
{
    if (OpenLogStream(path, true)) {
        try {
            // Size is tested because the file is opened without being emptied.
            if (mStream->Size() == 0) {
                const unsigned char mark[2] = {0xFF, 0xFE};
                mStream->Write(mark, 2);
            }
        } catch (const file_exception&) {
        }
        CloseLogStream();
    }
}

bool LogFile::OpenLogStream(const UTF16String& path, bool append)
{
    CloseLogStream();
    try {
        mFile = std::make_unique<File>(path);
        // The preferences folder may not exist yet on a first run.
        mFile->Parent().Create();
        if (!append && mFile->Exists())
            mFile->Delete();
        // Covers both a new log and one just deleted for clearing.
        if (!mFile->Exists())
            mFile->Create(false);
        mStream = std::make_unique<OPlatformByteStream>(*mFile, OPlatformByteStream::kOpenForWrite);
        return true;
    } catch (const file_exception&) {
        // Resets mFile too; left set after a failure, it would make WriteToLog skip both logs from
        // then on.
        CloseLogStream();
        return false;
    }
}

void LogFile::CloseLogStream()
{
    // The stream goes first, as it was opened on the file object.
    mStream.reset();
    mFile.reset();
}

void LogFile::WriteLogEntry(const UTF16String& text, bool stamp)
{
    try {
        // Entries are appended by this move to the end; opening the stream is not relied on for
        // it.
        mStream->SetPosition(mStream->Size());
        UTF16String entry = u"\r\n";
        if (stamp)
            entry += MakeLogTimeStamp() + u" : ";
        entry += text;
        const std::string bytes = ToBytes(entry);
        mStream->Write(bytes.data(), bytes.size());
    } catch (const file_exception&) {
        // What was written stays; the entry ends here.
    }
}

void LogFile::WriteToLog(const UTF16String& text, bool stamp, unsigned long flags)
{
    std::lock_guard lock(WriteMutex());
    if (text.empty())
        return;
    // The write mutex is recursive, so the same thread could come back here during a write. The
    // mFile test then skips the log, since opening it would close the stream still in use.
    if ((flags & kEncodingLog) && !mFile && OpenLogStream(mLogPath, true)) {
        WriteLogEntry(text, stamp);
        CloseLogStream();
    }
    if ((flags & kErrorLog) && !mFile && OpenLogStream(mErrorLogPath, true)) {
        WriteLogEntry(text, stamp);
        CloseLogStream();
    }
    if (flags & kDebugTrace) {
        const int64_t count = zereviz::debug::TraceChangeCount();
        // The setting is looked up again only when the trace count has moved, which spares a query
        // for each traced entry.
        if (count != sLastTraceChangeCount) {
            sLastTraceChangeCount = count;
            sTraceEnabled = zereviz::debug::TraceEnabled("QVT", 1, true);
        }
        if (sTraceEnabled) {
            std::string line = "<" + std::to_string(zereviz::threads::GetCurrentThreadID()) + "> <QVT> <1> " +
                               zereviz::utility::UTF16to8(text) + "\r\n";
            zereviz::debug::Trace(line);
        }
    }
}

// The text must not be empty, or WriteToLog would drop it; the CR LF adds to the one that starts
// each entry.
void LogFile::AddNewLineSeperator(unsigned long flags) { WriteToLog(u"\r\n", false, flags); }

bool LogFile::SetLogFilePath(const UTF16String& path)
{
    // Only the path changes. If no file is there, the next write creates one without mark or
    // header, as those come from the constructor.
    mLogPath = path;
    return true;
}

bool LogFile::SetErrorLogFilePath(const UTF16String& path)
{
    mErrorLogPath = path;
    return true;
}

void LogFile::ClearFile(const UTF16String& path)
{
    // Opening without append deletes the old file and creates an empty one; nothing is written
    // before it is closed.
    OpenLogStream(path, false);
    CloseLogStream();
}

void LogFile::ClearLog() { ClearFile(mLogPath); }

void LogFile::ClearErrorLog() { ClearFile(mErrorLogPath); }

bool LogFile::Exists() const
{
    try {
        return mFile && mFile->Exists();
    } catch (const file_exception&) {
        return false;
    }
}

} // namespace QVT::foundation
