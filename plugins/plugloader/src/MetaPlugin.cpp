#include "plugloader/MetaPlugin.h"

#include <cstdlib>
#include <ctime>
#include <new>

#include "QDR/Language.h"
#include "QDR/PathUtils.h"
#include "QDR/StringUtils.h"
#include "plugloader/PiPL.h"
#include "qelcore/Error.h"

namespace Zq {

MetaPluginModule::MetaPluginModule(QDR::ObjectPtr<QDR::Module, QDR::AtomicValue> module, CWLMetaPluginEntry entryPoint)
    : mModule(std::move(module)), mEntryPoint(entryPoint)
{
    zereviz::config::CheckInputContract(bool(mModule), "inModule != NULL", "Src/MetaPluginModule", 40);
    zereviz::config::CheckInputContract(mEntryPoint != nullptr, "inEntryPoint != NULL", "Src/MetaPluginModule", 41);
}

MetaPluginModule::~MetaPluginModule()
{
    Call(kMetaSelector_Shutdown, nullptr);
    mPiPLs.clear();
    mModule.Reset();
}

int32_t MetaPluginModule::Call(int32_t selector, void* parameter)
{
    // No exception may cross the plug-in's entry point.
    try {
        return mEntryPoint(selector, parameter);
    } catch (...) {
        return -1;
    }
}

int MetaPluginModule::Load(const UTF16String& path, Ptr& out)
{
    zereviz::config::CheckInputContract(!path.empty(), "!inPluginPath.empty()", "Src/MetaPluginModule", 60);
    zereviz::config::CheckInputContract(QDR::PathUtils::GetExtensionPart(path) == QDR_STR(".klxp"),
                                        "QDR::PathUtils::GetExtensionPart(inPluginPath) == QDR_STR(\".klxp\")",
                                        "Src/MetaPluginModule", 61);
    QDR::ModulePtr module;
    QDR::Result result = QDR::Module::Load(path, module);
    if (result < 0)
        return result;
    auto entry = reinterpret_cast<CWLMetaPluginEntry>(module->GetProcAddress(CWL_META_PLUGIN_ENTRY_NAME));
    if (!entry)
        return -1;
    uint16_t language = QDR::GetLanguageID();
    int32_t started;
    try {
        started = entry(kMetaSelector_Startup, &language);
    } catch (...) {
        started = -1;
    }
    if (started != 0)
        return -1;
    out = Ptr(new MetaPluginModule(std::move(module), entry));
    return 0;
}

void MetaPluginModule::EnumeratePlugins(std::vector<KLXPGetPluginParam>& records)
{
    uint32_t count = 0;
    if (Call(kMetaSelector_GetPluginCount, &count) != 0 || count > kMaxPluginCount)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        KLXPGetPluginParam record{};
        record.index = int32_t(i);
        if (Call(kMetaSelector_GetPlugin, &record) == 0)
            records.push_back(record);
    }
}

void MetaPluginModule::CachePiPLs(const std::vector<KLXPGetPluginParam>& records)
{
    for (size_t p = 0; p < records.size(); ++p) {
        QDR::InterfaceRef<IPiPL> pipl;
        MetaPluginPiPLRequest request{int32_t(p), nullptr, 0};
        if (Call(kMetaSelector_GetPiPL, &request) == 0 && request.size > 0 && request.size <= kMaxPiPLSize) {
            try {
                std::vector<char> bytes(size_t(request.size));
                request.buffer = bytes.data();
                // The plug-in fills at most the size it asked for.
                request.size = int32_t(bytes.size());
                if (Call(kMetaSelector_GetPiPL, &request) == 0)
                    pipl = PiPL::Create(bytes);
            } catch (const std::bad_alloc&) {
                pipl = nullptr;
            }
        }
        mPiPLs.push_back(pipl);
    }
}

QDR::InterfaceRef<IPiPL> MetaPluginModule::GetPiPL(unsigned int position) const
{
    if (position < mPiPLs.size())
        return mPiPLs[position];
    return {};
}

MetaPluginLoader& MetaPluginLoader::Instance()
{
    static MetaPluginLoader sLoader;
    return sLoader;
}

void MetaPluginLoader::RegisterMetaPluginHandlerFunction(CWLPluginType kind, Handler handler)
{
    Instance().mHandlers.emplace(kind, std::move(handler));
}

void MetaPluginLoader::LoadPlugin(const UTF16String& path)
{
    MetaPluginModule::Ptr module;
    if (MetaPluginModule::Load(path, module) < 0)
        return;
    std::vector<KLXPGetPluginParam> records;
    module->EnumeratePlugins(records);
    module->CachePiPLs(records);
    for (const KLXPGetPluginParam& record : records) {
        auto it = mHandlers.find(record.kind);
        if (it != mHandlers.end() && it->second)
            it->second(module, record);
    }
}

namespace ModuleStressTester {

namespace {

// Seeds rand() once, from the time of the first need.
int Random(int64_t& seedTime)
{
    if (seedTime == 0) {
        seedTime = int64_t(std::time(nullptr));
        std::srand(unsigned(uint32_t(seedTime)));
    }
    // The rules are written for a generator of 0 to 32767.
    return std::rand() & 0x7FFF;
}

} // namespace

int DoStressTest(int value, StressType type, int stressArgument)
{
    static int64_t sSeedTime = 0;
    bool fail = false;
    switch (type) {
    case kStress_Random:
        zereviz::config::CheckInputContract(stressArgument > 0, "stressArgument > 0", "Src/ModuleStressTester", 30);
        fail = Random(sSeedTime) < 32767 / stressArgument;
        break;
    case kStress_OnValue: fail = value == stressArgument; break;
    case kStress_AboveValue: fail = value > stressArgument; break;
    case kStress_RandomOnValue: fail = value == stressArgument && Random(sSeedTime) < 3276; break;
    default: break;
    }
    return fail ? -1 : 0;
}

void DoCallbackStressTest(CallbackStressType type, int stressArgument, int value)
{
    static int64_t sSeedTime = 0;
    bool fail = false;
    switch (type) {
    case kCallbackStress_Random:
        zereviz::config::CheckInputContract(stressArgument > 0, "stressArgument > 0", "Src/ModuleStressTester", 60);
        fail = Random(sSeedTime) < 32767 / stressArgument;
        break;
    case kCallbackStress_OnValue: fail = stressArgument == value; break;
    case kCallbackStress_Always: fail = true; break;
    default: break;
    }
    if (fail)
        throw -1;
}

} // namespace ModuleStressTester

} // namespace Zq
