// A library's own module path and the first bytes of a file, for libraries
// that open a file only to look at its signature.
#pragma once

#include <cstddef>
#include <string>

namespace Win32 {

// The full path of the loaded module (shared library or program) that holds
// `address`, as UTF-16; false when no module holds it.
bool GetModulePathOf(const void* address, std::u16string* out);

// Opens an existing file for shared reading and reads at most `count` bytes
// from its start; answers the bytes read, or -1 when the file cannot be
// opened (missing, a folder, no right). The path is UTF-16.
long ReadFileStart(const std::u16string& path, void* buffer, size_t count);

// UTF-16 to UTF-8 and back, as the path functions read them (an unpaired
// surrogate becomes U+FFFD).
std::string PathToUtf8(const std::u16string& path);
std::u16string PathFromUtf8(const std::string& path);

// A system library by its bare name (no folder part), searched where the
// system keeps its libraries; null when it is absent or the name has a
// folder part. A window-system library of the other platform, such as
// "UxTheme.dll", is absent here.
void* LoadSystemLibrary(const char* name);
// A function of a loaded library; null when it has none.
void* GetLibraryFunction(void* library, const char* name);
void FreeSystemLibrary(void* library);

} // namespace Win32
