// The glue's static state, shared by its own sources only.
#pragma once

#include "kuxglue/KuxCore.h"

namespace KUX_NS {

using KuxRegisterProcAddressProc = int32_t (*)(const char*, const char*, const char*, void*);
using KuxReportErrorProc = void (*)(const char*);
using KuxUnregisterInterfaceProc = int32_t (*)(const char*);
using KuxGetUnregisterCountAddrProc = uint32_t* (*)();
using KuxIsMultiThreadedProc = int32_t (*)();

struct KuxServicesRecord {
  KuxLookupProc lookup;
  KuxRegisterProcAddressProc registerProc;
  KuxReportErrorProc reportError;
  KuxUnregisterInterfaceProc unregisterInterface;
  KuxGetUnregisterCountAddrProc getUnregisterCountAddr;
  KuxIsMultiThreadedProc isMultiThreaded;
  const uint32_t* counter;
  bool throwOnMissing;
  int32_t primaryOffset;
  int32_t marker;
  KuxErrorRef generalError;
  KuxErrorRef outOfMemoryError;
};

extern constinit KuxServicesRecord gKux;

extern constinit KuxStringProcs gKuxStringProcs;
extern constinit KuxErrorProcs gKuxErrorProcs;
extern constinit KuxMemoryProcs gKuxMemoryProcs;
extern constinit KuxSharedBuffProcs gKuxSharedBuffProcs;
extern constinit KuxCacheProcs gKuxCacheProcs;
extern constinit KuxContainerProcs gKuxContainerProcs;
extern constinit uint32_t gKuxStringBoundAt, gKuxErrorBoundAt, gKuxMemoryBoundAt, gKuxSharedBuffBoundAt,
    gKuxCacheBoundAt, gKuxContainerBoundAt;

// The lists of the three stream levels.
KuxVTabListGeneric& KuxSimpleStreamList();
KuxVTabListGeneric& KuxRewindableStreamList();
KuxVTabListGeneric& KuxPositionableStreamList();

inline uint32_t KuxCounterNow() { return gKux.counter ? *gKux.counter : 0; }

}  // namespace KUX_NS
