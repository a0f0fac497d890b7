/*
 * Cuts a range of characters into glyph strikes, places them in a row under a parent, and refills
 * kept strikes where it can instead of allocating. BuildGlyphStrikes maps characters to glyphs,
 * walks the style runs, and asks Take for a kept strike before making a new one. Take draws on the
 * list named by the innermost KeptGlyphStrikesScope of the same thread, so reuse happens only
 * while such a scope is alive. AppendGlyphStrikes makes its strikes from existing ones and does
 * not use the kept list.
 */
#include "TXKGlyphStrikeEmission.h"

#include <algorithm>

#include "TXKException.h"
#include "TXKFlatRun.h"
#include "TXKKeptGlyphStrikes.h"
#include "TXKSegmentStrike.h"

namespace TXK {

namespace {

constexpr const char* kEmissionSource = "txklib/source/TXKParagraphBox";
// A code, not a line: no source line stands for this case.
constexpr std::int32_t kNotAGlyphStrikeLine = 1;

// Where the next child starts along the line: the right edge of the last
// child, or 0.
Real NextChildOffset(VirtualStrike& parent) {
  StrikeList& children = parent.Children();
  if (children.First() == children.Sentinel()) return 0;
  const AutoPtr<VirtualStrike>& last = StrikeList::Value(children.Last());
  return last ? last->BoundsInParent().right : 0;
}

}  // namespace

void BuildGlyphStrikes(VirtualStrike& parent, const StrikeCursor& parentCursor, const GlyphRunBuffer& buffer,
                       std::int32_t characterStart, std::int32_t characterEnd, const TextModelIterator& iterator,
                       const PathTextLayout& pathLayout, Real selectionAscent, Real selectionDescent, bool boundsWanted,
                       bool isFirst, bool isLast, Real startShift) {
  (void)isFirst;
  const std::int32_t glyphs = buffer.GlyphCount();
  const std::int32_t characters = buffer.Mapping()->CharacterCount();
  // The start is clamped first because it is the lower bound for the end. With 10 characters, 8 to
  // 15 becomes 8 to 10, and a reversed 8 to 3 becomes 8 to 8, which returns without adding a
  // strike.
  characterStart = std::clamp(characterStart, 0, characters);
  characterEnd = std::clamp(characterEnd, characterStart, characters);
  if (characterEnd <= characterStart || glyphs == 0) return;
  const std::pair<GlyphPosition, GlyphPosition> span =
      buffer.Mapping()->InputRangeToOutput(characterStart, characterEnd, 0);
  const std::int32_t g0 = std::clamp(span.first.Normalized(), 0, glyphs);
  const std::int32_t g1 = std::clamp(span.second.Normalized(), g0, glyphs);
  if (g1 <= g0) return;
  // The run arrays answer positions only through their non-const face.
  auto& runs = const_cast<GlyphRunBuffer::StyleRuns&>(buffer.GlyphDataRun());
  const std::int32_t runCount = runs.RunCount();
  if (runCount == 0) return;
  // The run found here may begin before g0, which is why its length is clipped below.
  std::int32_t r = runs.RunIndexAt(g0);
  FlatRun<ShadowStyles> collected;
  std::int32_t strikeStart = g0;
  for (; r < runCount; ++r) {
    const std::int32_t start = runs.RunStart(r);
    if (start >= g1) break;
    const std::int32_t end = std::min(r + 1 < runCount ? runs.RunStart(r + 1) : runs.TotalLength(), g1);
    const ShadowStyles* styles = runs.DataAt(r);
    // Read in place: the buffer's runs do not change while its strikes are made.
    static const ShadowStyles kNoStyles;
    const ShadowStyles& record = styles ? *styles : kNoStyles;
    // Keeps the collected styles exactly as long as the strike so far, from strikeStart to end, so
    // they can be indexed from the strike's own first glyph.
    collected.Append(record, end - std::max(start, g0));
    const bool nextOutside = r + 1 >= runCount || runs.RunStart(r + 1) >= g1;
    // Runs starting at 0, 5 and 9, with g0 3, g1 12 and flagH on the second, give two strikes: 3
    // to 9 with style lengths 2 and 4, then 9 to 12 with length 3. The first run has no flag and a
    // successor inside the range, so it only adds to the collection.
    if (!record.flagH && !nextOutside) continue;
    const bool last = end >= g1;
    const Point<Real> origin{NextChildOffset(parent), 0};
    StrikeList& children = parent.Children();
    // Tested before the append, so only a strike that finds the parent empty is shifted. A parent
    // that already has children gets no shift at all.
    const Real xShift = children.First() == children.Sentinel() ? startShift : 0;
    AutoPtr<VirtualStrike> kept;
    if (VirtualStrike* strike = KeptGlyphStrikesScope::Take(kept)) {
      // The cast is unchecked: a kept list may hold nothing but GlyphStrike objects. Refill takes
      // the same values as the constructor below, so a change to one call belongs in both.
      static_cast<GlyphStrike*>(strike)->Refill(parentCursor, origin, buffer, strikeStart, end, collected, pathLayout,
                                                iterator, selectionAscent, selectionDescent, xShift, boundsWanted,
                                                isLast && last, 0);
      children.Append(kept);
    } else {
      children.Append(AutoPtr<VirtualStrike>(new GlyphStrike(parentCursor, origin, buffer, strikeStart, end, collected,
                                                             pathLayout, iterator, selectionAscent, selectionDescent,
                                                             xShift, boundsWanted, isLast && last, 0)));
    }
    collected.Clear(0);
    strikeStart = end;
    if (last) break;
  }
}

void AppendGlyphStrikes(VirtualStrike& parent, const StrikeCursor& parentCursor, const StrikeList& runList,
                        const TextModelIterator& iterator, const Point<Real>& offset) {
  StrikeList& children = parent.Children();
  // Counted first: the list may be the parent's own children, which grow.
  std::int32_t left = runList.Size();
  for (const StrikeList::NodeBase* node = runList.First(); left > 0 && node != runList.Sentinel();
       node = node->next, --left) {
    const auto* glyphStrike = dynamic_cast<const GlyphStrike*>(StrikeList::Value(node).Get());
    // An empty handle ends up here too, since a dynamic_cast of null gives null. Strikes appended
    // before the throw stay under the parent.
    if (!glyphStrike) throw ProgrammerException(kEmissionSource, kNotAGlyphStrikeLine);
    const GlyphStrike& from = *glyphStrike;
    children.Append(
        AutoPtr<VirtualStrike>(new GlyphStrike(from, parentCursor, from.Transform(), iterator, from.SelectionAscent(),
                                               from.SelectionDescent(), offset, from.CursorMode())));
  }
}

}  // namespace TXK

