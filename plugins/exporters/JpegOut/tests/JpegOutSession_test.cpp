// JpegOut driven by the exporter host: WriterHost's numbered-stills export
// of the session's video into the real plug-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "IngestHost/IngestHost.h"
#include "RestSupport.h"
#include "ToolSupport.h"
#include "VisionRender/VisionRender.h"

namespace {

class JpegOutSessionTest : public whrest::RestTest {
protected:
    std::string ExporterPath() const override { return JPEGOUT_PLUGIN; }
    void SetUp() override
    {
        RestTest::SetUp();
        Zq::VisionRender::Initialize();
        // The host's media suites the plug-in renders through.
        IngestHost::Initialize();
    }
    void TearDown() override
    {
        IngestHost::Shutdown();
        Zq::VisionRender::Shutdown();
        RestTest::TearDown();
    }
};

// N frames give N JPEG files that a decoder reads at the frame's size, each
// holding its own frame (a flat grey of the frame number).
TEST_F(JpegOutSessionTest, StillSequenceGivesOneFilePerFrame)
{
    XHOST_REQUIRE_TOOL("djpeg", "libjpeg-turbo-progs");
    std::filesystem::create_directories(PathOf("stills"));
    ASSERT_EQ(ExportStills("JPEG", 0x3F3F3F3F, "stills/j.jpg", 3), 0);
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(PathOf("stills")))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found, (std::vector<std::string>{"j0.jpg", "j1.jpg", "j2.jpg"}));
    for (size_t i = 0; i < found.size(); ++i) {
        const xhost::ToolRun pnm = xhost::RunTool("djpeg", {"-pnm", PathOf("stills/" + found[i]).string()});
        ASSERT_EQ(pnm.exitCode, 0) << pnm.err;
        const std::string header = "P6\n720 480\n255\n";
        ASSERT_EQ(pnm.out.substr(0, header.size()), header) << found[i];
        ASSERT_EQ(pnm.out.size(), header.size() + 720u * 480u * 3u);
        const size_t middle = header.size() + (240u * 720u + 360u) * 3u;
        EXPECT_NEAR(int(uint8_t(pnm.out[middle])), int(i), 1) << found[i];
    }
}

} // namespace
