#include "afterjobhost/Services.h"

#include <QDR/Directory.h>
#include <QDR/PathUtils.h>
#include <qelcore/FileSupport.h>
#include <qvtfoundation/System.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace Pelorin {

namespace fs = zereviz::filesupport;

namespace {

std::atomic<CVServicesManager*> gProcessManager{nullptr};

// Length with the terminator; the text with it when a buffer is given.
VResult GiveText(const std::u16string& text, VUnicode* buffer, VUInt32* length)
{
    if (length == nullptr)
        return AfterJobHost::kInvalidArgumentPointerNULL;
    *length = static_cast<VUInt32>(text.size() + 1);
    if (buffer != nullptr)
        std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(VUnicode));
    return 0;
}

VResult GiveFolder(const char16_t* name, VUnicode* buffer, VUInt32* length)
{
    return GiveText(QDR::DirectoryRegistry::FindDirectory(name), buffer, length);
}

// A folder under the application folder, with a trailing separator.
std::u16string AppSubfolder(const char16_t* first, const char16_t* second)
{
    std::u16string path = QDR::DirectoryRegistry::FindDirectory(u"application");
    const char16_t sep = QDR::PathUtils::kPathSeparator;
    if (!path.empty() && path.back() != sep)
        path += sep;
    return path + first + sep + second + sep;
}

VResult GiveRegistryRoot(const char16_t* keyPath, VUInt32* rootKey, VUnicode* buffer, VUInt32* length)
{
    if (rootKey != nullptr)
        *rootKey = 0x80000002;
    if (length == nullptr)
        return AfterJobHost::kInvalidArgumentPointerNULL;
    const std::u16string path(keyPath);
    const VUInt32 capacity = *length;
    const auto needed = static_cast<VUInt32>(path.size() + 1);
    *length = needed;
    if (buffer != nullptr && capacity >= needed)
        std::memcpy(buffer, path.c_str(), needed * sizeof(VUnicode));
    return 0;
}

// ---- the defaults ----
VResult DefaultNothingText(VUnicode*, VUInt32*) { return 0; }
VResult DefaultZeroSecond(VUnicode*, VUInt32* value)
{
    if (value != nullptr)
        *value = 0;
    return 0;
}
VResult DefaultLanguage(VUInt32* a, VUInt32* b)
{
    if (a != nullptr)
        *a = 0;
    if (b != nullptr)
        *b = 0;
    return 0;
}
VResult DefaultSystemTime(TimeUtils::VSystemTime* time) { return TimeUtils::GetSystemTime(time); }
VResult DefaultRegistryRoot(VUInt32* rootKey, VUnicode* buffer, VUInt32* length)
{
    return GiveRegistryRoot(u"SOFTWARE\\Tollan\\Cutwell\\7.0\\", rootKey, buffer, length);
}
VResult NotImplemented3(void*, void*, void*) { return AfterJobHost::kInterfaceNotImplemented; }
VResult NotImplementedText3(VUnicode*, VUInt32*) { return AfterJobHost::kInterfaceNotImplemented; }
VResult NotImplementedText4(VUnicode*, VUInt32*) { return AfterJobHost::kInterfaceFunctionNotImplemented; }
VResult DefaultHostApplication(unsigned char* out)
{
    if (out != nullptr)
        *out = 0;
    return 0;
}
VResult DefaultSupportedHost(unsigned char* out)
{
    if (out != nullptr)
        *out = 1;
    return 0;
}
VResult DefaultReserved22(void*, void*, VUInt32* out)
{
    if (out != nullptr)
        *out = 0;
    return AfterJobHost::kInterfaceFunctionNotImplemented;
}
VResult DefaultFolderByKind(VUInt32, VUnicode*, VUInt32*) { return AfterJobHost::kInterfaceFunctionNotImplemented; }
VResult DefaultQueryOption(VUInt32 flag, unsigned char* out, VUInt32* count)
{
    if (flag != 0)
        return 0;
    if (out != nullptr && count != nullptr && *count == 1) {
        *out = 0;
        return 0;
    }
    return AfterJobHost::kInvalidArgument;
}

