// What a post-encode command plug-in (".vpe") sees of the host: the entry
// function, the iterator and command faces it hands out, and the plain
// function tables and objects it acquires through the services manager.
// Built on the property library's types; 32-bit numbers, UTF-16 texts, C
// calling convention.
//
// SetChangeNotifier takes the property-change notification form
// (VPropNotifyCallback: 8-bit result, 32-bit kind of change) rather than the
// mediator's dependency callback (32-bit result, status): that is the form
// the host's handler is written in, so the command calls it as such.
#pragma once

#include <pelorinprops/Interfaces.h>
#include <pelorinprops/Types.h>
#include <qvtfoundation/System.h>

#include <cstddef>

namespace Pelorin {

// The command's notification of changed settings to the host: kind 1 with
// the list of the properties that changed.
using VChangeNotifier = VPropNotifyCallback;

class IVPostEncodeCmd : public IVUnknown {
public:
    virtual VResult CleanUp() = 0;
    virtual VResult Execute() = 0;
    virtual VResult GetCommandID(VUInt32* out) = 0;
    virtual VResult GetPropertyVault(IVPropertyVault** out) = 0;
    virtual VResult SetChangeNotifier(VChangeNotifier callback, void* context) = 0;
    // (0, 0, takes output files, count holding 1)
    virtual VResult QueryFileHandling(VUInt32 reserved1, VUInt32 reserved2, unsigned char* takesFiles,
                                      VUInt32* count) = 0;
    // (1, path): one output file per call, in output order.
    virtual VResult AddOutputFile(VUInt32 kind, const VUnicode* path) = 0;

protected:
    ~IVPostEncodeCmd() = default;
};

class IVPostEncodeCmdIterator : public IVUnknown {
public:
    virtual VResult GetCount(VUInt32* count) = 0;
    virtual VResult GetCommand(VUInt32 index, IVPostEncodeCmd** command) = 0;

protected:
    ~IVPostEncodeCmdIterator() = default;
};

// The plug-in's one entry, exported as "VGetPostEncodeCmdIterator".
extern "C" typedef VResult (*VGetPostEncodeCmdIteratorProc)(IVPostEncodeCmdIterator** iterator,
                                                            IVServicesManager* services);
inline constexpr const char* kVPostEncodeEntryName = "VGetPostEncodeCmdIterator";

// Service names handed to AcquireService.
inline constexpr const char* kVHostServiceName = "Pelq Host Service";
inline constexpr const char* kVMemoryServiceName = "Pelq Memory Service";
inline constexpr const char* kVErrorManagerServiceName = "Pelq Error Manager Service";
inline constexpr const char* kVLogServiceName = "Pelq Log Service";
inline constexpr const char* kVStringServiceName = "QVT ZString Service";

// The 25 entries of the host service, in table order.
struct VHostService {
    VResult (*Reserved0)(VUnicode* buffer, VUInt32* length);
    VResult (*GetExecutableName)(VUnicode* buffer, VUInt32* length);
    VResult (*Reserved2)(VUnicode* buffer, VUInt32* length);
    VResult (*GetApplicationFolder)(VUnicode* buffer, VUInt32* length);
    VResult (*GetWritersFolder)(VUnicode* buffer, VUInt32* length);
    VResult (*GetCodecsFolder)(VUnicode* buffer, VUInt32* length);
    VResult (*GetSystemPresetsFolder)(VUnicode* buffer, VUInt32* length);
    VResult (*SavePrefsBlock)(const void* data, VUInt32 size);
    VResult (*LoadPrefsBlock)(void* buffer, VUInt32* size);
    VResult (*GetLanguage)(VUInt32* language, VUInt32* sublanguage);
    VResult (*GetSystemTime)(TimeUtils::VSystemTime* time);
    VResult (*GetRegistryRoot)(VUInt32* rootKey, VUnicode* buffer, VUInt32* length);
    VResult (*Reserved12)(void* a, void* b, void* c);
    VResult (*Reserved13)(void* a, void* b, void* c);
    VResult (*GetCacheFolder)(VUnicode* buffer, VUInt32* length);
    VResult (*GetFiltersFolder)(VUnicode* buffer, VUInt32* length);
    VResult (*GetPostEncodeFolder)(VUnicode* buffer, VUInt32* length);
    VResult (*SavePrefsBlockByKey)(VUInt32 key, const void* data, VUInt32 size);
    VResult (*LoadPrefsBlockByKey)(VUInt32 key, void* buffer, VUInt32* size);
    VResult (*GetReadersFolder)(VUnicode* buffer, VUInt32* length);
    VResult (*IsHostApplication)(unsigned char* out);
    VResult (*IsSupportedHost)(unsigned char* out);
    VResult (*Reserved22)(void* a, void* b, VUInt32* out);
    VResult (*GetFolderByKind)(VUInt32 kind, VUnicode* buffer, VUInt32* length);
    VResult (*QueryOption)(VUInt32 flag, unsigned char* out, VUInt32* count);
};
static_assert(sizeof(VHostService) == 25 * sizeof(void*));
static_assert(offsetof(VHostService, QueryOption) == 24 * sizeof(void*));

struct VMemoryService {
    void* (*Allocate)(VUInt32 size);
    void (*Free)(void* block);
    void (*FreeArray)(void* block);
    VResult (*QueryStatus)();
};
static_assert(sizeof(VMemoryService) == 4 * sizeof(void*));

inline constexpr _VGUID IID_IVLogFileWriter = {
    0xB5E5F31C, 0x06C3, 0x4851, {0xA6, 0x2E, 0xF5, 0xEE, 0xE7, 0xEA, 0xAC, 0x56}};

class IVLogFileWriter : public IVUnknown {
public:
    static constexpr const _VGUID& kIID = IID_IVLogFileWriter;

    virtual VResult WriteLine(const VUnicode* text, VUInt32 level, const VUnicode* prefix) = 0;
    virtual VResult WriteNewLines(VUInt32 count) = 0;
    virtual VResult WriteIndents(VUInt32 count) = 0;
    virtual VResult SetIndent(VUInt32 depth) = 0;
    virtual VResult GetIndent(VUInt32* out) = 0;
    virtual VResult SetLevelMask(VUInt32 mask) = 0;
    virtual VResult GetLevelMask(VUInt32* out) = 0;

protected:
    ~IVLogFileWriter() = default;
};

struct VLogService {
    IVLogFileWriter* (*CreateLogFile)(const VUnicode* path);
};
static_assert(sizeof(VLogService) == sizeof(void*));

// The process's error manager: commands record their last failure here.
class IVErrorManager : public IVUnknown {
public:
    virtual VResult IgnoreError(VResult code) = 0;
    virtual VResult SetError(VResult code, VUInt32 a, VUInt32 b, const VUnicode* text) = 0;
    virtual VResult GetLastError() = 0;
    virtual VResult GetErrorString(VResult code, VUInt32* length, VUnicode* buffer) = 0;
    virtual VUInt32 GetErrorSeverity(VResult code) = 0;

protected:
    ~IVErrorManager() = default;
};

} // namespace Pelorin
