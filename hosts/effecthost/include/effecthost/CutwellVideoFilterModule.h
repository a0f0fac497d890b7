// Legacy video filters ("xFilter" plug-ins): the module of one plug-in
// file, which owns the entry call and keeps what is asked once per plug-in
// (capability bits, pixel formats), and the module factory that recognises
// the files and remembers the modules.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "QDR/CriticalSection.h"
#include "effecthost/FilterModules.h"
#include "effecthost/FilterPlugins.h"
#include "effecthost/SharedInstance.h"
#include "plugloader/PluginInterfaces.h"
#include "sdk/LegacyFilter.h"

namespace Zq {

// A C++ exception that left a legacy entry is reported to the loader's
// filter under the same code as the KF entry's.
inline constexpr char kCutwellPluginKind[] = "CutwellVideoFilter";
// The enumeration of pixel formats asks at most this many indexes.
inline constexpr int32_t kMaxPixelFormatIndexes = 256;

class CutwellVideoFilterModule final : public IPluginModule, public PluginVideoFilterModule {
public:
    static constexpr QDR::IID kIID = kIID_ICutwellVideoFilterModule;
    static constexpr char16_t kDisplayName[] = u"Cutwell Video Filter";

    static QDR::InterfaceRef<CutwellVideoFilterModule> Make();

    uint32_t AddRef() override;
    uint32_t Release() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    // IPluginModule
    UTF16String GetDisplayName() override { return kDisplayName; }
    // Selector 7 without a record: cacheable unless the plug-in answers 2.
    QDR::Result WriteToCache(QDR::RegistryKey& key, bool* cacheable) override;
    QDR::Result ReadFromCache(QDR::RegistryKey& key) override;
    QDR::InterfaceRef<IPluginModule> GetSelfReference() { return this; }

    // IVideoFilterModule (the rest is the plug-in base's): a new legacy
    // filter bound to this module.
    QDR::Result CreateVideoFilter(BE::IVideoFilterRef& out) override;
    int32_t GetFilterKind() override { return 1; }

    // One selector to the plug-in. The loader's stress hook is asked first;
    // "badf" goes into `pixelFormat` before every selector but 6 when there
    // is a record. -1 without a plug-in record that answers
    // IVideoFilterPlugin; a C++ exception leaving the plug-in goes to the
    // loader's filter (-1 when it runs the handler, else it goes on).
    int32_t CallEntry(int16_t selector, FilterRecord* record);
    // Selector 4 with the prepared record until it has answered non-zero.
    int32_t GetCapabilities(FilterRecord& record);
    // The formats the plug-in names through selector 6, asked once per
    // module (BGRA 8-bit when it names none).
    using PluginVideoFilterModule::GetPixelFormats;
    void GetPixelFormats(PixelFormatList& list, FilterRecord& record);

    static void SetStressTest(int32_t type, int32_t argument);

private:
    CutwellVideoFilterModule() = default;
    ~CutwellVideoFilterModule() override = default;

    std::atomic<uint32_t> mCount{0};
    // Guards the answers asked once (held while the plug-in answers).
    QDR::CriticalSection mOnceLock;
    PixelFormatList mPixelFormats;
    bool mPixelFormatsKnown = false;
    int32_t mCapabilities = 0;
};
using CutwellVideoFilterModuleRef = QDR::InterfaceRef<CutwellVideoFilterModule>;

class CutwellVideoFilterFactory final : public IPluginModuleFactory {
public:
    static constexpr QDR::IID kIID = kCutwellVideoFilterModuleFactoryID;
    using Shared = SharedInstance<CutwellVideoFilterFactory>;

    CutwellVideoFilterFactory() = default;
    ~CutwellVideoFilterFactory() override = default;

    using Leftovers = std::vector<CutwellVideoFilterModuleRef>;
    Leftovers TakeLeftovers();

    uint32_t AddRef() override { return Shared::AddRef(); }
    uint32_t Release() override { return Shared::Release(); }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    // Binds the plug-in (a record answering IVideoFilterPlugin as it is,
    // any other plug-in wrapped) to a new module.
    void CreateModule(QDR::InterfaceRef<IPluginModule>& outModule, const QDR::InterfaceRef<IPlugin>& plugin) override;
    // A file exporting "xFilter": one module, status 2.
    void LoadModule(QDR::InterfaceRef<IPluginModule>& outModule, const QDR::InterfaceRef<IPlugin>& plugin,
                    uint32_t index, uint32_t* loadResult) override;
    // Remembers the module (an empty entry when it is not a legacy one).
    void ModuleLoaded(const QDR::InterfaceRef<IPluginModule>& module) override;
    QDR::InterfaceRef<CutwellVideoFilterFactory> GetSelfReference() { return this; }

    // Appends each remembered module's filter-module face, in load order.
    void GetModules(std::vector<IVideoFilterModuleRef>& list);

private:
    QDR::InterfaceRef<IPluginModule> Bind(const QDR::InterfaceRef<IPlugin>& plugin);

    QDR::CriticalSection mListLock;
    std::vector<CutwellVideoFilterModuleRef> mModules;
};

// The shared factory through its class; output contract "instance != NULL".
QDR::InterfaceRef<CutwellVideoFilterFactory> GetCutwellVideoFilterFactory();
// The class creator of kCutwellVideoFilterFactoryClassID.
void CreateCutwellVideoFilterFactoryInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);

} // namespace Zq
