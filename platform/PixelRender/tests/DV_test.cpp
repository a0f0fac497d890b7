// DV frames as 'vuya': every pixel takes its own block's chroma sample, for
// the three chroma layouts DV codes, checked against ffmpeg's decode of the
// same frame (the same decoder, so exactly).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PixelRender/PixelRender.h"
#include "RunProgram.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct DvCase {
    const char* pixelFormat;
    int width, height, rate;
    uint32_t sourceCode;
    int chromaShiftX, chromaShiftY;
};

class DvFrames : public ::testing::TestWithParam<DvCase> {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/pxr-dv-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        mDir = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }
    std::string mDir;
};

TEST_P(DvFrames, WidenWithEachPixelsOwnChromaSample)
{
    const DvCase& c = GetParam();
    const std::string dv = mDir + "/f.dv", raw = mDir + "/f.yuv";
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    ASSERT_EQ(qvttest::RunProgram({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                                   "testsrc2=size=" + size + ":rate=" + std::to_string(c.rate), "-frames:v", "1",
                                   "-c:v", "dvvideo", "-pix_fmt", c.pixelFormat, "-f", "dv", dv}),
              0)
        << "ffmpeg (package ffmpeg) is needed";
    ASSERT_EQ(qvttest::RunProgram({"ffmpeg", "-nostdin", "-y", "-i", dv, "-f", "rawvideo", "-pix_fmt", c.pixelFormat, raw}),
              0);
    const std::vector<uint8_t> coded = ReadAll(dv), planes = ReadAll(raw);
    const int cw = c.width >> c.chromaShiftX, ch = c.height >> c.chromaShiftY;
    ASSERT_EQ(planes.size(), size_t(c.width) * c.height + 2 * size_t(cw) * ch);
    const uint8_t* y = planes.data();
    const uint8_t* u = y + size_t(c.width) * c.height;
    const uint8_t* v = u + size_t(cw) * ch;

    // Written bottom-up through a negated step, as the card importer does.
    const int32_t rowBytes = c.width * 4;
    std::vector<uint8_t> got(size_t(rowBytes) * c.height);
    ASSERT_EQ(PXR_ConvertDV(coded.data(), uint32_t(coded.size()), c.sourceCode,
                            got.data() + size_t(c.height - 1) * rowBytes, -rowBytes, kPXR_VUYA_8u, c.width, c.height, 4),
              kPXR_NoErr);
    size_t wrong = 0;
    for (int row = 0; row < c.height; ++row) {
        const uint8_t* out = got.data() + size_t(c.height - 1 - row) * rowBytes;
        for (int x = 0; x < c.width; ++x) {
            const size_t k = size_t(row >> c.chromaShiftY) * cw + size_t(x >> c.chromaShiftX);
            const uint8_t want[4] = {v[k], u[k], y[size_t(row) * c.width + x], 255};
            wrong += std::memcmp(out + 4 * x, want, 4) != 0;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(ChromaLayouts, DvFrames,
                         ::testing::Values(DvCase{"yuv411p", 720, 480, 30, 0x1000021, 2, 0},
                                           DvCase{"yuv420p", 720, 576, 25, 0x2000021, 1, 1},
                                           DvCase{"yuv422p", 720, 576, 25, 0x2000021, 1, 0}),
                         [](const auto& info) { return std::string(info.param.pixelFormat); });

} // namespace
