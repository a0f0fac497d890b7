/*
 * Loads the plug-in at BMPOUT_PLUGIN into a test host and sends it selectors directly, with no
 * session around it. The fixture makes a fresh host and temporary directory per test; a test then
 * sets the host's frame, parameters or faults, calls a selector, and compares the answer, the
 * record, the output bytes and the host's counters. The host keeps its state between calls, so
 * loops and failure sequences reset counters and faults before the next call. The last test hands
 * the written file to outside tools, so the format is not judged by this code alone.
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

// Assembles a little-endian number: the bytes 36 00 00 00 (hex) give 54. The caller must check the
// size of b first, since the indexing is unchecked, and ask for at most 4 bytes so that the shift
// stays below 32.
uint32_t LE(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(b[at + size_t(i)]) << (8 * i);
    return v;
}

// A frame whose pixel (x, y) of memory row y is B = x, G = y, R = 200, A = 255;
// bytes past 4 * width in a row are 0xEE.
Frame MakeFrame(int32_t w, int32_t h, int32_t stride)
{
    Frame f;
    f.width = w;
    f.height = h;
    f.rowBytes = stride;
    // The buffer is never narrower than the pixels need, even when the stride the frame reports is
    // short, zero or negative. For w = 3 and stride 8 the rows take 12 bytes while rowBytes still
    // says 8, so the fill below stays inside the vector.
    const int32_t rowSpace = stride > 4 * w ? stride : 4 * w;
    f.pixels.assign(size_t(rowSpace) * size_t(h), 0xEE);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &f.pixels[size_t(y) * size_t(rowSpace) + size_t(x) * 4];
            // The position is stored in a byte, so x and y would repeat from 256 on; the frames in
            // these tests are far smaller.
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 200, p[3] = 255;
        }
    return f;
}

// Fixture holding a loaded plug-in and a private output directory. Tests may change any host
// setting, because the host is built anew for the next test.
class BmpOutTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name together keep tests that run at the same time out of each
        // other's directory.
        mDir = fs::temp_directory_path() / ("bmpout_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(mDir);
        std::string reason;
        // A failed load is fatal here, so the test body is skipped while TearDown still removes
        // the directory.
        ASSERT_TRUE(host.Load(BMPOUT_PLUGIN, &reason)) << reason;
        host.outputPath = (mDir / "out.bmp").string();
        host.AddStillParams();
        // Version 1 is the one the plug-in itself sets with its defaults, so tests begin as if the
        // parameters had already been generated.
        host.paramsVersion = 1;
    }
    void TearDown() override
    {
        std::error_code ec;
        // The overload with an error code does not throw when the removal fails.
        fs::remove_all(mDir, ec);
    }

    // Runs one video export. The start time given here is the time the plug-in must ask the
    // renderer for.
    int32_t Export(int64_t start = 0)
    {
        exExportRec rec{};
        rec.exporterID = host.exporterID;
        rec.fileObject = 1;
        rec.startTime = start;
        rec.exportVideo = 1;
        return host.Call(exSelExport, &rec);
    }
    // Reads the whole output file. A file that cannot be opened gives an empty vector, the same as
    // an empty file.
    std::vector<uint8_t> Output() const
    {
        std::ifstream in(host.outputPath, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    int32_t Changed(const char* identifier)
    {
        exParamChangedRec rec{};
        rec.head.exporterID = host.exporterID;
        // The record starts zeroed and the last byte is never copied over, so the identifier stays
        // terminated even if it is cut short.
        std::strncpy(rec.changedParamIdentifier, identifier, sizeof(rec.changedParamIdentifier) - 1);
        return host.Call(exSelParamChanged, &rec);
    }
    uint32_t Hidden(const std::string& id) { return host.params[id].rec.hidden; }

    xhost::TestHost host;
    fs::path mDir;
};

// The start-up record, and version 2 leaving it untouched.
TEST_F(BmpOutTest, StartupRecord)
{
    ExporterInfoRecord info{};
    ASSERT_EQ(host.Call(exSelStartup, &info), 0);
    EXPECT_EQ(info.fileType, 0x44494242u);
    EXPECT_EQ(info.classID, 0x3F3F3F3Fu);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.fileTypeName)), u"Windows Bitmap");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.fileTypeDefaultExtension)), u"bmp");
    EXPECT_EQ(info.canExportVideo, 1u);
    EXPECT_EQ(info.canExportAudio, 0u);
    EXPECT_EQ(info.singleFrameOnly, 1u);
    EXPECT_EQ(info.interfaceVersion, 3u);
    EXPECT_EQ(info.isCacheable, 1u);
    // The three flags are joined with OR, so one comparison with 0 proves that none of them is
    // set.
    EXPECT_EQ(info.wantsNoProgressBar | info.hideInUI | info.maxAudiences, 0u);

    ExporterInfoRecord old{};
    host.interfaceVersion = 2;
    EXPECT_EQ(host.Call(exSelStartup, &old), 6);
    // Comparing the whole record with a zeroed one catches a write to any field, not just those
    // checked above.
    const ExporterInfoRecord zero{};
    EXPECT_EQ(std::memcmp(&old, &zero, sizeof(old)), 0);

    // Back to 3, so that the answers below are not affected by the refusal of version 2.
    host.interfaceVersion = 3;
    const struct {
        int32_t selector, result;
    } answers[] = {{exSelShutdown, -100},    {exSelBeginInstance, 0},          {exSelEndInstance, 0},
                   {exSelParamButton, -100}, {exSelQueryOutputFileList, -100}, {-256, -100}};
    for (auto a : answers) {
        // A zeroed block serves as the record for whichever selector the row names.
        uint8_t record[2048] = {};
        EXPECT_EQ(host.Call(a.selector, record), a.result) << a.selector;
    }
    exQueryOutputFileExtensionRec ext{};
    EXPECT_EQ(host.Call(exSelQueryOutputFileExtension, &ext), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ext.outFileExtension)), u"bmp");
}

// Headers and rows for a table of sizes: R padded to 4, rows in memory order,
// only R bytes per row from a wider stride.
TEST_F(BmpOutTest, WritesHeadersAndRows)
{
    // A row takes 3 * w bytes rounded up to a multiple of 4: width 1 gives 3, so 4; width 5 gives
    // 15, so 16; width 4 gives 12 and needs no padding. The 3 x 2 frame with stride 20 has 8 spare
    // bytes of 0xEE per row that must not reach the file.
    const struct {
        int32_t w, h, stride, rowBytes;
    } cases[] = {{1, 1, 4, 4}, {3, 2, 12, 12}, {3, 2, 20, 12}, {5, 3, 20, 16}, {4, 1, 16, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " stride " << c.stride);
        host.frame = MakeFrame(c.w, c.h, c.stride);
        ASSERT_EQ(Export(), 0);
        const std::vector<uint8_t> b = Output();
        // The pixels start after a 14-byte file header and a 40-byte info header.
        const uint32_t size = 54 + uint32_t(c.rowBytes * c.h);
        ASSERT_EQ(b.size(), size);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(LE(b, 2, 4), size);
        EXPECT_EQ(LE(b, 6, 4), 0u);
        EXPECT_EQ(LE(b, 10, 4), 54u);
        EXPECT_EQ(LE(b, 14, 4), 40u);
        EXPECT_EQ(LE(b, 18, 4), uint32_t(c.w));
        // A positive height means the rows are stored bottom-up, so memory row 0 is the bottom
        // line of the picture.
        EXPECT_EQ(LE(b, 22, 4), uint32_t(c.h));
        EXPECT_EQ(LE(b, 26, 2), 1u);
        EXPECT_EQ(LE(b, 28, 2), 24u);
        EXPECT_EQ(LE(b, 30, 4), 0u);
        EXPECT_EQ(LE(b, 34, 4), uint32_t(c.rowBytes * c.h));
        for (size_t at = 38; at < 54; ++at)
            EXPECT_EQ(b[at], 0) << at;
        for (int32_t y = 0; y < c.h; ++y) {
            std::vector<uint8_t> expected;
            for (int32_t x = 0; x < c.w; ++x)
                expected.insert(expected.end(), {uint8_t(x), uint8_t(y), 200});
            // The resize adds zeros, so padding bytes in the file must be 0 as well.
            expected.resize(size_t(c.rowBytes), 0);
            const auto row = b.begin() + 54 + y * c.rowBytes;
            EXPECT_EQ(std::vector<uint8_t>(row, row + c.rowBytes), expected) << "row " << y;
        }
        EXPECT_EQ(host.framesDisposed, 1);
        EXPECT_EQ(host.renderersReleased, 1);
        EXPECT_FALSE(host.fileOpen);
        // The host outlives the loop pass; without the reset the next case would count 2.
        host.framesDisposed = host.renderersReleased = 0;
    }
}

// A stride that cannot hold the row answers 6 before anything is written.
TEST_F(BmpOutTest, ShortStrideIsRefused)
{
    // For width 3 a row needs 12 bytes. The strides are zero, negative, and 8, which is one pixel
    // short.
    for (int32_t stride : {0, -4 * 3, 4 * 3 - 4}) {
        SCOPED_TRACE(stride);
        host.frame = MakeFrame(3, 2, stride);
        host.writeCalls = 0;
        EXPECT_EQ(Export(), 6);
        EXPECT_EQ(host.writeCalls, 0);
        EXPECT_TRUE(Output().empty());
        EXPECT_EQ(host.framesDisposed, 1) << "the frame is still disposed of";
        host.framesDisposed = 0;
    }
}

// The render request, and the failures of each step with their answers.
TEST_F(BmpOutTest, RenderRequestAndFailures)
{
    host.frame = MakeFrame(2, 2, 8);
    // The frame is 2 x 2 while the parameters say 640 x 360, which shows that the requested size
    // comes from the parameters.
    host.SetInt("KSTVVideoWidth", 640);
    host.SetInt("KSTVVideoHeight", 360);
    host.params["KSTVVideoAspect"].rec.value.pointValue = {10, 11};
    host.SetInt("KSTVVideoFieldType", 7);
    ASSERT_EQ(Export(254016000000LL * 2), 0);
    const SequenceRender_ParamsRec& p = host.lastRenderParams;
    EXPECT_EQ(p.pixelFormatCount, 1);
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 360);
    EXPECT_EQ(p.pixelAspectNum, 10);
    EXPECT_EQ(p.pixelAspectDen, 11);
    EXPECT_EQ(p.quality, 3);
    EXPECT_EQ(p.quality2, 3);
    EXPECT_EQ(p.fieldType, 0) << "a field type other than 1 or 2 is progressive";
    EXPECT_EQ(p.reserved44, 1);
    EXPECT_EQ(host.lastRenderTime, 254016000000LL * 2);

    // Writes are counted from 0, and the counter is cleared before each of these exports so that
    // the index refers to the export at hand. Each fault is lifted before the next is set, so one
    // cause explains each answer.
    host.failWriteAt = 0;
    host.writeCalls = 0;
    EXPECT_EQ(Export(), 14) << "header write";
    host.failWriteAt = 2;
    host.writeCalls = 0;
    EXPECT_EQ(Export(), 14) << "row write";
    host.failWriteAt = -1;
    // A negative answer from the renderer comes back unchanged, whereas a missing renderer gives 6
    // and a failed open gives 11 whatever the host's own code was.
    host.renderResult = -5;
    EXPECT_EQ(Export(), -5);
    host.renderResult = 0;
    host.rendererID = 0;
    EXPECT_EQ(Export(), 6);
    EXPECT_FALSE(host.fileOpen);
    host.rendererID = 11;
    host.openResult = 3;
    EXPECT_EQ(Export(), 11);
}

// Default and post-process parameters: the still set, quality hidden, the
// frame rate shown only with the still sequence.
TEST_F(BmpOutTest, ParametersAndFrameRateVisibility)
{
    // Emptied so that the parameters checked below come from the plug-in's defaults and not from
    // the fixture.
    host.params.clear();
    host.paramsVersion = 0;
    // This channel type must reappear as the argument of the localizing call.
    host.infoChannelType = 3;
    exGenerateDefaultParamRec defaults{};
    defaults.head.exporterID = host.exporterID;
    ASSERT_EQ(host.Call(exSelGenerateDefaultParams, &defaults), 0);
    EXPECT_EQ(host.standardSetsAdded, std::vector<uint32_t>{2});
    EXPECT_EQ(host.localizedWith, std::vector<uint32_t>{3});
    EXPECT_EQ(host.paramsVersion, 1u);
    EXPECT_EQ(Hidden("KSTVVideoQuality"), 1u);
    EXPECT_EQ(Hidden("KSTVVideoFPS"), 1u);

    // Clearing the log leaves only the changes made by the next call: a new width must touch no
    // parameter.
    host.changedParams.clear();
    EXPECT_EQ(Changed("KSTVVideoWidth"), 0);
    EXPECT_TRUE(host.changedParams.empty());
    host.SetInt("KSTVStillSequence", 1);
    EXPECT_EQ(Changed("KSTVStillSequence"), 0);
    EXPECT_EQ(Hidden("KSTVVideoFPS"), 0u);
    host.SetInt("KSTVStillSequence", 0);
    EXPECT_EQ(Changed("KSTVStillSequence"), 0);
    EXPECT_EQ(Hidden("KSTVVideoFPS"), 1u);

    exPostProcessParamsRec post{};
    post.head.exporterID = host.exporterID;
    EXPECT_EQ(host.Call(exSelPostProcessParams, &post), 0);
    host.paramsVersion = 2;
    EXPECT_EQ(host.Call(exSelPostProcessParams, &post), int32_t(0x80000000));
    // The version is made valid again, so the refused suite is the one reason left for the
    // failure.
    host.paramsVersion = 1;
    host.refusedSuites = {"Cutwell Export Private Standard Param Suite"};
    EXPECT_EQ(host.Call(exSelPostProcessParams, &post), int32_t(0x80000000));
    EXPECT_EQ(host.Call(exSelGenerateDefaultParams, &defaults), int32_t(0x80000000));
}

// The still-sequence answer carries the frame duration only when set.
TEST_F(BmpOutTest, StillSequenceQuery)
{
    exQueryStillSequenceRec rec{};
    rec.head.exporterID = host.exporterID;
    // A value no answer would give, which shows that the field is left alone while the sequence is
    // off.
    rec.exportFrameRate = -1;
    ASSERT_EQ(host.Call(exSelQueryStillSequence, &rec), 0);
    EXPECT_EQ(rec.exportAsStillSequence, 0u);
    EXPECT_EQ(int64_t{rec.exportFrameRate}, -1);
    host.SetInt("KSTVStillSequence", 1);
    ASSERT_EQ(host.Call(exSelQueryStillSequence, &rec), 0);
    EXPECT_EQ(rec.exportAsStillSequence, 1u);
    EXPECT_EQ(int64_t{rec.exportFrameRate}, xhost::kTicksPerSecond / 25);
    // A rate outside (0, one second] falls back to 29.97 frames per second.
    host.params["KSTVVideoFPS"].rec.value.timeValue = 0;
    ASSERT_EQ(host.Call(exSelQueryStillSequence, &rec), 0);
    EXPECT_EQ(int64_t{rec.exportFrameRate}, int64_t(double(xhost::kTicksPerSecond) / 29.97));
    // As a float the parameter is a rate, so 50.0 gives a fiftieth of a second; as a time value it
    // is already a duration in ticks.
    host.params["KSTVVideoFPS"].type = exParamType_float;
    host.params["KSTVVideoFPS"].rec.value.floatValue = 50.0;
    ASSERT_EQ(host.Call(exSelQueryStillSequence, &rec), 0);
    EXPECT_EQ(int64_t{rec.exportFrameRate}, xhost::kTicksPerSecond / 50);
}

// Outside readers see W x H at 24 bits, upright: the first line they give
// is the frame's last memory row.
TEST_F(BmpOutTest, OutsideToolsReadTheFileUpright)
{
    XHOST_REQUIRE_TOOL("file", "file");
    XHOST_REQUIRE_TOOL("identify", "imagemagick");
    host.frame = MakeFrame(5, 4, 20);
    ASSERT_EQ(Export(), 0);
    const xhost::ToolRun file = xhost::RunTool("file", {host.outputPath});
    EXPECT_NE(file.out.find("5 x 4 x 24"), std::string::npos) << file.out;
    const xhost::ToolRun id = xhost::RunTool("identify", {"-format", "%w %h %z", host.outputPath});
    // The tool gives the depth per channel, hence 8 for a 24-bit file.
    EXPECT_EQ(id.out, "5 4 8") << id.err;
    // Raw output is three bytes per pixel in R, G, B order from the top line down, 60 bytes for 5
    // x 4.
    const xhost::ToolRun rgb = xhost::RunTool("convert", {host.outputPath, "rgb:-"});
    ASSERT_EQ(rgb.out.size(), 5u * 4u * 3u) << rgb.err;
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(uint8_t(rgb.out[size_t(x) * 3 + 0]), 200) << "red of the top line";
        EXPECT_EQ(uint8_t(rgb.out[size_t(x) * 3 + 1]), 3) << "the top line is memory row 3";
        EXPECT_EQ(uint8_t(rgb.out[size_t(x) * 3 + 2]), x) << "blue";
    }
}

} // namespace
