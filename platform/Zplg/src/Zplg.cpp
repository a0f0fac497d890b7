#include "Zplg/Zplg.h"

#include "Kux/Kux.h"
#include "kuxglue/KuxGlue.h"

#include <map>
#include <mutex>
#include <string>

using namespace Kux_T_NMT;

namespace {

// A procedure without behaviour here answers the broker error of component
// "Zplg" naming the method.
void* ZplgNotSupported(const char* method) {
  const std::string text = std::string("not supported: ") + method;
  return KuxBrokerNewErrorWithID(text.c_str(), "Zplg", 2);
}

struct PortState {
  std::vector<std::string> calls;
};

std::mutex gLock;
std::map<void*, PortState*> gPorts;  // container -> its state
bool gStarted = false;

void* ZplgPortCall(void* self, int index);

}  // namespace

#include "ZplgDefaults.inc"

namespace {

void* ZplgPortCall(void* self, int index) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gPorts.find(self);
  if (it == gPorts.end()) return ZplgNotSupported(kPortVTabEntries[index].method);
  it->second->calls.emplace_back(kPortVTabEntries[index].method);
  return nullptr;
}

void DeletePort(void* instance) {
  auto* state = static_cast<PortState*>(instance);
  std::lock_guard<std::mutex> lock(gLock);
  for (auto it = gPorts.begin(); it != gPorts.end(); ++it)
    if (it->second == state) {
      gPorts.erase(it);
      break;
    }
  delete state;
}

}  // namespace

namespace Zplg {

int32_t Start(LookupProc lookup) {
  if (gStarted) return 1;
  if (!lookup || KuxServicesInit(lookup) != 1) return 0;
  for (const auto& e : kZplgDefaults)
    if (KuxRegisterProcAddress(e.iface, e.method, e.proc, reinterpret_cast<KuxProc>(e.procedure)) != 1) return 0;
  for (int32_t i = 0; i < PortVTab::kCount; ++i)
    if (KuxRegisterProcAddress(kPortInterface, kPortVTabEntries[i].method, kPortVTabEntries[i].proc,
                               reinterpret_cast<KuxProc>(kZplgPortProcs[i])) != 1)
      return 0;
  gStarted = true;
  return 1;
}

void Stop() {
  if (!gStarted) return;
  const char* last = nullptr;
  for (const auto& e : kZplgDefaults)
    if (e.iface != last) {
      KuxUnregisterInterface(e.iface);
      last = e.iface;
    }
  KuxUnregisterInterface(kPortInterface);
  KuxServicesTerminate();
  gStarted = false;
}

}  // namespace Zplg

namespace Zplg::testing {

void* NewPort() {
  auto* state = new PortState;
  KuxContainer c = nullptr;
  try {
    c = KuxNewFullContainer(state, "ZplgPort", kPortInterface, &DeletePort);
  } catch (...) {
    c = nullptr;
  }
  if (!c) {
    delete state;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(gLock);
  gPorts[c] = state;
  return c;
}

std::vector<std::string> PortCalls(void* port) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gPorts.find(port);
  if (it == gPorts.end()) return {};
  return std::exchange(it->second->calls, {});
}

}  // namespace Zplg::testing
