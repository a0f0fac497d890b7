// Start and stop of the the print and separation library stand-in: recorded, answered as tests choose.
#include "Qwtm/Qwtm.h"

#include "Kux/StandInCalls.h"

#include <string>

using namespace Kux::standins;

extern "C" int32_t QwtmStartUp(void* lookup) {
  Record("QwtmStartUp" + std::string("(" + Pointer(lookup) + ")"));
  return int32_t(Answer("QwtmStartUp", 1));
}

extern "C" int32_t QwtmShutDown() {
  Record("QwtmShutDown()");
  return int32_t(Answer("QwtmShutDown", 1));
}
