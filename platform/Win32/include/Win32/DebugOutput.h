// The debugger's output channel in its POSIX form: texts go to standard
// error when QVT_DEBUG_OUTPUT is set to a non-empty value, and tests read
// the last ones.
#pragma once

#include <string>
#include <vector>

namespace Win32 {

void OutputDebugStringA(const char* text);

namespace testing {
// The texts passed since the last call (at most the last 256), oldest first.
std::vector<std::string> TakeDebugOutput();
} // namespace testing

} // namespace Win32
