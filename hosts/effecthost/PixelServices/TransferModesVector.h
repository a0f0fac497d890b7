// Eight-pixel vector forms of the hottest transfer-mode rows. Each does the
// longest prefix of the row it can (a multiple of eight pixels) with the same
// integer results as the table path and returns how many pixels it did; 0
// where the processor lacks the instructions.
#pragma once

#include <cstdint>

#include "sdk/KFEffect.h"

namespace Zq {

// Mode 4 (add) and mode 21 (additive premultiplied) over a black matte:
// premultiply, the mode, the alpha merge and the unpremultiply in one pass.
int32_t FusedBlackMatteVector(int mode, int32_t count, const PF_CompositeMode* m, const PF_Pixel* src,
                              const PF_Pixel* mask, PF_Pixel* dst, bool keep);

} // namespace Zq
