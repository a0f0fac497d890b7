/*
 * Loads shared libraries and reads the resources stored in their files. A Module wraps a dlopen
 * handle, or none when opened as data, and names its own file as the source of its resources; that
 * file is read at the first lookup and the outcome kept. Failed loads leave their reason in a
 * per-thread text for GetLastErrorText, which a later success does not clear.
 */
#include "QDR/Module.h"

#include "QDR/PathUtils.h"
#include "ElfFile.h"

#include <dlfcn.h>
#include <unistd.h>

namespace QDR {

using zereviz::UTF16String;
using zereviz::utility::UTF16to8;
using zereviz::utility::UTF8to16;

namespace {
thread_local std::string tLastError;
} // namespace

ResourceCollection::~ResourceCollection() = default;

void ResourceCollection::SetResourceFile(const UTF16String& path)
{
    std::lock_guard lock(mMutex);
    mResourceFile = path;
    mRead = false;
    mResources.clear();
}

Result ResourceCollection::EnsureResources() const
{
    std::lock_guard lock(mMutex);
    if (!mRead) {
        // Set before reading, so a failed read is remembered too and not repeated until
        // SetResourceFile resets the flag.
        mRead = true;
        mReadResult = mResourceFile.empty() ? kSuccess : ReadFromFile(mResourceFile, mResources);
    }
    return mReadResult;
}

const void* ResourceCollection::LoadResource(uint32_t id, const UTF16String& type, uint32_t& size) const
{
    size = 0;
    if (EnsureResources() != kSuccess)
        return nullptr;
    // EnsureResources has released the lock again, so the search takes it anew.
    std::lock_guard lock(mMutex);
    for (const Resource& r : mResources) {
        if (r.id == id && r.type == type) {
            size = uint32_t(r.bytes.size());
            // Points into mResources: good until SetResourceFile clears the list or the collection
            // is destroyed.
            return r.bytes.data();
        }
    }
    return nullptr;
}

const void* ResourceCollection::LoadResource(const UTF16String& type, uint32_t& size) const
{
    size = 0;
    if (EnsureResources() != kSuccess)
        return nullptr;
    std::lock_guard lock(mMutex);
    const Resource* best = nullptr;
    for (const Resource& r : mResources) {
        // The lowest id wins whatever the order in the file: of ids 7, 3 and 5 the answer is 3.
        if (r.type == type && (!best || r.id < best->id))
            best = &r;
    }
    if (!best)
        return nullptr;
    size = uint32_t(best->bytes.size());
    return best->bytes.data();
}

void ResourceCollection::ReleaseResource(const void*) const {}

bool ResourceCollection::HasResource(const UTF16String& type) const
{
    uint32_t size;
    return LoadResource(type, size) != nullptr;
}

std::vector<ResourceCollection::Resource> ResourceCollection::GetResources() const
{
    EnsureResources();
    std::lock_guard lock(mMutex);
    return mResources;
}

Module::Module(UTF16String path, void* handle) : mPath(std::move(path)), mHandle(handle) { SetResourceFile(mPath); }

Module::~Module()
{
    // The handle is null for a module opened as data, and not owned when Create made the object.
    if (mHandle && mOwnsHandle)
        ::dlclose(mHandle);
}

Result Module::Load(const UTF16String& path, ObjectPtr<Module>& out)
{
    out.Reset();
    // Always by full path: a bare name would make the loader search its
    // library path and perhaps load another file than the one checked.
    std::string native = UTF16to8(PathUtils::ToNormalizedPath(path));
    if (path.empty() || ::access(native.c_str(), F_OK) != 0) {
        tLastError = "no such library: " + native;
        return kResultModuleNotFound;
    }
    std::string damage;
    // Checked before dlopen because a mapped segment reaching past the end of a truncated file
    // would raise SIGBUS on access instead of giving an error.
    if (!ElfSegmentsLieInFile(PathUtils::ToNormalizedPath(path), &damage)) {
        tLastError = native + ": " + damage;
        return kResultModuleLoadFailed;
    }
    // RTLD_NOW resolves all symbols here, so a missing one fails the load and not some later call.
    void* handle = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        tLastError = why ? why : "the library could not be loaded";
        return kResultModuleLoadFailed;
    }
    out = ObjectPtr<Module>(new Module(path, handle));
    return kSuccess;
}

Result Module::LoadAsData(const UTF16String& path, ObjectPtr<Module>& out)
{
    out.Reset();
    // Only proves that the file can be read; the list is dropped, and the new module reads the
    // file again at its first lookup.
    std::vector<Resource> probe;
    std::string reason;
    Result r = ReadFromFile(path, probe, &reason);
    if (r != kSuccess) {
        tLastError = UTF16to8(path) + ": " + reason;
        return r;
    }
    out = ObjectPtr<Module>(new Module(path, nullptr));
    return kSuccess;
}

Result Module::Create(const void* addressInModule, ObjectPtr<Module>& out)
{
    out.Reset();
    UTF16String path = GetModulePathOfAddress(addressInModule);
    if (path.empty()) {
        tLastError = "no loaded library holds the address";
        return kResultModuleNotFound;
    }
    // Like a module handle of the system: it names the loaded library but
    // keeps no reference on it, so a library may register itself at load
    // and release the object at unload without pinning itself.
    void* handle = ::dlopen(UTF16to8(path).c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL);
    if (!handle) {
        tLastError = "the library holding the address is not loaded";
        return kResultModuleNotFound;
    }
    ::dlclose(handle);
    out = ObjectPtr<Module>(new Module(path, handle));
    out->mOwnsHandle = false;
    return kSuccess;
}

void* Module::GetProcAddress(const char* name) const
{
    // On Linux a null handle is RTLD_DEFAULT, so dlsym would search the whole process instead of
    // failing.
    if (!mHandle || !name)
        return nullptr;
    return ::dlsym(mHandle, name);
}

std::string Module::GetLastErrorText() { return tLastError; }

UTF16String Module::GetModulePathOfAddress(const void* address)
{
    Dl_info info;
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname)
        return {};
    return UTF8to16(info.dli_fname);
}

} // namespace QDR
