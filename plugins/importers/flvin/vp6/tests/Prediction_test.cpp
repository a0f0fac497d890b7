// Motion-compensated prediction of a block and the Huffman zero runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Vp6Internal.h"

using namespace vp6;

namespace {

// The block under test starts at (24, 24) of a 64 × 64 plane, which leaves 24 samples before it
// and 32 after it for vectors and filter taps.
constexpr int kStride = 64;

struct Plane {
    std::vector<uint8_t> s = std::vector<uint8_t>(kStride * kStride);
    Plane()
    {
        // The squared term makes the horizontal step vary with x, so a filter that reads the wrong
        // column or swaps its weights gives a different value.
        for (int y = 0; y < kStride; ++y)
            for (int x = 0; x < kStride; ++x)
                s[y * kStride + x] = static_cast<uint8_t>((x * x * 3 + y * 17 + (x * y) % 7) & 255);
    }
    // Coordinates are relative to the block, so negative ones reach the samples to the left and
    // above; -24 to 39 stay inside the plane.
    int at(int x, int y) const { return s[(24 + y) * kStride + 24 + x]; }
    const uint8_t* block() const { return s.data() + 24 * kStride + 24; }
};

PredictParams Params(const Plane& p, int vx, int vy, bool chroma = false, int profile = 0)
{
    // The braces zero the fields that are not set here, such as filterMode and edgeFilter. Tests
    // that need them switch them on afterwards.
    PredictParams pp{};
    pp.reference = p.block();
    pp.stride = kStride;
    pp.vx = vx;
    pp.vy = vy;
    pp.chroma = chroma;
    pp.profile = profile;
    pp.filterSelection = 16;
    return pp;
}

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }
// f counts eighths of a sample and the two weights add up to 128. For f = 2 they are 96 and 32;
// the 64 rounds to nearest before the shift.
int Bil(int a, int b, int f) { return Clamp((a * (128 - 16 * f) + b * 16 * f + 64) >> 7); }

TEST(Vp6Prediction, BilinearCasesWeighTheRightSamples)
{
    const Plane p;
    struct Case {
        std::string name;
        int vx, vy;
        bool chroma;
        std::function<int(int, int)> expected;
    };
    // Luma vectors count quarter samples and chroma vectors eighths. A luma component of 3 thus
    // becomes f = 6, and the vector (8, -4) is two whole samples right and one up.
    const Case cases[] = {
        // (−1, 0): 6/8 on the block position, 2/8 on the sample to its left.
        {"minus one", -1, 0, false,
         [&](int x, int y) { return Clamp((p.at(x - 1, y) * 32 + p.at(x, y) * 96 + 64) >> 7); }},
        // A chroma vector of 4 is half a chroma sample.
        {"chroma half", 4, 0, true, [&](int x, int y) { return Bil(p.at(x, y), p.at(x + 1, y), 4); }},
        {"vertical", 0, 3, false, [&](int x, int y) { return Bil(p.at(x, y), p.at(x, y + 1), 6); }},
        // Opposite signs: the start moves one sample left.
        {"opposite signs", -1, 1, false,
         [&](int x, int y) {
             // A quarter sample to the left is one whole sample left plus three quarters right,
             // hence x - 1 with f = 6. Both rows are rounded to bytes before the vertical step, so
             // swapping the two steps could change results.
             const int h0 = Bil(p.at(x - 1, y), p.at(x, y), 6);
             const int h1 = Bil(p.at(x - 1, y + 1), p.at(x, y + 1), 6);
             return Bil(h0, h1, 2);
         }},
        {"same signs", 1, 1, false,
         [&](int x, int y) {
             // Both components are positive, so the start stays in place and each direction uses f
             // = 2.
             const int h0 = Bil(p.at(x, y), p.at(x + 1, y), 2);
             const int h1 = Bil(p.at(x, y + 1), p.at(x + 1, y + 1), 2);
             return Bil(h0, h1, 2);
         }},
        {"whole samples", 8, -4, false, [&](int x, int y) { return p.at(x + 2, y - 1); }},
    };
    for (const Case& c : cases) {
        // The output is packed with eight bytes per row; the window is scratch space supplied by
        // the caller.
        uint8_t out[64], window[12 * 16];
        PredictBlock(Params(p, c.vx, c.vy, c.chroma), out, window);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(out[8 * y + x], c.expected(x, y)) << c.name << " at " << x << "," << y;
    }
}

