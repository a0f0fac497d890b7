#include "pelorinprops/PelorinProps.h"

namespace Pelorin {

namespace {
// The host's memory service, kept for the host; the library allocates from
// the ordinary heap. The host starts the library under its engine's lock.
void* gMemoryService = nullptr;
constexpr const char* kMemoryServiceName = "Pelq Memory Service";
} // namespace

VResult InitializeQVTProperties(IVServicesManager* services)
{
    if (gMemoryService || !services)
        return kVOK;
    return services->AcquireService(kMemoryServiceName, 0, &gMemoryService);
}

VResult TerminateQVTProperties(IVServicesManager* services)
{
    if (!gMemoryService || !services)
        return kVOK;
    VResult r = services->ReleaseService(kMemoryServiceName, 0, &gMemoryService);
    // The manager clears the pointer; a manager that does not must not
    // leave a released service behind.
    gMemoryService = nullptr;
    return r;
}

} // namespace Pelorin
