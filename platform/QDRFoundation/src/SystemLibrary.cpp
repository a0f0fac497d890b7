#include "QDR/SystemLibrary.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include <dlfcn.h>

namespace QDR::SystemLibrary {

namespace {
// The lambda takes unsigned char because tolower is undefined for negative values other than EOF.
std::string Folded(const std::string& name)
{
    std::string out = name;
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Path separators are refused, so a caller can name a library but not a location. An embedded NUL
// is refused because c_str() would end the name there.
bool IsPlainName(const std::string& library)
{
    return !library.empty() && library.find_first_of("/\\") == std::string::npos &&
           library.find('\0') == std::string::npos;
}

std::mutex sLock;
std::map<std::string, std::map<std::string, void*>>& Installed()
{
    static std::map<std::string, std::map<std::string, void*>> libraries;
    return libraries;
}

// A handle of the library only when it is already loaded; the caller closes it.
void* OpenPresent(const std::string& library) { return dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD); }
} // namespace

bool IsPresent(const std::string& library)
{
    if (!IsPlainName(library))
        return false;
    {
        std::lock_guard<std::mutex> lock(sLock);
        if (Installed().count(Folded(library)))
            return true;
    }
    void* handle = OpenPresent(library);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

// An installed library settles the answer: a function missing from its table gives null, even if a
// real library of that name is loaded. The table ignores case; the loader gets the name as
// written.
void* FindFunction(const std::string& library, const std::string& function)
{
    if (!IsPlainName(library) || function.empty())
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(sLock);
        auto found = Installed().find(Folded(library));
        if (found != Installed().end()) {
            auto entry = found->second.find(function);
            return entry == found->second.end() ? nullptr : entry->second;
        }
    }
    void* handle = OpenPresent(library);
    if (!handle)
        return nullptr;
    // The library was present before this lookup, so closing the extra
    // reference leaves the address valid.
    void* address = dlsym(handle, function.c_str());
    dlclose(handle);
    return address;
}

namespace testing {
void InstallLibrary(const std::string& library, std::map<std::string, void*> functions)
{
    std::lock_guard<std::mutex> lock(sLock);
    // Installing the same name again replaces its whole function table; nothing is merged.
    Installed()[Folded(library)] = std::move(functions);
}

void RemoveLibrary(const std::string& library)
{
    std::lock_guard<std::mutex> lock(sLock);
    Installed().erase(Folded(library));
}
} // namespace testing

} // namespace QDR::SystemLibrary
