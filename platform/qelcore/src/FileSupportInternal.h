// Helpers shared by the file-support sources.
#pragma once

#include <string>

#include "qelcore/FileSupport.h"
#include "qelcore/SafeSave.h"

namespace zereviz::filesupport::detail {

std::string Native(const UTF16String& path);
file_exception MakeError(const char* operation, const UTF16String& path, int error);
// True when a test has made this step fail.
bool ShouldFail(testing::SafeSaveStep step);

} // namespace zereviz::filesupport::detail
