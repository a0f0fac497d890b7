// The process-wide class factory: classes register a creator under their
// class ID, constant name and class name, with the categories they belong
// to; callers create by class ID and query the interface they need.
#pragma once

#include <vector>

#include "QDR/InterfaceRef.h"
#include "QDR/QDRUnknown.h"

namespace QDR {

using ClassCreator = void (*)(InterfaceRef<QDRUnknown>& out);
using ClassCategoriesFunc = void (*)(std::vector<GUID>& out);

inline constexpr Result kResultClassAlreadyRegistered = int32_t(0xA00A0002);
inline constexpr Result kResultClassNotRegistered = int32_t(0xA00A0003);
inline constexpr Result kResultInvalidArgument = int32_t(0x80070057);

struct ClassFactory {
    // kSuccess, kResultInvalidArgument (null creator or null class ID), or
    // kResultClassAlreadyRegistered (the first registration stays).
    static Result RegisterQDRClass(const CLSID& classID, const char* constantName, const char* className,
                                   ClassCreator creator, ClassCategoriesFunc categories);
    // kSuccess or kResultClassNotRegistered.
    static Result UnregisterQDRClass(const CLSID& classID);
};

// The default categories function that classes register with: it adds no
// category, so the class belongs to the default category only.
void QDRGetClassCategories(std::vector<GUID>& out);

// A new instance, or an empty reference for an unknown class or a creator
// that produced nothing; an exception from the creator propagates.
InterfaceRef<QDRUnknown> CreateClassInstanceRef(const CLSID& classID);

// A new instance queried for T; empty when the class is unknown or has no T.
template <class T>
InterfaceRef<T> CreateClassInstanceRef(const CLSID& classID)
{
    InterfaceRef<QDRUnknown> object = CreateClassInstanceRef(classID);
    return QueryInterfaceRef<T>(object.Get_NoThrow());
}

} // namespace QDR
