// Counted start-up and shut-down of the exporter host: class registrations,
// the export suites and the exporter module factory.
#include <utility>

#include "HoneybellSupport/HoneybellSupport.h"
#include "QDR/ClassFactory.h"
#include "QDR/CriticalSection.h"
#include "plugloader/PlugLoader.h"
#include "plugloader/Plugin.h"
#include "qelcore/Debug.h"
#include "qelcore/Error.h"
#include "writerhost/ExporterParamContainer.h"
#include "writerhost/WriterHost.h"
#include "writerhost/rest/ExportCommands.h"
#include "writerhost/rest/ExporterWrapper.h"
#include "writerhost/rest/StdParams.h"

#include "ExporterImpl.h"

#if WRITERHOST_HAVE_SOUNDKIT
#include "soundkit/SoundKit.h"
#endif
#if WRITERHOST_HAVE_VISIONRENDER
#include "VisionRender/VisionRender.h"
#endif
#if WRITERHOST_HAVE_INGESTHOST
#include "IngestHost/IngestHost.h"
#endif

namespace Zq::WriterHost {
namespace {

QDR::CriticalSection sModuleLock;
int sStartCount = 0;
QDR::InterfaceRef<IQVTWrapper> sWrapper;

void CreateFactoryInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(CreateExporterFactory());
    if (!out)
        throw QDR::InterfaceNotFoundException();
}

// On every call, counted below: the video renderer that serves the
// plug-ins' frames, the importer host behind the sources, audio support.
void StartLibrariesBelow()
{
#if WRITERHOST_HAVE_VISIONRENDER
    VisionRender::Initialize();
#endif
#if WRITERHOST_HAVE_INGESTHOST
    ::IngestHost::Initialize();
#endif
#if WRITERHOST_HAVE_SOUNDKIT
    // Its result is not ours to act on: a machine without a working audio
    // driver still exports.
    try {
        SoundKit::Initialize();
    } catch (const QDR::Exception& e) {
        zereviz::debug::Trace(std::string("WriterHost: audio support did not start: ") + e.what() + "\n");
    }
#else
    PlugLoader::Initialize();
#endif
}

void StopLibrariesBelow()
{
#if WRITERHOST_HAVE_SOUNDKIT
    SoundKit::Shutdown();
#else
    PlugLoader::Shutdown();
#endif
#if WRITERHOST_HAVE_INGESTHOST
    ::IngestHost::Shutdown();
#endif
#if WRITERHOST_HAVE_VISIONRENDER
    VisionRender::Shutdown();
#endif
}

} // namespace

int Initialize()
{
    StartLibrariesBelow();
    QDR::CriticalSectionLock lock(sModuleLock);
    if (sStartCount == 0) {
        QDR::ClassFactory::RegisterQDRClass(kExporterFactoryClassID, "kExporterFactoryClassID", "ExporterFactory",
                                            &CreateFactoryInstance, &QDR::QDRGetClassCategories);
        QDR::ClassFactory::RegisterQDRClass(
            Kvx::kExporterParamContainerFactoryClassID, "Kvx::kExporterParamContainerFactoryClassID",
            "ExporterParamContainerFactory", &detail::CreateContainerFactoryInstance, &QDR::QDRGetClassCategories);
        QDR::ClassFactory::RegisterQDRClass(Kvx::kExporterParamFactoryClassID, "Kvx::kExporterParamFactoryClassID",
                                            "ExporterParamFactory", &detail::CreateParamFactoryInstance,
                                            &QDR::QDRGetClassCategories);
        QDR::ClassFactory::RegisterQDRClass(Kvx::kExporterParamContainerClassID, "Kvx::kExporterParamContainerClassID",
                                            "ExporterParamContainer", &detail::CreateContainerInstance,
                                            &QDR::QDRGetClassCategories);
        RegisterExporterParamClasses();
        int sperr = RegisterExportSuites();
        if (sperr == kQJNoError)
            sperr = StdParams::RegisterStandardParamSuite();
        zereviz::config::CheckOutputContract(sperr == kQJNoError, "sperr == kQJNoError", "WriterHost", 115);
        RegisterPluginModuleFactory(kExporterModuleFactoryKey, CreateExporterModuleFactory());
        RegisterExportCommands();
    }
    ++sStartCount;
    return 0;
}

int Shutdown()
{
    {
        QDR::CriticalSectionLock lock(sModuleLock);
        --sStartCount;
        // The wrapper goes with the last shut-down only: a nested start and
        // stop must leave the wrapper's exporters reachable. The
        // registrations stay.
        if (sStartCount <= 0) {
            sWrapper = nullptr;
            SetRegisteredQVTWrapper(nullptr);
        }
    }
    StopLibrariesBelow();
    return 0;
}

int RegisterQVTWrapper(QDR::InterfaceRef<IQVTWrapper> wrapper)
{
    sWrapper = std::move(wrapper);
    if (!sWrapper)
        throw QDR::NullInterfaceException();
    sWrapper->Initialize();
    SetRegisteredQVTWrapper(sWrapper);
    return 0;
}

// Without a registered wrapper there are no wrapped exporters.
int LoadQVTPlugins()
{
    if (sWrapper)
        ExporterFactory::LoadQVTPlugins();
    return 0;
}

int UnloadQVTPlugins()
{
    if (sWrapper)
        ExporterFactory::ShutdownQVTPlugins();
    return 0;
}

int GetStartCount()
{
    QDR::CriticalSectionLock lock(sModuleLock);
    return sStartCount;
}

} // namespace Zq::WriterHost
