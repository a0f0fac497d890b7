/*
 * Runs the read and seek calls against a real file of ten bytes. Each byte equals its own offset,
 * so the values read show where a read began. The fixture gives each test a fresh file and handle,
 * but within a test the calls share one file pointer, so their order matters.
 */
#include "AvUtils/AvUtils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "TestFiles.h"

using namespace avtest;

class FileIOTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(mDir.File("ten.bin"), Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        mFile = OpenReadWrite(mDir.File("ten.bin"));
        ASSERT_GE(mFile, 0);
    }
    // The handle is a POSIX descriptor, so close takes it after a cast.
    void TearDown() override { ::close(int(mFile)); }
    TempDir mDir;
    AvFileHandle mFile = kAvInvalidFileHandle;
};

// Reads move the file pointer and stop short only at the end; positioned reads
// leave it where it was.
TEST_F(FileIOTest, ReadsAndPositionedReads)
{
    uint8_t buf[8] = {};
    uint32_t got = 99;
    ASSERT_EQ(PrRead(mFile, buf, 4, &got), kAvNoError);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(buf[3], 3);
    ASSERT_EQ(PrPRead(mFile, buf, 3, 8, &got), kAvNoError);
    EXPECT_EQ(got, 2u) << "only two bytes after offset 8";
    EXPECT_EQ(buf[0], 8);
    // The pointer still stands at 4 after the first read, so 6 of the 8 bytes asked for are left.
    ASSERT_EQ(PrRead(mFile, buf, 8, &got), kAvNoError);
    EXPECT_EQ(got, 6u);
    EXPECT_EQ(buf[0], 4) << "the positioned read did not move the pointer";
    ASSERT_EQ(PrRead(mFile, buf, 8, &got), kAvNoError);
    // Reading at the end is a success with a count of 0, not an error.
    EXPECT_EQ(got, 0u);
}

// Seeks from the start, the current position and the end; optional arguments
// may be null; bad handles and methods are refused.
TEST_F(FileIOTest, SetFilePointer64Methods)
{
    struct Case {
        int64_t distance;
        int32_t method;
        int64_t expected;
    } cases[] = {{3, 0, 3}, {2, 1, 5}, {-1, 2, 9}, {0, 0, 0}, {int64_t(5) << 32, 0, int64_t(5) << 32}};
    // The cases build on each other: 2 from the current position gives 5 because the one before
    // stopped at 3. The last one goes past 4 GB, which needs 64-bit offsets and a seek beyond the
    // end to be allowed.
    for (const Case& c : cases) {
        int64_t pos = -1;
        ASSERT_EQ(SetFilePointer64(mFile, &c.distance, &pos, c.method), kAvNoError) << c.distance;
        EXPECT_EQ(pos, c.expected) << c.distance;
    }
    int64_t pos = -1;
    int64_t back = 7;
    EXPECT_EQ(SetFilePointer64(mFile, &back, nullptr, 0), kAvNoError);
    // A null distance counts as 0, so with method 1 this just reports the position.
    EXPECT_EQ(SetFilePointer64(mFile, nullptr, &pos, 1), kAvNoError);
    EXPECT_EQ(pos, 7);
    EXPECT_NE(SetFilePointer64(mFile, nullptr, &pos, 3), kAvNoError);
    // From position 7 this would land at -13.
    int64_t beforeStart = -20;
    EXPECT_NE(SetFilePointer64(mFile, &beforeStart, &pos, 1), kAvNoError);
    EXPECT_NE(SetFilePointer64(kAvInvalidFileHandle, nullptr, &pos, 0), kAvNoError);
    uint8_t b;
    EXPECT_NE(PrRead(kAvInvalidFileHandle, &b, 1, nullptr), kAvNoError);
    EXPECT_NE(PrPRead(mFile, &b, 1, -1, nullptr), kAvNoError);
}
