// The user's language, from one place for every library.
#pragma once

#include <cstdint>
#include <string>

// The user's default language identifier: the locale from QVT_LANGUAGE, else
// LC_ALL, LC_MESSAGES or LANG (the first set and non-empty); none, "C" or
// "POSIX" count as "en_us". Mapped through ICU's locale identifiers; an
// unknown locale gives 0x0409.
uint16_t GetUserDefaultLangID();

// The keyboard layout of a thread (0: the calling one). No keyboard layout
// exists on a POSIX system: the user's default language stands in the low
// 16 bits, so the layout and the language always agree.
uintptr_t GetKeyboardLayout(uint32_t thread);

namespace Win32 {
// The locale name the identifier was made from ("ja_JP", "en_us").
std::string UserLocaleName();
} // namespace Win32
