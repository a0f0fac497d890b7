// Recognition of KF effect files in a scanned plug-in folder, module IDs,
// the cache values, availability and the factory's list during set-up.
#include <functional>

#include "KLX/KLX.h"
#include "Kvx/MediaTypes.h"
#include "QDR/RegistryKey.h"
#include "effecthost/EffectHost.h"
#include "effecthost/KFVideoFilterFactory.h"
#include "effecthost/ResourceModule.h"
#include "qelcore/Debug.h"
#include "plugloader/PlugLoader.h"
#include "tests/TestSupport.h"

// Called by the recording effect (script "cb=hook") from inside its call.
std::function<int(PF_InData*)> gKFEffectHook;
extern "C" __attribute__((visibility("default"))) int KFEffectTestHook(int32_t, PF_InData* in)
{
    return gKFEffectHook ? gKFEffectHook(in) : -1;
}

namespace {

using namespace fxtest;
using Zq::KFVideoFilterModuleRef;

PF_Err BuiltInEntry(int32_t, PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*) { return 0; }

class KFModuleTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        mApplicationType = KLX::GetApplicationType();
        StartHost();
    }
    void TearDown() override
    {
        gKFEffectHook = nullptr;
        // Process-wide: left at 1, the next test's plug-in scans load nothing.
        KLX::SetApplicationType(mApplicationType);
        HostTest::TearDown();
    }
    int mApplicationType = 0;
    std::vector<KFVideoFilterModuleRef> Modules() { return Zq::KFVideoFilterFactory::GetShared()->GetAllModules(); }
    KFVideoFilterModuleRef ModuleNamed(const std::string& matchName)
    {
        for (auto& m : Modules())
            if (m->GetMatchName() == QDR::ImmutableString(matchName))
                return m;
        return {};
    }
    // The entry calls of one fixture file.
    std::vector<LogLine> CallsOf(const std::string& tag) const
    {
        std::vector<LogLine> out;
        for (const auto& line : Commands())
            if (line.Get("tag") == tag)
                out.push_back(line);
        return out;
    }
};

// "main" without an entry name, the named export with one; another kind is
// not taken and never called.
TEST_F(KFModuleTest, RecognisesEffectsByKindAndEntryName)
{
    AddFixture("kfeffect_main.kfx");
    AddFixture("kfeffect_named.kfx");
    AddFixture("kfeffect_otherkind.kfx");
    Scan();
    auto main = ModuleNamed("KF.Fixture KF Main");
    auto named = ModuleNamed("KF.Fixture KF Named");
    ASSERT_TRUE(main);
    ASSERT_TRUE(named);
    EXPECT_EQ(Modules().size(), 2u);
    auto mainCalls = CallsOf("kfeffect_main");
    auto namedCalls = CallsOf("kfeffect_named");
    ASSERT_EQ(mainCalls.size(), 2u);
    ASSERT_EQ(namedCalls.size(), 2u);
    EXPECT_EQ(mainCalls[0].Get("via"), "main");
    EXPECT_EQ(namedCalls[0].Get("via"), "named");
    EXPECT_TRUE(CallsOf("kfeffect_otherkind").empty());
    EXPECT_TRUE(main->IsSetUp());
    EXPECT_EQ(main->GetDisplayName(), u"Stagehand Video Filter");
    EXPECT_EQ(main->GetReservedInfo(), 8u);
    EXPECT_EQ(main->GetSpecVersion(), 13);
    EXPECT_EQ(main->GetPiPLVersion(), 2);
    EXPECT_EQ(main->GetPluginPath(), U((PluginRoot() / "kfeffect_main.kfx").string()));
    EXPECT_NE(main->GetPluginInstanceHandle(), nullptr);
}

// Direct offers: another kind answers 0 and is not called; the application
// type that runs no effects takes none and opens nothing.
TEST_F(KFModuleTest, LoadModuleStatus)
{
    auto factory = Zq::KFVideoFilterFactory::GetShared();
    auto offer = [&](const std::string& fixture) {
        auto impl = Zq::CreatePluginForFile(U(KFFixture(fixture).string()));
        QDR::InterfaceRef<Zq::IPluginModule> module;
        uint32_t status = 99;
        factory->LoadModule(module, QDR::InterfaceRef<Zq::IPlugin>(static_cast<Zq::IPlugin*>(impl.Get())), 0, &status);
        EXPECT_EQ(bool(module), status == Zq::kPluginRecognized) << fixture;
        return std::pair{status, impl->GetModuleHandleW()};
    };
    // (Reading a PiPL opens the file's resources; the code is not entered.)
    EXPECT_EQ(offer("kfeffect_otherkind.kfx").first, uint32_t(Zq::kPluginNotRecognized));
    EXPECT_TRUE(CallsOf("kfeffect_otherkind").empty());
    EXPECT_EQ(offer("kfeffect_nokffl.kfx").first, uint32_t(Zq::kPluginRecognized));
    EXPECT_EQ(Modules().back()->GetReservedInfo(), 0u);

    KLX::SetApplicationType(1);
    auto [typeOneStatus, typeOneCode] = offer("kfeffect_main.kfx");
    EXPECT_EQ(typeOneStatus, uint32_t(Zq::kPluginNotRecognized));
    EXPECT_FALSE(typeOneCode);
    EXPECT_TRUE(CallsOf("kfeffect_main").empty());
}

