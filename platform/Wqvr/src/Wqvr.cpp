// Start and stop of the the rendering engine stand-in: recorded, answered as tests choose.
#include "Wqvr/Wqvr.h"

#include "Kux/StandInCalls.h"

#include <string>

using namespace Kux::standins;

extern "C" int32_t WqvrStartUp(void* lookup) {
  Record("WqvrStartUp" + std::string("(" + Pointer(lookup) + ")"));
  return int32_t(Answer("WqvrStartUp", 1));
}

extern "C" int32_t WqvrShutDown() {
  Record("WqvrShutDown()");
  return int32_t(Answer("WqvrShutDown", 1));
}
