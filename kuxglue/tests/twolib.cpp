// A test library carrying its own copy of the glue; built twice.
#include "Kux/Kux.h"
#include "kuxglue/KuxGlue.h"

#define TWOLIB_EXPORT extern "C" __attribute__((visibility("default")))

TWOLIB_EXPORT int32_t TwoLibInit(::KuxLookupProc lookup) { return KUX_NS::KuxServicesInit(lookup); }
TWOLIB_EXPORT int32_t TwoLibStarted() { return KUX_NS::KuxServicesStarted() ? 1 : 0; }
TWOLIB_EXPORT void TwoLibTerminate() { KUX_NS::KuxServicesTerminate(); }
