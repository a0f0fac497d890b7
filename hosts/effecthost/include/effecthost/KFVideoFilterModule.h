// The module of one KF effect: one per effect plug-in file or built-in
// effect, shared by every video filter of that effect. It owns what belongs
// to the effect (module ID, lock, set-up state, flags, global data,
// parameter list, custom UI, declared formats) and makes the entry calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "QDR/CriticalSection.h"
#include "QDR/WeakReference.h"
#include "effecthost/FilterModules.h"
#include "effecthost/KFEffectReference.h"
#include "effecthost/KFInData.h"
#include "effecthost/KFParameterList.h"
#include "plugloader/PluginInterfaces.h"
#include "sdk/KFEffect.h"

namespace Zq {

class IKFVideoFilterModule : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IKFVideoFilterModule;
    // Command 22 with the caller's record.
    virtual PF_Err ArbitraryCallback(void* extra) = 0; // 4
};

// A C++ exception that left the plug-in or one of the host's callbacks is
// reported to the loader's filter under this code.
inline constexpr uint32_t kKFCppExceptionCode = 0xE04B4658;

// The entry call inside the guard: an exception leaving the plug-in, or
// caught by a host callback during the call, is handed to the loader's
// filter; 512 when it says to run the handler, else the exception goes on.
PF_Err CallEntryProtected(PF_EntryFunc entry, int32_t command, PF_InData* in, PF_OutData* out, PF_ParamDef** params,
                          PF_LayerDef* output, void* extra, const UTF16String& pluginName);

class KFVideoFilterModule : public IPluginModule, public IKFVideoFilterModule, public QDR::IWeakReferenceCapable {
public:
    static constexpr QDR::IID kIID = kIID_KFVideoFilterModule;
    static constexpr char16_t kDisplayName[] = u"Stagehand Video Filter";
    static constexpr char16_t kFlagsValue[] = u"KFVFFlags";
    static constexpr char16_t kFlags2Value[] = u"KFVFFlags2";

    // One count for every face (the concrete classes supply them).
    uint32_t AddRef() override = 0;
    uint32_t Release() override = 0;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override = 0;

    // IPluginModule
    UTF16String GetDisplayName() override { return kDisplayName; }             // 4
    QDR::Result WriteToCache(QDR::RegistryKey& key, bool* cacheable) override; // 5
    QDR::Result ReadFromCache(QDR::RegistryKey& key) override;                 // 6
    virtual QDR::InterfaceRef<IPluginModule> GetSelfReference() = 0;           // 7
    void AssignModuleID();                                                     // 8
    // Makes a KF video filter for the module (which sets it up first).
    virtual QDR::Result CreateVideoFilter(BE::IVideoFilterRef& out); // 9
    virtual int32_t GetFilterKind() { return 2; }                    // 10
    void AppendPixelFormats(PixelFormatList& list) const;            // 11
    virtual PF_EntryFunc GetEntryFunction() = 0;                     // 12
    virtual uint32_t GetReservedInfo() = 0;                          // 13
    virtual int32_t GetPiPLVersion() = 0;                            // 14
    virtual int32_t GetSpecVersion() = 0;                            // 15
    virtual QDR::ImmutableString GetMatchName() = 0;                 // 16
    virtual UTF16String GetPluginName() = 0;                         // 17
    virtual UTF16String GetPluginPath() = 0;                         // 18
    virtual QDR::ModulePtr LoadPluginLibrary() = 0;                  // 19
    virtual void FreePluginLibrary() = 0;                            // 20
    virtual void* GetPluginInstanceHandle() = 0;                     // 21
    // Built-in effects (no file): their set-up skips the version test.
    virtual bool IsBuiltIn() const { return false; }

    // IKFVideoFilterModule
    PF_Err ArbitraryCallback(void* extra) override;

    // IWeakReferenceCapable
    QDR::WeakReference GetWeakReference() override { return QDR::WeakReference(mRecord); }

