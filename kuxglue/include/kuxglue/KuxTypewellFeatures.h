// The font engine's feature processing ("ProcessFeatures" of the font
// instance table) as its clients call it: the engine reads the client's
// glyphs and reports every change through these callbacks on the client's
// work record; it never touches the record itself.
#pragma once

#include "kuxglue/KuxTypewell.h"

#include <cstdint>

namespace KUX_NS {

extern "C" {
// Glyph at an index, -1 at or beyond the count.
using YWGlyphAtProc = int32_t (*)(void* work, int32_t index);
// Each answers 0, or nonzero when the client could not take the change.
using YWSubstituteSingleProc = int32_t (*)(void* work, int32_t index, int32_t glyph);
using YWSubstituteMultipleProc = int32_t (*)(void* work, int32_t index, const int32_t* glyphs, int32_t count);
// Glyphs first to end - 1 become one glyph.
using YWLigateRangeProc = int32_t (*)(void* work, int32_t first, int32_t end, int32_t glyph);
using YWLigateComponentsProc = int32_t (*)(void* work, const int32_t* indexes, int32_t count, int32_t glyph);
using YWGlyphInfoProc = void* (*)(void* work, int32_t index);
using YWNoOperationProc = void (*)();
using YWComponentCountProc = int32_t (*)(void* work, int32_t index);
using YWSetComponentCountProc = void (*)(void* work, int32_t index, int32_t count);
// The alternate to take for the feature at *featureIndex at a position (1
// the first); flag 0 asks nothing.
using YWChooseAlternateProc = int32_t (*)(void* work, int32_t position, const int32_t* featureIndex, int32_t flag);
// Placement (a, b) and advance change c of the glyph at an index, in the
// instance's units, y up.
using YWAdjustPositionProc = void (*)(void* work, int32_t index, float a, float b, float c);
using YWAttachProc = void (*)(void* work, int32_t base, float baseX, float baseY, int32_t attached, float attachedX,
                              float attachedY, int32_t kind, int32_t flag);
// Whether the feature at featureIndex applies to the glyph at index.
using YWRangeFilterProc = int32_t (*)(void* work, int32_t index, int32_t featureIndex);
}

// (instance, the twelve callbacks, work record, script tag, language tag,
// tags (4 characters each), tag count, mode (1 positions kept, 2 positions
// from zero), direction (bit 0: right to left; 0 the script's), glyph count,
// range start, range end (exclusive), filter or null) -> error.
using YWProcessFeaturesProc = KuxErrorRef (*)(YWObject instance, YWGlyphAtProc, YWSubstituteSingleProc,
                                              YWSubstituteMultipleProc, YWLigateRangeProc, YWLigateComponentsProc,
                                              YWGlyphInfoProc, YWNoOperationProc, YWComponentCountProc,
                                              YWSetComponentCountProc, YWChooseAlternateProc, YWAdjustPositionProc,
                                              YWAttachProc, void* work, int32_t scriptTag, int32_t languageTag,
                                              const char* tags, int32_t tagCount, int32_t mode, int32_t direction,
                                              int32_t glyphCount, int32_t rangeStart, int32_t rangeEnd,
                                              YWRangeFilterProc filter);

}  // namespace KUX_NS
