// The component broker: a process-wide registry of named procedures that
// client libraries reach only through one lookup callback.
#pragma once

#include <cstdint>

extern "C" {

// (interface or component name, method name, procedure name) -> procedure.
typedef void* (*KuxLookupProc)(const char* iface, const char* method, const char* proc);

// The broker's lookup, also reachable by name.
void* KuxBrokerLookup(const char* iface, const char* method, const char* proc);

// An error reference with a chosen component and ID (other stand-ins report
// their own errors this way); one count for the caller.
void* KuxBrokerNewErrorWithID(const char* text, const char* component, int32_t id);
}

namespace Kux {

// Sets the broker up (once per process) and answers its lookup callback.
KuxLookupProc Start();

// The same lookup as a plain call.
void* Lookup(const char* iface, const char* method, const char* proc);

}  // namespace Kux
