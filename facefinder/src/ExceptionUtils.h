// Failure reports of a detection run and the console notice of internal
// consistency checks.
#pragma once

namespace FaceFinder {
namespace ExceptionUtils {

// Carries a stop up to the next place that ends it; not a std::exception.
struct PassThroughException {};

using ErrorHook = bool (*)(unsigned imageId, const char* place, int kind);
extern ErrorHook errorHook;

// Call only from inside a catch handler.
void reportException(unsigned imageId, const char* place, bool passThrough);
void reportCheckFailure();
inline void reportCheckFailureIf(bool failed)
{
    if (failed)
        reportCheckFailure();
}

} // namespace ExceptionUtils
} // namespace FaceFinder
