// The counted start-up of the loader and the legacy records it builds.
#include <atomic>
#include <new>

#include "Memory/Memory.h"
#include "QDR/CriticalSection.h"
#include "QDR/Station.h"
#include "plugloader/CallbackInstanceID.h"
#include "plugloader/ComModule.h"
#include "plugloader/PlugLoader.h"
#include "plugloader/Plugin.h"
#include "src/LowerLayers.h"
#include "src/TimelineCallbacks.h"

namespace Zq {

namespace {

// The lock is built on first use, so it is ready even when another static initialiser calls
// Initialize. It guards the count and the building and clearing that depend on it.
QDR::CriticalSection& ModuleLock()
{
    static QDR::CriticalSection sLock;
    return sLock;
}

// Read and changed only under ModuleLock. Two starts and two stops run it 1, 2, 1, 0; the tables
// are built on leaving 0 and freed on returning to it.
int32_t sStartupCount = 0;
// Atomic because the getters read these pointers without ModuleLock. That covers the pointer
// alone: a record fetched this way is gone after the last Shutdown.
std::atomic<piSuites*> sSuites{nullptr};
std::atomic<BottleRec*> sBottle{nullptr};

// No constructor runs, so T must be usable as plain zero bytes, and the block goes back through
// CwlDisposePtr, not delete.
template <class T>
T* NewClearTable()
{
    return reinterpret_cast<T*>(CwlNewPtrClear(uint32_t(sizeof(T))));
}

void UpdateMainWindow()
{
    try {
        lower::RedrawMainWindow();
    } catch (...) {
    }
}

void* GetMainWindowOrNull()
{
    try {
        return lower::GetMainWindow();
    } catch (...) {
        return nullptr;
    }
}

// Answers 0 both for square pixels and when the lookup throws; in the second case the outputs are
// left unwritten.
int32_t VoviGetPixelAspectRatio(void* frame, uint32_t* numerator, uint32_t* denominator)
{
    try {
        return PixelAspectRatioFromPacked(lower::GetPackedPixelAspectRatio(frame), numerator, denominator);
    } catch (...) {
        return 0;
    }
}

void BuildLegacySuites()
{
    piSuites* suites = NewClearTable<piSuites>();
    SetPluginSuitePtr(suites);
    if (suites) {
        suites->piInterfaceVer = kPiSuitesVersion;
        suites->memFuncs = NewClearTable<PlugMemFuncs>();
        suites->windFuncs = NewClearTable<PlugWindowFuncs>();
        suites->voviFuncs = NewClearTable<PlugVoviFuncs>();
        suites->utilFuncs = NewClearTable<PlugUtilFuncs>();
        suites->timelineFuncs = NewClearTable<PlugTimelineFuncs>();
    }
    // Made with new, unlike the tables above, because SetBottleneckSuitePtr releases it with
    // delete.
    auto* bottle = new BottleRec{};
    SetBottleneckSuitePtr(bottle);
    lower::FillBottleRec(*bottle);
}

void FillMemoryTable(PlugMemFuncs& t)
{
    t.newPtr = &CwlNewPtr;
    t.setPtrSize = &CwlSetPtrSize;
    t.getPtrSize = &CwlGetPtrSize;
    t.disposePtr = &CwlDisposePtr;
    t.newHandle = &CwlNewHandle;
    t.setHandleSize = &CwlSetHandleSize;
    t.getHandleSize = &CwlGetHandleSize;
    t.disposeHandle = &CwlDisposeHandle;
    t.newPtrClear = &CwlNewPtrClear;
    t.newHandleClear = &CwlNewHandleClear;
    t.lockHandle = &CwlHLock;
    t.unlockHandle = &CwlHUnlock;
}

// Needs BuildLegacySuites to have run. Each table is tested separately, since each was allocated
// separately and may be null.
void FillTables()
{
    piSuites* suites = GetPluginSuitePtr();
    if (!suites)
        return;
    if (PlugTimelineFuncs* t = suites->timelineFuncs)
        t->slot[kTimelineSlot_GetWorkArea] = reinterpret_cast<piProc>(&TimelineGetWorkArea);
    if (PlugMemFuncs* m = suites->memFuncs)
        FillMemoryTable(*m);
    if (PlugVoviFuncs* v = suites->voviFuncs) {
        lower::FillVoviTable(*v);
        // Set after FillVoviTable so that this entry stands whatever that call put in the slot.
        // The cast fits the slot's common type; a caller must cast back to the real signature.
        v->slot[kVoviSlot_GetPixelAspectRatio] = reinterpret_cast<piProc>(&VoviGetPixelAspectRatio);
    }
    if (PlugTimelineFuncs* t = suites->timelineFuncs) {
        t->slot[kTimelineSlot_GetTimebase] = reinterpret_cast<piProc>(&TimelineGetTimebase);
        t->slot[kTimelineSlot_GetEditLine] = reinterpret_cast<piProc>(&TimelineGetEditLine);
    }
    if (PlugWindowFuncs* w = suites->windFuncs) {
        w->updateAllWindows = &UpdateMainWindow;
        w->getMainWnd = &GetMainWindowOrNull;
    }
}

} // namespace

// The numerator is the high half and the denominator the low half: 0x000A000B gives 10 and 11 and
// returns 1. Equal halves such as 0x00200020, or a zero half, give 1 and 1 and return 0, so no
// zero denominator gets out. Other ratios are not reduced.
int32_t PixelAspectRatioFromPacked(uint32_t packed, uint32_t* numerator, uint32_t* denominator)
{
    uint32_t num = packed >> 16;
    uint32_t den = packed & 0xFFFFu;
    if (packed == 0x10001u || packed == 1 || packed == 0 || num == den || num == 0 || den == 0)
        num = den = 1;
    if (numerator)
        *numerator = num;
    if (denominator)
        *denominator = den;
    return num != den ? 1 : 0;
}

piSuites* GetPluginSuitePtr() { return sSuites.load(); }

// A record given here is owned from then on; null frees the current one. Setting a new record does
// not free the earlier one, so clear with null first.
void SetPluginSuitePtr(piSuites* suites)
{
    if (suites) {
        sSuites = suites;
        return;
    }
    // The exchange hides the record from the getters before its memory goes, and lets just one
    // caller free it.
    piSuites* current = sSuites.exchange(nullptr);
    if (!current)
        return;
    // The record is packed: its table pointers are read by value, never
    // through a reference to a misaligned field.
    auto dispose = [](void* table) {
        if (table)
            CwlDisposePtr(reinterpret_cast<CwlPtr>(table));
    };
    dispose(current->memFuncs);
    dispose(current->windFuncs);
    dispose(current->voviFuncs);
    dispose(current->utilFuncs);
    dispose(current->timelineFuncs);
    CwlDisposePtr(reinterpret_cast<CwlPtr>(current));
}

BottleRec* GetBottleneckSuitePtr() { return sBottle.load(); }

void SetBottleneckSuitePtr(BottleRec* bottle)
{
    if (bottle)
        sBottle = bottle;
    else
        delete sBottle.exchange(nullptr);
}

namespace PlugLoader {

int Initialize()
{
    lower::Initialize();
    QDR::CriticalSectionLock lock(ModuleLock());
    if (sStartupCount == 0) {
        BuildLegacySuites();
        auto factory = QDR::QueryInterfaceRef<IPluginModuleFactory>(QDR::MakeObject<ComModuleFactory>());
        RegisterPluginModuleFactory(kComModuleFactoryID, factory);
        FillTables();
    }
    ++sStartupCount;
    return 0;
}

int Shutdown()
{
    {
        QDR::CriticalSectionLock lock(ModuleLock());
        QDR::StationUtils::FlushPostedMessagesOnUIThread();
        // Shut-down never drives the count below zero, here or in the
        // layers below, which an unpaired call leaves alone.
        if (sStartupCount <= 0)
            return 0;
        // The old count is compared: at 2 it drops to 1 and nothing is cleared, at 1 it drops to 0
        // and everything is.
        if (sStartupCount-- == 1) {
            ClearPluginModuleFactoryRegistry();
            // A later start scans its roots afresh: their blacklists, not
            // those of this start, say what is left out.
            ClearPluginBlacklist();
            ClearCallbackInstanceIDMap();
            SetBottleneckSuitePtr(nullptr);
            SetPluginSuitePtr(nullptr);
        }
    }
    lower::Shutdown();
    return 0;
}

void SetApplicationWindow(void* window) { lower::SetMainWindow(window); }

} // namespace PlugLoader

} // namespace Zq
