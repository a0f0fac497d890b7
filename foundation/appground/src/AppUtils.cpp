/*
 * Splits durations into clock parts and turns file times into calendar records. The string form
 * builds on the numeric split and pads its results. On the file side, a path's last-write ticks
 * are read first and then broken down by TicksToDateTime, so a failed read leaves the caller's
 * record alone.
 */
#include "appground/AppUtils.h"

#include <chrono>
#include <cstdio>

#include "QDR/File.h"

namespace QVT::foundation::AppUtils {

using zereviz::UTF16String;

void SecondsToHHMMSS(double& seconds, double& hours, double& minutes, double& secs)
{
    if (seconds == 0.0) {
        hours = minutes = secs = 0.0;
        return;
    }
    const uint64_t t = static_cast<uint64_t>(static_cast<int64_t>(seconds));
    // For 3725.9 seconds t is 3725, h is 1, m is 62 - 60 = 2 and the remainder is 5, which the
    // string form shows as "01:02:05".
    const uint64_t h = t / 3600;
    const uint64_t m = t / 60 - h * 60;
    hours = double(h);
    minutes = double(m);
    secs = double(t % 60);
}

UTF16String SecondsToHHMMSSString(double& seconds, double& hours, double& minutes, double& secs)
{
    SecondsToHHMMSS(seconds, hours, minutes, secs);
    auto part = [](double value) {
        const uint32_t n = static_cast<uint32_t>(static_cast<uint64_t>(value));
        UTF16String text = zereviz::utility::NumberToString(n);
        return n < 10 ? u"0" + text : text;
    };
    // The caller's three doubles keep the split values as well as getting the text.
    return part(hours) + u":" + part(minutes) + u":" + part(secs);
}

namespace FileUtils {

namespace {
// 100-ns ticks from 1601-01-01 to 1970-01-01.
constexpr int64_t kTicksTo1970 = 116444736000000000LL;
} // namespace

void TicksToDateTime(int64_t ticks, DateTime& out)
{
    using namespace std::chrono;
    const int64_t since1970 = ticks - kTicksTo1970;
    // Floor division, so times before 1970 split the same way.
    int64_t ms = since1970 / 10000;
    // Integer division rounds toward zero. One tick before 1970 gives 0 with remainder -1, and the
    // step down makes it -1 ms, that is 23:59:59.999 on 1969-12-31.
    if (since1970 % 10000 < 0)
        --ms;
    const sys_time<milliseconds> when{milliseconds(ms)};
    // Flooring to the day keeps the time of day between 0 and 24 hours for dates before 1970 too.
    const sys_days day = floor<days>(when);
    const year_month_day date(day);
    const hh_mm_ss<milliseconds> time(when - day);
    out.kind = kDateTimeKindUTC;
    out.day = uint8_t(unsigned(date.day()));
    out.month = uint8_t(unsigned(date.month()));
    out.year = int32_t(int(date.year()));
    out.hour = uint8_t(time.hours().count());
    out.minute = uint8_t(time.minutes().count());
    out.second = uint8_t(time.seconds().count());
    out.milliseconds = int32_t(time.subseconds().count());
}

int32_t GetModificationTime(const UTF16String& path, DateTime* out)
{
    int64_t ticks = 0;
    if (!out || QDR::File::GetLastModificationTime(path, ticks) < 0)
        return kFileTimeFailed;
    TicksToDateTime(ticks, *out);
    return 0;
}

int32_t GetCreationTime(const UTF16String& path, DateTime* out) { return GetModificationTime(path, out); }

} // namespace FileUtils
} // namespace QVT::foundation::AppUtils
