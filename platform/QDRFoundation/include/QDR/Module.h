// A loaded library (a .so) or a library file opened only for its
// resources, held through ObjectPtr; the library is unloaded when the last
// pointer goes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QDR/ObjectPtr.h"
#include "QDR/QDRUnknown.h"
#include "qelcore/String.h"

namespace QDR {

inline constexpr Result kResultModuleNotFound = int32_t(0xA0050001);
inline constexpr Result kResultModuleLoadFailed = int32_t(0xA0050002);
// The file is not a readable ELF file, or its resource records are damaged.
inline constexpr Result kResultModuleBadFormat = int32_t(0xA0050003);

// The resources of a module: records of a type (up to four characters,
// "PiPL", "TEXT") and a 16-bit ID. Bytes handed out stay valid until they
// are released or the collection goes.
class ResourceCollection {
public:
    struct Resource {
        zereviz::UTF16String type;
        uint16_t id = 0;
        std::vector<uint8_t> bytes;
    };

    ResourceCollection() = default;
    virtual ~ResourceCollection();

    // The resource's bytes and size, or null (size 0) when there is none.
    virtual const void* LoadResource(uint32_t id, const zereviz::UTF16String& type, uint32_t& size) const;
    // The first resource of the type (lowest ID).
    virtual const void* LoadResource(const zereviz::UTF16String& type, uint32_t& size) const;
    // Gives bytes back; they are kept with the collection, so this only
    // marks the caller done with them.
    virtual void ReleaseResource(const void* bytes) const;

    bool HasResource(const zereviz::UTF16String& type) const;
    // Every resource, in the order of the file.
    std::vector<Resource> GetResources() const;

    // Reads the resource section of a library file as data, without loading
    // it: kSuccess (a file without resources gives none),
    // kResultModuleNotFound, or kResultModuleBadFormat with a reason.
    static Result ReadFromFile(const zereviz::UTF16String& path, std::vector<Resource>& out,
                               std::string* reason = nullptr);

protected:
    // Resources are read on first use from this file.
    void SetResourceFile(const zereviz::UTF16String& path);
    // Reads now; answers the read's result.
    Result EnsureResources() const;

private:
    mutable std::mutex mMutex;
    zereviz::UTF16String mResourceFile;
    mutable bool mRead = false;
    mutable Result mReadResult = kSuccess;
    mutable std::vector<Resource> mResources;
};

class Module : public ResourceCollection {
public:
    ~Module() override;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Loads the library (its initialisers run): kSuccess, or
    // kResultModuleNotFound / kResultModuleLoadFailed, `out` left empty.
    static Result Load(const zereviz::UTF16String& path, ObjectPtr<Module>& out);
    // Opens the file for its resources only; no code of it runs and
    // GetProcAddress answers null. kResultModuleBadFormat for a file that is
    // not a library.
    static Result LoadAsData(const zereviz::UTF16String& path, ObjectPtr<Module>& out);
    // A module object for a library that is already loaded, named by any
    // address inside it (a plug-in passes one of its own functions or
    // data); kResultModuleNotFound when no loaded library holds it. The
    // object keeps no reference on the library: it is valid while the
    // library stays loaded.
    static Result Create(const void* addressInModule, ObjectPtr<Module>& out);

    // The export's address, or null.
    void* GetProcAddress(const char* name) const;
    void* GetProcAddress(const std::string& name) const { return GetProcAddress(name.c_str()); }
    // The system's handle of the library; null for a data-only module.
    void* GetNativeModule() const { return mHandle; }
    const zereviz::UTF16String& GetPath() const { return mPath; }
    bool IsDataOnly() const { return mHandle == nullptr; }

    // The reason the last Load, LoadAsData or Create on this thread failed.
    static std::string GetLastErrorText();
    // The path of the library file holding an address; empty when none.
    static zereviz::UTF16String GetModulePathOfAddress(const void* address);

private:
    Module(zereviz::UTF16String path, void* handle);

    zereviz::UTF16String mPath;
    void* mHandle = nullptr;
    bool mOwnsHandle = true;
};

using ModulePtr = ObjectPtr<Module>;

} // namespace QDR
