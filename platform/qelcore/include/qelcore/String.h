// The core library's UTF-16 string type and its conversions. Every wide
// string at an interface of the system is UTF-16; UTF-8 appears only at file
// and wire boundaries.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

namespace zereviz {

using UTF16Char = char16_t;
using UTF16String = std::u16string;
using UTF8String = std::string;

// Wide text stream used to build decimal texts and dumps.
using oUTF16StringStream = std::basic_ostringstream<char16_t>;
using UTF16OutputStream = std::basic_ostream<char16_t>;

namespace utility {

// Invalid sequences become U+FFFD, never an exception: texts come from files.
UTF8String UTF16to8(std::u16string_view text);
UTF16String UTF8to16(std::string_view text);
// Bytes above 127 are taken as Latin-1.
UTF16String AsciiToUTF16(std::string_view text);

// Simple case mapping of the Basic Multilingual Plane's letters (ASCII,
// Latin-1, Latin Extended-A, Greek, Cyrillic).
UTF16String ToLowerCase(std::u16string_view text);
UTF16String ToUpperCase(std::u16string_view text);
// Case folding for comparisons without regard to case.
UTF16String FoldCase(std::u16string_view text);

// Replaces the first occurrence; returns whether one was found.
bool ReplaceInString(UTF16String& text, std::u16string_view what, std::u16string_view with);
// Replaces every occurrence, left to right, never rescanning replaced text;
// returns the number of replacements. An empty pattern replaces nothing.
size_t ReplaceAllStringInString(UTF16String& text, std::u16string_view what, std::u16string_view with);
// ASCII letters compared without case; other code units compared exactly
// (its caller's rule; FoldCase is the general one, see the README).
bool ContainsIgnoringCase(std::u16string_view text, std::u16string_view what);

// Decimal text of an integer ("-12").
UTF16String NumberToString(int64_t value);
UTF16String NumberToString(uint64_t value);
UTF16String NumberToString(int32_t value);
UTF16String NumberToString(uint32_t value);
// Fixed-point text with `decimals` digits after the point ("29.97").
UTF16String NumberToString(double value, int decimals);
// Upper-case hexadecimal, always eight digits for a 32-bit value ("41494646").
UTF16String NumberToHexString(uint32_t value);

} // namespace utility
} // namespace zereviz

namespace qelcore {
using UTF16OutputStream = zereviz::UTF16OutputStream;
}
