// The project that plug-ins see as the current one. The media model sets it;
// until then it is empty.
#pragma once

#include "QDR/InterfaceRef.h"
#include "QDR/QDRUnknown.h"

namespace Zq {

// The current project (its QDRUnknown face), or an empty reference.
QDR::InterfaceRef<QDR::QDRUnknown> GetCurrentProject();
// An empty reference clears it.
void SetCurrentProject(const QDR::InterfaceRef<QDR::QDRUnknown>& project);

} // namespace Zq
