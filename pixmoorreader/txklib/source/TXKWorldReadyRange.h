// A world-ready line composed over a model range: the range's embedding
// levels are resolved for the paragraph direction first, and live for the
// whole composition.
#pragma once

#include <cstdint>
#include <span>

#include "TXKArray.h"
#include "TXKBidiResolver.h"
#include "TXKGlyphGenerator.h"
#include "TXKTextModel.h"

namespace TXK {

// Composes line into buffer over range, horizontal unless vertical; the
// caller sets the line's other fields (tab stops, width, boxes, ...) before.
inline bool ComposeWorldReadyRange(GlyphGenerator::WorldReadyLine& line, GlyphRunBuffer& buffer, TextModelRange& range,
                                   std::int32_t direction, bool vertical) {
  Array<unsigned char> levels;
  BidiResolver bidi;
  bidi.Resolve(levels, range, direction);
  line.buffer = &buffer;
  line.range = &range;
  line.vertical = vertical;
  line.levels = std::span<const std::uint8_t>(levels.Elements(), static_cast<std::size_t>(levels.Length()));
  return GlyphGenerator::ComposeWorldReady(line);
}

}  // namespace TXK
