// The suites this host registers for KF effects, and the legacy utility
// slots it fills in the plug-in loader's piSuites record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/KFEffect.h"

namespace Zq {

// Registers every suite once, in order; 0 when all were registered (now or
// before), 1 when the registry refused one (the later ones stay
// unregistered and the next call starts again from the first).
int RegisterEffectSuites();
// Slots 4 and 5 of the piSuites utility table; nothing without the table.
int FillLegacyUtilitySlots();

// Tests only: the next registration starts from the first suite.
void ResetEffectSuitesForTest();
// The slot count of a suite this host registers (0 for another).
size_t GetEffectSuiteSlotCount(const char* name, int version);
size_t GetEffectSuiteRegistrationCount();

// The handle suite's bodies, also utility slots 20 to 23, 55 and 58.
PF_Handle KFNewHandle(uint64_t size);
void* KFLockHandle(PF_Handle h);
void KFUnlockHandle(PF_Handle h);
void KFDisposeHandle(PF_Handle h);
uint64_t KFGetHandleSize(PF_Handle h);
PF_Err KFResizeHandle(uint64_t size, PF_Handle* h);

} // namespace Zq
