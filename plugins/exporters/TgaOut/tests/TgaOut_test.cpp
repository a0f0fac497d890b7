/*
 * Drives the built exporter through a fake host: each test sets up a frame, parameters or a
 * failure on the host, sends selectors, then checks the answer, the bytes on disk and what the
 * host recorded. The host object lives for one test, but its counters and injected failures
 * persist between calls within that test, so they are reset by hand between cases. Most pixel
 * checks rely on the coordinate pattern painted by MakeFrame, which makes a shifted, padded or
 * flipped row visible.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ExporterTestHost.h"
#include "ToolSupport.h"

namespace {

namespace fs = std::filesystem;
using xhost::Frame;

// Pixel (x, y) of memory row y is B = x, G = y, R = 200, A = 16 * y + x;
// bytes past 4 * width in a row are 0xEE.
Frame MakeFrame(int32_t w, int32_t h, int32_t stride)
{
    Frame f;
    f.width = w;
    f.height = h;
    f.rowBytes = stride;
    // Storage always has room for 4 * w bytes per row, even when the reported stride is too small,
    // zero or negative, so painting stays in bounds. For width 3 and stride -12 each row gets 12
    // bytes while rowBytes still says -12. For stride 20 each row ends in 8 filler bytes.
    const int32_t rowSpace = stride > 4 * w ? stride : 4 * w;
    f.pixels.assign(size_t(rowSpace) * size_t(h), 0xEE);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &f.pixels[size_t(y) * size_t(rowSpace) + size_t(x) * 4];
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 200, p[3] = uint8_t(16 * y + x);
        }
    return f;
}

// Gives each test a freshly loaded plugin, its own output folder and a host already holding still
// parameters at version 1, the version the exporter accepts.
class TgaOutTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep tests running in parallel out of each other's
        // folders.
        mDir = fs::temp_directory_path() / ("tgaout_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(mDir);
        std::string reason;
        // A fatal failure here makes googletest skip the test body, so no test runs against a
        // plugin that did not load.
        ASSERT_TRUE(host.Load(TGAOUT_PLUGIN, &reason)) << reason;
        host.outputPath = (mDir / "out.tga").string();
        host.AddStillParams();
        host.paramsVersion = 1;
    }
    void TearDown() override
    {
        // The error_code overload reports a failed removal without throwing, so cleanup cannot
        // fail a test.
        std::error_code ec;
        fs::remove_all(mDir, ec);
    }

    int32_t Export(int64_t start = 0)
    {
        exExportRec rec{};
        rec.exporterID = host.exporterID;
        rec.fileObject = 1;
        rec.startTime = start;
        rec.exportVideo = 1;
        return host.Call(exSelExport, &rec);
    }
    // Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector, just
    // like an empty file.
    std::vector<uint8_t> Output() const
    {
        std::ifstream in(host.outputPath, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    uint32_t Hidden(const std::string& id) { return host.params[id].rec.hidden; }

    xhost::TestHost host;
    fs::path mDir;
};

TEST_F(TgaOutTest, StartupRecordAndFixedAnswers)
{
    ExporterInfoRecord info{};
    ASSERT_EQ(host.Call(exSelStartup, &info), 0);
    EXPECT_EQ(info.fileType, 0x54504943u);
    EXPECT_EQ(info.classID, 0x3F3F3F3Fu);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.fileTypeName)), u"Targa");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.fileTypeDefaultExtension)), u"tga");
    EXPECT_EQ(info.canExportVideo, 1u);
    EXPECT_EQ(info.canExportAudio, 0u);
    EXPECT_EQ(info.singleFrameOnly, 1u);
    EXPECT_EQ(info.interfaceVersion, 3u);
    EXPECT_EQ(info.isCacheable, 1u);

    // Version 2 is just under the minimum, so startup answers 6. The version is put back before
    // the remaining selectors are sent.
    host.interfaceVersion = 2;
    ExporterInfoRecord old{};
    EXPECT_EQ(host.Call(exSelStartup, &old), 6);
    host.interfaceVersion = 3;

    // Selectors for which the exporter defines no handler answer -100, as does the unknown
    // selector -256; the instance calls answer 0.
    const struct {
        int32_t selector, result;
    } answers[] = {{exSelShutdown, -100},    {exSelBeginInstance, 0},          {exSelEndInstance, 0},
                   {exSelParamButton, -100}, {exSelQueryOutputFileList, -100}, {-256, -100}};
    for (auto a : answers) {
        uint8_t record[2048] = {};
        EXPECT_EQ(host.Call(a.selector, record), a.result) << a.selector;
    }
    exQueryOutputFileExtensionRec ext{};
    EXPECT_EQ(host.Call(exSelQueryOutputFileExtension, &ext), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ext.outFileExtension)), u"tga");
}

// The 18-byte header, then H rows of 4 x W bytes in memory order, whatever
// the stride; the alpha byte as rendered.
TEST_F(TgaOutTest, WritesHeaderAndUnpaddedRows)
{
    // The first two strides are exact, the last two carry 8 and 44 bytes of padding per row. The 1
    // x 1 case follows a 34-byte file, so its expected 22 bytes also show that nothing of the
    // earlier output remains.
    const struct {
        int32_t w, h, stride;
    } cases[] = {{2, 2, 8}, {1, 1, 4}, {3, 2, 20}, {5, 3, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " stride " << c.stride);
        host.frame = MakeFrame(c.w, c.h, c.stride);
        ASSERT_EQ(Export(), 0);
        const std::vector<uint8_t> b = Output();
        ASSERT_EQ(b.size(), 18u + 4u * uint32_t(c.w * c.h));
        // All sizes are below 256, so the high bytes at 13 and 15 are 0.
        const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(c.w), 0, uint8_t(c.h), 0, 32, 0};
        EXPECT_EQ(std::memcmp(b.data(), header, 18), 0);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                // Rows are packed in the file, so the stride plays no part in the offset: at width
                // 3, pixel (1, 1) starts at 18 + 4 * 4 = 34.
                const uint8_t* p = &b[18 + size_t(4 * (y * c.w + x))];
                EXPECT_EQ(p[0], x);
                EXPECT_EQ(p[1], y);
                EXPECT_EQ(p[2], 200);
                EXPECT_EQ(p[3], uint8_t(16 * y + x)) << "alpha as rendered";
            }
        EXPECT_EQ(host.framesDisposed, 1);
        EXPECT_EQ(host.renderersReleased, 1);
        EXPECT_FALSE(host.fileOpen);
        // Cleared so that the next case again expects exactly one disposal and one release.
        host.framesDisposed = host.renderersReleased = 0;
    }
    EXPECT_EQ(Output().size(), 18u + 4u * 15u);
}

// A 2 x 2 frame is 34 bytes on disk.
TEST_F(TgaOutTest, TwoByTwoIsThirtyFourBytes)
{
    host.frame = MakeFrame(2, 2, 8);
    ASSERT_EQ(Export(), 0);
    EXPECT_EQ(fs::file_size(host.outputPath), 34u);
}

// Strides that cannot hold the row, and sizes the 16-bit fields cannot hold,
// answer 6 with nothing written.
TEST_F(TgaOutTest, UnwritableFramesAreRefused)
{
    // Width 3 needs 12 bytes per row, which none of the first three strides provides. The last
    // case has a sufficient stride and fails only because 65536 is one past the largest 16-bit
    // size.
    const struct {
        int32_t w, h, stride;
    } cases[] = {{3, 2, 0}, {3, 2, -12}, {3, 2, 8}, {65536, 1, 4 * 65536}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " stride " << c.stride);
        host.frame = MakeFrame(c.w, c.h, c.stride);
        host.writeCalls = 0;
        EXPECT_EQ(Export(), 6);
        EXPECT_EQ(host.writeCalls, 0);
        EXPECT_TRUE(Output().empty());
        // A refused frame was still rendered, so it must still be handed back.
        EXPECT_EQ(host.framesDisposed, 1);
        host.framesDisposed = 0;
    }
}

// The render request differs from the bitmap's: field type 0 and last
// field 0, whatever the field-type parameter says; then each failure.
TEST_F(TgaOutTest, RenderRequestAndFailures)
{
    host.frame = MakeFrame(2, 2, 8);
    host.SetInt("KSTVVideoWidth", 640);
    host.SetInt("KSTVVideoHeight", 360);
    host.params["KSTVVideoAspect"].rec.value.pointValue = {10, 11};
    host.SetInt("KSTVVideoFieldType", 1);
    // A start time other than the default 0 shows that the requested time reaches the renderer
    // unchanged.
    ASSERT_EQ(Export(254016000000LL * 3), 0);
    const SequenceRender_ParamsRec& p = host.lastRenderParams;
    ASSERT_EQ(p.pixelFormatCount, 1);
    EXPECT_EQ(p.pixelFormats[0], 0x61726762u);
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 360);
    EXPECT_EQ(p.pixelAspectNum, 10);
    EXPECT_EQ(p.pixelAspectDen, 11);
    EXPECT_EQ(p.quality, 3);
    EXPECT_EQ(p.fieldType, 0);
    EXPECT_EQ(p.reserved44, 0);
    EXPECT_EQ(host.lastRenderTime, 254016000000LL * 3);

    // The index counts writes from 0, so writeCalls is reset before each attempt. For this two-row
    // frame write 0 is the header and write 2 is the second row.
    host.failWriteAt = 0;
    host.writeCalls = 0;
    EXPECT_EQ(Export(), 14) << "header write";
    host.failWriteAt = 2;
    host.writeCalls = 0;
    EXPECT_EQ(Export(), 14) << "row write";
    host.failWriteAt = -1;
    // A render error is passed through as it is, not mapped to one of the exporter's own codes.
    host.renderResult = -5;
    EXPECT_EQ(Export(), -5);
    host.renderResult = 0;
    // With no renderer the file has already been opened, so the check after this export confirms
    // that it was closed again.
    host.rendererID = 0;
    EXPECT_EQ(Export(), 6);
    EXPECT_FALSE(host.fileOpen);
    // A usable renderer is restored so that the open failure alone decides the answer, which is 11
    // and not the host's own 3.
    host.rendererID = 11;
    host.openResult = 3;
    EXPECT_EQ(Export(), 11);
}

// Defaults and post-processing through the locally acquired suite, and the
// answers without it or without a basic suite.
TEST_F(TgaOutTest, ParametersWithAndWithoutSuites)
{
    // Drops the parameters added in SetUp, so what is checked below comes from the exporter's own
    // default generation.
    host.params.clear();
    host.paramsVersion = 0;
    host.infoChannelType = 3;
    exGenerateDefaultParamRec defaults{};
    defaults.head.exporterID = host.exporterID;
    ASSERT_EQ(host.Call(exSelGenerateDefaultParams, &defaults), 0);
    // The braces make a list with the single element 2, not two elements. The 3 on the next line
    // is infoChannelType, which travels through the export info query into the localizing call.
    EXPECT_EQ(host.standardSetsAdded, std::vector<uint32_t>{2});
    EXPECT_EQ(host.localizedWith, std::vector<uint32_t>{3});
    EXPECT_EQ(host.paramsVersion, 1u);
    EXPECT_EQ(Hidden("KSTVVideoQuality"), 1u);
    EXPECT_EQ(Hidden("KSTVVideoFPS"), 1u);

    exPostProcessParamsRec post{};
    post.head.exporterID = host.exporterID;
    EXPECT_EQ(host.Call(exSelPostProcessParams, &post), 0);
    host.paramsVersion = 2;
    EXPECT_EQ(host.Call(exSelPostProcessParams, &post), int32_t(0x80000000));
    host.paramsVersion = 1;

    // Here the basic suite is present and only the parameter suite is refused, so both selectors
    // report the missing suite.
    host.refusedSuites = {"Cutwell Export Private Standard Param Suite"};
    EXPECT_EQ(host.Call(exSelPostProcessParams, &post), int32_t(0x80000000));
    EXPECT_EQ(host.Call(exSelGenerateDefaultParams, &defaults), int32_t(0x80000000));
    host.refusedSuites.clear();

    // Without a basic suite the two selectors differ: default generation fails, post-processing
    // answers 0. The records are emptied first, so finding them still empty proves that neither
    // call changed a parameter.
    host.offerBasicSuite = false;
    host.standardSetsAdded.clear();
    host.localizedWith.clear();
    host.changedParams.clear();
    EXPECT_EQ(host.Call(exSelGenerateDefaultParams, &defaults), int32_t(0x80000000));
    EXPECT_EQ(host.Call(exSelPostProcessParams, &post), 0);
    EXPECT_TRUE(host.standardSetsAdded.empty());
    EXPECT_TRUE(host.localizedWith.empty());
    EXPECT_TRUE(host.changedParams.empty());
}

// Outside readers see W x H at 32 bits, upright: the first line they give
// is the frame's last memory row. ImageMagick keeps the stored row order and
// tags it bottom-left, so it is asked to apply the orientation; ffmpeg
// applies it by itself.
TEST_F(TgaOutTest, OutsideToolsReadTheFileUpright)
{
    XHOST_REQUIRE_TOOL("file", "file");
    XHOST_REQUIRE_TOOL("identify", "imagemagick");
    XHOST_REQUIRE_TOOL("ffmpeg", "ffmpeg");
    // Stride 32 leaves 12 filler bytes after each 20-byte row; had they reached the file, the
    // decoded pixels would be shifted.
    host.frame = MakeFrame(5, 4, 32);
    ASSERT_EQ(Export(), 0);
    const xhost::ToolRun file = xhost::RunTool("file", {host.outputPath});
    EXPECT_NE(file.out.find("5 x 4 x 32"), std::string::npos) << file.out;
    const xhost::ToolRun id = xhost::RunTool("identify", {host.outputPath});
    EXPECT_NE(id.out.find("5x4"), std::string::npos) << id.out << id.err;
    const xhost::ToolRun orient = xhost::RunTool("identify", {"-format", "%[orientation]", host.outputPath});
    EXPECT_EQ(orient.out, "BottomLeft");
    // Both decoders produce headerless 8-bit RGB, so one loop can check the two results.
    std::vector<xhost::ToolRun> decoded{xhost::RunTool("convert", {host.outputPath, "-auto-orient", "rgb:-"})};
    decoded.push_back(xhost::RunTool(
        "ffmpeg", {"-loglevel", "error", "-i", host.outputPath, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}));
    for (const xhost::ToolRun& rgb : decoded) {
        ASSERT_EQ(rgb.out.size(), 5u * 4u * 3u) << rgb.err;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const size_t at = size_t(y * 5 + x) * 3;
                // The file stores blue, green, red, and the decoders return red first, so the
                // constant 200 leads and x comes last. The cast matters where char is signed,
                // since 200 would otherwise read as -56.
                EXPECT_EQ(uint8_t(rgb.out[at + 0]), 200);
                EXPECT_EQ(uint8_t(rgb.out[at + 1]), 3 - y) << "decoded row " << y << " is memory row " << 3 - y;
                EXPECT_EQ(uint8_t(rgb.out[at + 2]), x);
            }
    }
}

} // namespace
