// The registration tables made from interfaces.txt, in registration order.
#pragma once

#define SVGEMIT_DECLARE_PROCS 1
#include "svgemit/SVGEmit.h"

#include <kuxglue/KuxServices.h>

namespace svgemit {

struct SVGEmitTable {
  const char* iface;
  const KUX_NS::KuxRegisterEntry* entries;
  int32_t count;
};
inline constexpr int32_t kSVGEmitTableCount = 6;
extern const SVGEmitTable kSVGEmitTables[kSVGEmitTableCount];

}  // namespace svgemit
