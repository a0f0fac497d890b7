// The fixed-width types shared by the foundation of the plug-in property API
// and every library built on it. The API's "unsigned long" is 32 bits wide
// on every platform, so it is spelled VUInt32 here and never `unsigned long`
// (64 bits on this platform).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Pelorin {

using VUInt32 = std::uint32_t;
using VInt32 = std::int32_t;
using VInt64 = std::int64_t;
// One UTF-16 code unit.
using VUnicode = char16_t;
// Every operation that reports an outcome answers one of these.
using VResult = VUInt32;

// A 16-byte identifier in the usual GUID layout, little-endian fields.
struct _VGUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
static_assert(sizeof(_VGUID) == 16);
static_assert(offsetof(_VGUID, Data1) == 0 && offsetof(_VGUID, Data2) == 4 && offsetof(_VGUID, Data3) == 6 &&
              offsetof(_VGUID, Data4) == 8);

bool operator==(const _VGUID& a, const _VGUID& b);
// Byte order over all 16 bytes, so IDs can key ordered containers.
bool operator<(const _VGUID& a, const _VGUID& b);

// The result codes the foundation answers (a subset of the API's table).
inline constexpr VResult kVSuccess = 0;
inline constexpr VResult kVErrNullPointer = 0xC0080001;     // a required pointer is null
inline constexpr VResult kVErrInvalidArgument = 0xC0080003; // text that cannot be converted
inline constexpr VResult kVErrFileOpen = 0xC00C0001;
inline constexpr VResult kVErrFileRead = 0xC00C0002;
inline constexpr VResult kVErrFileWrite = 0xC00C0003;
inline constexpr VResult kVErrFileGetSize = 0xC00C0004;
inline constexpr VResult kVErrFileMiscRead = 0xC00C0006;  // positioning while reading
inline constexpr VResult kVErrFileMiscWrite = 0xC00C0007; // positioning while writing
inline constexpr VResult kVErrFileClose = 0xC00C0008;
inline constexpr VResult kVErrFilePathNotFound = 0xC00C0009;
inline constexpr VResult kVErrFileAccessDenied = 0xC00C000C;

} // namespace Pelorin