// A scan under application type 1 makes no KF module.
TEST_F(KFModuleTest, ApplicationTypeOneLoadsNoEffect)
{
    KLX::SetApplicationType(1);
    AddFixture("kfeffect_main.kfx");
    Scan();
    EXPECT_TRUE(Modules().empty());
    EXPECT_TRUE(Commands().empty());
}

// Module IDs count up by one in creation order, from 1000 on.
TEST_F(KFModuleTest, ModuleIDsFollowCreationOrder)
{
    auto factory = Zq::KFVideoFilterFactory::GetShared();
    factory->AddHostModule(&BuiltInEntry, u"A", QDR::ImmutableString("KF.A"), u"T");
    factory->AddHostModule(&BuiltInEntry, u"B", QDR::ImmutableString("KF.B"), u"T");
    auto modules = Modules();
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_GE(modules[0]->GetModuleID(), 1000u);
    EXPECT_EQ(modules[1]->GetModuleID(), modules[0]->GetModuleID() + 1);
    EXPECT_EQ(factory->FindModuleByID(modules[1]->GetModuleID()).Get(), modules[1].Get());
}

// The flags of global set-up land in the cache key; a second scan restores
// both from it without calling the effect.
TEST_F(KFModuleTest, CacheRestoresBothFlagWordsWithoutCalling)
{
    WriteScript("1 flags=10 flags2=8100\n");
    AddFixture("kfeffect_main.kfx");
    Scan();
    QDR::RegistryKey key;
    ASSERT_EQ(key.Open(QDR::kRegistryRoot_User, QDR::GetRegistryBaseKey() + Zq::GetPluginCacheLanguagePath() +
                                                    u"kfeffect_main.kfx\\Stagehand Video Filter"),
              QDR::kSuccess);
    uint32_t flags = 0, flags2 = 0;
    EXPECT_EQ(key.GetValue(u"KFVFFlags", flags), QDR::kSuccess);
    EXPECT_EQ(key.GetValue(u"KFVFFlags2", flags2), QDR::kSuccess);
    EXPECT_EQ(flags, 0x10u);
    EXPECT_EQ(flags2, 0x8100u);

    StopHost();
    ClearLog();
    StartHost();
    Scan();
    auto restored = ModuleNamed("KF.Fixture KF Main");
    ASSERT_TRUE(restored);
    EXPECT_FALSE(restored->IsSetUp());
    EXPECT_EQ(restored->GetFlags(), 0x10u);
    EXPECT_EQ(restored->GetFlags2(), 0x8100u);
    EXPECT_TRUE(restored->GetFlag2Bit8());
    EXPECT_TRUE(restored->GetFlag2Bit15());
    EXPECT_TRUE(Commands().empty());
}

// A module that declares itself not available is not cached and is hidden
// from the lookups, though it stays in the list.
TEST_F(KFModuleTest, UnavailableModuleIsHiddenAndNotCacheable)
{
    auto factory = Zq::KFVideoFilterFactory::GetShared();
    factory->AddHostModule(&BuiltInEntry, u"A", QDR::ImmutableString("KF.A"), u"T");
    auto module = Modules().front();
    std::vector<Zq::IVideoFilterModuleRef> listed;
    factory->AppendAvailableModules(listed);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0]);

    EXPECT_EQ(module->SetAvailability(false), 0);
    QDR::RegistryKey key;
    ASSERT_GE(key.Create(QDR::kRegistryRoot_User, u"EffectHostTest\\Module"), 0);
    bool cacheable = true;
    EXPECT_GE(module->WriteToCache(key, &cacheable), 0);
    EXPECT_FALSE(cacheable);
    EXPECT_FALSE(factory->FindModuleByID(module->GetModuleID()));
    listed.clear();
    factory->AppendAvailableModules(listed);
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(Modules().size(), 1u);
}

