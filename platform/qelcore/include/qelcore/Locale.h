// The user's locale for formatting dates, times and numbers for display.
#pragma once

#include <locale>

namespace zereviz {

class Locale {
public:
    // The locale of the environment (LANG, LC_*), or the classic one when
    // the environment names a locale the system lacks.
    static const std::locale& Native();
};

} // namespace zereviz
