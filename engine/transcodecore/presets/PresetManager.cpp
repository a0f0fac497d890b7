// Preset managers, their shared station, the preset-manager factory and
// InstantiatePresetManager.
#include "transcodecore/PresetManager.h"

#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"
#include "QDR/PathUtils.h"
#include "QDR/StaticSingleton.h"

namespace TranscodeCore {

using zereviz::UTF16String;

namespace {

// The one station object all managers share; it registers its name when
// made and disposes of it when the last manager lets it go.
class PresetManagerStation final : public QDR::QDRUnknown {
public:
    using Singleton = QDR::StaticSingleton<PresetManagerStation, &GetSingletonLock>;

    // The station object, the registration and the disposal in the destructor all use the same ID
    // and must go on doing so.
    PresetManagerStation() : mStation(kPresetManagerStation)
    {
        QDR::StationRegistry::RegisterStation(kPresetManagerStation);
    }
    ~PresetManagerStation() override { QDR::StationRegistry::DisposeStation(kPresetManagerStation); }

    // Counting goes through the singleton holder, so all managers share one count for the one
    // station.
    uint32_t AddRef() override { return Singleton::AddRef(); }
    uint32_t Release() override { return Singleton::Release(); }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (!out)
            return QDR::kResultNotSupported;
        if (iid == QDR::QDRUnknown::kIID) {
            AddRef();
            *out = this;
            return QDR::kSuccess;
        }
        *out = nullptr;
        return QDR::kResultNotSupported;
    }
    virtual QDR::InterfaceRef<PresetManagerStation> GetSelfRef()
    {
        return QDR::InterfaceRef<PresetManagerStation>(this);
    }
    virtual QDR::ImmutableString GetStationID() { return mStation.GetStationID(); }

private:
    QDR::Station mStation;
};

// Lets the handler decide which system presets are listed. The pointer is not owned: the manager
// makes the filter on the stack and uses it while holding mLock, so Init cannot replace the
// handler in the meantime.
class FilterSystemPresets final : public FileBasedPresetHandler::PresetEnumerator {
public:
    explicit FilterSystemPresets(AbstractPresetHandler* handler) : mHandler(handler) {}
    bool Accept(const IPresetRef& preset) override { return mHandler->AllowSystemPreset(preset); }

private:
    AbstractPresetHandler* mHandler;
};

// One manager ties together a handler for user presets, a list of system folders and an exporter
// module. User presets go through the handler, system presets through the folder search with the
// handler as its filter. Successful saves and deletes of user presets are announced on the shared
// station, so a listener added through one manager also hears of changes made through another.
class PresetManager final : public QDR::ObjectImpl<PresetManager, IPresetManager> {
public:
    PresetManager() : mStation(PresetManagerStation::Singleton::Get<PresetManagerStation>()) {}

    // Has to run before any call that needs the handler. The old handler is dropped before the
    // factory is tested, so after a null factory has thrown, the new folders are set but there is
    // no handler, and calls that need one throw as well.
    QDR::Result Init(const FolderList& folders, std::unique_ptr<PresetHandlerFactory> handlerFactory,
                     Zq::IExporterModuleRef module)
    {
        QDR::CriticalSectionLock lock(mLock);
        mFolders = folders;
        mHandler.reset();
        if (!handlerFactory)
            throw QDR::NullInterfaceException();
        // A null handler is not noticed here; it shows at the first call of Handler().
        mHandler = handlerFactory->GetPresetHandler();
        mModule = std::move(module);
        handlerFactory.reset();
        return 0;
    }

