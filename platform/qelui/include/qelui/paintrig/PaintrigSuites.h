// The four drawing suites over the drawing layer, for plug-ins that draw
// their own controls. Each entry checks its handles against the live
// objects and turns every failure into kPaintrigErrDrawingFailed.
#pragma once

#include "qelui/paintrig/Paintrig.h"
#include "sdk/PaintrigSuites.h"

namespace paintrig {

const PaintrigDrawSuite1& GetDrawSuite();
const PaintrigSupplierSuite1& GetSupplierSuite();
const PaintrigSurfaceSuite1& GetSurfaceSuite();
const PaintrigPathSuite1& GetPathSuite();

// Publishes the four tables (version 1, in the order Draw, Supplier,
// Surface, Path) with the host's suite registry; stops at the first refusal
// and answers its code, else 0.
int RegisterDrawingSuites();

// The draw reference a plug-in is given for a drawing object (not counted).
inline PaintrigDrawRef ToDrawRef(Paintrig* draw)
{
    return reinterpret_cast<PaintrigDrawRef>(static_cast<Object*>(draw));
}

} // namespace paintrig
