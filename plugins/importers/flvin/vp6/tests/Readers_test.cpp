// The readers, the Huffman trees, the models and the constant tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Vp6Internal.h"

using namespace vp6;

namespace {

TEST(Vp6Tables, SizesAndSampledEntriesMatchTheirDefinitions)
{
    using namespace tables;
    // Tables of bytes are checked by size and by sampled entries, so a lost or shifted value shows
    // up.
    EXPECT_EQ(sizeof kZigzag, 64u);
    EXPECT_EQ(kZigzag[2], 8);
    EXPECT_EQ(kZigzag[63], 63);
    EXPECT_EQ(kAcQuant[0], 94);
    EXPECT_EQ(kAcQuant[63], 1);
    EXPECT_EQ(kDcQuant[0], 47);
    EXPECT_EQ(kDcQuant[50], 15);
    EXPECT_EQ(kDcQuant[63], 2);
    EXPECT_EQ(sizeof kMbStatsPreset, 48u * 10 * 2);
    EXPECT_EQ(kMbStatsPreset[15][0][0], 194);
    EXPECT_EQ(kMbStatsPreset[28][2][1], 172);
    EXPECT_EQ(kMbStatsPreset[47][3][1], 9);
    EXPECT_EQ(kMbStatsDefault[1][0][0], 229);
    EXPECT_EQ(kReorderDefault[63], 15);
    EXPECT_EQ(kReorderDefault[35], 10);
    EXPECT_EQ(kReorderUpdate[1], 132);
    EXPECT_EQ(kReorderUpdate[63], 255);
    EXPECT_EQ(kAcUpdate[2][0][1][0], 232);
    EXPECT_EQ(kAcUpdate[1][1][2][1], 251);
    EXPECT_EQ(kRunDefault[1][13], 254);
    EXPECT_EQ(kBicubic[16][1][1], 118);
    EXPECT_EQ(kBicubic[10][6][2], 112);
    EXPECT_EQ(kBicubic[0][3][0], -5);
    EXPECT_EQ(kTokenExtraProb[10][10], 129);
    // Limit tables by their ranges.
    const struct {
        const uint8_t* table;
        int q;
        int value;
    } cases[] = {{kPredictionEdgeLimit, 1, 14}, {kPredictionEdgeLimit, 35, 8}, {kPredictionEdgeLimit, 63, 2},
                 {kFlatLimit, 4, 24},           {kFlatLimit, 50, 9},           {kFlatLimit, 63, 3},
                 {kPostLimit, 3, 15},           {kPostLimit, 13, 9},           {kPostLimit, 61, 0},
                 {kSmoothStrength, 41, 6},      {kSmoothStrength, 59, 0}};
    // Where a sample belongs to kFlatLimit it also follows the rule tested below: the DC factor at
    // q 50 is 15, and 15 / 2 + 2 gives 9.
    for (const auto& c : cases)
        EXPECT_EQ(c.table[c.q], c.value) << c.q;
    EXPECT_EQ(kSharpenWeight[0], -12);
    EXPECT_EQ(kSharpenWeight[39], -2);
    EXPECT_EQ(kSharpenWeight[40], 0);
    // The flat limit is the luma DC factor halved, plus 2.
    for (int q = 0; q < 64; ++q)
        EXPECT_EQ(kFlatLimit[q], kDcQuant[q] / 2 + 2) << q;
}

TEST(Vp6Readers, RawReaderReadsMostSignificantFirstAndZerosPastTheEnd)
{
    // The bits are 1010 0101 0000 1111. Taken as 1, 6, 5 and 4 they read 1, 010010, 10000 and
    // 1111, so the third read crosses the byte boundary. After that all 16 bits are used up.
    const uint8_t data[] = {0xA5, 0x0F};
    RawReader r(data, sizeof data);
    EXPECT_EQ(r.Read(1), 1u);
    EXPECT_EQ(r.Read(6), 0x12u);
    EXPECT_EQ(r.Read(5), 0x10u);
    EXPECT_EQ(r.Read(4), 0xFu);
    EXPECT_EQ(r.Read(16), 0u);
}

TEST(Vp6Readers, LiteralOnAFreshDecoderGivesTheFirstBits)
{
    for (const std::vector<uint8_t>& data : {std::vector<uint8_t>{0xA5, 0x3C, 0x00, 0xFF, 0x12},
                                             std::vector<uint8_t>{0x00, 0x00}, std::vector<uint8_t>{0x7F, 0x80}}) {
        BoolDecoder bd;
        bd.Start(data.data(), data.size(), 0);
        // This needs a fresh decoder: eight even splits from the starting range return the bits of
        // the first byte unchanged. Two of the inputs have just two bytes, so Start must also cope
        // with short data.
        EXPECT_EQ(bd.Literal(8), data[0]);
    }
}

TEST(Vp6Readers, DecodeAndLiteralFollowHandComputedStates)
{
    // One call and the decoder state expected after it. p has no effect on literals, and bits
    // counts the shifts left until the next byte is loaded.
    struct Step {
        bool literal;
        int p;
        int bit;
        uint32_t range, value;
        int bits;
    };
    struct Case {
        std::vector<uint8_t> data;
        std::vector<Step> steps;
    };
    // In the first case a range of 255 splits at 128; the 1 leaves 127, which doubles to 254. In
    // the second, decode(1) cuts the range from 128 to 1, and seven doublings bring it back to 128
    // while the bit count runs out and restarts at 8.
    const Case cases[] = {
        // decode(128) takes the 1 and normalises once; literal() always once.
        {{0x80, 0, 0, 0, 0}, {{false, 128, 1, 254, 0, 7}, {true, 0, 0, 254, 0, 6}}},
        // literal() from 255 leaves the range at 256; decode() takes it from there;
        // seven normalising shifts bring in the fifth byte.
        {{0, 0, 0, 0, 0x5A}, {{true, 0, 0, 256, 0, 7}, {false, 128, 0, 128, 0, 7}, {false, 1, 0, 128, 0x5A, 8}}},
    };
    for (const Case& c : cases) {
        BoolDecoder bd;
        bd.Start(c.data.data(), c.data.size(), 0);
        // The steps share one decoder, so each expected state is also the starting point of the
        // next step.
        for (const Step& s : c.steps) {
            const int bit = s.literal ? bd.Literal() : bd.Decode(s.p);
            EXPECT_EQ(bit, s.bit);
            EXPECT_EQ(bd.range(), s.range);
            EXPECT_EQ(bd.value(), s.value);
            EXPECT_EQ(bd.bitsLeft(), s.bits);
        }
    }
}

TEST(Vp6Readers, AStartPastTheEndReadsZeros)
{
    const uint8_t data[] = {0xFF, 0xFF};
    BoolDecoder bd;
    // The offset is far beyond the two bytes. Those are all ones, so reading them by mistake would
    // show.
    bd.Start(data, sizeof data, 100);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(bd.Decode(1), 0);
    HuffReader h;
    h.Start(data, sizeof data, 100);
    EXPECT_EQ(h.Bits(32), 0u);
}

TEST(Vp6Huffman, EqualWeightsFollowTheInsertionRuleAndZeroWeightsStayCodable)
{
    const uint32_t equal[3] = {1, 1, 1};
    // A weight of 0 must build the same tree as a weight of 1, so a symbol with no weight still
    // gets a code.
    const uint32_t withZero[3] = {0, 1, 1};
    for (const uint32_t* w : {equal, withZero}) {
        // A tree of n symbols has n - 1 pairs, which is four entries for three symbols.
        uint16_t tree[4];
        BuildHuffmanTree(w, 3, tree);
        // Symbol 0 gets the one-bit code, then 2 before 1: not symbol order.
        EXPECT_EQ(tree[0], 1);
        // An even entry points to the pair at that index, and an odd one is a leaf with its symbol
        // in the upper bits: 5 is symbol 2 and 3 is symbol 1.
        EXPECT_EQ(tree[1], 2);
        EXPECT_EQ(tree[2], 5);
        EXPECT_EQ(tree[3], 3);
        // The codes are 0 for symbol 0, 10 for symbol 2 and 11 for symbol 1, followed by padding.
        const uint8_t bits[] = {0b01011000};
        HuffReader h;
        h.Start(bits, sizeof bits, 0);
        EXPECT_EQ(h.Symbol(tree), 0);
        EXPECT_EQ(h.Symbol(tree), 2);
        EXPECT_EQ(h.Symbol(tree), 1);
    }
}

TEST(Vp6Huffman, TokenTreeReachesEverySymbol)
{
    uint8_t p[11];
    // Eleven probabilities yield twelve weights, one for each token, and the tree then needs 2 ×
    // 11 entries.
    std::memset(p, 128, sizeof p);
    uint32_t w[12];
    TokenWeights(p, w);
    EXPECT_EQ(w[11], 64u);
    EXPECT_EQ(w[0], 63u);
    uint16_t tree[22];
    BuildHuffmanTree(w, 12, tree);
    std::vector<bool> seen(12);
    for (uint16_t e : tree)
        if (e & 1)
            seen[e >> 1] = true;
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(seen[i]) << i;
}

// Loads the defaults first and then reads updates from the data, in the order a key frame needs.
// Data of zeros decodes as no update at all.
void KeyFrameModels(Models& m, const std::vector<uint8_t>& data)
{
    BoolDecoder bd;
    bd.Start(data.data(), data.size(), 0);
    KeyFrameDefaults(m);
    CoefficientModelUpdate(m, bd, true, 6);
}

TEST(Vp6Models, KeyFramesStartFromTheSameDefaults)
{
    Models m{};
    KeyFrameModels(m, {0, 0, 0, 0});
    for (int k = 0; k < 2; ++k)
        for (int n = 0; n < 11; ++n)
            ASSERT_EQ(m.dcProb[k][n], 128);
    for (const auto& plane : m.acProb)
        for (const auto& kind : plane)
            for (const auto& group : kind)
                for (uint8_t p : group)
                    ASSERT_EQ(p, 128);
    EXPECT_EQ(0, std::memcmp(m.runProb, tables::kRunDefault, sizeof m.runProb));
    // Kept as the reference for the second clean key frame below.
    Models fresh = m;

    // A key frame full of updates, then one without: the same as the first.
    KeyFrameModels(m, std::vector<uint8_t>(4096, 0xFF));
    // Makes sure the updates really changed the models; without this the comparisons after the
    // next key frame would prove nothing.
    EXPECT_NE(0, std::memcmp(m.dcProb, fresh.dcProb, sizeof m.dcProb));
    KeyFrameModels(m, {0, 0, 0, 0});
    EXPECT_EQ(0, std::memcmp(m.dcProb, fresh.dcProb, sizeof m.dcProb));
    EXPECT_EQ(0, std::memcmp(m.acProb, fresh.acProb, sizeof m.acProb));
    EXPECT_EQ(0, std::memcmp(m.reorder, fresh.reorder, sizeof m.reorder));

    // An inter frame without updates changes nothing.
    Models before = m;
    BoolDecoder bd;
    const uint8_t zeros[4] = {};
    bd.Start(zeros, 4, 0);
    // No defaults are loaded this time, because an inter frame continues from the models of the
    // frame before.
    CoefficientModelUpdate(m, bd, false, 6);
    EXPECT_EQ(0, std::memcmp(m.acProb, before.acProb, sizeof m.acProb));
}

TEST(Vp6Models, ScanAndSelectorFromTheDefaultReorderTable)
{
    Models m{};
    KeyFrameDefaults(m);
    // The scan is built from m.reorder, so the defaults must be in place first and every change to
    // the table needs another call.
    BuildScan(m, 6);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(m.scan[i], i);
        EXPECT_EQ(m.selector[i], i);
    }
    // The last argument shifts the selector: with 8 it is one higher than with 6, so the last
    // entry is 64.
    BuildScan(m, 8);
    EXPECT_EQ(m.selector[0], 1);
    EXPECT_EQ(m.selector[63], 64);
    // A moved band reorders the scan, ascending within a band.
    m.reorder[1] = 15;
    BuildScan(m, 6);
    // Position 1 leaves its place and position 2 moves up. In band 15 it comes before 58 to 63,
    // which puts it at index 57. The first two scan entries now reach position 2, and selector[1]
    // follows.
    EXPECT_EQ(m.scan[1], 2);
    EXPECT_EQ(m.scan[63], 63);
    EXPECT_EQ(m.scan[57], 1);
    EXPECT_EQ(m.selector[1], 2);
}

