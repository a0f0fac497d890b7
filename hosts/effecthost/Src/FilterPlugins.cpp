// Legacy and meta plug-in records: entry resolution and the selector call.
#include "effecthost/FilterPlugins.h"

#include "QDR/Exceptions.h"
#include "qelcore/Error.h"

namespace Zq {
namespace {
// Calls plug-in code through four kinds of record: legacy filters and transitions, which look up a
// named entry symbol on first use, and meta filters and transitions, which are given their entry
// address when created. Each Create builds the record, puts it under a reference and then runs
// Init. CallEntry narrows the selector to 16 bits and answers -1 when there is no entry to call.
constexpr char16_t kFilterEntry[] = u"xFilter";
constexpr char16_t kTransitionEntry[] = u"xEffect";
constexpr int16_t kFilterReleaseSelector = 3;
constexpr int16_t kTransitionReleaseSelector = 5;
} // namespace

// Resolves the entry once and keeps it for later calls. A failed lookup stores null, so the next
// call tries again. The release selector and symbol differ between filters and transitions and are
// supplied by the caller.
int32_t detail::LegacyEntry::Call(PluginImpl& plugin, const char16_t* symbol, int16_t releaseSelector, int32_t selector,
                                  void* record)
{
    // Acquire pairs with the release store below, so a thread that sees the address also sees what
    // the resolving thread did before storing it.
    LegacyEntryProc entry = mEntry.load(std::memory_order_acquire);
    if (!entry) {
        // Nothing to release in a plug-in that never ran.
        if (int16_t(selector) == releaseSelector)
            return 0;
        (void)plugin.Load();
        // The result of Load is ignored because a missing entry point is what decides: it leads to
        // the -1 below.
        entry = reinterpret_cast<LegacyEntryProc>(reinterpret_cast<void (*)()>(plugin.GetEntryPoint(symbol)));
        // Two first callers store the same address.
        mEntry.store(entry, std::memory_order_release);
        if (!entry)
            return -1;
    }
    return int32_t(entry(int16_t(selector), record));
}

QDR::InterfaceRef<IVideoFilterPlugin> LegacyCutwellVideoFilterPlugin::Create(const QDR::InterfaceRef<IPlugin>& plugin)
{
    auto* record = new (std::nothrow) LegacyCutwellVideoFilterPlugin();
    if (!record)
        throw QDR::NullInterfaceException();
    // The reference takes the record before Init runs, so an exception that leaves Init does not
    // strand a bare pointer.
    QDR::InterfaceRef<IVideoFilterPlugin> ref(record);
    record->Init(plugin);
    return ref;
}

void LegacyCutwellVideoFilterPlugin::Init(const QDR::InterfaceRef<IPlugin>& plugin)
{
    zereviz::config::CheckInputContract(bool(plugin), "inGenericPlugin != NULL", "Src/VideoFilterPlugin", 1);
    PluginFace::Init(plugin);
}

int32_t LegacyCutwellVideoFilterPlugin::CallEntry(int32_t selector, void* record)
{
    // A filter is released with selector 3. If that is the first selector to arrive, the answer is
    // 0 and the plug-in is not loaded.
    return mEntry.Call(*this, kFilterEntry, kFilterReleaseSelector, selector, record);
}

void* LegacyCutwellVideoFilterPlugin::QueryOtherInterface(const QDR::IID& iid)
{
    // The cast matters: with several bases the IPlugin part can lie at another address than the
    // record itself. Other interface IDs get null.
    return iid == kIID_IPlugin ? static_cast<IPlugin*>(this) : nullptr;
}

QDR::InterfaceRef<IVideoTransitionPlugin> LegacyVideoTransitionPlugin::Create(const QDR::InterfaceRef<IPlugin>& plugin)
{
    auto* record = new (std::nothrow) LegacyVideoTransitionPlugin();
    if (!record)
        throw QDR::NullInterfaceException();
    QDR::InterfaceRef<IVideoTransitionPlugin> ref(record);
    record->Init(plugin);
    return ref;
}

void LegacyVideoTransitionPlugin::Init(const QDR::InterfaceRef<IPlugin>& plugin)
{
    zereviz::config::CheckInputContract(bool(plugin), "inGenericPlugin != NULL", "Src/VideoTransitionPlugin", 1);
    PluginFace::Init(plugin);
}

int32_t LegacyVideoTransitionPlugin::CallEntry(int32_t selector, void* record)
{
    // The transition counterpart looks up xEffect and treats 5 as the release selector, so 3 is an
    // ordinary call here and does load the plug-in.
    return mEntry.Call(*this, kTransitionEntry, kTransitionReleaseSelector, selector, record);
}

void* LegacyVideoTransitionPlugin::QueryOtherInterface(const QDR::IID& iid)
{
    return iid == kIID_IPlugin ? static_cast<IPlugin*>(this) : nullptr;
}

// Both the module and the entry are checked before anything is allocated. Init repeats the checks
// under other numbers, which tells the two places apart in a report.
QDR::InterfaceRef<IVideoFilterPlugin> VideoFilterPlugin::Create(MetaPluginModule::Ptr module, void* entryPoint,
                                                                int32_t entryRef, int32_t index)
{
    zereviz::config::CheckInputContract(bool(module), "inModule != NULL", "Src/VideoFilterPlugin", 2);
    zereviz::config::CheckInputContract(entryPoint != nullptr, "inEntryPoint != NULL", "Src/VideoFilterPlugin", 3);
    auto* record = new (std::nothrow) VideoFilterPlugin();
    if (!record)
        throw QDR::NullInterfaceException();
    QDR::InterfaceRef<IVideoFilterPlugin> ref(record);
    record->Init(std::move(module), entryPoint, entryRef, index);
    return ref;
}

void VideoFilterPlugin::Init(MetaPluginModule::Ptr module, void* entryPoint, int32_t entryRef, int32_t index)
{
    zereviz::config::CheckInputContract(bool(module), "inModule != NULL", "Src/VideoFilterPlugin", 4);
    zereviz::config::CheckInputContract(entryPoint != nullptr, "inEntryPoint != NULL", "Src/VideoFilterPlugin", 5);
    // Taking the module pointer over keeps the module referenced for as long as the record holds
    // it.
    mModule = std::move(module);
    mEntry = reinterpret_cast<MetaEntryProc>(entryPoint);
    mEntryRef = entryRef;
    mIndex = index;
}

int32_t VideoFilterPlugin::CallEntry(int32_t selector, void* record)
{
    // Covers a record whose Init has not set an entry. Unlike a legacy record, it never searches
    // for one.
    if (!mEntry)
        return -1;
    // The entryRef reported with the plug-in goes first on each call; the 16-bit selector and the
    // record follow.
    return int32_t(mEntry(mEntryRef, int16_t(selector), record));
}

QDR::InterfaceRef<IPiPL> VideoFilterPlugin::GetPiPL()
{
    // A negative index has to stop here, because the cast below would turn -1 into 4294967295. The
    // caller gets an empty reference.
    if (!mModule || mIndex < 0)
        return {};
    return mModule->GetPiPL(unsigned(mIndex));
}

void* VideoFilterPlugin::QueryOtherInterface(const QDR::IID& iid)
{
    return iid == kIID_IPlugin ? static_cast<IPlugin*>(this) : nullptr;
}

QDR::InterfaceRef<IVideoTransitionPlugin> VideoTransitionPlugin::Create(MetaPluginModule::Ptr module, void* entryPoint,
                                                                        int32_t entryRef, int32_t index)
{
    zereviz::config::CheckInputContract(bool(module), "inModule != NULL", "Src/VideoTransitionPlugin", 2);
    zereviz::config::CheckInputContract(entryPoint != nullptr, "inEntryPoint != NULL", "Src/VideoTransitionPlugin", 3);
    auto* record = new (std::nothrow) VideoTransitionPlugin();
    if (!record)
        throw QDR::NullInterfaceException();
    QDR::InterfaceRef<IVideoTransitionPlugin> ref(record);
    record->Init(std::move(module), entryPoint, entryRef, index);
    return ref;
}

// Same steps as for a meta filter, kept in a separate type because the record has to offer the
// transition interface.
void VideoTransitionPlugin::Init(MetaPluginModule::Ptr module, void* entryPoint, int32_t entryRef, int32_t index)
{
    zereviz::config::CheckInputContract(bool(module), "inModule != NULL", "Src/VideoTransitionPlugin", 4);
    zereviz::config::CheckInputContract(entryPoint != nullptr, "inEntryPoint != NULL", "Src/VideoTransitionPlugin", 5);
    mModule = std::move(module);
    mEntry = reinterpret_cast<MetaEntryProc>(entryPoint);
    mEntryRef = entryRef;
    mIndex = index;
}

int32_t VideoTransitionPlugin::CallEntry(int32_t selector, void* record)
{
    if (!mEntry)
        return -1;
    return int32_t(mEntry(mEntryRef, int16_t(selector), record));
}

QDR::InterfaceRef<IPiPL> VideoTransitionPlugin::GetPiPL()
{
    // The index selects this plug-in's own PiPL within the module; no module or a negative index
    // gives an empty reference.
    if (!mModule || mIndex < 0)
        return {};
    return mModule->GetPiPL(unsigned(mIndex));
}

void* VideoTransitionPlugin::QueryOtherInterface(const QDR::IID& iid)
{
    return iid == kIID_IPlugin ? static_cast<IPlugin*>(this) : nullptr;
}

} // namespace Zq
