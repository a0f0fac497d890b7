// Start-up and shut-down of the video filter host, its class and factory
// registrations, and the meta plug-in handlers.
#include "effecthost/EffectHost.h"
#include "effecthost/KFSuites.h"
#include "effecthost/KFPixelServices.h"
#include "effecthost/KFHostControls.h"
#include "effecthost/KFVideoFilterArbitraryData.h"

#include <atomic>

#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"
#include "QDR/CriticalSection.h"
#include "QDR/Exceptions.h"
#include "QDR/Station.h"
#include "VisionRender/VisionRender.h"
#include "BE/Component.h"
#include "effecthost/CutwellVideoFilter.h"
#include "effecthost/CutwellVideoFilterModule.h"
#include "effecthost/KFVideoFilter.h"
#include "effecthost/KFVideoFilterFactory.h"
#include "effecthost/KFWorlds.h"
#include "effecthost/VideoFilterFactories.h"
#include "effecthost/VideoTransitionModule.h"
#include "plugloader/Plugin.h"

namespace Zq::EffectHost {
namespace {

// Starts and stops the filter host by count: the first Initialize registers classes, module
// factories, meta plug-in handlers, suites and tables, and the Shutdown that brings the count back
// to 0 takes part of that down. The count is read and changed only under the lock returned here.
// Meta plug-ins come in through the two handlers, which wrap the reported entry in a record, copy
// its PiPL names onto it and pass it to the matching module factory. Every Initialize needs its
// own Shutdown, because VisionRender and IngestHost are started and stopped on each call, not only
// on the first and last.
QDR::CriticalSection& ModuleLock()
{
    // A function-local static is constructed on the first call, and C++ does that once even when
    // two threads arrive together.
    static QDR::CriticalSection lock;
    return lock;
}
// Guarded by ModuleLock; 0 means that the registrations in Initialize have to run.
int sStartCount = 0;
// Plug-in kinds that meta plug-ins report.
constexpr CWLPluginType kMetaKindFilter = 6;
constexpr CWLPluginType kMetaKindTransition = 8;
// Null until a maker is set. It is stored with release and loaded with acquire, so
// HandleMetaTransition can read it without taking ModuleLock.
std::atomic<MetaRecordMaker> sTransitionMaker{nullptr};

// Takes the factory from the same Shared holder that Initialize and RegisterHostKFFilter use, so
// no separate factory is built here. A failed interface query leaves out empty and ends in an
// exception.
void CreateKFFactoryInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    auto factory = KFVideoFilterFactory::Shared::Get();
    out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(factory);
    if (!out)
        throw QDR::InterfaceNotFoundException();
}

QDR::InterfaceRef<QDR::QDRUnknown> MakeFilterRecord(MetaPluginModule::Ptr module, void* entry, int32_t entryRef,
                                                    int32_t index)
{
    return QDR::QueryInterfaceRef<QDR::QDRUnknown>(
        VideoFilterPlugin::Create(std::move(module), entry, entryRef, index));
}

QDR::InterfaceRef<QDR::QDRUnknown> MakeTransitionRecord(MetaPluginModule::Ptr module, void* entry, int32_t entryRef,
                                                        int32_t index)
{
    return QDR::QueryInterfaceRef<QDR::QDRUnknown>(
        VideoTransitionPlugin::Create(std::move(module), entry, entryRef, index));
}

// Common path of both meta handlers; only the maker and the factory class differ. A step that
// yields no object throws NullInterfaceException, so ModuleLoaded is reached only with a complete
// module.
void HandleMeta(MetaRecordMaker maker, const QDR::CLSID& factoryClass, MetaPluginModule::Ptr module,
                const KLXPGetPluginParam& record)
{
    auto made = maker(std::move(module), record.entryProc, record.entryRef, record.index);
    auto impl = QDR::QueryInterfaceRef<PluginImpl>(made);
    if (!impl)
        throw QDR::NullInterfaceException();
    // The names must be on the record before CreateModule receives it. Without a PiPL, or with an
    // empty one, the record keeps the names it was made with.
    if (auto pipl = impl->GetPiPL(); pipl && !pipl->IsEmpty()) {
        impl->SetMatchName(pipl->GetMatchName());
        impl->SetTitle(pipl->GetName());
        impl->SetCategory(pipl->GetCategory());
    }
    auto factory = QDR::CreateClassInstanceRef<IPluginModuleFactory>(factoryClass);
    if (!factory)
        throw QDR::NullInterfaceException();
    QDR::InterfaceRef<IPluginModule> created;
    // The explicit cast picks the IPlugin base of the record, which is the interface that
    // CreateModule takes.
    factory->CreateModule(created, QDR::InterfaceRef<IPlugin>(static_cast<IPlugin*>(impl.Get())));
    if (!created)
        throw QDR::NullInterfaceException();
    // The factory is told last, once the module is known to exist.
    factory->ModuleLoaded(created);
}

} // namespace

