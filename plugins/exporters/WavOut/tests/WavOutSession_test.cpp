// WavOut driven by the exporter host: the WAVE sweep console command runs
// every export through WriterHost's sessions, on the test importer's clip,
// into the real plug-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "IngestHost/IngestHost.h"
#include "RestSupport.h"
#include "ToolSupport.h"
#include "qelcore/Console.h"

namespace {

class WavOutSessionTest : public whrest::RestTest {
protected:
    std::string ExporterPath() const override { return WAVOUT_PLUGIN; }
    void SetUp() override
    {
        RestTest::SetUp();
        IngestHost::Initialize();
        ASSERT_EQ(IngestHost::LoadImporter(zereviz::utility::UTF8to16(WAVOUT_TEST_IMPORTER)), QDR::kSuccess);
    }
    void TearDown() override
    {
        IngestHost::Shutdown();
        RestTest::TearDown();
    }
};

// All 90 files of the sweep, named by their tags, are WAVE files with the
// channels, rate and sample type of their names, and hold the clip's span.
TEST_F(WavOutSessionTest, WaveSweepOnTheRealExporter)
{
    XHOST_REQUIRE_TOOL("sox", "sox");
    // A 0.2 s clip with a 1 kHz stereo tone at 48 kHz.
    std::ofstream(PathOf("clip.tstclip"))
        << "QVTTESTCLIP\nwidth=64\nheight=48\nrate=25/1\nframes=5\naudiorate=48000\nchannels=2\nvideo=1\n";
    std::filesystem::create_directories(PathOf("out"));
    zereviz::oUTF16StringStream out;
    ASSERT_TRUE(zereviz::console::CommandRegistry::Execute(
        zereviz::utility::UTF8to16("Zq.ExportToWave " + PathOf("clip.tstclip").string() + " " +
                                   PathOf("out/test.wav").string()),
        out));
    const std::string printed = zereviz::utility::UTF16to8(out.str());
    size_t complete = 0;
    for (size_t at = printed.find("Export complete\n"); at != std::string::npos;
         at = printed.find("Export complete\n", at + 1))
        ++complete;
    EXPECT_EQ(complete, 90u) << printed.substr(0, 2000);

    const std::pair<const char*, int> channels[] = {{"M", 1}, {"S", 2}};
    const std::pair<const char*, int> rates[] = {{"8k", 8000},   {"11k", 11025}, {"16k", 16000},
                                                 {"22k", 22050}, {"32k", 32000}, {"44k", 44100},
                                                 {"48k", 48000}, {"88k", 88200}, {"96k", 96000}};
    const std::pair<const char*, const char*> types[] = {
        {"8t", "8-bit"}, {"16t", "16-bit"}, {"24t", "24-bit"}, {"32t", "32-bit"}, {"32f", "25-bit"}};
    size_t checked = 0;
    for (const auto& [ctag, count] : channels)
        for (const auto& [rtag, rate] : rates)
            for (const auto& [ttag, precision] : types) {
                const std::string name = std::string("out/test") + ctag + rtag + ttag + ".wav";
                SCOPED_TRACE(name);
                ASSERT_TRUE(std::filesystem::exists(PathOf(name)));
                const xhost::ToolRun info = xhost::RunTool("sox", {"--i", PathOf(name).string()});
                ASSERT_EQ(info.exitCode, 0) << info.err;
                EXPECT_NE(info.out.find("Channels       : " + std::to_string(count) + "\n"), std::string::npos)
                    << info.out;
                EXPECT_NE(info.out.find("Sample Rate    : " + std::to_string(rate) + "\n"), std::string::npos)
                    << info.out;
                EXPECT_NE(info.out.find(std::string("Precision      : ") + precision), std::string::npos) << info.out;
                EXPECT_NE(info.out.find("= " + std::to_string(rate / 5) + " samples"), std::string::npos) << info.out;
                ++checked;
            }
    EXPECT_EQ(checked, 90u);
}

} // namespace
