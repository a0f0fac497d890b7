// ISO 8601 texts, the current time and conversions between UTC and the local
// zone. A time without a zone is taken to be UTC by both conversions; a value
// with a date only is left as it is.
#include "Model.h"

#include <cstdio>
#include <ctime>

using namespace TollanXMP::model;

namespace TollanXMP::core {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from 1 March here, so January and February belong to the year before and
    // the leap day comes last. For 2000-03-01, era is 5 and yoe, doy and doe are 0, which gives 5
    // * 146097 - 719468 = 11017.
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years. Year -1 gives era -1
    // and yoe 399, so yoe stays within 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The fraction yields the days before each month counted from March: 0, 31, 61 and so on.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil, with the same March-based years and 400-year eras of 146097 days.
void CivilFromDays(int64_t z, XMP_Int32* y, XMP_Int32* m, XMP_Int32* d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. On the last day of an era, doe 146096
    // becomes 146096 - 100 + 4 - 1 = 145999 and gives year 399; without the last term it would
    // give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t dd = doy - (153 * mp + 2) / 5 + 1;
    const int64_t mm = mp + (mp < 10 ? 3 : -9);
    *y = static_cast<XMP_Int32>(yoe + era * 400 + (mm <= 2));
    *m = static_cast<XMP_Int32>(mm);
    *d = static_cast<XMP_Int32>(dd);
}

// The month must be 1..12, because it indexes the table unchecked.
int DaysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return days[m - 1];
}

// Seconds to subtract from the wall clock to reach UTC, positive east of it. West 05:30 gives
// -19800.
int64_t OffsetSeconds(const XMP_DateTime& t)
{
    if (!t.hasTimeZone || t.tzSign == kXMP_TimeIsUTC)
        return 0;
    int64_t s = t.tzHour * 3600 + t.tzMinute * 60;
    return t.tzSign < 0 ? -s : s;
}

// Seconds since the epoch of the wall-clock fields, without any zone.
int64_t WallSeconds(const XMP_DateTime& t)
{
    // A missing month or day counts as 1, so a bare year stands for midnight on 1 January. A time
    // without a date falls in year 0, which still lets such times be compared with one another.
    return DaysFromCivil(t.year, t.month ? t.month : 1, t.day ? t.day : 1) * 86400 + t.hour * 3600 + t.minute * 60 +
           t.second;
}

void SetWallSeconds(XMP_DateTime* t, int64_t s)
{
    // Rounds down, so that rest is within 0..86399 before the epoch too. For s = -1, days is -1
    // and rest 86399, which is 1969-12-31 23:59:59.
    int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    int64_t rest = s - days * 86400;
    CivilFromDays(days, &t->year, &t->month, &t->day);
    t->hour = static_cast<XMP_Int32>(rest / 3600);
    t->minute = static_cast<XMP_Int32>(rest % 3600 / 60);
    t->second = static_cast<XMP_Int32>(rest % 60);
}

// Changes the zone fields only, so the caller must have set the wall clock to match. An offset of
// -12600 becomes west, 3 hours, 30 minutes.
void SetZone(XMP_DateTime* t, int64_t offsetSeconds)
{
    t->hasTimeZone = true;
    if (offsetSeconds == 0) {
        t->tzSign = kXMP_TimeIsUTC;
        t->tzHour = t->tzMinute = 0;
        return;
    }
    t->tzSign = offsetSeconds < 0 ? kXMP_TimeWestOfUTC : kXMP_TimeEastOfUTC;
    int64_t a = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
    t->tzHour = static_cast<XMP_Int32>(a / 3600);
    t->tzMinute = static_cast<XMP_Int32>(a % 3600 / 60);
}

[[noreturn]] void BadDate(std::string_view text, const char* why)
{
    Fail(kXMPErr_BadParse, "bad date \"" + std::string(text) + "\": " + why);
}