TEST(Vp6Prediction, FilterModeTwoUsesBicubicWithinTheLengthLimit)
{
    const Plane p;
    // Row 16 matches the filterSelection that Params sets, and column 4 is the half sample that
    // the vectors of this test leave over.
    const int16_t* taps = tables::kBicubic[16][4];
    auto cubic = [&](int x, int y) {
        // The four taps reach from one sample before the position to two after it. The clamp
        // matters because taps may be negative and push the sum outside a byte.
        return Clamp((taps[0] * p.at(x - 1, y) + taps[1] * p.at(x, y) + taps[2] * p.at(x + 1, y) +
                      taps[3] * p.at(x + 2, y) + 64) >>
                     7);
    };
    struct Case {
        int vx;
        int exponent;
        bool bicubic;
    };
    // Exponent 1 admits a component of 2 and refuses -6, exponent 2 admits 6, and exponent 0 sets
    // no limit at all. A refused vector is predicted with the bilinear filter.
    for (const Case& c : {Case{2, 1, true}, Case{-6, 1, false}, Case{6, 0, true}, Case{4 + 2, 2, true}}) {
        PredictParams pp = Params(p, c.vx, 0, false, 3);
        pp.filterMode = 2;
        // With a threshold of 0 the variance rules nothing out, so the vector length alone
        // decides.
        pp.varianceThreshold = 0;
        pp.maxVectorExp = c.exponent;
        uint8_t out[64], window[12 * 16];
        PredictBlock(pp, out, window);
        // Rounds down for negative vectors too: -6 gives (-9) / 4 = -2 with a half sample left
        // over. Plain division would give -1 and the wrong columns.
        const int xi = c.vx >= 0 ? c.vx / 4 : (c.vx - 3) / 4;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const int expected = c.bicubic ? cubic(x + xi, y) : Bil(p.at(x + xi, y), p.at(x + xi + 1, y), 4);
                ASSERT_EQ(out[8 * y + x], expected) << c.vx << " exp " << c.exponent;
            }
    }
    // A variance threshold above the block's variance falls back to bilinear.
    PredictParams pp = Params(p, 2, 0, false, 3);
    pp.filterMode = 2;
    // One more than the block's own variance is the smallest threshold that refuses it. The vector
    // of 2 would otherwise pass, as maxVectorExp is still 0.
    pp.varianceThreshold = BlockVariance(p.block(), kStride) + 1;
    uint8_t out[64], window[12 * 16];
    PredictBlock(pp, out, window);
    EXPECT_EQ(out[0], Bil(p.at(0, 0), p.at(1, 0), 4));
}

TEST(Vp6Prediction, BlockVarianceOverTheEvenSamples)
{
    uint8_t flat[64];
    std::fill(flat, flat + 64, uint8_t{77});
    EXPECT_EQ(BlockVariance(flat, 8), 0);
    uint8_t half[64] = {};
    for (int i = 0; i < 32; ++i)
        half[i] = 16; // even rows 0 and 2: 8 samples of 16
    // Sixteen samples are taken: 16 times the sum of squares minus the square of the sum, divided
    // by 256. That is (32768 - 16384) / 256 = 64, the variance of a half 0, half 16 block.
    EXPECT_EQ(BlockVariance(half, 8), (16 * 8 * 256 - 128 * 128) >> 8);
}

TEST(Vp6Prediction, WholeSampleMultiplesOfEightFilterNoBoundary)
{
    // Steps at every eighth column and row, which the edge filter would soften.
    std::vector<uint8_t> ref(kStride * kStride);
    for (int y = 0; y < kStride; ++y)
        for (int x = 0; x < kStride; ++x)
            ref[y * kStride + x] = static_cast<uint8_t>(((x / 8) + (y / 8)) % 2 ? 140 : 100);
    const uint8_t* block = ref.data() + 24 * kStride + 24;
    // The first vector moves eight samples right and eight up, back onto the grid of steps. The
    // second moves three right, so the step falls between output columns 4 and 5.
    for (const auto& v : {std::pair{32, -32}, std::pair{12, 0}}) {
        PredictParams pp{};
        pp.reference = block;
        pp.stride = kStride;
        pp.vx = v.first;
        pp.vy = v.second;
        pp.profile = 3;
        // Edge filtering is switched on in both runs, so an unchanged copy comes from the vector's
        // position and not from a disabled filter.
        pp.edgeFilter = 2;
        pp.q = 0;
        pp.filterSelection = 16;
        uint8_t out[64], window[12 * 16];
        PredictBlock(pp, out, window);
        const uint8_t* src = block + (v.second / 4) * kStride + v.first / 4;
        bool same = true;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                same = same && out[8 * y + x] == src[y * kStride + x];
        // For the vector of 12 the output must differ from a plain copy, which shows that the edge
        // filter did run.
        EXPECT_EQ(same, v.first % 32 == 0) << v.first;
    }
}

