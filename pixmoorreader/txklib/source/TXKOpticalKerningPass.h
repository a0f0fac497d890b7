// The optical kerning of one run group, over any kerner made for a font and
// a size that answers the kerning of two glyph ids in its own font and
// across to another kerner's font. The line passes instantiate it with the
// font-triple kerner; tests with kerners of known answers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "TXKGlyphGenerator.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKStyleRunCursor.h"

namespace TXK {

// Kerner: Kerner(ConstAutoResource<VirtualFont>, Real em),
// PairKerning(Real& out, glyph1, glyph2) const and
// CrossPairKerning(Real& out, glyph1, glyph2, const Kerner& other) const.
template <class Kerner>
void KernRunGroupOptically(GlyphRunBuffer& buffer, const KerningRunGroup& group, const TextModelRange& range) {
  GlyphRunBuffer::StyleRuns& runs = buffer.GlyphDataRun();
  const std::int32_t count = buffer.GlyphCount();
  const std::int32_t first = std::max(group.begin.position, 0);
  // Up to and including the first glyph after the group.
  const std::int32_t last = std::min(group.end.position + 1, count);
  std::shared_ptr<Kerner> current;
  std::shared_ptr<Kerner> previous;
  for (std::int32_t i = first; i < last; ++i) {
    const std::int32_t r = runs.RunIndexAt(i);
    if (r >= runs.RunCount()) break;
    StyleRunCursor cursor(range.begin, runs.DataAt(r));
    const std::int32_t direction = cursor.GetOrientation();
    if (direction != 0 && direction != 2) {
      current.reset();
      previous.reset();
      continue;
    }
    previous = current;
    if (i == runs.RunStart(r) || !current)
      current = std::make_shared<Kerner>(cursor.GetFont(), cursor.GetFontMetrics().ScaledSize()[0]);
    if (i == 0 || !previous) continue;
    const std::int32_t left = buffer.Glyphs()[i - 1];
    const std::int32_t right = buffer.Glyphs()[i];
    Real k = 0;
    if (previous == current)
      current->PairKerning(k, left, right);
    else
      previous->CrossPairKerning(k, left, right, *current);
    if (std::fabs(k) <= kRealTolerance) continue;
    GlyphAdjustments before = buffer.AdjustmentsAt(i - 1);
    if (before.containsAutoTsume || buffer.AdjustmentsAt(i).containsAutoTsume) continue;
    if (before.fixedAdvanceSet) continue;
    before.backFixed += k;
    buffer.ReplaceAdjustmentsAt(i - 1, before);
  }
}

}  // namespace TXK
