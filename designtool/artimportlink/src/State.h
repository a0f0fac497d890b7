// The process-wide state the natives share (no locks: the host calls the
// natives from one thread).
#pragma once

#include <string>

namespace ArtImportLink {

// "en_US" when the library is loaded.
std::u16string& LocaleText();

}  // namespace ArtImportLink