// While an effect sets up, its module is found by ID; a built-in module
// registered meanwhile stays; a set-up that fails leaves no module behind.
TEST_F(KFModuleTest, SetupListEntryIsTemporaryAndRemovedByIdentity)
{
    bool foundDuringSetup = false;
    gKFEffectHook = [&](PF_InData* in) {
        auto* ref = Zq::KFEffectReference::FromProgPtr(in->effect_ref);
        foundDuringSetup = bool(ref->GetEffectModule());
        Zq::EffectHost::RegisterHostKFFilter(reinterpret_cast<void*>(&BuiltInEntry), u"Inner",
                                             QDR::ImmutableString("KF.Inner"), u"T");
        return 0;
    };
    WriteScript("1 cb=hook result=512\n");
    AddFixture("kfeffect_main.kfx");
    Scan();
    EXPECT_TRUE(foundDuringSetup);
    auto modules = Modules();
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(modules[0]->GetMatchName(), QDR::ImmutableString("KF.Inner"));
}

// Set-up runs with the effect's library as the thread's resource module;
// the previous one comes back, also when an exception leaves the call.
TEST_F(KFModuleTest, SetupSwitchesTheThreadResourceModule)
{
    auto factory = Zq::KFVideoFilterFactory::GetShared();
    auto impl = Zq::CreatePluginForFile(U(KFFixture("kfeffect_main.kfx").string()));
    QDR::InterfaceRef<Zq::IPluginModule> made;
    factory->CreateModule(made, QDR::InterfaceRef<Zq::IPlugin>(static_cast<Zq::IPlugin*>(impl.Get())));
    auto module = QDR::QueryInterfaceRef<Zq::KFVideoFilterModule>(made);
    void* const sentinel = reinterpret_cast<void*>(0x1234);
    void* during = nullptr;
    gKFEffectHook = [&](PF_InData*) {
        during = Zq::GetThreadResourceModule();
        return 0;
    };
    void* before = Zq::SetThreadResourceModule(sentinel);
    WriteScript("1 cb=hook\n");
    EXPECT_EQ(module->GlobalSetup(), PF_Err_NONE);
    EXPECT_NE(during, nullptr);
    EXPECT_EQ(during, module->GetPluginInstanceHandle());
    EXPECT_EQ(Zq::GetThreadResourceModule(), sentinel);

    auto other = Zq::CreatePluginForFile(U(KFFixture("kfeffect_named.kfx").string()));
    factory->CreateModule(made, QDR::InterfaceRef<Zq::IPlugin>(static_cast<Zq::IPlugin*>(other.Get())));
    auto throwing = QDR::QueryInterfaceRef<Zq::KFVideoFilterModule>(made);
    WriteScript("1 throw=1\n");
    zereviz::debug::SetAssertAnswer(zereviz::debug::kAssertAnswerDebug);
    EXPECT_ANY_THROW(throwing->GlobalSetup());
    zereviz::debug::SetAssertAnswer(zereviz::debug::kAssertAnswerContinue);
    EXPECT_EQ(Zq::GetThreadResourceModule(), sentinel);
    Zq::SetThreadResourceModule(before);
}

// During set-up the string lists read the effect's own "LSTR" resource;
// strings it lacks come from the defaults.
TEST_F(KFModuleTest, StringListsReadTheEffectsResource)
{
    auto factory = Zq::KFVideoFilterFactory::GetShared();
    auto impl = Zq::CreatePluginForFile(U(KFFixture("kfeffect_main.kfx").string()));
    QDR::InterfaceRef<Zq::IPluginModule> made;
    factory->CreateModule(made, QDR::InterfaceRef<Zq::IPlugin>(static_cast<Zq::IPlugin*>(impl.Get())));
    auto module = QDR::QueryInterfaceRef<Zq::KFVideoFilterModule>(made);
    std::vector<std::string> seen;
    gKFEffectHook = [&](PF_InData* in) {
        const char* defaults[] = {"one", "two", "three", PF_STRING_LIST_END};
        PF_Handle h = nullptr;
        if (in->inter.load_string_list(defaults, 100, 0, 0, &h) != PF_Err_NONE)
            return 1;
        for (int i = 0; i < 4; ++i)
            seen.push_back(in->inter.get_list_string(h, i));
        return in->inter.dispose_string_list(h);
    };
    WriteScript("1 cb=hook\n");
    EXPECT_EQ(module->GlobalSetup(), PF_Err_NONE);
    EXPECT_EQ(seen, (std::vector<std::string>{"Fixture One", "Fixture Two", "three", "[?]"}));
}

template <class F>
F Slot(PF_UtilFunc f)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(f));
}

