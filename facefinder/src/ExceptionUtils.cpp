#include "ExceptionUtils.h"

#include <cstdio>
#include <ios>
#include <new>

namespace FaceFinder {
namespace ExceptionUtils {

ErrorHook errorHook = nullptr;

void reportException(unsigned imageId, const char* place, bool passThrough)
{
    int kind = 5;
    try {
        throw;
    } catch (const PassThroughException&) {
        if (passThrough)
            throw;
        return;
    } catch (const std::bad_alloc&) {
        kind = 4;
    } catch (const std::ios_base::failure&) {
        kind = 3;
    } catch (...) {
        kind = 5;
    }
    if (errorHook) {
        bool goOn = errorHook(imageId, place, kind);
        if (!goOn && passThrough)
            throw PassThroughException();
    }
}

void reportCheckFailure()
{
    std::fputs("Error! Press space to continue...\n", stderr);
    std::fflush(stderr);
}

} // namespace ExceptionUtils
} // namespace FaceFinder
