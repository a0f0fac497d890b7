#include "plugloader/Plugin.h"

#include <mutex>

#include "QDR/Language.h"
#include "QDR/PathUtils.h"
#include "QDR/StringUtils.h"
#include "qelcore/Error.h"

namespace Zq {

namespace {

QDR::CriticalSection& ResourceLock()
{
    static QDR::CriticalSection sLock;
    return sLock;
}

PluginModuleFactoryRegistry& Registry()
{
    static PluginModuleFactoryRegistry sRegistry;
    return sRegistry;
}

// The plug-in faces every caller asks for.
void* PluginFace(PluginImpl* self, const QDR::IID& iid)
{
    if (iid == kIID_IPlugin || iid == kIID_PluginImpl)
        return static_cast<IPlugin*>(self);
    return nullptr;
}

} // namespace

QDR::ModulePtr PluginImpl::Load()
{
    if (!mModule)
        QDR::Module::Load(mFullPath, mModule);
    return mModule;
}

PluginEntryPoint PluginImpl::GetEntryPoint(const UTF16String& name)
{
    Load();
    if (!mModule)
        return nullptr;
    return reinterpret_cast<PluginEntryPoint>(mModule->GetProcAddress(QDR::StringUtils::ToMultiByte(name)));
}

QDR::InterfaceRef<IPiPL> PluginImpl::GetPiPL()
{
    if (!mPiPL)
        mPiPL = LoadPiPL();
    return QDR::InterfaceRef<IPiPL>(mPiPL.Get_NoThrow());
}

QDR::InterfaceRef<PiPL> PluginImpl::LoadPiPL()
{
    QDR::InterfaceRef<PiPL> pipl = QDR::MakeObject<PiPL>();
    QDR::ModulePtr module = Load();
    if (module)
        pipl->LoadFromResource(*module);
    return pipl;
}

void PluginImpl::Init(const QDR::InterfaceRef<IPlugin>& other)
{
    zereviz::config::CheckInputContract(bool(other), "inOther != NULL", "Src/Plugin", 58);
    mFullPath = other->GetFullPath();
    mTitle = other->GetTitle();
    mKind = other->GetType();
    mDrawType = other->GetDrawType();
    mMatchName = other->GetMatchName();
    mCategory = other->GetCategory();
}

void* Plugin::QueryOtherInterface(const QDR::IID& iid) { return PluginFace(this, iid); }

void* KFPlugin::QueryOtherInterface(const QDR::IID& iid) { return PluginFace(this, iid); }

UTF16String KFPlugin::GetLocalizedResourcePath()
{
    const UTF16String& path = GetFullPath();
    UTF16String suffix = GetLanguageFolderSuffix();
    if (suffix.empty())
        return path;
    return QDR::PathUtils::GetFullDirectoryPart(path) + QDR::PathUtils::GetFullFilePart(path) + suffix;
}

QDR::ModulePtr KFPlugin::GetResModule()
{
    QDR::CriticalSectionLock lock(ResourceLock());
    if (!mResModule) {
        UTF16String localized = GetLocalizedResourcePath();
        // A language twin holds resources only: it is opened as data.
        if (localized != GetFullPath() && QDR::PathUtils::ExistsOnDisk(localized))
            QDR::Module::LoadAsData(localized, mResModule);
        else
            QDR::Module::Load(GetFullPath(), mResModule);
    }
    ++mResModuleUseCount;
    return mResModule;
}

void KFPlugin::ReleaseResModule()
{
    QDR::CriticalSectionLock lock(ResourceLock());
    if (mResModuleUseCount <= 0)
        return;
    if (--mResModuleUseCount == 0) {
        QDR::ModulePtr code = GetModuleHandleW();
        if (mResModule && code && mResModule->GetNativeModule() == code->GetNativeModule())
            Free();
        mResModule.Reset();
    }
}

QDR::InterfaceRef<PiPL> KFPlugin::LoadPiPL()
{
    UTF16String localized = GetLocalizedResourcePath();
    if (localized != GetFullPath() && QDR::PathUtils::ExistsOnDisk(localized)) {
        QDR::ModulePtr twin;
        if (QDR::Module::LoadAsData(localized, twin) == QDR::kSuccess && twin) {
            QDR::InterfaceRef<PiPL> pipl = QDR::MakeObject<PiPL>();
            pipl->LoadFromResource(*twin);
            return pipl;
        }
    }
    return PluginImpl::LoadPiPL();
}

UTF16String GetLanguageFolderSuffix()
{
    switch (QDR::GetPrimaryLanguageID()) {
    case QDR::kLanguage_French: return u".french";
    case QDR::kLanguage_German: return u".german";
    case QDR::kLanguage_Japanese: return u".japanese";
    case QDR::kLanguage_Italian: return u".italian";
    default: return {};
    }
}

QDR::InterfaceRef<PluginImpl> CreatePluginForFile(const UTF16String& path)
{
    QDR::InterfaceRef<PluginImpl> plugin;
    if (zereviz::utility::FoldCase(QDR::PathUtils::GetExtensionPart(path)) == u".kfx")
        plugin = QDR::QueryInterfaceRef<PluginImpl>(static_cast<PluginImpl*>(new KFPlugin()));
    else
        plugin = QDR::QueryInterfaceRef<PluginImpl>(static_cast<PluginImpl*>(new Plugin()));
    if (!plugin)
        throw QDR::NullInterfaceException();
    plugin->SetFullPath(path);
    plugin->SetTitle(QDR::PathUtils::GetFullFilePart(path));
    return plugin;
}

void RegisterPluginModuleFactory(const zereviz::utility::Guid& id, QDR::InterfaceRef<IPluginModuleFactory> factory)
{
    zereviz::config::CheckInputContract(bool(factory), "inFactory != NULL", "Src/PluginLoaderRegistry", 41);
    Registry().emplace(id, std::move(factory));
}

const PluginModuleFactoryRegistry& GetPluginModuleFactoryRegistry() { return Registry(); }

void ClearPluginModuleFactoryRegistry()
{
    PluginModuleFactoryRegistry released;
    released.swap(Registry());
}

} // namespace Zq
