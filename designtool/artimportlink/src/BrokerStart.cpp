#include "BrokerStart.h"

#include "OutsideLibraries.h"
#include "kuxglue/KuxServices.h"

namespace ArtImportLink {

namespace {
int32_t gStartCount = 0;
using StartUpProc = void* (*)(int32_t, int32_t, int32_t, int32_t);
using ShutDownProc = int32_t (*)();
}  // namespace

BrokerLookup KuxStartBroker() {
  ++gStartCount;
  auto start = Entry<StartUpProc>(OutsideLibrary::Kux, "KuxBrokerStartUp");
  auto lookup = reinterpret_cast<BrokerLookup>(start(0, 0, 0, gStartCount));
  if (!lookup) return nullptr;
  return Kux_NT_NMT::KuxServicesInit(lookup) ? lookup : nullptr;
}

void KuxStopBroker() {
  Kux_NT_NMT::KuxServicesTerminate();
  Kux_NT_NMT::KuxServicesReset();
  auto stop = Entry<ShutDownProc>(OutsideLibrary::Kux, "KuxBrokerShutDown");
  gStartCount = stop();
}

int32_t BrokerStartCount() { return gStartCount; }

}  // namespace ArtImportLink
