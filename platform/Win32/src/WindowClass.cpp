#include "Win32/WindowClass.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace Win32 {

namespace {

struct Classes {
    std::mutex lock;
    std::map<std::u16string, WindowClass> byName;
};
Classes& TheClasses()
{
    static auto* classes = new Classes;
    return *classes;
}

} // namespace

intptr_t DefaultWindowProcedure(WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

bool RegisterWindowClass(const WindowClass& windowClass)
{
    if (windowClass.name.empty() || !windowClass.procedure)
        return false;
    Classes& c = TheClasses();
    std::lock_guard<std::mutex> g(c.lock);
    return c.byName.emplace(windowClass.name, windowClass).second;
}

bool GetWindowClassInfo(const std::u16string& name, WindowClass* out)
{
    Classes& c = TheClasses();
    std::lock_guard<std::mutex> g(c.lock);
    auto found = c.byName.find(name);
    if (found == c.byName.end())
        return false;
    if (out)
        *out = found->second;
    return true;
}

uintptr_t ModuleHandleOf(const void* address)
{
    Dl_info info{};
    if (!dladdr(address, &info))
        return 0;
    return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

namespace testing {
void ClearWindowClasses()
{
    Classes& c = TheClasses();
    std::lock_guard<std::mutex> g(c.lock);
    c.byName.clear();
}
} // namespace testing

} // namespace Win32
