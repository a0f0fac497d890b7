// Start-up and shut-down: counted registrations, the station, the shared
// KF module factory and the libraries started below the host.
#include <thread>

#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"
#include "QDR/Station.h"
#include "VisionRender/VisionRender.h"
#include "effecthost/EffectHost.h"
#include "effecthost/KFPixelServices.h"
#include "effecthost/KFVideoFilterFactory.h"
#include "plugloader/PlugLoader.h"
#include "tests/TestSupport.h"

namespace {

using namespace fxtest;

PF_Err NullEntry(int32_t, PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*) { return 0; }

class StartupTest : public HostTest {};

// Only the last Shutdown undoes: the station stays through an inner pair,
// and the class registration stays after the last one.
TEST_F(StartupTest, CountedStartKeepsRegistrationsUntilLastShutdown)
{
    const QDR::StationID station(Zq::EffectHost::kVideoFilterNotifierStation);
    const int vision = Zq::VisionRender::GetInitializeCount();
    const int ingest = IngestHost::GetInitializeCount();

    Zq::EffectHost::Initialize();
    const uint8_t* mul = Zq::gPixelMul;
    Zq::EffectHost::Initialize();
    // The pixel tables are built once and live to the last stop.
    EXPECT_TRUE(Zq::PixelTablesBuilt());
    EXPECT_EQ(Zq::gPixelMul, mul);
    EXPECT_EQ(Zq::VisionRender::GetInitializeCount(), vision + 2);
    EXPECT_EQ(IngestHost::GetInitializeCount(), ingest + 2);
    auto first = QDR::CreateClassInstanceRef(Zq::kKFVideoFilterFactoryClassID);
    auto second = QDR::CreateClassInstanceRef(Zq::kKFVideoFilterFactoryClassID);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(Zq::GetPluginModuleFactoryRegistry().count(Zq::kKFVideoFilterModuleFactoryID), 1u);

    Zq::EffectHost::Shutdown();
    EXPECT_TRUE(Zq::PixelTablesBuilt());
    EXPECT_TRUE(QDR::StationRegistry::IsRegistered(station));
    EXPECT_EQ(Zq::EffectHost::GetStartCount(), 1);
    EXPECT_EQ(Zq::VisionRender::GetInitializeCount(), vision + 1);
    EXPECT_EQ(IngestHost::GetInitializeCount(), ingest + 1);

    Zq::EffectHost::Shutdown();
    EXPECT_FALSE(Zq::PixelTablesBuilt());
    EXPECT_FALSE(QDR::StationRegistry::IsRegistered(station));
    EXPECT_EQ(Zq::VisionRender::GetInitializeCount(), vision);
    EXPECT_EQ(IngestHost::GetInitializeCount(), ingest);
    EXPECT_TRUE(QDR::CreateClassInstanceRef(Zq::kKFVideoFilterFactoryClassID));
    Zq::ClearPluginModuleFactoryRegistry();
}

// The shared factory dies with its last reference; the next request builds
// a new one with an empty list.
TEST_F(StartupTest, SharedFactoryIsRebuiltAfterLastRelease)
{
    using Shared = Zq::KFVideoFilterFactory::Shared;
    ASSERT_FALSE(Shared::Exists());
    {
        auto factory = Shared::Get();
        EXPECT_EQ(Shared::GetCount(), 1);
        auto again = Shared::Get();
        EXPECT_EQ(factory.Get(), again.Get());
        factory->AddHostModule(&NullEntry, u"Null", QDR::ImmutableString("KF.Null"), u"Tests");
        EXPECT_EQ(factory->GetAllModules().size(), 1u);
    }
    EXPECT_FALSE(Shared::Exists());
    auto rebuilt = Shared::Get();
    EXPECT_TRUE(Shared::Exists());
    EXPECT_TRUE(rebuilt->GetAllModules().empty());
}

// Threads taking and dropping the shared factory at once build and destroy
// it under its lock: every reference they saw was to a live object, and the
// last release leaves none.
TEST_F(StartupTest, SharedFactoryRacesAreSafe)
{
    using Shared = Zq::KFVideoFilterFactory::Shared;
    std::vector<std::thread> threads;
    threads.reserve(8);
    std::atomic<int> empty{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                auto factory = Shared::Get();
                if (!factory || factory->GetAllModules().size() != 0)
                    ++empty;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(empty.load(), 0);
    EXPECT_FALSE(Shared::Exists());
}

int gSetdownCallback = -1;
PF_Err CallsBackAtSetdown(int32_t command, PF_InData* in, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*)
{
    if (command == PF_Cmd_GLOBAL_SETDOWN) {
        PF_CustomUIInfo info{};
        gSetdownCallback = in->inter.register_ui(in->effect_ref, &info);
    }
    return 0;
}

// A module released with the last factory reference sets down after the
// factory is gone; a callback it makes then reaches a new factory, not the
// dying one.
TEST_F(StartupTest, ModulesSetDownAfterTheFactoryIsGone)
{
    using Shared = Zq::KFVideoFilterFactory::Shared;
    {
        auto factory = Shared::Get();
        factory->AddHostModule(&CallsBackAtSetdown, u"Back", QDR::ImmutableString("KF.Back"), u"T");
        ASSERT_TRUE(factory->GetAllModules().front()->EnsureSetUp());
    }
    EXPECT_EQ(gSetdownCallback, PF_Err_NONE);
    EXPECT_FALSE(Shared::Exists());
    EXPECT_TRUE(Shared::Get()->GetAllModules().empty());
}

// The factory's identity and the loader's face answer; others do not.
TEST_F(StartupTest, FactoryAnswersItsIdentities)
{
    auto factory = Zq::KFVideoFilterFactory::GetShared();
    EXPECT_TRUE(QDR::QueryInterfaceRef<Zq::IPluginModuleFactory>(factory));
    EXPECT_TRUE(QDR::QueryInterfaceRef<Zq::KFVideoFilterFactory>(factory));
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->QueryInterface(Zq::kIID_IFilterModule, &out), QDR::kResultNotSupported);
    EXPECT_EQ(out, nullptr);
}

} // namespace
