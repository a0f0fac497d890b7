// The code-page conversions in their POSIX form, over iconv: UTF-8 and the
// ANSI code page (GetACP) to UTF-16 and back, with the counting and buffer
// rules of the other platform's calls.
#pragma once

#include <cstdint>

namespace Win32 {

constexpr uint32_t CP_ACP = 0;
constexpr uint32_t CP_UTF8 = 65001;

constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;

// `length` -1 reads up to and including the terminator (which is then
// converted and counted too). With `outLength` 0 the answer is the units the
// result needs; otherwise the units written, or 0 with
// ERROR_INSUFFICIENT_BUFFER when the result does not fit (nothing is
// promised about the buffer then). Bytes the code page does not define
// become U+FFFD.
int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* text, int length, char16_t* out, int outLength);
// As above; a character the code page lacks becomes `defaultChar` (the
// code page's own, "?", when null) and sets `*usedDefault`. For UTF-8 both
// must be null (ERROR_INVALID_PARAMETER otherwise).
int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const char16_t* text, int length, char* out, int outLength,
                        const char* defaultChar, bool* usedDefault);

// The failure of this thread's last conversion.
uint32_t GetLastError();

} // namespace Win32
