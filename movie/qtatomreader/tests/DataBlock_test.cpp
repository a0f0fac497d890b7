// The 16-byte movie summary block.
#include <gtest/gtest.h>

#include "qtatomreader/QTAtomReader.h"

namespace {

using Block = std::vector<unsigned char>;

TEST(DataBlock, WriteGivesTheLittleEndianLayout)
{
    Block b;
    EXPECT_EQ(QT::WriteDataBlock(b, true, false, false, true, 720, 29970), 0);
    // Version 4 fills bytes 0 to 3 and four flags fill bytes 4 to 7. The height 720 is 0x02D0,
    // stored as D0 02, and the rate 29970 is 0x7512, stored as 12 75. The validity flag is
    // inverted: true is stored as 0 in byte 4.
    EXPECT_EQ(b, (Block{0x04, 0, 0, 0, 0, 0, 0, 1, 0xD0, 0x02, 0, 0, 0x12, 0x75, 0, 0}));
}

TEST(DataBlock, WriteMakesTheVectorExactly16Bytes)
{
    Block empty;
    QT::WriteDataBlock(empty, true, true, true, true, 1, 2);
    EXPECT_EQ(empty.size(), 16u);

    // The 0xEE filling shows that old contents are overwritten as well as the tail cut off.
    Block longer(20, 0xEE);
    QT::WriteDataBlock(longer, true, false, false, true, 720, 29970);
    EXPECT_EQ(longer, (Block{0x04, 0, 0, 0, 0, 0, 0, 1, 0xD0, 0x02, 0, 0, 0x12, 0x75, 0, 0}));

    // A vector of the right size must keep its storage, so a caller's pointer into it stays good.
    // The height of -1 checks that the sign survives the round trip.
    Block exact(16, 0xEE);
    const unsigned char* storage = exact.data();
    QT::WriteDataBlock(exact, false, true, false, false, -1, 0);
    EXPECT_EQ(exact.data(), storage);
    EXPECT_EQ(exact[4], 1);
    EXPECT_EQ(exact[5], 1);
    bool valid = true;
    QT::IsValidFile(exact.data(), valid);
    EXPECT_FALSE(valid);
    int height = 0;
    QT::GetDisplayHeight(exact.data(), height);
    EXPECT_EQ(height, -1);
}

// The getters against blocks of each version: the result and whether the
// out argument was written.
TEST(DataBlock, GettersHonourTheBlockVersion)
{
    struct Row {
        uint32_t version;
        int mpegIn, height, rate; // expected results
    };
    // Each field needs a minimum version: 2 for the first result, 3 for the height and 4 for the
    // rate. Version 7 shows that newer blocks are accepted.
    const Row rows[] = {
        {1, -1, -1, int(QT::kResultBlockTooOld)},
        {2, 0, -1, int(QT::kResultBlockTooOld)},
        {3, 0, 0, int(QT::kResultBlockTooOld)},
        {4, 0, 0, 0},
        {7, 0, 0, 0},
        {0x80000004u, -1, -1, int(QT::kResultBlockTooOld)}, // top bit: a negative version
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.version);
        Block b = {uint8_t(r.version),
                   uint8_t(r.version >> 8),
                   uint8_t(r.version >> 16),
                   uint8_t(r.version >> 24),
                   0,
                   2,
                   0,
                   2,
                   0x10,
                   0,
                   0,
                   0,
                   0x20,
                   0,
                   0,
                   0};
        EXPECT_EQ(QT::GetVersion(b.data()), int(r.version));
        bool mpeg = false;
        // These start values differ from the 16 and 32 in the block, so a getter that fails must
        // leave them as they are.
        int height = 99;
        unsigned rate = 77;
        EXPECT_EQ(QT::IsValidForMpegIn(b.data(), mpeg), r.mpegIn);
        EXPECT_EQ(mpeg, r.mpegIn == 0);
        EXPECT_EQ(QT::GetDisplayHeight(b.data(), height), r.height);
        EXPECT_EQ(height, r.height == 0 ? 16 : 99);
        EXPECT_EQ(QT::GetFrameRate1000(b.data(), rate), r.rate);
        EXPECT_EQ(rate, r.rate == 0 ? 32u : 77u);
        // The unversioned getters read their bytes whatever the version; 2 reads true.
        bool valid = false, video = false, audio = true;
        EXPECT_EQ(QT::IsValidFile(b.data(), valid), 0);
        EXPECT_EQ(QT::HasNativeVideo(b.data(), video), 0);
        EXPECT_EQ(QT::HasNativeAudio(b.data(), audio), 0);
        EXPECT_TRUE(valid);
        EXPECT_TRUE(video);
        EXPECT_FALSE(audio);
    }
}

TEST(DataBlock, OnlyAZeroByteReadsAsValid)
{
    for (unsigned char flag : {0, 1, 2, 0xFF}) {
        Block b(16, 0);
        b[0] = 4;
        b[4] = flag;
        // Starts as the wrong answer, so the check passes only if the getter writes it.
        bool valid = flag != 0;
        QT::IsValidFile(b.data(), valid);
        EXPECT_EQ(valid, flag == 0) << int(flag);
    }
}

} // namespace
