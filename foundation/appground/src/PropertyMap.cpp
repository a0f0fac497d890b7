/*
 * Fetches the Backend's property map, throwing instead of returning null, and moves raw bytes in
 * and out of it; a read is preceded by PrepareForRead and a write is followed by CompleteWrite.
 */
#include "appground/PropertyMap.h"

#include "QDR/Exceptions.h"

namespace QVT::foundation::PropertyMap {

QDR::InterfaceRef<BE::IPropertyMap> GetBackendPreferences()
{
    QDR::InterfaceRef<BE::IBackend> backend = BE::GetBackend();
    auto map = QDR::QueryInterfaceRef<BE::IPropertyMap>(backend);
    if (!map)
        throw QDR::NullInterfaceException();
    return map;
}

bool ReadData(BE::IPropertyMap& map, const BE::Key& key, std::vector<uint8_t>& bytes)
{
    map.PrepareForRead();
    return map.GetData(key, bytes);
}

void WriteData(BE::IPropertyMap& map, const BE::Key& key, const std::vector<uint8_t>& bytes)
{
    map.SetData(key, bytes.data(), bytes.size(), true);
    map.CompleteWrite(false);
}

} // namespace QVT::foundation::PropertyMap
