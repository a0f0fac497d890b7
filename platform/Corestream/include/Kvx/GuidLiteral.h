// Compile-time GUIDs from their usual text, so the catalogues can list IDs
// exactly as they are written elsewhere.
#pragma once

#include <cstddef>

#include "QDR/QDRUnknown.h"

namespace Kvx::detail {

// Being consteval, it runs only in the compiler, so reaching the throw is a compile error and not
// a run-time exception.
consteval unsigned HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return unsigned(c - '0');
    if (c >= 'a' && c <= 'f')
        return unsigned(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return unsigned(c - 'A' + 10);
    throw "not a hexadecimal digit";
}

consteval unsigned long long HexField(const char* s, size_t from, size_t count)
{
    unsigned long long v = 0;
    // Each digit moves the earlier ones up four bits: "FE9D" goes through 0xF, 0xFE and 0xFE9 to
    // 0xFE9D.
    for (size_t i = 0; i < count; ++i)
        v = v << 4 | HexDigit(s[from + i]);
    return v;
}

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", either case.
template <size_t N>
consteval QDR::GUID MakeGuid(const char (&s)[N])
{
    // N counts the terminating null as well, hence 37 for 36 characters.
    static_assert(N == 37, "a GUID text has 36 characters");
    if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        throw "malformed GUID text";
    QDR::GUID g;
    g.data1 = uint32_t(HexField(s, 0, 8));
    g.data2 = uint16_t(HexField(s, 9, 4));
    g.data3 = uint16_t(HexField(s, 14, 4));
    g.data4[0] = uint8_t(HexField(s, 19, 2));
    g.data4[1] = uint8_t(HexField(s, 21, 2));
    // The last group starts at 24, so the final pass reads characters 34 and 35.
    for (size_t i = 0; i < 6; ++i)
        g.data4[2 + i] = uint8_t(HexField(s, 24 + 2 * i, 2));
    return g;
}

} // namespace Kvx::detail
