/*
 * Drives the real MP3 plug-in through a test host and checks its answers to selectors, its
 * parameters, its audio fetches, its error codes and the files it writes. The fixture loads the
 * plug-in, has it generate its default parameters and supplies synthetic audio; a test then sets a
 * format and runs an export. The host object carries both directions: tests set the results, abort
 * and pause it will give, and read back the block sizes, progress and parameters it recorded.
 * Those settings last from one export to the next within a test, so each is put back before the
 * next case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
constexpr int64_t kTps = xhost::kTicksPerSecond;

class Mp3OutTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep tests running at the same time out of each other's
        // directories.
        mDir = fs::temp_directory_path() / ("mp3out_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(mDir);
        std::string reason;
        // A fatal failure here makes gtest skip the test body, while TearDown still runs and
        // removes the directory.
        ASSERT_TRUE(host.Load(MP3OUT_PLUGIN, &reason)) << reason;
        host.outputPath = (mDir / "out.mp3").string();
        exGenerateDefaultParamRec defaults{};
        defaults.head.exporterID = host.exporterID;
        ASSERT_EQ(host.Call(exSelGenerateDefaultParams, &defaults), 0);
        // Each channel gets its own pitch, 0.03 radians per frame for channel 0 and 0.06 for
        // channel 1, with a peak of 0.5 that stays clear of full scale.
        host.audio = [](int channel, int64_t frame) {
            return float(0.5 * std::sin(double(frame) * 0.03 * (channel + 1)));
        };
    }
    void TearDown() override
    {
        // The error code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(mDir, ec);
    }
    void SetFormat(int32_t rate, int32_t channels, int32_t kbps, int32_t quality)
    {
        host.SetInt("KSTVAudioRatePerSecond", rate);
        host.SetInt("KSTVAudioNumChannels", channels);
        host.SetInt("BitRate", kbps);
        host.SetInt("CodecQuality", quality);
    }
    // Returns the plug-in's own answer to the export. The rate only sizes the span here, so it has
    // to match the one given to SetFormat.
    int32_t ExportFrames(int64_t frames, int32_t rate)
    {
        exExportRec rec{};
        rec.exporterID = host.exporterID;
        rec.fileObject = 1;
        rec.exportAudio = 1;
        rec.startTime = 0;
        // The division comes first, so the end is a whole number of frames in ticks only for rates
        // that divide kTps evenly.
        rec.endTime = frames * (kTps / rate);
        // The records cover one export each; without the reset, block counts would include those
        // of earlier exports.
        host.audioPosition = 0;
        host.audioBlocks.clear();
        host.progress.clear();
        return host.Call(exSelExport, &rec);
    }

    xhost::TestHost host;
    fs::path mDir;
};

TEST_F(Mp3OutTest, StartupRecordAndSelectors)
{
    ExporterInfoRecord info{};
    ASSERT_EQ(host.Call(exSelStartup, &info), 0);
    EXPECT_EQ(info.fileType, 0x4D503320u);
    EXPECT_EQ(info.classID, 0x3F3F3F3Fu);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.fileTypeName)), u"MP3");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.fileTypeDefaultExtension)), u"mp3");
    EXPECT_EQ(info.canExportVideo, 0u);
    EXPECT_EQ(info.canExportAudio, 1u);
    EXPECT_EQ(info.interfaceVersion, 3u);
    EXPECT_EQ(info.isCacheable, 1u);
    // An interface version below 3 is refused with 6, and the zeroed record must come back
    // untouched, which the byte comparison shows.
    host.interfaceVersion = 2;
    ExporterInfoRecord old{};
    EXPECT_EQ(host.Call(exSelStartup, &old), 6);
    const ExporterInfoRecord zero{};
    EXPECT_EQ(std::memcmp(&old, &zero, sizeof(old)), 0);
    host.interfaceVersion = 3;
    for (int32_t selector :
         std::initializer_list<int32_t>{exSelShutdown, exSelBeginInstance, exSelParamButton, exSelEndInstance,
                                        exSelQueryOutputFileList, exSelQueryStillSequence, -256}) {
        uint8_t record[2048] = {};
        EXPECT_EQ(host.Call(selector, record), -100) << selector;
    }
    exQueryOutputFileExtensionRec ext{};
    EXPECT_EQ(host.Call(exSelQueryOutputFileExtension, &ext), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ext.outFileExtension)), u"mp3");
}

TEST_F(Mp3OutTest, DefaultParameters)
{
    EXPECT_EQ(host.standardSetsAdded, std::vector<uint32_t>{1});
    EXPECT_EQ(host.IntParam("BitRate"), 128);
    EXPECT_EQ(host.IntParam("CodecQuality"), 0);
    EXPECT_EQ(host.IntParam("KSTVAudioRatePerSecond"), 44100);
    EXPECT_EQ(host.IntParam("KSTVAudioCodec"), 0x52415720);
    EXPECT_EQ(host.params["KSTVAudioRatePerSecond"].rec.hidden, 1u);
    EXPECT_EQ(host.params["KSTVAudioSampleType"].rec.hidden, 1u);
    // SetUp has already generated the defaults, so these checks read what that call left in the
    // host.
    EXPECT_EQ(host.IntChoices("KSTVAudioNumChannels"), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(host.ChoiceNames("KSTVAudioNumChannels"), (std::vector<std::u16string>{u"Mono", u"Stereo"}));
    EXPECT_EQ(host.IntChoices("BitRate"),
              (std::vector<int32_t>{16, 18, 20, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}));
    EXPECT_EQ(host.ChoiceNames("BitRate")[12], u"128 kbps");
    EXPECT_EQ(host.ChoiceNames("CodecQuality"), (std::vector<std::u16string>{u"Fast", u"High"}));
    const xhost::Param& bitRate = host.params["BitRate"];
    EXPECT_EQ(bitRate.parent, "KSTVBasicAudioGroup");
    EXPECT_EQ(bitRate.addedName, u"Bitrate[kbps]");
    EXPECT_EQ(bitRate.name, u"Audio Bitrate");
    EXPECT_EQ(bitRate.rec.rangeMin.intValue, 16);
    EXPECT_EQ(bitRate.rec.rangeMax.intValue, 16);
    EXPECT_EQ(host.params["CodecQuality"].addedName, u"Audio Quality");
    EXPECT_EQ(host.params["CodecQuality"].name, u"Codec Quality");
    EXPECT_EQ(host.params["CodecQuality"].rec.rangeMax.intValue, 1);

    // Post-processing rebuilds the lists without adding the parameters again.
    host.params["BitRate"].choices.clear();
    // The bit rate list was emptied, so its 18 entries can only come from this call. The channel
    // list was left full, and still holding two entries shows the rebuild adds no second copy.
    exPostProcessParamsRec post{};
    post.head.exporterID = host.exporterID;
    EXPECT_EQ(host.Call(exSelPostProcessParams, &post), 0);
    EXPECT_EQ(host.IntChoices("BitRate").size(), 18u);
    EXPECT_EQ(host.IntChoices("KSTVAudioNumChannels"), (std::vector<int32_t>{1, 2}));
}

// Stereo 44.1 kHz: every fetch is half the 2304-sample block in frames; a
// span that is not a multiple of it is cut, then flushed; nothing is asked
// past the span.
TEST_F(Mp3OutTest, FetchesFollowTheBlockSize)
{
    SetFormat(44100, 2, 128, 0);
    ASSERT_EQ(ExportFrames(10000, 44100), 0);
    // 2304 samples over two channels are 1152 frames. Eight such fetches cover 9216 of the 10000
    // frames, leaving a last one of 784.
    std::vector<uint32_t> expected(8, 1152);
    expected.push_back(10000 - 8 * 1152);
    EXPECT_EQ(host.audioBlocks, expected);
    EXPECT_EQ(host.audioPosition, 10000);
    EXPECT_FLOAT_EQ(host.progress.back(), 1.0f);
    EXPECT_GT(fs::file_size(host.outputPath), 0u);
}

// Failures and their answers.
TEST_F(Mp3OutTest, FailuresAndAbort)
{
    SetFormat(44100, 6, 128, 0);
    EXPECT_EQ(ExportFrames(1000, 44100), 3);
    // This check has to precede any successful export in the test, which would leave a file at the
    // same path.
    EXPECT_FALSE(fs::exists(host.outputPath));
    SetFormat(44100, 2, 0, 0);
    EXPECT_EQ(ExportFrames(1000, 44100), 3);

    SetFormat(44100, 2, 128, 0);
    // This value from making the audio renderer has an answer of its own, 26, while the 9 below
    // becomes the general 6.
    host.makeAudioResult = 0x6368616E;
    EXPECT_EQ(ExportFrames(1000, 44100), 26);
    host.makeAudioResult = 9;
    EXPECT_EQ(ExportFrames(1000, 44100), 6);
    host.makeAudioResult = 0;

    host.getAudioResult = 7;
    EXPECT_EQ(ExportFrames(10000, 44100), 7) << "a failed fetch is not success";
    host.getAudioResult = 5;
    EXPECT_EQ(ExportFrames(10000, 44100), 0) << "5 is not a failure";
    host.getAudioResult = 0;

    // The whole span would take 87 fetches of up to 1152 frames, so three show that the export
    // stopped early.
    host.abortAfter = 2;
    EXPECT_EQ(ExportFrames(100000, 44100), 1);
    EXPECT_EQ(host.audioBlocks.size(), 3u);
    host.abortAfter = -1;
    host.pauseAt = 1;
    EXPECT_EQ(ExportFrames(10000, 44100), 0);
    EXPECT_EQ(host.waits, 1);
}

// Outside tools read every (channels, bit rate, quality) as an MPEG layer
// III stream of the encoder's rate and bit rate, and decode at least the
// span and fewer than three frames more.
TEST_F(Mp3OutTest, OutsideToolsReadTheStreams)
{
    XHOST_REQUIRE_TOOL("ffprobe", "ffmpeg");
    XHOST_REQUIRE_TOOL("file", "file");
    // The second row of fields is what the encoder is expected to choose, which can differ from
    // the request: mono 44100 Hz at 18 kbps comes out as 16000 Hz at 16 kbps. Layer III frames
    // hold 1152 samples per channel at 32 kHz and above, 576 at the lower rates.
    const struct {
        int32_t rate, channels, kbps, quality;
        int32_t outRate, outKbps, frameSize;
    } cases[] = {
        {44100, 2, 128, 0, 44100, 128, 1152}, {44100, 2, 320, 1, 44100, 320, 1152}, {44100, 1, 16, 0, 16000, 16, 576},
        {44100, 1, 18, 1, 16000, 16, 576},    {44100, 2, 20, 0, 8000, 16, 576},     {48000, 1, 64, 1, 48000, 64, 1152},
        {22050, 2, 24, 0, 22050, 24, 576},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.channels << " ch " << c.kbps << " kbps q"
                                        << c.quality);
        SetFormat(c.rate, c.channels, c.kbps, c.quality);
        // Half a second and 123 frames more, so that the span ends inside a block: 22173 frames at
        // 44100 Hz.
        const int64_t frames = c.rate / 2 + 123;
        ASSERT_EQ(ExportFrames(frames, c.rate), 0);
        // ffprobe prints the fields in its own order, not the requested one, so the sample rate
        // comes before the channels.
        const xhost::ToolRun probe = xhost::RunTool("ffprobe", {"-v", "error", "-show_entries",
                                                                "stream=codec_name,channels,sample_rate,bit_rate",
                                                                "-of", "csv=p=0", host.outputPath});
        EXPECT_EQ(probe.out, "mp3," + std::to_string(c.outRate) + "," + std::to_string(c.channels) + "," +
                                 std::to_string(c.outKbps * 1000) + "\n")
            << probe.err;
        const xhost::ToolRun file = xhost::RunTool("file", {host.outputPath});
        EXPECT_NE(file.out.find("layer III"), std::string::npos) << file.out;
        // Mixing down to mono makes every four-byte float one frame, whatever the channel count.
        const xhost::ToolRun pcm =
            xhost::RunTool("ffmpeg", {"-v", "error", "-i", host.outputPath, "-f", "f32le", "-ac", "1", "-"});
        const int64_t decoded = int64_t(pcm.out.size() / 4);
        // The span is counted at the output rate: 22173 frames at 44100 Hz become 8044 at 16000
        // Hz, so the decoded count must lie from 8044 to 9771.
        const int64_t span = frames * c.outRate / c.rate;
        EXPECT_GE(decoded, span);
        EXPECT_LT(decoded, span + 3 * c.frameSize);
    }
}

} // namespace
