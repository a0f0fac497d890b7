// Callback instance IDs: the integers the hosts hand plug-ins in place of
// pointers. The map holds weak references only, so an ID never keeps its
// object alive, and a late call-back gets nothing instead of a dangling
// pointer. All four functions may be called from any thread.
#pragma once

#include <cstdint>

#include "QDR/InterfaceRef.h"

namespace Zq {

// A new ID (never 0) for the object, or 0 for an empty reference; throws
// QDR::NullInterfaceException when the object is not weak-reference capable.
int CreateUniqueCallbackInstanceID(const QDR::InterfaceRef<QDR::QDRUnknown>& object);
// The object while it lives; empty for 0, unknown IDs and dead objects.
QDR::InterfaceRef<QDR::QDRUnknown> GetRefFromCallbackInstanceID(int id);
// Erases the entry and tells the media manager; unknown IDs are ignored.
void RemoveIDFromInstanceIDMap(int id);
// Erases every entry; the counter keeps its value.
void ClearCallbackInstanceIDMap();

namespace detail {
// For tests of the counter's wrap.
void SetCallbackInstanceIDCounter(int32_t value);
} // namespace detail

} // namespace Zq
