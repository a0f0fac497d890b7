/*
 * Starts and stops the shared services of the module, and holds its process-wide state: render
 * queues, main window, abort flag and test suite. Initialize and Shutdown are counted under one
 * lock, so the real work happens on the first start and the last stop. The start brings up the
 * backend before the queues, because StartSharedThreadQueues reads a preference from the backend
 * to size the normal-priority queue. The stop drops the queues first and shuts the backend down
 * last.
 */
#include "zq/ZqFoundation.h"

#include <algorithm>
#include <mutex>

#include "BE/Backend.h"
#include "QDR/ClassFactory.h"
#include "QDR/CriticalSection.h"
#include "QDR/Exceptions.h"
#include "QDR/Station.h"
#include "QDR/SystemInfo.h"
#include "QDR/TestRegistry.h"
#include "zq/Catalogue.h"
#include "zq/EffectType.h"
#include "zq/MediaAcceleratorDatabase.h"
#include "zq/MediaAcceleratorDatabaseEntry.h"
#include "zq/PlatformWindowManager.h"
#include "zq/PreemptionManager.h"

namespace Zq {

zereviz::threads::AsyncThreadedExecutorPtr sLowPriorityRenderQueue;
zereviz::threads::AsyncThreadedExecutorPtr sNormalPriorityRenderQueue;
zereviz::threads::AsyncThreadedExecutorPtr sDeferredMediaProcessingQueue;
zereviz::threads::AsyncThreadedExecutorPtr sVideoSourcePrefetcherQueue;

const zereviz::UTF16String kExtensionTXT = u".txt";
const zereviz::UTF16String kExtensionTAB = u".tab";
const zereviz::UTF16String kExtensionCSV = u".csv";
const zereviz::UTF16String kExtensionEDL = u".edl";

namespace {

// Guards sStartCount and is held through the whole start or stop, so a second thread calling
// Initialize waits until the services are up instead of returning early.
QDR::CriticalSection sModuleLock;
int32_t sStartCount = 0;
HWND sMainWindow = nullptr;
GetMainWindowCallback sMainWindowCallback = nullptr;
bool sDeviceControlAbortFlag = false;

// Creation function handed to the class factory, one instantiation per class. The local reference
// owns the new object during the query, so it is let go if the exception is thrown.
template <class T>
void CreateInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    QDR::InterfaceRef<T> object(new T());
    out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(object);
    if (!out)
        throw QDR::InterfaceNotFoundException(QDR::QDRUnknown::kIID);
}

void RegisterClasses()
{
    QDR::ClassFactory::RegisterQDRClass(kMediaAcceleratorDatabaseClassID, "kMediaAcceleratorDatabaseClassID",
                                        "MediaAcceleratorDatabase", &CreateInstance<MediaAcceleratorDatabase>,
                                        &QDR::QDRGetClassCategories);
    QDR::ClassFactory::RegisterQDRClass(kMediaAcceleratorDatabaseEntryClassID, "kMediaAcceleratorDatabaseEntryClassID",
                                        "MediaAcceleratorDatabaseEntry", &CreateInstance<MediaAcceleratorDatabaseEntry>,
                                        &QDR::QDRGetClassCategories);
    QDR::ClassFactory::RegisterQDRClass(kEffectTypeClassID, "kEffectTypeClassID", "EffectType",
                                        &CreateInstance<EffectType>, &QDR::QDRGetClassCategories);
}

} // namespace

namespace ZqFoundation {

// Returns 0 both for the real start and for a repeated one; failures leave as exceptions. Each
// successful call needs its own Shutdown.
int Initialize()
{
    std::lock_guard lock(sModuleLock);
    if (sStartCount != 0) {
        ++sStartCount;
        return 0;
    }
    BE::Initialize();
    RegisterClasses();
    if (!QDR::SystemInfo::ProcessorSupportsSSE())
        throw QDR::StartupException(kResultNoSSE);
    PlatformWindowManager::Startup();
    MediaAcceleratorDatabase::Startup();
    StartSharedThreadQueues();
    // Set last, so an exception in any step above leaves the count at 0 and the next call runs the
    // start from the top.
    sStartCount = 1;
    return 0;
}

int Shutdown()
{
    std::lock_guard lock(sModuleLock);
    // A shut-down without its start-up changes nothing: a count below zero
    // would make the next start-up skip the start.
    if (sStartCount <= 0)
        return 0;
    const int32_t was = sStartCount--;
    // The old value decides: going from 2 to 1 stops nothing, going from 1 to 0 stops everything.
    if (was == 1) {
        // The queues, the database and the window manager stop in the reverse of their start
        // order.
        StopSharedThreadQueues();
        MediaAcceleratorDatabase::Shutdown();
        PlatformWindowManager::Shutdown();
        QDR::InterfaceRef<PreemptionManager> preemption = CreatePreemptionManager();
        preemption->Shutdown();
        QDR::StationUtils::FlushPostedMessagesOnUIThread();
        BE::Shutdown();
    }
    return 0;
}

} // namespace ZqFoundation

