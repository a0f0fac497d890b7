// Reading and writing the keyed values of queue-file records (items, groups
// and the watch folders kept beside them).
#pragma once

#include <cstdint>
#include <string_view>

#include "BE/Serialization.h"
#include "QDR/ImmutableString.h"

namespace QVTBatch::queuefile {

inline BE::Key K(std::string_view name) { return QDR::ImmutableString::CreateDynamic(name); }

template <class T>
QDR::Result WriteV(BE::DataWriter& writer, std::string_view key, const T& value)
{
    return writer.WriteValue(K(key), BE::SerializeableValue<T>(value));
}

// Reads the key into `field`, which keeps its value when the key is absent.
template <class T>
void ReadV(BE::DataReader& reader, std::string_view key, T& field)
{
    BE::SerializeableValue<T> value(field);
    reader.ReadValue(K(key), value);
    field = value;
}

// A 32-bit code written signed and taken back unsigned with the same bits;
// a file that stored it unsigned reads as well.
inline uint32_t ReadCode(BE::DataReader& reader, std::string_view key)
{
    try {
        int32_t value = 0;
        ReadV(reader, key, value);
        return uint32_t(value);
    } catch (const BE::exSerializeableTypeMismatch&) {
        uint32_t value = 0;
        ReadV(reader, key, value);
        return value;
    }
}

} // namespace QVTBatch::queuefile
