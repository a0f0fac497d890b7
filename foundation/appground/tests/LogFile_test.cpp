#include "TestHome.h"
#include "appground/LogFile.h"
#include "qelcore/Debug.h"
#include "qelcore/Threads.h"

namespace agtest {
namespace {

using QVT::foundation::LogFile;
using zereviz::UTF16String;

// UTF-16LE bytes of a text.
std::string LE(std::u16string_view text)
{
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    return bytes;
}

std::u16string FromLE(std::string_view bytes)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
    return text;
}

const std::string kBOM("\xFF\xFE", 2);

class LogFileTest : public HomeTest {
protected:
    std::filesystem::path Log() const { return PrefsDir() / "QVTEncodingLog.txt"; }
    std::filesystem::path ErrorLog() const { return PrefsDir() / "QVTEncodingErrorLog.txt"; }

    // The header: its line (with CR LF) followed by as many dashes.
    static void ExpectHeader(std::u16string_view text)
    {
        const std::u16string_view prefix = u"\r\nLog File Created: ";
        ASSERT_EQ(text.substr(0, prefix.size()), prefix);
        const size_t end = text.find(u"\r\n", prefix.size());
        ASSERT_NE(end, std::u16string_view::npos);
        // The line runs from after the entry's CR LF through its own CR LF.
        const size_t lineLength = end;
        EXPECT_EQ(text.substr(end + 2), std::u16string(lineLength, u'-'));
        EXPECT_GT(end, prefix.size()) << "time stamp";
    }
};

// On the very first run both logs get the byte-order mark, only the
// encoding log the header.
TEST_F(LogFileTest, FirstRunCreatesBothLogs)
{
    LogFile::GetInstance();
    const std::string log = ReadBytes(Log());
    ASSERT_EQ(log.substr(0, 2), kBOM);
    ExpectHeader(FromLE(log.substr(2)));
    EXPECT_EQ(ReadBytes(ErrorLog()), kBOM);
    EXPECT_EQ(LogFile::GetInstance()->GetLogFilePath(), U16(Log()));
    EXPECT_EQ(LogFile::GetInstance()->GetErrorLogFilePath(), U16(ErrorLog()));
}

// An error log missing beside an existing encoding log gets a header and no
// byte-order mark; the encoding log is left alone.
TEST_F(LogFileTest, LaterErrorLogHasHeaderWithoutMark)
{
    WriteBytes(Log(), kBOM + LE(u"\r\nold"));
    LogFile::GetInstance();
    EXPECT_EQ(ReadBytes(Log()), kBOM + LE(u"\r\nold"));
    const std::string error = ReadBytes(ErrorLog());
    ASSERT_GE(error.size(), 2u);
    EXPECT_NE(error.substr(0, 2), kBOM);
    ExpectHeader(FromLE(error));
}

// Entries byte for byte: CR LF, then the text; stamped ones carry the time
// and " : " in each chosen log.
TEST_F(LogFileTest, EntriesAreAppendedByteForByte)
{
    LogFile* log = LogFile::GetInstance();
    const std::string logBefore = ReadBytes(Log());
    const std::string errorBefore = ReadBytes(ErrorLog());

    log->WriteToLog(u"plain é", false, LogFile::kEncodingLog);
    EXPECT_EQ(ReadBytes(Log()), logBefore + LE(u"\r\nplain é"));
    EXPECT_EQ(ReadBytes(ErrorLog()), errorBefore);
    EXPECT_FALSE(log->Exists()) << "no file is held between writes";

    log->WriteToLog(u"both", true, LogFile::kEncodingLog | LogFile::kErrorLog);
    for (auto [path, before] : {std::pair{Log(), logBefore + LE(u"\r\nplain é")}, std::pair{ErrorLog(), errorBefore}}) {
        const std::string now = ReadBytes(path);
        ASSERT_EQ(now.substr(0, before.size()), before);
        const std::u16string entry = FromLE(now.substr(before.size()));
        ASSERT_GT(entry.size(), 2u + 3 + 4);
        EXPECT_EQ(entry.substr(0, 2), u"\r\n");
        EXPECT_EQ(entry.substr(entry.size() - 7), u" : both");
        EXPECT_EQ(entry.find(u"\r\n", 2), std::u16string::npos);
    }

    const std::string beforeBlank = ReadBytes(Log());
    log->AddNewLineSeperator(LogFile::kEncodingLog);
    EXPECT_EQ(ReadBytes(Log()), beforeBlank + LE(u"\r\n\r\n"));
}

// Nothing is written for an empty text, nor for the trace alone while
// tracing is off; with tracing on the trace gets one formatted line.
TEST_F(LogFileTest, EmptyTextAndTraceOnly)
{
    LogFile* log = LogFile::GetInstance();
    const std::string logBefore = ReadBytes(Log());
    const std::string errorBefore = ReadBytes(ErrorLog());
    std::string traced;
    zereviz::debug::SetTraceSink([&traced](std::string_view line) { traced += line; });

    zereviz::debug::SetTraceLevel("QVT", 0);
    log->WriteToLog(u"", true, 7);
    log->WriteToLog(u"quiet", true, LogFile::kDebugTrace);
    EXPECT_EQ(traced, "");
    zereviz::debug::SetTraceLevel("QVT", 1);
    log->WriteToLog(u"", true, 7);
    EXPECT_EQ(traced, "");
    log->WriteToLog(u"loud", true, LogFile::kDebugTrace);
    EXPECT_EQ(traced, "<" + std::to_string(zereviz::threads::GetCurrentThreadID()) + "> <QVT> <1> loud\r\n");

    zereviz::debug::SetTraceSink({});
    zereviz::debug::ClearTraceLevels();
    EXPECT_EQ(ReadBytes(Log()), logBefore);
    EXPECT_EQ(ReadBytes(ErrorLog()), errorBefore);
}

// A log that cannot be opened is skipped; the other target of the same
// call is still written.
TEST_F(LogFileTest, UnopenableTargetIsSkipped)
{
    LogFile* log = LogFile::GetInstance();
    Touch(mHome / "blocker");
    log->SetLogFilePath(U16(mHome / "blocker" / "log.txt"));
    const std::string errorBefore = ReadBytes(ErrorLog());
    log->WriteToLog(u"still", false, LogFile::kEncodingLog | LogFile::kErrorLog);
    EXPECT_EQ(ReadBytes(ErrorLog()), errorBefore + LE(u"\r\nstill"));
    EXPECT_FALSE(log->Exists());
}

// A cleared log starts empty: the next entry is all it holds.
TEST_F(LogFileTest, ClearedLogHoldsOnlyNewEntries)
{
    LogFile* log = LogFile::GetInstance();
    log->ClearErrorLog();
    EXPECT_EQ(ReadBytes(ErrorLog()), "");
    log->WriteToLog(u"fresh", false, LogFile::kErrorLog);
    EXPECT_EQ(ReadBytes(ErrorLog()), LE(u"\r\nfresh"));
}

} // namespace
} // namespace agtest
