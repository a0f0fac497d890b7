// The batch library's counted start and stop.
#include "HotlinkRunMedia/HotlinkRunMedia.h"
#include "QDR/ClassFactory.h"
#include "QDR/CriticalSection.h"
#include "QDR/Exceptions.h"
#include "QDR/PathUtils.h"
#include "ScriptTier/ScriptTier.h"
#include "batch/Batch.h"
#include "batch/BatchItem.h"
#include "batch/BatchItemGroup.h"
#include "batch/BatchEncoder.h"
#include "batch/BatchFactory.h"
#include "batch/BatchQueue.h"
#include "batch/FileMediaCreator.h"
#include "batch/HostConfig.h"
#include "batch/TranscodeCoreWrapper.h"
#include "qelcore/FileSupport.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "transcodecore/TranscodeCore.h"

namespace QVTBatch {

namespace {

using zereviz::filesupport::Dir;

// Initialize and Terminate hold this for their whole run, so a second caller waits until the first
// has finished.
QDR::CriticalSection sModuleLock;
// Initialize calls not yet matched by Terminate. Two starts and one stop leave 1, and the library
// stays up.
uint32_t sUseCount = 0;
// The list last handed to the preset handler, kept for the testing accessor; Terminate does not
// clear it.
std::vector<zereviz::UTF16String> sLastSystemPresetFolders;

// The factory class comes with its own code; until then nothing can be
// made of it.

void CreateFileMediaCreator(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    QDR::InterfaceRef<QDR::QDRUnknown> made;
    FileMediaCreator::Create(made);
    out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(made.Get_NoThrow());
    if (!out)
        throw QDR::InterfaceNotFoundException();
}

// Matched to kBatchClasses by index: entry i must make the class described by kBatchClasses[i].
// One creator too many does not compile, but one too few leaves a value-initialised last entry, so
// change both tables together and in the same order.
constexpr std::array<QDR::ClassCreator, kBatchClasses.size()> kCreators{{
    &BatchFactory::Create,
    &Batch::Create,
    &BatchItemGroup::Create,
    &BatchItem::Create,
    &CreateFileMediaCreator,
}};

// The script function "getTranscodeCore": a new engine script object for
// every call, with one reference for the result.
void AddScriptFunction()
{
    RegisterScriptMethod(ScriptTier::GetAppScriptObject(), "getTranscodeCore", std::function<ScriptObjectRef()>([] {
                             return ScriptObjectRef(new (ZjqCore::Heap{}) TranscodeCoreWrapper);
                         }));
}

void SetSystemPresetFolders()
{
    auto encoders = QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
    if (!encoders)
        throw QDR::NullInterfaceException();
    const Zq::ExporterModuleList modules = encoders->GetExporterModules();
    // Used only to look up folders here and freed on return; Initialize gives SetHostConfig a
    // separate one.
    std::unique_ptr<TranscodeCore::AbstractHostConfig> config = CreateHostConfig();
    TranscodeCore::FolderList folders;
    for (const auto& module : modules)
        folders.push_back(config->GetSystemPresetFolder(module));
    const Dir devicePreview(QDR::PathUtils::AddTrailingSlash(Dir::CommonFilesDir().FullPath()) +
                            u"Tollan/Gadgetry/Tyr4/Presets/QVT");
    // Added last, after the exporters' folders, and only when it exists on disk.
    if (devicePreview.Exists())
        folders.push_back(devicePreview.FullPath());
    sLastSystemPresetFolders = folders;
    TranscodeCore::FileBasedPresetHandler::SetSystemPresetsFolder(folders, false);
    MakeUserPresetFolder();
}

} // namespace

void Initialize()
{
    QDR::CriticalSectionLock lock(sModuleLock);
    // The count before the increment decides: the first caller sees 0 and does the work, the next
    // sees 1 and returns.
    if (sUseCount++ != 0)
        return;
    for (size_t i = 0; i < kBatchClasses.size(); ++i)
        QDR::ClassFactory::RegisterQDRClass(kBatchClasses[i].classID, kBatchClasses[i].constantName,
                                            kBatchClasses[i].className, kCreators[i], &QDR::QDRGetClassCategories);
    HotlinkRunMedia::Initialize();
    ScriptTier::Initialize();
    AddScriptFunction();
    TranscodeCore::Initialize();
    SetHostConfig(CreateHostConfig().release());
    SetSystemPresetFolders();
}

void Terminate()
{
    QDR::CriticalSectionLock lock(sModuleLock);
    // A stop without a start returns before the decrement, so the unsigned count cannot wrap below
    // zero.
    if (sUseCount == 0 || --sUseCount != 0)
        return;
    // Jobs are waited for and shared managers dropped while the engine is still up. The three
    // libraries then stop in the reverse order of their start.
    WaitForMediaJobs();
    DropSharedPresetManagers();
    TranscodeCore::Terminate();
    ScriptTier::Terminate();
    HotlinkRunMedia::Shutdown();
}

namespace testing {
uint32_t GetUseCount()
{
    QDR::CriticalSectionLock lock(sModuleLock);
    return sUseCount;
}

std::vector<zereviz::UTF16String> LastSystemPresetFolders()
{
    QDR::CriticalSectionLock lock(sModuleLock);
    return sLastSystemPresetFolders;
}
} // namespace testing

} // namespace QVTBatch
