/*
 * Converts text between UTF-8, UTF-16 and three single-byte code pages, and fills numbered
 * placeholders in format strings. The narrow and wide formatters share one template, Fill, so both
 * follow the same placeholder rules. Characters a table-driven page cannot express are replaced,
 * not reported: U+FFFD on the way to UTF-16, a question mark on the way back. A code page other
 * than those three is treated as UTF-8 in both directions.
 */
#include "QDR/StringUtils.h"

namespace QDR {

using zereviz::UTF16String;

namespace {

// Code page 1252 at 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr char16_t k1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Replaces %1 to %9 by args[0] to args[8] and %% by one percent sign. Inserted text is not scanned
// again, so a %1 inside an argument stays as it is. With the single argument "a", "%1-%2-%%" gives
// "a-%2-%".
template <class Char, class Text>
Text Fill(std::basic_string_view<Char> format, const std::vector<Text>& args)
{
    Text out;
    out.reserve(format.size());
    for (size_t i = 0; i < format.size(); ++i) {
        Char c = format[i];
        if (c == Char('%') && i + 1 < format.size()) {
            Char next = format[i + 1];
            if (next == Char('%')) {
                out += Char('%');
                ++i;
                continue;
            }
            if (next >= Char('1') && next <= Char('9')) {
                // One digit is read, so "%10" means the first argument followed by a 0.
                size_t index = size_t(next - Char('1'));
                if (index < args.size()) {
                    out += args[index];
                    ++i;
                    continue;
                }
            }
        }
        // A percent sign also lands here when it ends the format, precedes another character or
        // names a missing argument; it is then kept literally.
        out += c;
    }
    return out;
}

} // namespace

UTF16String MakeString(std::string_view narrow) { return zereviz::utility::UTF8to16(narrow); }

std::string MakeStdString(std::u16string_view wide) { return zereviz::utility::UTF16to8(wide); }

UTF16String ParseString(std::u16string_view format, const std::vector<UTF16String>& args)
{
    return Fill<char16_t, UTF16String>(format, args);
}

UTF16String ParseString(std::u16string_view format, std::initializer_list<UTF16String> args)
{
    // The explicit vector selects the other overload; passing args on unchanged would make this
    // function call itself without end.
    return ParseString(format, std::vector<UTF16String>(args));
}

std::string ParseStdString(std::string_view format, const std::vector<std::string>& args)
{
    return Fill<char, std::string>(format, args);
}

std::string ParseStdString(std::string_view format, std::initializer_list<std::string> args)
{
    return ParseStdString(format, std::vector<std::string>(args));
}

namespace StringUtils {

UTF16String CodePageMultiByteToUnicode16(std::string_view bytes, uint32_t codePage)
{
    UTF16String out;
    switch (codePage) {
    case kCodePage_ASCII:
        for (unsigned char b : bytes)
            out += b < 0x80 ? char16_t(b) : char16_t(0xFFFD);
        return out;
    case kCodePage_Latin1:
        for (unsigned char b : bytes)
            out += char16_t(b);
        return out;
    case kCodePage_1252:
        for (unsigned char b : bytes) {
            // Bytes 0x80 to 0x9F go through the table: 0x80 becomes U+20AC, while 0x81 finds a 0
            // entry and becomes U+FFFD.
            char16_t c = b >= 0x80 && b < 0xA0 ? k1252[b - 0x80] : char16_t(b);
            out += c ? c : char16_t(0xFFFD);
        }
        return out;
    default: return zereviz::utility::UTF8to16(bytes);
    }
}

std::string Unicode16ToCodePageMultiByte(std::u16string_view text, uint32_t codePage)
{
    std::string out;
    switch (codePage) {
    case kCodePage_ASCII:
    case kCodePage_Latin1:
    case kCodePage_1252: {
        const char16_t limit = codePage == kCodePage_ASCII ? 0x80 : 0x100;
        for (char16_t c : text) {
            // Units below the limit are stored as the byte of equal value. For 1252 the range 0x80
            // to 0x9F is held back, because those bytes stand for other characters there.
            if (c < limit && !(codePage == kCodePage_1252 && c >= 0x80 && c < 0xA0)) {
                out += char(c);
                continue;
            }
            char mapped = '?';
            if (codePage == kCodePage_1252) {
                // Searches the table backwards: U+20AC sits at index 0 and gives byte 0x80. A
                // surrogate pair is handled unit by unit and leaves two question marks.
                for (int i = 0; i < 32; ++i)
                    if (k1252[i] && k1252[i] == c)
                        mapped = char(0x80 + i);
            }
            out += mapped;
        }
        return out;
    }
    default: return zereviz::utility::UTF16to8(text);
    }
}

std::string ToMultiByte(std::u16string_view text) { return Unicode16ToCodePageMultiByte(text, kCodePage_System); }

UTF16String FromMultiByte(std::string_view bytes) { return CodePageMultiByteToUnicode16(bytes, kCodePage_System); }

} // namespace StringUtils
} // namespace QDR
