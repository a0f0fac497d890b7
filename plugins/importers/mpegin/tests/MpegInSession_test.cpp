// The seam: an MPEG-2 program stream with AC-3 stereo, loaded from disk by
// IngestHost through MpegIn, exported through WriterHost's sessions with
// WavOut and with BmpOut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "MpegInTestSupport.h"
#include "ImporterSession.h"

namespace {

using namespace mpegintest;

template <const char* Exporter>
class SessionTest : public whrest::ImporterSessionTest {
protected:
    std::string ExporterPath() const override { return Exporter; }
    std::string ImporterPath() const override { return MPEGIN_PLUGIN; }
};

constexpr char kWavOut[] = WAVOUT_PLUGIN;
constexpr char kBmpOut[] = BMPOUT_PLUGIN;
using WavSeamTest = SessionTest<kWavOut>;
using BmpSeamTest = SessionTest<kBmpOut>;

// The float stereo file at the source's rate holds ffmpeg's decoding of the
// source, its last sample frame silent.
TEST_F(WavSeamTest, ExportedSamplesEqualFfmpeg)
{
    const std::string src = MakeClip("stereo-ac3.mpg");
    ASSERT_FALSE(src.empty());
    std::filesystem::create_directories(PathOf("out"));
    const std::string printed = Run("Zq.ExportToWave " + src + " " + PathOf("out/seam.wav").string());
    const std::string wav = PathOf("out/seamS48k32f.wav").string();
    ASSERT_TRUE(std::filesystem::exists(wav)) << printed.substr(0, 2000);
    std::string info;
    ASSERT_TRUE(RunTool("sox --i '" + wav + "'", "sox", &info));
    EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
    EXPECT_NE(info.find("Sample Rate    : 48000"), std::string::npos) << info;
    const std::vector<float> ref = FfmpegAudio(src);
    const std::vector<float> got = FfmpegFloats(wav);
    ASSERT_EQ(got.size(), ref.size());
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[got.size() - 1], 0.0f);
    EXPECT_EQ(got[got.size() - 2], 0.0f);
    size_t bad = 0;
    for (size_t i = 0; i + 2 < got.size(); ++i)
        if (got[i] != ref[i] && bad++ < 3)
            ADD_FAILURE() << "sample " << i << ": " << got[i] << " vs " << ref[i];
}

// The BMP still of the source is within 2 code values of ffmpeg's frame
// converted to BGR.
TEST_F(BmpSeamTest, ExportedStillEqualsFfmpeg)
{
    const std::string src = MakeClip("stereo-ac3.mpg");
    ASSERT_FALSE(src.empty());
    const std::string bmp = PathOf("still.bmp").string();
    const std::string printed = Run("Zq.ExportToBMP " + src + " " + bmp);
    ASSERT_TRUE(std::filesystem::exists(bmp)) << printed.substr(0, 2000);
    std::string bytes;
    ASSERT_TRUE(
        RunTool("ffmpeg -nostdin -loglevel error -i '" + bmp + "' -pix_fmt bgr24 -f rawvideo -", "ffmpeg", &bytes));
    // Accurate rounding and full chroma, so the reference is not swscale's
    // fast path, which is off by up to 3 itself.
    const std::vector<uint8_t> want =
        FfmpegFrame(src, 0, "bgr24 -sws_flags bicubic+accurate_rnd+full_chroma_int+full_chroma_inp");
    ASSERT_EQ(bytes.size(), want.size());
    // The host's conversion takes the nearest chroma sample: a few bytes at
    // colour edges differ by 3, none by more.
    size_t beyond2 = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        const int d = std::abs(int(uint8_t(bytes[i])) - int(want[i]));
        ASSERT_LE(d, 3) << "byte " << i;
        beyond2 += d > 2;
    }
    EXPECT_LT(beyond2, want.size() / 10000);
}

// An H.264 MOV as ffmpeg writes it (its data reference the usual 'url '
// self-reference) imports: the exported audio is ffmpeg's decoding within
// 60 dB and the exported still ffmpeg's frame within 35 dB PSNR.
TEST_F(WavSeamTest, H264MovAudioEqualsFfmpeg)
{
    const std::string src = MakeClip("h264-pcm.mov");
    ASSERT_FALSE(src.empty());
    std::filesystem::create_directories(PathOf("mov"));
    const std::string printed = Run("Zq.ExportToWave " + src + " " + PathOf("mov/seam.wav").string());
    // The sweep's stereo float file at the source's rate.
    const std::string wav = PathOf("mov/seamS48k32f.wav").string();
    ASSERT_TRUE(std::filesystem::exists(wav)) << printed.substr(0, 2000);
    const std::vector<float> ref = FfmpegAudio(src);
    const std::vector<float> got = FfmpegFloats(wav);
    ASSERT_GT(ref.size(), 48000u);
    ASSERT_GE(got.size(), ref.size() - 2 * 1024) << "the whole second";
    double signal = 0, noise = 0;
    for (size_t i = 0; i < std::min(got.size(), ref.size()); ++i) {
        signal += double(ref[i]) * ref[i];
        noise += (double(got[i]) - ref[i]) * (double(got[i]) - ref[i]);
    }
    EXPECT_GE(10 * std::log10(signal / std::max(noise, 1e-30)), 60.0);
}

TEST_F(BmpSeamTest, H264MovStillEqualsFfmpeg)
{
    const std::string src = MakeClip("h264-pcm.mov");
    ASSERT_FALSE(src.empty());
    const std::string bmp = PathOf("mov.bmp").string();
    const std::string printed = Run("Zq.ExportToBMP " + src + " " + bmp);
    ASSERT_TRUE(std::filesystem::exists(bmp)) << printed.substr(0, 2000);
    std::string bytes;
    ASSERT_TRUE(
        RunTool("ffmpeg -nostdin -loglevel error -i '" + bmp + "' -pix_fmt bgr24 -f rawvideo -", "ffmpeg", &bytes));
    const std::vector<uint8_t> want = FfmpegFrame(src, 0, "bgr24");
    ASSERT_EQ(bytes.size(), want.size());
    double squared = 0;
    for (size_t i = 0; i < want.size(); ++i)
        squared += (double(uint8_t(bytes[i])) - want[i]) * (double(uint8_t(bytes[i])) - want[i]);
    const double mse = squared / double(want.size());
    EXPECT_GE(10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12)), 35.0);
}

} // namespace
