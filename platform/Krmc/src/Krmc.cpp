// Start and stop of the the colour engine stand-in: recorded, answered as tests choose.
#include "Krmc/Krmc.h"

#include "Kux/StandInCalls.h"

#include <string>

using namespace Kux::standins;

extern "C" int32_t KrmcStartUp(void* lookup, int32_t flags) {
  Record("KrmcStartUp" + std::string("(" + Pointer(lookup) + ", " + std::to_string(flags) + ")"));
  return int32_t(Answer("KrmcStartUp", 1));
}

extern "C" int32_t KrmcShutDown() {
  Record("KrmcShutDown()");
  return int32_t(Answer("KrmcShutDown", 1));
}
