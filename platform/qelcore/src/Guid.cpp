#include "qelcore/Guid.h"

#include <cstdio>
#include <random>

namespace zereviz::utility {

Guid Guid::CreateUnique()
{
    static thread_local std::mt19937_64 gen{std::random_device{}()};
    uint64_t a = gen(), b = gen();
    Guid g;
    g.data1 = uint32_t(a >> 32);
    g.data2 = uint16_t(a >> 16);
    g.data3 = uint16_t((a & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i)
        g.data4[i] = uint8_t(b >> (8 * i));
    g.data4[0] = uint8_t((g.data4[0] & 0x3F) | 0x80);
    return g;
}

std::optional<Guid> Guid::Parse(std::string_view s)
{
    if (s.size() == 38 && s.front() == '{' && s.back() == '}')
        s = s.substr(1, 36);
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        return std::nullopt;
    uint8_t bytes[16] = {};
    int n = 0;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '-') {
            ++i;
            continue;
        }
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        int hi = hex(s[i]), lo = hex(s[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[n++] = uint8_t(hi * 16 + lo);
        i += 2;
    }
    Guid g;
    g.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    g.data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    g.data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        g.data4[i] = bytes[8 + i];
    return g;
}

std::optional<Guid> Guid::Parse(std::u16string_view text)
{
    std::string narrow;
    for (char16_t c : text) {
        if (c > 0x7F)
            return std::nullopt;
        narrow += char(c);
    }
    return Parse(std::string_view(narrow));
}

std::string Guid::AsStdString() const
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", data1, data2, data3, data4[0],
                  data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return buf;
}

UTF16String Guid::AsString() const { return AsciiToUTF16(AsStdString()); }

} // namespace zereviz::utility
