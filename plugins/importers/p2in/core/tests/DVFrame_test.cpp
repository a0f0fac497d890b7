// The DV frame probes over frames whose VAUX packs are set by hand.
#include <gtest/gtest.h>

#include <vector>

#include "P2In/DVFrame.h"

namespace {
// The 0xff fill leaves no pack that a probe matches, so a test finds only what it sets. The top
// bit of byte 3 announces twelve sequences, which at 12000 bytes each need 144000 bytes.
std::vector<uint8_t> Frame(size_t size, bool twelve)
{
    std::vector<uint8_t> f(size, 0xff);
    f[3] = twelve ? 0x80 : 0x00;
    return f;
}
// Writes one five-byte pack; the frame must be long enough, as nothing checks the offset. With b4
// left at -1 the check byte is computed: 0x10 + 0x24 + 0x20 = 0x54, and 0x54 ^ 0x55 = 0x01. A b4
// of zero or more is written as given.
void Pack(std::vector<uint8_t>& f, int sequence, int pack, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, int b4 = -1)
{
    uint8_t* p = f.data() + P2In::CDVFrame::PackOffset(sequence, pack);
    p[0] = b0;
    p[1] = b1;
    p[2] = b2;
    p[3] = b3;
    p[4] = b4 < 0 ? uint8_t(((b1 + b2 + b3) & 0xff) ^ 0x55) : uint8_t(b4);
}
} // namespace

TEST(P2DVFrame, PackPositions)
{
    // Packs are five bytes, fifteen to an 80-byte block. Pack 44 is the fifteenth in the third
    // block, hence 160 + 70, and sequence 2 adds 2 * 12000.
    EXPECT_EQ(P2In::CDVFrame::PackOffset(0, 0), 243u);
    EXPECT_EQ(P2In::CDVFrame::PackOffset(0, 14), 243u + 70);
    EXPECT_EQ(P2In::CDVFrame::PackOffset(0, 15), 323u);
    EXPECT_EQ(P2In::CDVFrame::PackOffset(2, 44), 24000u + 240 + 160 + 70 + 3);
}

TEST(P2DVFrame, WideProbeAndCodeByte)
{
    auto f = Frame(144000, true);
    P2In::CDVFrame none(f.data(), f.size());
    // Starts as true so that the narrow case below proves the probe wrote false.
    bool wide = true;
    EXPECT_FALSE(none.WideProbe(wide));
    EXPECT_EQ(none.CodeByte(), 0);

    Pack(f, 1, 20, 0x64, 0x80, 0x24, 0x00); // found, not wide
    Pack(f, 3, 2, 0x64, 0xC0, 0x24, 0x03);  // a later one does not count
    P2In::CDVFrame narrow(f.data(), f.size());
    EXPECT_TRUE(narrow.WideProbe(wide));
    EXPECT_FALSE(wide);
    EXPECT_EQ(narrow.CodeByte(), 0);

    // Sequence 0 is now met before the earlier pack in sequence 1. Pack 1 is passed over, so pack
    // 5 decides: 0xC7 is wide whatever its low nibble, and its fourth byte gives code 2.
    Pack(f, 0, 5, 0x64, 0xC7, 0x24, 0x02);
    Pack(f, 0, 1, 0x64, 0xD0, 0x24, 0x01); // nibble 0xD: not a match
    P2In::CDVFrame both(f.data(), f.size());
    EXPECT_TRUE(both.WideProbe(wide));
    EXPECT_TRUE(wide);
    EXPECT_EQ(both.CodeByte(), 2);
}

TEST(P2DVFrame, FrameRateNeedsTheCheckByte)
{
    struct Case {
        uint8_t third;
        P2In::DVFrameRate rate;
    } cases[] = {{0x24, P2In::DVFrameRate::Rate23976},
                 {0x25, P2In::DVFrameRate::Rate25},
                 {0x30, P2In::DVFrameRate::Rate2997},
                 {0x31, P2In::DVFrameRate::Zero}};
    for (auto c : cases) {
        auto f = Frame(120000, false);
        Pack(f, 0, 3, 0x64, 0x10, c.third, 0x20, 0x00); // a wrong check byte is passed over
        Pack(f, 4, 30, 0x64, 0x10, c.third, 0x20);
        EXPECT_EQ(P2In::CDVFrame(f.data(), f.size()).FrameRate(), c.rate) << int(c.third);
    }
    // With no pack set the answer is Zero, the same as for the unlisted third byte 0x31.
    auto f = Frame(120000, false);
    EXPECT_EQ(P2In::CDVFrame(f.data(), f.size()).FrameRate(), P2In::DVFrameRate::Zero);
}

// A frame that says 12 sequences but holds fewer bytes is invalid for every probe.
TEST(P2DVFrame, ShortTwelveSequenceFrameIsInvalid)
{
    // The pack lies well inside the bytes held and would match in a full frame, so the failures
    // below come from the length alone.
    auto f = Frame(120000, true);
    Pack(f, 0, 0, 0x64, 0xC0, 0x24, 0x04);
    P2In::CDVFrame frame(f.data(), f.size());
    EXPECT_TRUE(frame.IsInvalid());
    bool wide = false;
    EXPECT_FALSE(frame.WideProbe(wide));
    EXPECT_EQ(frame.CodeByte(), 0);
    EXPECT_EQ(frame.FrameRate(), P2In::DVFrameRate::Zero);
    // A cut frame is scanned only as far as it goes.
    std::vector<uint8_t> small(300, 0xff);
    EXPECT_EQ(P2In::CDVFrame(small.data(), small.size()).FrameRate(), P2In::DVFrameRate::Zero);
}

TEST(P2DVFrame, CadenceCodes)
{
    // Indexed by code. The results are no plain offset from it: wide codes 3 and 4 give 10 and 6.
    const int wide[] = {7, 8, 9, 10, 6}, narrow[] = {5, 1, 2, 3, 4};
    for (uint8_t code = 0; code < 5; ++code) {
        EXPECT_EQ(P2In::CadenceCode(true, code), wide[code]);
        EXPECT_EQ(P2In::CadenceCode(false, code), narrow[code]);
    }
    // Codes above 4 give 0, which no valid code yields, since the two lists use 1 to 10 once each.
    EXPECT_EQ(P2In::CadenceCode(true, 5), 0);
    EXPECT_EQ(P2In::CadenceCode(false, 200), 0);
}
