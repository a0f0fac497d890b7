// The importer's newer broker tables: shared buffers bound at NewBuffer
// version 3, the buffer constructor over them, and the glue shutdown of a
// library that carries the glue. The font-engine dictionary, set and
// instance tables at their newer versions are generated with the others
// (`kuxglue/KuxTypewellTables.h`, `BindTypewell...Procs`).
#pragma once

#include "kuxglue/KuxCore.h"

namespace KUX_NS {

// Called with the caller's data when a version-3 buffer that owns it goes,
// and by the constructor when the buffer cannot be made.
using KuxDataReleaseProc = void (*)(void* data);

struct KuxSharedBuffV3Procs {
  KuxSharedBuffRef (*NewBuffer)(std::size_t size, void* data, KuxDataReleaseProc releaseData, int32_t a, int32_t b);
  void (*DeleteUnowned)(KuxSharedBuffRef buffer);
  KuxSharedBuffRef (*AddRef)(KuxSharedBuffRef buffer);
  void (*Release)(KuxSharedBuffRef buffer);
  void* (*GetBuffer)(KuxSharedBuffRef buffer);
  std::size_t (*GetSize)(KuxSharedBuffRef buffer);
};
extern const KuxProcEntry kKuxSharedBuffV3Entries[7];

// Binds the six entries, last first; false at the first unknown name (the
// slots above it are filled). The fatal flag is passed through unread.
bool BindKuxSharedBuffV3Procs(int32_t fatal);
// The table, re-bound when the broker's unregister count has moved; null
// when that binding fails.
KuxSharedBuffV3Procs* GetKuxSharedBuffV3Procs();
KuxSharedBuffV3Procs* KuxSharedBuffV3ProcsTable();

// A broker shared buffer through version 3 of NewBuffer; every caller passes
// the byte size and zeros (a buffer the broker allocates). A failed binding
// raises "Missing Interface" (component "Kux"), a null answer std::bad_alloc;
// on either failure a non-zero data with a release procedure is released
// first. In the build that does not throw both answer null.
KuxSharedBuffRef KuxNewSharedBufferV3(std::size_t size, void* data = nullptr, KuxDataReleaseProc releaseData = nullptr,
                                      int32_t a = 0, int32_t b = 0);

// The library's glue shutdown: nothing when no lookup procedure was ever set;
// otherwise the purge callback leaves the broker cache, each purge client
// purges, each lazy terminator terminates, both held errors are released and
// the lookup is cleared.
void KuxGlueShutdown();

}  // namespace KUX_NS
