// The QVT_CPU cap: every path it selects writes the same bytes. The test
// program runs itself once per cap and compares a digest of a battery of
// conversions, scales and blurs with the digest the uncapped paths give.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PixelRender/CpuCap.h"
#include "PixelRender/PixelRender.h"
#include "TestImages.h"

namespace {

using pxrtest::Buffer;

uint64_t Fnv(uint64_t h, const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// Random bytes that are valid pixels of the format (floats in [0, 1]).
Buffer RandomPicture(PixelRenderPixelFormat f, int32_t w, int32_t h, uint32_t seed)
{
    Buffer b(f, w, h);
    std::mt19937 rng(seed);
    if (f == kPXR_BGRA_32f || f == kPXR_VUYA_32f || f == kPXR_VUYA_32f_709 || f == kPXR_ARGB_32f) {
        std::uniform_real_distribution<float> d(0.0f, 1.0f);
        for (int32_t y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<float*>(b.Row(y));
            for (int32_t x = 0; x < 4 * w; ++x)
                row[x] = d(rng);
        }
    } else {
        for (auto& v : b.bytes)
            v = uint8_t(rng());
    }
    return b;
}

// The digest of everything the battery writes, or 0 when a call failed.
uint64_t BatteryDigest()
{
    uint64_t h = 0xCBF29CE484222325ull;
    const PixelRenderPixelFormat formats[] = {kPXR_BGRA_8u,  kPXR_ARGB_8u,  kPXR_UYVY_8u,      kPXR_YUY2_8u_709,
                                              kPXR_YV12_8u,  kPXR_V210,     kPXR_V210_709,     kPXR_VUYA_8u,
                                              kPXR_BGRA_16u, kPXR_BGRA_32f, kPXR_VUYA_32f_709, kPXR_YVI7_8u};
    // Widths with vector tails; an even height for the 4:2:0 formats.
    for (const int32_t w : {64, 198}) {
        const int32_t ht = 18;
        for (const PixelRenderPixelFormat s : formats)
            for (const PixelRenderPixelFormat d : formats) {
                const Buffer src = RandomPicture(s, w, ht, uint32_t(w * 131 + s * 7 + d));
                Buffer dst(d, w, ht);
                for (const int32_t quality : {1, 4}) {
                    if (PXR_Convert(src.data(), src.rowBytes, s, dst.data(), dst.rowBytes, d, w, ht, quality) != 0)
                        continue; // a pair the library does not convert
                    h = Fnv(h, dst.data(), dst.bytes.size());
                }
            }
    }
    // Interleaved pictures into and between float ones with no colour
    // matrix between them (the rows that decode each step in place).
    for (const int32_t w : {64, 198})
        for (const auto& [s, d] : {std::pair{kPXR_BGRA_32f, kPXR_ARGB_32f}, std::pair{kPXR_ARGB_32f, kPXR_BGRA_32f},
                                   std::pair{kPXR_VUYA_8u, kPXR_VUYA_32f}, std::pair{kPXR_ARGB_8u, kPXR_ARGB_32f}}) {
            const Buffer src = RandomPicture(s, w, 6, uint32_t(w + s + d));
            Buffer dst(d, w, 6);
            if (PXR_Convert(src.data(), src.rowBytes, s, dst.data(), dst.rowBytes, d, w, 6, 4) != 0)
                return 0;
            h = Fnv(h, dst.data(), dst.bytes.size());
        }
    // Packed 4:2:2 rows into float pictures at widths around the vector
    // rows' first and last steps (odd widths end on half a pair).
    for (const int32_t w : {1, 2, 3, 7, 15, 16, 17, 18, 23, 24, 25, 26, 31, 33, 40, 41, 57})
        for (const PixelRenderPixelFormat s : {kPXR_UYVY_8u, kPXR_YUY2_8u_709})
            for (const PixelRenderPixelFormat d : {kPXR_BGRA_32f, kPXR_VUYA_32f, kPXR_VUYA_32f_709}) {
                const Buffer src = RandomPicture(s, w, 3, uint32_t(w * 17 + s + d));
                Buffer dst(d, w, 3);
                for (const int32_t quality : {1, 4}) {
                    if (PXR_Convert(src.data(), src.rowBytes, s, dst.data(), dst.rowBytes, d, w, 3, quality) != 0)
                        return 0;
                    h = Fnv(h, dst.data(), dst.bytes.size());
                }
            }
    // Float pictures large enough (and on 64-byte boundaries, as frames
    // are) that their rows are written past the caches.
    for (const auto& [s, d] : {std::pair{kPXR_UYVY_8u, kPXR_BGRA_32f}, std::pair{kPXR_BGRA_8u, kPXR_VUYA_32f}}) {
        const int32_t w = 1030, ht = 260;
        const Buffer src = RandomPicture(s, w, ht, 5);
        const size_t n = size_t(PXR_GetBufferSize(d, w, ht));
        std::unique_ptr<uint8_t, decltype(&std::free)> dst(static_cast<uint8_t*>(std::aligned_alloc(64, n)),
                                                           &std::free);
        if (!dst || PXR_Convert(src.data(), src.rowBytes, s, dst.get(), PXR_GetRowBytes(d, w), d, w, ht, 4) != 0)
            return 0;
        h = Fnv(h, dst.get(), n);
    }
    // Scaling down and up, at each quality kind.
    const Buffer big = RandomPicture(kPXR_BGRA_8u, 240, 136, 7);
    for (const int32_t quality : {1, 2, 4})
        for (const auto& size : {std::pair{160, 90}, std::pair{334, 190}})
            for (const PixelRenderPixelFormat d : {kPXR_BGRA_8u, kPXR_UYVY_8u}) {
                Buffer out(d, size.first, size.second);
                if (PXR_ScaleConvert(big.data(), big.rowBytes, 240, 136, kPXR_BGRA_8u, 0, out.data(), out.rowBytes,
                                     size.first, size.second, d, 0, quality) != 0)
                    return 0;
                h = Fnv(h, out.data(), out.bytes.size());
            }
    // Blurs: Gaussian on 8-bit and float pixels, and the box blur.
    PXR_SetThreadCount(1);
    for (const PixelRenderPixelFormat f : {kPXR_BGRA_8u, kPXR_BGRA_32f}) {
        for (const double sigma : {1.5, 10.0}) {
            const Buffer src = RandomPicture(f, 97, 41, 11);
            Buffer out(f, 97, 41);
            if (PXR_GaussianBlur(src.data(), src.rowBytes, 97, 41, f, out.data(), out.rowBytes, 97, 41, f, sigma, sigma,
                                 1, 0, 3, 4) != 0)
                return 0;
            h = Fnv(h, out.data(), out.bytes.size());
        }
    }
    // An opaque 8-bit picture, into an enlarged frame and with its edges
    // repeated: its colour and its alpha are made apart.
    Buffer opaque = RandomPicture(kPXR_BGRA_8u, 97, 41, 17);
    for (size_t i = 3; i < opaque.bytes.size(); i += 4)
        opaque.bytes[i] = 255;
    for (const int32_t repeat : {0, 1}) {
        const int32_t margin = repeat ? 0 : 38;
        Buffer out(kPXR_BGRA_8u, 97 + 2 * margin, 41 + 2 * margin);
        if (PXR_GaussianBlur(opaque.data(), opaque.rowBytes, 97, 41, kPXR_BGRA_8u, out.data(), out.rowBytes,
                             97 + 2 * margin, 41 + 2 * margin, kPXR_BGRA_8u, 10.0, 6.0, repeat, 0, 3, 4) != 0)
            return 0;
        h = Fnv(h, out.data(), out.bytes.size());
    }
    Buffer box = RandomPicture(kPXR_BGRA_8u, 97, 41, 13);
    for (const int32_t flags : {0x1F, 0x8F}) {
        if (PXR_BoxBlur(3, 2.0, 3.0, 4.0, flags, nullptr, box.data(), box.rowBytes, 97, 41) != 0)
            return 0;
        h = Fnv(h, box.data(), box.bytes.size());
    }
    return h;
}

TEST(CpuCap, NamesCapTheLevel)
{
    struct Case {
        const char* value;
        qvt::CpuLevel level;
    };
    const Case cases[] = {{nullptr, qvt::CpuLevel::Avx512},      {"", qvt::CpuLevel::Avx512},
                          {"baseline", qvt::CpuLevel::Baseline}, {"avx2", qvt::CpuLevel::Avx2},
                          {"avx512", qvt::CpuLevel::Avx512},     {"AVX2", qvt::CpuLevel::Avx512}};
    for (const Case& c : cases)
        EXPECT_EQ(int(qvt::CpuCapOf(c.value)), int(c.level)) << (c.value ? c.value : "(unset)");
}

// Run by the test below in a child under a cap: writes the digest.
TEST(CpuCap, WriteDigest)
{
    const char* out = std::getenv("PXR_CAP_DIGEST_FILE");
    if (!out)
        GTEST_SKIP() << "run by EveryCapWritesTheSameBytes";
    std::ofstream(out) << BatteryDigest() << "\n";
}

TEST(CpuCap, EveryCapWritesTheSameBytes)
{
    if (std::getenv("PXR_CAP_DIGEST_FILE"))
        GTEST_SKIP();
    const uint64_t uncapped = BatteryDigest();
    ASSERT_NE(uncapped, 0u);
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    char tmpl[] = "/tmp/pxr-cap-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    for (const char* cap : {"baseline", "avx2", "avx512"}) {
        SCOPED_TRACE(cap);
        const std::string file = std::string(tmpl) + "/" + cap;
        const std::string cmd = "QVT_CPU=" + std::string(cap) + " PXR_CAP_DIGEST_FILE='" + file + "' '" + self +
                                "' --gtest_filter=CpuCap.WriteDigest > /dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        uint64_t digest = 0;
        std::ifstream(file) >> digest;
        EXPECT_EQ(digest, uncapped);
        std::remove(file.c_str());
    }
    ::rmdir(tmpl);
}

} // namespace