// ---- the post-encoder's entries ----
VResult HookExecutableName(VUnicode* buffer, VUInt32* length)
{
    if (length == nullptr)
        return AfterJobHost::kInvalidArgumentPointerNULL;
    try {
        const std::u16string name = fs::Dir::ExecutableFile().GetName();
        *length = static_cast<VUInt32>(name.size());
        if (buffer != nullptr)
            std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(VUnicode));
        return 0;
    } catch (...) {
        return AfterJobHost::kErrorUnknown;
    }
}

template <const char16_t* const* Name>
VResult HookFolder(VUnicode* buffer, VUInt32* length)
{
    try {
        return GiveFolder(*Name, buffer, length);
    } catch (...) {
        return AfterJobHost::kErrorUnknown;
    }
}
constexpr const char16_t* kApplication = u"application";
constexpr const char16_t* kWriters = u"QVT.writers";
constexpr const char16_t* kCodecs = u"QVT.codecs";
constexpr const char16_t* kSystemPresets = u"QVT.systempresets";
constexpr const char16_t* kFilters = u"QVT.filters";
constexpr const char16_t* kPostEncode = u"QVT.postencode";

VResult HookLanguage(VUInt32* language, VUInt32* sublanguage)
{
    if (language != nullptr)
        *language = AfterJobHost::GetLanguageIndex();
    if (sublanguage != nullptr)
        *sublanguage = 0;
    return 0;
}
VResult HookRegistryRoot(VUInt32* rootKey, VUnicode* buffer, VUInt32* length)
{
    return GiveRegistryRoot(u"SOFTWARE\\Tollan\\Reelmill\\1.x\\TestClient\\", rootKey, buffer, length);
}
VResult HookCacheFolder(VUnicode* buffer, VUInt32* length)
{
    try {
        return GiveText(AppSubfolder(u"MediaIO", u"cache"), buffer, length);
    } catch (...) {
        return AfterJobHost::kErrorUnknown;
    }
}
VResult HookReadersFolder(VUnicode* buffer, VUInt32* length)
{
    try {
        return GiveText(AppSubfolder(u"MediaIO", u"readers"), buffer, length);
    } catch (...) {
        return AfterJobHost::kErrorUnknown;
    }
}
VResult HookHostApplication(unsigned char* out)
{
    if (out != nullptr)
        *out = 1;
    return 0;
}
VResult HookFolderByKind(VUInt32 kind, VUnicode* buffer, VUInt32* length)
{
    try {
        switch (kind) {
        case 0: return GiveFolder(u"application", buffer, length);
        case 2: return GiveFolder(u"QVT.core.dictionary", buffer, length);
        case 3: return GiveFolder(u"QVT.cliprecap", buffer, length);
        default: return AfterJobHost::kInterfaceFunctionNotImplemented;
        }
    } catch (...) {
        return AfterJobHost::kErrorUnknown;
    }
}

void* DefaultAllocate(VUInt32 size) { return std::malloc(size); }
void DefaultFree(void* block) { std::free(block); }
VResult MemoryStatus() { return 0; }
void* HostAllocate(VUInt32 size) { return ::operator new(size, std::nothrow); }
void HostFree(void* block) { ::operator delete(block); }

} // namespace

