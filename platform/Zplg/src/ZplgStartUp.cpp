// The start and stop entries over Zplg::Start and Zplg::Stop, recorded so
// tests see the order across libraries.
#include "Zplg/ZplgStartUp.h"

#include "Kux/StandInCalls.h"
#include "Zplg/Zplg.h"

#include <string>

using namespace Kux::standins;

extern "C" int32_t ZplgStartUp(void* lookup, int32_t flags, int32_t reserved1, int32_t reserved2) {
  Record("ZplgStartUp(" + Pointer(lookup) + ", " + std::to_string(flags) + ", " + std::to_string(reserved1) + ", " +
         std::to_string(reserved2) + ")");
  if (Answer("ZplgStartUp", 1) == 0 || !lookup) return 0;
  return Zplg::Start(reinterpret_cast<Zplg::LookupProc>(lookup)) ? 1 : 0;
}

extern "C" int32_t ZplgShutDown() {
  Record("ZplgShutDown()");
  Zplg::Stop();
  return int32_t(Answer("ZplgShutDown", 1));
}
