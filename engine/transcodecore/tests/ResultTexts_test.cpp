// Import and export result texts, and the export trace line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "HoneybellSupport/SDKErrors.h"
#include "QDR/File.h"
#include "VisionRender/VisionRender.h"
#include "qelcore/Debug.h"
#include "qelcore/Localizer.h"
#include "sdk/Exporter.h"
#include "transcodecore/MediaHelpers.h"
#include "writerhost/Exporter.h"

namespace {

using namespace TranscodeCore;

// Checks the texts a user gets for import and export results, from fixed tables, from strings a
// plug-in left behind and from what happened to the output files. Importer codes go straight to
// GetImporterErrorStringForResult, while export codes go through ExportResultToErrorString, which
// also localises, turns line feeds into carriage return and line feed, and traces.
// ExportFailureText works from the output paths and answers false when it knows no cause. The
// plug-in strings, the localizer and the trace settings are shared by the whole process, so the
// ExportTexts fixture clears them after each test.
TEST(ResultTexts, ImporterTexts)
{
    struct Case {
        uint32_t code;
        const char16_t* text;
    };
    const char16_t* const kDefault = u"Could not read from source. Please check the settings and try again.";
    const char16_t* const kOpen =
        u"Could not open source file. Please check that file exists with correct permissions.";
    // A code without an entry falls back to the default text, and so does 0, so the function does
    // not tell success from an unknown failure. Two different codes share the open text.
    // 0xA0070213 gives the default here, although the export side answers it with the plug-in's
    // error string.
    const Case cases[] = {
        {0, kDefault},
        {0xA0070065, kDefault}, // inside the importer range, no entry
        {0xA0140067, kOpen},
        {0xA0070081, kOpen},
        {0xA00F0006, u"Insufficient memory to open the source file."},
        {0xA0070064, u"The file format is not supported."},
        {0xA007006B, u"The compression type of the source file could not be recognized. Please check that its a valid "
                     u"file."},
        {0xA0070086, u"Error while decompressing the source file."},
        {0xA0070085, u"Unsupported video bit depth in source file."},
        {0xA0070087, u"The colour model of the source file (such as CMYK or Lab) is not supported."},
        {0xA0070213, kDefault},
    };
    // The codes are written unsigned for legibility; the cast keeps the bits and makes those from
    // 0x80000000 up negative, as failure results are.
    for (const Case& c : cases)
        EXPECT_EQ(GetImporterErrorStringForResult(int32_t(c.code)), c.text) << std::hex << c.code;
}

class ExportTexts : public ::testing::Test {
protected:
    // The localizer and the trace sink refer to locals of a test body, which are gone by now. Left
    // in place, they would be reached by the next lookup or trace, and a leftover plug-in string
    // would show up in a later test's text.
    void TearDown() override
    {
        Zq::SDKErrors::SetSDKErrorString({});
        Zq::SDKErrors::SetSDKInfoString({});
        Zq::SDKErrors::SetSDKWarningString({});
        zereviz::config::Localizer::Set(nullptr);
        zereviz::debug::SetTraceSink({});
        zereviz::debug::ClearTraceLevels();
    }
    static zereviz::UTF16String Text(uint32_t code)
    {
        // The old content shows that the result replaces the string instead of being appended, and
        // that an empty text really clears it.
        zereviz::UTF16String out = u"left over";
        ExportResultToErrorString(int32_t(code), out);
        return out;
    }
};

TEST_F(ExportTexts, TableTextsWithCarriageReturns)
{
    struct Case {
        uint32_t code;
        const char16_t* text;
    };
    // Unlisted codes, 0 among them, end in the unknown error text, the same as 0xA0070208. Some
    // entries stand alone without the "Error compiling movie." heading, so a caller cannot count
    // on that prefix.
    const Case cases[] = {
        {0xA0070209, u"Error compiling movie.\r\n\r\nDisk Full."},
        {0xA0070208, u"Error compiling movie.\r\n\r\n Unknown error."},
        {0x12345678, u"Error compiling movie.\r\n\r\n Unknown error."},
        {0, u"Error compiling movie.\r\n\r\n Unknown error."},
        {0xA0140067, u"Could not open source file. Please check that file exists with correct permissions."},
        {0xA0070210, u"Unable to save file. Destination file is in use by Tollan Reelmill."},
        {0xA0070212,
         u"Error compiling movie.\r\n\r\nCodec compression error.\r\n\r\nThis codec may be unable to support "
         u"the requested frame size, or there may be a hardware or memory problem."},
        {0xA0070219, u"Incompatible Audio Codec found in the preset. Preset load failed."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.code), c.text) << std::hex << c.code;
}

TEST_F(ExportTexts, LineFeedsOfALocalisedTextBecomeCarriageReturnLineFeed)
{
    struct Translated : zereviz::config::Localizer {
        // The key is ignored, so whatever text is looked up comes back as this one. Its three line
        // feeds, two in a row and one at the end, must each gain a carriage return.
        zereviz::UTF16String Localize(std::string_view) const override { return u"Fehler.\n\nPlatte voll.\n"; }
    } translated;
    zereviz::config::Localizer::Set(&translated);
    EXPECT_EQ(Text(0xA0070209), u"Fehler.\r\n\r\nPlatte voll.\r\n");
}

TEST_F(ExportTexts, PluginStringsPassUnchanged)
{
    // The line feed in the error string must survive as it is: the conversion applies to table
    // texts, not to what a plug-in wrote. Error, warning and information each have a code of their
    // own.
    Zq::SDKErrors::SetSDKErrorString(u"codec said no\nreally");
    Zq::SDKErrors::SetSDKInfoString(u"info line");
    Zq::SDKErrors::SetSDKWarningString(u"warning line");
    EXPECT_EQ(Text(0xA0070213), u"codec said no\nreally");
    EXPECT_EQ(Text(0x20070214), u"warning line");
    EXPECT_EQ(Text(0x20070215), u"info line");
}

TEST_F(ExportTexts, EmptyPluginErrorGivesAnEmptyTextAndATraceLine)
{
    std::string traced;
    zereviz::debug::SetTraceSink([&](std::string_view line) { traced += line; });
    zereviz::debug::SetTraceLevel("TranscodeCore", 6);
    // No plug-in string is set here, so the text is empty, yet the trace still carries the code.
    EXPECT_EQ(Text(0xA0070213), u"");
    EXPECT_NE(traced.find("Error Code: 0xA0070213, Error String: "), std::string::npos) << traced;

    // Below level 6 nothing is traced.
    traced.clear();
    zereviz::debug::SetTraceLevel("TranscodeCore", 5);
    Text(0xA0070209);
    EXPECT_EQ(traced, "");
}

// A failed export's text from what its output files and the render noted:
// a full disk, a failed write and a refusal by cause whatever the writer
// answered (its code says permission in each), each naming the file;
// otherwise nothing.
TEST_F(ExportTexts, FailureTextsFromTheOutputFilesCause)
{
    namespace Hook = QDR::FileTestHook;
    // The process ID keeps test runs at the same time from sharing files.
    const std::string dir = ::testing::TempDir() + "exporttexts_" + std::to_string(::getpid());
    const zereviz::UTF16String full = zereviz::utility::UTF8to16(dir + "_full.jpg");
    const zereviz::UTF16String refused = zereviz::utility::UTF8to16(dir + "_refused.jpg");
    const zereviz::UTF16String clean = zereviz::utility::UTF8to16(dir + "_clean.jpg");
    const zereviz::UTF16String failing = zereviz::utility::UTF8to16(dir + "_failing.jpg");
    const char byte = 0;
    {
        // The hook makes the first write to this path fail as if the disk were full. The Create
        // below still succeeds, so the file exists and the failure belongs to the write.
        Hook::FailNth(Hook::Operation::Write, 1, QDR::kResultFileDiskFull, full);
        QDR::File f;
        ASSERT_EQ(f.Create(full, QDR::File::kAccessWrite, 0, QDR::File::kCreateAlways), 0);
        EXPECT_LT(f.Write(&byte, 1), 0);
        Hook::FailNth(Hook::Operation::Write, 1, QDR::kResultFileFailed, failing);
        ASSERT_EQ(f.Create(failing, QDR::File::kAccessWrite, 0, QDR::File::kCreateAlways), 0);
        EXPECT_LT(f.Write(&byte, 1), 0);
        // Here Create itself fails, so no file appears and none has to be deleted at the end.
        Hook::FailNth(Hook::Operation::Create, 1, QDR::kResultFileAccessDenied, refused);
        EXPECT_LT(f.Create(refused, QDR::File::kAccessWrite, 0, QDR::File::kCreateAlways), 0);
        ASSERT_EQ(f.Create(clean, QDR::File::kAccessWrite, 0, QDR::File::kCreateAlways), 0);
        ASSERT_EQ(f.Write(&byte, 1), 0);
    }
    // Only the injected failures should end here. The causes met above must still be known
    // afterwards, as the cases below ask for them by path.
    Hook::Reset();
    // A failure noted by an earlier render could otherwise supply a text for the cases that expect
    // none.
    Zq::ClearLastRenderFailure();
    // A folder in the output's place, and an output in a folder that is not there.
    const zereviz::UTF16String folder = zereviz::utility::UTF8to16(dir + "_folder.jpg");
    const zereviz::UTF16String missing = zereviz::utility::UTF8to16(dir + "_nofolder/out.jpg");
    ASSERT_EQ(::mkdir((dir + "_folder.jpg").c_str(), 0755), 0);
    // The file at fault stands last in each list with a text, because the check below appends
    // outputs.back() as the file to be named. A clean file before it must not hide the cause.
    const struct {
        std::vector<zereviz::UTF16String> outputs;
        const char16_t* text; // nullptr: nothing known
    } cases[] = {
        {{clean, full}, u"Error compiling movie.\r\n\r\nDisk Full.\r\n\r\nOutput file: "},
        {{refused},
         u"Error compiling movie.\r\n\r\nYou do not have permission to create or delete the output file."
         u"\r\n\r\nOutput file: "},
        {{failing}, u"Error compiling movie.\r\n\r\nI/O Error.\r\n\r\nOutput file: "},
        {{clean}, nullptr},
        {{}, nullptr},
        {{clean, folder}, u"Error compiling movie.\r\n\r\nThe output is a folder.\r\n\r\nOutput file: "},
        {{missing}, u"Error compiling movie.\r\n\r\nThe output folder does not exist.\r\n\r\nOutput file: "},
    };
    for (const auto& c : cases) {
        zereviz::UTF16String text = u"left over";
        // The same result code goes in for each case, so the differences in text can come only
        // from the paths.
        const bool known = ExportFailureText(int32_t(0xA007020C), c.outputs, text);
        if (!c.text) {
            EXPECT_FALSE(known);
            // Without a known cause the old text is cleared too, so a caller that ignores the
            // answer shows no stale message.
            EXPECT_TRUE(text.empty());
            continue;
        }
        EXPECT_TRUE(known);
        EXPECT_EQ(text, c.text + c.outputs.back());
    }
    for (const auto& path : {full, clean, failing})
        QDR::File::Delete(path);
    ::rmdir((dir + "_folder.jpg").c_str());
}

// Each result an exporter answers, by its SDK name, reaches the user as
// the text the name says.
TEST_F(ExportTexts, ExporterResultNamesAgreeWithTheirTexts)
{
    // Three distinct strings, so that a result mapped to the wrong kind of message shows.
    Zq::SDKErrors::SetSDKErrorString(u"plug-in error");
    Zq::SDKErrors::SetSDKWarningString(u"plug-in warning");
    Zq::SDKErrors::SetSDKInfoString(u"plug-in information");
    const std::u16string unknown = u"Error compiling movie.\r\n\r\n Unknown error.";
    const struct {
        int32_t result;
        std::u16string text;
    } cases[] = {
        {exResultDiskFull, u"Error compiling movie.\r\n\r\nDisk Full."},
        {exResultOutOfMemory, u"Error compiling movie.\r\n\r\nOut of memory."},
        {exResultFileNotFound, u"Error compiling movie.\r\n\r\nFile not found."},
        {exResultPermissionDenied,
         u"Error compiling movie.\r\n\r\nYou do not have permission to create or delete the output file."},
        {exResultCreateFailed, u"Error compiling movie.\r\n\r\nUnable to create or open output file."},
        {exResultInvalidDrive, u"Error compiling movie.\r\n\r\nInvalid output drive."},
        {exResultDuplicateFile, u"Error compiling movie.\r\n\r\nDuplicate file."},
        {exResultIOError, u"Error compiling movie.\r\n\r\nI/O Error."},
        {exResultFileInUse, u"Unable to save file. Destination file is in use by Tollan Reelmill."},
        {exResultCodecCompression, u"Error compiling movie.\r\n\r\nCodec compression error.\r\n\r\nThis codec may "
                                   u"be unable to support the requested frame size, or there may be a hardware or "
                                   u"memory problem."},
        {exResultErrorMessage, u"plug-in error"},
        {exResultWarningMessage, u"plug-in warning"},
        {exResultInfoMessage, u"plug-in information"},
        {exResultTooLong, u"Error compiling movie.\r\n\r\nThe output would be larger than the format can hold."},
        {exResultIncompatibleVideoCodec, u"Incompatible Video Codec found in the preset. Preset load failed."},
        {exResultIncompatibleAudioCodec, u"Incompatible Audio Codec found in the preset. Preset load failed."},
        {exResultInvalidSettings, unknown},
        {exResultFailed, unknown},
        {exResultChannelsRefused, unknown},
    };
    // MapExportResult turns the exporter's answer into the code that the text lookup understands.
    // Results without a text of their own, such as exResultFailed, end in the unknown error.
    for (const auto& c : cases)
        EXPECT_EQ(Text(uint32_t(Zq::MapExportResult(c.result))), c.text) << c.result;
}

} // namespace
