// One cue point of a sequence, as the editor, the cue-point file and the
// XMP markers carry it. Kept apart from the editor so that readers of the
// record need nothing else.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "qelcore/Guid.h"
#include "qelcore/String.h"
#include "qelmediatypes/TickTime.h"

namespace TranscodeCore {

struct CuePoint {
    zereviz::UTF16String name;
    qelmediatypes::TickTime time;
    uint32_t type = 0; // 1 navigation, anything else event
    std::vector<std::pair<zereviz::UTF16String, zereviz::UTF16String>> parameters;
    zereviz::utility::Guid id; // editor-local; null until assigned

    // Ordered by time alone.
    friend bool operator<(const CuePoint& a, const CuePoint& b) { return a.time < b.time; }
};
using CuePointList = std::vector<CuePoint>;

} // namespace TranscodeCore
