// libFuzzer target: any bytes through ParseFromBuffer, and what parses
// through a serialise and a second parse.
#include <cstddef>
#include <cstdint>
#include <string>

#include "TollanXMP/TollanXMP.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    try {
        TXMPMeta<std::string> meta;
        meta.ParseFromBuffer(reinterpret_cast<const char*>(data), static_cast<XMP_StringLen>(size), 0);
        std::string packet;
        meta.SerializeToBuffer(&packet, 0, 0, "", "", 0);
        TXMPMeta<std::string> again;
        again.ParseFromBuffer(packet.data(), static_cast<XMP_StringLen>(packet.size()), 0);
        std::string second;
        again.SerializeToBuffer(&second, 0, 0, "", "", 0);
        if (second != packet)
            __builtin_trap(); // a packet must read back to the same object
    } catch (const XMP_Error&) {
    }
    return 0;
}
