// The services the post-encode host offers command plug-ins: the services
// manager and the objects and tables it hands out, the preference store
// behind the host's block entries, and the named text pair.
#pragma once

#include "afterjobhost/Results.h"

#include <QDR/CriticalSection.h>
#include <pelorinprops/Interfaces.h>
#include <qvtfoundation/Streams.h>
#include <sdk/PostEncodeCommand.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Pelorin {

// ---- localised strings -------------------------------------------------

// No QueryInterface: the object is reached only through the manager.
class QVTZStringService {
public:
    virtual VResult LoadDictionary(const VUnicode* path) = 0;
    virtual VResult GetString(const char* key, VUnicode* buffer, VUInt32* length) = 0;
    virtual std::u16string& Localize(std::u16string& result, const char* key) = 0;
    virtual VUInt32 AddRef() = 0;
    virtual VUInt32 Release() = 0;

protected:
    ~QVTZStringService() = default;
};

class CQVTZStringService final : public QVTZStringService {
public:
    CQVTZStringService() = default;
    VResult LoadDictionary(const VUnicode* path) override;
    VResult GetString(const char* key, VUnicode* buffer, VUInt32* length) override;
    std::u16string& Localize(std::u16string& result, const char* key) override;
    VUInt32 AddRef() override;
    VUInt32 Release() override;
    virtual ~CQVTZStringService() = default;

private:
    VUInt32 mRefs = 1;
    QDR::CriticalSection mLock;
};

// ---- error manager -----------------------------------------------------

class CVErrorManager final : public IVErrorManager {
public:
    // Takes a reference on the manager and acquires the string service.
    explicit CVErrorManager(IVServicesManager* services);

    VResult QueryInterface(const _VGUID& id, void** out) override;
    VUInt32 AddRef() override;
    VUInt32 Release() override;
    VResult IgnoreError(VResult code) override;
    VResult SetError(VResult code, VUInt32 a, VUInt32 b, const VUnicode* text) override;
    VResult GetLastError() override;
    VResult GetErrorString(VResult code, VUInt32* length, VUnicode* buffer) override;
    VUInt32 GetErrorSeverity(VResult code) override;
    // Releases the string service and the manager.
    virtual ~CVErrorManager();

private:
    IVServicesManager* mServices;
    QVTZStringService* mStrings = nullptr;
    VResult mLastCode = 0;
    std::unique_ptr<std::u16string> mLastText;
    QDR::CriticalSection mLock;
};

// The process's error manager: made by the first acquisition while a
// process-wide services manager exists, destroyed by the module's last stop.
CVErrorManager* GetProcessErrorManager(bool create);
void DestroyProcessErrorManager();

// ---- log files ---------------------------------------------------------

class CVLogFileWriter final : public IVLogFileWriter {
public:
    CVLogFileWriter() = default;
    // Opens the file for writing (truncating it); false when that fails.
    bool Open(const VUnicode* path);

    VResult QueryInterface(const _VGUID& id, void** out) override;
    VUInt32 AddRef() override;
    VUInt32 Release() override;
    VResult WriteLine(const VUnicode* text, VUInt32 level, const VUnicode* prefix) override;
    VResult WriteNewLines(VUInt32 count) override;
    VResult WriteIndents(VUInt32 count) override;
    VResult SetIndent(VUInt32 depth) override;
    VResult GetIndent(VUInt32* out) override;
    VResult SetLevelMask(VUInt32 mask) override;
    VResult GetLevelMask(VUInt32* out) override;
    virtual ~CVLogFileWriter();

private:
    VResult PutUnits(const VUnicode* text, std::size_t count);

    std::unique_ptr<CFilePort> mPort;
    std::unique_ptr<CWriteStream> mStream;
    VUInt32 mMask = 0;
    VUInt32 mIndent = 0;
    VUInt32 mRefs = 0;
    QDR::CriticalSection mLock;
};

IVLogFileWriter* CreateLogFile(const VUnicode* path);

