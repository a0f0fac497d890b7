// The engine's counted start and stop: its eight classes, then the
// libraries it stands on, bottom up; the stop runs in reverse.
#include <chrono>

#include "EngineTrace.h"
#include "HostDuties/HostDuties.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "TollanXMP/TollanXMP.h"
#include "TollanXMPFiles/TollanXMPFiles.h"
#include "afterjobhost/Module.h"
#include "appground/Foundation.h"
#include "effecthost/EffectHost.h"
#include "plugloader/PlugLoader.h"
#include "transcodecore/CuePoint.h"
#include "transcodecore/DevicePreview.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/FootageOverrideSettings.h"
#include "transcodecore/PresetManager.h"
#include "transcodecore/QVTFormatWrapper.h"
#include "transcodecore/SkyloomManager.h"
#include "transcodecore/SystemPresetCache.h"
#include "transcodecore/TranscodeCore.h"
#include "writerhost/WriterHost.h"

namespace TranscodeCore {

namespace {

// Changed only under the module lock.
int32_t sUseCount = 0;

// How long the last stop waits for a stopped export to unwind.
constexpr std::chrono::seconds kStoppedExportLimit{30};

// Every creator hands its instance back as QDRUnknown; one that does not
// answer it leaves the caller without an object.
template <QDR::ClassCreator Creator>
void Checked(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    QDR::InterfaceRef<QDR::QDRUnknown> made;
    Creator(made);
    out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(made.Get_NoThrow());
    if (!out)
        throw QDR::InterfaceNotFoundException();
}

constexpr std::array<QDR::ClassCreator, kEngineClasses.size()> kCreators{{
    &Checked<&CreateEncoderFactoryInstance>,
    &Checked<&detail::CreatePresetInstance>,
    &Checked<&detail::CreatePresetManagerFactoryInstance>,
    &Checked<&CuePointEditor::Create>,
    &Checked<&CreateQVTWrapperFactoryInstance>,
    &Checked<&detail::CreatePresetDbInstance>,
    &Checked<&FootageOverrideSettings::Create>,
    &Checked<&CreateSkyloomManagerInstance>,
}};

using XMPMeta = TXMPMeta<std::string>;
using XMPFiles = TXMPFiles<std::string>;

} // namespace

void Initialize()
{
    QDR::CriticalSectionLock lock(GetModuleLock());
    if (sUseCount++ != 0)
        return;
    for (size_t i = 0; i < kEngineClasses.size(); ++i)
        QDR::ClassFactory::RegisterQDRClass(kEngineClasses[i].classID, kEngineClasses[i].constantName,
                                            kEngineClasses[i].className, kCreators[i], &QDR::QDRGetClassCategories);
    HostDuties::Initialize();
    Zq::WriterHost::Initialize();
    Zq::EffectHost::Initialize();
    Zq::PlugLoader::Initialize();
    QVT::foundation::Initialize();
    AfterJobHost::Initialize();
    FileBasedPresetHandler::Initialize();
    // An XMP_Error leaves with the count raised and the libraries above
    // still running, so a second Initialize does not retry.
    XMPMeta::Initialize(nullptr, nullptr);
    XMPFiles::Initialize(0);
}

void Terminate()
{
    QDR::CriticalSectionLock lock(GetModuleLock());
    if (sUseCount == 0 || --sUseCount != 0)
        return;
    // An export stopped without waiting (its encoder dropped) unwinds on its
    // own thread into the libraries below: they stop once it has ended.
    if (!Zq::WriterHost::WaitForExportRuns(kStoppedExportLimit))
        detail::EngineTrace("TranscodeCore::Terminate: a stopped export still runs; the libraries stop under it.");
    XMPFiles::Terminate();
    XMPMeta::Terminate();
    {
        QDR::CriticalSectionLock cacheLock(SystemPresetCacheLock());
        SystemPresetCache::DestroyInstance();
    }
    FileBasedPresetHandler::Terminate();
    AfterJobHost::Terminate();
    QVT::foundation::Terminate();
    Zq::PlugLoader::Shutdown();
    Zq::EffectHost::Shutdown();
    Zq::WriterHost::Shutdown();
    HostDuties::Terminate();
    // The next encode that shows a device preview makes a new endpoint.
    if (HasDevicePreviewHolder())
        DiscardDevicePreviewHolder();
}

int32_t GetUseCount()
{
    QDR::CriticalSectionLock lock(GetModuleLock());
    return sUseCount;
}

} // namespace TranscodeCore
