// Small reads over a box's glyph strikes, shared by the box measures and
// the warichu box.
#pragma once

#include <algorithm>
#include <cstdint>

#include "TXKFlatRun.h"
#include "TXKForest.h"
#include "TXKGlyphStrike.h"
#include "TXKInputOutputMapping.h"
#include "TXKShadowStyles.h"
#include "TXKTextModel.h"
#include "TXKVirtualStrike.h"

namespace TXK::boxstrike {

inline GlyphStrike* GlyphStrikeAt(const ForestIterator& it) {
  if (!it.IsValid() || it.AtEnd()) return nullptr;
  return dynamic_cast<GlyphStrike*>(it.Current()->Get());
}

// Whether the strike lies somewhere under the segment strike.
inline bool WithinStrike(const VirtualStrike* strike, const VirtualStrike* segment) {
  for (const VirtualStrike* up = strike ? strike->Parent() : nullptr; up; up = up->Parent())
    if (up == segment) return true;
  return false;
}

// The first character (local) of the glyphs from the glyph on.
inline std::int32_t CharacterOfGlyph(const InputOutputMapping& mapping, std::int32_t glyph) {
  if (mapping.CharacterCount() <= 0) return glyph;
  const InputOutputMapping::CharacterEdge e = mapping.OutputToInput(GlyphPosition{glyph, 0}, 0);
  return e.edge == 1 ? e.position : e.position - 1;
}

// The iterator a glyph strike's cursor is made over: its first style
// record's index on from it is the strike's first character. Generated
// lines count that index from the segment's start or from the start of
// the stretch shaped together; either way the cursor lands on the run of
// the strike's first character.
inline TextModelIterator StrikeCursorBase(GlyphStrike& strike, const TextModelIterator& position, std::int32_t first) {
  TextModelIterator at = position;
  const FlatRun<ShadowStyles>& records = *strike.ShadowStylesRun();
  const std::int32_t index = records.data.Length() > 0 ? records.data[0].index : 0;
  at.SetPosition(std::max(first - index, 0));
  return at;
}

}  // namespace TXK::boxstrike
