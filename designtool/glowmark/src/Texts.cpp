/*
 * Encodes the UTF-16 units of Java strings as UTF-8 and decodes UTF-8 back to UTF-16. Encoding
 * takes any sequence of units, while decoding stops at the first bad sequence. A caller that needs
 * UTF-16 runs one after the other, and a lone surrogate then fails in the second step.
 */
#include "Texts.h"

namespace Glowmark {

namespace {

void Append(uint32_t c, std::string& out)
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

} // namespace

std::optional<std::string> Utf8Of(JNIEnv* env, jstring text)
{
    if (!text)
        return std::nullopt;
    jsize length = env->GetStringLength(text);
    const jchar* units = env->GetStringChars(text, nullptr);
    if (!units)
        return std::nullopt;
    std::string out;
    for (jsize i = 0; i < length; ++i) {
        uint32_t c = units[i];
        // A high unit joins only with a low unit right after it: D83D DE00 gives 0x10000 + 0xF400
        // + 0x200 = 0x1F600, and both units are consumed.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
        }
        Append(c, out);
    }
    env->ReleaseStringChars(text, units);
    return out;
}

// The result is built in a local, so after false the caller's string is unchanged.
bool Utf16FromUtf8(const std::string& text, std::u16string* out)
{
    std::u16string result;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        size_t n;
        uint32_t c;
        if (b < 0x80) {
            n = 1;
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            n = 2;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            n = 3;
            c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            n = 4;
            c = b & 0x07;
        } else {
            return false;
        }
        // Checked before the loop reads the following bytes, so a sequence cut off at the end
        // fails.
        if (i + n > text.size())
            return false;
        for (size_t k = 1; k < n; ++k) {
            unsigned char t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (t & 0x3F);
        }
        // The smallest value each length may carry, indexed by n. C1 BF decodes to 0x7F, below
        // 0x80, and is refused.
        static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
            return false;
        if (c >= 0x10000) {
            result += char16_t(0xD800 + ((c - 0x10000) >> 10));
            result += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            result += char16_t(c);
        }
        i += n;
    }
    *out = std::move(result);
    return true;
}

} // namespace Glowmark
