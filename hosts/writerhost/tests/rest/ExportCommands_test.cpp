// The export console commands run through the console registry on the
// test exporter: their exact lines, files and automation pairs.
#include "RestSupport.h"

#include <fstream>

#include "QDR/AutomationDataCollector.h"
#include "QDR/File.h"
#include "qelcore/Console.h"
#include "writerhost/rest/ExportCommands.h"
#if WRITERHOST_HAVE_INGESTHOST
#include "IngestHost/IngestHost.h"
#endif

namespace whrest {
namespace {

using namespace Zq;
using Pairs = std::vector<std::pair<UTF16String, UTF16String>>;

std::string U8(const UTF16String& s) { return zereviz::utility::UTF16to8(s); }

// The tokenizer as every command uses it: runs of a one-character
// delimiter after a token are skipped, a leading one gives an empty token.
TEST(ArgumentTokenizer, Table)
{
    struct Case {
        const char16_t* text;
        const char16_t* delimiters;
        std::vector<UTF16String> tokens;
    };
    const Case cases[] = {
        {u"a b", u" ", {u"a", u"b"}},
        {u"a   b  ", u" ", {u"a", u"b"}},
        {u" a b", u" ", {u"", u"a", u"b"}},
        {u"", u" ", {u""}},
        {u"c:\\clip.avi,TRUE,,1920", u",", {u"c:\\clip.avi", u"TRUE", u"1920"}},
        {u"x, y", u",", {u"x", u" y"}},
        {u"a,;b", u",;", {u"a", u"", u"b"}},
    };
    for (const Case& c : cases) {
        UTF16String text = c.text;
        ArgumentTokenizer tokens(text, c.delimiters, true);
        std::vector<UTF16String> got;
        for (size_t i = 0; i < c.tokens.size(); ++i)
            got.push_back(tokens.Next());
        EXPECT_EQ(got, c.tokens) << U8(c.text);
        EXPECT_EQ(tokens.Next(), u"") << U8(c.text);
    }
}

class CommandsTest : public RestTest {
protected:
    void SetUp() override
    {
        RestTest::SetUp();
        QDR::AutomationDataCollector::Instance().Clear();
#if WRITERHOST_HAVE_INGESTHOST
        IngestHost::Initialize();
        ASSERT_EQ(IngestHost::LoadImporter(zereviz::utility::UTF8to16(WRITERHOST_TEST_IMPORTER)), QDR::kSuccess);
#endif
    }
    void TearDown() override
    {
#if WRITERHOST_HAVE_INGESTHOST
        IngestHost::Shutdown();
#endif
        RestTest::TearDown();
    }
    // A clip of 0.2 s: 64 x 48 at 25 fps and a 1 kHz stereo tone at 48 kHz
    // (RMS 0.3536 left, 0.1768 right).
    std::string Clip(const std::string& name, bool video, bool audio)
    {
        std::ofstream(PathOf(name)) << "QVTTESTCLIP\nwidth=64\nheight=48\nrate=25/1\nframes=5\naudiorate="
                                    << (audio ? 48000 : 0) << "\nchannels=2\nvideo=" << (video ? 1 : 0) << "\n";
        return PathOf(name).string();
    }
    std::string Run(const std::string& line)
    {
        zereviz::oUTF16StringStream out;
        EXPECT_TRUE(zereviz::console::CommandRegistry::Execute(zereviz::utility::UTF8to16(line), out)) << line;
        return U8(out.str());
    }
    static Pairs Results() { return QDR::AutomationDataCollector::Instance().GetResults(kResultsTag); }
    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

const Pairs kFalse = {{u"Success", u"false"}};
Pairs FalseWith(const UTF16String& message) { return {{u"Success", u"false"}, {u"Error", message}}; }

// The twelve commands with their help texts.
TEST_F(CommandsTest, Registered)
{
    using zereviz::console::CommandRegistry;
    const std::pair<const char16_t*, const char16_t*> rows[] = {
        {u"Zq.ExportToMPEG", u"Zq.ExportToMPEG - output a given source file to an MPEG movie"},
        {u"Zq.ExportToFLV", u"Zq.ExportToFLV - output a given source file to an Glimmer movie"},
        {u"Zq.ExportToTarga", u"Zq.ExportToTarga - output a given source file to a Targa still"},
        {u"Zq.ExportToTIFF", u"Zq.ExportToTIFF - output a given source file to a TIFF still"},
        {u"Zq.ExportToMP3", u"Zq.ExportToMP3 - output a given source file to a MP3"},
        {u"Zq.ExportToWave", u"Zq.ExportToWave - output a given source file to a WAVE audio file"},
        {u"Zq.ExportToBMP", u"Zq.ExportToBMP - output a given source file to a BMP still"},
        {u"Zq.ExportToAVI", u"Zq.ExportToAVI - output a given source file to an AVI"},
        {u"Zq.ExportToAIFF", u"Zq.ExportToAIFF - output a given source file to an aiff file."},
        {u"Zq.ExportToWMV", u"Zq.ExportToWMV - output a given source file to a WMV"},
        {u"Zq.ExportToMov", u"Zq.ExportToMov - output a given source file to QuickTime"},
        {u"Zq.ExportToNULL", u"Zq.ExportToNULL - output a given source file to NULL"},
    };
    for (const auto& [name, help] : rows)
        EXPECT_EQ(CommandRegistry::GetHelp(name), help) << U8(name);
}

// Argument and source failures of the sequence export: one line each and
// success false.
TEST_F(CommandsTest, SequenceExportEarlyEnds)
{
    const std::string missing = PathOf("missing.tstclip").string();
    const std::string clip = Clip("clip.tstclip", false, true);
    struct Case {
        std::string line, printed;
    };
    const Case cases[] = {
        {"Zq.ExportToAIFF", "too few parameters - first argument is a source file path.\n"},
        {"Zq.ExportToAIFF " + clip, "too few parameters - second argument is a destination file path.\n"},
        {"Zq.ExportToAIFF " + missing + " " + PathOf("o.aif").string(),
         "Can't open input file " + missing + ": the file does not exist\n"},
        {"Zq.ExportToAIFF " + PathOf("").string() + " " + PathOf("o.aif").string(),
         "Can't open input file " + PathOf("").string() + ": it is a folder\n"},
        {"Zq.ExportToAIFF " + clip + " " + PathOf("no/such/o.aif").string(), "Can't open output file\n"},
    };
    for (const Case& c : cases) {
        QDR::AutomationDataCollector::Instance().Clear();
        EXPECT_EQ(Run(c.line), c.printed) << c.line;
        const std::string message = c.printed.substr(0, c.printed.size() - 1);
        EXPECT_EQ(Results(), FalseWith(zereviz::utility::UTF8to16(message))) << c.line;
    }
    // A text starting with a blank has an empty source path.
    zereviz::oUTF16StringStream out;
    RunSequenceExport(u" a b", out, FourCC("AIFF"), FourCC("????"));
    EXPECT_EQ(U8(out.str()), "too few parameters - first argument is a source file path.\n");
}

#if WRITERHOST_HAVE_INGESTHOST
// A source that opens but that no importer reads says so, naming the file
// and its extension, on the console and in the automation error.
TEST_F(CommandsTest, ImportFailureNamesTheFileAndWhy)
{
    const std::string text = PathOf("notes.unknownext").string();
    std::ofstream(text) << "not media\n";
    const std::string printed = "Couldn't import the input file " + text + ": no importer reads .unknownext files";
    for (const std::string& line : {"Zq.ExportToAIFF " + text + " " + PathOf("o.aif").string(),
                                    "Zq.ExportToNULL " + text + ",false,true,48000,1,2"}) {
        QDR::AutomationDataCollector::Instance().Clear();
        EXPECT_EQ(Run(line), printed + "\n") << line;
        EXPECT_EQ(Results(), FalseWith(zereviz::utility::UTF8to16(printed))) << line;
    }
}

// A whole sequence export: the destination probe, the preset options and
// an unknown exporter.
TEST_F(CommandsTest, SequenceExportRuns)
{
    const std::string clip = Clip("clip.tstclip", true, true);
    const std::string out = PathOf("seq.aif").string();
    std::ofstream(out) << "old";
    EXPECT_EQ(Run("Zq.ExportToAIFF " + clip + "   " + out + " "), "Export started...\nExport complete\n");
    EXPECT_EQ(Results(), (Pairs{{u"Success", u"true"}}));
    // The clip's audio stream reached the sequence and the exporter.
    const std::string written = ReadText("seq.aif");
    EXPECT_EQ(written.substr(0, 20), "channels=2 rate=4800");
    EXPECT_NE(written.find("\naudio frames=9600 rms=0.3536,0.1768\n"), std::string::npos) << written;

    // Option names are exact: the export does not run.
    QDR::AutomationDataCollector::Instance().Clear();
    std::filesystem::remove(out);
    EXPECT_EQ(Run("Zq.ExportToAIFF " + clip + " " + out + " -LOADPRESET x"), "Unrecognized preset operation type.\n");
    EXPECT_EQ(Results(), FalseWith(u"Unrecognized preset operation type."));
    EXPECT_FALSE(std::filesystem::exists(out));

    // Saved, then loaded back.
    const std::string preset = PathOf("p.preset").string();
    EXPECT_EQ(Run("Zq.ExportToAIFF " + clip + " " + out + " -savepreset " + preset),
              "Writing preset to file: " + preset + "\nExport started...\nExport complete\n");
    EXPECT_NE(ReadText("p.preset").find("KSTVAudioNumChannels"), std::string::npos);
    EXPECT_EQ(Run("Zq.ExportToAIFF " + clip + " " + out + " -loadpreset " + preset),
              "Reading preset from file: " + preset + "\nExport started...\nExport complete\n");
    // Without its path an option does nothing more.
    EXPECT_EQ(Run("Zq.ExportToAIFF " + clip + " " + out + " -savepreset"), "Export started...\nExport complete\n");

    // The legacy preset is saved beside the destination.
    EXPECT_EQ(Run("Zq.ExportToAIFF " + clip + " " + out + " -loadleg " + preset),
              "Writing preset to file: " + PathOf("wmv6.preset").string() + "\nExport started...\nExport complete\n");
    EXPECT_TRUE(std::filesystem::exists(PathOf("wmv6.preset")));

    // No exporter for the type: nothing printed, success false; the probe
    // left no file behind.
    QDR::AutomationDataCollector::Instance().Clear();
    const std::string tiff = PathOf("still.tif").string();
    EXPECT_EQ(Run("Zq.ExportToTIFF " + clip + " " + tiff), "");
    EXPECT_EQ(Results(), kFalse);
    EXPECT_FALSE(std::filesystem::exists(tiff));
}

// A console export that fails on its output says why, naming the file:
// a full disk and a refusal by the file's own cause.
TEST_F(CommandsTest, FailedExportSaysTheOutputsCause)
{
    const std::string clip = Clip("clip.tstclip", true, true);
    const struct {
        QDR::FileTestHook::Operation operation;
        QDR::Result cause;
        const char16_t* says;
    } cases[] = {
        {QDR::FileTestHook::Operation::Write, QDR::kResultFileDiskFull, u": out of disk space writing "},
        {QDR::FileTestHook::Operation::Create, QDR::kResultFileAccessDenied, u": permission refused writing "},
    };
    for (const auto& c : cases) {
        QDR::AutomationDataCollector::Instance().Clear();
        const std::string out = PathOf("failed.aif").string();
        const UTF16String path = zereviz::utility::UTF8to16(out);
        // The destination probe creates the file once before the export.
        QDR::FileTestHook::FailNth(c.operation, c.operation == QDR::FileTestHook::Operation::Create ? 2 : 1, c.cause,
                                   path);
        Run("Zq.ExportToAIFF " + clip + " " + out);
        QDR::FileTestHook::Reset();
        const Pairs results = Results();
        ASSERT_EQ(results.size(), 2u) << U8(c.says);
        EXPECT_EQ(results[0], (std::pair<UTF16String, UTF16String>{u"Success", u"false"}));
        const UTF16String& message = results[1].second;
        EXPECT_EQ(message.rfind(u"Export failed: 0x", 0), 0u) << U8(message);
        EXPECT_NE(message.find(c.says + path), UTF16String::npos) << U8(message);
    }
}

// The WAVE sweep of a clip with video and audio: 90 files named by their
// tags, each preceded by the dump and the summaries, each written with the
// settings of its name from the clip's audio.
TEST_F(CommandsTest, WaveSweep)
{
    const std::string clip = Clip("clip.tstclip", true, true);
    std::filesystem::create_directories(PathOf("out"));
    const std::string printed = Run("Zq.ExportToWave " + clip + " " + PathOf("out/test.wav").string());
    EXPECT_EQ(Count(printed, "Export complete\n"), 90u);
    EXPECT_EQ(Count(printed, "\nParamSummary:\nSummaryl = \nSummary2 = 8000 Hz, Mono, 8 bit\nSummary3 = \n"
                             "Export started...\n"),
              1u);
    EXPECT_EQ(Count(printed, "Summary2 = 96000 Hz, Stereo, 32 bit float\n"), 1u);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(PathOf("out")))
        files += e.path().extension() == ".wav";
    EXPECT_EQ(files, 90u);
    EXPECT_EQ(ReadText("out/testS96k32f.wav"),
              "channels=2 rate=96000 type=4 quality=-1 bitrate=-1\naudio frames=19200 rms=0.3536,0.1768\n");
    EXPECT_EQ(ReadText("out/testS44k16t.wav"),
              "channels=2 rate=44100 type=1 quality=-1 bitrate=-1\naudio frames=8820 rms=0.3536,0.1768\n");
    // Mono is a mix of both channels: some sound, less than the left's.
    const std::string mono = ReadText("out/testM8k8t.wav");
    ASSERT_EQ(mono.rfind("channels=1 rate=8000 type=0 quality=-1 bitrate=-1\naudio frames=1600 rms=", 0), 0u) << mono;
    const double rms = std::stod(mono.substr(mono.rfind('=') + 1));
    EXPECT_GT(rms, 0.1768);
    EXPECT_LT(rms, 0.3536);
    EXPECT_EQ(Results(), (Pairs{{u"Success", u"true"}}));
}

// The MP3 sweep of a clip with video and audio: 252 files; quality 0 for
// "fast", 1 for "Slow".
TEST_F(CommandsTest, MP3Sweep)
{
    const std::string clip = Clip("clip.tstclip", true, true);
    std::filesystem::create_directories(PathOf("out"));
    const std::string printed = Run("Zq.ExportToMP3 " + clip + " " + PathOf("out/test").string());
    EXPECT_EQ(Count(printed, "Export complete\n"), 252u);
    EXPECT_EQ(Count(printed, "Summary3 = 320 kbps\n"), 36u);
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(PathOf("out")))
        files += e.path().extension() == ".mp3";
    EXPECT_EQ(files, 252u);
    EXPECT_EQ(ReadText("out/testMfast112k8k.mp3")
                  .rfind("channels=1 rate=8000 type=1 quality=0 bitrate=112\n"
                         "audio frames=1600 rms=0.",
                         0),
              0u);
    EXPECT_EQ(ReadText("out/testSSlow320k96k.mp3"),
              "channels=2 rate=96000 type=1 quality=1 bitrate=320\naudio frames=19200 rms=0.3536,0.1768\n");
    EXPECT_EQ(Results(), (Pairs{{u"Success", u"true"}}));
}

// The null export: argument failures print without a line end and reach
// the collector; a full run reports the time, then success.
TEST_F(CommandsTest, NullExport)
{
    const std::string clip = Clip("clip.tstclip", true, true);
    const std::string audioOnly = Clip("audio.tstclip", false, true);
    struct Case {
        std::string arguments, printed;
    };
    const Case cases[] = {
        {clip, "Bad or missing DoVideo parameter"},
        {clip + ",maybe", "Bad or missing DoVideo parameter"},
        {clip + ",true", "missing outputWidth parameter"},
        {clip + ",true,0,480", "Bad outputWidth parameter"},
        {clip + ",true,640,4001", "Bad outputHeight parameter"},
        {clip + ",true,640,480,0.5", "Bad outputFrameRate parameter"},
        {clip + ",true,640,480,61", "Bad outputFrameRate parameter"},
        {clip + ",true,640,480,abc", "Bad outputFrameRate parameter"},
        {clip + ",true,640,480,60,0", "bad aspect numerator parameter value"},
        {clip + ",true,640,480,60,1,101", "bad aspect demoninator parameter value"},
        {clip + ",true,640,480,60,1,1,1000", "bad pixelFormat parameter value"},
        {clip + ",true,640,480,60,1,1,0,3", "bad field type parameter value"},
        {clip + ",true,640,480,60,1,1,0,0", "Bad or missing DoAudio parameter"},
        {clip + ",false,yes", "Bad doAudio parameter"},
        {clip + ",false,false", "DoVideo and DoAudio are both false -- there's nothing to do!"},
        {clip + ",false,true,7999", "bad audioRate parameter value"},
        {clip + ",false,true,48000,11", "bad sample type parameter value"},
        {clip + ",false,true,48000,1,4", "bad channels parameter value"},
        {clip + ",true,640,480,60,1,1,3,0,false", "bad pixelFormat parameter"},
    };
    for (const Case& c : cases) {
        QDR::AutomationDataCollector::Instance().Clear();
        EXPECT_EQ(Run("Zq.ExportToNULL " + c.arguments), c.printed) << c.arguments;
        EXPECT_EQ(Results(), FalseWith(zereviz::utility::UTF8to16(c.printed))) << c.arguments;
    }
    QDR::AutomationDataCollector::Instance().Clear();
    EXPECT_EQ(Run("Zq.ExportToNULL " + PathOf("none.tstclip").string() + ",false,true,48000,1,2"),
              "Can't open input file " + PathOf("none.tstclip").string() + ": the file does not exist\n");

    // Blanks around the arguments and an empty argument between commas.
    QDR::AutomationDataCollector::Instance().Clear();
    EXPECT_EQ(Run("Zq.ExportToNULL " + clip + ", TRUE ,1920,,1080, 29.97,1,1,2,0,false"),
              "Export started...\nExport complete\n");
    const Pairs results = Results();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].first, u"ElapsedMilliseconds");
    EXPECT_EQ(results[0].second.find(u'.'), results[0].second.size() - 25);
    EXPECT_EQ(results[1], (std::pair<UTF16String, UTF16String>{u"Success", u"true"}));

    // Audio alone, and both, of a clip with video and audio: the null
    // exporter fails an export that got only silence.
    for (const std::string& arguments :
         {clip + ",false,true,48000,1,2", clip + ",true,64,48,25,1,1,0,0,true,44100,1,1"}) {
        QDR::AutomationDataCollector::Instance().Clear();
        EXPECT_EQ(Run("Zq.ExportToNULL " + arguments), "Export started...\nExport complete\n") << arguments;
        const Pairs got = Results();
        ASSERT_EQ(got.size(), 2u) << arguments;
        EXPECT_EQ(got[1], (std::pair<UTF16String, UTF16String>{u"Success", u"true"})) << arguments;
    }

    // Video asked of an audio-only source: the session refuses to start and
    // the command ends instead of waiting for ever.
    QDR::AutomationDataCollector::Instance().Clear();
    EXPECT_EQ(Run("Zq.ExportToNULL " + audioOnly + ",true,640,480,25,1,1,0,0,false"),
              "Export started...\nExport could not be started\n");
    EXPECT_EQ(Results(), kFalse);
}

// The commands that export audio end with a message and success false on a
// source without audio, instead of exporting silence as a success.
TEST_F(CommandsTest, AudioCommandsRefuseASourceWithoutAudio)
{
    const std::string clip = Clip("video.tstclip", true, false);
    std::filesystem::create_directories(PathOf("out"));
    const std::string destination = PathOf("out/test").string();
    for (const std::string& line :
         {"Zq.ExportToWave " + clip + " " + destination, "Zq.ExportToMP3 " + clip + " " + destination,
          "Zq.ExportToNULL " + clip + ",false,true,48000,1,2"}) {
        QDR::AutomationDataCollector::Instance().Clear();
        EXPECT_EQ(Run(line), "The input file has no audio\n") << line;
        EXPECT_EQ(Results(), FalseWith(u"The input file has no audio")) << line;
    }
    EXPECT_TRUE(std::filesystem::is_empty(PathOf("out")));
}
#endif

} // namespace
} // namespace whrest
