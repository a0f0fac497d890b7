// The shape the line composer lays lines into: which stretches of a line
// band are free, how long a line is, how tall a row is, which way lines run
// and how the first baseline sits. Text frames give one cell per grid cell;
// the warichu composer gives one cell of its own measure.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKLineAdjustments.h"
#include "TXKRange.h"
#include "TXKTypes.h"

namespace TXK {

// 16.16 fixed point.
using Fixed = std::int32_t;

// A line band along the cell's block direction: top and bottom, and whether
// the band is taken whole (a band of no height is then still asked about).
struct CellBand {
  Real top = 0;
  Real bottom = 0;
  bool full = false;
};

// A free stretch of a line: start and end in 16.16, the flag always set.
using CellRange = InclusiveRange<Fixed>;
using CellRanges = Array<CellRange>;

// The composer walks cells through const pointers; a cell that caches its
// answers keeps the cache mutable.
class ComposerCell {
public:
  ComposerCell() = default;
  ComposerCell(const ComposerCell&) = default;
  ComposerCell& operator=(const ComposerCell&) = default;
  virtual ~ComposerCell() = default;

  // Empties ranges, then appends the free stretches of the band, measured
  // from the cell's line start, in line order.
  virtual void LineRanges(CellRanges& ranges, const CellBand& band) const = 0;
  // The line extent in 16.16.
  virtual Fixed Width() const = 0;
  // The cell's extent along the block direction.
  virtual Real RowHeight() const = 0;
  virtual bool IsHorizontal() const = 0;
  // 0 point text, 1 area text, 2 text on a path.
  virtual std::int32_t FrameKind() const = 0;
  virtual FrameBaselineAlignment FirstBaselineAlignment() const = 0;
  // Text on a path: sets the frame's automatic path spacing from two
  // measures of the composed line; other cells ignore it.
  virtual void AutoPathSpacing(Real a, Real b) const = 0;
  // True when the free stretches of a band that lies inside the row do not
  // depend on where the band lies (a plain rectangle with nothing wrapped
  // into it); the composer then treats line starts at different depths
  // alike. A cell that cannot tell answers false.
  virtual bool HasUniformRanges() const { return false; }
};

}  // namespace TXK
