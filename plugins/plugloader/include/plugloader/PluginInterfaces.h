// The contract between the plug-in loader and every host that accepts
// plug-ins: plug-in file objects, their PiPL, and the module factories and
// modules through which the hosts take the files the loader finds. The
// operations keep the slot order their callers rely on.
#pragma once

#include <cstdint>
#include <vector>

#include "QDR/ImmutableString.h"
#include "QDR/InterfaceRef.h"
#include "QDR/Module.h"
#include "QDR/RegistryKey.h"
#include "plugloader/Catalogue.h"
#include "qelcore/String.h"
#include "sdk/PiPL.h"

namespace Zq {

using zereviz::UTF16String;

class PiPL;

// A plug-in property list (slots 4 to 19).
class IPiPL : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPiPL;

    virtual int32_t GetVersion() = 0;
    virtual int32_t GetSpecVersion() = 0;
    virtual int32_t GetKind() = 0;
    virtual UTF16String GetName() = 0;
    virtual QDR::ImmutableString GetMatchName() = 0;
    virtual UTF16String GetCategory() = 0;
    virtual UTF16String GetEntryPointName() = 0;
    // Data length of the first property with the key and id 0, or -1.
    virtual int32_t GetPropertySize(int32_t key) = 0;
    // 0 and a copy of that property's data, or -1 and an empty `out`.
    virtual int32_t GetProperty(int32_t key, std::vector<char>& out) = 0;
    virtual int32_t GetAnimFilterInfo(ANIM_FilterInfo* out) = 0;
    virtual int32_t GetAnimParamProperty(int32_t index, ANIM_ParamAtom* out) = 0;
    // True when the list holds no bytes (a list with count 0 is not empty).
    virtual bool IsEmpty() = 0;
    virtual QDR::Result ReadFromRegistry(QDR::RegistryKey& key) = 0;
    virtual QDR::Result WriteToRegistry(QDR::RegistryKey& key) = 0;
    virtual void DumpInfo(zereviz::UTF16OutputStream& out) = 0;
    virtual QDR::InterfaceRef<IPiPL> GetSelfReference() = 0;
};

using PluginEntryPoint = int (*)();

// One plug-in file (slots 4 to 18).
class IPlugin : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPlugin;

    // The code module, loaded on first use; empty when it cannot be loaded.
    virtual QDR::ModulePtr Load() = 0;
    virtual void Free() = 0;
    virtual const UTF16String& GetFullPath() = 0;
    virtual UTF16String GetTitle() = 0;
    virtual int32_t GetType() = 0;
    virtual int32_t GetDrawType() = 0;
    virtual int32_t GetVersion() = 0;
    virtual QDR::ImmutableString GetMatchName() = 0;
    virtual UTF16String GetCategory() = 0;
    // The export's address (loading the module), or null.
    virtual PluginEntryPoint GetEntryPoint(const UTF16String& name) = 0;
    // The PiPL, read once; empty when there is none.
    virtual QDR::InterfaceRef<IPiPL> GetPiPL() = 0;
    virtual QDR::ModulePtr GetResModule() = 0;
    virtual void ReleaseResModule() = 0;
    virtual QDR::InterfaceRef<PiPL> LoadPiPL() = 0;
    virtual QDR::InterfaceRef<IPlugin> GetSelfReference() = 0;
};

// What a host made of one plug-in file (slots 4 to 6).
class IPluginModule : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPluginModule;

    // Names the module's cache sub-key.
    virtual UTF16String GetDisplayName() = 0;
    // Stores the module under `key`; *stored false when it cannot be cached.
    // Negative on failure.
    virtual QDR::Result WriteToCache(QDR::RegistryKey& key, bool* stored) = 0;
    // Negative on failure (the loader then loads the file from disk).
    virtual QDR::Result ReadFromCache(QDR::RegistryKey& key) = 0;
};

// Results of IPluginModuleFactory::LoadModule.
enum PluginLoadResult : uint32_t {
    kPluginNotRecognized = 0,
    kPluginRecognizedAskAgain = 1, // ask again with the next index
    kPluginRecognized = 2,
};

// A host's acceptor of plug-in files (slots 4 to 6).
class IPluginModuleFactory : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPluginModuleFactory;

    // A module for a plug-in restored from the cache.
    virtual void CreateModule(QDR::InterfaceRef<IPluginModule>& outModule,
                              const QDR::InterfaceRef<IPlugin>& plugin) = 0;
    // A module for the file's index-th plug-in, read from disk; *loadResult
    // is one of PluginLoadResult.
    virtual void LoadModule(QDR::InterfaceRef<IPluginModule>& outModule, const QDR::InterfaceRef<IPlugin>& plugin,
                            uint32_t index, uint32_t* loadResult) = 0;
    // Hands a started module to the factory's host.
    virtual void ModuleLoaded(const QDR::InterfaceRef<IPluginModule>& module) = 0;
};

} // namespace Zq
