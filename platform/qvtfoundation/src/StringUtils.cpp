#include "qvtfoundation/StringUtils.h"

#include <cstring>

#include "qelcore/Guid.h"
#include "qelcore/String.h"

namespace Pelorin {

bool operator==(const _VGUID& a, const _VGUID& b) { return std::memcmp(&a, &b, sizeof(_VGUID)) == 0; }

bool operator<(const _VGUID& a, const _VGUID& b) { return std::memcmp(&a, &b, sizeof(_VGUID)) < 0; }

namespace StringUtils {

VUInt32 VWLen(const VUnicode* text)
{
    if (!text)
        return 0;
    VUInt32 n = 0;
    while (text[n])
        ++n;
    return n;
}

VUnicode* VWCopy(VUnicode* target, const VUnicode* source)
{
    if (!target)
        return target;
    VUInt32 n = VWLen(source);
    if (n)
        std::memcpy(target, source, n * sizeof(VUnicode));
    target[n] = 0;
    return target;
}

bool VWIsEqual(const VUnicode* a, const VUnicode* b, VUInt32 /*flags*/)
{
    if (!a || !b)
        return a == b;
    for (;; ++a, ++b) {
        if (*a != *b)
            return false;
        if (*a == 0)
            return true;
    }
}

VResult VUTF8ToUTF16(const char* text, VWString& out)
{
    out.clear();
    if (!text)
        return kVErrNullPointer;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    VWString result;
    while (*p) {
        unsigned char b = *p;
        char32_t cp;
        int extra;
        if (b < 0x80) {
            cp = b;
            extra = 0;
        } else if (b >= 0xC2 && b <= 0xDF) {
            cp = b & 0x1F;
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            cp = b & 0x0F;
            extra = 2;
        } else if (b >= 0xF0 && b <= 0xF4) {
            cp = b & 0x07;
            extra = 3;
        } else {
            return kVErrInvalidArgument;
        }
        ++p;
        for (int i = 0; i < extra; ++i, ++p) {
            // A terminating zero here is caught too: it is not a continuation byte.
            if ((*p & 0xC0) != 0x80)
                return kVErrInvalidArgument;
            cp = (cp << 6) | (*p & 0x3F);
        }
        static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return kVErrInvalidArgument;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            result.push_back(static_cast<VUnicode>(0xD800 + (cp >> 10)));
            result.push_back(static_cast<VUnicode>(0xDC00 + (cp & 0x3FF)));
        } else {
            result.push_back(static_cast<VUnicode>(cp));
        }
    }
    out = std::move(result);
    return kVSuccess;
}

VResult VUTF16ToUTF8(const VUnicode* text, std::string& out)
{
    out.clear();
    if (!text)
        return kVErrNullPointer;
    std::string result;
    for (const VUnicode* p = text; *p; ++p) {
        char32_t cp = *p;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (p[1] < 0xDC00 || p[1] > 0xDFFF)
                return kVErrInvalidArgument;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return kVErrInvalidArgument;
        }
        if (cp < 0x80) {
            result.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            result.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            result.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            result.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            result.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    out = std::move(result);
    return kVSuccess;
}

VResult VAsciiToUTF16(const char* text, VWString& out)
{
    out.clear();
    if (!text)
        return kVErrNullPointer;
    out = zereviz::utility::AsciiToUTF16(text);
    return kVSuccess;
}

} // namespace StringUtils

VWString Encode(const VByteVector& bytes)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    VWString text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0xF]);
    }
    return text;
}

static int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

VByteVector Decode(const VWString& text)
{
    if (text.size() % 2 != 0)
        return {};
    VByteVector bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = HexValue(text[i]);
        int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return {};
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

VResult VGenerateGUID(_VGUID* out)
{
    if (!out)
        return kVErrNullPointer;
    zereviz::utility::Guid g = zereviz::utility::Guid::CreateUnique();
    out->Data1 = g.data1;
    out->Data2 = g.data2;
    out->Data3 = g.data3;
    std::memcpy(out->Data4, g.data4.data(), 8);
    return kVSuccess;
}

} // namespace Pelorin