int Initialize()
{
    // These two run on every call and outside ModuleLock; Shutdown mirrors them in the same way.
    Zq::VisionRender::Initialize();
    IngestHost::Initialize();
    QDR::CriticalSectionLock lock(ModuleLock());
    // Only the change from 0 to 1 registers anything. With two Initialize calls, the second one
    // just raises the count to 2.
    if (sStartCount == 0) {
        QDR::ClassFactory::RegisterQDRClass(kKFVideoFilterFactoryClassID, "kKFVideoFilterFactoryClassID",
                                            "KFVideoFilterFactory", &CreateKFFactoryInstance,
                                            &QDR::QDRGetClassCategories);
        QDR::ClassFactory::RegisterQDRClass(kCutwellVideoFilterClassID, "kCutwellVideoFilterClassID",
                                            "CutwellVideoFilter", &CutwellVideoFilter::CreateInstance,
                                            &QDR::QDRGetClassCategories);
        QDR::ClassFactory::RegisterQDRClass(kCutwellVideoFilterFactoryClassID, "kCutwellVideoFilterFactoryClassID",
                                            "CutwellVideoFilterFactory", &CreateCutwellVideoFilterFactoryInstance,
                                            &QDR::QDRGetClassCategories);
        QDR::ClassFactory::RegisterQDRClass(kVideoFilterFactoryClassID, "kVideoFilterFactoryClassID",
                                            "VideoFilterFactory", &CreateVideoFilterFactoryInstance,
                                            &QDR::QDRGetClassCategories);
        QDR::ClassFactory::RegisterQDRClass(kVideoTransitionFactoryClassID, "kVideoTransitionFactoryClassID",
                                            "VideoTransitionFactory", &CreateVideoTransitionFactoryInstance,
                                            &QDR::QDRGetClassCategories);
        QDR::ClassFactory::RegisterQDRClass(kKFVideoFilterClassID, "kKFVideoFilterClassID", "KFVideoFilter",
                                            &KFVideoFilter::CreateInstance, &QDR::QDRGetClassCategories);
        QDR::ClassFactory::RegisterQDRClass(kKFVideoFilterArbitraryDataClassID, "kKFVideoFilterArbitraryDataClassID",
                                            "KFVideoFilterArbitraryData", &KFVideoFilterArbitraryData::CreateInstance,
                                            &QDR::QDRGetClassCategories);
        QDR::ClassFactory::RegisterQDRClass(
            kCutwellVideoFilterArbitraryDataClassID, "kCutwellVideoFilterArbitraryDataClassID",
            "CutwellVideoFilterArbitraryData", &CutwellVideoFilterArbitraryData::CreateInstance,
            &QDR::QDRGetClassCategories);
        InstallKFVideoFilterCreator();
        RegisterPluginModuleFactory(kVideoTransitionModuleFactoryID,
                                    QDR::InterfaceRef<IPluginModuleFactory>(VideoTransitionFactory::Shared::Get()));
        RegisterPluginModuleFactory(kCutwellVideoFilterModuleFactoryID,
                                    QDR::InterfaceRef<IPluginModuleFactory>(CutwellVideoFilterFactory::Shared::Get()));
        RegisterPluginModuleFactory(kKFVideoFilterModuleFactoryID,
                                    QDR::InterfaceRef<IPluginModuleFactory>(KFVideoFilterFactory::Shared::Get()));
        // The maker is stored before the transition handler is registered, since the handler
        // silently drops a plug-in while the maker is null.
        SetMetaTransitionRecordMaker(&MakeTransitionRecord);
        MetaPluginLoader::RegisterMetaPluginHandlerFunction(kMetaKindTransition, &HandleMetaTransition);
        MetaPluginLoader::RegisterMetaPluginHandlerFunction(kMetaKindFilter, &HandleMetaFilter);
        BE::ComponentFactory::RegisterIntrinsicVideoFilterFactory(
            QDR::InterfaceRef<BE::IIntrinsicVideoFilterFactory>(new IntrinsicVideoFilterFactory()));
        QDR::StationRegistry::RegisterStation(QDR::StationID(kVideoFilterNotifierStation));
        // Plug-ins that find a suite missing get the registry's own answer.
        (void)RegisterEffectSuites();
        (void)BuildPixelTables();
        InstallKFHostControls();
        FillLegacyUtilitySlots();
    }
    // Raised after the registrations, so an exception in one of them leaves the count where it was
    // and the next Initialize runs the block again.
    ++sStartCount;
    return 0;
}

