// What the font factory's stretch holds so far: the test whether a font
// dictionary of the font engine is a composed "VQM-" font.
#pragma once

#include "kuxglue/KuxTypewell.h"

namespace TXK {

// True for a font of technology 4 whose name begins "VQM-" and whose font,
// family and full names are equal, or whose CFMA data (at least 5 bytes)
// starts with a little-endian number above 0x10000. Consumes the caller's
// reference on the dictionary on every path; an engine error of the
// technology or CFMA queries is raised as the glue's error.
bool IsComposedVqmFont(Kux_T_NMT::YWObject dict);

}  // namespace TXK
