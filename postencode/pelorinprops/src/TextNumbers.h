// Numbers in saved texts, read and written the way a standard wide stream
// does: no padding and a leading minus only on output; on input leading
// white space is skipped, an optional sign ("+" too) is taken, and reading
// stops at the first character that cannot continue the number. A value
// outside the target's range is a failure.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

#include "pelorinprops/Types.h"
#include "qvtfoundation/StringUtils.h"

namespace Pelorin::TextNumbers {

inline bool IsSpace(VUnicode c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

inline bool IsDigit(VUnicode c) { return c >= u'0' && c <= u'9'; }

// A decimal integer within [minimum, maximum]; false (and `*out` as it was)
// for no digits or a value outside the range.
inline bool ReadInteger(const VUnicode* text, VInt64 minimum, VInt64 maximum, VInt64* out)
{
    if (!text)
        return false;
    while (IsSpace(*text))
        ++text;
    bool negative = false;
    if (*text == u'+' || *text == u'-')
        negative = *text++ == u'-';
    if (!IsDigit(*text))
        return false;
    // The magnitude is kept up to one past the largest 64-bit value, so
    // the most negative value is still read.
    constexpr std::uint64_t kLimit = std::uint64_t(INT64_MAX) + 1;
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (; IsDigit(*text); ++text) {
        auto digit = static_cast<std::uint64_t>(*text - u'0');
        if (overflow || magnitude > (kLimit - digit) / 10) {
            overflow = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (overflow || (!negative && magnitude > std::uint64_t(INT64_MAX)))
        return false;
    VInt64 value = negative ? static_cast<VInt64>(0 - magnitude) : static_cast<VInt64>(magnitude);
    if (value < minimum || value > maximum)
        return false;
    *out = value;
    return true;
}

// A decimal floating-point number: digits with an optional fraction and an
// optional exponent. No "inf", "nan" or hexadecimal form; an exponent mark
// without digits, or a value beyond the double range, is a failure.
inline bool ReadDouble(const VUnicode* text, double* out)
{
    if (!text)
        return false;
    while (IsSpace(*text))
        ++text;
    std::string ascii;
    if (*text == u'+' || *text == u'-') {
        if (*text == u'-')
            ascii += '-';
        ++text;
    }
    bool digits = false;
    for (; IsDigit(*text); ++text, digits = true)
        ascii += static_cast<char>(*text);
    if (*text == u'.') {
        ascii += '.';
        for (++text; IsDigit(*text); ++text, digits = true)
            ascii += static_cast<char>(*text);
    }
    if (!digits)
        return false;
    if (*text == u'e' || *text == u'E') {
        ascii += 'e';
        ++text;
        if (*text == u'+' || *text == u'-')
            ascii += static_cast<char>(*text++);
        if (!IsDigit(*text))
            return false;
        for (; IsDigit(*text); ++text)
            ascii += static_cast<char>(*text);
    }
    double value = 0.0;
    auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size())
        return false;
    *out = value;
    return true;
}

inline VWString Widen(const std::string& ascii) { return VWString(ascii.begin(), ascii.end()); }

inline VWString FormatSigned(VInt64 value) { return Widen(std::to_string(value)); }

inline VWString FormatUnsigned(std::uint64_t value) { return Widen(std::to_string(value)); }

// Fixed notation with `digits` after the point, rounded as printf("%.*f")
// rounds; no exponent, every integer digit written.
inline VWString FormatFixed(double value, VUInt32 digits)
{
    // A double's exact expansion ends within 1074 places after the point:
    // further places are zeros.
    constexpr VUInt32 kExact = 1100;
    VUInt32 exact = digits < kExact ? digits : kExact;
    std::string text(330 + exact, '\0');
    auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, static_cast<int>(exact));
    if (error != std::errc())
        return VWString();
    text.resize(static_cast<std::size_t>(end - text.data()));
    if (digits > exact && text.find('.') != std::string::npos)
        text.append(digits - exact, '0');
    return Widen(text);
}

// The saved-text exchange: `*length` units without the terminator; the
// text and its terminator into `buffer` when one is given.
inline void HandOut(const VWString& text, VUnicode* buffer, VUInt32* length)
{
    *length = static_cast<VUInt32>(text.size());
    if (buffer)
        StringUtils::VWCopy(buffer, text.c_str());
}

} // namespace Pelorin::TextNumbers