    // Entry calls. The loader's stress hook is asked first with the type
    // and argument set here (none and 0 unless a test sets them).
    static void SetStressTest(int32_t type, int32_t argument);
    PF_Err CallEntry(int32_t command, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output,
                     void* extra, bool takeLock);
    PF_Err CallEntryWithHandles(int32_t command, PF_InData* in, PF_OutData* out, PF_ParamDef** params,
                                PF_LayerDef* output, void* extra, bool takeLock);
    PF_Err GlobalSetup();
    PF_Err ParamsSetup();
    PF_Err GlobalSetdown();
    bool EnsureSetUp();

    uint32_t GetModuleID() const { return mModuleID; }
    bool IsSetUp() const { return mSetUp; }
    bool IsAvailable() const { return mAvailable; }
    uint32_t GetFlags() const { return mFlags; }
    uint32_t GetFlags2() const { return mFlags2; }
    bool GetFlag2Bit8() const { return (mFlags2 >> 8) & 1; }
    bool GetFlag2Bit15() const { return (mFlags2 >> 15) & 1; }
    PF_Handle GetGlobalData() const { return mGlobalData; }
    bool IsFineSampling() const { return mInData.GetFineSampling() != 0; }
    KFInData& GetModuleInData() { return mInData; }
    KFEffectReference& GetModuleEffectReference() { return mEffectRef; }

    // The cache-on-load suite's value: a module not available is invisible
    // to the factory and not cached. Always 0.
    int32_t SetAvailability(bool available);
    // Contract: mode at most 37.
    void AddBackgroundTransferMode(int32_t mode, qelmediatypes::PixelFormat format);
    bool SupportsBackgroundTransferMode(int32_t mode, qelmediatypes::PixelFormat format) const;
    // The same test for a format given by its four-character code.
    bool SupportsBackgroundTransferMode(int32_t mode, uint32_t fourCC) const;
    // Whether any transfer mode the effect declared takes this format.
    bool SupportsBackgroundFormat(qelmediatypes::PixelFormat format) const;
    void AddSupportedPixelFormat(qelmediatypes::PixelFormat format) { mPixelFormats.push_back(format); }
    void ClearSupportedPixelFormats() { mPixelFormats.clear(); }
    PF_Err SetGroupEnd(int32_t index, int32_t value) { return mParams->SetGroupEnd(index, value); }
    // The arbitrary-data value of a type-11 definition; empty otherwise.
    QDR::InterfaceRef<QDR::QDRUnknown> CreateArbitraryData(const PF_ParamDef* def);
    PF_Err AddParameter(int32_t index, const PF_ParamDef* def, const QDR::InterfaceRef<QDR::QDRUnknown>& arbitrary,
                        bool geometryFix, bool colorFix);
    KFParameterListPtr CopyParameterList() const { return std::make_shared<KFParameterList>(*mParams); }
    const KFParameterList& GetParameterList() const { return *mParams; }
    // Contract "inUIInfo != NULL".
    void RegisterCustomUI(const PF_CustomUIInfo* info);
    bool HasCompositionUI() const { return (mCustomUI.events & 1) != 0; }
    const PF_CustomUIInfo& GetCustomUI() const { return mCustomUI; }

protected:
    KFVideoFilterModule();
    // Concrete destructors send global set-down first.
    virtual ~KFVideoFilterModule();

    uint32_t CountedAddRef() { return mRecord->AddFirstRef(); }
    uint32_t CountedRelease();
    void* QueryModuleFaces(const QDR::IID& iid);

private:
    PF_Err RunSetupCommand(int32_t command, PF_OutData& out);

    std::shared_ptr<QDR::WeakReferenceRecord> mRecord;
    std::atomic<bool> mDestroying{false};
    QDR::CriticalSection mLock;
    uint32_t mModuleID = 0;
    bool mSetUp = false;
    bool mCacheOnLoadCalled = false;
    bool mAvailable = true;
    KFInData mInData;
    KFEffectReference mEffectRef;
    uint32_t mFlags = 0;
    uint32_t mFlags2 = 0;
    PF_Handle mGlobalData = nullptr;
    KFParameterListPtr mParams = std::make_shared<KFParameterList>();
    PF_CustomUIInfo mCustomUI{};
    PixelFormatList mPixelFormats;
    std::vector<std::pair<int32_t, qelmediatypes::PixelFormat>> mTransferModes;
};

