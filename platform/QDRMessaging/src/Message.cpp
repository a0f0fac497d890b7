#include "QDR/Message.h"

namespace QDR {

uint32_t HashMessageTypeNameToMessageID(std::string_view typeName) noexcept
{
    // 32-bit FNV-1a: stable across builds and libraries, so a sender and a
    // receiver compiled apart agree on the ID.
    uint32_t hash = 2166136261u;
    for (unsigned char c : typeName) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash == 0 ? 1 : hash;
}

} // namespace QDR
