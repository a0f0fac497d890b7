// Timeline callbacks for a build without the media data model: no timeline
// ID resolves to a sequence.
#include "src/TimelineCallbacks.h"

namespace Zq {

int32_t TimelineGetWorkArea(int32_t, int32_t*, int32_t*) { return -1; }

void TimelineGetTimebase(int32_t, int32_t* scale, int32_t* sampleSize)
{
    if (scale)
        *scale = 0;
    if (sampleSize)
        *sampleSize = 0;
}

int32_t TimelineGetEditLine(int32_t) { return -1; }

} // namespace Zq
