// The kept part of a file's essence as the writer reads it: the read sizes,
// the bytes, the offsets and the contract of the points.
#include "KitTestSupport.h"

#include "P2In/PartialSliceSource.h"
#include "qelcore/Error.h"

using namespace KitTest;

namespace {

// 16-bit mono sound: two bytes per edit unit, 15 seconds.
std::string Sound()
{
    // Fifteen seconds at 48000 samples give 720000 edit units, enough for the largest out point of
    // 700000 used below.
    return MxfTest::Fixture("partial_pcm16.mxf",
                            "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 15 -c:a pcm_s16le "
                            "-ac 1 -mxf_audio_edit_rate 25 -f mxf_opatom");
}

class PartialSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!MxfTest::HaveTool("ffmpeg"))
            GTEST_FAIL() << "ffmpeg (package ffmpeg) is needed";
        StartKit();
    }
};

} // namespace

TEST_F(PartialSource, ReadsAreSizedByWhatRemains)
{
    const std::string path = Sound();
    ASSERT_FALSE(path.empty());
    struct Row {
        // The points are in edit units of two bytes, while ask and most are in bytes. In the first
        // row a request for 1000 is raised to 65536 because 100000 bytes remain. In the second
        // only 10000 remain and the request is served as asked. The third holds 1400000 bytes but
        // a single read stops at 1200000, and the fourth returns all of its 20 bytes.
        int64_t in, out;
        uint64_t ask, most;
    } rows[] = {
        {100, 100 + 50000, 1000, 65536}, // 100,000 bytes remain
        {100, 100 + 5000, 1000, 1000},   // 10,000 remain
        {0, 700000, 5000000, 1200000},
        {10, 20, 5000000, 20},
    };
    // A new source is made for each row, since a read moves the position and changes what remains.
    for (const Row& row : rows) {
        P2In::PartialP2SliceSource source(zereviz::utility::UTF8to16(path), row.in, row.out,
                                          P2In::AcquireMxfDictionary());
        EXPECT_EQ(source.BytesPerEditUnit(), 2u);
        EXPECT_EQ(source.read(row.ask).size(), row.most) << row.in << " " << row.out << " " << row.ask;
    }
}

TEST_F(PartialSource, TheBytesAreTheRangeOfTheEssence)
{
    const std::string path = Sound();
    OpenFile f = Open(path);
    ASSERT_TRUE(f.ok);
    const std::vector<uint8_t> all = ReadEssence(f);
    // The range compared below ends at byte 160000 of this vector, so a shorter essence must stop
    // the test here.
    ASSERT_GT(all.size(), 200000u);
    P2In::PartialP2SliceSource source(zereviz::utility::UTF8to16(path), 1000, 80000, P2In::AcquireMxfDictionary());
    // Offsets count from the start of the kept part, not from the start of the file's essence.
    EXPECT_EQ(source.absoluteOffset(), 0u);
    EXPECT_EQ(source.skip(10), 10u);
    EXPECT_EQ(source.absoluteOffset(), 10u);
    std::vector<uint8_t> got;
    while (!source.endOfStream()) {
        auto slice = source.read(7000);
        // An empty slice before the end of the stream would keep this loop running for ever, so it
        // ends the test.
        ASSERT_FALSE(slice.empty());
        got.insert(got.end(), slice.data(), slice.data() + slice.size());
    }
    // The in point of 1000 units is byte 2000, and the 10 skipped bytes make it 2010. The out
    // point of 80000 units is byte 160000, so 157990 bytes are read and the final offset is
    // 158000.
    EXPECT_TRUE(got == std::vector<uint8_t>(all.begin() + 2010, all.begin() + 160000));
    EXPECT_EQ(source.absoluteOffset(), 158000u);
    EXPECT_TRUE(source.read(100).empty());
    EXPECT_EQ(source.skip(100), 0u);
}

TEST_F(PartialSource, AnInPointAtTheOutPointBreaksTheContract)
{
    const std::string path = Sound();
    // Equal points and reversed points must both be refused by the constructor, so the line after
    // it is reached only when the check is absent.
    for (auto [in, out] : {std::pair<int64_t, int64_t>{5, 5}, {6, 5}}) {
        try {
            P2In::PartialP2SliceSource source(zereviz::utility::UTF8to16(path), in, out, P2In::AcquireMxfDictionary());
            ADD_FAILURE() << in << " " << out;
        } catch (const zereviz::config::Exception& e) {
            EXPECT_EQ(e.ID(), zereviz::config::kInputContractViolationID);
            EXPECT_EQ(e.Text(), u"An input contract violation has occurred!");
        }
    }
}
