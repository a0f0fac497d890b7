// The ANSI code page in its POSIX form: there is no system setting, so it
// comes from QVT_ANSI_CODEPAGE (a code-page number), else UTF-8 (65001),
// the system code page of the platform layer's conversions.
#pragma once

#include <cstdint>

namespace Win32 {

uint32_t GetACP();

} // namespace Win32
