// Legacy and meta plug-in records, the meta plug-in handlers, and the
// effect-type cache of plug-in modules.
#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"
#include "effecthost/EffectHost.h"
#include "effecthost/FilterPlugins.h"
#include "effecthost/KFVideoFilterFactory.h"
#include "plugloader/MetaPlugin.h"
#include "plugloader/Plugin.h"
#include "tests/TestSupport.h"
#include "zq/EffectType.h"

namespace {

using namespace fxtest;

class RecordTest : public HostTest {
protected:
    QDR::InterfaceRef<Zq::IPlugin> PluginFor(const std::string& fixture)
    {
        auto impl = Zq::CreatePluginForFile(U(KFFixture(fixture).string()));
        return QDR::InterfaceRef<Zq::IPlugin>(static_cast<Zq::IPlugin*>(impl.Get()));
    }
};

// The release selector before any other answers 0 and loads nothing; later
// results are widened with their sign.
TEST_F(RecordTest, LegacyRecordsReleaseWithoutLoading)
{
    auto filter = Zq::LegacyCutwellVideoFilterPlugin::Create(PluginFor("kfeffect_main.kfx"));
    auto transition = Zq::LegacyVideoTransitionPlugin::Create(PluginFor("kfeffect_named.kfx"));
    auto filterFile = QDR::QueryInterfaceRef<Zq::PluginImpl>(filter);
    auto transitionFile = QDR::QueryInterfaceRef<Zq::PluginImpl>(transition);
    EXPECT_EQ(filter->CallEntry(3, nullptr), 0);
    EXPECT_EQ(transition->CallEntry(5, nullptr), 0);
    EXPECT_FALSE(filterFile->GetModuleHandleW());
    EXPECT_FALSE(transitionFile->GetModuleHandleW());
    EXPECT_EQ(filter->CallEntry(1, nullptr), -1); // 0xFFFF
    EXPECT_EQ(filter->CallEntry(7, nullptr), 7);
    EXPECT_EQ(transition->CallEntry(1, nullptr), -1);
    EXPECT_EQ(transition->CallEntry(5, nullptr), 5);
    EXPECT_TRUE(filterFile->GetModuleHandleW());
    EXPECT_TRUE(QDR::QueryInterfaceRef<Zq::IPlugin>(filter));
}

TEST_F(RecordTest, MetaRecordWithoutProcedureAnswersMinusOne)
{
    auto record = QDR::MakeObject<Zq::VideoFilterPlugin>();
    for (int32_t selector : {0, 1, 3, 5})
        EXPECT_EQ(record->CallEntry(selector, nullptr), -1);
}

// Records the plug-ins handed to a module factory.
class RecordingFactory final : public QDR::ObjectImpl<RecordingFactory, Zq::IPluginModuleFactory> {
public:
    struct Seen {
        std::string matchName, title, category;
    };
    void CreateModule(QDR::InterfaceRef<Zq::IPluginModule>& out, const QDR::InterfaceRef<Zq::IPlugin>& plugin) override
    {
        seen.push_back({plugin->GetMatchName().ToStdString(), N(plugin->GetTitle()), N(plugin->GetCategory())});
        out = QDR::InterfaceRef<Zq::IPluginModule>(QDR::MakeObject<Module>().Get());
    }
    void LoadModule(QDR::InterfaceRef<Zq::IPluginModule>&, const QDR::InterfaceRef<Zq::IPlugin>&, uint32_t,
                    uint32_t* status) override
    {
        *status = 0;
    }
    void ModuleLoaded(const QDR::InterfaceRef<Zq::IPluginModule>&) override { ++loaded; }

    class Module final : public QDR::ObjectImpl<Module, Zq::IPluginModule> {
    public:
        UTF16String GetDisplayName() override { return u"Recorded"; }
        QDR::Result WriteToCache(QDR::RegistryKey&, bool*) override { return 0; }
        QDR::Result ReadFromCache(QDR::RegistryKey&) override { return 0; }
    };

