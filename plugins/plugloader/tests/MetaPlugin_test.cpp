// Meta plug-ins and the module stress tester.
#include <utility>

#include "plugloader/MetaPlugin.h"
#include "tests/TestSupport.h"

namespace {

using namespace plugtest;

class MetaPluginTest : public TempHomeTest {
protected:
    void TearDown() override
    {
        Zq::MetaPluginLoader::Instance().ClearHandlers();
        TempHomeTest::TearDown();
    }
    // The fixture's own record of the selectors it saw. Holding the library
    // here keeps its state across the loader's load and unload.
    std::string Calls(const char* name = "plugloader_fixture_meta.klxp")
    {
        if (!mHold)
            QDR::Module::Load(Path(name), mHold);
        auto calls = reinterpret_cast<const char* (*)()>(mHold->GetProcAddress("FixtureMetaCalls"));
        return calls ? calls() : "";
    }
    UTF16String Path(const char* name = "plugloader_fixture_meta.klxp") const { return U(FixturePath(name).string()); }
    QDR::ModulePtr mHold;
};

// Three plug-ins, the second refusing to describe itself: records 0 and 2,
// PiPLs asked for positions 0 and 1 (the second of size 0).
TEST_F(MetaPluginTest, EnumerationAndPiPLs)
{
    Calls();
    Zq::MetaPluginModule::Ptr module;
    ASSERT_EQ(Zq::MetaPluginModule::Load(Path(), module), 0);
    std::vector<KLXPGetPluginParam> records;
    module->EnumeratePlugins(records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].index, 0);
    EXPECT_EQ(records[1].index, 2);
    EXPECT_EQ(records[1].kind, 8);
    module->CachePiPLs(records);
    ASSERT_TRUE(module->GetPiPL(0));
    EXPECT_EQ(module->GetPiPL(0)->GetMatchName().ToUTF16String(), u"CWL.MetaOne");
    EXPECT_FALSE(module->GetPiPL(1));
    EXPECT_FALSE(module->GetPiPL(2)); // the list's length
    EXPECT_EQ(Calls(), "1 3 4 4 4 5 p0 5 p0 5 p1 ");
    module.Reset();
    EXPECT_EQ(Calls(), "1 3 4 4 4 5 p0 5 p0 5 p1 2 ");
}

// A file that claims more plug-ins than a meta plug-in may hold gives no
// record at all, and a PiPL larger than any real one is not fetched.
TEST_F(MetaPluginTest, ClaimedCountsAndSizesAreBounded)
{
    const char* name = "plugloader_fixture_meta_oversized.klxp";
    Calls(name);
    Zq::MetaPluginModule::Ptr module;
    ASSERT_EQ(Zq::MetaPluginModule::Load(Path(name), module), 0);
    std::vector<KLXPGetPluginParam> records;
    module->EnumeratePlugins(records);
    EXPECT_TRUE(records.empty());
    module->CachePiPLs(std::vector<KLXPGetPluginParam>(1));
    EXPECT_FALSE(module->GetPiPL(0));
    EXPECT_EQ(Calls(name), "1 3 5 p0 ");
}

// The first handler of a kind wins; records of kinds without a handler are
// skipped; with no handler keeping the module, it is shut down at once.
TEST_F(MetaPluginTest, HandlersByKind)
{
    Calls();
    int first = 0, second = 0;
    Zq::MetaPluginModule::Ptr kept;
    Zq::MetaPluginLoader::RegisterMetaPluginHandlerFunction(
        6, [&](Zq::MetaPluginModule::Ptr m, const KLXPGetPluginParam&) { ++first, kept = std::move(m); });
    Zq::MetaPluginLoader::RegisterMetaPluginHandlerFunction(6, [&](auto, const auto&) { ++second; });
    Zq::MetaPluginLoader::Instance().LoadPlugin(Path());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(Calls().back(), ' ');
    EXPECT_EQ(Calls().find(" 2 "), std::string::npos); // kept alive by the handler
    kept.Reset();
    EXPECT_NE(Calls().find(" 2 "), std::string::npos);

    Zq::MetaPluginLoader::Instance().ClearHandlers();
    Zq::MetaPluginLoader::Instance().LoadPlugin(Path());
    const std::string calls = Calls();
    EXPECT_EQ(calls.substr(calls.size() - 2), "2 "); // shut down before LoadPlugin returned
}

TEST_F(MetaPluginTest, LoadFailuresAndContracts)
{
    Zq::MetaPluginModule::Ptr module;
    EXPECT_LT(Zq::MetaPluginModule::Load(U((mHome / "none.klxp").string()), module), 0);
    CopyFile(FixturePath("plugloader_fixture_plain.klx"), mHome / "noentry.klxp");
    EXPECT_EQ(Zq::MetaPluginModule::Load(U((mHome / "noentry.klxp").string()), module), -1);
    EXPECT_FALSE(module);
    EXPECT_ANY_THROW(Zq::MetaPluginModule::Load(u"", module));
    EXPECT_ANY_THROW(Zq::MetaPluginModule::Load(u"/x/a.KLXP", module));
}

TEST(ModuleStressTester, Rules)
{
    using namespace Zq::ModuleStressTester;
    struct Case {
        int value;
        StressType type;
        int argument;
        int expected;
    };
    const Case cases[] = {
        {5, kStress_OnValue, 5, -1},      {5, kStress_OnValue, 4, 0}, {5, kStress_AboveValue, 4, -1},
        {4, kStress_AboveValue, 4, 0},    {7, kStress_None, 0, 0},    {7, StressType(99), 0, 0},
        {5, kStress_RandomOnValue, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DoStressTest(c.value, c.type, c.argument), c.expected) << c.value << " " << c.type;
    // Argument 1: fails unless rand() gives its largest value.
    int failures = 0;
    for (int i = 0; i < 100; ++i)
        failures += DoStressTest(0, kStress_Random, 1) == -1;
    EXPECT_GE(failures, 99);
    EXPECT_ANY_THROW(DoStressTest(0, kStress_Random, 0));

    EXPECT_THROW(DoCallbackStressTest(kCallbackStress_Always, 0, 0), int);
    EXPECT_NO_THROW(DoCallbackStressTest(kCallbackStress_OnValue, 4, 5));
    EXPECT_THROW(DoCallbackStressTest(kCallbackStress_OnValue, 5, 5), int);
    EXPECT_NO_THROW(DoCallbackStressTest(kCallbackStress_None, 0, 0));
    try {
        DoCallbackStressTest(kCallbackStress_Always, 0, 0);
    } catch (int thrown) {
        EXPECT_EQ(thrown, -1);
    }
}

} // namespace
