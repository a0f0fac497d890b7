// The factories' shared form: a null out pointer is refused; a failed
// construction leaves a null wrapper and, for kinds with an exception,
// throws it.
#pragma once

#include "tunedeck/QVTWindow.h"

namespace QVT::detail {

template <class Impl, class Interface, class... Args>
uint32_t CreateOrNull(Interface** out, Args&&... args)
{
    if (out == nullptr)
        return kResultNullArgument;
    try {
        *out = new Impl(std::forward<Args>(args)...);
    } catch (...) {
        *out = nullptr;
    }
    return 0;
}

template <class Impl, class Exception, class Interface, class... Args>
uint32_t CreateOrThrow(Interface** out, Args&&... args)
{
    if (out == nullptr)
        return kResultNullArgument;
    try {
        *out = new Impl(std::forward<Args>(args)...);
    } catch (...) {
        *out = nullptr;
        throw Exception();
    }
    return 0;
}

} // namespace QVT::detail
