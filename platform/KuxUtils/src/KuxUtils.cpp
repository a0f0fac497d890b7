// Start and stop of the the broker utility library stand-in: recorded, answered as tests choose.
#include "KuxUtils/KuxUtils.h"

#include "Kux/StandInCalls.h"

#include <string>

using namespace Kux::standins;

extern "C" int32_t KuxUtilsStartUp(void* lookup) {
  Record("KuxUtilsStartUp" + std::string("(" + Pointer(lookup) + ")"));
  return int32_t(Answer("KuxUtilsStartUp", 1));
}

extern "C" int32_t KuxUtilsShutDown() {
  Record("KuxUtilsShutDown()");
  return int32_t(Answer("KuxUtilsShutDown", 1));
}
