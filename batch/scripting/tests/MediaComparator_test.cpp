// The media comparator: 10 x 10 stills compared byte by byte with their
// tolerance and limit, the stills written through the TIFF fixture
// exporter, WAV sources compared sample by sample, and its log lines.
#include "ScriptingTestSupport.h"

#include <cstdio>

#include "appground/LogFile.h"
#include "plugloader/Plugin.h"
#include "writerhost/ExporterModule.h"

namespace scripttest {
namespace {

// Where the pixels of a bars TIFF start (an uncompressed RGB strip after a
// ten-entry directory).
constexpr size_t kTiffPixels = 140;

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Command(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}
bool Have(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0;
}

class MediaComparatorTest : public ScriptingTest {
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        if (HasFatalFailure())
            return;
        mLog = QVT::foundation::LogFile::GetInstance();
        mLog->ClearErrorLog();
        mSource = mDir.File("source.tif");
        WriteBarsTiff(mSource, 10, 10);
    }
    // A copy of the source with the red byte of the first `count` pixels
    // of its white bar changed.
    std::string Changed(const std::string& name, int count)
    {
        std::string bytes = ReadBytes(mSource);
        for (int i = 0; i < count; ++i)
            bytes[kTiffPixels + size_t(i) * 10 * 3] = char(250); // column 0, row i
        std::string path = mDir.File(name);
        WriteBytes(path, bytes);
        return path;
    }
    bool Compare(const std::string& output, int tolerance, double maxPercent)
    {
        recorded.clear();
        const std::string script = "var c = app.getTranscodeCore().createMediaComparator(" + Q(mSource) + ", " +
                                   Q(output) + "); record(c.compareFrame(0, " + std::to_string(tolerance) + ", " +
                                   std::to_string(maxPercent) + ", " + Q(mDir.File("a.tif")) + ", " +
                                   Q(mDir.File("b.tif")) + "));";
        EXPECT_EQ(Run(script), "");
        return Bool(0);
    }
    std::string ErrorLog()
    {
        if (!Have("iconv")) {
            ADD_FAILURE() << "iconv is missing: install the Debian package libc-bin";
            return {};
        }
        return Command("iconv -f UTF-16LE -t UTF-8 '" + zereviz::utility::UTF16to8(mLog->GetErrorLogFilePath()) + "'");
    }

    QVT::foundation::LogFile* mLog = nullptr;
    std::string mSource;
};

// The byte compare: identical frames, tolerances, the exact limit.
TEST_F(MediaComparatorTest, FrameCompareTable)
{
    const std::string same = mDir.File("same.tif");
    WriteBytes(same, ReadBytes(mSource));
    const std::string four = Changed("four.tif", 4), five = Changed("five.tif", 5);
    const struct {
        const std::string* output;
        int tolerance;
        double maxPercent;
        bool expected;
    } cases[] = {
        {&same, 0, 0.0, true}, {&five, 255, 0.0, true}, {&same, -1, 99.0, false}, {&same, -1, 100.0, true},
        {&four, 0, 1.0, true}, {&five, 0, 1.0, false},  {&five, 5, 0.0, true},    {&five, 4, 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.output + " tolerance " + std::to_string(c.tolerance) + " max " + std::to_string(c.maxPercent));
        EXPECT_EQ(Compare(*c.output, c.tolerance, c.maxPercent), c.expected);
    }
    const std::string log = ErrorLog();
    EXPECT_NE(log.find("FrameComparator: The source and output files are " + mSource + " " + four), std::string::npos)
        << log;
    EXPECT_NE(
        log.find("FrameComparator: The source and output had difference of percentage:0.000000000000000000000000"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("difference of percentage:1.000000000000000000000000"), std::string::npos) << log;
    EXPECT_NE(log.find("difference of percentage:100.000000000000000000000000"), std::string::npos) << log;
}

// The image paths are emptied first: an output that cannot be opened
// answers false and leaves neither still.
TEST_F(MediaComparatorTest, ImagePathsAreDeletedFirst)
{
    WriteBytes(mDir.File("a.tif"), "old");
    WriteBytes(mDir.File("b.tif"), "old");
    EXPECT_FALSE(Compare(mDir.File("missing.tif"), 0, 100.0));
    EXPECT_FALSE(fs::exists(mDir.File("a.tif")));
    EXPECT_FALSE(fs::exists(mDir.File("b.tif")));
    // Its audio and pending checks need both files.
    EXPECT_NE(Run("var c = app.getTranscodeCore().createMediaComparator(" + Q(mSource) + ", " +
                  Q(mDir.File("missing.tif")) + "); c.compareAudio();"),
              "");
}

// With the TIFF fixture exporter loaded both stills are written at the
// source's size.
TEST_F(MediaComparatorTest, BothStillsAreWritten)
{
    auto plugin = Zq::CreatePluginForFile(U16(QVT_STILL_EXPORTER_PATH));
    ASSERT_TRUE(plugin);
    auto stills = Zq::CreateExporterModuleFactory();
    QDR::InterfaceRef<Zq::IPluginModule> module;
    uint32_t result = 0;
    stills->LoadModule(module, QDR::InterfaceRef<Zq::IPlugin>(plugin.Get()), 0, &result);
    ASSERT_TRUE(module);
    stills->ModuleLoaded(module);
    EXPECT_TRUE(Compare(Changed("four.tif", 4), 0, 1.0));
    if (!Have("identify"))
        FAIL() << "identify is missing: install the Debian package imagemagick";
    for (const char* name : {"a.tif", "b.tif"}) {
        ASSERT_TRUE(fs::exists(mDir.File(name))) << name;
        EXPECT_EQ(Command("identify -format '%wx%h' '" + mDir.File(name) + "'"), "10x10") << name;
    }
}

// Audio: identical sources match, one 16-bit step apart does not, and
// different durations answer false.
TEST_F(MediaComparatorTest, AudioCompareTable)
{
    const std::string same = mDir.File("same.wav"), step = mDir.File("step.wav"), longer = mDir.File("longer.wav");
    WriteBytes(same, ReadBytes(mWav));
    std::string bytes = ReadBytes(mWav);
    ASSERT_GT(bytes.size(), 44u + 4000u);
    const size_t at = 44 + 4000; // one sample of the first second
    int16_t sample = int16_t(uint8_t(bytes[at]) | uint16_t(uint8_t(bytes[at + 1])) << 8);
    sample = int16_t(sample == 32767 ? sample - 1 : sample + 1);
    bytes[at] = char(sample & 0xFF);
    bytes[at + 1] = char((sample >> 8) & 0xFF);
    WriteBytes(step, bytes);
    WriteToneWav(longer, 2.0);
    const struct {
        const std::string* output;
        bool expected;
    } cases[] = {{&same, true}, {&step, false}, {&longer, false}};
    for (const auto& c : cases) {
        recorded.clear();
        ASSERT_EQ(Run("var c = app.getTranscodeCore().createMediaComparator(" + Q(mWav) + ", " + Q(*c.output) +
                      "); record(c.isMediaPending(), c.compareAudio());"),
                  "");
        EXPECT_FALSE(Bool(0));
        EXPECT_EQ(Bool(1), c.expected) << *c.output;
    }
}

} // namespace
} // namespace scripttest
