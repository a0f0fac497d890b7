/*
 * Checks the formatting of durations and the reading of file times against fixed values. The time
 * tests compare every field of the record, and also make sure that a failed read leaves it alone.
 */
#include <chrono>

#include "TestHome.h"
#include "appground/AppUtils.h"

namespace agtest {
namespace {

namespace AU = QVT::foundation::AppUtils;
using AU::FileUtils::DateTime;

// One input with the expected text and the three parts that are returned beside it.
struct DurationCase {
    double seconds;
    const char16_t* text;
    double hours, minutes, secs;
};

// Whole parts only; hours have no upper bound.
TEST(SecondsToHHMMSS, Table)
{
    const DurationCase cases[] = {
        {0.0, u"00:00:00", 0, 0, 0},    {59.999, u"00:00:59", 0, 0, 59},   {10, u"00:00:10", 0, 0, 10},
        {3600, u"01:00:00", 1, 0, 0},   {3725.9, u"01:02:05", 1, 2, 5},    {86399, u"23:59:59", 23, 59, 59},
        {90000, u"25:00:00", 25, 0, 0}, {360000, u"100:00:00", 100, 0, 0},
    };
    for (const DurationCase& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The outputs start at -1, which no row expects, so a part left unwritten fails the test.
        double s = c.seconds, h = -1, m = -1, x = -1;
        EXPECT_EQ(AU::SecondsToHHMMSSString(s, h, m, x), c.text);
        EXPECT_EQ(h, c.hours);
        EXPECT_EQ(m, c.minutes);
        EXPECT_EQ(x, c.secs);
    }
}

// 100-ns ticks since 1601 split into a UTC date and time.
TEST(FileTimes, TicksSplitIntoUTC)
{
    // 2021-03-04 05:06:07.089 UTC.
    const int64_t unixMs = 1614834367089LL;
    DateTime t;
    // Milliseconds become 100-ns ticks by the factor 10000, and the constant moves the origin from
    // 1970 to 1601. The extra 1234 ticks are 0.1234 ms and must be dropped, leaving 89.
    AU::FileUtils::TicksToDateTime(unixMs * 10000 + 116444736000000000LL + 1234, t);
    EXPECT_EQ(t.kind, 2);
    EXPECT_EQ((std::array<int, 7>{t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds}),
              (std::array<int, 7>{2021, 3, 4, 5, 6, 7, 89}));
    AU::FileUtils::TicksToDateTime(0, t);
    EXPECT_EQ((std::array<int, 3>{t.year, t.month, t.day}), (std::array<int, 3>{1601, 1, 1}));
}

class FileTimeTest : public HomeTest {};

// A file's and a folder's last-write time; a missing path fails and leaves
// the record as it was.
TEST_F(FileTimeTest, ReadsFilesAndFolders)
{
    const auto file = mHome / "f.bin";
    Touch(file);
    const auto when = std::chrono::sys_days(std::chrono::year(2020) / 2 / 29) + std::chrono::hours(23) +
                      std::chrono::minutes(59) + std::chrono::seconds(58);
    std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(when));
    // Set after Touch, because creating the file changes the folder's own write time.
    std::filesystem::last_write_time(mHome, std::chrono::file_clock::from_sys(when));
    for (const auto& path : {file, mHome}) {
        DateTime t;
        ASSERT_EQ(AU::FileUtils::GetModificationTime(U16(path), &t), 0);
        EXPECT_EQ((std::array<int, 7>{t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds}),
                  (std::array<int, 7>{2020, 2, 29, 23, 59, 58, 0}));
        DateTime c;
        // The test cannot choose a creation time, so only success and the kind are checked.
        EXPECT_EQ(AU::FileUtils::GetCreationTime(U16(path), &c), 0);
        EXPECT_EQ(c.kind, 2);
    }
    DateTime untouched;
    untouched.year = 1234;
    EXPECT_EQ(AU::FileUtils::GetCreationTime(U16(mHome / "missing"), &untouched), int32_t(0xA00F0001));
    EXPECT_EQ(AU::FileUtils::GetModificationTime(U16(mHome / "missing"), &untouched), int32_t(0xA00F0001));
    EXPECT_EQ(untouched.year, 1234);
}

} // namespace
} // namespace agtest
