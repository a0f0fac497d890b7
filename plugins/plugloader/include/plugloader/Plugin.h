// Plug-in file objects: one reference-counted object per plug-in file the
// loader looks at, and the process-wide registry of module factories
// through which the loader offers each file to the hosts.
#pragma once

#include <map>

#include "QDR/CriticalSection.h"
#include "QDR/ObjectImpl.h"
#include "plugloader/PiPL.h"
#include "plugloader/PluginInterfaces.h"
#include "qelcore/Guid.h"

namespace Zq {

// The shared part of every plug-in object; subclasses add the counting and
// the interface query.
class PluginImpl : public IPlugin {
public:
    static constexpr QDR::IID kIID = kIID_PluginImpl;

    QDR::ModulePtr Load() override;
    void Free() override {}
    const UTF16String& GetFullPath() override { return mFullPath; }
    UTF16String GetTitle() override { return mTitle; }
    int32_t GetType() override { return mKind; }
    int32_t GetDrawType() override { return mDrawType; }
    int32_t GetVersion() override { return 0; }
    QDR::ImmutableString GetMatchName() override { return mMatchName; }
    UTF16String GetCategory() override { return mCategory; }
    PluginEntryPoint GetEntryPoint(const UTF16String& name) override;
    QDR::InterfaceRef<IPiPL> GetPiPL() override;
    QDR::ModulePtr GetResModule() override { return Load(); }
    void ReleaseResModule() override { Free(); }
    QDR::InterfaceRef<PiPL> LoadPiPL() override;

    void SetType(int32_t kind) { mKind = kind; }
    void SetDrawType(int32_t drawType) { mDrawType = drawType; }
    void SetFullPath(const UTF16String& path) { mFullPath = path; }
    void SetTitle(const UTF16String& title) { mTitle = title; }
    void SetCategory(const UTF16String& category) { mCategory = category; }
    void SetMatchName(const QDR::ImmutableString& matchName) { mMatchName = matchName; }
    // The code module when it is loaded, without loading it.
    QDR::ModulePtr GetModuleHandleW() const { return mModule; }

protected:
    PluginImpl() = default;
    ~PluginImpl() override = default;
    // Copies path, title, kind, draw type, match name and category.
    void Init(const QDR::InterfaceRef<IPlugin>& other);

private:
    UTF16String mFullPath;
    UTF16String mTitle;
    int32_t mKind = 0;
    int32_t mDrawType = 0;
    QDR::ImmutableString mMatchName;
    QDR::InterfaceRef<PiPL> mPiPL;
    UTF16String mCategory;
    QDR::ModulePtr mModule;
};

// The plug-in object of every file that is not an effect (".kfx").
class Plugin final : public QDR::ObjectImpl<Plugin, PluginImpl> {
public:
    void* QueryOtherInterface(const QDR::IID& iid);
    QDR::InterfaceRef<IPlugin> GetSelfReference() override { return QDR::InterfaceRef<IPlugin>(this); }
};

// The plug-in object of effect files: resources and PiPL may come from a
// language twin beside the file ("Blur.kfx.french").
class KFPlugin final : public QDR::ObjectImpl<KFPlugin, PluginImpl> {
public:
    void* QueryOtherInterface(const QDR::IID& iid);
    QDR::InterfaceRef<IPlugin> GetSelfReference() override { return QDR::InterfaceRef<IPlugin>(this); }

    QDR::ModulePtr GetResModule() override;
    void ReleaseResModule() override;
    QDR::InterfaceRef<PiPL> LoadPiPL() override;

    // The twin's path for the UI language, or the file's own path.
    UTF16String GetLocalizedResourcePath();

private:
    QDR::ModulePtr mResModule;
    int32_t mResModuleUseCount = 0;
};

// ".french", ".german", ".japanese", ".italian" for those UI languages,
// else empty.
UTF16String GetLanguageFolderSuffix();

// A KFPlugin for ".kfx" (any case), else a Plugin, with its path and title
// (the file name) set.
QDR::InterfaceRef<PluginImpl> CreatePluginForFile(const UTF16String& path);

// The module factories, ordered by GUID: the order in which a file is offered.
using PluginModuleFactoryRegistry = std::map<zereviz::utility::Guid, QDR::InterfaceRef<IPluginModuleFactory>>;

// Enters a factory; a GUID already present keeps its first factory. An
// empty factory is an input contract violation.
void RegisterPluginModuleFactory(const zereviz::utility::Guid& id, QDR::InterfaceRef<IPluginModuleFactory> factory);
// The registry, read by the loader (not locked: written at start-up).
const PluginModuleFactoryRegistry& GetPluginModuleFactoryRegistry();
// Releases every factory (the loader's last shut-down).
void ClearPluginModuleFactoryRegistry();

} // namespace Zq
