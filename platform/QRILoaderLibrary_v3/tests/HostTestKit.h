// Test kit of the host stand-in: binding a module by name and calling an
// operation by its slot number, as an importer that knows only the numbers
// does. Shared by the stand-in's tests and the importer's.
#pragma once

#include "QRILoaderLibrary_v3/HostStandIn.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qritest {

template <typename T>
T* Bind(QRI::HostStandIn& host, const char* name, uint32_t version = 0x30000)
{
    void* out = nullptr;
    EXPECT_EQ(host.GetModule(name, version, &out), 0) << name;
    return static_cast<T*>(out);
}

// Itanium layout: the table pointer stands first in the object.
template <typename R, typename... A>
R CallSlot(void* object, int slot, A... args)
{
    using Fn = R (*)(void*, A...);
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Fn>(table[slot])(object, args...);
}

} // namespace qritest
