// BmpOut driven by the exporter host: the BMP console command exports the
// test importer's clip through WriterHost's session and the video renderer
// into the real plug-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "IngestHost/IngestHost.h"
#include "RestSupport.h"
#include "ToolSupport.h"
#include "VisionRender/VisionRender.h"
#include "qelcore/Console.h"
#include "sdk/Exporter.h"

namespace {

class BmpOutSessionTest : public whrest::RestTest {
protected:
    std::string ExporterPath() const override { return BMPOUT_PLUGIN; }
    void SetUp() override
    {
        RestTest::SetUp();
        Zq::VisionRender::Initialize();
        IngestHost::Initialize();
        ASSERT_EQ(IngestHost::LoadImporter(zereviz::utility::UTF8to16(BMPOUT_TEST_IMPORTER)), QDR::kSuccess);
    }
    void TearDown() override
    {
        IngestHost::Shutdown();
        Zq::VisionRender::Shutdown();
        RestTest::TearDown();
    }
};

// The picture is upright: frame 0's bar band (all bars black) is the bottom
// eighth of the picture outside readers show.
TEST_F(BmpOutSessionTest, ExportedFrameIsUpright)
{
    XHOST_REQUIRE_TOOL("identify", "imagemagick");
    XHOST_REQUIRE_TOOL("convert", "imagemagick");
    std::ofstream(PathOf("clip.tstclip"))
        << "QVTTESTCLIP\nwidth=64\nheight=48\nrate=25/1\nframes=5\naudiorate=0\nchannels=2\nvideo=1\n";
    const std::string bmp = PathOf("out.bmp").string();
    zereviz::oUTF16StringStream out;
    ASSERT_TRUE(zereviz::console::CommandRegistry::Execute(
        zereviz::utility::UTF8to16("Zq.ExportToBMP " + PathOf("clip.tstclip").string() + " " + bmp), out));
    ASSERT_TRUE(std::filesystem::exists(bmp)) << zereviz::utility::UTF16to8(out.str());
    const xhost::ToolRun id = xhost::RunTool("identify", {"-format", "%w %h %z", bmp});
    ASSERT_EQ(id.exitCode, 0) << id.err;
    int w = 0, h = 0, depth = 0;
    ASSERT_EQ(std::sscanf(id.out.c_str(), "%d %d %d", &w, &h, &depth), 3) << id.out;
    EXPECT_EQ(depth, 8);
    const xhost::ToolRun rgb = xhost::RunTool("convert", {bmp, "rgb:-"});
    ASSERT_EQ(rgb.out.size(), size_t(w) * size_t(h) * 3) << rgb.err;
    auto pixel = [&](int x, int y) {
        const size_t at = (size_t(y) * size_t(w) + size_t(x)) * 3;
        return std::to_string(uint8_t(rgb.out[at])) + "," + std::to_string(uint8_t(rgb.out[at + 1])) + "," +
               std::to_string(uint8_t(rgb.out[at + 2]));
    };
    // The picture may sit between black borders of equal height; upright,
    // the black bar band adds to the bottom ones.
    int first = -1, last = -1;
    for (int y = 0; y < h; ++y)
        if (pixel(w / 2, y) == "64,0,0") {
            if (first < 0)
                first = y;
            last = y;
        }
    ASSERT_GE(first, 0) << "the body colour is in the picture";
    EXPECT_EQ(pixel(w / 2, h - 1), "0,0,0");
    const int topBlack = first, bottomBlack = h - 1 - last;
    const int band = (last - first + 1) / 7;
    EXPECT_NEAR(bottomBlack - topBlack, band, 2 + band / 10.0) << "the bar band is the picture's bottom eighth";
}

} // namespace

namespace {

// The numbered-stills export of the session: N frames give N bitmaps that
// outside readers take, each holding its own frame. A frame that cannot be
// had (BmpOut answers 6) ends the sequence there as a failed export, which
// leaves no file: neither the empty one opened before the render nor the
// stills before it.
TEST_F(BmpOutSessionTest, StillSequenceGivesOneFilePerFrameAndStopsAtAFailedFrame)
{
    XHOST_REQUIRE_TOOL("identify", "imagemagick");
    struct Row {
        int64_t frames, unrenderable;
        int32_t result;
        std::vector<std::string> pictures;
    };
    const Row rows[] = {
        {4, -1, 0, {"s0.bmp", "s1.bmp", "s2.bmp", "s3.bmp"}},
        {1, -1, 0, {"s0.bmp"}},
        {5, 2, exSessionResultOther, {}},
        {3, 0, exSessionResultOther, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.frames << " frames, unrenderable " << r.unrenderable);
        std::filesystem::remove_all(PathOf("stills"));
        std::filesystem::create_directories(PathOf("stills"));
        EXPECT_EQ(ExportStills("DIBB", 0x3F3F3F3F, "stills/s.bmp", r.frames, r.unrenderable), r.result);
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(PathOf("stills")))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, r.pictures);
        for (size_t i = 0; i < r.pictures.size(); ++i) {
            const std::string path = PathOf("stills/" + r.pictures[i]).string();
            const xhost::ToolRun id = xhost::RunTool("identify", {"-format", "%w %h", path});
            EXPECT_EQ(id.exitCode, 0) << id.err;
            EXPECT_EQ(id.out, "720 480") << r.pictures[i];
            // The first pixel of the file holds frame i's colour byte.
            std::ifstream in(path, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
            ASSERT_GE(bytes.size(), 57u);
            EXPECT_EQ(uint8_t(bytes[54]), uint8_t(i)) << r.pictures[i];
            EXPECT_EQ(uint8_t(bytes[56]), uint8_t(i)) << r.pictures[i];
        }
    }
}

} // namespace