    PresetList GetUserPresets() override
    {
        QDR::CriticalSectionLock lock(mLock);
        return Handler().GetUserPresets(mModule);
    }
    PresetList GetSystemPresets() override
    {
        QDR::CriticalSectionLock lock(mLock);
        FilterSystemPresets filter(&Handler());
        // The last argument asks for the system preset cache. On that road the application type,
        // not the flag before it, decides whether subfolders are searched. Folders that do not
        // exist are passed over by the search.
        return FileBasedPresetHandler::GetPresets(mModule, mFolders, &filter, kPresetType_System, false, true);
    }
    ProxyPresetList GetUserProxyPresets() override
    {
        ProxyPresetList result;
        // Each proxy is given the loaded preset, so a later GetPreset on it returns that one
        // without reading a file.
        for (const IPresetRef& preset : Handler().GetUserPresets(mModule))
            result.push_back(MakeProxyPreset(preset, zereviz::filesupport::File()));
        return result;
    }
    ProxyPresetList GetSystemProxyPresets() override
    {
        QDR::CriticalSectionLock lock(mLock);
        FilterSystemPresets filter(&Handler());
        return FileBasedPresetHandler::GetPresetProxyList(mModule, mFolders, &filter, kPresetType_System, false, true);
    }
    QDR::Result SaveAsUserPreset(IPresetRef preset, const UTF16String& name, const UTF16String& comments,
                                 bool overwrite) override
    {
        QDR::CriticalSectionLock lock(mLock);
        const QDR::Result result = Handler().SaveAsUserPreset(preset, name, comments, overwrite);
        // Negative results are failures, and listeners hear only of a save that worked. The
        // message goes out while mLock is still held.
        if (result >= 0)
            Announce(preset);
        return result;
    }
    // Every delete is made; the answer is the first failure when one failed,
    // else the last result, and one message goes out when any succeeded.
    QDR::Result DeleteUserPresets(PresetList presets) override
    {
        QDR::CriticalSectionLock lock(mLock);
        QDR::Result result = 0;
        // Stays 0 until a delete fails. With the results 0, -5, 0, -7 it ends as -5, and that is
        // returned although the last result was -7.
        QDR::Result firstFailure = 0;
        bool anyDeleted = false;
        for (const IPresetRef& preset : presets) {
            result = Handler().DeleteUserPreset(preset);
            // The second test keeps a later failure from replacing the first.
            if (result < 0 && firstFailure >= 0)
                firstFailure = result;
            if (result >= 0)
                anyDeleted = true;
        }
        if (firstFailure < 0)
            result = firstFailure;
        // A success proves that the list is not empty, so front() is valid here. The one message
        // carries the exporter of that first preset. An empty list returns 0 and sends nothing.
        if (anyDeleted)
            Announce(presets.front());
        return result;
    }
    QDR::Result DeleteUserPreset(IPresetRef preset) override
    {
        QDR::CriticalSectionLock lock(mLock);
        const QDR::Result result = Handler().DeleteUserPreset(preset);
        if (result >= 0)
            Announce(preset);
        return result;
    }
    // The listener joins the station shared by all managers, not this manager alone, so it has to
    // tell from the exporter numbers in a message whether the change concerns it.
    void AddListener(QDR::Listener* listener) override
    {
        QDR::CriticalSectionLock lock(mLock);
        QDR::StationUtils::AddListener(Station().GetStationID(), listener);
    }
    void RemoveListener(QDR::Listener* listener) override
    {
        QDR::CriticalSectionLock lock(mLock);
        QDR::StationUtils::RemoveListener(Station().GetStationID(), listener);
    }
    // Gives the handler's placeholder only when it belongs to this manager's exporter. Without a
    // placeholder the answer is an empty reference and the module is not looked at; with one, a
    // missing module throws.
    IPresetRef GetPlaceHolderPreset() override
    {
        QDR::CriticalSectionLock lock(mLock);
        IPresetRef preset = Handler().GetPlaceHolderPreset();
        if (!preset)
            return {};
        if (!mModule)
            throw QDR::NullInterfaceException();
        // File type and class ID must both agree; the same file type under another class ID
        // belongs to a different exporter.
        if (mModule->GetFileType() == preset->GetExporterFileType() &&
            mModule->GetClassID() == preset->GetExporterClassID())
            return preset;
        return {};
    }
    // Sends no message, unlike the saving of a user preset, so listeners do not learn of a new
    // placeholder.
    QDR::Result SavePlaceHolderPreset(IPresetRef preset) override
    {
        QDR::CriticalSectionLock lock(mLock);
        return Handler().SavePlaceHolderPreset(preset);
    }
    IPresetManagerRef GetSelfRef() override { return IPresetManagerRef(this); }

    // Returns a reference into the manager and takes no lock, so the caller must keep the manager
    // alive and copy what it wants to keep.
    const FolderList& Folders() const { return mFolders; }

private:
    // Turns a missing handler into an exception, so the callers need no test of their own. The
    // reference is good until Init resets mHandler.
    AbstractPresetHandler& Handler()
    {
        if (!mHandler)
            throw QDR::NullInterfaceException();
        return *mHandler;
    }
    PresetManagerStation& Station()
    {
        if (!mStation)
            throw QDR::NullInterfaceException();
        return *mStation;
    }
    // Tells listeners for which exporter the list changed, not which preset. A null preset throws
    // before anything is sent.
    void Announce(const IPresetRef& preset)
    {
        if (!preset)
            throw QDR::NullInterfaceException();
        const PresetListChangedMessage message(preset->GetExporterClassID(), preset->GetExporterFileType());
        QDR::StationUtils::BroadcastMessage(Station().GetStationID(), message);
    }

    std::unique_ptr<AbstractPresetHandler> mHandler;
    FolderList mFolders;
    // Init accepts a null module, but the cached search for system presets and the placeholder
    // comparison throw without one.
    Zq::IExporterModuleRef mModule;
    // Taken in the constructor and held for the manager's whole life, so the station ID stays
    // registered as long as a manager can announce on it.
    QDR::InterfaceRef<PresetManagerStation> mStation;
    QDR::CriticalSection mLock;
};

// The ways to create a manager differ only in their arguments: a single folder becomes a list of
// one, and a user folder becomes a file based handler factory. They all end in the first overload,
// the one place where a manager is made.
class PresetManagerFactory final : public IPresetManagerFactory {
public:
    using Singleton = QDR::StaticSingleton<PresetManagerFactory, &GetSingletonLock>;

