// Internals shared by the temporal library's sources.
#pragma once

#include <string>

#include "qeltemporalxmp/FaultSeam.h"
#include "qeltemporalxmp/TemporalXMP.h"

namespace qeltemporalxmp::detail {

using testing::FaultCall;

using Wide = __int128;

inline XMP_Int64 Clamp(Wide value)
{
    if (value > Wide(kMaxTime))
        return kMaxTime;
    if (value < -Wide(kMaxTime))
        return -kMaxTime;
    return XMP_Int64(value);
}

// frames at num/den per second to ticks, and back (rounded down); saturating.
inline XMP_Int64 FramesToTicks(XMP_Int64 frames, XMP_Int64 num, XMP_Int64 den)
{
    if (num == kTickRate && den == 1)
        return frames;
    // frames * kTickRate * den / num without overflowing: split at num.
    Wide a = Wide(frames) * kTickRate;
    Wide q = a / num, r = a % num;
    Wide limit = Wide(kMaxTime);
    if ((q > 0 && Wide(den) > limit / q) || (q < 0 && Wide(den) > limit / -q))
        return q > 0 ? kMaxTime : -kMaxTime;
    return Clamp(q * den + r * den / num);
}
inline XMP_Int64 TicksToFrames(XMP_Int64 ticks, XMP_Int64 num, XMP_Int64 den)
{
    if (num == kTickRate && den == 1)
        return ticks;
    return Clamp(Wide(ticks) * num / (Wide(kTickRate) * den));
}

// A whole decimal number without sign; false on anything else or overflow.
bool ParseCount(const std::string& text, XMP_Int64* value);
// "f" num ["s" den] as the frameRate of a track; false when malformed.
bool ParseRate(const std::string& text, XMP_Int64* num, XMP_Int64* den);
std::string ComposeRate(XMP_Int64 num, XMP_Int64 den);

std::string Get(const Meta& meta, const char* ns, const std::string& path);
void CheckFault(FaultCall call);

struct Access {
    static void SetTimes(XMPTemporalMetadataInfo& marker, XMP_Int64 start, XMP_Int64 duration)
    {
        marker.mStart = start;
        marker.mDuration = duration;
    }
};

// Tracks and markers as a packet holds them.
XMPTrackList ReadTracks(const Meta& meta);

} // namespace qeltemporalxmp::detail
