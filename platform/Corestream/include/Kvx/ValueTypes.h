// The value type codes shared by parameter values, keyframes and the
// Backend's serialisable values, and the text forms those values take.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <string>
#include <type_traits>

#include "qelcore/Guid.h"
#include "qelcore/String.h"

namespace Kvx {

using ValueTypeCode = int32_t;
inline constexpr ValueTypeCode kValueType_Char = 1;
inline constexpr ValueTypeCode kValueType_UChar = 2;
inline constexpr ValueTypeCode kValueType_Short = 3;
inline constexpr ValueTypeCode kValueType_UShort = 4;
inline constexpr ValueTypeCode kValueType_Int = 5;
inline constexpr ValueTypeCode kValueType_UInt = 6;
inline constexpr ValueTypeCode kValueType_Int64 = 7;
inline constexpr ValueTypeCode kValueType_UInt64 = 8;
inline constexpr ValueTypeCode kValueType_Float = 9;
inline constexpr ValueTypeCode kValueType_Double = 10;
inline constexpr ValueTypeCode kValueType_String = 11;
inline constexpr ValueTypeCode kValueType_Bool = 12;
inline constexpr ValueTypeCode kValueType_Guid = 13;
inline constexpr ValueTypeCode kValueType_Arbitrary = 14;
inline constexpr ValueTypeCode kValueType_Point = 15;

// Digits after the point in the text of floating-point values.
inline constexpr int kFloatTextPrecision = 24;

// A point type: any type with integral members x and y.
template <class P>
concept PointLike = requires(P p)
{
    requires std::is_integral_v<std::remove_cvref_t<decltype(p.x)>>;
    requires std::is_integral_v<std::remove_cvref_t<decltype(p.y)>>;
};

// How a C++ type maps to a value type code and to and from text. The texts
// are: bool "true" / "false"; integers in decimal; floating point as "%.*f"
// with 24 digits; strings as themselves; GUIDs in their braceless form; a
// point as x, the delimiter and y.
template <class T, class = void>
struct ValueTraits; // not defined: the type has no value type code

namespace detail {
zereviz::UTF16String IntegerText(int64_t v);
zereviz::UTF16String UnsignedText(uint64_t v);
zereviz::UTF16String DoubleText(double v);
// Whole text must be a decimal number in range; no spaces.
bool ParseInteger(std::u16string_view text, int64_t lo, int64_t hi, int64_t& out);
bool ParseUnsigned(std::u16string_view text, uint64_t hi, uint64_t& out);
bool ParseDouble(std::u16string_view text, double& out);
bool ParseBool(std::u16string_view text, bool& out);
// "x<delimiter>y", each a signed 32-bit decimal.
bool ParsePoint(std::u16string_view text, std::u16string_view delimiter, int32_t& x, int32_t& y);
} // namespace detail

// The delimiter between the two coordinates of a point's text.
inline constexpr std::u16string_view kPointDelimiter = u":";

template <class T, ValueTypeCode Code>
struct SignedTraits {
    static constexpr ValueTypeCode kCode = Code;
    static zereviz::UTF16String ToText(T v) { return detail::IntegerText(v); }
    static bool FromText(std::u16string_view t, T& out)
    {
        int64_t v;
        if (!detail::ParseInteger(t, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v))
            return false;
        out = T(v);
        return true;
    }
};
template <class T, ValueTypeCode Code>
struct UnsignedTraits {
    static constexpr ValueTypeCode kCode = Code;
    static zereviz::UTF16String ToText(T v) { return detail::UnsignedText(v); }
    static bool FromText(std::u16string_view t, T& out)
    {
        uint64_t v;
        if (!detail::ParseUnsigned(t, std::numeric_limits<T>::max(), v))
            return false;
        out = T(v);
        return true;
    }
};

template <>
struct ValueTraits<signed char> : SignedTraits<signed char, kValueType_Char> {
};
template <>
struct ValueTraits<char> : SignedTraits<char, kValueType_Char> {
};
template <>
struct ValueTraits<unsigned char> : UnsignedTraits<unsigned char, kValueType_UChar> {
};
template <>
struct ValueTraits<int16_t> : SignedTraits<int16_t, kValueType_Short> {
};
template <>
struct ValueTraits<uint16_t> : UnsignedTraits<uint16_t, kValueType_UShort> {
};
template <>
struct ValueTraits<int32_t> : SignedTraits<int32_t, kValueType_Int> {
};
template <>
struct ValueTraits<uint32_t> : UnsignedTraits<uint32_t, kValueType_UInt> {
};
template <>
struct ValueTraits<int64_t> : SignedTraits<int64_t, kValueType_Int64> {
};
template <>
struct ValueTraits<uint64_t> : UnsignedTraits<uint64_t, kValueType_UInt64> {
};
// long long is a distinct type from int64_t (long) on this platform.
template <>
struct ValueTraits<long long> : SignedTraits<long long, kValueType_Int64> {
};
template <>
struct ValueTraits<unsigned long long> : UnsignedTraits<unsigned long long, kValueType_UInt64> {
};

template <>
struct ValueTraits<bool> {
    static constexpr ValueTypeCode kCode = kValueType_Bool;
    static zereviz::UTF16String ToText(bool v) { return v ? u"true" : u"false"; }
    static bool FromText(std::u16string_view t, bool& out) { return detail::ParseBool(t, out); }
};
template <>
struct ValueTraits<double> {
    static constexpr ValueTypeCode kCode = kValueType_Double;
    static zereviz::UTF16String ToText(double v) { return detail::DoubleText(v); }
    static bool FromText(std::u16string_view t, double& out) { return detail::ParseDouble(t, out); }
};
template <>
struct ValueTraits<float> {
    static constexpr ValueTypeCode kCode = kValueType_Float;
    static zereviz::UTF16String ToText(float v) { return detail::DoubleText(v); }
    static bool FromText(std::u16string_view t, float& out)
    {
        double d;
        if (!detail::ParseDouble(t, d))
            return false;
        out = float(d);
        return true;
    }
};
template <>
struct ValueTraits<zereviz::UTF16String> {
    static constexpr ValueTypeCode kCode = kValueType_String;
    static zereviz::UTF16String ToText(const zereviz::UTF16String& v) { return v; }
    static bool FromText(std::u16string_view t, zereviz::UTF16String& out)
    {
        out.assign(t);
        return true;
    }
};
template <>
struct ValueTraits<zereviz::utility::Guid> {
    static constexpr ValueTypeCode kCode = kValueType_Guid;
    static zereviz::UTF16String ToText(const zereviz::utility::Guid& v) { return v.AsString(); }
    static bool FromText(std::u16string_view t, zereviz::utility::Guid& out)
    {
        auto g = zereviz::utility::Guid::Parse(t);
        if (!g)
            return false;
        out = *g;
        return true;
    }
};
template <PointLike P>
struct ValueTraits<P, void> {
    static constexpr ValueTypeCode kCode = kValueType_Point;
    static zereviz::UTF16String ToText(const P& v)
    {
        return detail::IntegerText(v.x) + zereviz::UTF16String(kPointDelimiter) + detail::IntegerText(v.y);
    }
    static bool FromText(std::u16string_view t, P& out)
    {
        int32_t x, y;
        if (!detail::ParsePoint(t, kPointDelimiter, x, y))
            return false;
        out.x = x;
        out.y = y;
        return true;
    }
};

template <class T>
concept HasValueTraits = requires
{
    ValueTraits<T>::kCode;
};

} // namespace Kvx