    std::vector<Seen> seen;
    int loaded = 0;
};

QDR::InterfaceRef<RecordingFactory> gFilterFactory;
QDR::InterfaceRef<RecordingFactory> gTransitionFactory;

void CreateFilterFactory(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(gFilterFactory);
}
void CreateTransitionFactory(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(gTransitionFactory);
}

class MetaHandlerTest : public RecordTest {
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        gFilterFactory = QDR::MakeObject<RecordingFactory>();
        gTransitionFactory = QDR::MakeObject<RecordingFactory>();
        // A host started earlier in this process leaves its own factories
        // registered; these tests put the recording ones in their place.
        QDR::ClassFactory::UnregisterQDRClass(Zq::kCutwellVideoFilterFactoryClassID);
        QDR::ClassFactory::UnregisterQDRClass(Zq::kVideoTransitionFactoryClassID);
        QDR::ClassFactory::RegisterQDRClass(Zq::kCutwellVideoFilterFactoryClassID, "kCutwellVideoFilterFactoryClassID",
                                            "CutwellVideoFilterFactory", &CreateFilterFactory,
                                            &QDR::QDRGetClassCategories);
        QDR::ClassFactory::RegisterQDRClass(Zq::kVideoTransitionFactoryClassID, "kVideoTransitionFactoryClassID",
                                            "VideoTransitionFactory", &CreateTransitionFactory,
                                            &QDR::QDRGetClassCategories);
        // Nor is a transition record maker a started host installed kept.
        Zq::EffectHost::SetMetaTransitionRecordMaker(nullptr);
        Zq::MetaPluginLoader::RegisterMetaPluginHandlerFunction(8, &Zq::EffectHost::HandleMetaTransition);
        Zq::MetaPluginLoader::RegisterMetaPluginHandlerFunction(6, &Zq::EffectHost::HandleMetaFilter);
    }
    void TearDown() override
    {
        Zq::MetaPluginLoader::Instance().ClearHandlers();
        Zq::EffectHost::SetMetaTransitionRecordMaker(nullptr);
        // The next host start registers its own factories again.
        QDR::ClassFactory::UnregisterQDRClass(Zq::kCutwellVideoFilterFactoryClassID);
        QDR::ClassFactory::UnregisterQDRClass(Zq::kVideoTransitionFactoryClassID);
        gFilterFactory = nullptr;
        gTransitionFactory = nullptr;
        RecordTest::TearDown();
    }
    void LoadMeta()
    {
        Zq::MetaPluginLoader::Instance().LoadPlugin(
            U((fs::path(PLUGLOADER_FIXTURE_DIR) / "plugloader_fixture_meta.klxp").string()));
    }
};

// Kind 6 makes a filter record with the PiPL's texts and reaches the filter
// factory's creation and loaded calls; kind 8 makes nothing until its
// record maker exists.
TEST_F(MetaHandlerTest, FilterRecordsReachTheFilterFactory)
{
    LoadMeta();
    ASSERT_EQ(gFilterFactory->seen.size(), 1u);
    EXPECT_EQ(gFilterFactory->seen[0].title, "Meta One");
    EXPECT_NE(gFilterFactory->seen[0].matchName.find("MetaOne"), std::string::npos);
    EXPECT_EQ(gFilterFactory->loaded, 1);
    EXPECT_TRUE(gTransitionFactory->seen.empty());
}

QDR::InterfaceRef<QDR::QDRUnknown> MakeAsFilter(Zq::MetaPluginModule::Ptr module, void* entry, int32_t entryRef,
                                                int32_t index)
{
    return QDR::QueryInterfaceRef<QDR::QDRUnknown>(
        Zq::VideoFilterPlugin::Create(std::move(module), entry, entryRef, index));
}

// The position without a PiPL keeps empty texts (through the transition hook).
TEST_F(MetaHandlerTest, PositionWithoutPiPLKeepsEmptyTexts)
{
    Zq::EffectHost::SetMetaTransitionRecordMaker(&MakeAsFilter);
    LoadMeta();
    ASSERT_EQ(gTransitionFactory->seen.size(), 1u);
    EXPECT_EQ(gTransitionFactory->seen[0].title, "");
    EXPECT_EQ(gTransitionFactory->seen[0].matchName, "");
    EXPECT_EQ(gTransitionFactory->loaded, 1);
}

// A match name in the effect-type cache gives its types without a filter;
// asking twice gives the same list, not a longer one.
TEST_F(RecordTest, EffectTypesComeFromTheCacheOnce)
{
    StartHost();
    auto factory = Zq::KFVideoFilterFactory::GetShared();
    QDR::InterfaceRef<Zq::IPluginModule> out;
    auto impl = Zq::CreatePluginForFile(U(KFFixture("kfeffect_main.kfx").string()));
    impl->SetMatchName(QDR::ImmutableString("KF.Fixture KF Main"));
    factory->CreateModule(out, QDR::InterfaceRef<Zq::IPlugin>(static_cast<Zq::IPlugin*>(impl.Get())));
    auto module = QDR::QueryInterfaceRef<Zq::IVideoFilterModule>(out);
    ASSERT_TRUE(module);
    Zq::EffectTypeList cached{Zq::GetYUVEffectType(), Zq::Get32BitEffectType()};
    Zq::WriteToRegistry(QDR::ImmutableString("KF.Fixture KF Main"), cached);
    auto first = module->GetEffectTypes();
    auto second = module->GetEffectTypes();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(second.size(), 2u);
    EXPECT_EQ(first[0]->GetName(), Zq::GetYUVEffectType()->GetName());
    EXPECT_EQ(impl->GetModuleHandleW(), nullptr);
}

} // namespace
