// Typed reads and writes through a Backend property map (the Backend's
// preferences, an object's map or a free-standing one): one preparing call
// before the reads of a use, one completion call after its writes.
#pragma once

#include <cstdint>
#include <vector>

#include "BE/Backend.h"
#include "QDR/InterfaceRef.h"

namespace QVT::foundation::PropertyMap {

// The Backend's preferences map; throws QDR::NullInterfaceException when
// the Backend is not started or offers none.
QDR::InterfaceRef<BE::IPropertyMap> GetBackendPreferences();
// The property map of any object; empty when it has none.
inline QDR::InterfaceRef<BE::IPropertyMap> GetPropertyMap(QDR::QDRUnknown* object)
{
    return QDR::QueryInterfaceRef<BE::IPropertyMap>(object);
}

// Prepares the map and reads the value; true and `value` set when the map
// holds a value of that key and type, `value` untouched otherwise.
template <class T>
bool ReadValue(BE::IPropertyMap& map, const BE::Key& key, T& value)
{
    map.PrepareForRead();
    BE::SerializeableValue<T> typed(value);
    if (!map.GetValue(key, typed))
        return false;
    value = typed.GetValue();
    return true;
}

// Writes the value and completes the write.
template <class T>
void WriteValue(BE::IPropertyMap& map, const BE::Key& key, const T& value)
{
    map.SetValue(key, BE::SerializeableValue<T>(value), true);
    map.CompleteWrite(false);
}

bool ReadData(BE::IPropertyMap& map, const BE::Key& key, std::vector<uint8_t>& bytes);
void WriteData(BE::IPropertyMap& map, const BE::Key& key, const std::vector<uint8_t>& bytes);

} // namespace QVT::foundation::PropertyMap
