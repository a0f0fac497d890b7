// File-name helpers.
#pragma once

#include "qelcore/FileSupport.h"
#include "qelcore/String.h"

namespace zereviz::utility::FileUtils {

// A path in `folder` that names no existing file or folder:
// stem + "1" + extension, then "2", ... (the extension with its dot).
// Throws file_exception when the folder does not exist.
UTF16String UniqueFileName(const UTF16String& stem, const UTF16String& extension, const UTF16String& folder);
UTF16String UniqueFileName(const UTF16String& stem, const UTF16String& extension, const filesupport::Dir& folder);

// Replaces every character a file name may not hold (\ / : * ? " < > | and
// control characters) by `replacement`; true when anything changed.
bool ReplaceIllegalFileNameCharacters(UTF16String& name, char16_t replacement = u'_');

} // namespace zereviz::utility::FileUtils