void FillDefaultHostService(VHostService* t)
{
    t->Reserved0 = DefaultNothingText;
    t->GetExecutableName = DefaultZeroSecond;
    t->Reserved2 = DefaultNothingText;
    t->GetApplicationFolder = DefaultNothingText;
    t->GetWritersFolder = DefaultNothingText;
    t->GetCodecsFolder = DefaultNothingText;
    t->GetSystemPresetsFolder = DefaultZeroSecond;
    t->SavePrefsBlock = SavePrefsBlock;
    t->LoadPrefsBlock = LoadPrefsBlock;
    t->GetLanguage = DefaultLanguage;
    t->GetSystemTime = DefaultSystemTime;
    t->GetRegistryRoot = DefaultRegistryRoot;
    t->Reserved12 = NotImplemented3;
    t->Reserved13 = NotImplemented3;
    t->GetCacheFolder = NotImplementedText3;
    t->GetFiltersFolder = NotImplementedText4;
    t->GetPostEncodeFolder = nullptr;
    t->SavePrefsBlockByKey = SavePrefsBlockByKey;
    t->LoadPrefsBlockByKey = LoadPrefsBlockByKey;
    t->GetReadersFolder = NotImplementedText4;
    t->IsHostApplication = DefaultHostApplication;
    t->IsSupportedHost = DefaultSupportedHost;
    t->Reserved22 = DefaultReserved22;
    t->GetFolderByKind = DefaultFolderByKind;
    t->QueryOption = DefaultQueryOption;
}

void FillDefaultMemoryService(VMemoryService* t)
{
    t->Allocate = DefaultAllocate;
    t->Free = DefaultFree;
    t->FreeArray = DefaultFree;
    t->QueryStatus = MemoryStatus;
}

VUInt32 PostEncoderServiceHook(const char* name, VUInt32, void** service)
{
    if (name == nullptr || service == nullptr || *service == nullptr)
        return 0;
    if (std::strcmp(name, kVHostServiceName) == 0) {
        auto* t = static_cast<VHostService*>(*service);
        t->GetExecutableName = HookExecutableName;
        t->GetApplicationFolder = HookFolder<&kApplication>;
        t->GetWritersFolder = HookFolder<&kWriters>;
        t->GetCodecsFolder = HookFolder<&kCodecs>;
        t->GetSystemPresetsFolder = HookFolder<&kSystemPresets>;
        t->GetLanguage = HookLanguage;
        t->GetRegistryRoot = HookRegistryRoot;
        t->GetCacheFolder = HookCacheFolder;
        t->GetFiltersFolder = HookFolder<&kFilters>;
        t->GetPostEncodeFolder = HookFolder<&kPostEncode>;
        t->GetReadersFolder = HookReadersFolder;
        t->IsHostApplication = HookHostApplication;
        t->IsSupportedHost = DefaultSupportedHost;
        t->GetFolderByKind = HookFolderByKind;
    } else if (std::strcmp(name, kVMemoryServiceName) == 0) {
        auto* t = static_cast<VMemoryService*>(*service);
        t->Allocate = HostAllocate;
        t->Free = HostFree;
        t->FreeArray = HostFree;
    }
    return 0;
}

CVServicesManager* GetProcessServicesManager() { return gProcessManager.load(); }
void SetProcessServicesManager(CVServicesManager* manager) { gProcessManager.store(manager); }

CVServicesManager* CVServicesManager::Create() { return new (std::nothrow) CVServicesManager(); }

// Nothing asks the manager for an interface; it never claims one.
VResult CVServicesManager::QueryInterface(const _VGUID&, void** out)
{
    if (out != nullptr)
        *out = nullptr;
    return AfterJobHost::kNoInterface;
}

VUInt32 CVServicesManager::AddRef()
{
    QDR::CriticalSectionLock lock(mLock);
    return ++mRefs;
}

VUInt32 CVServicesManager::Release()
{
    VUInt32 left;
    {
        QDR::CriticalSectionLock lock(mLock);
        left = --mRefs;
    }
    if (left == 0) {
        CVServicesManager* self = this;
        gProcessManager.compare_exchange_strong(self, nullptr);
        delete this;
    }
    return left;
}

