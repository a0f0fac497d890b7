// A 16-byte GUID in the Windows field layout (32-bit, two 16-bit, 8 bytes),
// the identifier of classes, interfaces, documents and channels.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "qelcore/String.h"

namespace zereviz::utility {

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};

    constexpr Guid() = default;
    constexpr Guid(uint32_t d1, uint16_t d2, uint16_t d3, std::array<uint8_t, 8> d4)
        : data1(d1), data2(d2), data3(d3), data4(d4)
    {
    }

    // A version-4 GUID from the system's random source.
    static Guid CreateUnique();
    // Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces,
    // either case; anything else gives nothing.
    static std::optional<Guid> Parse(std::u16string_view text);
    static std::optional<Guid> Parse(std::string_view text);

    // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX": 36 upper-case characters, no braces.
    UTF16String AsString() const;
    std::string AsStdString() const;

    bool IsNull() const { return *this == Guid(); }

    friend constexpr bool operator==(const Guid&, const Guid&) = default;
    friend constexpr auto operator<=>(const Guid&, const Guid&) = default;
};
static_assert(sizeof(Guid) == 16);

} // namespace zereviz::utility

template <>
struct std::hash<zereviz::utility::Guid> {
    size_t operator()(const zereviz::utility::Guid& g) const noexcept
    {
        uint64_t a, b;
        std::memcpy(&a, &g, 8);
        std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
        return std::hash<uint64_t>()(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};
