// The selection or caret box a strike fills for a range of glyphs or
// characters.
#pragma once

#include <cstdint>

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
};

}  // namespace TXK