VResult CVServicesManager::Acquire(const char* name, VUInt32 version, void** out)
{
    if (name == nullptr)
        return AfterJobHost::kUnknownService;
    struct Known {
        const char* name;
        VUInt32 maxVersion;
    };
    static constexpr Known kKnown[] = {{kVHostServiceName, 2},
                                       {kVMemoryServiceName, 0},
                                       {kVErrorManagerServiceName, 0},
                                       {kVLogServiceName, 0},
                                       {kVStringServiceName, 0}};
    int which = -1;
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(name, kKnown[i].name) == 0)
            which = i;
    if (which < 0)
        return AfterJobHost::kUnknownService;
    if (out == nullptr)
        return AfterJobHost::kInvalidServicePointer;
    if (version > kKnown[which].maxVersion)
        return AfterJobHost::kInvalidServiceVersion;
    switch (which) {
    case 0: {
        auto* table = new (std::nothrow) VHostService;
        if (table == nullptr)
            return AfterJobHost::kErrorUnknown;
        FillDefaultHostService(table);
        *out = table;
        ++mUsage.host;
        return 0;
    }
    case 1: {
        auto* table = new (std::nothrow) VMemoryService;
        if (table == nullptr)
            return AfterJobHost::kErrorUnknown;
        FillDefaultMemoryService(table);
        *out = table;
        ++mUsage.memory;
        return 0;
    }
    case 2: *out = static_cast<IVErrorManager*>(GetProcessErrorManager(true)); return 0;
    case 3: {
        auto* table = new (std::nothrow) VLogService{CreateLogFile};
        if (table == nullptr)
            return AfterJobHost::kErrorUnknown;
        *out = table;
        ++mUsage.log;
        return 0;
    }
    default: {
        QDR::CriticalSectionLock lock(mLock);
        auto* strings = new (std::nothrow) CQVTZStringService();
        *out = static_cast<QVTZStringService*>(strings);
        if (strings == nullptr)
            return 1;
        ++mUsage.strings;
        return 0;
    }
    }
}

VResult CVServicesManager::AcquireService(const char* name, VUInt32 version, void** service)
{
    VResult result = Acquire(name, version, service);
    if (VServiceHook hook = mHook)
        hook(name, version, service);
    return result;
}

VResult CVServicesManager::ReleaseService(const char* name, VUInt32 version, void** service)
{
    if (name == nullptr)
        return AfterJobHost::kUnknownService;
    if (std::strcmp(name, kVHostServiceName) == 0 || std::strcmp(name, kVMemoryServiceName) == 0 ||
        std::strcmp(name, kVLogServiceName) == 0) {
        if (service != nullptr) {
            if (std::strcmp(name, kVHostServiceName) == 0) {
                delete static_cast<VHostService*>(*service);
                --mUsage.host;
            } else if (std::strcmp(name, kVMemoryServiceName) == 0) {
                delete static_cast<VMemoryService*>(*service);
                --mUsage.memory;
            } else {
                delete static_cast<VLogService*>(*service);
                --mUsage.log;
            }
            *service = nullptr;
        }
        return 0;
    }
    if (std::strcmp(name, kVErrorManagerServiceName) == 0) {
        if (service == nullptr)
            return AfterJobHost::kInvalidServicePointer;
        if (version != 0)
            return AfterJobHost::kInvalidServiceVersion;
        // The error manager lives until the module stops; one handed back
        // after that (a script's objects let go at the script host's end)
        // is gone already and is not touched.
        auto* manager = static_cast<IVErrorManager*>(*service);
        if (manager != nullptr && manager == static_cast<IVErrorManager*>(GetProcessErrorManager(false)))
            manager->Release();
        return 0;
    }
    if (std::strcmp(name, kVStringServiceName) == 0) {
        QDR::CriticalSectionLock lock(mLock);
        if (service != nullptr && *service != nullptr)
            static_cast<QVTZStringService*>(*service)->Release();
        --mUsage.strings;
        return 0;
    }
    return AfterJobHost::kUnknownService;
}

VResult CVServicesManager::SetServiceHook(VServiceHook hook)
{
    mHook = hook;
    return 0;
}

VResult CVServicesManager::GetServiceHook(VServiceHook* out)
{
    if (out == nullptr)
        return AfterJobHost::kInvalidArgumentPointerNULL;
    *out = mHook;
    return 0;
}

} // namespace Pelorin
