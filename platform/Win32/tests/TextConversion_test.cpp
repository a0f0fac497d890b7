/*
 * Checks the conversions between code-page bytes and UTF-16 in both directions by comparing text,
 * returned counts and error codes. Two helpers make the usual pair of calls, one to measure and
 * one to fill, and the first test compares whole strings through them. The second test calls the
 * functions directly, since it needs terminated input and buffers that are too short, and it
 * depends on an environment variable that it sets first and removes at the end.
 */
#include "Win32/TextConversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::u16string ToWide(uint32_t codePage, const std::string& text)
{
    // A null buffer of capacity 0 asks for the length alone. The input length is explicit, so no
    // terminator is counted.
    int n = Win32::MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(n), u'\0');
    EXPECT_EQ(Win32::MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), out.data(), n), n);
    return out;
}

std::string ToNarrow(uint32_t codePage, const std::u16string& text, bool* usedDefault = nullptr)
{
    int n = Win32::WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr, usedDefault);
    std::string out(size_t(n), '\0');
    EXPECT_EQ(
        Win32::WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), out.data(), n, nullptr, usedDefault), n);
    return out;
}

// Both directions for UTF-8 and single-byte code pages: the code page's
// bytes, what it lacks as its default character, undefined bytes as U+FFFD.
TEST(TextConversion, CodePages)
{
    EXPECT_EQ(ToWide(65001, "a\xC3\xA9\xF0\x9F\x8E\xB5"), u"a\u00e9\U0001F3B5");
    // The literal is split because a hex escape takes in every hex digit that follows, so an
    // adjoining b would become part of \xFF.
    EXPECT_EQ(ToWide(65001, "a\xFF"
                            "b"),
              u"a\uFFFDb");
    EXPECT_EQ(ToNarrow(65001, u"a\u00e9\U0001F3B5"), "a\xC3\xA9\xF0\x9F\x8E\xB5");
    EXPECT_EQ(ToWide(1252, "\x80\xE9\x81"), u"\u20ac\u00e9\uFFFD");
    bool used = false;
    EXPECT_EQ(ToNarrow(1252, u"\u20ac\u00e9", &used), "\x80\xE9");
    EXPECT_FALSE(used);
    EXPECT_EQ(ToNarrow(1252, u"\u03b1\u03b2x", &used), "??x");
    EXPECT_TRUE(used);
    EXPECT_EQ(ToNarrow(28591, u"\u00e9\u20ac"), "\xE9?");
    EXPECT_EQ(ToWide(20127, "ab"), u"ab");
}

// CP_ACP is the configured ANSI code page; a terminated text counts its
// terminator; a short buffer fails with the insufficient-buffer error; UTF-8
// takes no default character.
TEST(TextConversion, CountsAndFailures)
{
    setenv("QVT_ANSI_CODEPAGE", "1252", 1);
    char16_t wide[8];
    EXPECT_EQ(Win32::MultiByteToWideChar(Win32::CP_ACP, 0, "\xE9t\xE9", -1, wide, 8), 4);
    EXPECT_EQ(std::u16string(wide), u"\u00e9t\u00e9");
    // Four letters and the terminator need 5 units, one more than the 4 offered.
    EXPECT_EQ(Win32::MultiByteToWideChar(Win32::CP_ACP, 0, "abcd", -1, wide, 4), 0);
    EXPECT_EQ(Win32::GetLastError(), Win32::ERROR_INSUFFICIENT_BUFFER);
    char narrow[4];
    EXPECT_EQ(Win32::WideCharToMultiByte(Win32::CP_ACP, 0, u"\u00e9", -1, narrow, 4, nullptr, nullptr), 2);
    EXPECT_EQ(std::string(narrow), "\xE9");
    // An explicit length of 4 counts no terminator, yet 4 bytes still exceed the 3 offered.
    EXPECT_EQ(Win32::WideCharToMultiByte(Win32::CP_ACP, 0, u"abcd", 4, narrow, 3, nullptr, nullptr), 0);
    EXPECT_EQ(Win32::GetLastError(), Win32::ERROR_INSUFFICIENT_BUFFER);
    bool used = false;
    EXPECT_EQ(Win32::WideCharToMultiByte(65001, 0, u"a", 1, narrow, 4, nullptr, &used), 0);
    EXPECT_EQ(Win32::GetLastError(), Win32::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Win32::MultiByteToWideChar(65001, 0, nullptr, 1, wide, 8), 0);
    unsetenv("QVT_ANSI_CODEPAGE");
}

} // namespace
