// The encoding log and the error log: UTF-16 little-endian text files in the
// preferences folder. Each write opens the file, appends one entry (CR LF,
// an optional time stamp and " : ", the text) and closes it again, so both
// logs are whole on disk between writes.
#pragma once

#include <memory>

#include "qelcore/FileSupport.h"
#include "qelcore/String.h"

namespace QVT::foundation {

class LogFile {
public:
    // Targets of WriteToLog; they may be combined.
    static constexpr unsigned long kEncodingLog = 1;
    static constexpr unsigned long kDebugTrace = 2;
    static constexpr unsigned long kErrorLog = 4;

    inline static const char kLogHeader[] = "$$$/QVT/foundation/LogHeader=Log File Created: ";
    inline static const char16_t kLogFileName[] = u"QVTEncodingLog.txt";
    inline static const char16_t kErrorLogFileName[] = u"QVTEncodingErrorLog.txt";

    // Made on the first call; a log that does not exist yet is created with
    // its header.
    static LogFile* GetInstance();
    // Destroys the object; the next GetInstance makes a new one.
    static void Terminate();

    // One entry in each target of `flags`; an empty text writes nothing.
    // File errors skip the target silently.
    void WriteToLog(const zereviz::UTF16String& text, bool stamp, unsigned long flags);
    // A blank line in each chosen log.
    void AddNewLineSeperator(unsigned long flags);

    zereviz::UTF16String GetLogFilePath() const { return mLogPath; }
    zereviz::UTF16String GetErrorLogFilePath() const { return mErrorLogPath; }
    bool SetLogFilePath(const zereviz::UTF16String& path);
    bool SetErrorLogFilePath(const zereviz::UTF16String& path);

    // Delete and re-create the file empty (no byte-order mark, no header).
    void ClearLog();
    void ClearErrorLog();
    // True only while a write holds an existing file.
    bool Exists() const;

    ~LogFile();

private:
    LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool OpenLogStream(const zereviz::UTF16String& path, bool append);
    void CloseLogStream();
    void WriteLogEntry(const zereviz::UTF16String& text, bool stamp);
    void WriteByteOrderMark(const zereviz::UTF16String& path);
    void ClearFile(const zereviz::UTF16String& path);
    zereviz::UTF16String MakeHeader() const;

    std::unique_ptr<zereviz::filesupport::File> mFile;
    std::unique_ptr<zereviz::filesupport::OPlatformByteStream> mStream;
    zereviz::UTF16String mLogPath;
    zereviz::UTF16String mErrorLogPath;
};

// The local date and time in the native locale's "%c" form.
zereviz::UTF16String MakeLogTimeStamp();

} // namespace QVT::foundation
