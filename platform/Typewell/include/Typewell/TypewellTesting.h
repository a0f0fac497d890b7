// Test hooks of the font-engine stand-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Typewell::testing {

// Lines noted while fonts were enumerated (skipped files among them).
std::vector<std::string> Trace();
void ClearTrace();
// Objects alive now.
int32_t LiveObjects();
// Makes StreamFont fail as an unreadable font file would.
void FailStreamFont(bool fail);
bool StreamFontFails();

}  // namespace Typewell::testing
