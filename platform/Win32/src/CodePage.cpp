#include "Win32/CodePage.h"

#include <cstdlib>

namespace Win32 {

uint32_t GetACP()
{
    const char* text = std::getenv("QVT_ANSI_CODEPAGE");
    if (!text || !*text)
        return 65001;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || value == 0 || value > 65535)
        return 65001;
    return uint32_t(value);
}

} // namespace Win32
