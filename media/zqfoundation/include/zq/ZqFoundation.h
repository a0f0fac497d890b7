// The media-layer foundation's counted start-up, its four shared executors
// and the small process-wide values it keeps for its callers.
#pragma once

#include <cstdint>

#include "QDR/QDRUnknown.h"
#include "qelcore/String.h"
#include "qelcore/Threads.h"
#include "zq/PlatformWindow.h"

namespace QDR {
class Test;
}

namespace Zq {

// Processor without SSE.
inline constexpr QDR::Result kResultNoSSE = int32_t(0xA0070258);

namespace ZqFoundation {
// Counted: the first call starts the Backend, registers the library's
// classes, the window manager, the accelerator database and the shared
// queues; the last Shutdown undoes it. Both answer 0.
int Initialize();
int Shutdown();
} // namespace ZqFoundation

// Made by StartSharedThreadQueues, emptied by StopSharedThreadQueues.
extern zereviz::threads::AsyncThreadedExecutorPtr sLowPriorityRenderQueue;
extern zereviz::threads::AsyncThreadedExecutorPtr sNormalPriorityRenderQueue;
extern zereviz::threads::AsyncThreadedExecutorPtr sDeferredMediaProcessingQueue;
extern zereviz::threads::AsyncThreadedExecutorPtr sVideoSourcePrefetcherQueue;

void StartSharedThreadQueues();
void StopSharedThreadQueues();
// The normal-priority render queue's thread limit for a processor count and
// the render-optimisation preference (0: none): min(count, preference or 16),
// clamped to 2..16.
uint32_t NormalPriorityRenderThreadLimit(uint32_t cpuCount, uint32_t preference);

void SetMainWindow(HWND window);
HWND GetMainWindow();
using GetMainWindowCallback = HWND (*)();
void SetGetMainWindCallback(GetMainWindowCallback callback);
bool GetDeviceControlAbortFlag();
void SetDeviceControlAbortFlag(bool abort);

extern const zereviz::UTF16String kExtensionTXT;
extern const zereviz::UTF16String kExtensionTAB;
extern const zereviz::UTF16String kExtensionCSV;
extern const zereviz::UTF16String kExtensionEDL;

namespace ZqTests {
inline constexpr char16_t kSuiteName[] = u"zq";
// Registers CreateTest with the host's test registry, once per process.
void RegisterTestSuite();
// The library's one suite, made on the first call.
QDR::Test* CreateTest();
void AddTest(QDR::Test* test);
} // namespace ZqTests

} // namespace Zq

// The stored callback's window, or null; exported under its plain name.
extern "C" HWND GetMainWnd();
