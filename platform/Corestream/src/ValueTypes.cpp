/*
 * Turns numbers into UTF-16 text and parses numbers, booleans and points back from it. The number
 * parsers narrow the text to ASCII, run std::from_chars and insist that it consumed everything, so
 * blanks, a leading plus or trailing characters are refused. Out parameters are written only on
 * success, so a caller's value survives bad text.
 */
#include "Kvx/ValueTypes.h"

#include <charconv>
#include <cmath>
#include <string>

namespace Kvx::detail {
namespace {

// The text as ASCII, or false when it holds anything else.
bool ToAscii(std::u16string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (char16_t c : text) {
        // The cast below keeps only the low byte: without this test U+0131 would pass as '1'
        // (0x31).
        if (c == 0 || c > 0x7F)
            return false;
        out += char(c);
    }
    return true;
}

} // namespace

zereviz::UTF16String IntegerText(int64_t v) { return zereviz::utility::NumberToString(v); }

zereviz::UTF16String UnsignedText(uint64_t v) { return zereviz::utility::NumberToString(v); }

zereviz::UTF16String DoubleText(double v)
{
    if (std::isnan(v))
        return u"nan";
    if (std::isinf(v))
        return v < 0 ? u"-inf" : u"inf";
    // The largest double has 309 digits before the point; sign, point and 24 decimals make 335
    // characters, so r.ec needs no check.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, kFloatTextPrecision);
    return zereviz::utility::AsciiToUTF16(std::string_view(buf, size_t(r.ptr - buf)));
}

bool ParseInteger(std::u16string_view text, int64_t lo, int64_t hi, int64_t& out)
{
    std::string s;
    if (!ToAscii(text, s) || s.empty())
        return false;
    int64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

bool ParseUnsigned(std::u16string_view text, uint64_t hi, uint64_t& out)
{
    std::string s;
    if (!ToAscii(text, s) || s.empty() || s[0] == '-')
        return false;
    uint64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v > hi)
        return false;
    out = v;
    return true;
}

bool ParseDouble(std::u16string_view text, double& out)
{
    std::string s;
    if (!ToAscii(text, s) || s.empty())
        return false;
    double v = 0;
    // from_chars also reads "nan", "inf" and "-inf", so DoubleText's special texts parse back;
    // 1e999 is out of range and fails.
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return false;
    out = v;
    return true;
}

bool ParseBool(std::u16string_view text, bool& out)
{
    if (text == u"true") {
        out = true;
        return true;
    }
    if (text == u"false") {
        out = false;
        return true;
    }
    return false;
}

bool ParsePoint(std::u16string_view text, std::u16string_view delimiter, int32_t& x, int32_t& y)
{
    const size_t at = text.find(delimiter);
    if (at == std::u16string_view::npos || delimiter.empty())
        return false;
    // Both halves are parsed into locals first, so "3:" fails without having changed x.
    int64_t a, b;
    if (!ParseInteger(text.substr(0, at), INT32_MIN, INT32_MAX, a) ||
        !ParseInteger(text.substr(at + delimiter.size()), INT32_MIN, INT32_MAX, b))
        return false;
    x = int32_t(a);
    y = int32_t(b);
    return true;
}

} // namespace Kvx::detail
