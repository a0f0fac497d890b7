// The common answers of built-in and plug-in video filter modules and the
// instance serial counter.
#include "effecthost/FilterModules.h"

#include <atomic>

#include "Kvx/Catalogue.h"
#include "Kvx/MediaTypes.h"
#include "QDR/Exceptions.h"
#include "qelcore/Error.h"

namespace Zq {
namespace {
// Gives built-in and plug-in filter modules their common answers and numbers the instances. A
// plug-in module forwards its names and PiPL to the record given to SetPlugin, which therefore has
// to come first. Effect types come from the registry cache or, when that has none, from an
// installable function whose answer is then cached.
std::atomic<int32_t> sInstanceSerial{0};
std::atomic<EffectTypesFromFilterFunc> sEffectTypesFromFilter{nullptr};
} // namespace

// fetch_add returns the value before the addition, so the first caller gets 0 + 1 = 1 and 0 is
// never the first serial. Relaxed order is enough because the atomic addition alone keeps
// concurrent callers apart.
int32_t NextInstanceSerial() { return sInstanceSerial.fetch_add(1, std::memory_order_relaxed) + 1; }

void SetEffectTypesFromFilter(EffectTypesFromFilterFunc func)
{
    sEffectTypesFromFilter.store(func, std::memory_order_release);
}

void HostVideoFilterModule::SetInfo(const UTF16String& name, const QDR::ImmutableString& matchName,
                                    const UTF16String& category)
{
    mName = name;
    mMatchName = matchName;
    mCategory = category;
}

QDR::GUID HostVideoFilterModule::GetMediaType() { return Kvx::kMediaType_Video; }

PixelFormatList HostVideoFilterModule::GetPixelFormats() { return {Kvx::kPixelFormat_BGRA_4444_8u}; }

QDR::GUID PluginVideoFilterModule::GetMediaType() { return Kvx::kMediaType_Video; }

UTF16String PluginVideoFilterModule::GetName() { return mPlugin->GetTitle(); }

QDR::ImmutableString PluginVideoFilterModule::GetMatchName() { return mPlugin->GetMatchName(); }

UTF16String PluginVideoFilterModule::GetCategory() { return mPlugin->GetCategory(); }

PixelFormatList PluginVideoFilterModule::GetPixelFormats() { return {Kvx::kPixelFormat_BGRA_4444_8u}; }

QDR::InterfaceRef<IPiPL> PluginVideoFilterModule::GetPiPL() { return mPlugin->GetPiPL(); }

EffectTypeList PluginVideoFilterModule::GetEffectTypes()
{
    // The cache read appends: start from an empty list so repeated calls
    // give the cached types once.
    mEffectTypes.clear();
    QDR::ImmutableString matchName = GetMatchName();
    // On a cache miss with no function installed nothing is written back, so a later call can
    // still fill the cache. The list is a member, so each call rebuilds shared state.
    if (!ReadFromRegistry(matchName, mEffectTypes)) {
        EffectTypesFromFilterFunc fromFilter = sEffectTypesFromFilter.load(std::memory_order_acquire);
        if (fromFilter) {
            fromFilter(*this, mEffectTypes);
            WriteToRegistry(matchName, mEffectTypes);
        }
    }
    return mEffectTypes;
}

void PluginVideoFilterModule::SetPlugin(const QDR::InterfaceRef<QDR::QDRUnknown>& plugin)
{
    zereviz::config::CheckInputContract(bool(plugin), "inPlugin != NULL", "Src/PluginVideoFilterModule", 1);
    // The getters above use mPlugin without a test, so the record must also offer PluginImpl, not
    // just be non-null.
    auto impl = QDR::QueryInterfaceRef<PluginImpl>(plugin);
    zereviz::config::CheckInputContract(bool(impl), "PluginImplRef(inPlugin) != NULL", "Src/PluginVideoFilterModule",
                                        2);
    mPlugin = impl;
}

} // namespace Zq
