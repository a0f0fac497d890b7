// Small pieces the property widgets' sources share.
#pragma once

#include <cmath>
#include <limits>
#include <new>

#include "tunedeck/QVTPropertyWidgetImpls.h"

namespace QVT::detail {

// A factory that answered without a window ran out of memory: the widget's
// construction fails as it would itself.
template <class T>
void NeedWindow(const Held<T>& window)
{
    if (!window)
        throw std::bad_alloc();
}

// Negative codes end the construction of most kinds; some end on any.
inline bool IsNegative(uint32_t code) { return static_cast<int32_t>(code) < 0; }

// A field value as a 32-bit integer, truncated toward zero (NaN as 0, the
// rest held to the type's range).
inline int32_t TruncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::trunc(value));
}

inline uint32_t TruncateToUInt32(double value)
{
    if (std::isnan(value) || value <= 0)
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(std::trunc(value));
}

// The width a text button needs: 70.0, or the node's measured preferred
// width plus 1.0 when that is larger (rounded, halves up, when asked).
float ButtonWidth(QVTButtonWindow* button, bool roundHalfUp);

} // namespace QVT::detail
