// The importer's lengths: points × 20 in single precision, rounded half
// away from zero. Values beyond 32 bits saturate (an empty rectangle's
// extents are near the largest float); NaN gives 0.
#pragma once

#include <cstdint>
#include <limits>

namespace PixmoorReader {

inline int32_t RoundHalfAway(float value)
{
    if (!(value == value))
        return 0;
    // The half is added in single precision too, as the lengths are.
    const float r = value >= 0.0f ? value + 0.5f : value - 0.5f;
    if (r >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

inline int32_t Twips(float points) { return RoundHalfAway(points * 20.0f); }

} // namespace PixmoorReader
