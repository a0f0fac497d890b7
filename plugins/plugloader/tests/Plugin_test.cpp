// Plug-in file objects: the class per extension, the interface IDs they
// answer, lazy loading, language twins and the factory registry.
#include "QDR/Language.h"
#include "plugloader/Plugin.h"
#include "tests/TestSupport.h"

namespace {

using namespace plugtest;

class PluginTest : public TempHomeTest {};

// Effects get a KFPlugin, every other file a Plugin; the title is the file
// name with its extension; both plug-in IDs answer the same face.
TEST_F(PluginTest, ClassAndTitlePerExtension)
{
    struct Case {
        const char16_t* path;
        bool effect;
    };
    const Case cases[] = {
        {u"/p/Blur.KFX", true},  {u"/p/Blur.kfx", true},  {u"/p/Blur.dll", false},
        {u"/p/Blur.8bf", false}, {u"/p/Blur.klx", false}, {u"/p/Blur.kfx.french", false},
    };
    for (const Case& c : cases) {
        auto plugin = Zq::CreatePluginForFile(c.path);
        EXPECT_EQ(dynamic_cast<Zq::KFPlugin*>(plugin.Get()) != nullptr, c.effect) << N(c.path);
        EXPECT_EQ(plugin->GetTitle(), zereviz::UTF16String(c.path).substr(3));
        EXPECT_EQ(plugin->GetFullPath(), c.path);
        EXPECT_EQ(plugin->GetVersion(), 0);
        auto asPlugin = QDR::QueryInterfaceRef<Zq::IPlugin>(plugin);
        void* other = nullptr;
        ASSERT_EQ(plugin->QueryInterface(Zq::kIID_PluginImpl, &other), 0);
        EXPECT_EQ(other, static_cast<void*>(asPlugin.Get()));
        static_cast<Zq::IPlugin*>(other)->Release();
    }
}

// A file that cannot be loaded gives empty answers, never an exception.
TEST_F(PluginTest, UnloadableFile)
{
    auto plugin = Zq::CreatePluginForFile(U((mHome / "missing.klx").string()));
    EXPECT_FALSE(plugin->Load());
    EXPECT_EQ(plugin->GetEntryPoint(u"FixtureAccept"), nullptr);
    auto pipl = plugin->GetPiPL();
    ASSERT_TRUE(pipl);
    EXPECT_TRUE(pipl->IsEmpty());
    EXPECT_FALSE(plugin->GetModuleHandleW());
}

TEST_F(PluginTest, LoadsOnDemandAndResolvesExports)
{
    auto plugin = Zq::CreatePluginForFile(U(FixturePath("plugloader_fixture_plain.klx").string()));
    EXPECT_FALSE(plugin->GetModuleHandleW());
    ASSERT_NE(plugin->GetEntryPoint(u"FixtureAccept"), nullptr);
    EXPECT_EQ(plugin->GetEntryPoint(u"FixtureAccept")(), 1);
    EXPECT_TRUE(plugin->GetModuleHandleW());
    EXPECT_EQ(plugin->GetPiPL()->GetName(), u"Fixture Plain");
    EXPECT_EQ(plugin->GetPiPL().Get(), plugin->GetPiPL().Get()); // read once
}

// The entry point the effect's PiPL names is one the file exports.
TEST_F(PluginTest, EffectPiPLNamesAnExportedEntryPoint)
{
    auto plugin = Zq::CreatePluginForFile(U(FixturePath("plugloader_fixture_effect.kfx").string()));
    const UTF16String entry = plugin->GetPiPL()->GetEntryPointName();
    ASSERT_FALSE(entry.empty());
    EXPECT_NE(plugin->GetEntryPoint(entry), nullptr) << zereviz::utility::UTF16to8(entry);
}

// The effect's PiPL comes from its language twin only for that UI language.
TEST_F(PluginTest, LanguageTwin)
{
    const fs::path folder = mHome / "fx";
    CopyFile(FixturePath("plugloader_fixture_effect.kfx"), folder / "Blur.kfx");
    const auto path = U((folder / "Blur.kfx").string());
    auto nameFor = [&](const char16_t* language) {
        QDR::SetLanguageString(language);
        return Zq::CreatePluginForFile(path)->GetPiPL()->GetName();
    };
    EXPECT_EQ(nameFor(u"fr_FR"), u"Fixture Blur"); // no twin yet
    CopyFile(FixturePath("plugloader_fixture_effect.kfx.french"), folder / "Blur.kfx.french");
    EXPECT_EQ(nameFor(u"fr_FR"), u"Flou de test");
    EXPECT_EQ(nameFor(u"en_US"), u"Fixture Blur");
    QDR::SetLanguageString(u"fr_FR");
    auto kf = Zq::CreatePluginForFile(path);
    EXPECT_EQ(kf->GetPiPL()->GetCategory(), u"Nettet\u00e9");
    EXPECT_EQ(static_cast<Zq::KFPlugin*>(kf.Get())->GetLocalizedResourcePath(), path + u".french");
}

// The resource module lives from the first GetResModule to the matching
// last ReleaseResModule.
TEST_F(PluginTest, ResourceModuleIsCounted)
{
    auto plugin = Zq::CreatePluginForFile(U(FixturePath("plugloader_fixture_effect.kfx").string()));
    QDR::ModulePtr first = plugin->GetResModule();
    ASSERT_TRUE(first);
    QDR::ModulePtr second = plugin->GetResModule();
    EXPECT_EQ(first.Get(), second.Get());
    plugin->ReleaseResModule();
    EXPECT_EQ(plugin->GetResModule().Get(), first.Get()); // still held
    plugin->ReleaseResModule();
    plugin->ReleaseResModule();
    EXPECT_EQ(first.UseCount(), 2); // only our two copies are left
    plugin->ReleaseResModule();     // more releases than gets change nothing
}

TEST_F(PluginTest, FactoryRegistryKeepsTheFirstPerGuid)
{
    const auto id = zereviz::utility::Guid::CreateUnique();
    auto first = QDR::MakeObject<TestFactory>();
    auto second = QDR::MakeObject<TestFactory>();
    Zq::RegisterPluginModuleFactory(id, QDR::InterfaceRef<Zq::IPluginModuleFactory>(first.Get()));
    Zq::RegisterPluginModuleFactory(id, QDR::InterfaceRef<Zq::IPluginModuleFactory>(second.Get()));
    EXPECT_EQ(Zq::GetPluginModuleFactoryRegistry().at(id).Get(), first.Get());
    EXPECT_EQ(second->GetRefCount(), 1u); // released by the registry
    EXPECT_ANY_THROW(Zq::RegisterPluginModuleFactory(id, nullptr));
    Zq::ClearPluginModuleFactoryRegistry();
    EXPECT_TRUE(Zq::GetPluginModuleFactoryRegistry().empty());
}

} // namespace
