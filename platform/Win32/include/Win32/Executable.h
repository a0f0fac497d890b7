// The running program's own file, as the process-module query of the other
// platform answers it: the first module of the process is the executable.
#pragma once

#include <string>

namespace Win32 {

// The full path of the process's executable, or empty when it cannot be
// read. Tests can point it elsewhere.
std::string GetExecutablePath();

namespace testing {
// Tests: answer `path` from now on; empty goes back to the real executable.
void SetExecutablePathForTesting(const std::string& path);
} // namespace testing

} // namespace Win32
