// DV frames as 'vuya': every pixel takes its own block's chroma sample, for
// the three chroma layouts DV codes, checked against ffmpeg's decode of the
// same frame (the same decoder, so exactly); as 'bgra', against the float
// path's conversion of that 'vuya'.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DvModule.h"
#include "LazyModuleChecks.h"
#include "Formats.h"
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
    ASSERT_EQ(
        qvttest::RunProgram({"ffmpeg", "-nostdin", "-y", "-i", dv, "-f", "rawvideo", "-pix_fmt", c.pixelFormat, raw}),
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
                            got.data() + size_t(c.height - 1) * rowBytes, -rowBytes, kPXR_VUYA_8u, c.width, c.height,
                            4),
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

// 'bgra' at the coded size comes straight from the planes in fixed point:
// within one code value of the float path's conversion of the same frame's
// 'vuya' (PixelRender has no other path for that pair), bottom-up too.
TEST_P(DvFrames, BgraWithinOneCodeValueOfTheFloatPath)
{
    const DvCase& c = GetParam();
    const std::string dv = mDir + "/f.dv";
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    ASSERT_EQ(qvttest::RunProgram({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                                   "testsrc2=size=" + size + ":rate=" + std::to_string(c.rate), "-frames:v", "1",
                                   "-c:v", "dvvideo", "-pix_fmt", c.pixelFormat, "-f", "dv", dv}),
              0)
        << "ffmpeg (package ffmpeg) is needed";
    const std::vector<uint8_t> coded = ReadAll(dv);
    const int32_t rowBytes = c.width * 4;
    const size_t bytes = size_t(rowBytes) * c.height;
    std::vector<uint8_t> vuya(bytes), want(bytes), got(bytes + 64, 0xA5);
    ASSERT_EQ(PXR_ConvertDV(coded.data(), uint32_t(coded.size()), c.sourceCode, vuya.data(), rowBytes, kPXR_VUYA_8u,
                            c.width, c.height, 4),
              kPXR_NoErr);
    ASSERT_EQ(
        PXR_Convert(vuya.data(), rowBytes, kPXR_VUYA_8u, want.data(), rowBytes, kPXR_BGRA_8u, c.width, c.height, 4),
        kPXR_NoErr);
    ASSERT_EQ(PXR_ConvertDV(coded.data(), uint32_t(coded.size()), c.sourceCode,
                            got.data() + size_t(c.height - 1) * rowBytes, -rowBytes, kPXR_BGRA_8u, c.width, c.height,
                            4),
              kPXR_NoErr);
    int worst = 0;
    for (int row = 0; row < c.height; ++row) {
        const uint8_t* a = want.data() + size_t(row) * rowBytes;
        const uint8_t* b = got.data() + size_t(c.height - 1 - row) * rowBytes;
        for (int i = 0; i < rowBytes; ++i)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    EXPECT_LE(worst, 1);
    for (size_t i = bytes; i < got.size(); ++i)
        ASSERT_EQ(got[i], 0xA5) << "written past the picture at " << i;
}

// 'bgra' at other sizes (half size, and one that is neither), one after
// another on the same decoders: byte for byte the scaled conversion of the
// frame's 'vuya' at its own size, each time.
TEST_P(DvFrames, BgraAtOtherSizesIsTheScaledConversion)
{
    const DvCase& c = GetParam();
    const std::string dv = mDir + "/f.dv";
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    ASSERT_EQ(qvttest::RunProgram({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                                   "testsrc2=size=" + size + ":rate=" + std::to_string(c.rate), "-frames:v", "1",
                                   "-c:v", "dvvideo", "-pix_fmt", c.pixelFormat, "-f", "dv", dv}),
              0)
        << "ffmpeg (package ffmpeg) is needed";
    const std::vector<uint8_t> coded = ReadAll(dv);
    std::vector<uint8_t> vuya(size_t(c.width) * c.height * 4);
    ASSERT_EQ(PXR_ConvertDV(coded.data(), uint32_t(coded.size()), c.sourceCode, vuya.data(), c.width * 4, kPXR_VUYA_8u,
                            c.width, c.height, 4),
              kPXR_NoErr);
    struct Size {
        int width, height, quality;
    };
    const Size sizes[] = {{c.width / 2, c.height / 2, 2}, {c.width, c.height - 76, 4}, {c.width / 2, c.height / 2, 2}};
    for (const Size& z : sizes) {
        SCOPED_TRACE(std::to_string(z.width) + "x" + std::to_string(z.height));
        const int32_t rowBytes = z.width * 4;
        const size_t bytes = size_t(rowBytes) * z.height;
        std::vector<uint8_t> want(bytes), got(bytes + 64, 0xA5);
        ASSERT_EQ(PXR_ScaleConvert(vuya.data(), c.width * 4, c.width, c.height, kPXR_VUYA_8u, 0,
                                   want.data() + size_t(z.height - 1) * rowBytes, -rowBytes, z.width, z.height,
                                   kPXR_BGRA_8u, 0, z.quality),
                  kPXR_NoErr);
        ASSERT_EQ(PXR_ConvertDV(coded.data(), uint32_t(coded.size()), c.sourceCode,
                                got.data() + size_t(z.height - 1) * rowBytes, -rowBytes, kPXR_BGRA_8u, z.width,
                                z.height, z.quality),
                  kPXR_NoErr);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
        for (size_t i = bytes; i < got.size(); ++i)
            ASSERT_EQ(got[i], 0xA5) << "written past the picture at " << i;
    }
}

// The line converter over every luma and chroma code pair (Cr in steps of
// five), each pixel with its own chroma: within one code value of the float
// path, and with the chroma spread over blocks of two and four pixels it
// gives the same bytes as from the chroma repeated by hand.
TEST(DvRows, FixedPointLinesFollowTheFloatPath)
{
    constexpr int kWidth = 256 * 256;
    std::vector<uint8_t> y(kWidth), cb(kWidth), cr(kWidth), vuya(size_t(kWidth) * 4), want(vuya.size()),
        got(vuya.size());
    std::vector<int16_t> t0(kWidth), t1(kWidth);
    for (int bt709 = 0; bt709 < 2; ++bt709) {
        for (int v = 0; v < 256; v += 5) {
            for (int i = 0; i < kWidth; ++i) {
                y[i] = uint8_t(i & 255), cb[i] = uint8_t(i >> 8), cr[i] = uint8_t(v);
                const uint8_t px[4] = {cr[i], cb[i], y[i], 255};
                std::memcpy(&vuya[size_t(i) * 4], px, 4);
            }
            ASSERT_EQ(PXR_Convert(vuya.data(), kWidth * 4, bt709 ? kPXR_VUYA_8u_709 : kPXR_VUYA_8u, want.data(),
                                  kWidth * 4, kPXR_BGRA_8u, kWidth, 1, 4),
                      kPXR_NoErr);
            pxr::PlanarBlockRowToBgra(y.data(), cb.data(), cr.data(), 0, kWidth, bt709 != 0, t0.data(), t1.data(),
                                      got.data());
            int worst = 0;
            for (size_t i = 0; i < got.size(); ++i)
                worst = std::max(worst, std::abs(int(want[i]) - int(got[i])));
            ASSERT_LE(worst, 1) << "Cr " << v << (bt709 ? " (BT.709)" : " (BT.601)");
        }
    }
    // Widths that leave a part block at the end.
    for (int shift = 1; shift <= 2; ++shift) {
        for (int w : {1, 7, 718, 720}) {
            const int cw = (w + (1 << shift) - 1) >> shift;
            std::vector<uint8_t> ys(w), cbs(cw), crs(cw), cbFull(w), crFull(w), a(size_t(w) * 4), b(size_t(w) * 4);
            for (int i = 0; i < w; ++i)
                ys[i] = uint8_t(i * 37);
            for (int k = 0; k < cw; ++k)
                cbs[k] = uint8_t(k * 53 + 7), crs[k] = uint8_t(k * 91 + 3);
            for (int i = 0; i < w; ++i)
                cbFull[i] = cbs[i >> shift], crFull[i] = crs[i >> shift];
            pxr::PlanarBlockRowToBgra(ys.data(), cbs.data(), crs.data(), shift, w, false, t0.data(), t1.data(),
                                      a.data());
            pxr::PlanarBlockRowToBgra(ys.data(), cbFull.data(), crFull.data(), 0, w, false, t0.data(), t1.data(),
                                      b.data());
            EXPECT_EQ(a, b) << "shift " << shift << ", width " << w;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ChromaLayouts, DvFrames,
                         ::testing::Values(DvCase{"yuv411p", 720, 480, 30, 0x1000021, 2, 0},
                                           DvCase{"yuv420p", 720, 576, 25, 0x2000021, 1, 1},
                                           DvCase{"yuv422p", 720, 576, 25, 0x2000021, 1, 0}),
                         [](const auto& info) { return std::string(info.param.pixelFormat); });

} // namespace

// The decoder module is found beside the library; a module that cannot be
// opened, or a library that is not the module, gives a reason that names
// the file (and, for the open, the loader's own reason).
TEST(DvModule, OpensBesideTheLibraryAndNamesWhatFails)
{
    ASSERT_NE(pxr::dv::Module(), nullptr) << "no " << pxr::dv::kModuleFileName << " beside the library";
    qvt_test::ExpectModuleOpensAndNamesWhatFails<pxr::dv::Entries>(
        pxr::dv::OpenModule, reinterpret_cast<void*>(&PXR_ConvertDV), pxr::dv::kModuleFileName, "PxrDvOpen",
        [](const pxr::dv::Entries& e) { return e.decode != nullptr; });
}
