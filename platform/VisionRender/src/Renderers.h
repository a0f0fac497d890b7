// Makers of the renderer objects, for the class factory and the suite.
#pragma once

#include "VisionRender/VisionRender.h"

namespace Zq::detail {
void CreateExportVideoRenderer(QDR::InterfaceRef<QDR::QDRUnknown>& out);
void CreateFrameRenderer(QDR::InterfaceRef<QDR::QDRUnknown>& out);
IExportVideoRendererRef NewExportVideoRenderer();
} // namespace Zq::detail
