/*
 * Checks the encoder from its parts up to whole files. The early tests compare the quality
 * choices, quantisation tables, transform, padding and Huffman tables with known values or a plain
 * definition. The later ones encode seeded pictures through a real temporary file, capturing each
 * block through the storedBlock hook, and compare the fast with the reference paths, or the
 * captured blocks with what libjpeg decodes. Random input comes from fixed seeds, so a failure
 * repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "JpegEncoder.h"
#include "QDR/File.h"
#include "qelcore/String.h"

namespace {

using namespace jpeg;

// The quality table: scale, cap, sampling and base tables per index.
TEST(JpegEncoder, QualityChoices)
{
    // The pairs 1/9, 10/19 and 20/29 probe bands that share one scale. Luma sampling drops from 2
    // to 1 between 59 and 60, and 55 has a larger scale than 45, so the scale does not simply fall
    // as quality rises.
    const struct {
        int quality;
        float scale;
        int cap, lumaSampling, alternate;
    } cases[] = {{1, 1.5f, 94, 2, 18},  {9, 1.5f, 94, 2, 18}, {10, 1.3f, 90, 2, 0},   {19, 1.3f, 90, 2, 0},
                 {20, 1.0f, 85, 2, 0},  {29, 1.0f, 85, 2, 0}, {45, 0.5f, 85, 2, 0},   {55, 0.65f, 85, 2, 0},
                 {59, 0.65f, 85, 2, 0}, {60, 0.4f, 85, 1, 0}, {90, 0.075f, 85, 1, 0}, {100, 0.025f, 85, 1, 0}};
    for (const auto& c : cases) {
        const QualityChoice q = ChooseQuality(c.quality);
        // Compared exactly, so ChooseQuality has to return these very float values, not ones
        // computed close to them.
        EXPECT_EQ(q.scale, c.scale) << c.quality;
        EXPECT_EQ(q.cap, c.cap) << c.quality;
        EXPECT_EQ(q.sampling[0], c.lumaSampling) << c.quality;
        EXPECT_EQ(q.sampling[1], 1);
        EXPECT_EQ(q.alternate, c.alternate) << c.quality;
    }
}

// Fills in only what the quality decides. Sink and size stay at their defaults, which is enough
// for BuildQuantTables; EncodeWith adds them for a real encode.
Settings ForQuality(int quality)
{
    Settings s;
    const QualityChoice q = ChooseQuality(quality);
    s.scale = q.scale;
    s.cap = q.cap;
    s.alternate = q.alternate;
    for (int i = 0; i < 3; ++i)
        s.sampling[i] = q.sampling[i];
    return s;
}

// Scaling with the DC rule, the cap, the floor and the 0.75 stage.
TEST(JpegEncoder, QuantisationTables)
{
    QuantTable luma, chroma;
    BuildQuantTables(ForQuality(9), luma, chroma);
    // 0.25 * 16 + 0.5 is 4.5, truncated to 4, giving 20; plain scaling by 1.5 would give 24.
    EXPECT_EQ(luma.cutoffs[0], 20) << "16 + trunc(0.25 * 16 + 0.5), not 24";
    EXPECT_EQ(luma.steps[0], 20);
    EXPECT_EQ(luma.cutoffs[63], 94) << "alternate 103 capped at 94";

    BuildQuantTables(ForQuality(25), luma, chroma);
    EXPECT_EQ(luma.cutoffs[63], 85);
    // 85 * 0.75 + 0.5 is 64.25, truncated to 64. The threshold keeps the unreduced 85 while the
    // divisor takes the 64, so the two must not be built from the same number.
    EXPECT_EQ(luma.steps[63], 64) << "max(12, trunc(85 * 0.75 + 0.5))";
    EXPECT_EQ(luma.thresholds[63], int64_t(85) * DctScale(63));
    EXPECT_EQ(luma.divisors[63], int64_t(64) * DctScale(63));

    for (int quality = 1; quality <= 100; ++quality) {
        BuildQuantTables(ForQuality(quality), luma, chroma);
        for (int k = 0; k < 64; ++k) {
            // 94 is the largest cap in the quality table, that of the lowest band.
            ASSERT_LE(luma.steps[size_t(k)], 94) << quality;
            ASSERT_LE(chroma.steps[size_t(k)], 94) << quality;
            ASSERT_GE(luma.steps[size_t(k)], 1) << quality;
        }
        EXPECT_EQ(luma.steps[0], luma.cutoffs[0]) << "the DC floor of 255 keeps the 0.75 stage off";
    }
    // Quality 45 uses scale 0.5 and 55 uses 0.65, so the lower number must give the finer table:
    // no step larger, and more than half of the 64 strictly smaller.
    QuantTable l45, c45, l55, c55;
    BuildQuantTables(ForQuality(45), l45, c45);
    BuildQuantTables(ForQuality(55), l55, c55);
    int finer = 0;
    for (int k = 0; k < 64; ++k) {
        EXPECT_LE(l45.steps[size_t(k)], l55.steps[size_t(k)]) << k;
        finer += l45.steps[size_t(k)] < l55.steps[size_t(k)];
    }
    EXPECT_GT(finer, 32);

    // The formula is symmetric in u and v, so both indexes would round to 111468; the entry at row
    // 6, column 5 is deliberately one less. Index 0 is exactly 2^18, as a(0) is 1.
    EXPECT_EQ(DctScale(6 * 8 + 5), 111467);
    EXPECT_EQ(DctScale(5 * 8 + 6), 111468);
    EXPECT_EQ(DctScale(0), 262144);
}

// The transform equals the coefficients of the textbook DCT times
// 2^19 a(u) a(v), level shift included, on seeded random blocks.
TEST(JpegEncoder, ForwardDctMatchesTheDefinition)
{
    std::mt19937 random(1234);
    // Samples carry 8 fractional bits, so 255 * 256 stands for a sample of 255.
    std::uniform_int_distribution<int> sample(0, 255 * 256);
    // The per-axis scale a fast DCT leaves in its output; it has to be divided out before
    // comparing.
    auto a = [](int n) { return n == 0 ? 1.0 : std::sqrt(2.0) * std::cos(n * M_PI / 16.0); };
    double worst = 0;
    for (int b = 0; b < 100000; ++b) {
        int32_t block[64];
        double in[64];
        for (int i = 0; i < 64; ++i) {
            block[i] = sample(random);
            // The reference input is shifted by 128 here, whereas ForwardDct does the shift
            // itself.
            in[i] = block[i] / 256.0 - 128.0;
        }
        ForwardDct(block);
        if (b % 10 != 0)
            continue; // the reference is slow; every tenth block is compared
        for (int u = 0; u < 8; ++u)
            for (int v = 0; v < 8; ++v) {
                double f = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        f += in[y * 8 + x] * std::cos((2 * y + 1) * u * M_PI / 16) *
                             std::cos((2 * x + 1) * v * M_PI / 16);
                f *= 0.25 * (u ? 1 : M_SQRT1_2) * (v ? 1 : M_SQRT1_2);
                // 524288 is 2^19. For a flat block of sample 129, the shifted value is 1 and the
                // true DC is 8, so block[0] should be near 8 * 524288 = 4194304.
                const double got = block[u * 8 + v] / (524288.0 * a(u) * a(v));
                worst = std::max(worst, std::fabs(got - f));
            }
    }
    EXPECT_LT(worst, 0.25) << "largest error in coefficient units";
}

// Partial blocks: one, two, three and four valid samples.
TEST(JpegEncoder, PartialBlockPadding)
{
    // With three valid samples, position 3 copies 0, position 4 copies position 3, and 5, 6 and 7
    // mirror 2, 1 and 0. The fill must run upwards because position 4 reads what position 3 has
    // just received.
    const struct {
        int n;
        std::vector<int> pattern;
    } cases[] = {{1, {0, 0, 0, 0, 0, 0, 0, 0}},
                 {2, {0, 1, 1, 0, 0, 1, 1, 0}},
                 {3, {0, 1, 2, 0, 0, 2, 1, 0}},
                 {4, {0, 1, 2, 3, 3, 2, 1, 0}},
                 {7, {0, 1, 2, 3, 4, 5, 6, 0}}};
    for (const auto& c : cases) {
        int values[8];
        // Invalid positions start at -1, so any that is left unfilled, or copied before it was
        // filled, shows in the result.
        for (int i = 0; i < 8; ++i)
            values[i] = i < c.n ? i : -1;
        FillPartial(values, c.n);
        EXPECT_EQ(std::vector<int>(values, values + 8), c.pattern) << c.n;
    }
}

// The vector transform gives the scalar one's values on seeded random
// blocks over the whole sample range and on the extreme patterns.
TEST(JpegEncoder, VectorDctGivesTheScalarValues)
{
    // Without AVX2 both calls below would run the scalar code and the comparison would prove
    // nothing.
    if (!HasFastDct())
        GTEST_SKIP() << "this processor has no AVX2: the scalar transform is the only one";
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> sample(0, 65535);
    // The last four rounds use fixed patterns in place of random samples.
    for (int n = 0; n < 100000 + 4; ++n) {
        int32_t fast[64], plain[64];
        for (int i = 0; i < 64; ++i) {
            // Negative for the first 100000 blocks, which selects random samples. Then 0 is all
            // black, 1 all maximum, 2 a checkerboard by the parity of row plus column, and 3
            // alternating columns.
            const int pattern = n - 100000;
            fast[i] = pattern == 0   ? 0
                      : pattern == 1 ? 65535
                      : pattern == 2 ? (((i >> 3) + i) & 1) * 65535
                      : pattern == 3 ? (i & 1) * 65535
                                     : sample(random);
        }
        // The transform works in place, so each form needs its own copy of the input.
        std::copy(fast, fast + 64, plain);
        ForwardDct(fast);
        ForwardDct(plain, true);
        ASSERT_TRUE(std::equal(fast, fast + 64, plain)) << "block " << n;
    }
}

// One encode into memory (through a file), with the fast or the plain
// forms of the quantiser and the entropy coder; the stored blocks too.
struct Encoded {
    std::vector<uint8_t> bytes;
    // Entries 0 to 63 are the coefficients in zigzag order and entry 64 is the last position.
    std::vector<std::array<int32_t, 65>> blocks;
    // Whether both tables met the `exact` and `narrow` conditions the fast quantiser depends on.
    bool fastTables = false;
};
Encoded EncodeWith(bool reference, int w, int h, int quality, const std::vector<uint8_t>& rgb)
{
    // The process id and the suffix keep parallel test runs, and the two forms, from sharing a
    // file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("jpegfast_" + std::to_string(::getpid()) + (reference ? "_r" : "_f") + ".jpg"))
                                 .string();
    // Declared outside the inner scope because the storedBlock hook writes into it. That scope
    // ends before the file is read, so encoder, sink and file are destroyed, in that order, by
    // then.
    Encoded e;
    {
        QDR::File file;
        EXPECT_EQ(file.Create(zereviz::utility::UTF8to16(path), 2, 0, 2, 1, false), QDR::kSuccess);
        JpegSink sink(&file);
        auto encoder = JpegEncoder::Create();
        // Replaces the settings as a whole, so every individual setting has to come after it.
        encoder->settings = ForQuality(quality);
        Settings& s = encoder->settings;
        s.sink = &sink;
        s.width = w;
        s.height = h;
        s.referencePaths = reference;
        s.storedBlock = [&e](int, const int32_t* b) {
            std::array<int32_t, 65> copy;
            std::copy(b, b + 65, copy.begin());
            e.blocks.push_back(copy);
        };
        encoder->Start();
        // Read after Start: the flags are false in a freshly made table.
        e.fastTables =
            encoder->Table(0).exact && encoder->Table(0).narrow && encoder->Table(1).exact && encoder->Table(1).narrow;
        for (int y = 0; y < h; ++y) {
            std::copy_n(rgb.begin() + std::ptrdiff_t(y) * w * 3, size_t(w) * 3, encoder->InputLine());
            encoder->WriteRow();
        }
        encoder->Release();
    }
    std::ifstream in(path, std::ios::binary);
    e.bytes.assign(std::istreambuf_iterator<char>(in), {});
    std::remove(path.c_str());
    return e;
}

// The fast quantiser (reciprocals, the dead-zone mask) and entropy coder
// give the plain forms' blocks and bytes, on pictures that reach the
// extremes: noise, a 0/255 checkerboard (the largest coefficients and the
// two-byte store), a gradient and a flat field, at every sampling and
// table kind.
TEST(JpegEncoder, FastPathsGiveThePlainFormsBytes)
{
    std::mt19937 random(7);
    // The generator is captured by reference, so each noise picture differs from the last; both
    // encodes of a round still receive the same pixels.
    auto picture = [&random](int kind, int w, int h) {
        std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    uint8_t& v = rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)];
                    switch (kind) {
                    case 0: v = uint8_t(random()); break;
                    case 1: v = ((x + y + c) & 1) ? 255 : 0; break;
                    // Division binds tighter than the exclusive or, so red is a plain horizontal
                    // ramp and the other channels are disturbed by row. The max avoids dividing by
                    // zero at width 1.
                    case 2: v = uint8_t((x * 255) / std::max(1, w - 1) ^ (c * y)); break;
                    default: v = uint8_t(40 * c + 17); break;
                    }
                }
        return rgb;
    };
    // One pixel, one past a multiple of 16 by 8, exact multiples of 16, and a larger size with
    // partial blocks at both edges.
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {17, 9}, {64, 48}, {333, 77}};
    for (int kind = 0; kind < 4; ++kind)
        for (const auto& size : sizes) {
            const std::vector<uint8_t> rgb = picture(kind, size.w, size.h);
            for (int quality : {1, 9, 10, 25, 45, 59, 60, 75, 90, 100}) {
                SCOPED_TRACE(testing::Message()
                             << "picture " << kind << ", " << size.w << "x" << size.h << ", q" << quality);
                const Encoded plain = EncodeWith(true, size.w, size.h, quality, rgb);
                const Encoded fast = EncodeWith(false, size.w, size.h, quality, rgb);
                // Guards the comparison: if the tables did not qualify, the fast forms would not
                // be the ones under test.
                EXPECT_TRUE(fast.fastTables) << "the fast quantiser applies";
                // The counts must agree before blocks are compared by index.
                ASSERT_EQ(fast.blocks.size(), plain.blocks.size());
                for (size_t b = 0; b < plain.blocks.size(); ++b)
                    ASSERT_EQ(fast.blocks[b], plain.blocks[b]) << "block " << b;
                // Two empty files would also compare equal.
                ASSERT_GT(plain.bytes.size(), 0u);
                EXPECT_TRUE(fast.bytes == plain.bytes);
            }
        }
}

// Optimised tables: at most 16 bits, no code of 1-bits only, every symbol
// with a count coded, and a skewed distribution folded by Adjust_BITS.
TEST(JpegEncoder, OptimalHuffmanTables)
{
    std::vector<std::vector<uint64_t>> inputs;
    // Unused symbols sit between used ones: only indexes 0, 2, 3 and 11 may receive a code.
    inputs.push_back({5, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 1});
    // Fibonacci counts are the classic worst case for Huffman depth: 40 of them would need codes
    // far longer than 16 bits, so the lengths must be folded back.
    std::vector<uint64_t> fibonacci(40);
    fibonacci[0] = fibonacci[1] = 1;
    for (size_t i = 2; i < fibonacci.size(); ++i)
        fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    inputs.push_back(fibonacci);
    inputs.push_back(std::vector<uint64_t>(176, 7));
    // A single used symbol still needs a code of at least one bit.
    inputs.push_back({0, 0, 0, 9});
    for (const auto& counts : inputs) {
        const HuffmanSpec spec = OptimalTable(counts);
        size_t coded = 0;
        double kraft = 0;
        for (int len = 1; len <= 16; ++len) {
            coded += spec.bits[size_t(len)];
            // Each code of length n takes 2^-n of the code space, and a full code sums to 1. A sum
            // below 1 means a code is left unused, so the one made of 1-bits only can be kept
            // free; a lone symbol with a 1-bit code sums to 0.5.
            kraft += spec.bits[size_t(len)] / std::pow(2.0, len);
        }
        size_t used = 0;
        for (uint64_t c : counts)
            used += c > 0;
        EXPECT_EQ(coded, used);
        EXPECT_EQ(spec.indexes.size(), used);
        EXPECT_LT(kraft, 1.0) << "one code is left for the pseudo-symbol";
    }
    // Equal counts: the lower index gets the shorter or equal code and is
    // listed first within a length.
    const HuffmanSpec tie = OptimalTable({4, 4, 4, 4});
    EXPECT_EQ(tie.indexes, (std::vector<uint16_t>{0, 1, 2, 3}));
}

} // namespace

#if JPEGOUT_HAVE_LIBJPEG
#include <cstdio>
extern "C" {
#include <jpeglib.h>
}

namespace {

// libjpeg's coefficient reader gets back exactly the blocks the encoder
// stored, at both samplings, with partial blocks at the right and bottom.
TEST(JpegEncoder, LibjpegReadsTheStoredCoefficients)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("jpegcoef_" + std::to_string(::getpid()) + ".jpg")).string();
    for (int quality : {45, 90}) {
        SCOPED_TRACE(quality);
        // Neither side is a multiple of 8. At quality 45 an MCU is 16 pixels wide, so 37 pixels
        // need 3 of them: 6 luma blocks across, of which only 5 lie in the component's grid.
        const int w = 37, h = 21;
        std::vector<std::vector<std::array<int32_t, 65>>> stored(3);
        {
            QDR::File file;
            ASSERT_EQ(file.Create(zereviz::utility::UTF8to16(path), 2, 0, 2, 1, false), QDR::kSuccess);
            JpegSink sink(&file);
            auto encoder = JpegEncoder::Create();
            Settings& s = encoder->settings;
            const QualityChoice q = ChooseQuality(quality);
            s.sink = &sink;
            s.width = w;
            s.height = h;
            s.scale = q.scale, s.cap = q.cap, s.alternate = q.alternate;
            for (int c = 0; c < 3; ++c)
                s.sampling[c] = q.sampling[c];
            // Kept per component, since libjpeg hands the coefficients back as one array per
            // component.
            s.storedBlock = [&](int c, const int32_t* b) {
                std::array<int32_t, 65> copy;
                std::copy(b, b + 65, copy.begin());
                stored[size_t(c)].push_back(copy);
            };
            encoder->Start();
            std::mt19937 random(quality);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < 3 * w; ++x)
                    encoder->InputLine()[x] = uint8_t((x * 7 + y * 13) % 256 ^ (random() & 15));
                encoder->WriteRow();
                sink.Flush();
            }
            encoder->Release();
        }
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        // The error manager has to be in place before the decompressor is created, because
        // creation can already report errors. The standard one ends the process on a fatal error.
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, f);
        ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
        // Decodes the entropy-coded data only, without dequantising or inverse transform, so the
        // values compare directly with the stored ones.
        jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
        const int hmax = info.max_h_samp_factor, vmax = info.max_v_samp_factor;
        const int mcusWide = (w + 8 * hmax - 1) / (8 * hmax);
        for (int c = 0; c < 3; ++c) {
            const jpeg_component_info& comp = info.comp_info[c];
            size_t next = 0;
            const int mcusHigh = (h + 8 * vmax - 1) / (8 * vmax);
            // The stored blocks in MCU order; those inside the component's
            // block grid are compared.
            size_t k = 0;
            for (int my = 0; my < mcusHigh; ++my) {
                for (int mx = 0; mx < mcusWide; ++mx) {
                    // k advances in the loop header, so a block skipped by `continue` is still
                    // counted and k stays in step with the encoder's MCU order.
                    for (int by = 0; by < comp.v_samp_factor; ++by)
                        for (int bx = 0; bx < comp.h_samp_factor; ++bx, ++k) {
                            const int row = my * comp.v_samp_factor + by;
                            const int col = mx * comp.h_samp_factor + bx;
                            if (row >= int(comp.height_in_blocks) || col >= int(comp.width_in_blocks))
                                continue;
                            JBLOCKARRAY rows = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info),
                                                                            arrays[c], JDIMENSION(row), 1, FALSE);
                            const JCOEF* got = rows[0][col];
                            ASSERT_LT(k, stored[size_t(c)].size());
                            const auto& want = stored[size_t(c)][k];
                            // libjpeg keeps natural order, hence the lookup through kZigzag.
                            // Positions beyond the stored last position must read as zero,
                            // whatever the captured array holds there.
                            for (int z = 0; z < 64; ++z)
                                ASSERT_EQ(got[kZigzag[z]], z <= want[64] ? want[size_t(z)] : 0)
                                    << "component " << c << " block " << row << "," << col << " position " << z;
                            ++next;
                        }
                }
            }
            // Proves that the comparison ran at all; the next check proves that the encoder stored
            // no blocks beyond the MCU grid.
            EXPECT_GT(next, 0u);
            EXPECT_EQ(k, stored[size_t(c)].size());
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        std::fclose(f);
    }
    // Removed once at the end, as both qualities write to the same path.
    std::remove(path.c_str());
}

} // namespace
#else
// Takes the same name as the real test and fails instead of skipping, so a build without libjpeg
// cannot pass unnoticed.
TEST(JpegEncoder, LibjpegReadsTheStoredCoefficients)
{
    FAIL() << "libjpeg is missing: install the Debian package libjpeg62-turbo-dev";
}
#endif
