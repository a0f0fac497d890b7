// Meta plug-ins: one ".klxp" library carrying several plug-ins. The loader
// starts it through `CWLMetaPlugin`, asks it to describe each plug-in and
// its PiPL, and hands every record to the handler a host registered for
// the record's kind. Also the module stress tester, the hosts' hook for
// making plug-in calls fail on purpose.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "QDR/AtomicValue.h"
#include "QDR/InterfaceRef.h"
#include "QDR/Module.h"
#include "QDR/ObjectPtr.h"
#include "plugloader/PluginInterfaces.h"
#include "sdk/MetaPlugin.h"

namespace Zq {

class MetaPluginModule {
public:
    using Ptr = QDR::ObjectPtr<MetaPluginModule, QDR::AtomicValue>;

    MetaPluginModule(QDR::ObjectPtr<QDR::Module, QDR::AtomicValue> module, CWLMetaPluginEntry entryPoint);
    // Sends the shut-down selector, then lets the library go.
    ~MetaPluginModule();
    MetaPluginModule(const MetaPluginModule&) = delete;
    MetaPluginModule& operator=(const MetaPluginModule&) = delete;

    // Loads and starts a ".klxp" file: 0, or negative (not loadable, no
    // entry, start-up refused).
    static int Load(const UTF16String& path, Ptr& out);

    // What a file may claim: a count above kMaxPluginCount appends nothing,
    // a PiPL above kMaxPiPLSize bytes is not fetched (an empty PiPL).
    static constexpr uint32_t kMaxPluginCount = 1024;
    static constexpr int32_t kMaxPiPLSize = 1 << 20;

    // Appends the records of the plug-ins the file describes.
    void EnumeratePlugins(std::vector<KLXPGetPluginParam>& records);
    // Fetches one PiPL per position of `records` (empty where none came).
    void CachePiPLs(const std::vector<KLXPGetPluginParam>& records);
    // The PiPL of a position, or empty.
    QDR::InterfaceRef<IPiPL> GetPiPL(unsigned int position) const;

    CWLMetaPluginEntry GetEntryPoint() const { return mEntryPoint; }

private:
    // A call into the plug-in; an exception it throws counts as a failure.
    int32_t Call(int32_t selector, void* parameter);

    QDR::ObjectPtr<QDR::Module, QDR::AtomicValue> mModule;
    CWLMetaPluginEntry mEntryPoint = nullptr;
    std::vector<QDR::InterfaceRef<IPiPL>> mPiPLs;
};

class MetaPluginLoader {
public:
    using Handler = std::function<void(MetaPluginModule::Ptr, const KLXPGetPluginParam&)>;

    static MetaPluginLoader& Instance();
    // The first handler registered for a kind wins.
    static void RegisterMetaPluginHandlerFunction(CWLPluginType kind, Handler handler);

    // Loads the file and hands each described plug-in to its kind's handler;
    // a file that cannot be started is passed over silently.
    void LoadPlugin(const UTF16String& path);

    // Forgets every handler (for tests).
    void ClearHandlers() { mHandlers.clear(); }

private:
    std::map<CWLPluginType, Handler> mHandlers;
};

namespace ModuleStressTester {
enum StressType : int32_t {
    kStress_None = 0,
    kStress_Random = 1,
    kStress_OnValue = 2,
    kStress_AboveValue = 3,
    kStress_RandomOnValue = 4,
};
enum CallbackStressType : int32_t {
    kCallbackStress_None = 0,
    kCallbackStress_Random = 1,
    kCallbackStress_OnValue = 2,
    kCallbackStress_Always = 3,
};
// 0: the call may go ahead; -1: make it fail.
int DoStressTest(int value, StressType type, int stressArgument);
// Throws the integer -1 when the rule says so.
void DoCallbackStressTest(CallbackStressType type, int stressArgument, int value);
} // namespace ModuleStressTester

} // namespace Zq
