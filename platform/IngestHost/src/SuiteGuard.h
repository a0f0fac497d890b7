// Suite functions are called by plug-ins: no exception may leave them.
#pragma once

#include <new>

#include "sdk/HostMediaSuites.h"

namespace IngestHost {

template <class F>
HostSuiteErr Guard(F&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kHostSuiteErrMemory;
    } catch (...) {
        return kHostSuiteErrBadParameter;
    }
}

} // namespace IngestHost
