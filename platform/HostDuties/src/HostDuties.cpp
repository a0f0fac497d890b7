/*
 * Keeps a locked count of starts: the services count as initialized while it is above zero, and
 * surplus stops leave it there.
 */
#include "HostDuties/HostDuties.h"

#include <mutex>

namespace HostDuties {

namespace {
std::mutex sLock;
int sCount = 0;
} // namespace

void Initialize()
{
    std::lock_guard g(sLock);
    ++sCount;
}

void Terminate()
{
    std::lock_guard g(sLock);
    if (sCount > 0)
        --sCount;
}

bool IsInitialized()
{
    std::lock_guard g(sLock);
    return sCount > 0;
}

} // namespace HostDuties
