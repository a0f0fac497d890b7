// The graphics framework's component initialiser, as the layered-image
// library's host starts it.
#pragma once

namespace tessaly {
// Finds a component by name; this framework has none, so it finds nothing.
using ComponentLookup = void* (*)(const char* name);
} // namespace tessaly

// The component lookup, or nullptr when the components cannot be started
// (QVT_TESSALY_UNAVAILABLE set and not empty).
tessaly::ComponentLookup InitTessalyComponents();
void TerminateTessalyComponents();