// An effect reaches the pixel services through its utility table: a world
// it makes, filled through the callback that find_callback hands out.
TEST_F(KFModuleTest, EffectFillsAWorldThroughItsUtilityTable)
{
    auto factory = Zq::KFVideoFilterFactory::GetShared();
    auto impl = Zq::CreatePluginForFile(U(KFFixture("kfeffect_main.kfx").string()));
    QDR::InterfaceRef<Zq::IPluginModule> made;
    factory->CreateModule(made, QDR::InterfaceRef<Zq::IPlugin>(static_cast<Zq::IPlugin*>(impl.Get())));
    auto module = QDR::QueryInterfaceRef<Zq::KFVideoFilterModule>(made);
    PF_Pixel seen{};
    gKFEffectHook = [&](PF_InData* in) {
        using NewWorld = PF_Err (*)(PF_ProgPtr, int32_t, int32_t, int32_t, PF_LayerDef*);
        using FillFunc = PF_Err (*)(PF_ProgPtr, const PF_Pixel*, const PF_Rect*, PF_LayerDef*);
        using Find = PF_Err (*)(PF_ProgPtr, int32_t, int32_t, int32_t, void**);
        PF_LayerDef world{};
        if (Slot<NewWorld>(in->utils->new_world)(in->effect_ref, 4, 3, 1, &world) != PF_Err_NONE)
            return 1;
        void* fill = nullptr;
        if (Slot<Find>(in->utils->get_callback_addr)(in->effect_ref, 1, 0, 10, &fill) != PF_Err_NONE)
            return 2;
        const PF_Pixel colour{255, 10, 20, 30};
        const PF_Rect rect{1, 1, 3, 2};
        reinterpret_cast<FillFunc>(fill)(in->effect_ref, &colour, &rect, &world);
        seen = reinterpret_cast<PF_Pixel*>(static_cast<uint8_t*>(world.data) + world.rowbytes)[2];
        using Dispose = PF_Err (*)(PF_ProgPtr, PF_LayerDef*);
        return Slot<Dispose>(in->utils->dispose_world)(in->effect_ref, &world);
    };
    WriteScript("1 cb=hook\n");
    EXPECT_EQ(module->GlobalSetup(), PF_Err_NONE);
    EXPECT_EQ(seen.alpha, 255);
    EXPECT_EQ(seen.red, 10);
    EXPECT_EQ(seen.blue, 30);
}

// The emboss effect samples finely; others do not.
TEST_F(KFModuleTest, FineSamplingForTheEmbossEffect)
{
    AddFixture("kfeffect_emboss.kfx");
    AddFixture("kfeffect_main.kfx");
    Scan();
    ASSERT_TRUE(ModuleNamed("KF.KSTV Emboss"));
    EXPECT_TRUE(ModuleNamed("KF.KSTV Emboss")->IsFineSampling());
    EXPECT_FALSE(ModuleNamed("KF.Fixture KF Main")->IsFineSampling());
}

// A released module sends global set-down with its global data.
TEST_F(KFModuleTest, DestructionSendsGlobalSetdown)
{
    WriteScript("1 global=1\n");
    AddFixture("kfeffect_main.kfx");
    Scan();
    ASSERT_EQ(Commands().size(), 2u);
    StopHost();
    auto lines = Commands();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].Get("cmd"), "3");
    EXPECT_EQ(lines[2].Get("global"), lines[1].Get("global"));
    EXPECT_EQ(lines[2].Get("locks"), "0,-2,-2");
}

// Transfer modes match in both members; the contract bounds the mode.
TEST_F(KFModuleTest, BackgroundTransferModesAndArbitraryData)
{
    auto factory = Zq::KFVideoFilterFactory::GetShared();
    factory->AddHostModule(&BuiltInEntry, u"A", QDR::ImmutableString("KF.A"), u"T");
    auto module = Modules().front();
    module->AddBackgroundTransferMode(2, Kvx::kPixelFormat_BGRA_4444_8u);
    EXPECT_TRUE(module->SupportsBackgroundTransferMode(2, Kvx::kPixelFormat_BGRA_4444_8u));
    EXPECT_FALSE(module->SupportsBackgroundTransferMode(2, qelmediatypes::PixelFormat()));
    EXPECT_FALSE(module->SupportsBackgroundTransferMode(3, Kvx::kPixelFormat_BGRA_4444_8u));
    EXPECT_ANY_THROW(module->AddBackgroundTransferMode(38, Kvx::kPixelFormat_BGRA_4444_8u));
    EXPECT_ANY_THROW(module->SupportsBackgroundTransferMode(38, Kvx::kPixelFormat_BGRA_4444_8u));
    alignas(8) unsigned char def[64] = {};
    def[12] = 2; // a fixed-point slider
    EXPECT_FALSE(module->CreateArbitraryData(reinterpret_cast<PF_ParamDef*>(def)));
}

TEST(InstanceSerial, CountsUpByOne)
{
    const int32_t first = Zq::NextInstanceSerial();
    EXPECT_GE(first, 1);
    EXPECT_EQ(Zq::NextInstanceSerial(), first + 1);
}

} // namespace
