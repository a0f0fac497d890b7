// The KF effect module: cache values, module IDs, suite-fed lists, custom
// UI, and the two concrete modules with their interface answers.
#include "effecthost/KFVideoFilterModule.h"
#include "effecthost/KFVideoFilterArbitraryData.h"

#include <cstring>

#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "plugloader/Plugin.h"
#include "qelcore/Error.h"

namespace Zq {
namespace {
// Modules are made by the loading thread and by RegisterHostKFFilter.
std::atomic<uint32_t> sNextModuleID{1000};
std::atomic<KFVideoFilterCreator> sFilterCreator{nullptr};

constexpr int32_t kTransferModeCount = 37;
constexpr int32_t kParamTypeArbitraryData = 11;
// The parameter type word of a definition: after the id, the UI flags and
// the two 16-bit UI sizes.
constexpr size_t kParamTypeOffset = 12;

// The framework's success code for a made filter.
constexpr QDR::Result kFilterMade = 0x20070000;
constexpr QDR::Result kFilterNotImplemented = int32_t(0xA00F0001);

void ReportGlobalSetdownFailure(KFVideoFilterModule& module)
{
    try {
        module.GlobalSetdown();
    } catch (...) {
        // A destructor reports nothing: the plug-in's set-down is best effort.
    }
}
} // namespace

void SetKFVideoFilterCreator(KFVideoFilterCreator creator) { sFilterCreator.store(creator, std::memory_order_release); }

KFVideoFilterModule::KFVideoFilterModule() : mRecord(QDR::WeakReferenceRecord::Create())
{
    mRecord->SetObject(static_cast<IPluginModule*>(this));
}

KFVideoFilterModule::~KFVideoFilterModule() = default;

uint32_t KFVideoFilterModule::CountedRelease()
{
    uint32_t left = mRecord->Release();
    if (left == 0 && !mDestroying.exchange(true)) {
        mRecord->ClearObject();
        delete this;
    }
    return left;
}

void* KFVideoFilterModule::QueryModuleFaces(const QDR::IID& iid)
{
    if (iid == IPluginModule::kIID || iid == kIID_KFVideoFilterModule)
        return static_cast<IPluginModule*>(this);
    if (iid == IKFVideoFilterModule::kIID)
        return static_cast<IKFVideoFilterModule*>(this);
    if (iid == QDR::IWeakReferenceCapable::kIID)
        return static_cast<QDR::IWeakReferenceCapable*>(this);
    return nullptr;
}

QDR::Result KFVideoFilterModule::WriteToCache(QDR::RegistryKey& key, bool* cacheable)
{
    QDR::Result r = key.SetValue(kFlagsValue, mFlags);
    if (r < 0)
        return r;
    r = key.SetValue(kFlags2Value, mFlags2);
    if (r < 0)
        return r;
    if (cacheable)
        *cacheable = !mCacheOnLoadCalled;
    return r;
}

QDR::Result KFVideoFilterModule::ReadFromCache(QDR::RegistryKey& key)
{
    QDR::Result r = key.GetValue(kFlagsValue, mFlags);
    if (r < 0)
        return r;
    return key.GetValue(kFlags2Value, mFlags2);
}

void KFVideoFilterModule::AssignModuleID() { mModuleID = sNextModuleID.fetch_add(1, std::memory_order_relaxed); }

QDR::Result KFVideoFilterModule::CreateVideoFilter(BE::IVideoFilterRef& out)
{
    KFVideoFilterCreator creator = sFilterCreator.load(std::memory_order_acquire);
    if (!creator)
        return kFilterNotImplemented;
    BE::IVideoFilterRef made;
    QDR::Result r = creator(*this, made);
    if (r < 0)
        return r;
    out = made;
    return kFilterMade;
}

void KFVideoFilterModule::AppendPixelFormats(PixelFormatList& list) const
{
    list.insert(list.end(), mPixelFormats.begin(), mPixelFormats.end());
}

int32_t KFVideoFilterModule::SetAvailability(bool available)
{
    mAvailable = available;
    mCacheOnLoadCalled = true;
    return 0;
}

void KFVideoFilterModule::AddBackgroundTransferMode(int32_t mode, qelmediatypes::PixelFormat format)
{
    zereviz::config::CheckInputContract(mode <= kTransferModeCount, "inSupportedTransferMode <= PF_Xfer_NUM_MODES",
                                        "KFVideoFilterModule", 1);
    mTransferModes.emplace_back(mode, format);
}

bool KFVideoFilterModule::SupportsBackgroundTransferMode(int32_t mode, qelmediatypes::PixelFormat format) const
{
    zereviz::config::CheckInputContract(mode <= kTransferModeCount, "inRequestedTransferMode <= PF_Xfer_NUM_MODES",
                                        "KFVideoFilterModule", 2);
    for (const auto& entry : mTransferModes)
        if (entry.first == mode && entry.second == format)
            return true;
    return false;
}

bool KFVideoFilterModule::SupportsBackgroundTransferMode(int32_t mode, uint32_t fourCC) const
{
    zereviz::config::CheckInputContract(mode <= kTransferModeCount, "inRequestedTransferMode <= PF_Xfer_NUM_MODES",
                                        "KFVideoFilterModule", 2);
    for (const auto& entry : mTransferModes)
        if (entry.first == mode && entry.second.GetFourCC() == fourCC)
            return true;
    return false;
}

bool KFVideoFilterModule::SupportsBackgroundFormat(qelmediatypes::PixelFormat format) const
{
    for (const auto& entry : mTransferModes)
        if (entry.second == format)
            return true;
    return false;
}

QDR::InterfaceRef<QDR::QDRUnknown> KFVideoFilterModule::CreateArbitraryData(const PF_ParamDef* def)
{
    if (!def)
        return {};
    int32_t type = 0;
    std::memcpy(&type, reinterpret_cast<const char*>(def) + kParamTypeOffset, sizeof(type));
    if (type != kParamTypeArbitraryData)
        return {};
    QDR::InterfaceRef<QDR::QDRUnknown> made = QDR::CreateClassInstanceRef(kKFVideoFilterArbitraryDataClassID);
    auto value = QDR::QueryInterfaceRef<BE::IVideoFilterArbData>(made);
    auto hidden = QDR::QueryInterfaceRef<IKFVideoFilterArbitraryDataPrivate>(made);
    if (!hidden)
        throw QDR::NullInterfaceException();
    hidden->SetModule(QDR::InterfaceRef<IKFVideoFilterModule>(static_cast<IKFVideoFilterModule*>(this)));
    // The id is the value part's first member, the reference constant its
    // fourth 32-bit word (the low half of the pointer-sized field here).
    hidden->SetIdentity(uint16_t(def->u.arb_d.id), int32_t(reinterpret_cast<uintptr_t>(def->u.arb_d.refcon)));
    return QDR::InterfaceRef<QDR::QDRUnknown>(value);
}

PF_Err KFVideoFilterModule::AddParameter(int32_t index, const PF_ParamDef* def,
                                         const QDR::InterfaceRef<QDR::QDRUnknown>& arbitrary, bool geometryFix,
                                         bool colorFix)
{
    return mParams->AddParam(index, def, arbitrary, geometryFix, colorFix);
}

void KFVideoFilterModule::RegisterCustomUI(const PF_CustomUIInfo* info)
{
    zereviz::config::CheckInputContract(info != nullptr, "inUIInfo != NULL", "KFVideoFilterModule", 3);
    mCustomUI = *info;
}

// ---- built-in module ----

QDR::InterfaceRef<KFHostVideoFilterModule> KFHostVideoFilterModule::Make()
{
    auto* module = new (std::nothrow) KFHostVideoFilterModule();
    return QDR::InterfaceRef<KFHostVideoFilterModule>(module);
}

KFHostVideoFilterModule::~KFHostVideoFilterModule() { ReportGlobalSetdownFailure(*this); }

QDR::Result KFHostVideoFilterModule::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return QDR::kResultNotSupported;
    void* face = QueryModuleFaces(iid);
    if (!face) {
        if (iid == IVideoFilterModule::kIID)
            face = static_cast<IVideoFilterModule*>(this);
        else if (iid == IFilterModule::kIID || iid == QDR::QDRUnknown::kIID)
            face = static_cast<IFilterModule*>(this);
    }
    if (!face) {
        *out = nullptr;
        return QDR::kResultNotSupported;
    }
    AddRef();
    *out = face;
    return QDR::kSuccess;
}