// Reads exactly count digits and writes *out only on success. A further digit is not noticed here;
// the caller's next check on the text meets it.
bool Digits(std::string_view t, size_t pos, size_t count, int* out)
{
    if (pos + count > t.size())
        return false;
    int v = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = t[pos + i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

// Only the parts flagged as present are checked. Month 0 or day 0 means that part is absent, and a
// day needs a month. The default code suits values handed in by a caller; the parser passes its
// own.
void CheckFields(const XMP_DateTime& t, std::string_view what, XMP_Int32 code = kXMPErr_BadValue)
{
    bool ok = true;
    if (t.hasDate) {
        // The order matters: DaysInMonth is reached only once the month is known to be at most 12
        // and, with a day given, not 0.
        ok = ok && t.year >= -9999 && t.year <= 9999 && t.month >= 0 && t.month <= 12 && t.day >= 0 &&
             (t.month != 0 || t.day == 0) && (t.day == 0 || t.day <= DaysInMonth(t.year, t.month));
    }
    if (t.hasTime)
        ok = ok && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59 &&
             t.nanoSecond >= 0 && t.nanoSecond <= 999999999;
    if (t.hasTimeZone)
        ok = ok && t.tzHour >= 0 && t.tzHour <= 23 && t.tzMinute >= 0 && t.tzMinute <= 59 && t.tzSign >= -1 &&
             t.tzSign <= 1;
    if (!ok)
        Fail(code, "date or time out of range in " + std::string(what));
}

} // namespace

// The text is as precise as the fields: year, year-month or full date. A zone is written only
// along with a time.
std::string ConvertFromDate(const XMP_DateTime& t)
{
    CheckFields(t, "a date to write");
    if (!t.hasDate && !t.hasTime)
        Fail(kXMPErr_BadValue, "a date with neither a date nor a time");
    char buffer[96];
    std::string out;
    if (t.hasDate) {
        if (t.year < 0)
            std::snprintf(buffer, sizeof buffer, "-%04d", -t.year);
        else
            std::snprintf(buffer, sizeof buffer, "%04d", t.year);
        out = buffer;
        if (t.month) {
            std::snprintf(buffer, sizeof buffer, "-%02d", t.month);
            out += buffer;
            if (t.day) {
                std::snprintf(buffer, sizeof buffer, "-%02d", t.day);
                out += buffer;
            }
        }
    }
    if (t.hasTime) {
        // The "T" is written even without a date, since ConvertToDate recognises a time alone by
        // it.
        std::snprintf(buffer, sizeof buffer, "T%02d:%02d:%02d", t.hour, t.minute, t.second);
        out += buffer;
        if (t.nanoSecond) {
            // Nine padded digits keep the leading zeros, then trailing ones go: 1200000 becomes
            // ".001200000" and then ".0012". The loop ends because a non-zero value has a non-zero
            // digit.
            std::snprintf(buffer, sizeof buffer, ".%09d", t.nanoSecond);
            std::string frac = buffer;
            while (frac.back() == '0')
                frac.pop_back();
            out += frac;
        }
        if (t.hasTimeZone) {
            if (t.tzSign == kXMP_TimeIsUTC || (t.tzHour == 0 && t.tzMinute == 0)) {
                out += "Z";
            } else {
                std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", t.tzSign < 0 ? '-' : '+', t.tzHour, t.tzMinute);
                out += buffer;
            }
        }
    }
    return out;
}

// Reads left to right with pos as the only cursor, each part moving it past what it consumed. A
// null text is treated as empty and refused.
XMP_DateTime ConvertToDate(const char* textArg)
{
    std::string_view text = textArg ? textArg : "";
    XMP_DateTime t;
    size_t pos = 0;
    if (text.empty())
        BadDate(text, "empty");
    // A leading "T" means a time alone, so hasDate stays false.
    if (text[0] != 'T') {
        bool negative = text[0] == '-';
        if (negative)
            ++pos;
        int year = 0;
        if (!Digits(text, pos, 4, &year))
            BadDate(text, "year of four digits expected");
        pos += 4;
        t.year = negative ? -year : year;
        t.hasDate = true;
        if (pos < text.size() && text[pos] == '-') {
            int v = 0;
            if (!Digits(text, pos + 1, 2, &v))
                BadDate(text, "month of two digits expected");
            t.month = v;
            pos += 3;
            if (pos < text.size() && text[pos] == '-') {
                if (!Digits(text, pos + 1, 2, &v))
                    BadDate(text, "day of two digits expected");
                t.day = v;
                pos += 3;
            }
        }
    }
    if (pos < text.size()) {
        if (text[pos] != 'T')
            BadDate(text, "\"T\" expected before the time");
        if (t.hasDate && t.day == 0)
            BadDate(text, "a time needs a full date");
        ++pos;
        int v = 0;
        // Hour and minute must come together, while seconds are optional. Digits has already
        // ensured that pos + 2 is at most the size, so only the colon's presence is left to test.
        if (!Digits(text, pos, 2, &v) || pos + 2 >= text.size() || text[pos + 2] != ':')
            BadDate(text, "hour and minute expected");
        t.hour = v;
        if (!Digits(text, pos + 3, 2, &v))
            BadDate(text, "minute of two digits expected");
        t.minute = v;
        pos += 5;
        t.hasTime = true;
        if (pos < text.size() && text[pos] == ':') {
            if (!Digits(text, pos + 1, 2, &v))
                BadDate(text, "second of two digits expected");
            t.second = v;
            pos += 3;
            if (pos < text.size() && text[pos] == '.') {
                ++pos;
                size_t start = pos;
                int64_t nanos = 0;
                size_t digits = 0;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                    // Digits beyond the ninth are consumed but dropped, so the fraction is
                    // truncated, not rounded, and nanos stays below one billion.
                    if (digits < 9) {
                        nanos = nanos * 10 + (text[pos] - '0');
                        ++digits;
                    }
                    ++pos;
                }
                if (pos == start)
                    BadDate(text, "digits expected after \".\"");
                // Scales a short fraction to nanoseconds: ".25" gives 25 after two digits, and
                // seven more steps make it 250000000.
                while (digits < 9) {
                    nanos *= 10;
                    ++digits;
                }
                t.nanoSecond = static_cast<XMP_Int32>(nanos);
            }
        }
        if (pos < text.size()) {
            if (text[pos] == 'Z') {
                t.hasTimeZone = true;
                t.tzSign = kXMP_TimeIsUTC;
                ++pos;
            } else if (text[pos] == '+' || text[pos] == '-') {
                t.hasTimeZone = true;
                t.tzSign = text[pos] == '+' ? kXMP_TimeEastOfUTC : kXMP_TimeWestOfUTC;
                if (!Digits(text, pos + 1, 2, &v))
                    BadDate(text, "zone hours of two digits expected");
                t.tzHour = v;
                pos += 3;
                // The colon is optional, so "+05:30" and "+0530" read alike.
                if (pos < text.size() && text[pos] == ':')
                    ++pos;
                if (!Digits(text, pos, 2, &v))
                    BadDate(text, "zone minutes of two digits expected");
                t.tzMinute = v;
                pos += 2;
                // A zero offset is stored as UTC whichever sign was written, the same form SetZone
                // produces.
                if (t.tzHour == 0 && t.tzMinute == 0)
                    t.tzSign = kXMP_TimeIsUTC;
            }
        }
    }
    if (pos != text.size())
        BadDate(text, "unexpected text at the end");
    // Ranges are checked once all fields are in, because a day's limit depends on year and month:
    // "2023-02-29" is well formed but fails here.
    CheckFields(t, "\"" + std::string(text) + "\"", kXMPErr_BadParse);
    return t;
}