// ---- named text pair ---------------------------------------------------

class VCustomData {
public:
    VCustomData();
    ~VCustomData();
    VCustomData(const VCustomData& other);
    VCustomData& operator=(const VCustomData& other);

    void SetName(const VUnicode* text);
    void SetData(const VUnicode* text);
    void GetName(VUnicode* buffer, VUInt32* length) const;
    void GetData(VUnicode* buffer, VUInt32* length) const;

private:
    VUnicode* mName = nullptr;
    VUnicode* mData = nullptr;
};

// ---- preference store --------------------------------------------------

class CCacheFile {
public:
    static constexpr VUInt32 kMagic = 0x76707563;      // 'vpuc'
    static constexpr VUInt32 kDefaultKey = 0x76756920; // 'vui '
    static constexpr VUInt32 kNoOffset = 0xFFFFFFFF;

    struct Entry {
        VUInt32 key = 0;
        VUInt32 offset = kNoOffset;
        VUInt32 size = 0;
        VUInt32 reserved = 0;
        std::unique_ptr<unsigned char[]> data;
    };

    CCacheFile() = default;
    virtual ~CCacheFile() = default;

    VResult Load(const VUnicode* path);
    // Written through the atomic-save helper: a failure leaves the old file.
    VResult Save(const VUnicode* path);
    VResult GetBlock(VUInt32 key, void* buffer, VUInt32* size) const;
    VResult PutBlock(VUInt32 key, const void* data, VUInt32 size);
    void Clear();

    const std::map<VUInt32, Entry>& Entries() const { return mEntries; }

private:
    std::map<VUInt32, Entry> mEntries;
};

// The host's block entries on "PostEncodeCmds.pref" in the preferences folder.
std::u16string GetPrefsFilePath();
VResult SavePrefsBlock(const void* data, VUInt32 size);
VResult LoadPrefsBlock(void* buffer, VUInt32* size);
VResult SavePrefsBlockByKey(VUInt32 key, const void* data, VUInt32 size);
VResult LoadPrefsBlockByKey(VUInt32 key, void* buffer, VUInt32* size);

// ---- services manager --------------------------------------------------

class CVServicesManager final : public IVServicesManager {
public:
    CVServicesManager() = default;

    VResult QueryInterface(const _VGUID& id, void** out) override;
    VUInt32 AddRef() override;
    VUInt32 Release() override;
    VResult AcquireService(const char* name, VUInt32 version, void** service) override;
    VResult ReleaseService(const char* name, VUInt32 version, void** service) override;
    VResult SetServiceHook(VServiceHook hook) override;
    VResult GetServiceHook(VServiceHook* out) override;
    virtual ~CVServicesManager() = default;

    struct Usage {
        VUInt32 host = 0, memory = 0, log = 0, strings = 0;
    };
    Usage GetUsage() const { return mUsage; }

    // Frees itself through the memory table it was made with.
    static CVServicesManager* Create();

private:
    VResult Acquire(const char* name, VUInt32 version, void** service);

    VUInt32 mRefs = 1;
    Usage mUsage;
    VServiceHook mHook = nullptr;
    QDR::CriticalSection mLock;
};

// The process-wide manager (none while no engine lives).
CVServicesManager* GetProcessServicesManager();
void SetProcessServicesManager(CVServicesManager* manager);

// The tables the manager builds, before any hook.
void FillDefaultHostService(VHostService* table);
void FillDefaultMemoryService(VMemoryService* table);
// The post-encoder's hook: adapts host and memory tables to this application.
VUInt32 PostEncoderServiceHook(const char* name, VUInt32 version, void** service);

} // namespace Pelorin

namespace AfterJobHost {
// The language index handed to plug-ins (0 to 15), set by Initialize.
Pelorin::VUInt32 GetLanguageIndex();
Pelorin::VUInt32 ComputeLanguageIndex(std::uint16_t languageId);
} // namespace AfterJobHost
