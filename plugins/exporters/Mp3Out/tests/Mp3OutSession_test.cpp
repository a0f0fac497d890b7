// Mp3Out driven by the exporter host: the MP3 sweep console command runs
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

class Mp3OutSessionTest : public whrest::RestTest {
protected:
    std::string ExporterPath() const override { return MP3OUT_PLUGIN; }
    void SetUp() override
    {
        RestTest::SetUp();
        IngestHost::Initialize();
        ASSERT_EQ(IngestHost::LoadImporter(zereviz::utility::UTF8to16(MP3OUT_TEST_IMPORTER)), QDR::kSuccess);
    }
    void TearDown() override
    {
        IngestHost::Shutdown();
        RestTest::TearDown();
    }
};

// All 252 files of the sweep (mono and stereo, two qualities, seven bit
// rates, nine sample rates) are MP3 streams that ffprobe reads, with the
// channels of their names.
TEST_F(Mp3OutSessionTest, MP3SweepOnTheRealExporter)
{
    XHOST_REQUIRE_TOOL("ffprobe", "ffmpeg");
    std::ofstream(PathOf("clip.tstclip"))
        << "QVTTESTCLIP\nwidth=64\nheight=48\nrate=25/1\nframes=5\naudiorate=48000\nchannels=2\nvideo=1\n";
    std::filesystem::create_directories(PathOf("out"));
    zereviz::oUTF16StringStream out;
    ASSERT_TRUE(zereviz::console::CommandRegistry::Execute(
        zereviz::utility::UTF8to16("Zq.ExportToMP3 " + PathOf("clip.tstclip").string() + " " +
                                   PathOf("out/test").string()),
        out));
    const std::string printed = zereviz::utility::UTF16to8(out.str());
    size_t complete = 0;
    for (size_t at = printed.find("Export complete\n"); at != std::string::npos;
         at = printed.find("Export complete\n", at + 1))
        ++complete;
    EXPECT_EQ(complete, 252u) << printed.substr(0, 2000);

    size_t files = 0, checked = 0;
    for (const auto& e : std::filesystem::directory_iterator(PathOf("out"))) {
        if (e.path().extension() != ".mp3")
            continue;
        ++files;
        SCOPED_TRACE(e.path().filename().string());
        const std::string name = e.path().filename().string();
        const xhost::ToolRun probe =
            xhost::RunTool("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,channels", "-of", "compact",
                                       e.path().string()});
        ASSERT_EQ(probe.exitCode, 0) << probe.err;
        EXPECT_EQ(probe.err, "");
        const char* channels = name.rfind("testM", 0) == 0 ? "1" : "2";
        EXPECT_EQ(probe.out, std::string("stream|codec_name=mp3|channels=") + channels + "\n");
        ++checked;
    }
    EXPECT_EQ(files, 252u);
    EXPECT_EQ(checked, 252u);
}

} // namespace