QDR::InterfaceRef<IPluginModule> KFHostVideoFilterModule::GetSelfReference()
{
    // The built-in module's own face is its filter-module face.
    return QDR::InterfaceRef<IPluginModule>(static_cast<IPluginModule*>(this));
}

EffectTypeList KFHostVideoFilterModule::GetEffectTypes()
{
    mEffectTypes.clear();
    PixelFormatList formats;
    AppendPixelFormats(formats);
    AddPixelFormatEffects(formats, mEffectTypes);
    return mEffectTypes;
}

void KFHostVideoFilterModule::Initialize(PF_EntryFunc entry, const UTF16String& name,
                                         const QDR::ImmutableString& matchName, const UTF16String& category)
{
    mEntry = entry;
    AssignModuleID();
    SetInfo(name, matchName, category);
}

// ---- plug-in module ----

QDR::InterfaceRef<KFPluginVideoFilterModule> KFPluginVideoFilterModule::Make()
{
    auto* module = new (std::nothrow) KFPluginVideoFilterModule();
    return QDR::InterfaceRef<KFPluginVideoFilterModule>(module);
}

KFPluginVideoFilterModule::~KFPluginVideoFilterModule() { ReportGlobalSetdownFailure(*this); }

QDR::Result KFPluginVideoFilterModule::QueryInterface(const QDR::IID& iid, void** out)
{
    if (!out)
        return QDR::kResultNotSupported;
    void* face = QueryModuleFaces(iid);
    if (!face) {
        if (iid == IVideoFilterModule::kIID)
            face = static_cast<IVideoFilterModule*>(this);
        else if (iid == IFilterModule::kIID)
            face = static_cast<IFilterModule*>(this);
        else if (iid == QDR::QDRUnknown::kIID)
            face = static_cast<IPluginModule*>(this);
    }
    if (!face) {
        *out = nullptr;
        return QDR::kResultNotSupported;
    }
    AddRef();
    *out = face;
    return QDR::kSuccess;
}

