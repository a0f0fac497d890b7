// Start-up and shut-down, and the legacy callback record importers get.
#include "IngestHost/IngestHost.h"

#include <atomic>
#include <mutex>

#include "HoneybellSupport/HoneybellSupport.h"
#include "IngestHost/Catalogue.h"
#include "IngestHost/HostSuites.h"
#include "IngestHost/ImporterFactory.h"
#include "Memory/Memory.h"
#include "QDR/ClassFactory.h"

namespace IngestHost {

namespace {

// Guards sInitCount and is held through the whole first Initialize and last Shutdown, so no other
// caller returns before the suites are registered or while the importers are still being unloaded.
std::mutex sInitLock;
int sInitCount = 0;

HBBasicSuite* GetBasicSuite() { return Zq::HoneybellSupport::SDKCallback_GetHBBasicSuite(); }

// The suite table handed out until SetImporterSuites gives another. record points at the tables
// beside it, so the object must stay where it was built: a copy's record would still point into
// the first one.
struct OwnSuites {
    piSuites record{};
    PlugMemFuncs mem{};
    PlugWindowFuncs window{};
    PlugVoviFuncs vovi{};
    PlugUtilFuncs util{};
    PlugTimelineFuncs timeline{};
    OwnSuites()
    {
        mem.newPtr = &CwlNewPtr;
        mem.setPtrSize = &CwlSetPtrSize;
        mem.getPtrSize = &CwlGetPtrSize;
        mem.disposePtr = &CwlDisposePtr;
        mem.newHandle = &CwlNewHandle;
        mem.setHandleSize = &CwlSetHandleSize;
        mem.getHandleSize = &CwlGetHandleSize;
        mem.disposeHandle = &CwlDisposeHandle;
        mem.newPtrClear = &CwlNewPtrClear;
        mem.newHandleClear = &CwlNewHandleClear;
        mem.lockHandle = &CwlHLock;
        mem.unlockHandle = &CwlHUnlock;
        // The slot holds an untyped procedure, so an importer must cast it back to GetBasicSuite's
        // real signature before calling it.
        util.slot[kUtilSlot_GetBasicSuite] = reinterpret_cast<piProc>(&GetBasicSuite);
        record.piInterfaceVer = kPiSuitesVersion;
        record.memFuncs = &mem;
        record.windFuncs = &window;
        record.voviFuncs = &vovi;
        record.utilFuncs = &util;
        record.timelineFuncs = &timeline;
    }
};

OwnSuites& Own()
{
    static OwnSuites* sOwn = new OwnSuites; // importers may call into it until the process ends
    return *sOwn;
}

// Null means that no table has been set and Own() serves instead.
std::atomic<piSuites*> sSuites{nullptr};

void CreateFactory(QDR::InterfaceRef<QDR::QDRUnknown>& out) { out = Zq::ImporterFactory::Create(); }

} // namespace

piSuites* GetImporterSuites()
{
    piSuites* s = sSuites.load();
    return s ? s : &Own().record;
}

// Keeps the pointer, not a copy, so the table must outlive the importers that use it; null goes
// back to the built-in one.
void SetImporterSuites(piSuites* suites)
{
    // Filled in before the store below, so a thread that picks up the new table finds the slot
    // set. An entry the caller supplied stays.
    if (suites && suites->utilFuncs && !suites->utilFuncs->slot[kUtilSlot_GetBasicSuite])
        suites->utilFuncs->slot[kUtilSlot_GetBasicSuite] = reinterpret_cast<piProc>(&GetBasicSuite);
    sSuites.store(suites);
}

void RegisterHostSuites()
{
    using Zq::HoneybellSupport::RegisterSuite;
    RegisterSuite(kCwlVOviSuite, kCwlVOviSuiteVersion, GetVOviSuite());
    RegisterSuite(kCwlVOvi2Suite, kCwlVOvi2SuiteVersion, GetVOvi2Suite());
    RegisterSuite(kCwlVOviCreator2Suite, kCwlVOviCreator2SuiteVersion, GetVOviCreatorSuite());
    RegisterSuite(kCwlVOviCacheSuite, kCwlVOviCacheSuiteVersion, GetVOviCacheSuite());
    RegisterSuite(kCwlTimeSuite, kCwlTimeSuiteVersion, GetTimeSuite());
    RegisterSuite(kCwlMemoryManagerSuite, kCwlMemoryManagerSuiteVersion, GetMemoryManagerSuite());
    RegisterSuite(kFwlStringSuite, kFwlStringSuiteVersion, GetStringSuite());
    RegisterSuite(kFwlAsyncFileReaderSuite, kFwlAsyncFileReaderSuiteVersion, GetAsyncFileReaderSuite());
    RegisterSuite(kCwlThreadedWorkSuite, kCwlThreadedWorkSuiteVersion, GetThreadedWorkSuite());
    RegisterSuite(kCwlMediaAcceleratorSuite, kCwlMediaAcceleratorSuiteVersion, GetMediaAcceleratorSuite());
    RegisterSuite(kImporterFileManagerSuite, kImporterFileManagerSuiteVersion, GetImporterFileManagerSuite());
    RegisterSuite(kImporterFailureSuite, kImporterFailureSuiteVersion, GetImporterFailureSuite());
    // One suite name registered under two versions, each with its own table, so the version number
    // asked for picks the table.
    RegisterSuite(kCwlLegacySuite, 1, GetLegacySuite1());
    RegisterSuite(kCwlLegacySuite, 2, GetLegacySuite2());
}

int Initialize()
{
    std::lock_guard<std::mutex> g(sInitLock);
    // Only the step from 0 to 1 registers: after three calls, it takes three of Shutdown to reach
    // the unloading.
    if (sInitCount++ == 0) {
        RegisterHostSuites();
        QDR::ClassFactory::RegisterQDRClass(Zq::kMediaInfoFactoryClassID, "kMediaInfoFactoryClassID",
                                            "IngestHost::MediaInfoFactory", &CreateFactory,
                                            &QDR::QDRGetClassCategories);
    }
    return 0;
}

int Shutdown()
{
    std::lock_guard<std::mutex> g(sInitLock);
    // An extra call stops here; otherwise the count would reach -1 and the next Initialize would
    // register nothing.
    if (sInitCount == 0)
        return 0;
    if (--sInitCount == 0) {
        QDR::ClassFactory::UnregisterQDRClass(Zq::kMediaInfoFactoryClassID);
        UnloadImporters();
    }
    return 0;
}

int GetInitializeCount()
{
    std::lock_guard<std::mutex> g(sInitLock);
    return sInitCount;
}

namespace {
// Process-wide answers: the path passed to the two queries below is not looked at, and both are
// false until SetProjectFileAnswers changes them.
std::atomic<bool> sVideoEditingProjects{false};
std::atomic<bool> sCompositingProjects{false};
} // namespace

bool IsVideoEditingProjectFile(const zereviz::UTF16String&) { return sVideoEditingProjects.load(); }
bool IsCompositingProjectFile(const zereviz::UTF16String&) { return sCompositingProjects.load(); }

namespace testing {
void SetProjectFileAnswers(bool videoEditing, bool compositing)
{
    sVideoEditingProjects = videoEditing;
    sCompositingProjects = compositing;
}
} // namespace testing

} // namespace IngestHost
