/*
 * Runs the GIF exporter plug-in inside a fake host and checks its answers, the frames it asks for
 * and the file it writes. The fixture loads the plug-in, sets a 16 x 8 picture and sends the
 * startup selector; a test then decides what the host renders, calls Export and looks at the
 * host's records and the output. The output is read back by a small block walker here and, in some
 * tests, by outside tools. Settings made on the host last until they are changed, so a test with
 * several exports puts a fault back before it tries the next one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "AvUtils/GIF.h"
#include "ExporterTestHost.h"
#include "FrameKit/Vovi.h"
#include "ToolSupport.h"

namespace {

namespace fs = std::filesystem;
using xhost::Frame;
using Bytes = std::vector<uint8_t>;
// Frame durations and render times are counted in these ticks; 25 frames a second is a duration of
// kTps / 25.
constexpr int64_t kTps = xhost::kTicksPerSecond;

// A frame of W x H whose memory row y, pixel x is B = 8 * x, G = 8 * y,
// R = 40 * frame index (mod 256); frame index from the render time.
Frame Picture(int32_t w, int32_t h, int index)
{
    Frame f;
    f.width = w;
    f.height = h;
    f.rowBytes = 4 * w;
    // Filling with 255 sets the fourth byte of each pixel for good, since the loop below writes
    // bytes 0 to 2 only.
    f.pixels.assign(size_t(4 * w) * size_t(h), 255);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &f.pixels[size_t(y) * 4 * size_t(w) + 4 * size_t(x)];
            // The casts wrap: index 5 gives red 200, index 7 gives 280 - 256 = 24. Neighbouring
            // indexes differ in red everywhere, so a whole picture changes from frame to frame.
            p[0] = uint8_t(8 * x), p[1] = uint8_t(8 * y), p[2] = uint8_t(40 * index);
        }
    return f;
}

// The blocks of a GIF file as read back here (independently of AvUtils).
struct GifImage {
    // A delay of -1 means that no graphics control block came before the image, which a written
    // delay of 0 would not show.
    int left = 0, top = 0, width = 0, height = 0, delay = -1;
};
// What ReadGif found. A loopCount of -1 means there was no loop block, a tableSize of 0 no global
// colour table; trailer is kept apart from ok because a walk can end without one.
struct GifFile {
    bool ok = false;
    std::string version;
    int width = 0, height = 0, tableSize = 0, loopCount = -1;
    std::vector<GifImage> images;
    bool trailer = false;
};
// Walks the file block by block and collects sizes, delays and the loop count without decoding
// pixels. It expects images without a colour table of their own: such a table would be taken for
// data sub-blocks.
GifFile ReadGif(const Bytes& b)
{
    GifFile g;
    // The signature takes 6 bytes and the screen descriptor 7; anything shorter cannot be indexed
    // below and comes back with ok false.
    if (b.size() < 13)
        return g;
    g.version.assign(b.begin(), b.begin() + 6);
    g.width = b[6] | b[7] << 8;
    g.height = b[8] | b[9] << 8;
    // The low three bits n stand for 2^(n + 1) entries: 7 gives 256, and at 3 bytes an entry the
    // first block then starts at 13 + 768 = 781.
    g.tableSize = (b[10] & 0x80) ? 1 << ((b[10] & 7) + 1) : 0;
    size_t pos = 13 + size_t(3 * g.tableSize);
    // Steps over a chain of sub-blocks, each a length byte and that many bytes, up to the zero
    // length that ends it. The data is joined without the length bytes; a sub-block cut off by the
    // end of the file gives just the bytes there are.
    auto skip = [&](Bytes* into) {
        while (pos < b.size() && b[pos] != 0) {
            const size_t n = b[pos++];
            if (into)
                into->insert(into->end(), b.begin() + long(pos), b.begin() + long(std::min(pos + n, b.size())));
            pos += n;
        }
        ++pos;
    };
    // The delay stands in a block before its image, so it is held here until the image comes and
    // then reset; an image without its own control block shows -1 rather than its neighbour's
    // delay.
    int pendingDelay = -1;
    while (pos < b.size()) {
        const uint8_t kind = b[pos++];
        if (kind == 0x3B) {
            // True only when the trailer byte is the very last one, so stray bytes after it make
            // the check fail.
            g.trailer = pos == b.size();
            break;
        }
        if (kind == 0x21 && pos < b.size()) {
            const uint8_t label = b[pos++];
            Bytes data;
            skip(&data);
            // The four bytes are flags, delay low, delay high and transparent index; the delay is
            // in hundredths of a second.
            if (label == 0xF9 && data.size() == 4)
                pendingDelay = data[1] | data[2] << 8;
            // 14 is the 11-byte identifier plus a 3-byte sub-block, joined by skip: byte 11 is the
            // sub-block's id and bytes 12 and 13 hold the count, low byte first.
            if (label == 0xFF && data.size() == 14 && std::string(data.begin(), data.begin() + 11) == "NETSCAPE2.0")
                g.loopCount = data[12] | data[13] << 8;
            continue;
        }
        // An unknown block kind or a descriptor cut short ends the walk with ok still false; the
        // images found so far stay in the result.
        if (kind != 0x2C || pos + 10 > b.size())
            return g;
        GifImage image;
        image.left = b[pos] | b[pos + 1] << 8;
        image.top = b[pos + 2] | b[pos + 3] << 8;
        image.width = b[pos + 4] | b[pos + 5] << 8;
        image.height = b[pos + 6] | b[pos + 7] << 8;
        image.delay = pendingDelay;
        pendingDelay = -1;
        pos += 10; // descriptor and the LZW code size
        skip(nullptr);
        g.images.push_back(image);
    }
    // Also reached when the data simply runs out between blocks, which is why the tests check
    // trailer as well.
    g.ok = true;
    return g;
}

// Gives each test a plug-in that has been started and an output directory of its own. A fatal
// failure in SetUp skips the test's body, while TearDown still runs.
class GifOutTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep tests that run at the same time out of each
        // other's files.
        mDir = fs::temp_directory_path() / ("gifout_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(mDir);
        std::string reason;
        ASSERT_TRUE(host.Load(GIFOUT_PLUGIN, &reason)) << reason;
        host.outputPath = (mDir / "out.gif").string();
        host.AddVideoParams();
        host.paramsVersion = 1;
        SetSize(16, 8);
        ASSERT_EQ(Startup(), 0);
    }
    void TearDown() override
    {
        // A zeroed buffer stands in for the record of the shutdown call.
        uint8_t none[64] = {};
        host.Call(exSelShutdown, none);
        // With an error code, a directory that cannot be removed does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(mDir, ec);
    }
    // Can be called again within a test, which Failures does after a shutdown to start with
    // another set of suites.
    int32_t Startup()
    {
        ExporterInfoRecord info{};
        return host.Call(exSelStartup, &info);
    }
    void SetSize(int32_t w, int32_t h)
    {
        host.SetInt("KSTVVideoWidth", w);
        host.SetInt("KSTVVideoHeight", h);
    }
    // The rate parameter holds the length of one frame in ticks, not frames per second.
    void SetDuration(int64_t ticks) { host.params["KSTVVideoFPS"].rec.value.timeValue = ticks; }
    // Frames of the test picture; the index is the render time over d.
    void ServePictures(int64_t d)
    {
        // The size is read now and captured by value, so a later SetSize needs another
        // ServePictures.
        const int32_t w = host.IntParam("KSTVVideoWidth"), h = host.IntParam("KSTVVideoHeight");
        // The division drops the remainder: a time of 2 d gives index 2, and so would 2.5 d.
        host.frameAt = [w, h, d](int64_t time) { return Picture(w, h, int(time / d)); };
    }
    // Exports the range from start to end and returns the plug-in's answer. Render times and
    // progress are cleared first, so they describe the latest export; other counters, such as
    // writeCalls and waits, run on unless the test resets them.
    int32_t Export(int64_t start, int64_t end)
    {
        exExportRec rec{};
        rec.exporterID = host.exporterID;
        rec.fileObject = 1;
        rec.startTime = start;
        rec.endTime = end;
        rec.exportVideo = 1;
        host.renderTimes.clear();
        host.progress.clear();
        return host.Call(exSelExport, &rec);
    }
    // A file that is missing reads as an empty vector, just as an empty one does.
    Bytes Output() const
    {
        std::ifstream in(host.outputPath, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    xhost::TestHost host;
    fs::path mDir;
};

TEST_F(GifOutTest, StartupRecordAndSelectors)
{
    ExporterInfoRecord info{};
    ASSERT_EQ(host.Call(exSelStartup, &info), 0);
    EXPECT_EQ(info.fileType, 0x47494666u);
    EXPECT_EQ(info.classID, 0x47494666u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.fileTypeName)), u"Animated GIF");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.fileTypeDefaultExtension)), u"gif");
    EXPECT_EQ(info.canExportVideo, 1u);
    EXPECT_EQ(info.canExportAudio, 0u);
    EXPECT_EQ(info.singleFrameOnly, 0u);
    EXPECT_EQ(info.interfaceVersion, 3u);
    EXPECT_NE(std::find(host.acquired.begin(), host.acquired.end(), "Cutwell Palette Suite/1"), host.acquired.end());
    // An older host interface is refused with 6; the version then goes back to 3 for the calls
    // below.
    host.interfaceVersion = 2;
    ExporterInfoRecord old{};
    EXPECT_EQ(host.Call(exSelStartup, &old), 6);
    host.interfaceVersion = 3;

    const struct {
        int32_t selector, result;
    } answers[] = {{exSelBeginInstance, 0},          {exSelEndInstance, 0},           {exSelParamButton, -100},
                   {exSelQueryOutputFileList, -100}, {exSelQueryStillSequence, -100}, {-256, -100}};
    for (auto a : answers) {
        // The selectors take different record types, so a large zeroed buffer serves for them; the
        // last selector in the list is answered with -100 like the ones before it that are
        // declined.
        uint8_t record[2048] = {};
        EXPECT_EQ(host.Call(a.selector, record), a.result) << a.selector;
    }
    exQueryOutputFileExtensionRec ext{};
    EXPECT_EQ(host.Call(exSelQueryOutputFileExtension, &ext), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ext.outFileExtension)), u"gif");
}

TEST_F(GifOutTest, Parameters)
{
    // Drops what SetUp added, so that the parameters found below come from the plug-in itself.
    host.params.clear();
    host.paramsVersion = 0;
    host.infoChannelType = 2;
    exGenerateDefaultParamRec defaults{};
    defaults.head.exporterID = host.exporterID;
    ASSERT_EQ(host.Call(exSelGenerateDefaultParams, &defaults), 0);
    EXPECT_EQ(host.standardSetsAdded, std::vector<uint32_t>{0});
    EXPECT_EQ(host.localizedWith, std::vector<uint32_t>{2});
    EXPECT_EQ(host.params["KSTVVideoCodecGroup"].rec.hidden, 1u);
    EXPECT_EQ(host.paramsVersion, 1u);

    exPostProcessParamsRec post{};
    post.head.exporterID = host.exporterID;
    // Shown again by hand, so that the check after the call proves the refresh hid it.
    host.params["KSTVVideoCodecGroup"].rec.hidden = 0;
    EXPECT_EQ(host.Call(exSelPostProcessParams, &post), 0);
    EXPECT_EQ(host.params["KSTVVideoCodecGroup"].rec.hidden, 1u) << "hidden again by the refresh";
    // A parameter version other than the one the plug-in wrote, here 2 instead of 1, is refused; 1
    // is put back so that the next failure comes from the missing suite alone.
    host.paramsVersion = 2;
    EXPECT_EQ(host.Call(exSelPostProcessParams, &post), int32_t(0x80000000));
    host.paramsVersion = 1;
    host.refusedSuites = {"Cutwell Export Private Standard Param Suite"};
    EXPECT_EQ(host.Call(exSelPostProcessParams, &post), int32_t(0x80000000));
    EXPECT_EQ(host.Call(exSelGenerateDefaultParams, &defaults), int32_t(0x80000000));
}

// The delay rule, the frame range, both passes' render times and the file's
// blocks, for several frame rates including a rate given as 10 ticks.
TEST_F(GifOutTest, FramesDelaysAndBlocks)
{
    // The delay is 100 over the rate with the fraction dropped: 29.97 gives 3.33 and so 3, 15
    // gives 6.67 and so 6, not 7. A stored value of 10 ticks is taken as 10 frames a second.
    const struct {
        int64_t fpsValue; // the parameter's time value
        int64_t d;        // the frame duration it gives
        int delay;
    } cases[] = {
        {int64_t(kTps / 29.97), int64_t(kTps / 29.97), 3},
        {kTps / 25, kTps / 25, 4},
        {kTps / 10, kTps / 10, 10},
        {10, kTps / 10, 10},
        {kTps / 15, kTps / 15, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fpsValue);
        SetDuration(c.fpsValue);
        ServePictures(c.d);
        // The range covers frames 2 to 5 and half of frame 6; the half frame is not rendered,
        // which leaves four images.
        ASSERT_EQ(Export(2 * c.d, 6 * c.d + c.d / 2), 0);
        std::vector<int64_t> times;
        // The plug-in goes over the range twice, first for the palette and then for the images, so
        // the expected list is 2 d to 5 d two times over.
        for (int pass = 0; pass < 2; ++pass)
            for (int64_t f = 2; f < 6; ++f)
                times.push_back(f * c.d);
        EXPECT_EQ(host.renderTimes, times);
        EXPECT_EQ(host.liveFrames, 0);
        EXPECT_EQ(host.lastRenderParams.pixelFormatCount, 1);
        EXPECT_EQ(host.lastRenderParams.reserved44, 1);
        const GifFile g = ReadGif(Output());
        ASSERT_TRUE(g.ok);
        EXPECT_EQ(g.version, "GIF89a");
        EXPECT_EQ(g.width, 16);
        EXPECT_EQ(g.height, 8);
        EXPECT_EQ(g.tableSize, 256);
        // A count of 0 means that the animation repeats without end.
        EXPECT_EQ(g.loopCount, 0);
        ASSERT_EQ(g.images.size(), 4u);
        for (const GifImage& image : g.images)
            EXPECT_EQ(image.delay, c.delay);
        EXPECT_TRUE(g.trailer);
        EXPECT_EQ(g.images[0].width, 16);
        EXPECT_EQ(g.images[0].height, 8);
    }
    // Checked once after the five exports: what was made has been given back, with one renderer
    // released for each export.
    EXPECT_EQ(host.histogramsMade, host.histogramsDisposed);
    EXPECT_EQ(host.palettesMade, host.palettesDisposed);
    EXPECT_EQ(host.renderersReleased, 5);
    EXPECT_FALSE(host.fileOpen);
}

// Identical frames give a 1 x 1 image at the origin; a changed corner gives
// its rectangle; a range shorter than one frame gives one image.
TEST_F(GifOutTest, DifferenceRectanglesAndShortRange)
{
    const int64_t d = kTps / 25;
    host.frameAt = [](int64_t time) {
        Frame f = Picture(16, 8, 0);
        // Index 1 equals index 0, which gives the smallest image; index 2 differs in the red byte
        // of four pixels, which gives a 2 x 2 rectangle.
        if (time / (kTps / 25) == 2) {
            // Memory rows 1 and 2 (lines 5 and 6 from the top), pixels 3..4.
            for (int y = 1; y <= 2; ++y)
                for (int x = 3; x <= 4; ++x)
                    f.pixels[size_t(y) * 64 + size_t(x) * 4 + 2] = 250;
        }
        return f;
    };
    ASSERT_EQ(Export(0, 3 * d), 0);
    GifFile g = ReadGif(Output());
    ASSERT_EQ(g.images.size(), 3u);
    EXPECT_EQ(g.images[1].left, 0);
    EXPECT_EQ(g.images[1].top, 0);
    EXPECT_EQ(g.images[1].width, 1);
    EXPECT_EQ(g.images[1].height, 1);
    EXPECT_EQ(g.images[2].left, 3);
    EXPECT_EQ(g.images[2].top, 5) << "the picture is upright: memory row 2 is line 5";
    EXPECT_EQ(g.images[2].width, 2);
    EXPECT_EQ(g.images[2].height, 2);

    ASSERT_EQ(Export(5 * d, 5 * d + d / 2), 0);
    // A single frame is rendered once, not once for each pass.
    EXPECT_EQ(host.renderTimes, std::vector<int64_t>{5 * d});
    g = ReadGif(Output());
    ASSERT_EQ(g.images.size(), 1u);
    EXPECT_TRUE(g.trailer);
}

// Pause waits and resumes; an abort in the palette pass leaves nothing
// written and answers 0; one in the image pass still gives a valid file.
TEST_F(GifOutTest, PauseAndAbort)
{
    const int64_t d = kTps / 25;
    ServePictures(d);
    host.pauseAt = 1;
    ASSERT_EQ(Export(0, 4 * d), 0);
    EXPECT_EQ(host.waits, 1);
    // Four frames in two passes make eight steps, reported as k / 8; the list ends at 6 / 8 and
    // holds no second entry for the step that was paused.
    EXPECT_EQ(host.progress, (std::vector<float>{0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f}));
    EXPECT_EQ(ReadGif(Output()).images.size(), 4u);
    host.pauseAt = -1;

    host.abortAfter = 1;
    ASSERT_EQ(Export(0, 4 * d), 0);
    // The export before this one left four images at the same path, so an empty read shows that
    // the old file did not survive.
    EXPECT_TRUE(Output().empty());
    EXPECT_FALSE(host.fileOpen);

    // Four reports belong to the palette pass, so this abort falls into the image pass.
    host.abortAfter = 5;
    ASSERT_EQ(Export(0, 4 * d), 0);
    const GifFile g = ReadGif(Output());
    ASSERT_TRUE(g.ok);
    EXPECT_TRUE(g.trailer);
    EXPECT_EQ(g.images.size(), 3u) << "the image in hand and the last rendered one";
    EXPECT_EQ(host.liveFrames, 0);
}

// Failures and their answers; without the palette suite the output is never
// opened.
TEST_F(GifOutTest, Failures)
{
    const int64_t d = kTps / 25;
    ServePictures(d);
    // Three frames take three renders for the palette and three for the images, so 1 hits the
    // first pass and 4 the second.
    host.failRenderAt = 1;
    EXPECT_EQ(Export(0, 3 * d), 6) << "palette pass";
    host.failRenderAt = 4;
    EXPECT_EQ(Export(0, 3 * d), 6) << "image pass";
    host.failRenderAt = -1;
    EXPECT_EQ(host.liveFrames, 0);
    EXPECT_FALSE(host.fileOpen);

    for (long at : {0L, 1L, 3L}) {
        host.failWriteAt = at;
        // Export does not clear this counter, and failWriteAt needs it to start from 0 each time.
        host.writeCalls = 0;
        EXPECT_EQ(Export(0, 3 * d), 14) << at;
    }
    host.failWriteAt = -1;

    host.frameAt = [](int64_t) { return Picture(8, 8, 0); };
    EXPECT_EQ(Export(0, 3 * d), 6) << "a frame smaller than the image";
    ServePictures(d);
    host.rendererID = 0;
    EXPECT_EQ(Export(0, 3 * d), 6);
    EXPECT_FALSE(host.fileOpen);
    host.rendererID = 11;
    host.openResult = 3;
    EXPECT_EQ(Export(0, 3 * d), 11);
    host.openResult = 0;

    // The suites are acquired at startup, so the plug-in is shut down and started again for the
    // missing one to count. Startup itself still answers 0; the export is what fails.
    uint8_t none[64] = {};
    host.Call(exSelShutdown, none);
    host.offerPaletteSuite = false;
    ASSERT_EQ(Startup(), 0);
    // The exports above may have left a file here, which would make the check for its absence
    // meaningless.
    fs::remove(host.outputPath);
    EXPECT_EQ(Export(0, 3 * d), 6);
    EXPECT_FALSE(fs::exists(host.outputPath)) << "the output is never opened";
    EXPECT_TRUE(host.renderTimes.empty());
}

// ImageMagick and ffprobe read the file: N frames, upright, each decoded
// frame equal to the frame mapped through the palette built here the same
// way (FrameKit's histogram and median cut, each entry then the mean colour
// of the pixels its inverse table maps to it).
TEST_F(GifOutTest, OutsideToolsDecodeUprightPaletteFrames)
{
    XHOST_REQUIRE_TOOL("identify", "imagemagick");
    XHOST_REQUIRE_TOOL("ffprobe", "ffmpeg");
    XHOST_REQUIRE_TOOL("giftext", "giflib-tools");
    const int64_t d = kTps / 25;
    const int32_t w = 16, h = 8;
    const int frames = 5;
    ServePictures(d);
    ASSERT_EQ(Export(0, frames * d), 0);

    // One counter for each 5-5-5 cell: 32 x 32 x 32 = 32768. The frames are added up in the same
    // array, as one palette serves the whole animation.
    std::vector<uint32_t> histogram(32768, 0);
    for (int i = 0; i < frames; ++i) {
        const Frame f = Picture(w, h, i);
        Histogram32Hist(f.pixels.data(), w, h, f.rowBytes, histogram.data());
    }
    std::vector<uint8_t> inverse(kAvInverseTableSize);
    FK_PaletteHandle palette = HistogramToPalette(histogram.data(), inverse.data(), 256, 0);
    ASSERT_NE(palette, nullptr);
    std::vector<FK_PaletteEntry> entries(size_t(FK_GetPaletteEntryCount(palette)));
    FK_GetPaletteEntries(palette, 0, int32_t(entries.size()), entries.data());
    FK_DisposePalette(palette);
    // Each entry the pixels use is their mean colour.
    std::vector<double> sums(entries.size() * 4, 0.0);
    for (int i = 0; i < frames; ++i) {
        const Frame f = Picture(w, h, i);
        for (size_t at = 0; at < f.pixels.size(); at += 4) {
            const uint8_t* p = &f.pixels[at];
            // Four sums for each entry: red, green, blue and the number of pixels. Pixels lie in
            // memory as B, G, R, hence p[2] first.
            double* s = &sums[4 * inverse[AvInverseTableIndex(p[2], p[1], p[0])]];
            s[0] += p[2], s[1] += p[1], s[2] += p[0], s[3] += 1;
        }
    }
    // An entry that no pixel maps to keeps its median cut colour, which also avoids a division by
    // zero.
    for (size_t i = 0; i < entries.size(); ++i)
        if (const double n = sums[4 * i + 3]; n > 0)
            entries[i] = {uint8_t(std::lround(sums[4 * i] / n)), uint8_t(std::lround(sums[4 * i + 1] / n)),
                          uint8_t(std::lround(sums[4 * i + 2] / n)), 0};

    const xhost::ToolRun id = xhost::RunTool("identify", {"-format", "%w %h\n", host.outputPath});
    std::string sizes;
    for (int i = 0; i < frames; ++i)
        sizes += "16 8\n";
    EXPECT_EQ(id.out, sizes) << id.err;
    const xhost::ToolRun probe =
        xhost::RunTool("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                                   "stream=nb_read_frames,width,height", "-of", "csv=p=0", host.outputPath});
    EXPECT_EQ(probe.out, "16,8,5\n") << probe.err;

    const xhost::ToolRun text = xhost::RunTool("giftext", {host.outputPath});
    auto count = [&](const std::string& what) {
        size_t n = 0;
        // Searching on from at + 1 counts each place where the text starts.
        for (size_t at = text.out.find(what); at != std::string::npos; at = text.out.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Screen Size - Width = 16, Height = 8."), 1u) << text.out;
    EXPECT_EQ(count("BitsPerPixel = 8"), 1u) << text.out;
    EXPECT_EQ(count("Has Global Color Map"), 1u) << text.out;
    EXPECT_EQ(count("application block"), 1u) << text.out;
    EXPECT_EQ(count("graphics control"), size_t(frames)) << text.out;
    EXPECT_EQ(count("DelayTime: 4"), size_t(frames)) << text.out;
    // Every picture changes its red everywhere: each image is the whole one.
    EXPECT_EQ(count("Image Size - Left = 0, Top = 0, Width = 16, Height = 8."), size_t(frames)) << text.out;
    EXPECT_EQ(count("Image #5"), 1u) << text.out;
    EXPECT_EQ(count("terminated normally"), 1u) << text.out;

    // Coalescing lays each image over the ones before it, so that every frame comes out whole: 5 x
    // 16 x 8 x 3 = 1920 bytes.
    const xhost::ToolRun rgb = xhost::RunTool("convert", {host.outputPath, "-coalesce", "rgb:-"});
    ASSERT_EQ(rgb.out.size(), size_t(frames * w * h * 3)) << rgb.err;
    for (int i = 0; i < frames; ++i) {
        const Frame f = Picture(w, h, i);
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                // The tool gives the top line first, while memory starts at the bottom: output row
                // 0 is memory row 7.
                const uint8_t* p = &f.pixels[size_t(h - 1 - row) * size_t(f.rowBytes) + 4 * size_t(x)];
                const FK_PaletteEntry& e = entries[inverse[AvInverseTableIndex(p[2], p[1], p[0])]];
                const size_t at = ((size_t(i) * size_t(h) + size_t(row)) * size_t(w) + size_t(x)) * 3;
                EXPECT_EQ(uint8_t(rgb.out[at]), e.red) << "frame " << i << " row " << row << " x " << x;
                EXPECT_EQ(uint8_t(rgb.out[at + 1]), e.green) << "frame " << i << " row " << row << " x " << x;
                EXPECT_EQ(uint8_t(rgb.out[at + 2]), e.blue) << "frame " << i << " row " << row << " x " << x;
            }
    }
}

// Flat colours that the 5-5-5 cells cannot tell apart from their
// neighbours (253, 254, 128, 62) come out exactly as rendered.
TEST_F(GifOutTest, FlatColoursComeOutExactly)
{
    XHOST_REQUIRE_TOOL("convert", "imagemagick");
    const int32_t w = 16, h = 8;
    // Each band is four pixels wide. 253 and 255 share the cell 248 to 255, so a palette made from
    // cell values alone could not give 253 back; the mean of the pixels does.
    const uint8_t bands[4][3] = {{253, 253, 0}, {0, 0, 254}, {128, 128, 128}, {62, 0, 0}}; // R, G, B
    Frame f;
    f.width = w, f.height = h, f.rowBytes = 4 * w;
    f.pixels.assign(4 * size_t(w) * size_t(h), 255);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &f.pixels[size_t(y) * 4 * size_t(w) + 4 * size_t(x)];
            const uint8_t* c = bands[x / 4];
            p[0] = c[2], p[1] = c[1], p[2] = c[0];
        }
    host.frame = f;
    ASSERT_EQ(Export(0, kTps / 25), 0);
    const xhost::ToolRun rgb = xhost::RunTool("convert", {host.outputPath, "-coalesce", "rgb:-"});
    ASSERT_EQ(rgb.out.size(), size_t(w * h * 3)) << rgb.err;
    // The rows are all alike, so the column alone tells the band, whichever way up the picture is.
    for (int32_t i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(uint8_t(rgb.out[size_t(3 * i + c)]), bands[(i % w) / 4][c]) << "pixel " << i << " channel " << c;
}

// A 1920 x 1080 frame of noise needs more than 1.5 bytes per pixel of LZW
// data; it exports and decodes.
TEST_F(GifOutTest, NoiseFrameOfFullHDExports)
{
    XHOST_REQUIRE_TOOL("identify", "imagemagick");
    SetSize(1920, 1080);
    Frame noise;
    noise.width = 1920;
    noise.height = 1080;
    noise.rowBytes = 4 * 1920;
    noise.pixels.resize(size_t(noise.rowBytes) * 1080);
    // A fixed seed gives the same noise in every run.
    std::mt19937 random(7);
    for (uint8_t& b : noise.pixels)
        b = uint8_t(random());
    host.frame = noise;
    ASSERT_EQ(Export(0, kTps / 25), 0);
    const GifFile g = ReadGif(Output());
    ASSERT_EQ(g.images.size(), 1u);
    EXPECT_TRUE(g.trailer);
    const xhost::ToolRun id = xhost::RunTool("identify", {"-format", "%w %h", host.outputPath});
    EXPECT_EQ(id.out, "1920 1080") << id.err;
}

} // namespace
