// Font-engine calls through the glue's bound tables; an engine error is
// thrown as a broker error.
#pragma once

#include <kuxglue/KuxGlue.h>

namespace svgengine {

template <class F>
F Proc(KUX_NS::KuxProc* (*table)(), int32_t index) {
  KUX_NS::KuxProc* t = table();
  if (!t) KUX_NS::ThrowMissingInterface();
  return reinterpret_cast<F>(t[index]);
}

template <class... A>
void Call(KUX_NS::KuxProc* (*table)(), int32_t index, A... args) {
  auto p = Proc<KUX_NS::KuxErrorRef (*)(A...)>(table, index);
  KUX_NS::KuxCheck(p(args...));
}

// Engine constants the writer passes (the engine's catalogue values).
constexpr int32_t kAny = 0x40000000;
constexpr int32_t kSearchPostScriptName = 0;
constexpr int32_t kSearchFullName = 1;
constexpr int32_t kSearchFamilyName = 4;

}  // namespace svgengine
