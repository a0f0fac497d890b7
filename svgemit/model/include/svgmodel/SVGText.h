// Text utilities of the markup: a three-conversion formatter, Base64 with
// plain or escaped line breaks, and XML escaping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "%s"/"%S" text (null writes nothing), "%d"/"%D" decimal, "%x"/"%X"
// lower-case hex of the 32-bit value. A lower-case conversion found anywhere
// hides the upper-case one of the same letter; no widths and no "%%".
std::string SVGFormat(const char* format, ...);

// With out null: the size to provide. Else the characters written, or 0 when
// outSize is below that size. lineLength 0: no breaks; escapeBreaks writes a
// backslash before each line feed.
uint32_t Base64Encode(const void* data, std::size_t n, char* out, std::size_t outSize, uint32_t lineLength,
                      bool escapeBreaks);

std::string EscapeXMLText(const std::string& text);
