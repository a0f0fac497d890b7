// The selection or caret box that strikes fill: the glyphs it covers, its
// extent across and along the line, the matrix to the frame, the metrics
// an underline of the selection needs and two flags.
#pragma once

#include <cstdint>

#include "TXKArray.h"
#include "TXKMatrix.h"
#include "TXKTypes.h"

namespace TXK {

struct SelectionBox {
  // Counts and extents 0, the identity matrix, both flags clear.
  SelectionBox() = default;

  std::int32_t glyphCount = 0;
  Real top = 0;
  Real bottom = 0;
  Real startX = 0;
  Real endX = 0;
  // From the strike to its frame.
  Matrix matrix;
  Real xHeight = 0;
  Real underlinePosition = 0;
  Real underlineThickness = 0;
  bool specialSelection = false;
  // The run's baseline direction is 3.
  bool crossStream = false;
  // A box the line leaves alone: not stretched, not counted in its extents.
  bool skip = false;
};

using SelectionBoxes = Array<SelectionBox>;

}  // namespace TXK
