// Narrow/wide text conversions and "%1" argument filling. The system code
// page is UTF-8.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "qelcore/String.h"

// A UTF-16 literal, the form the system's wide texts take.
#define QDR_STR(text) u##text

namespace QDR {

// Narrow text in the system code page (UTF-8) to UTF-16 and back.
zereviz::UTF16String MakeString(std::string_view narrow);
std::string MakeStdString(std::u16string_view wide);

// Replaces "%1" .. "%9" with the arguments (a missing argument leaves its
// marker as it stands; "%%" gives "%"). Inserted text is not rescanned.
zereviz::UTF16String ParseString(std::u16string_view format, const std::vector<zereviz::UTF16String>& args);
zereviz::UTF16String ParseString(std::u16string_view format, std::initializer_list<zereviz::UTF16String> args);
std::string ParseStdString(std::string_view format, const std::vector<std::string>& args);
std::string ParseStdString(std::string_view format, std::initializer_list<std::string> args);

namespace StringUtils {

inline constexpr uint32_t kCodePage_System = 0; // the system code page: UTF-8
inline constexpr uint32_t kCodePage_ASCII = 20127;
inline constexpr uint32_t kCodePage_1252 = 1252;
inline constexpr uint32_t kCodePage_Latin1 = 28591;
inline constexpr uint32_t kCodePage_UTF8 = 65001;

// Code pages other than those above are read as UTF-8. Bytes a code page
// cannot map become U+FFFD; characters it cannot hold become '?'.
zereviz::UTF16String CodePageMultiByteToUnicode16(std::string_view bytes, uint32_t codePage = kCodePage_System);
std::string Unicode16ToCodePageMultiByte(std::u16string_view text, uint32_t codePage = kCodePage_System);
// In the system code page.
std::string ToMultiByte(std::u16string_view text);
zereviz::UTF16String FromMultiByte(std::string_view bytes);

} // namespace StringUtils
} // namespace QDR
