#include "TessalyInitializer/TessalyInitializer.h"

#include <cstdlib>

namespace {
void* lookupNothing(const char*) { return nullptr; }
} // namespace

tessaly::ComponentLookup InitTessalyComponents()
{
    const char* off = std::getenv("QVT_TESSALY_UNAVAILABLE");
    if (off && *off)
        return nullptr;
    return &lookupNothing;
}

void TerminateTessalyComponents() {}