void CurrentDateTime(XMP_DateTime* time)
{
    if (!time)
        Fail(kXMPErr_BadParam, "CurrentDateTime without a result");
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local {};
    localtime_r(&now.tv_sec, &local);
    XMP_DateTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    // tm_sec can be 60 in a leap second, which CheckFields would refuse.
    t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    t.nanoSecond = static_cast<XMP_Int32>(now.tv_nsec);
    t.hasDate = t.hasTime = true;
    // tm_gmtoff counts seconds east of UTC, the sign convention SetZone expects.
    SetZone(&t, local.tm_gmtoff);
    *time = t;
}

void ConvertToUTCTime(XMP_DateTime* time)
{
    if (!time)
        Fail(kXMPErr_BadParam, "ConvertToUTCTime without a value");
    if (!time->hasTime)
        return;
    CheckFields(*time, "a time to convert");
    if (time->hasDate) {
        // The date moves with the time: 2024-01-01T01:00:00+02:00 becomes 2023-12-31T23:00:00Z.
        // Nanoseconds need no change, as offsets are whole seconds.
        SetWallSeconds(time, WallSeconds(*time) - OffsetSeconds(*time));
    } else {
        // A time of day alone wraps around midnight.
        int64_t s = time->hour * 3600 + time->minute * 60 + time->second - OffsetSeconds(*time);
        // The remainder of a negative number is negative in C++, hence the second step.
        // T00:30+02:00 gives -5400, then 81000, which is 22:30.
        s = ((s % 86400) + 86400) % 86400;
        time->hour = static_cast<XMP_Int32>(s / 3600);
        time->minute = static_cast<XMP_Int32>(s % 3600 / 60);
        time->second = static_cast<XMP_Int32>(s % 60);
    }
    // Must come last, since OffsetSeconds above still reads the old zone.
    SetZone(time, 0);
}

void ConvertToLocalTime(XMP_DateTime* time)
{
    if (!time)
        Fail(kXMPErr_BadParam, "ConvertToLocalTime without a value");
    // Unlike the conversion to UTC, a time alone is left as it is: the local offset can only be
    // looked up for a known day.
    if (!time->hasTime || !time->hasDate)
        return;
    CheckFields(*time, "a time to convert");
    int64_t utc = WallSeconds(*time) - OffsetSeconds(*time);
    // The zone's offset at that instant, daylight saving included.
    time_t instant = static_cast<time_t>(utc);
    struct tm local {};
    if (!localtime_r(&instant, &local))
        Fail(kXMPErr_BadValue, "time outside the range of the local zone");
    SetWallSeconds(time, utc + local.tm_gmtoff);
    SetZone(time, local.tm_gmtoff);
}

// Compares instants, not fields: 12:00+02:00 and 10:00Z on the same day give 0. A value without a
// zone counts as UTC, and nanoseconds decide between equal seconds.
int CompareDateTime(const XMP_DateTime& left, const XMP_DateTime& right)
{
    auto key = [](const XMP_DateTime& t) {
        int64_t s = WallSeconds(t) - OffsetSeconds(t);
        return std::pair<int64_t, int64_t>(s, t.nanoSecond);
    };
    auto a = key(left), b = key(right);
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace TollanXMP::core
