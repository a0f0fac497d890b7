// ISO 8601 texts and conversions between UTC and the local zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "TestSupport.h"

using namespace xmptest;

namespace {

// Sets TZ for one test and puts the old value back.
class ScopedTZ {
public:
    explicit ScopedTZ(const char* tz)
    {
        const char* old = std::getenv("TZ");
        mHad = old != nullptr;
        if (old)
            mOld = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTZ()
    {
        if (mHad)
            ::setenv("TZ", mOld.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool mHad = false;
    std::string mOld;
};

std::string Text(const XMP_DateTime& d)
{
    std::string s;
    Utils::ConvertFromDate(d, &s);
    return s;
}

XMP_DateTime Date(const char* text)
{
    XMP_DateTime d;
    Utils::ConvertToDate(text, &d);
    return d;
}

} // namespace

// Every form reads into its fields and writes back in the canonical form.
TEST(DateTimeText, ReadAndWrite)
{
    struct Case {
        const char* text;
        bool hasDate, hasTime, hasZone;
        int year, month, day, hour, minute, second, nano, sign, tzHour, tzMinute;
        const char* written;
    };
    const Case cases[] = {
        {"2026", true, false, false, 2026, 0, 0, 0, 0, 0, 0, 0, 0, 0, "2026"},
        {"2026-03", true, false, false, 2026, 3, 0, 0, 0, 0, 0, 0, 0, 0, "2026-03"},
        {"2026-03-29", true, false, false, 2026, 3, 29, 0, 0, 0, 0, 0, 0, 0, "2026-03-29"},
        {"2026-03-29T10:15", true, true, false, 2026, 3, 29, 10, 15, 0, 0, 0, 0, 0, "2026-03-29T10:15:00"},
        {"2026-03-29T10:15:30Z", true, true, true, 2026, 3, 29, 10, 15, 30, 0, 0, 0, 0, "2026-03-29T10:15:30Z"},
        {"2026-03-29T10:15:30.5+05:30", true, true, true, 2026, 3, 29, 10, 15, 30, 500000000, 1, 5, 30,
         "2026-03-29T10:15:30.5+05:30"},
        {"2026-03-29T10:15:30.123456789123-08:00", true, true, true, 2026, 3, 29, 10, 15, 30, 123456789, -1, 8, 0,
         "2026-03-29T10:15:30.123456789-08:00"},
        {"2024-02-29T23:59:59+00:00", true, true, true, 2024, 2, 29, 23, 59, 59, 0, 0, 0, 0, "2024-02-29T23:59:59Z"},
        {"T08:00:00Z", false, true, true, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, "T08:00:00Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        XMP_DateTime d = Date(c.text);
        EXPECT_EQ(d.hasDate, c.hasDate);
        EXPECT_EQ(d.hasTime, c.hasTime);
        EXPECT_EQ(d.hasTimeZone, c.hasZone);
        EXPECT_EQ(d.year, c.year);
        EXPECT_EQ(d.month, c.month);
        EXPECT_EQ(d.day, c.day);
        EXPECT_EQ(d.hour, c.hour);
        EXPECT_EQ(d.minute, c.minute);
        EXPECT_EQ(d.second, c.second);
        EXPECT_EQ(d.nanoSecond, c.nano);
        EXPECT_EQ(d.tzSign, c.sign);
        EXPECT_EQ(d.tzHour, c.tzHour);
        EXPECT_EQ(d.tzMinute, c.tzMinute);
        EXPECT_EQ(Text(d), c.written);
    }
    for (const char* bad : {"", "26", "2026-13-01", "2025-02-29", "20260329", "2026-03-29T25:00", "2026-03-29T10",
                            "2026-03-29T10:15:30.", "2026-03-29T10:15+5", "2026-03-29x", "2026-03T10:00"}) {
        SCOPED_TRACE(bad);
        try {
            Date(bad);
            ADD_FAILURE() << "accepted";
        } catch (const XMP_Error& e) {
            EXPECT_EQ(e.GetID(), kXMPErr_BadParse);
        }
    }
    XMP_DateTime out;
    out.hasDate = true;
    out.year = 2026;
    out.month = 2;
    out.day = 30;
    EXPECT_THROW(Text(out), XMP_Error);
}

// Conversions use the zone's offset at that instant: in Central Europe on the
// day summer time starts, and in a zone without daylight saving.
TEST(DateTimeZones, UTCAndLocalUnderFixedZones)
{
    struct Case {
        const char* tz;
        const char* utc;
        const char* local;
    };
    const Case cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-03-29T00:30:00Z", "2026-03-29T01:30:00+01:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-03-29T01:30:00Z", "2026-03-29T03:30:00+02:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-10-25T00:30:00.25Z", "2026-10-25T02:30:00.25+02:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-10-25T01:30:00Z", "2026-10-25T02:30:00+01:00"},
        {"JST-9", "2026-12-31T20:00:00Z", "2027-01-01T05:00:00+09:00"},
        {"JST-9", "2026-06-01T00:00:00Z", "2026-06-01T09:00:00+09:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tz << " " << c.utc);
        ScopedTZ zone(c.tz);
        XMP_DateTime d = Date(c.utc);
        Utils::ConvertToLocalTime(&d);
        EXPECT_EQ(Text(d), c.local);
        Utils::ConvertToUTCTime(&d);
        EXPECT_EQ(Text(d), c.utc);
    }
    ScopedTZ zone("JST-9");
    // Another zone converts through UTC.
    XMP_DateTime d = Date("2026-06-01T10:00:00-04:00");
    Utils::ConvertToLocalTime(&d);
    EXPECT_EQ(Text(d), "2026-06-01T23:00:00+09:00");
    // A time without a zone is taken as UTC.
    d = Date("2026-06-01T10:00:00");
    Utils::ConvertToLocalTime(&d);
    EXPECT_EQ(Text(d), "2026-06-01T19:00:00+09:00");
    d = Date("2026-06-01T10:00:00");
    Utils::ConvertToUTCTime(&d);
    EXPECT_EQ(Text(d), "2026-06-01T10:00:00Z");
    // A time of day alone moves to UTC around midnight; local conversion leaves it.
    d = Date("T01:30:00+02:00");
    Utils::ConvertToUTCTime(&d);
    EXPECT_EQ(Text(d), "T23:30:00Z");
    Utils::ConvertToLocalTime(&d);
    EXPECT_EQ(Text(d), "T23:30:00Z");
    // A date alone is left as it is.
    d = Date("2026-06-01");
    Utils::ConvertToLocalTime(&d);
    Utils::ConvertToUTCTime(&d);
    EXPECT_EQ(Text(d), "2026-06-01");
}

// The current time is local with its zone, and survives the round trip
// through UTC that the output writer makes.
TEST(DateTimeZones, CurrentDateTimeIsLocalWithZone)
{
    ScopedTZ zone("CET-1CEST,M3.5.0,M10.5.0/3");
    XMP_DateTime now;
    Utils::CurrentDateTime(&now);
    EXPECT_TRUE(now.hasDate && now.hasTime && now.hasTimeZone);
    EXPECT_EQ(now.tzHour * 60 + now.tzMinute == 60 || now.tzHour * 60 + now.tzMinute == 120, true);
    EXPECT_EQ(now.tzSign, kXMP_TimeEastOfUTC);
    XMP_DateTime copy = now;
    Utils::ConvertToUTCTime(&copy);
    EXPECT_EQ(copy.tzSign, kXMP_TimeIsUTC);
    Utils::ConvertToLocalTime(&copy);
    EXPECT_EQ(Text(copy), Text(now));
    EXPECT_EQ(Utils::CompareDateTime(copy, now), 0);
}
