// The version-3 shared-buffer table, its constructor, the quiet by-name
// binding of the newer tables and the glue shutdown.
#include "kuxglue/KuxBinders.h"

#include "KuxState.h"

#include <cstring>

namespace KUX_NS {

// Binds a second shared-buffer table through the quiet KuxLookup and creates buffers with it.
// KuxNewSharedBufferV3 asks GetKuxSharedBuffV3Procs for the table, which binds gV3 again once the
// unregister counter has moved. Entry i fills slot i, so the order here must match the members of
// KuxSharedBuffV3Procs.
const KuxProcEntry kKuxSharedBuffV3Entries[7] = {{"NewBuffer", "KuxSharedBuffNewBufferV3Proc"},
                                                 {"DeleteUnowned", "KuxSharedBuffDelUnownedProc"},
                                                 {"AddRef", "KuxSharedBuffAddRefProc"},
                                                 {"Release", "KuxSharedBuffReleaseProc"},
                                                 {"GetBuffer", "KuxSharedBuffGetBufferProc"},
                                                 {"GetSize", "KuxSharedBuffGetSizeProc"},
                                                 {"", ""}};

namespace {
constinit KuxSharedBuffV3Procs gV3{};
constinit uint32_t gV3BoundAt = 0;
// Kept apart from the count, so that a counter of 0 does not pass for a bound table.
constinit bool gV3Bound = false;
}  // namespace

// The broker's lookup answers null for an unknown name; these binders stop
// there instead of raising, so their callers choose the error.
bool KuxBindProcTableByName(const KuxProcEntry* entries, int32_t count, const char* iface, void* table) {
  auto* slots = static_cast<unsigned char*>(table);
  // Slots fill from the last to the first. With count 6 and entry 2 missing, slots 5, 4 and 3 are
  // already written when false comes back.
  for (int32_t i = count - 1; i >= 0; --i) {
    void* found = KuxLookup(iface, entries[i].method, entries[i].proc);
    if (!found) return false;
    KuxProc p = reinterpret_cast<KuxProc>(found);
    std::memcpy(slots + std::size_t(i) * sizeof(KuxProc), &p, sizeof p);
  }
  return true;
}

bool BindKuxSharedBuffV3Procs(int32_t) {
  static_assert(sizeof(KuxSharedBuffV3Procs) == 6 * sizeof(KuxProc));
  return KuxBindProcTableByName(kKuxSharedBuffV3Entries, 6, "KuxSharedBuffInterface", &gV3);
}

KuxSharedBuffV3Procs* GetKuxSharedBuffV3Procs() {
  if (!gKux.counter) return nullptr;
  const uint32_t now = *gKux.counter;
  if (gV3Bound && gV3BoundAt == now) return &gV3;
  // A failed binding is tried again on the next call, even at the same count, because gV3Bound
  // stays false.
  gV3Bound = BindKuxSharedBuffV3Procs(0);
  gV3BoundAt = now;
  return gV3Bound ? &gV3 : nullptr;
}

KuxSharedBuffV3Procs* KuxSharedBuffV3ProcsTable() { return &gV3; }

KuxSharedBuffRef KuxNewSharedBufferV3(std::size_t size, void* data, KuxDataReleaseProc releaseData, int32_t a,
                                      int32_t b) {
  // Both failure paths hand data to releaseData before they raise, since the raise may leave by
  // exception.
  auto releaseCallersData = [&] {
    if (data && releaseData) releaseData(data);
  };
  KuxSharedBuffV3Procs* t = GetKuxSharedBuffV3Procs();
  if (!t) {
    releaseCallersData();
    ThrowMissingInterface();
    return nullptr;
  }
  KuxSharedBuffRef buffer = t->NewBuffer(size, data, releaseData, a, b);
  if (!buffer) {
    releaseCallersData();
    ThrowBadAlloc();
  }
  return buffer;
}

void KuxGlueShutdown() { KuxServicesTerminate(); }

}  // namespace KUX_NS
