// ArtImportLink starts the component broker itself, unlike the libraries
// that receive the broker's lookup from their host.
#pragma once

#include <cstdint>

namespace ArtImportLink {

using BrokerLookup = void* (*)(const char* iface, const char* method, const char* proc);

// Raises the start counter, starts the broker (its start entry with every
// argument 0 but the counter) and the broker glue; the lookup, or null when
// either fails.
BrokerLookup KuxStartBroker();
// Stops the glue, resets its cached interface state, then stops the broker;
// the counter becomes the broker's answer.
void KuxStopBroker();
// The start counter (tests).
int32_t BrokerStartCount();

}  // namespace ArtImportLink
