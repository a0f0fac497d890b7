// The timeline callbacks of the legacy piSuites record (timeline table
// slots 7, 10 and 11); the timeline ID is a callback instance ID of a
// timeline suite object. No exception leaves them.
#pragma once

#include <cstdint>

namespace Zq {

int32_t TimelineGetWorkArea(int32_t timelineID, int32_t* inPoint, int32_t* outPoint);
void TimelineGetTimebase(int32_t timelineID, int32_t* scale, int32_t* sampleSize);
int32_t TimelineGetEditLine(int32_t timelineID);

} // namespace Zq