// Clamps the thread limit to 2 through 16, with a preference of 0 meaning no preference. Eight
// CPUs and preference 0 give 8; one CPU gives 2; 32 CPUs with preference 64 give 16; 8 CPUs with
// preference 1 give 2.
uint32_t NormalPriorityRenderThreadLimit(uint32_t cpuCount, uint32_t preference)
{
    const uint32_t p = preference != 0 ? preference : 16u;
    return std::min(std::max(std::min(cpuCount, p), 2u), 16u);
}

void StartSharedThreadQueues()
{
    QDR::InterfaceRef<BE::IBackend> backend = BE::GetBackend();
    auto map = QDR::QueryInterfaceRef<BE::IPropertyMap>(backend);
    if (!backend || !map)
        throw QDR::NullInterfaceException();
    map->PrepareForRead();
    BE::SerializeableValue<uint32_t> preference(0);
    uint32_t p = 0;
    // A missing preference leaves p at 0, which NormalPriorityRenderThreadLimit reads as 16.
    if (map->GetValue(BE::kPrefsGeneralRenderOptimization, preference))
        p = preference.GetValue();
    const uint32_t limit = NormalPriorityRenderThreadLimit(QDR::SystemInfo::GetCPUCount(), p);

    using namespace zereviz::threads;
    // The computed limit goes to the normal-priority queue alone; the other three get 1. The
    // prefetcher sits on the I/O-bound executor, the rest on CPU-bound ones.
    sLowPriorityRenderQueue = CreateSubExecutor(CreateCPUBoundExecutor(), 1);
    sNormalPriorityRenderQueue = CreateSubExecutor(CreateCPUBoundExecutor(), limit);
    sDeferredMediaProcessingQueue = CreateSubExecutor(CreateCPUBoundExecutor(), 1);
    sVideoSourcePrefetcherQueue = CreateSubExecutor(CreateIOBoundExecutor(), 1);
}

void StopSharedThreadQueues()
{
    // Gives up the references held here and leaves the variables empty until the next start fills
    // them again.
    sVideoSourcePrefetcherQueue.reset();
    sLowPriorityRenderQueue.reset();
    sNormalPriorityRenderQueue.reset();
    sDeferredMediaProcessingQueue.reset();
}

void SetMainWindow(HWND window) { sMainWindow = window; }

HWND GetMainWindow() { return sMainWindow; }

void SetGetMainWindCallback(GetMainWindowCallback callback) { sMainWindowCallback = callback; }

bool GetDeviceControlAbortFlag() { return sDeviceControlAbortFlag; }

void SetDeviceControlAbortFlag(bool abort) { sDeviceControlAbortFlag = abort; }

namespace ZqTests {

namespace {
bool sRegistered = false;
} // namespace

// Builds the suite on first use and hands out the same object afterwards, so tests added before or
// after registration land in one suite. The lock keeps two first callers from creating two.
QDR::Test* CreateTest()
{
    static QDR::CriticalSection sLock;
    static QDR::TestSuite* sSuite = nullptr;
    std::lock_guard lock(sLock);
    if (!sSuite)
        sSuite = new QDR::TestSuite(kSuiteName);
    return sSuite;
}

// The cast holds because CreateTest returns nothing but the TestSuite it made.
void AddTest(QDR::Test* test) { static_cast<QDR::TestSuite*>(CreateTest())->AddTest(test); }

// Registers the creation function, not a suite; the flag makes repeated calls do nothing.
void RegisterTestSuite()
{
    if (sRegistered)
        return;
    sRegistered = true;
    QDR::TestRegistry::RegisterTest(kSuiteName, &CreateTest);
}

} // namespace ZqTests
} // namespace Zq

// Asks the callback set through SetGetMainWindCallback and does not fall back to the window stored
// by SetMainWindow. Without a callback the answer is null.
extern "C" HWND GetMainWnd() { return Zq::sMainWindowCallback ? Zq::sMainWindowCallback() : nullptr; }
