// The seam: an FLV of VP6 video and MP3 sound from the test-side writer,
// loaded from disk by IngestHost through FlvIn, exported through
// WriterHost's sessions with WavOut and with BmpOut.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FlvInTestSupport.h"
#include "ImporterSession.h"

namespace {

using namespace flvintest;

template <const char* Exporter>
class SessionTest : public whrest::ImporterSessionTest {
protected:
    std::string ExporterPath() const override { return Exporter; }
    std::string ImporterPath() const override { return FLVIN_PLUGIN; }
    // Flat frames at 25 per second with the ffmpeg-made MP3 tags.
    std::string Source(std::vector<std::vector<uint8_t>>& frames)
    {
        frames = FlatStream(8, 4, 3); // 64 x 48
        auto tags = VideoTags(frames, Times(frames.size(), 25));
        const auto& mp3 = Mp3Tags();
        tags.insert(tags.end(), mp3.begin(), mp3.end());
        tags.push_back({18, 0, FlvMetaData({{"framerate", 25}, {"duration", 5}})});
        return Save("seam.flv", FlvFile(tags));
    }
};

constexpr char kWavOut[] = WAVOUT_PLUGIN;
constexpr char kBmpOut[] = BMPOUT_PLUGIN;
using WavSeamTest = SessionTest<kWavOut>;
using BmpSeamTest = SessionTest<kBmpOut>;

// The exported float samples are mpg123's decode of the MP3 data.
TEST_F(WavSeamTest, ExportedSamplesEqualMpg123)
{
    std::vector<std::vector<uint8_t>> frames;
    const std::string src = Source(frames);
    ASSERT_FALSE(Mp3Tags().empty());
    std::filesystem::create_directories(PathOf("out"));
    const std::string printed = Run("Zq.ExportToWave " + src + " " + PathOf("out/seam.wav").string());
    // The sweep's mono 44.1 kHz float file: the source's own format.
    const std::string wav = PathOf("out/seamM44k32f.wav").string();
    ASSERT_TRUE(std::filesystem::exists(wav)) << printed.substr(0, 2000);
    std::string info;
    ASSERT_TRUE(RunTool("sox --i '" + wav + "'", "sox", &info));
    EXPECT_NE(info.find("Sample Rate    : 44100"), std::string::npos) << info;
    EXPECT_NE(info.find("Channels       : 1"), std::string::npos) << info;
    const std::vector<float> ref = Mpg123Samples(Mp3Tags());
    const std::vector<float> got = FfmpegFloats(wav);
    ASSERT_GT(got.size(), ref.size() / 2);
    const size_t same = std::min(got.size(), ref.size());
    size_t bad = 0;
    for (size_t i = 0; i < same; ++i)
        if (got[i] != ref[i] && bad++ < 3)
            ADD_FAILURE() << "sample " << i << ": " << got[i] << " vs " << ref[i];
}

// The BMP still (the sequence's frame size) shows the first frame's level
// at its centre.
TEST_F(BmpSeamTest, ExportedStillShowsTheFrame)
{
    std::vector<std::vector<uint8_t>> frames;
    const std::string src = Source(frames);
    const std::string bmp = PathOf("still.bmp").string();
    const std::string printed = Run("Zq.ExportToBMP " + src + " " + bmp);
    ASSERT_TRUE(std::filesystem::exists(bmp)) << printed.substr(0, 2000);
    std::string bytes;
    ASSERT_TRUE(
        RunTool("ffmpeg -nostdin -loglevel error -i '" + bmp + "' -pix_fmt bgr24 -f rawvideo -", "ffmpeg", &bytes));
    std::string size;
    ASSERT_TRUE(
        RunTool("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" + bmp + "'",
                "ffmpeg", &size));
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%d,%d", &width, &height), 2) << size;
    ASSERT_EQ(bytes.size(), size_t(width) * size_t(height) * 3);
    const int level = Levels({frames[0]}, 64, 48)[0];
    const size_t centre = (size_t(height / 2) * size_t(width) + size_t(width / 2)) * 3;
    for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(int(uint8_t(bytes[centre + c])), level, kNoise) << c;
}

} // namespace
