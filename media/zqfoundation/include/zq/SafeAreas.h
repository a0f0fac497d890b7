// Safe-area guides over a video frame, drawn through the drawing suites
// into an effect's custom-UI context: up to two light grey rectangles inset
// by percentages of the frame, the first with ticks across each edge.
#pragma once

#include "QDR/Params.h"
#include "sdk/HBBasicSuite.h"
#include "sdk/PFContext.h"

namespace Zq {

struct AdornSafeAreasParams {
    bool drawPrimary = false;
    float primaryWidthPercent = 0.0f;
    float primaryHeightPercent = 0.0f;
    bool drawSecondary = false;
    float secondaryWidthPercent = 0.0f;
    float secondaryHeightPercent = 0.0f;
};

// Draws nothing when one of the four suites is missing.
void DrawSafeAreas(HBBasicSuite* basicSuite, PF_ContextH context, const AdornSafeAreasParams* params,
                   const QDR::ParamRect<CRect>* frame);

} // namespace Zq
