#include "qelmediatypes/FrameRate.h"

#include <cmath>

namespace qelmediatypes {

FrameRate::FrameRate(double framesPerSecond)
{
    if (!(framesPerSecond > 0.0) || !std::isfinite(framesPerSecond))
        return;
    const double ticks = std::round(double(kTicksPerSecond) / framesPerSecond);
    // Rates above the tick rate would round to 0 ticks: keep them at one
    // tick per frame rather than turning them into the zero rate.
    mTicksPerFrame = ticks < 1.0 ? 1 : int64_t(ticks);
}

double FrameRate::GetValue() const
{
    return mTicksPerFrame == 0 ? 0.0 : double(kTicksPerSecond) / double(mTicksPerFrame);
}

} // namespace qelmediatypes