    uint32_t AddRef() override { return Singleton::AddRef(); }
    uint32_t Release() override { return Singleton::Release(); }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (!out)
            return QDR::kResultNotSupported;
        if (iid == IPresetManagerFactory::kIID || iid == QDR::QDRUnknown::kIID) {
            AddRef();
            *out = static_cast<IPresetManagerFactory*>(this);
            return QDR::kSuccess;
        }
        *out = nullptr;
        return QDR::kResultNotSupported;
    }

    IPresetManagerRef CreatePresetManager(const FolderList& folders, std::unique_ptr<PresetHandlerFactory> factory,
                                          Zq::IExporterModuleRef module) override
    {
        // The reference holds the new object before Init runs, so when Init throws for a null
        // factory the manager is let go and not leaked.
        QDR::InterfaceRef<PresetManager> manager(new PresetManager);
        manager->Init(folders, std::move(factory), std::move(module));
        return QDR::QueryInterfaceRef<IPresetManager>(manager);
    }
    IPresetManagerRef CreatePresetManager(const FolderList& folders, const UTF16String& userFolder,
                                          Zq::IExporterModuleRef module) override
    {
        return CreatePresetManager(folders, std::make_unique<FileBasedPresetHandlerFactory>(userFolder),
                                   std::move(module));
    }
    IPresetManagerRef CreatePresetManager(const UTF16String& folder, std::unique_ptr<PresetHandlerFactory> factory,
                                          Zq::IExporterModuleRef module) override
    {
        return CreatePresetManager(FolderList{folder}, std::move(factory), std::move(module));
    }
    IPresetManagerRef CreatePresetManager(const UTF16String& folder, const UTF16String& userFolder,
                                          Zq::IExporterModuleRef module) override
    {
        return CreatePresetManager(FolderList{folder}, std::make_unique<FileBasedPresetHandlerFactory>(userFolder),
                                   std::move(module));
    }
    QDR::InterfaceRef<IPresetManagerFactory> GetSelfRef() override
    {
        return QDR::InterfaceRef<IPresetManagerFactory>(this);
    }
};

} // namespace

// Only builds the path; whether the folder exists is for the caller to test. The trailing slash is
// needed because the first name is appended without a separator of its own.
UTF16String DevicePreviewPresetFolder()
{
    using zereviz::filesupport::DirHelper;
    const UTF16String sep = u"/";
    return QDR::PathUtils::AddTrailingSlash(DirHelper::SystemDir(DirHelper::kCommonFilesX86).FullPath()) + u"Tollan" +
           sep + u"Gadgetry" + sep + u"Tyr5" + sep + u"Presets" + sep + u"QVT";
}

// The order of the folders matters, since the search lists presets folder by folder: those of the
// host's folder come first, those of the preview folder last.
IPresetManagerRef InstantiatePresetManager(Zq::IExporterModuleRef module, AbstractHostConfig* hostConfig)
{
    auto factory = QDR::CreateClassInstanceRef<IPresetManagerFactory>(kPresetManagerFactoryClassID);
    FolderList folders;
    // hostConfig may still be null here, because the test that throws comes after the folders are
    // collected.
    if (hostConfig)
        folders.push_back(hostConfig->GetSystemPresetFolder(module));
    const zereviz::filesupport::Dir preview(DevicePreviewPresetFolder());
    // The preview folder is added only when it is there. The host's folder goes in untested, as
    // the search over a list passes over missing folders.
    if (preview.Exists())
        folders.push_back(preview.FullPath());
    if (!factory || !hostConfig)
        throw QDR::NullInterfaceException();
    // The module is moved away here, so its use for the host's system folder has to stay above
    // this line.
    return factory->CreatePresetManager(folders, hostConfig->CreatePresetHandlerFactory(), std::move(module));
}

namespace testing {
// The cast checks nothing, so this is valid only for managers made by the factory above. The list
// is returned as a copy.
FolderList SystemFoldersOf(const IPresetManagerRef& manager)
{
    return static_cast<PresetManager*>(manager.Get())->Folders();
}
int32_t PresetManagerStationCount() { return PresetManagerStation::Singleton::Count(); }
} // namespace testing

namespace detail {
void CreatePresetManagerFactoryInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out =
        QDR::InterfaceRef<QDR::QDRUnknown>(PresetManagerFactory::Singleton::Get<IPresetManagerFactory>().Get_NoThrow());
}
} // namespace detail

} // namespace TranscodeCore
