/*
 * Converts text between UTF-8 and UTF-16, maps case, replaces and finds substrings, and formats
 * numbers as UTF-16. The conversions do not report errors: malformed input turns into U+FFFD, so a
 * caller can detect it by converting back and comparing, as PropList does for keys. Case mapping
 * works on single code units through fixed ranges, independent of the locale, and keeps the length
 * of the text. Numbers are formatted as ASCII first and then widened.
 */
#include "qelcore/String.h"

#include <algorithm>
#include <cstdio>

namespace zereviz::utility {

namespace {

// Expects a valid code point; the callers replace surrogates and values out of range first. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUTF8(UTF8String& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void AppendUTF16(UTF16String& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        // The 20 bits left after the subtraction are split between two surrogates: U+1F600 leaves
        // 0xF600, which gives D83D and DE00.
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

// Covers ASCII, Latin-1, Latin Extended-A, basic Greek and Cyrillic. Other units, surrogates
// included, come back unchanged.
char16_t LowerOf(char16_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
    // 0xD7 is the multiplication sign, which sits among the capital letters.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return char16_t(c + 32);
    if (c >= 0x100 && c <= 0x17F) {
        // These have no partner next to them in this block and would be mapped wrongly by the
        // parity rules below.
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c == 0x130 ? char16_t('i') : c;
        // Capitals are odd in these two ranges, so 0x139 becomes 0x13A. In the rest of the block
        // they are even, so 0x100 becomes 0x101.
        bool oddBlock = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddBlock)
            return (c & 1) ? char16_t(c + 1) : c;
        // The lower-case partner lies outside the block, in Latin-1. UpperOf has the reverse step.
        if (c == 0x178)
            return 0xFF;
        return (c & 1) ? c : char16_t(c + 1);
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        return char16_t(c + 32);
    if (c >= 0x410 && c <= 0x42F)
        return char16_t(c + 32);
    if (c >= 0x400 && c <= 0x40F)
        return char16_t(c + 80);
    return c;
}

// Mirrors LowerOf, but not every mapping can be undone: U+0130 lowers to i, which rises to a plain
// I.
char16_t UpperOf(char16_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? char16_t(c - 32) : c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return char16_t(c - 32);
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c == 0x131 ? char16_t('I') : c;
        bool oddBlock = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddBlock)
            return (c & 1) ? c : char16_t(c - 1);
        return (c & 1) ? char16_t(c - 1) : c;
    }
    // 0x3C2 is the final sigma; the capital 32 below it would be the unassigned 0x3A2, so it is
    // left alone.
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2)
        return char16_t(c - 32);
    if (c >= 0x430 && c <= 0x44F)
        return char16_t(c - 32);
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 80);
    return c;
}

template <class Fn>
UTF16String MapEach(std::u16string_view text, Fn fn)
{
    UTF16String out(text);
    for (auto& c : out)
        c = fn(c);
    return out;
}

} // namespace

UTF8String UTF16to8(std::u16string_view text)
{
    UTF8String out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                // Each half supplies ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200, which
                // is U+1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else {
                c = kReplacement;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUTF8(out, c);
    }
    return out;
}

// After a malformed sequence it writes one U+FFFD and moves on by a single byte, so decoding picks
// up again at the next valid lead byte.
UTF16String UTF8to16(std::string_view text)
{
    UTF16String out;
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        char32_t cp;
        size_t len;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            len = 4;
        } else {
            AppendUTF16(out, kReplacement);
            ++i;
            continue;
        }
        // The sequence is cut off by the end of the text. E2 82 at the end gives two replacements,
        // one for the lead byte and one for the stray continuation byte.
        if (i + len > n) {
            AppendUTF16(out, kReplacement);
            ++i;
            continue;
        }
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cb = static_cast<unsigned char>(text[i + k]);
            if ((cb & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cb & 0x3F);
        }
        // Smallest code point allowed for each length, indexed by len. It rejects overlong forms
        // such as C0 80, which decodes to 0 although two bytes must encode at least 0x80.
        static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            AppendUTF16(out, kReplacement);
            ++i;
            continue;
        }
        AppendUTF16(out, cp);
        i += len;
    }
    return out;
}

UTF16String AsciiToUTF16(std::string_view text)
{
    UTF16String out;
    out.reserve(text.size());
    // The cast through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, not
    // 0xFFE9.
    for (char c : text)
        out += char16_t(static_cast<unsigned char>(c));
    return out;
}

UTF16String ToLowerCase(std::u16string_view text) { return MapEach(text, LowerOf); }
UTF16String ToUpperCase(std::u16string_view text) { return MapEach(text, UpperOf); }
UTF16String FoldCase(std::u16string_view text) { return MapEach(text, LowerOf); }

// Replaces the first occurrence only and reports whether there was one.
bool ReplaceInString(UTF16String& text, std::u16string_view what, std::u16string_view with)
{
    if (what.empty())
        return false;
    size_t pos = text.find(what);
    if (pos == UTF16String::npos)
        return false;
    text.replace(pos, what.size(), with);
    return true;
}

size_t ReplaceAllStringInString(UTF16String& text, std::u16string_view what, std::u16string_view with)
{
    // An empty pattern matches at every position, so the loop below would never end.
    if (what.empty())
        return 0;
    size_t count = 0;
    size_t pos = 0;
    while ((pos = text.find(what, pos)) != UTF16String::npos) {
        text.replace(pos, what.size(), with);
        // Continues behind the inserted text, so a replacement containing the pattern is not
        // replaced again: a to aa turns aba into aabaa with a count of 2.
        pos += with.size();
        ++count;
    }
    return count;
}

// Folds ASCII letters only, unlike FoldCase. An empty search text is contained in everything, even
// in empty text.
bool ContainsIgnoringCase(std::u16string_view text, std::u16string_view what)
{
    auto fold = [](char16_t c) { return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c; };
    auto it = std::search(text.begin(), text.end(), what.begin(), what.end(),
                          [&](char16_t a, char16_t b) { return fold(a) == fold(b); });
    return what.empty() || it != text.end();
}

UTF16String NumberToString(int64_t value) { return AsciiToUTF16(std::to_string(value)); }
UTF16String NumberToString(uint64_t value) { return AsciiToUTF16(std::to_string(value)); }
UTF16String NumberToString(int32_t value) { return AsciiToUTF16(std::to_string(value)); }
UTF16String NumberToString(uint32_t value) { return AsciiToUTF16(std::to_string(value)); }

UTF16String NumberToString(double value, int decimals)
{
    char buf[64];
    // The number of decimals is limited to 0 through 30, so a negative count prints none.
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 30), value);
    return AsciiToUTF16(buf);
}

UTF16String NumberToHexString(uint32_t value)
{
    char buf[16];
    // Pads to eight digits, so 255 becomes 000000FF. The fixed width gives the suffix that
    // SafeSave builds from two such numbers a constant length.
    std::snprintf(buf, sizeof buf, "%08X", value);
    return AsciiToUTF16(buf);
}

} // namespace zereviz::utility