namespace TXK {

void SegmentStrike::BuildFromBoxes(const Array<ConstAutoPtr<ComposerBox>>&, const GlyphRunBuffer& buffer,
                                   const TextModelIterator& iterator) {
  // The buffer alone decides the strikes, over its full character range. isLast is false, so none
  // of them gets the ends-in-return flag.
  BuildGlyphStrikes(*this, StrikeCursor{}, buffer, 0, buffer.Mapping()->CharacterCount(), iterator, PathTextLayout(), 0,
                    0, true, true, false);
  mapping_ = *buffer.Mapping();
}

}  // namespace TXK

namespace TXK {

namespace {

struct KeptGlyphStrikes {
  KeptGlyphStrikesScope::List* list = nullptr;
  std::int32_t next = 0;
};
// One per thread, so a scope opened on one thread offers nothing to builders on another.
thread_local KeptGlyphStrikes gKeptGlyphStrikes;

}  // namespace

// Saves both the outer list and its position, so scopes can nest and the outer one resumes at its
// next untaken slot. Only a pointer to the list is stored: the list must outlive the scope, and
// scopes must end in reverse order of creation.
KeptGlyphStrikesScope::KeptGlyphStrikesScope(List& kept)
    : previousList_(gKeptGlyphStrikes.list), previousNext_(gKeptGlyphStrikes.next) {
  gKeptGlyphStrikes.list = &kept;
  gKeptGlyphStrikes.next = 0;
}

KeptGlyphStrikesScope::~KeptGlyphStrikesScope() {
  gKeptGlyphStrikes.list = previousList_;
  gKeptGlyphStrikes.next = previousNext_;
}

VirtualStrike* KeptGlyphStrikesScope::Take(AutoPtr<VirtualStrike>& out) {
  KeptGlyphStrikes& kept = gKeptGlyphStrikes;
  // Nothing moves while counting is suspended.
  if (!kept.list || kept.next >= kept.list->Length() || CountingSuspended()) return nullptr;
  // The position advances even if the strike is then refused, so each slot is offered once. The
  // slot must be emptied before the holder test, or its own handle would count as a second holder
  // and no strike would pass.
  AutoPtr<VirtualStrike>& slot = (*kept.list)[kept.next++];
  out = slot;
  slot = AutoPtr<VirtualStrike>();
  // Someone may have come to share it since it was kept.
  if (!out.IsSoleHolder()) {
    out = AutoPtr<VirtualStrike>();
    return nullptr;
  }
  return out.Get();
}

}  // namespace TXK