TEST(Vp6Models, ModeProbabilitiesFromTheDefaultStatistics)
{
    Models m{};
    KeyFrameDefaults(m);
    // Works from the statistics that KeyFrameDefaults has just loaded, so the order of the two
    // calls matters.
    DeriveModeProbabilities(m);
    // Context 0, previous type 0: S0 69, S1 42.
    EXPECT_EQ(m.mbProb[0][0][0], 255 - 255 * 69 / 112);
    // V0 = 0 (the previous type), V2 = 700, V3 = 4200, V4 = 2200.
    int total = 0;
    // Type 0 is left out because it is the previous type of this context, and repeating it is
    // covered by the first probability.
    for (int k = 1; k < 10; ++k)
        total += 100 * tables::kMbStatsDefault[0][k][1];
    EXPECT_EQ(m.mbProb[0][0][1], 1 + 255 * (700 + 4200 + 2200) / (1 + total));
    // With nothing on the counted side of the branch the formula leaves its added 1, so the
    // probability does not become 0.
    EXPECT_EQ(m.mbProb[0][0][4], 1);
}

TEST(Vp6Models, DcContextProbabilitiesAreClamped)
{
    Models m{};
    // The highest and then the lowest byte drive the results to both ends of the allowed range, 1
    // to 255.
    std::memset(m.dcProb, 255, sizeof m.dcProb);
    DeriveDcContext(m);
    EXPECT_EQ(m.dcContext[0][0][0], 255); // (255·122 + 128) >> 8 = 122, + 133
    EXPECT_EQ(m.dcContext[0][2][0], 125); // (255·142 + 128) >> 8 = 141, − 16
    EXPECT_EQ(m.dcContext[1][1][1], 1);
    std::memset(m.dcProb, 1, sizeof m.dcProb);
    DeriveDcContext(m);
    EXPECT_EQ(m.dcContext[0][2][2], 1); // 1 − 30 clamps to 1
}

TEST(Vp6Models, QuantizerTablesFollowTheFrameQuantizer)
{
    Quantizer qz;
    MakeQuantizer(qz, 0);
    // Each factor is the table value times 4: 47 gives 188 for DC and 94 gives 376 for AC. Index 0
    // is the DC position and the others are AC.
    EXPECT_EQ(qz.dequant[0][0], 188);
    EXPECT_EQ(qz.dequant[1][63], 376);
    // The same object is reused, so nothing from quantizer 0 may remain. The factors 2 and 1
    // become 8 and 4.
    MakeQuantizer(qz, 63);
    EXPECT_EQ(qz.dequant[0][0], 8);
    EXPECT_EQ(qz.dequant[0][1], 4);
}

} // namespace
