#include "qelcore/Locale.h"

#include <stdexcept>

namespace zereviz {

const std::locale& Locale::Native()
{
    static const std::locale sNative = [] {
        try {
            return std::locale("");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    return sNative;
}

} // namespace zereviz
