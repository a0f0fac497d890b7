// The conversions of art to plain paths, for the live effects and the
// published suite.
#pragma once

#include "Suites.h"

namespace shapemills {

// Option bits of the exported procedures.
enum : int32_t {
    kExpandStyles = 0x01,
    kTwoPasses = 0x02,
    kOutlineStrokes = 0x04,
    kOutlineStrokesKeepFill = 0x08,
    kFillStrokedShapes = 0x10,
    kStrokeHairlines = 0x20,
};

struct ConvertOptions {
    bool convertPixels = false;
    bool resolveStyle = false;
    bool keepSpecial = false;
    bool insideClip = false;
    bool dropUnmarked = false;
    int32_t flags = 0;
    uint8_t* leftFlag = nullptr;
};

LWErr ConvertArt(LWArtHandle art, LWArtHandle* result, const ConvertOptions& options);
LWErr NormalizePathStyles(LWArtHandle art, int32_t flags);
LWErr FlattenGroups(LWArtHandle art, bool styleCheck);
LWErr ConvertArtToPathsWithOptions(LWArtHandle art, int32_t flags, LWArtHandle* result);
LWErr DuplicateArtAsPaths(LWArtHandle art, int16_t placement, LWArtHandle ref, int32_t flags, LWArtHandle* result);
// Go Live of the two effects: `outline` for "Tollan Outline Type".
LWErr GoLive(bool outline, LWArtHandle& art);

extern "C" {
LWErr ExportedConvertArtToPaths(LWArtHandle* art);
LWErr ExportedDuplicateArtAsPaths(LWArtHandle art, int16_t placement, LWArtHandle ref, int32_t flags,
                                  LWArtHandle* result);
LWErr ExportedConvertArtToPathsWithOptions(LWArtHandle* art, int32_t flags);
}

} // namespace shapemills
