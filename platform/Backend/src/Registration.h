// Registration of the Backend's classes with the class factory.
#pragma once

#include <string>

#include "QDR/ClassFactory.h"
#include "qelcore/String.h"

namespace BE::detail {
void RegisterXMLClasses();
void UnregisterXMLClasses();
// The whole file as bytes; a negative result when it cannot be read.
QDR::Result ReadFileText(const zereviz::UTF16String& path, std::string& out);
} // namespace BE::detail
