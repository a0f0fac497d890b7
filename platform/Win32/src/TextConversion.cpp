#include "Win32/TextConversion.h"

#include <iconv.h>

#include <cerrno>
#include <string>

#include "Win32/CodePage.h"

namespace Win32 {

namespace {

thread_local uint32_t gLastError = ERROR_SUCCESS;

int Fail(uint32_t error)
{
    gLastError = error;
    return 0;
}

// The iconv name of a code page.
std::string IconvName(uint32_t codePage)
{
    if (codePage == CP_UTF8)
        return "UTF-8";
    if (codePage == 20127)
        return "ANSI_X3.4-1968";
    if (codePage >= 28591 && codePage <= 28599)
        return "ISO-8859-" + std::to_string(codePage - 28590);
    if (codePage == 28605)
        return "ISO-8859-15";
    return "CP" + std::to_string(codePage);
}

void AppendUnit(std::u16string& out, uint32_t c)
{
    if (c >= 0x10000) {
        out += char16_t(0xD800 + ((c - 0x10000) >> 10));
        out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        out += char16_t(c);
    }
}

// UTF-8 to UTF-16, a malformed sequence as U+FFFD.
std::u16string FromUtf8(const char* text, size_t size)
{
    std::u16string out;
    size_t i = 0;
    while (i < size) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > size) {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        uint32_t c = n == 1 ? b : b & (0x7F >> n);
        bool ok = true;
        for (size_t k = 1; k < n; ++k) {
            unsigned char t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (t & 0x3F);
        }
        static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        AppendUnit(out, c);
        i += n;
    }
    return out;
}

// One character's UTF-8 form.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Takes the character at `i` (a pair as one), an unpaired surrogate as
// U+FFFD.
uint32_t NextCharacter(const char16_t* text, size_t size, size_t& i)
{
    uint32_t c = text[i++];
    if (c >= 0xD800 && c < 0xDC00 && i < size && text[i] >= 0xDC00 && text[i] < 0xE000)
        return 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00u);
    if (c >= 0xD800 && c < 0xE000)
        return 0xFFFD;
    return c;
}

struct Converter {
    explicit Converter(const std::string& to, const std::string& from) : cd(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter()
    {
        if (cd != iconv_t(-1))
            iconv_close(cd);
    }
    bool ok() const { return cd != iconv_t(-1); }
    iconv_t cd;
};

// Code-page bytes to UTF-16 one character at a time, so an undefined byte
// becomes U+FFFD and the rest still converts. False when iconv does not know
// the code page.
bool FromCodePage(uint32_t codePage, const char* text, size_t size, std::u16string& out)
{
    Converter conv("UTF-32LE", IconvName(codePage));
    if (!conv.ok())
        return false;
    char* in = const_cast<char*>(text);
    size_t inLeft = size;
    while (inLeft > 0) {
        uint32_t c = 0;
        char* o = reinterpret_cast<char*>(&c);
        size_t oLeft = sizeof c;
        size_t r = iconv(conv.cd, &in, &inLeft, &o, &oLeft);
        if (r == size_t(-1) && errno != E2BIG && oLeft == sizeof c) {
            // Undefined or cut short: one byte becomes the replacement.
            out += u'\xFFFD';
            ++in;
            --inLeft;
            iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        if (oLeft == 0)
            AppendUnit(out, c);
    }
    return true;
}

// UTF-16 to code-page bytes one character at a time; a character the code
// page lacks becomes the default.
bool ToCodePage(uint32_t codePage, const char16_t* text, size_t size, const std::string& defaultChar, std::string& out,
                bool& usedDefault)
{
    Converter conv(IconvName(codePage), "UTF-32LE");
    if (!conv.ok())
        return false;
    size_t i = 0;
    while (i < size) {
        uint32_t c = NextCharacter(text, size, i);
        char* in = reinterpret_cast<char*>(&c);
        size_t inLeft = sizeof c;
        char buffer[16];
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        if (iconv(conv.cd, &in, &inLeft, &o, &oLeft) == size_t(-1) || c == 0xFFFD) {
            out += defaultChar;
            usedDefault = true;
            iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        out.append(buffer, size_t(o - buffer));
    }
    return true;
}

template <typename Unit>
size_t LengthOf(const Unit* text, int length)
{
    if (length >= 0)
        return size_t(length);
    size_t n = 0;
    while (text[n])
        ++n;
    return n + 1;
}

template <typename Result, typename Unit>
int Deliver(const Result& result, Unit* out, int outLength)
{
    if (outLength == 0)
        return result.empty() ? Fail(ERROR_INVALID_PARAMETER) : (gLastError = ERROR_SUCCESS, int(result.size()));
    if (result.size() > size_t(outLength))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    for (size_t i = 0; i < result.size(); ++i)
        out[i] = Unit(result[i]);
    gLastError = ERROR_SUCCESS;
    return int(result.size());
}

} // namespace

int MultiByteToWideChar(uint32_t codePage, uint32_t, const char* text, int length, char16_t* out, int outLength)
{
    if (!text || length == 0 || length < -1 || outLength < 0 || (outLength > 0 && !out))
        return Fail(ERROR_INVALID_PARAMETER);
    if (codePage == CP_ACP)
        codePage = GetACP();
    size_t size = LengthOf(text, length);
    std::u16string result;
    if (codePage == CP_UTF8)
        result = FromUtf8(text, size);
    else if (!FromCodePage(codePage, text, size, result))
        return Fail(ERROR_INVALID_PARAMETER);
    return Deliver(result, out, outLength);
}

int WideCharToMultiByte(uint32_t codePage, uint32_t, const char16_t* text, int length, char* out, int outLength,
                        const char* defaultChar, bool* usedDefault)
{
    if (!text || length == 0 || length < -1 || outLength < 0 || (outLength > 0 && !out))
        return Fail(ERROR_INVALID_PARAMETER);
    if (codePage == CP_ACP)
        codePage = GetACP();
    size_t size = LengthOf(text, length);
    std::string result;
    bool used = false;
    if (codePage == CP_UTF8) {
        if (defaultChar || usedDefault != nullptr)
            return Fail(ERROR_INVALID_PARAMETER);
        for (size_t i = 0; i < size;)
            AppendUtf8(result, NextCharacter(text, size, i));
    } else if (!ToCodePage(codePage, text, size, defaultChar ? std::string(defaultChar, 1) : std::string("?"), result,
                           used)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (usedDefault)
        *usedDefault = used;
    return Deliver(result, out, outLength);
}

uint32_t GetLastError() { return gLastError; }

} // namespace Win32
