// Glyph strikes cut from a glyph-run buffer and hung under a parent strike,
// and box handles copied into an array.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKGlyphRunBuffer.h"
#include "TXKGlyphStrike.h"
#include "TXKPathTextLayout.h"
#include "TXKTextModel.h"
#include "TXKVirtualStrike.h"

namespace TXK {

// The glyph strikes of the buffer's characters [characterStart,
// characterEnd), appended to the parent's children one after the other: a
// strike ends at a glyph-data run whose end-of-strike flag (the shadow
// styles' flag H) is set, and at the range end. parentCursor names the
// parent's own place; iterator is the text at the buffer's first
// character. Only the strike that reaches the range end gets isLast (as
// its ends-in-return flag); the glyph strike keeps no first flag, so
// isFirst selects nothing yet. startShift moves the parent's first glyph
// strike back along the line (a line's start hang); later strikes follow
// its right edge, so the whole line moves once.
void BuildGlyphStrikes(VirtualStrike& parent, const StrikeCursor& parentCursor, const GlyphRunBuffer& buffer,
                       std::int32_t characterStart, std::int32_t characterEnd, const TextModelIterator& iterator,
                       const PathTextLayout& pathLayout, Real selectionAscent, Real selectionDescent, bool boundsWanted,
                       bool isFirst, bool isLast, Real startShift = 0);

// One glyph strike per glyph strike of runList (another segment's children,
// its reused line), each re-struck from that strike under the parent at
// the template's place, its glyphs moved by offset, with the template's
// selection extent and cursor mode, and the text cursor at iterator; each
// is appended at the end of the parent's children. A list that is the
// parent's own children gets each of its strikes re-struck once. An element
// that is not a glyph strike raises ProgrammerException.
void AppendGlyphStrikes(VirtualStrike& parent, const StrikeCursor& parentCursor, const StrikeList& runList,
                        const TextModelIterator& iterator, const Point<Real>& offset);

// Appends a handle to every box of the source, in order; a source that is
// the target itself is read through copies, so growing it loses nothing.
template <class Target, class Source>
void AppendBoxHandles(const Source& source, Array<Target>& target) {
  const std::int32_t n = source.Length();
  for (std::int32_t i = 0; i < n; ++i) {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the source may be the target, which Append moves
    const Target copy(source[i]);
    target.Append(copy);
  }
}

}  // namespace TXK
