/*
 * Loads the JPEG exporter into a simulated host, has it export generated frames to a temporary
 * file, and judges the result from the bytes on disk and the selectors' return codes. A fixture
 * gives each test its own directory and host; its export helper puts the frame and settings into
 * that host, and a second helper reads back whatever file the host's output path names. The checks
 * build on one another: segment layout first, then outside decoders and metadata readers, then
 * failures and parameters, and last a table of hashes that pins the exact bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ExporterTestHost.h"
#include "QDR/File.h"
#include "ToolSupport.h"
#include "qelcore/String.h"

namespace {

namespace fs = std::filesystem;
using xhost::Frame;

// A frame whose memory rows below h/2 are dark red and the others light
// blue, with a ramp across; memory row 0 is the picture's bottom line.
Frame MakeFrame(int32_t w, int32_t h)
{
    Frame f;
    f.width = w;
    f.height = h;
    f.rowBytes = 4 * w;
    f.pixels.assign(size_t(4 * w) * size_t(h), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Rows are packed without padding, so pixel (x, y) starts at y * 4w + 4x; bytes run
            // blue, green, red, alpha.
            uint8_t* p = &f.pixels[size_t(y) * size_t(4 * w) + size_t(4 * x)];
            // Rounds up, so an odd height gives the extra row to the red half: of 9 rows, 0 to 4
            // are red and 5 to 8 blue. A frame of one row is all red.
            const bool bottom = y < (h + 1) / 2;
            p[0] = bottom ? 20 : 230;                             // B
            // Green climbs from 60 at the left edge to 160 at the right; for w = 17, x = 8 gives
            // 60 + 800 / 16 = 110. A width of one has no span to divide by and stays at 60.
            p[1] = uint8_t(60 + (w > 1 ? 100 * x / (w - 1) : 0)); // G
            p[2] = bottom ? 200 : 30;                             // R
            p[3] = 255;
        }
    return f;
}

// One marker segment of the JPEG header. The start marker 0xD8 has no length field, so its bytes
// are just the marker itself.
struct Segment {
    uint8_t marker;
    std::vector<uint8_t> bytes; // marker and length included
};
// Walks the header from segment to segment by the stored lengths and stops after SOS, because the
// coded data behind it carries no length to step over. The input needs at least two bytes; the
// caller checks the size first.
std::vector<Segment> Segments(const std::vector<uint8_t>& b)
{
    std::vector<Segment> out;
    size_t at = 2;
    out.push_back({0xD8, {b.begin(), b.begin() + 2}});
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        const uint8_t m = b[at + 1];
        // Big-endian length that counts its own two bytes but not the marker: a stored 16 makes an
        // 18-byte segment, so one starting at 2 is followed by the next at 20.
        const size_t len = size_t(b[at + 2]) << 8 | b[at + 3];
        // A length running past the end of the file stops the walk before the copy could read out
        // of range; the caller then sees too few segments.
        if (at + 2 + len > b.size())
            break;
        out.push_back({m, {b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + 2 + len)}});
        at += 2 + len;
        if (m == 0xDA)
            break;
    }
    return out;
}

class JpegOutTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name together keep tests that run at the same time out of each
        // other's directories.
        mDir = fs::temp_directory_path() / ("jpegout_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(mDir);
        std::string reason;
        ASSERT_TRUE(host.Load(JPEGOUT_PLUGIN, &reason)) << reason;
        host.outputPath = (mDir / "out.jpg").string();
        host.AddStillParams();
        host.paramsVersion = 1;
    }
    void TearDown() override
    {
        // The hook is static, so a fault still armed when a test ends early would otherwise carry
        // over into the next test of the process.
        QDR::FileTestHook::Reset();
        // With an error code, a failed removal is ignored rather than thrown out of the teardown.
        std::error_code ec;
        fs::remove_all(mDir, ec);
    }
    // Runs one export and returns the plug-in's own answer. Frame, quality and aspect are set
    // afresh each time, since the host keeps them between calls; output path, renderer and render
    // result stay as the test last left them.
    int32_t Export(int32_t quality, const Frame& frame, int32_t aspectNum = 1, int32_t aspectDen = 1)
    {
        host.frame = frame;
        host.SetInt("KSTVVideoQuality", quality);
        host.params["KSTVVideoAspect"].rec.value.pointValue = {aspectNum, aspectDen};
        exExportRec rec{};
        rec.exporterID = host.exporterID;
        rec.fileObject = 1;
        rec.exportVideo = 1;
        return host.Call(exSelExport, &rec);
    }
    // A file that cannot be opened reads as an empty vector, so callers need the export's answer
    // or a size check as well.
    std::vector<uint8_t> Output() const
    {
        std::ifstream in(host.outputPath, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    xhost::TestHost host;
    fs::path mDir;
};

// The segments in order and byte for byte: APP0 with the aspect as
// densities, APP14, one DQT, SOF0, one DHT of four tables, SOS; no DRI.
TEST_F(JpegOutTest, SegmentsInOrder)
{
    // One quality on each side of 60, where the chroma sampling changes.
    for (int quality : {55, 90}) {
        SCOPED_TRACE(quality);
        ASSERT_EQ(Export(quality, MakeFrame(16, 16), 10, 11), 0);
        const std::vector<uint8_t> b = Output();
        ASSERT_GT(b.size(), 300u);
        EXPECT_EQ(b[b.size() - 2], 0xFF);
        EXPECT_EQ(b[b.size() - 1], 0xD9);
        const std::vector<Segment> s = Segments(b);
        ASSERT_EQ(s.size(), 7u);
        const uint8_t markers[7] = {0xD8, 0xE0, 0xEE, 0xDB, 0xC0, 0xC4, 0xDA};
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ(s[i].marker, markers[i]) << i;
        EXPECT_EQ(s[1].bytes,
                  (std::vector<uint8_t>{0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 10, 0, 11, 0, 0}));
        EXPECT_EQ(s[2].bytes,
                  (std::vector<uint8_t>{0xFF, 0xEE, 0, 14, 0x41, 0x64, 0x6F, 0x62, 0x65, 0, 100, 0xC0, 0, 0, 0, 1}));
        // Two marker bytes, two length bytes and two tables of one id byte plus 64 values: 4 + 2 *
        // 65 = 134. The ids therefore stand at 4 and 4 + 65 = 69.
        ASSERT_EQ(s[3].bytes.size(), 134u) << "DQT length 132";
        EXPECT_EQ(s[3].bytes[4], 0);
        EXPECT_EQ(s[3].bytes[69], 1);
        // The high half is the horizontal factor, the low half the vertical: 0x22 stores luma at
        // twice the chroma resolution both ways, 0x11 at the same.
        const uint8_t sampling = quality < 60 ? 0x22 : 0x11;
        EXPECT_EQ(s[4].bytes, (std::vector<uint8_t>{0xFF, 0xC0, 0, 17, 8, 0, 16, 0, 16, 3, 1, sampling, 0, 2, 0x11, 1,
                                                    3, 0x11, 1}));
        // One DHT with DC 0, DC 1, AC 0, AC 1.
        const std::vector<uint8_t>& dht = s[5].bytes;
        // Skips marker and length. Each table is a class and id byte, 16 counts of codes per
        // length, then as many symbols as the counts add up to, hence the step of 17 + count.
        size_t at = 4;
        std::vector<uint8_t> classes;
        while (at < dht.size()) {
            classes.push_back(dht[at]);
            size_t count = 0;
            for (int i = 1; i <= 16; ++i)
                count += dht[at + size_t(i)];
            at += 17 + count;
        }
        // Landing exactly on the end shows that the counts agree with the segment length and that
        // nothing trails the last table.
        EXPECT_EQ(at, dht.size());
        EXPECT_EQ(classes, (std::vector<uint8_t>{0x00, 0x01, 0x10, 0x11}));
        EXPECT_EQ(s[6].bytes, (std::vector<uint8_t>{0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0}));
        for (const Segment& seg : s)
            EXPECT_NE(seg.marker, 0xDD) << "no DRI";
    }
}

// Outputs at a table of sizes and qualities decode without warnings, with
// the sampling of their quality, and upright: the top decoded line is the
// frame's last memory row within the quality's error.
TEST_F(JpegOutTest, OutsideDecodersReadEveryOutput)
{
    XHOST_REQUIRE_TOOL("djpeg", "libjpeg-turbo-progs");
    XHOST_REQUIRE_TOOL("identify", "imagemagick");
    // 17x9 fills neither its last block column nor its last block row, and 1080 is no multiple of
    // 16, so padding at the edges is exercised as well as whole blocks.
    const std::pair<int, int> sizes[] = {{1, 1}, {17, 9}, {16, 16}, {1920, 1080}};
    for (auto [w, h] : sizes)
        for (int quality : {9, 10, 45, 55, 59, 60, 100}) {
            if (w == 1920 && quality != 59 && quality != 100)
                continue; // the large frame at both samplings is enough
            SCOPED_TRACE(testing::Message() << w << "x" << h << " q" << quality);
            const Frame frame = MakeFrame(w, h);
            ASSERT_EQ(Export(quality, frame), 0);
            const xhost::ToolRun d = xhost::RunTool("djpeg", {"-pnm", host.outputPath});
            ASSERT_EQ(d.exitCode, 0) << d.err;
            EXPECT_EQ(d.err, "") << "no decoder warnings";
            const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            ASSERT_EQ(d.out.rfind(header, 0), 0u) << d.out.substr(0, 20);
            const uint8_t* rgb = reinterpret_cast<const uint8_t*>(d.out.data() + header.size());
            // Must hold before the loop below reads pixels through rgb.
            ASSERT_EQ(d.out.size(), header.size() + size_t(w) * size_t(h) * 3);
            // Even the loosest tolerance tells the halves apart: a picture taller than one row and
            // written upside down would show red 200 where 30 is wanted.
            const double tolerance = quality < 20 ? 70 : quality < 60 ? 40 : 16;
            // Samples a few columns: width 1920 steps by 274, while widths under 14 step by one,
            // as a zero step would never end.
            for (int32_t x = 0; x < w; x += std::max(1, w / 7)) {
                const uint8_t* want = &frame.pixels[size_t(h - 1) * size_t(4 * w) + size_t(4 * x)];
                EXPECT_NEAR(rgb[3 * x + 0], want[2], tolerance) << "red of the top line, x " << x;
                EXPECT_NEAR(rgb[3 * x + 2], want[0], tolerance) << "blue of the top line, x " << x;
            }
            const xhost::ToolRun id =
                xhost::RunTool("identify", {"-format", "%[jpeg:sampling-factor]", host.outputPath});
            EXPECT_EQ(id.out, quality < 60 ? "2x2,1x1,1x1" : "1x1,1x1,1x1") << id.err;
        }
}

// exiftool sees JFIF 1.02 without units, the densities, the APP14 fields
// and the YCbCr transform.
TEST_F(JpegOutTest, MetadataReaders)
{
    XHOST_REQUIRE_TOOL("exiftool", "libimage-exiftool-perl");
    ASSERT_EQ(Export(90, MakeFrame(17, 9), 10, 11), 0);
    // With -n the values print as plain numbers, which the expected lines rely on; 49152 is
    // 0xC000, the two bytes C0 00 of the APP14 segment.
    const xhost::ToolRun e = xhost::RunTool("exiftool", {"-s", "-n", host.outputPath});
    ASSERT_EQ(e.exitCode, 0) << e.err;
    for (const char* line : {"JFIFVersion                     : 1 2", "ResolutionUnit                  : 0",
                             "XResolution                     : 10", "YResolution                     : 11",
                             "DCTEncodeVersion                : 100", "APP14Flags0                     : 49152",
                             "APP14Flags1                     : 0", "ColorTransform                  : 1"})
        EXPECT_NE(e.out.find(line), std::string::npos) << line << "\n" << e.out;
}

// Quality outside 1..100 encodes at 90: the same bytes as quality 90.
TEST_F(JpegOutTest, QualityFallback)
{
    ASSERT_EQ(Export(90, MakeFrame(17, 9)), 0);
    const std::vector<uint8_t> at90 = Output();
    for (int quality : {0, 101, -5}) {
        ASSERT_EQ(Export(quality, MakeFrame(17, 9)), 0);
        EXPECT_EQ(Output(), at90) << quality;
    }
    // A neighbouring quality has to differ, or the matches above would also pass for an encoder
    // that ignored the setting.
    ASSERT_EQ(Export(89, MakeFrame(17, 9)), 0);
    EXPECT_NE(Output(), at90);
}

// A failing write answers the I/O error (a full device, the Nth write; the
// host tells a full disk by the file's cause); a frame whose rows cannot be
// read, or no renderer, answers a failure before a file is written.
TEST_F(JpegOutTest, Failures)
{
    // This Linux device opens normally and refuses each write for lack of space, so the error
    // comes from writing, not from creating.
    host.outputPath = "/dev/full";
    EXPECT_EQ(Export(90, MakeFrame(64, 64)), exResultIOError);

    host.outputPath = (mDir / "out.jpg").string();
    const zereviz::UTF16String path = zereviz::utility::UTF8to16(host.outputPath);
    QDR::FileTestHook::FailNth(QDR::FileTestHook::Operation::Write, 2, QDR::kResultFileDiskFull, path);
    EXPECT_EQ(Export(90, MakeFrame(64, 64)), exResultIOError);
    QDR::FileTestHook::Reset();
    // The same path exports again once the fault is cleared, so the failed run left nothing behind
    // that blocks the next.
    EXPECT_EQ(Export(90, MakeFrame(64, 64)), 0);

    Frame narrow = MakeFrame(8, 8);
    // Eight pixels need 32 bytes a row; 16 cannot hold them.
    narrow.rowBytes = 16;
    // The successful export above left a file here; without removing it the existence check would
    // prove nothing.
    fs::remove(host.outputPath);
    EXPECT_EQ(Export(90, narrow), exResultFailed);
    EXPECT_FALSE(fs::exists(host.outputPath));
    host.rendererID = 0;
    EXPECT_EQ(Export(90, MakeFrame(8, 8)), 6);
    host.rendererID = 11;
    host.renderResult = -7;
    EXPECT_EQ(Export(90, MakeFrame(8, 8)), -7);
    // Six exports ran and the one with renderer 0 had nothing to release, so the five others,
    // failed ones included, each gave their renderer back.
    EXPECT_EQ(host.renderersReleased, 5);
}

// Parameters: quality shown at 90 within 1..100, field type hidden, the
// frame rate shown only with the still sequence; selector 12 writes the
// duration only when the flag is 1.
TEST_F(JpegOutTest, ParametersAndStillSequence)
{
    // Drops the parameters the fixture added, so what is read below was set up by the plug-in.
    host.params.clear();
    host.paramsVersion = 0;
    exGenerateDefaultParamRec defaults{};
    defaults.head.exporterID = host.exporterID;
    ASSERT_EQ(host.Call(exSelGenerateDefaultParams, &defaults), 0);
    EXPECT_EQ(host.standardSetsAdded, std::vector<uint32_t>{2});
    const exParamValueRec& q = host.params["KSTVVideoQuality"].rec;
    EXPECT_EQ(q.value.intValue, 90);
    EXPECT_EQ(q.rangeMin.intValue, 1);
    EXPECT_EQ(q.rangeMax.intValue, 100);
    EXPECT_EQ(q.hidden, 0u);
    EXPECT_EQ(host.params["KSTVVideoFieldType"].rec.hidden, 1u);
    EXPECT_EQ(host.params["KSTVVideoFPS"].rec.hidden, 1u);
    EXPECT_EQ(host.paramsVersion, 1u);

    exParamChangedRec changed{};
    changed.head.exporterID = host.exporterID;
    std::strcpy(changed.changedParamIdentifier, "KSTVStillSequence");
    host.SetInt("KSTVStillSequence", 1);
    EXPECT_EQ(host.Call(exSelParamChanged, &changed), 0);
    EXPECT_EQ(host.params["KSTVVideoFPS"].rec.hidden, 0u);

    exQueryStillSequenceRec still{};
    still.head.exporterID = host.exporterID;
    // A value no answer would give, to show whether the selector writes the field.
    still.exportFrameRate = -1;
    ASSERT_EQ(host.Call(exSelQueryStillSequence, &still), 0);
    EXPECT_EQ(still.exportAsStillSequence, 1u);
    EXPECT_EQ(int64_t{still.exportFrameRate}, xhost::kTicksPerSecond / 25);
    host.params["KSTVVideoFPS"].rec.value.timeValue = 2 * xhost::kTicksPerSecond;
    ASSERT_EQ(host.Call(exSelQueryStillSequence, &still), 0);
    // A frame duration of two seconds is not passed on; the answer is the duration for 29.97
    // frames per second, truncated to whole ticks.
    EXPECT_EQ(int64_t{still.exportFrameRate}, int64_t(double(xhost::kTicksPerSecond) / 29.97));

    host.SetInt("KSTVStillSequence", 0);
    EXPECT_EQ(host.Call(exSelParamChanged, &changed), 0);
    EXPECT_EQ(host.params["KSTVVideoFPS"].rec.hidden, 1u);
    // The earlier queries overwrote the field, so the marker value goes back in before checking
    // that it is left alone.
    still.exportFrameRate = -1;
    ASSERT_EQ(host.Call(exSelQueryStillSequence, &still), 0);
    EXPECT_EQ(still.exportAsStillSequence, 0u);
    EXPECT_EQ(int64_t{still.exportFrameRate}, -1) << "untouched";

    exPostProcessParamsRec post{};
    post.head.exporterID = host.exporterID;
    EXPECT_EQ(host.Call(exSelPostProcessParams, &post), 0);
    // Version 1, set by the defaults above, was accepted; 3 is answered with 0x80000000. Without
    // the basic suite the same version 3 gives 0 again, while generating defaults then fails.
    host.paramsVersion = 3;
    EXPECT_EQ(host.Call(exSelPostProcessParams, &post), int32_t(0x80000000));
    host.offerBasicSuite = false;
    EXPECT_EQ(host.Call(exSelPostProcessParams, &post), 0);
    EXPECT_EQ(host.Call(exSelGenerateDefaultParams, &defaults), int32_t(0x80000000));

    ExporterInfoRecord info{};
    host.offerBasicSuite = true;
    ASSERT_EQ(host.Call(exSelStartup, &info), 0);
    EXPECT_EQ(info.fileType, 0x4A504547u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.fileTypeName)), u"JPEG");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.fileTypeDefaultExtension)), u"jpg");
    EXPECT_EQ(info.singleFrameOnly, 1u);
    host.interfaceVersion = 2;
    EXPECT_EQ(host.Call(exSelStartup, &info), 6);
}

} // namespace

namespace {

// Folds the bytes in order into 64 bits; the unsigned product wraps, which is well defined. The
// hashes in FrozenOutputs hold only for this exact function, so changing a constant here means
// recomputing them all.
uint64_t Fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

// The outputs checked by the decoders above, frozen: any change to the
// encoder's bytes shows here.
TEST_F(JpegOutTest, FrozenOutputs)
{
    const struct {
        int w, h, quality;
        uint64_t hash;
    } cases[] = {
        {1, 1, 9, 0xafbcedfb031a0375ull},     {17, 9, 10, 0x87d553b4f7eceffeull},
        {16, 16, 45, 0xa770123ddd31e14dull},  {17, 9, 55, 0x42c74ba3baa03b83ull},
        {16, 16, 59, 0x18e905d806c01926ull},  {17, 9, 60, 0xb33e5eb78e0979f1ull},
        {16, 16, 100, 0x5b0485a975f94e34ull}, {1920, 1080, 59, 0xf757acb89395800cull},
    };
    // A mismatch does not end the loop, so one run lists all changed cases; a failed export does
    // end it, before a stale file is hashed. The 10:11 aspect puts the density bytes under the
    // hash too.
    for (const auto& c : cases) {
        ASSERT_EQ(Export(c.quality, MakeFrame(c.w, c.h), 10, 11), 0);
        EXPECT_EQ(Fnv1a(Output()), c.hash) << c.w << "x" << c.h << " q" << c.quality;
    }
}

} // namespace
