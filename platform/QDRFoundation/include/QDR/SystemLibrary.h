// Functions of a system library that is already present in the process,
// found by name at run time, so that callers also run where a library or
// function is missing. Nothing is loaded: a library not already present is
// "not found". Library names are plain file names; a path is refused.
#pragma once

#include <map>
#include <string>

namespace QDR::SystemLibrary {

// True when the library is present in the process.
bool IsPresent(const std::string& library);
// The function's address, or null when the library or the function is not found.
void* FindFunction(const std::string& library, const std::string& function);

namespace testing {
// Makes a library of the given functions present under the name (compared
// without regard to case, as the system compares library names) until it
// is removed; it is found before any real library of that name.
void InstallLibrary(const std::string& library, std::map<std::string, void*> functions);
void RemoveLibrary(const std::string& library);
} // namespace testing

} // namespace QDR::SystemLibrary