QDR::InterfaceRef<IPluginModule> KFPluginVideoFilterModule::GetSelfReference()
{
    return QDR::InterfaceRef<IPluginModule>(static_cast<IPluginModule*>(this));
}

void KFPluginVideoFilterModule::SetPlugin(const QDR::InterfaceRef<QDR::QDRUnknown>& plugin)
{
    PluginVideoFilterModule::SetPlugin(plugin);
    AssignModuleID();
}

PF_EntryFunc KFPluginVideoFilterModule::GetEntryFunction()
{
    PF_EntryFunc entry = mEntry.load(std::memory_order_acquire);
    if (entry)
        return entry;
    if (auto plugin = GetPlugin()) {
        (void)plugin->Load();
        if (auto pipl = plugin->GetPiPL()) {
            UTF16String name = pipl->GetEntryPointName();
            if (name.empty())
                name = u"main";
            entry = reinterpret_cast<PF_EntryFunc>(reinterpret_cast<void (*)()>(plugin->GetEntryPoint(name)));
            // Two first callers store the same address.
            if (entry)
                mEntry.store(entry, std::memory_order_release);
        }
    }
    zereviz::config::CheckOutputContract(entry != nullptr, "mEntryProc != NULL", "KFPluginVideoFilterModule", 1);
    return entry;
}

uint32_t KFPluginVideoFilterModule::GetReservedInfo()
{
    auto pipl = GetPiPL();
    std::vector<char> bytes;
    if (pipl->GetProperty(int32_t(PiPLKey::kKFReservedFlags), bytes) != 0 || bytes.size() < sizeof(uint32_t))
        return 0;
    uint32_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof(value));
    return value;
}

int32_t KFPluginVideoFilterModule::GetPiPLVersion()
{
    auto pipl = GetPlugin() ? GetPiPL() : QDR::InterfaceRef<IPiPL>();
    return pipl ? pipl->GetVersion() : 0;
}

int32_t KFPluginVideoFilterModule::GetSpecVersion()
{
    auto pipl = GetPlugin() ? GetPiPL() : QDR::InterfaceRef<IPiPL>();
    return pipl ? pipl->GetSpecVersion() : 0;
}

QDR::InterfaceRef<PluginImpl> KFPluginVideoFilterModule::EffectPlugin()
{
    // Only the effect-file object holds the library for the module.
    auto plugin = GetPlugin();
    if (!plugin || !dynamic_cast<KFPlugin*>(plugin.Get_NoThrow()))
        return {};
    return plugin;
}

UTF16String KFPluginVideoFilterModule::GetPluginPath()
{
    auto plugin = EffectPlugin();
    return plugin ? plugin->GetFullPath() : UTF16String();
}

QDR::ModulePtr KFPluginVideoFilterModule::LoadPluginLibrary()
{
    auto plugin = EffectPlugin();
    return plugin ? plugin->Load() : QDR::ModulePtr();
}

void KFPluginVideoFilterModule::FreePluginLibrary()
{
    if (auto plugin = EffectPlugin())
        plugin->Free();
}

void* KFPluginVideoFilterModule::GetPluginInstanceHandle()
{
    QDR::ModulePtr library = LoadPluginLibrary();
    return library ? library->GetNativeModule() : nullptr;
}

} // namespace Zq
