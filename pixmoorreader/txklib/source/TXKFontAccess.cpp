#include "TXKFontAccess.h"

namespace TXK {

Typewell5aBasedFontAccess::Typewell5aBasedFontAccess() : fFontSet(uint8_t(1)) {}

Typewell5aBasedFontAccess::~Typewell5aBasedFontAccess() = default;

}  // namespace TXK
