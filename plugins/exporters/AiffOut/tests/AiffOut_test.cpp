/*
 * Drives the AIFF exporter plug-in through a simulated host and checks the bytes it writes, the
 * answers it returns and the calls it makes back. The fixture loads the plug-in into a fresh host
 * for each test and points it at a private temporary directory. A test then sets the format
 * parameters and the host's audio source, runs an export over a span of ticks, and reads the
 * finished file back whole. Layout checks work from fixed byte offsets, and the last test has
 * external audio tools read the files too. Faults are injected through host fields and a
 * process-wide file hook, which teardown resets.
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

namespace {

namespace fs = std::filesystem;
// Ticks are the host's time unit. Spans are passed in ticks, while the expectations are mostly in
// sample frames.
constexpr int64_t kTps = xhost::kTicksPerSecond;

// Reads up to four bytes as a big-endian unsigned number, the byte order of AIFF fields: 0x40 0x00
// gives 0x4000. The index is not checked, so callers assert the file's size first wherever it may
// be short.
uint32_t BE(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | b[at + size_t(i)];
    return v;
}
// Takes exactly four bytes, so at + 4 must not pass the end of the buffer.
std::string Tag(const std::vector<uint8_t>& b, size_t at)
{
    return std::string(b.begin() + long(at), b.begin() + long(at) + 4);
}

// Holds the host and the directory that one test works in. GoogleTest builds a new fixture for
// each test, so changes to host fields carry over between the steps of a test but not into the
// next one.
class AiffOutTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep runs in parallel from sharing an output file.
        mDir = fs::temp_directory_path() / ("aiffout_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(mDir);
        std::string reason;
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, so the
        // directory made above is removed either way.
        ASSERT_TRUE(host.Load(AIFFOUT_PLUGIN, &reason)) << reason;
        host.outputPath = (mDir / "out.aif").string();
        host.AddAudioParams();
    }
    void TearDown() override
    {
        // The hook is static state, so a fault still armed at the end of one test would otherwise
        // hit the next one's writes.
        QDR::FileTestHook::Reset();
        // With an error code remove_all reports trouble instead of throwing, so a failed cleanup
        // does not fail the test.
        std::error_code ec;
        fs::remove_all(mDir, ec);
    }
    void SetFormat(int32_t rate, int32_t channels, int32_t sampleType)
    {
        host.SetInt("KSTVAudioRatePerSecond", rate);
        host.SetInt("KSTVAudioNumChannels", channels);
        host.SetInt("KSTVAudioSampleType", sampleType);
    }
    // Runs one audio-only export over the given ticks and returns the plug-in's answer. The audio
    // position and the block list are reset first so that they describe this call alone; other
    // host records, such as progress, keep growing until a test clears them.
    int32_t Export(int64_t startTicks, int64_t endTicks)
    {
        exExportRec rec{};
        rec.exporterID = host.exporterID;
        rec.fileObject = 1;
        rec.exportAudio = 1;
        rec.startTime = startTicks;
        rec.endTime = endTicks;
        host.audioPosition = 0;
        host.audioBlocks.clear();
        return host.Call(exSelExport, &rec);
    }
    // The division comes first and truncates, so the span is a whole number of frames only for
    // rates that divide kTicksPerSecond evenly.
    int32_t ExportFrames(int64_t frames, int32_t rate) { return Export(0, frames * (kTps / rate)); }
    std::vector<uint8_t> Output() const
    {
        // A file that cannot be opened gives an empty vector, so the size checks in the tests also
        // catch a missing output.
        std::ifstream in(host.outputPath, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Checks the form, COMM and SSND sizes against the file's length; the
    // sample data's offset.
    size_t CheckLayout(const std::vector<uint8_t>& b, bool aifc, uint32_t channels, uint32_t bits)
    {
        // AIFF has 12 bytes of FORM header, 26 of COMM and 16 of SSND header, 54 in all. In AIFC
        // the COMM chunk grows by 26 bytes, which puts the samples at 80.
        const size_t dataAt = aifc ? 80 : 54;
        EXPECT_GE(b.size(), dataAt);
        // EXPECT_GE does not stop the function, so this return keeps the reads below inside the
        // buffer.
        if (b.size() < dataAt)
            return dataAt;
        const uint32_t d = uint32_t(b.size() - dataAt);
        EXPECT_EQ(Tag(b, 0), "FORM");
        // The FORM size leaves out its own tag and size field, 8 bytes: 54 - 8 = 46 and 80 - 8 =
        // 72, plus the data.
        EXPECT_EQ(BE(b, 4, 4), (aifc ? 72 : 46) + d);
        EXPECT_EQ(Tag(b, 8), aifc ? "AIFC" : "AIFF");
        EXPECT_EQ(Tag(b, 12), "COMM");
        EXPECT_EQ(BE(b, 16, 4), aifc ? 44u : 18u);
        EXPECT_EQ(BE(b, 20, 2), channels);
        // COMM counts sample frames, not samples: 192000 bytes of 16-bit stereo are 192000 / 2 / 2
        // = 48000.
        EXPECT_EQ(BE(b, 22, 4), d / (bits / 8) / channels);
        EXPECT_EQ(BE(b, 26, 2), bits);
        const size_t ssnd = aifc ? 64 : 38;
        if (aifc) {
            EXPECT_EQ(Tag(b, 38), "fl32");
            // The compression name is a Pascal string: a length byte of 21 and then 21 characters.
            // Those 22 bytes, the 4-byte type and the 18 common bytes make up the 44 checked
            // above.
            EXPECT_EQ(b[42], 21);
            EXPECT_EQ(std::string(b.begin() + 43, b.begin() + 64), "32-bit Floating Point");
        }
        EXPECT_EQ(Tag(b, ssnd), "SSND");
        // The SSND size also covers its offset and block size fields, 4 bytes each and both zero
        // here, hence the extra 8.
        EXPECT_EQ(BE(b, ssnd + 4, 4), d + 8);
        EXPECT_EQ(BE(b, ssnd + 8, 4), 0u);
        EXPECT_EQ(BE(b, ssnd + 12, 4), 0u);
        return dataAt;
    }

    xhost::TestHost host;
    fs::path mDir;
};

TEST_F(AiffOutTest, StartupRecordAndSelectors)
{
    ExporterInfoRecord info{};
    ASSERT_EQ(host.Call(exSelStartup, &info), 0);
    EXPECT_EQ(info.fileType, 0x41494646u);
    EXPECT_EQ(info.classID, 0x3F3F3F3Fu);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.fileTypeName)), u"Audio Interchange File Format");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.fileTypeDefaultExtension)), u"aif");
    EXPECT_EQ(info.canExportVideo, 0u);
    EXPECT_EQ(info.canExportAudio, 1u);
    EXPECT_EQ(info.singleFrameOnly, 0u);
    EXPECT_EQ(info.interfaceVersion, 3u);
    EXPECT_EQ(info.isCacheable, 1u);

    // For a host with interface version 2 startup still answers 0 but must leave the record
    // untouched, which the comparison with a zeroed record shows. Version 3 is put back for the
    // calls that follow.
    host.interfaceVersion = 2;
    ExporterInfoRecord old{};
    EXPECT_EQ(host.Call(exSelStartup, &old), 0);
    const ExporterInfoRecord zero{};
    EXPECT_EQ(std::memcmp(&old, &zero, sizeof(old)), 0);
    host.interfaceVersion = 3;

    // Selectors the exporter does not handle, the made-up -256 among them, must all answer -100.
    const struct {
        int32_t selector, result;
    } answers[] = {{exSelShutdown, -100},
                   {exSelBeginInstance, -100},
                   {exSelEndInstance, -100},
                   {exSelParamButton, -100},
                   {exSelQueryOutputFileList, -100},
                   {exSelQueryStillSequence, -100},
                   {-256, -100}};
    for (auto a : answers) {
        // Each selector takes a different record type, so one zeroed buffer serves for them all.
        uint8_t record[2048] = {};
        EXPECT_EQ(host.Call(a.selector, record), a.result) << a.selector;
    }
    exQueryOutputFileExtensionRec ext{};
    EXPECT_EQ(host.Call(exSelQueryOutputFileExtension, &ext), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ext.outFileExtension)), u"aif");
}

TEST_F(AiffOutTest, Parameters)
{
    // SetUp has already added audio parameters; they are dropped so that the defaults are
    // generated from nothing.
    host.params.clear();
    // The channel type the host reports must come back as the argument of the localizing call,
    // checked below as {3}.
    host.infoChannelType = 3;
    exGenerateDefaultParamRec defaults{};
    defaults.head.exporterID = host.exporterID;
    ASSERT_EQ(host.Call(exSelGenerateDefaultParams, &defaults), 0);
    EXPECT_EQ(host.standardSetsAdded, std::vector<uint32_t>{1});
    EXPECT_EQ(host.localizedWith, std::vector<uint32_t>{3});
    EXPECT_EQ(host.paramsVersion, 0u) << "no parameter version is set";
    EXPECT_TRUE(host.changedParams.empty()) << "nothing is hidden";

    exPostProcessParamsRec post{};
    post.head.exporterID = host.exporterID;
    EXPECT_EQ(host.Call(exSelPostProcessParams, &post), 0);
    // Post-processing localizes again, which adds a second entry to the one from the defaults.
    EXPECT_EQ(host.localizedWith.size(), 2u);

    // Without this suite only generating defaults fails. Post-processing and the summary still
    // answer 0, and the summary simply makes no call to the host.
    host.refusedSuites = {"Cutwell Export Private Standard Param Suite"};
    EXPECT_EQ(host.Call(exSelGenerateDefaultParams, &defaults), int32_t(0x80000000));
    EXPECT_EQ(host.Call(exSelPostProcessParams, &post), 0);
    exParamSummaryRec summary{};
    EXPECT_EQ(host.Call(exSelGetParamSummary, &summary), 0);
    EXPECT_EQ(host.summaryCalls, 0);
    host.refusedSuites.clear();
    EXPECT_EQ(host.Call(exSelGetParamSummary, &summary), 0);
    EXPECT_EQ(host.summaryCalls, 1);
    host.offerBasicSuite = false;
    EXPECT_EQ(host.Call(exSelGenerateDefaultParams, &defaults), int32_t(0x80000000));
}

// One second of 48 kHz stereo 16-bit, and each sample type's layout and
// big-endian samples.
TEST_F(AiffOutTest, LayoutsAndSamples)
{
    // Frame 0 is full scale on both channels to show clipping; from frame 1 on, left is 0.5 and
    // right is -0.25. The differing values would reveal swapped channels.
    host.audio = [](int channel, int64_t frame) { return frame == 0 ? 1.0f : channel == 0 ? 0.5f : -0.25f; };
    SetFormat(48000, 2, 1);
    ASSERT_EQ(ExportFrames(48000, 48000), 0);
    std::vector<uint8_t> b = Output();
    ASSERT_EQ(b.size(), 54u + 192000u);
    CheckLayout(b, false, 2, 16);
    EXPECT_EQ(BE(b, 4, 4), 192046u);
    EXPECT_EQ(BE(b, 22, 4), 48000u);
    // A stereo 16-bit frame takes 4 bytes, so frame 1 starts at 54 + 4. There 0.5 * 32768 = 16384
    // is 0x4000, and -0.25 * 32768 = -8192 is 0xE000.
    EXPECT_EQ(BE(b, 54 + 4, 2), 0x4000u);
    EXPECT_EQ(BE(b, 54 + 6, 2), 0xE000u);

    // Integer samples are signed and +1.0 stops at the largest positive value, 0x7F in 8 bits.
    // Type 4 is float and the only one written as AIFC. The unknown type 9 must fall back to
    // 16-bit.
    const struct {
        int32_t sampleType;
        bool aifc;
        uint32_t bits;
        std::vector<uint8_t> one, half, quarterDown; // +1.0, +0.5, -0.25
    } cases[] = {
        {0, false, 8, {0x7F}, {0x40}, {0xE0}},
        {2, false, 24, {0x7F, 0xFF, 0xFF}, {0x40, 0, 0}, {0xE0, 0, 0}},
        {3, false, 32, {0x7F, 0xFF, 0xFF, 0xFF}, {0x40, 0, 0, 0}, {0xE0, 0, 0, 0}},
        {4, true, 32, {0x3F, 0x80, 0, 0}, {0x3F, 0, 0, 0}, {0xBE, 0x80, 0, 0}},
        {9, false, 16, {0x7F, 0xFF}, {0x40, 0}, {0xE0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sampleType);
        SetFormat(44100, 2, c.sampleType);
        ASSERT_EQ(ExportFrames(10, 44100), 0);
        b = Output();
        const size_t at = CheckLayout(b, c.aifc, 2, c.bits);
        const size_t size = c.bits / 8;
        ASSERT_EQ(b.size(), at + 10 * 2 * size);
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + long(at), b.begin() + long(at + size)), c.one);
        // Samples are interleaved, so sample 2 is frame 1 left and sample 3 is frame 1 right.
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + long(at + 2 * size), b.begin() + long(at + 3 * size)), c.half);
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + long(at + 3 * size), b.begin() + long(at + 4 * size)),
                  c.quarterDown);
        // Clipping is requested from the host for integer formats and left off for float, which
        // can hold values beyond 1.
        EXPECT_EQ(host.audioClip, c.aifc ? 0 : 1);
    }
}

// The 80-bit rate.
TEST_F(AiffOutTest, RateBytes)
{
    // An 80-bit extended number has a 16-bit sign and exponent, biased by 0x3FFF, then a 64-bit
    // mantissa with an explicit leading one. For 8000 = 0x1F40 the top bit is bit 12, so the
    // exponent is 0x3FFF + 12 = 0x400B, and shifting that bit to the front gives 0xFA00.
    const struct {
        int32_t rate;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {44100, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {48000, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
        {8000, {0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}},
        {1, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        SetFormat(c.rate, 1, 1);
        // A tenth of a second is less than one frame at rate 1, so only the header is looked at.
        ASSERT_EQ(Export(0, kTps / 10), 0);
        const std::vector<uint8_t> b = Output();
        ASSERT_GE(b.size(), 38u);
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 28, b.begin() + 38), c.bytes);
    }
}

// Blocks of 32768 frames and one shorter; pause waits; an abort keeps a
// valid file of the blocks written.
TEST_F(AiffOutTest, BlocksPauseAndAbort)
{
    SetFormat(48000, 2, 1);
    host.pauseAt = 1;
    ASSERT_EQ(ExportFrames(100000, 48000), 0);
    // Three full blocks cover 98304 frames, which leaves 1696 for the last.
    EXPECT_EQ(host.audioBlocks, (std::vector<uint32_t>{32768, 32768, 32768, 1696}));
    EXPECT_EQ(host.waits, 1);
    ASSERT_EQ(host.progress.size(), 4u);
    // The second report counts only the first block as done, so progress is told before a block is
    // added to it.
    EXPECT_FLOAT_EQ(host.progress[1], 32768.0f / 100000.0f);
    EXPECT_EQ(Output().size(), 54u + 400000u);

    host.pauseAt = -1;
    // Export does not clear the progress list, so the second run starts it afresh here.
    host.progress.clear();
    host.abortAfter = 1;
    // An abort still answers 0. Two blocks of 32768 frames at 4 bytes each are on disk, and the
    // header sizes must match them rather than the 100000 frames asked for.
    ASSERT_EQ(ExportFrames(100000, 48000), 0);
    const std::vector<uint8_t> b = Output();
    ASSERT_EQ(b.size(), 54u + 2u * 32768u * 4u);
    CheckLayout(b, false, 2, 16);
}

// A span starting past 2^31 sample frames keeps its place.
TEST_F(AiffOutTest, SpanPastTwoToTheThirtyOneFrames)
{
    SetFormat(96000, 2, 1);
    // This start frame does not fit a signed 32-bit integer, so a narrowed frame position would
    // ask the host for the wrong time.
    const int64_t start = (int64_t(1) << 31) + 12345;
    const int64_t perFrame = kTps / 96000;
    ASSERT_EQ(Export(start * perFrame, (start + 5000) * perFrame), 0);
    const std::vector<uint8_t> b = Output();
    ASSERT_EQ(b.size(), 54u + 5000u * 4u);
    CheckLayout(b, false, 2, 16);
    EXPECT_EQ(host.audioStart, start * perFrame);
}

// Refusals and failures with their answers and what is left on disk.
TEST_F(AiffOutTest, RefusalsAndFailures)
{
    SetFormat(8000, 1, 0);
    // A frame of 8-bit mono is one byte, so this span needs 0xFFFF0001 data bytes. It is refused
    // after the file is created but before an audio renderer is made, leaving an empty file.
    EXPECT_EQ(ExportFrames(int64_t(0xFFFF0000ull) + 1, 8000), 23);
    ASSERT_TRUE(fs::exists(host.outputPath));
    EXPECT_EQ(fs::file_size(host.outputPath), 0u);
    EXPECT_EQ(host.audioRenderersMade, 0);
    // The next loop expects no file at all, so the empty one has to go first.
    fs::remove(host.outputPath);

    // Unsupported channel counts are refused before the file is created, unlike the oversized span
    // above.
    for (int32_t channels : {16, 0, 3, 8}) {
        SCOPED_TRACE(channels);
        SetFormat(48000, channels, 1);
        EXPECT_EQ(ExportFrames(100, 48000), 3);
        EXPECT_FALSE(fs::exists(host.outputPath));
    }

    SetFormat(48000, 6, 1);
    // The renderer is made after the header is written, so a failure there leaves 54 bytes. The
    // two host codes tried map to different answers, 26 and 6, while an error from fetching audio
    // is handed back unchanged.
    host.makeAudioResult = 0x6368616E;
    EXPECT_EQ(ExportFrames(100, 48000), 26);
    EXPECT_EQ(Output().size(), 54u) << "the header with no data";
    host.makeAudioResult = 0xFF;
    EXPECT_EQ(ExportFrames(100, 48000), 6);
    host.makeAudioResult = 0;
    host.getAudioResult = 1;
    EXPECT_EQ(ExportFrames(100, 48000), 1);
    EXPECT_EQ(BE(Output(), 42, 4), 8u) << "SSND of no data";
    host.getAudioResult = 0;

    // An export of 100 frames fits in one block and so makes three writes. Failing any one of them
    // must give 14, including the last, which rewrites the header once the samples are out.
    const struct {
        uint32_t nth;
        const char* what;
    } writes[] = {{1, "header"}, {2, "samples"}, {3, "header rewrite"}};
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        QDR::FileTestHook::Reset();
        QDR::FileTestHook::FailNth(QDR::FileTestHook::Operation::Write, w.nth, QDR::kResultFileFailed);
        EXPECT_EQ(ExportFrames(100, 48000), 14);
    }
    QDR::FileTestHook::Reset();
    QDR::FileTestHook::FailNth(QDR::FileTestHook::Operation::Create, 1, QDR::kResultFileFailed);
    EXPECT_EQ(ExportFrames(100, 48000), 11);
}

// sox, ffprobe and file read every variant; the samples come back within
// the encoding's truncation, float unclipped.
TEST_F(AiffOutTest, OutsideToolsReadTheFiles)
{
    XHOST_REQUIRE_TOOL("sox", "sox");
    XHOST_REQUIRE_TOOL("ffprobe", "ffmpeg");
    XHOST_REQUIRE_TOOL("file", "file");
    const struct {
        int32_t rate, channels, sampleType;
        const char* codec;
        const char* precision;
        double tolerance;
        float gain;
    } cases[] = {
        {44100, 1, 0, "pcm_s8", "8-bit", 1.0 / 128, 0.9f},
        {48000, 2, 1, "pcm_s16be", "16-bit", 1.0 / 32768, 0.9f},
        {48000, 6, 2, "pcm_s24be", "24-bit", 1.0 / 8388608, 0.9f},
        {96000, 2, 3, "pcm_s32be", "32-bit", 1.0 / 2147483648.0, 0.9f},
        {48000, 2, 4, "pcm_f32be", "", 0.0, 1.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        const float gain = c.gain;
        // Each channel gets its own frequency, so a wrong interleave shows up as wrong values. The
        // gain is captured by value because host.audio outlives this loop pass.
        host.audio = [gain](int channel, int64_t frame) {
            return float(std::sin(double(frame) * 0.01 * (channel + 1)) * gain);
        };
        SetFormat(c.rate, c.channels, c.sampleType);
        // More than one block of 32768 frames, so the samples compared below also cross a block
        // boundary.
        const int64_t frames = 40001;
        ASSERT_EQ(ExportFrames(frames, c.rate), 0);
        const xhost::ToolRun info = xhost::RunTool("sox", {"--i", host.outputPath});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find("Channels       : " + std::to_string(c.channels)), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("Sample Rate    : " + std::to_string(c.rate)), std::string::npos) << info.out;
        // The float case has an empty precision, so there only the label itself is looked for.
        EXPECT_NE(info.out.find("Precision      : " + std::string(c.precision)), std::string::npos) << info.out;
        EXPECT_NE(info.out.find(std::to_string(frames) + " samples"), std::string::npos) << info.out;
        const xhost::ToolRun probe =
            xhost::RunTool("ffprobe", {"-v", "error", "-show_streams", "-of", "flat", host.outputPath});
        EXPECT_NE(probe.out.find("codec_name=\"" + std::string(c.codec) + "\""), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find("channels=" + std::to_string(c.channels)), std::string::npos) << probe.out;
        EXPECT_NE(probe.out.find("sample_rate=\"" + std::to_string(c.rate) + "\""), std::string::npos) << probe.out;
        const xhost::ToolRun file = xhost::RunTool("file", {host.outputPath});
        EXPECT_NE(file.out.find(c.sampleType == 4 ? "AIFF-C" : "AIFF"), std::string::npos) << file.out;

        // sox clips what it writes to +-1; ffmpeg passes float through.
        const xhost::ToolRun raw =
            c.sampleType == 4 ? xhost::RunTool("ffmpeg", {"-v", "error", "-i", host.outputPath, "-f", "f32le", "-"})
                              : xhost::RunTool("sox", {host.outputPath, "-t", "f32", "-"});
        ASSERT_EQ(raw.out.size(), size_t(frames) * size_t(c.channels) * 4) << raw.err;
        // Checking every 97th frame keeps the number of comparisons small while still reaching
        // both blocks.
        for (int64_t i = 0; i < frames; i += 97)
            for (int j = 0; j < c.channels; ++j) {
                float got;
                std::memcpy(&got, raw.out.data() + (size_t(i) * size_t(c.channels) + size_t(j)) * 4, 4);
                // The source function is evaluated again for the expected value. The tolerance is
                // one step of the integer format, 1/128 for 8 bits, and the 1e-7 allows for float
                // rounding.
                EXPECT_NEAR(got, host.audio(j, i), c.tolerance + 1e-7) << "frame " << i << " channel " << j;
            }
    }
}

} // namespace
