// The text conversions every native uses, with the exact rules the Java
// host and the font engine rely on.
#pragma once

#include <string>
#include <string_view>

namespace ArtImportLink {

// UTF-16 to UTF-8: a surrogate pair gives four bytes, every other unit
// (a lone surrogate too) one to three; stops at the first NUL unit.
std::string Utf16ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16: an invalid or cut-off byte becomes the unit of the same
// value (its Latin-1 reading) and decoding goes on with the next byte.
std::u16string Utf8ToUtf16(std::string_view bytes);

// UTF-16 (up to the first NUL unit) to the ANSI code page into a buffer of
// `size` bytes: a result longer than the buffer gives no bytes (the buffer
// is left as it was); one of size - 1 bytes or more has the buffer's last
// byte set to 0. Answers the bytes written.
size_t ToAnsiCodePage(std::u16string_view text, char* buffer, size_t size);

}  // namespace ArtImportLink