TEST(Vp6Prediction, ChromaVectorOfTheFourLumaVectors)
{
    struct Case {
        MotionVector luma[4];
        MotionVector chroma;
    };
    // Each component is summed over the four vectors, then 2 is added to a sum that is not
    // negative or 1 to a negative one before the shift. Halves thus round away from zero in both
    // directions.
    const Case cases[] = {
        {{{1, 1}, {1, 1}, {1, 1}, {1, 1}}, {1, 1}},
        {{{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}, {-1, -1}},
        {{{1, -1}, {0, 0}, {0, 0}, {0, 0}}, {0, 0}},
        {{{2, -2}, {0, 0}, {0, 0}, {0, 0}}, {1, -1}},     // (2 + 2) >> 2 and (−2 + 1) >> 2, arithmetic
        {{{3, -7}, {4, -8}, {5, -9}, {6, -10}}, {5, -9}}, // 20 → 5, −34 → −33 >> 2
    };
    for (const Case& c : cases) {
        const MotionVector v = ChromaVector(c.luma);
        EXPECT_EQ(v.x, c.chroma.x);
        EXPECT_EQ(v.y, c.chroma.y);
    }
}

// Writes Huffman codes found by walking the tree.
struct BitSink {
    std::vector<uint8_t> bytes;
    size_t bits = 0;
    // Writes the lowest n bits of v, highest first, and appends a zero byte whenever the last one
    // is full. Put(0b1001, 4) into an empty sink leaves 0x90.
    void Put(uint32_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i, ++bits) {
            if (bits % 8 == 0)
                bytes.push_back(0);
            if ((v >> i) & 1)
                bytes.back() |= static_cast<uint8_t>(0x80 >> (bits % 8));
        }
    }
    void Code(const uint16_t* tree, int symbol)
    {
        std::string path;
        ASSERT_TRUE(Find(tree, 0, symbol, path));
        for (char c : path)
            Put(c == '1', 1);
    }
    // An odd entry is a leaf holding its symbol in the upper bits; an even entry is the index of
    // the next pair. In the tree {1, 2, 5, 3} symbol 2 is found behind entry 1 and has the path
    // 10. A failed branch takes its digit back off the path.
    static bool Find(const uint16_t* tree, int index, int symbol, std::string& path)
    {
        for (int b = 0; b < 2; ++b) {
            const uint16_t e = tree[index + b];
            path.push_back(b ? '1' : '0');
            if ((e & 1) ? (e >> 1) == symbol : Find(tree, e, symbol, path))
                return true;
            path.pop_back();
        }
        return false;
    }
};

TEST(Vp6HuffmanTokens, ADcZeroRunCountOfThreeZeroesTheNextThreeDcs)
{
    auto ctx = std::make_unique<Context>();
    Models& m = ctx->models;
    KeyFrameDefaults(m);
    // The probabilities are overwritten before BuildHuffmanModels, which derives the trees from
    // them; later changes would not reach the trees. The elements are bytes, so sizeof is also
    // their count.
    std::fill(&m.dcProb[0][0], &m.dcProb[0][0] + sizeof m.dcProb, uint8_t{128});
    std::fill(&m.acProb[0][0][0][0], &m.acProb[0][0][0][0] + sizeof m.acProb, uint8_t{128});
    std::memcpy(m.runProb, tables::kRunDefault, sizeof m.runProb);
    BuildScan(m, 6);
    BuildHuffmanModels(m);

    BitSink bits;
    // Block 1: DC token ZERO with a run count of 3 ("10" + "01"), end of block
    // at the first AC with a count of 0.
    bits.Code(m.dcTree[0], 0);
    bits.Put(0b1001, 4);
    bits.Code(m.acTree[0][0][0], 11);
    bits.Put(0, 2);
    // Blocks 2 to 4 read no DC: only their end of block.
    for (int i = 0; i < 3; ++i) {
        bits.Code(m.acTree[0][0][0], 11);
        bits.Put(0, 2);
    }
    // Block 5 reads its DC again: ONE, positive.
    bits.Code(m.dcTree[0], 1);
    bits.Put(0, 1);
    // The first index is 1 here because the token before it was ONE; after the zero DCs it was 0.
    bits.Code(m.acTree[1][0][0], 11);
    bits.Put(0, 2);
    bits.Put(0xFFFF, 16); // stray data a wrong reader would pick up
    ctx->huff.Start(bits.bytes.data(), bits.bytes.size(), 0);
    for (int block = 0; block < 5; ++block) {
        // The coefficients are cleared for each block, so a zero DC from the run and a DC left
        // over from the block before cannot be confused.
        int16_t coef[64] = {};
        const int end = ReadHuffTokens(*ctx, 0, coef);
        EXPECT_EQ(end, 1) << block;
        EXPECT_EQ(coef[0], block < 4 ? 0 : 1) << block;
    }
    // The run of 3 was used up by blocks 2 to 4, so its counter is back at zero before block 5
    // reads its own DC.
    EXPECT_EQ(m.dcZeroRun[0], 0);
    EXPECT_EQ(m.dcZeroRun[1], 0);
}

} // namespace
