// The library's string resources (UTF-16) and their "%s" / "%d" formatting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace PixmoorReader {

// The text of a string resource; empty for an unknown ID.
std::u16string LoadString(int32_t id);
// Replaces the first "%s" with the text and the first "%d" with the number.
std::u16string FormatString(const std::u16string& format, const std::u16string& text, int64_t number = 0);
// At most `capacity` units, terminator included (capacity − 1 kept).
std::u16string Truncated(std::u16string text, size_t capacity);

} // namespace PixmoorReader
