/*
 * Records in the registry which library serves a class, and makes objects by loading that library
 * and calling its exported create function. RecordClass writes the path that FindServerPath later
 * reads, and CreateInstance goes from class ID to path, to loaded module, to export. Loaded
 * modules are kept in one mutex-guarded map shared by registration, unregistration and creation.
 * Exported functions are called through a guard that turns exceptions into a result code.
 */
#include "QDR/ClassStore.h"

#include <map>
#include <mutex>

#include "QDR/Module.h"
#include "QDR/RegistryKey.h"

namespace QDR::ClassStore {

using zereviz::UTF16String;

namespace {

// Server libraries stay loaded: objects they made may live to the end.
struct Servers {
    std::mutex mutex;
    std::map<UTF16String, ModulePtr> loaded;
};

Servers& TheServers()
{
    static Servers* servers = new Servers;
    return *servers;
}

Result LoadServer(const UTF16String& path, ModulePtr& out)
{
    // The lock is held across the load, so two threads asking for the same path load it once and
    // share the module.
    Servers& s = TheServers();
    std::lock_guard lock(s.mutex);
    auto it = s.loaded.find(path);
    if (it != s.loaded.end()) {
        out = it->second;
        return kSuccess;
    }
    Result r = Module::Load(path, out);
    // Only successful loads are kept; a path that failed is tried again on the next call.
    if (r == kSuccess)
        s.loaded.emplace(path, out);
    return r;
}

// Runs a function of the server library and turns anything it throws into
// kResultClassServerFailed, so callers deal with result codes alone.
template <class F>
Result CallGuarded(F f)
{
    try {
        return f();
    } catch (...) {
        return kResultClassServerFailed;
    }
}

} // namespace

UTF16String ClassKeyPath(const CLSID& classID) { return u"clsid\\{" + classID.AsString() + u"}"; }

Result RegisterServer(const UTF16String& libraryPath)
{
    ModulePtr module;
    Result r = LoadServer(libraryPath, module);
    if (r != kSuccess)
        return r;
    auto reg = reinterpret_cast<RegisterServerFunc>(module->GetProcAddress(kRegisterExport));
    if (!reg)
        return kResultClassServerFailed;
    return CallGuarded(reg);
}

Result UnregisterServer(const UTF16String& libraryPath)
{
    ModulePtr module;
    Result r = LoadServer(libraryPath, module);
    if (r != kSuccess)
        return r;
    auto unreg = reinterpret_cast<RegisterServerFunc>(module->GetProcAddress(kUnregisterExport));
    if (!unreg)
        return kResultClassServerFailed;
    return CallGuarded(unreg);
}

Result RecordClass(const CLSID& classID, const UTF16String& libraryPath)
{
    if (classID.IsNull() || libraryPath.empty())
        return kResultRegistryInvalidArgument;
    RegistryKey key;
    Result r = key.Create(kRegistryRoot_Classes, ClassKeyPath(classID) + u"\\InprocServer32");
    // The path goes in as the key's unnamed value, which is where FindServerPath looks for it.
    if (!ResultSucceeded(r))
        return r;
    return key.SetValue(u"", libraryPath);
}

Result RecordClassForAddress(const CLSID& classID, const void* addressInLibrary)
{
    // Lets a library record itself: it passes the address of something inside it, and the path is
    // found from that.
    UTF16String path = Module::GetModulePathOfAddress(addressInLibrary);
    if (path.empty())
        return kResultModuleNotFound;
    return RecordClass(classID, path);
}

Result EraseClass(const CLSID& classID)
{
    Result r = RegistryKey::DeleteKeyTree(kRegistryRoot_Classes, ClassKeyPath(classID));
    return r == kResultRegistryNotFound ? kResultClassNotRegisteredInStore : r;
}

Result FindServerPath(const CLSID& classID, UTF16String& out)
{
    RegistryKey key;
    Result r = key.Open(kRegistryRoot_Classes, ClassKeyPath(classID) + u"\\InprocServer32");
    if (r == kResultRegistryNotFound)
        return kResultClassNotRegisteredInStore;
    if (r != kSuccess)
        return r;
    UTF16String path;
    r = key.GetValue(u"", path);
    // A key without a path is as good as no key, so a missing or empty value also reads as not
    // registered.
    if (r != kSuccess || path.empty())
        return kResultClassNotRegisteredInStore;
    out = path;
    return kSuccess;
}

Result CreateInstance(const CLSID& classID, const IID& iid, void** out)
{
    if (!out)
        return kResultRegistryInvalidArgument;
    *out = nullptr;
    UTF16String path;
    Result r = FindServerPath(classID, path);
    if (r != kSuccess)
        return r;
    ModulePtr module;
    r = LoadServer(path, module);
    if (r != kSuccess)
        return r;
    auto create = reinterpret_cast<CreateClassObjectFunc>(module->GetProcAddress(kCreateExport));
    if (!create)
        return kResultClassServerFailed;
    r = CallGuarded([&] { return create(&classID, &iid, out); });
    // A server that reports success but hands back no object counts as failed, so kSuccess means
    // *out is set.
    if (r == kSuccess && !*out)
        return kResultClassServerFailed;
    // Whatever a failing server left in *out is dropped, so the caller sees null on failure.
    if (r != kSuccess)
        *out = nullptr;
    return r;
}

} // namespace QDR::ClassStore
