// The composer cell of one row-and-column cell of a text frame: the free
// stretches of a line band (one from the origin for point text, those
// inside the frame's path and its wrap paths for area text, one of the
// path's length for text on a path), the line extent, the row height, and
// the cell's place in the frame's grid.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKBezier.h"
#include "TXKComposerCell.h"
#include "TXKTypes.h"

namespace TXK {

class TextFrame;

// One crossing of a path with a scan line: where, and whether the path's
// inside begins there.
struct CellCrossing {
  Real position = 0;
  bool opening = true;
};
using CellCrossings = Array<CellCrossing>;

// The three ways of combining two crossing lists (each sorted, opening
// first); crossings of the two lists within 0.005 are taken together.
enum class CrossingCombination { Union, Intersection, Difference };
void CombineCrossings(const CellCrossings& first, const CellCrossings& second, CrossingCombination how,
                      CellCrossings& out);

class TextCell : public ComposerCell {
public:
  static constexpr std::int32_t kCacheSize = 10;
  // A cached band: (top, bottom) as the key, its ranges, the next entry.
  using Band = LRUNode<Point<Real>, StaticArray<CellRange, 1>>;

  // The indices are the frame's loops: rows then columns for a row-major
  // frame, columns then rows otherwise.
  TextCell(TextFrame* frame, std::int32_t outerIndex, std::int32_t innerIndex)
      : frame(frame), outerIndex(outerIndex), innerIndex(innerIndex) {}
  // The band cache starts empty in the copy.
  TextCell(const TextCell& other)
      : ComposerCell(other),
        frame(other.frame),
        outerIndex(other.outerIndex),
        innerIndex(other.innerIndex),
        path(other.path),
        count(other.count),
        flag(other.flag) {}
  TextCell& operator=(const TextCell& other);
  ~TextCell() override = default;

  void LineRanges(CellRanges& ranges, const CellBand& band) const override;
  Fixed Width() const override;
  Real RowHeight() const override;
  bool IsHorizontal() const override;
  std::int32_t FrameKind() const override;
  FrameBaselineAlignment FirstBaselineAlignment() const override;
  void AutoPathSpacing(Real a, Real b) const override;
  // True for an area frame without wrap paths whose path is an exact
  // axis-aligned rectangle that every scan line of the row meets at both
  // sides: bands inside the row (as the composer asks them) then all get
  // the same stretches.
  bool HasUniformRanges() const override;

  Real ColumnWidth() const;
  // The cell's span along the grid's outer axis (rows of a row-major
  // frame, else columns), the bounds' extent along the other; with inner
  // set, the span along the inner axis instead. Relative to the bounds'
  // top-left corner; a story direction of 1 counts cells from the far side.
  void CellBounds(Rectangle<Real>& out) const { CellBounds(out, false); }
  void CellBounds(Rectangle<Real>& out, bool inner) const;
  bool IsRowMajor() const;
  Real BlockGutter() const;
  Real LineGutter() const;
  // The cell's row and column in the frame's grid.
  std::int32_t Row() const;
  std::int32_t Column() const;

  // The crossings of the frame's path (with its wrap paths applied) with
  // the scan line at v, in frame coordinates, positions along the lines.
  void ScanLineCrossings(Real v, CellCrossings& out) const;

  // Cache access for tests: the number of cached bands and whether one is
  // held (without touching the order).
  std::int32_t CachedBands() const { return bandCache.Length(); }
  bool HoldsBand(Real top, Real bottom) const;

  TextFrame* frame;
  std::int32_t outerIndex;
  std::int32_t innerIndex;
  Bezier path;
  mutable StaticArray<Band, kCacheSize> bandCache{8};
  mutable std::int32_t mostRecent = -1;
  std::int32_t count = 0;
  bool flag = false;

private:
  bool FindCached(Real top, Real bottom, CellRanges& ranges) const;
  void Cache(Real top, Real bottom, const CellRanges& ranges) const;
  void ComputeRanges(Real top, Real bottom, CellRanges& ranges) const;
};

// A real in 16.16: magnitudes above 20000 become 32768 (the largest value
// stands in for it), truncated toward zero; not a number gives 0.
Fixed CellFixed(Real value);

}  // namespace TXK
