// A library's rarely needed part, kept in a module of its own beside the
// library and opened when a caller first needs it, so that processes which
// never need it do not load what it links.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>

namespace lazymodule {

struct Entry {
    const char* name;
    void** slot;
};

// 'file' in the folder of the library that holds 'anchor' (any of its
// functions); 'file' alone when that folder cannot be told.
inline std::string BesideLibraryOf(const void* anchor, const char* file)
{
    Dl_info self{};
    if (dladdr(anchor, &self) && self.dli_fname) {
        const std::string library = self.dli_fname;
        const size_t slash = library.find_last_of('/');
        if (slash != std::string::npos)
            return library.substr(0, slash + 1) + file;
    }
    return file;
}

// Opens the module at 'path' (called 'what' in messages) and fills every
// entry's slot; false, with a reason that names the module, when it cannot
// be opened (the loader's own reason follows) or lacks an entry. A module
// opened stays for the process.
inline bool Open(const std::string& path, const char* what, std::initializer_list<Entry> entries, std::string& error)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = std::string(what) + " " + path + " cannot be opened: " + (why ? why : "no reason given");
        return false;
    }
    for (const Entry& e : entries) {
        *e.slot = dlsym(handle, e.name);
        if (!*e.slot) {
            error = std::string(what) + " " + path + " lacks its entry point " + e.name;
            for (const Entry& clear : entries)
                *clear.slot = nullptr;
            dlclose(handle);
            return false;
        }
    }
    return true;
}

// The module 'file' beside the library that holds 'anchor', its entries
// found by 'openModule' (the library's own opener); null, with the reason
// written to standard error after 'owner', when it cannot be. Kept in a
// function-local static by the caller, so it runs once.
template <class Entries, class OpenModule>
const Entries* OpenBeside(const void* anchor, const char* file, const char* owner, OpenModule openModule)
{
    auto entries = std::make_unique<Entries>();
    std::string error;
    if (openModule(BesideLibraryOf(anchor, file), *entries, error))
        return entries.release();
    std::fprintf(stderr, "%s: %s\n", owner, error.c_str());
    return nullptr;
}

} // namespace lazymodule