// A built-in effect given by an entry function.
class KFHostVideoFilterModule final : public KFVideoFilterModule, public HostVideoFilterModule {
public:
    static QDR::InterfaceRef<KFHostVideoFilterModule> Make();

    uint32_t AddRef() override { return CountedAddRef(); }
    uint32_t Release() override { return CountedRelease(); }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    QDR::InterfaceRef<IPluginModule> GetSelfReference() override;
    QDR::Result CreateVideoFilter(BE::IVideoFilterRef& out) override
    {
        return KFVideoFilterModule::CreateVideoFilter(out);
    }
    int32_t GetFilterKind() override { return 2; }
    PF_EntryFunc GetEntryFunction() override { return mEntry; }
    uint32_t GetReservedInfo() override { return 0; }
    // Built-in effects answer 0 to both versions; their global set-up does
    // not test them.
    int32_t GetPiPLVersion() override { return 0; }
    int32_t GetSpecVersion() override { return 0; }
    QDR::ImmutableString GetMatchName() override { return HostVideoFilterModule::GetMatchName(); }
    UTF16String GetPluginName() override { return HostVideoFilterModule::GetName(); }
    UTF16String GetPluginPath() override { return {}; }
    QDR::ModulePtr LoadPluginLibrary() override { return {}; }
    void FreePluginLibrary() override {}
    void* GetPluginInstanceHandle() override { return nullptr; }
    bool IsBuiltIn() const override { return true; }
    EffectTypeList GetEffectTypes() override;

    // Stores the entry, assigns the module ID, stores the texts.
    void Initialize(PF_EntryFunc entry, const UTF16String& name, const QDR::ImmutableString& matchName,
                    const UTF16String& category);

private:
    KFHostVideoFilterModule() = default;
    ~KFHostVideoFilterModule() override;

    PF_EntryFunc mEntry = nullptr;
    EffectTypeList mEffectTypes;
};

// An effect loaded from a ".kfx" file.
class KFPluginVideoFilterModule final : public KFVideoFilterModule, public PluginVideoFilterModule {
public:
    static QDR::InterfaceRef<KFPluginVideoFilterModule> Make();

    uint32_t AddRef() override { return CountedAddRef(); }
    uint32_t Release() override { return CountedRelease(); }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;

    QDR::InterfaceRef<IPluginModule> GetSelfReference() override;
    QDR::Result CreateVideoFilter(BE::IVideoFilterRef& out) override
    {
        return KFVideoFilterModule::CreateVideoFilter(out);
    }
    int32_t GetFilterKind() override { return 2; }
    // Looked up once: the PiPL's entry name, "main" without one; none is the
    // output contract "mEntryProc != NULL" (tried again at the next call).
    PF_EntryFunc GetEntryFunction() override;
    // The first word of the PiPL's 'kfFL', 0 without it.
    uint32_t GetReservedInfo() override;
    int32_t GetPiPLVersion() override;
    int32_t GetSpecVersion() override;
    QDR::ImmutableString GetMatchName() override { return PluginVideoFilterModule::GetMatchName(); }
    UTF16String GetPluginName() override { return PluginVideoFilterModule::GetName(); }
    UTF16String GetPluginPath() override;
    QDR::ModulePtr LoadPluginLibrary() override;
    void FreePluginLibrary() override;
    void* GetPluginInstanceHandle() override;
    // Binds the plug-in, then assigns the module ID.
    void SetPlugin(const QDR::InterfaceRef<QDR::QDRUnknown>& plugin) override;

private:
    KFPluginVideoFilterModule() = default;
    ~KFPluginVideoFilterModule() override;
    // The plug-in as the effect-file object, or empty.
    QDR::InterfaceRef<PluginImpl> EffectPlugin();

    std::atomic<PF_EntryFunc> mEntry{nullptr};
};

// Makes the KF video filter of a module; filled by the video filter code.
// Until then CreateVideoFilter answers the not-implemented result.
using KFVideoFilterCreator = QDR::Result (*)(KFVideoFilterModule& module, BE::IVideoFilterRef& out);
void SetKFVideoFilterCreator(KFVideoFilterCreator creator);

} // namespace Zq
