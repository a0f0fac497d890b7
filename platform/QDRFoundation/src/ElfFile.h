// Checks on library files made before the system loader sees them.
#pragma once

#include <string>

#include "qelcore/String.h"

namespace QDR {

// False, with a reason, when an ELF file's loadable segments do not all lie
// in the file (a cut-off copy); true for every other file.
bool ElfSegmentsLieInFile(const zereviz::UTF16String& path, std::string* reason);

} // namespace QDR
