/*
 * Flattens the frames of a rendered text into one indexed array of cells and answers geometric
 * questions about those frames. Collect fills the cells from a frame list and then a parallel
 * array of pointers; a position in either is the cell index that FindCell gives back.
 * LineBandHitsWrap turns a line's band into a frame rectangle for RectangleHitsWrap, which
 * FramesAreUniform also calls with whole frame bounds. The uniform test also depends on a
 * process-wide switch.
 */
#include "TXKRenderedCells.h"

#include <cmath>

#include "TXKCompoundPath.h"
#include "TXKFrameStrike.h"
#include "TXKMatrix.h"
#include "TXKRecords.h"
#include "TXKTextFrame.h"

namespace TXK {

namespace {
bool gUniformFrameTest = true;
}  // namespace

void SetUniformFrameTest(bool on) { gUniformFrameTest = on; }

bool FrameStrikeMatcher::Matches(const AutoPtr<VirtualStrike>& child) {
  if (frame_.IsNull()) return true;
  const FrameStrike* strike = dynamic_cast<const FrameStrike*>(child.Get());
  return strike && strike->Frame() == frame_;
}

void RenderedCells::Collect(const FrameList& frames) {
  pointers_.Resize(0);
  cells_.Resize(0);
  for (const auto* node = frames.First(); node != frames.Sentinel(); node = node->next) {
    const ConstAutoResource<TextFrame>& frame = FrameList::Value(node);
    if (frame.Get()) frame.Get()->CollectCells(cells_);
  }
  // Pointers are taken after the last frame has added its cells, because growth of cells_ can move
  // its storage and leave earlier addresses dangling.
  for (std::int32_t i = 0; i < cells_.Length(); ++i) pointers_.Append(&cells_[i]);
}

void RenderedCells::Release() {
  pointers_ = Array<const ComposerCell*>(0, 8);
  cells_ = Array<TextCell>(0, 8);
}

std::int32_t RenderedCells::FindCell(const TextFrame* frame, std::int32_t outerIndex, std::int32_t innerIndex) const {
  for (std::int32_t i = 0; i < pointers_.Length(); ++i) {
    const TextCell& cell = static_cast<const TextCell&>(*pointers_[i]);
    if (cell.frame == frame && cell.outerIndex == outerIndex && cell.innerIndex == innerIndex) return i;
  }
  return pointers_.Length();
}

bool RectangleHitsWrap(const TextFrame& frame, const Rectangle<Real>& rectangle) {
  const Rectangle<Real> r = frame.GetFrameMatrix().TransformRect(rectangle);
  const WrapPathList& wraps = frame.GetWrapPaths();
  for (const auto* node = wraps.First(); node != wraps.Sentinel(); node = node->next) {
    const ConstAutoResource<WrapPath>& handle = WrapPathList::Value(node);
    const WrapPath* wrap = handle.Get();
    if (!wrap) continue;
    const Rectangle<Real> w = wrap->compoundPath.GetBounds();
    // Bounds are compared, not outlines, so a gap inside a wrap's shape still counts as a hit.
    // With a tolerance of 0.005, r.bottom 100 and w.top 100.004 meet, while w.top 100.01 does not.
    if (w.bottom - r.top >= -kRealTolerance && w.left - r.right <= kRealTolerance &&
        w.top - r.bottom <= kRealTolerance && w.right - r.left >= -kRealTolerance)
      return true;
  }
  return false;
}

bool LineBandHitsWrap(const TextCell& cell, Real top, Real bottom, Real extra) {
  const TextFrame& frame = *cell.frame;
  const Rectangle<Real> b = frame.GetPath().GetBounds();
  if (!cell.IsHorizontal()) return RectangleHitsWrap(frame, b);
  Rectangle<Real> g;
  cell.CellBounds(g);
  // Cell bounds count from the top left of the path bounds. With b.top 10, g.top 20, top 5, bottom
  // 17 and extra 0 the band runs from 35 to 47.
  const Rectangle<Real> band{b.top + g.top + top, b.top + g.top + bottom + extra, b.left + g.left, b.left + g.right};
  return RectangleHitsWrap(frame, band);
}

bool FramesAreUniform(const FrameList& frames) {
  for (const auto* node = frames.First(); node != frames.Sentinel(); node = node->next) {
    const TextFrame* s = FrameList::Value(node).Get();
    if (!s || !gUniformFrameTest || !IsRectangleFrame(*s)) return false;
    const Rectangle<Real> sb = s->GetPath().GetBounds();
    if (RectangleHitsWrap(*s, sb)) return false;
    // The last frame has passed its own tests and has no neighbour to match. An empty list skips
    // the loop and counts as uniform.
    if (node->next == frames.Sentinel()) return true;
    const TextFrame* n = FrameList::Value(node->next).Get();
    if (!n || s->GetLineOrientation() != n->GetLineOrientation() || s->GetColumnCount() != n->GetColumnCount())
      return false;
    const Rectangle<Real> nb = n->GetPath().GetBounds();
    const Real difference = n->GetLineOrientation() != 0 ? std::fabs(sb.bottom - sb.top) - std::fabs(nb.bottom - nb.top)
                                                         : (sb.right - sb.left) - (nb.right - nb.left);
    if (std::fabs(difference) > kRealTolerance) return false;
  }
  return true;
}

bool IsSingleFrameOfType0(const FrameList& frames) {
  return frames.Size() == 1 && FrameList::Value(frames.First()).Get() &&
         FrameList::Value(frames.First()).Get()->GetType() == 0;
}

}  // namespace TXK
