/*
 * Formats a frame count as hours, minutes, seconds and frames, renumbering the frames first when
 * drop-frame counting applies.
 */
#include "MXF_SDK/Utils.h"

#include <cstdio>

namespace MXF::SDK::Utils {

std::string TimeCode::toString(bool withBase, bool markDropFrame) const
{
    int64_t base = mBase ? mBase : 25;
    int64_t frames = mStart < 0 ? 0 : mStart;
    bool drop = mDrop && (base == 30 || base == 60);
    if (drop) {
        // Numbers dropped per minute but every tenth: 2 at base 30, 4 at 60.
        int64_t dropped = base / 15;
        // At base 30 this is 18000 - 18 = 17982 frames, and a minute that drops numbers has 1798.
        int64_t perTenMinutes = base * 600 - dropped * 9;
        int64_t perMinute = base * 60 - dropped;
        int64_t tens = frames / perTenMinutes;
        int64_t rest = frames % perTenMinutes;
        frames += dropped * 9 * tens;
        // The first minute of each ten keeps all its numbers, hence the offset by dropped: 1799
        // stays as it is, while 1800 becomes 1802 and reads 00:01:00;02.
        if (rest > dropped)
            frames += dropped * ((rest - dropped) / perMinute);
    }
    int64_t ff = frames % base;
    int64_t totalSeconds = frames / base;
    int64_t ss = totalSeconds % 60, mm = (totalSeconds / 60) % 60, hh = (totalSeconds / 3600) % 24;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%02lld", (long long)hh, (long long)mm, (long long)ss,
                  drop && markDropFrame ? ';' : ':', (long long)ff);
    std::string out = text;
    if (withBase)
        out += "@" + std::to_string(base);
    return out;
}

} // namespace MXF::SDK::Utils
