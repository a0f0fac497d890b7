#include "Win32/Language.h"

#include <unicode/uloc.h>

#include <cstdlib>

namespace Win32 {

std::string UserLocaleName()
{
    for (const char* var : {"QVT_LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v)
            continue;
        std::string s = v;
        // Drop the code set and modifier: "ja_JP.UTF-8@x" -> "ja_JP".
        size_t cut = s.find_first_of(".@");
        if (cut != std::string::npos)
            s.resize(cut);
        if (s.empty() || s == "C" || s == "POSIX")
            return "en_us";
        return s;
    }
    return "en_us";
}

} // namespace Win32

uint16_t GetUserDefaultLangID()
{
    std::string name = Win32::UserLocaleName();
    char canonical[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_canonicalize(name.c_str(), canonical, sizeof canonical, &status);
    uint32_t lcid = uloc_getLCID(U_SUCCESS(status) ? canonical : name.c_str());
    if (lcid == 0)
        return 0x0409;
    // A bare primary language takes the default sublanguage.
    if (lcid < 0x400)
        lcid |= 0x400;
    return uint16_t(lcid & 0xFFFF);
}

uintptr_t GetKeyboardLayout(uint32_t) { return uintptr_t(GetUserDefaultLangID()); }
