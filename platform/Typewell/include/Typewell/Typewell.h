// The font-engine stand-in: a broker component over FreeType and fontconfig.
// Clients reach it only through the broker tables; this header gives the
// start-up and the few facts the world-ready services ask for directly.
#pragma once

#include "Typewell/TypewellCatalogue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Typewell {

using LookupProc = void* (*)(const char* iface, const char* method, const char* proc);

// Registers every font-engine interface with the running broker (idempotent).
// Answers false when the broker lacks "KuxRegisterProcAddress".
bool Start(LookupProc brokerLookup);

// Direct calls for the world-ready services (same objects as the broker's).
// The default dictionary of an engine script in a new system font set (one
// count for the caller, null when none).
void* DefaultFontForScript(int32_t engineScript);
// A dictionary's engine script, or -1 for a null or released one.
int32_t FontScript(void* dict);
// A dictionary's style name in 8 bits ("" for a bad one).
std::string FontStyleName(void* dict);
void AddRef(void* object);
void Release(void* object);

}  // namespace Typewell