int Shutdown()
{
    QDR::CriticalSectionLock lock(ModuleLock());
    // Only the last of the paired calls enters: a count of 2 drops to 1 and skips the block, and
    // the next call drops it to 0. The class, module factory and meta handler registrations are
    // not undone here.
    if (--sStartCount == 0) {
        // An empty reference replaces the factory object that Initialize handed over.
        BE::ComponentFactory::RegisterIntrinsicVideoFilterFactory({});
        ReleasePixelTables();
        QDR::StationRegistry::DisposeStation(QDR::StationID(kVideoFilterNotifierStation));
        ReleaseIdleRenderFrames();
    }
    Zq::VisionRender::Shutdown();
    IngestHost::Shutdown();
    return 0;
}

int GetStartCount()
{
    QDR::CriticalSectionLock lock(ModuleLock());
    return sStartCount;
}

// Adds an effect whose entry point is already in hand, with no record or PiPL involved. The names
// come from the caller, and the result of AddHostModule is not passed on.
void RegisterHostKFFilter(void* entry, const zereviz::UTF16String& name, const QDR::ImmutableString& matchName,
                          const zereviz::UTF16String& category)
{
    auto factory = KFVideoFilterFactory::Shared::Get();
    if (!factory)
        throw QDR::NullInterfaceException();
    (void)factory->AddHostModule(reinterpret_cast<PF_EntryFunc>(entry), name, matchName, category);
}

void HandleMetaFilter(MetaPluginModule::Ptr module, const KLXPGetPluginParam& record)
{
    HandleMeta(&MakeFilterRecord, kCutwellVideoFilterFactoryClassID, std::move(module), record);
}

void HandleMetaTransition(MetaPluginModule::Ptr module, const KLXPGetPluginParam& record)
{
    // Loaded once into a local, so the pointer tested for null is the one that is used, even if
    // another thread sets a new maker in between.
    MetaRecordMaker maker = sTransitionMaker.load(std::memory_order_acquire);
    if (!maker)
        return;
    HandleMeta(maker, kVideoTransitionFactoryClassID, std::move(module), record);
}

void SetMetaTransitionRecordMaker(MetaRecordMaker maker) { sTransitionMaker.store(maker, std::memory_order_release); }

} // namespace Zq::EffectHost
