#include "transcodecore/relaytalk/Specifier.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "RelaytalkTestSupport.h"
#include "TestConnector.h"
#include "qelcore/Debug.h"
#include "transcodecore/relaytalk/Connector.h"

using Specifier = ZjqObjects::Relaytalk::Specifier;
using ZjqObjects::RelaytalkConnector;
using ZjqObjects::SoString;
using RelaytalkTest::TestConnector;

namespace {

std::string str(const SoString& s) { return s.text(); }

class SpecifierTest : public RelaytalkTest::HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        ::setenv("QVT_LANGUAGE", "en_US", 1);
    }
    void TearDown() override
    {
        RelaytalkConnector::destroyConnector();
        RelaytalkConnector::resetDestroyedForTesting();
        RelaytalkData::setMainContextPresent(false);
        ::unsetenv("QVT_LANGUAGE");
        HomeFixture::TearDown();
    }
};

// The five parts of a specifier, and the rebuild order of the setters.
TEST_F(SpecifierTest, PartsAndRebuild)
{
    struct {
        const char* text;
        const char* name;
        const char* instance;
        const char* version;
        const char* locale;
        const char* tag;
    } cases[] = {
        {"viewer_2-10.0-en_us#thread", "viewer", "2", "10.0", "en_us", "thread"},
        {"gadgetry-3.0", "gadgetry", "", "3.0", "", ""},
        {"gadgetry-en_us", "gadgetry", "", "", "en_us", ""},
        {"gadgetry#x", "gadgetry", "", "", "", "x"},
        {"Gadgetry-3.0", "gadgetry", "", "3.0", "", ""},
        {"a#b-1.0", "a", "", "", "", "b-1.0"},
        {"a-1.0#t_x", "a", "", "1.0", "", "t_x"},
        {"", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        Specifier s(c.text);
        EXPECT_EQ(str(s.name()), c.name) << c.text;
        EXPECT_EQ(str(s.instance()), c.instance) << c.text;
        EXPECT_EQ(str(s.version()), c.version) << c.text;
        EXPECT_EQ(str(s.locale()), c.locale) << c.text;
        EXPECT_EQ(str(s.tag()), c.tag) << c.text;
    }
    Specifier s("gadgetry-3.0-en_us");
    s.setTag("t");
    s.setInstance("4");
    EXPECT_EQ(str(s), "gadgetry_4-3.0-en_us#t");
    s.setName("viewer");
    s.setInstance("");
    EXPECT_EQ(str(s), "viewer-3.0-en_us#t");
    EXPECT_EQ(str(Specifier(std::string(255, 'a').c_str())).size(), 255u);
    EXPECT_TRUE(Specifier(std::string(256, 'a').c_str()).isEmpty());
    EXPECT_TRUE(Specifier(static_cast<const char*>(nullptr)).isEmpty());
}

// Resolution by the user's locale and version, over a table of installed names.
TEST_F(SpecifierTest, ResolutionTable)
{
    struct {
        std::vector<std::string> installed;
        const char* text;
        const char* resolved;
    } cases[] = {
        {{"gadgetry-2.0", "gadgetry-3.0-fr_fr", "gadgetry-3.0-en_us"}, "gadgetry-3", "gadgetry-3.0-en_us"},
        {{"gadgetry-2.0", "gadgetry-3.0-fr_fr", "gadgetry-3.0-en_us"}, "gadgetry", "gadgetry-3.0-en_us"},
        {{"gadgetry-2.0-en_us", "gadgetry-3.0-fr_fr"}, "gadgetry", "gadgetry-3.0-fr_fr"},
        {{"gadgetry-3.0-en_us"}, "gadgetry-3.0-de_de", "gadgetry-3.0-de_de"},
        {{"gadgetry-3.0-en_us"}, "gadgetry#x", "gadgetry-3.0-en_us#x"},
        {{"gadgetry-3.0"}, "gadgetry-3.0", "gadgetry-3.0"},
        {{"gadgetry-3.0-fr_fr", "gadgetry-3.0-de_de"},
         "gadgetry-3.0",
         "gadgetry-3.0-de_de"}, // the last is the fallback
        {{"gadgetry-3.0"}, "gadgetry_2", "gadgetry_2-3.0"},
        {{"gadgetry-3.0"}, "viewer", "viewer"},
        {{}, "Gadgetry-3", "gadgetry-3"},
    };
    for (const auto& c : cases) {
        TestConnector::install(c.installed);
        EXPECT_EQ(str(Specifier(c.text, true)), c.resolved) << c.text;
    }
    RelaytalkConnector::destroyConnector();
    EXPECT_EQ(str(Specifier("gadgetry-3", true)), "gadgetry-3");
}

// A running application of the name wins over version and locale.
TEST_F(SpecifierTest, RunningApplicationWins)
{
    TestConnector* c = TestConnector::install({"gadgetry-2.0", "gadgetry-3.0-en_us"});
    ASSERT_TRUE(c->setProcessId(Specifier("gadgetry-2.0"), uint32_t(::getpid())));
    EXPECT_EQ(str(Specifier("gadgetry", true)), "gadgetry-2.0");
    EXPECT_TRUE(Specifier("gadgetry-2.0").isRunning());
    EXPECT_FALSE(Specifier("gadgetry-3.0-en_us").isRunning());
}

TEST_F(SpecifierTest, SetVersionLocaleAndValidity)
{
    TestConnector::install({"gadgetry-2.0", "gadgetry-3.0-fr_fr", "gadgetry-3.5-en_us", "gadgetry-4.0"});
    Specifier s("gadgetry#t");
    EXPECT_TRUE(s.setVersion("2.0"));
    EXPECT_EQ(str(s), "gadgetry-2.0#t");
    EXPECT_FALSE(s.setVersion("3.0")); // only fr_fr, not the user's
    EXPECT_TRUE(s.setVersion("-3.99"));
    EXPECT_EQ(str(s), "gadgetry-3.5-en_us#t");
    Specifier f("gadgetry-3.0");
    EXPECT_TRUE(f.setLocale("fr_FR"));
    EXPECT_EQ(str(f), "gadgetry-3.0-fr_fr");
    Specifier u("gadgetry-3.0");
    EXPECT_FALSE(u.setLocale());
    Specifier r("gadgetry");
    EXPECT_TRUE(r.resolveVersion("4"));
    EXPECT_EQ(str(r), "gadgetry-4.0");
    EXPECT_TRUE(Specifier("gadgetry-4.0").isValid());
    EXPECT_TRUE(Specifier("gadgetry-4.0#tag").isValid());
    EXPECT_FALSE(Specifier("gadgetry-5.0").isValid());
    EXPECT_EQ(Specifier::installedCount(), 4u);
    EXPECT_EQ(str(Specifier::installedAt(1)), "gadgetry-3.0-fr_fr");
    EXPECT_TRUE(Specifier::installedAt(4).isEmpty());
    EXPECT_EQ(str(Specifier::installedAt(0xFFFFFFFFu)), "qvt-5.0");
}

// Record questions, defaults for unknown specifiers, and the instance fallback.
TEST_F(SpecifierTest, ConnectorRecordQuestions)
{
    TestConnector* c = TestConnector::install({"gadgetry-3.0"});
    c->records[0].displayName = "";
    c->records[0].path = "/opt/Gadgetry/Gadgetry.bin";
    c->records[0].needsDigest = false;
    c->reset();
    Specifier g("gadgetry-3.0"), unknown("nothing-1.0"), inst("gadgetry_2-3.0");
    EXPECT_EQ(str(c->dictionaryOf(g)), "none");
    EXPECT_TRUE(c->dictionaryOf(unknown).isEmpty());
    EXPECT_FALSE(c->needsDigest(g));
    EXPECT_TRUE(c->needsDigest(unknown));
    EXPECT_TRUE(c->needsAuthentication(unknown));
    EXPECT_EQ(str(c->pathOf(inst)), "/opt/Gadgetry/Gadgetry.bin");
    EXPECT_FALSE(c->setProcessId(inst, 7));
    EXPECT_TRUE(c->setProcessId(g, 7));
    EXPECT_EQ(c->processIdOf(inst), 7u);
    EXPECT_EQ(str(c->displayName("gadgetry", "3.0", "")), "Gadgetry");
    EXPECT_EQ(str(c->executableExtensionOf(g)), "exe");
    EXPECT_EQ(str(c->specifierAt(5)), "");
    // A failed load is not retried until reset.
    c->loadResult = false;
    c->reset();
    EXPECT_FALSE(c->isLoaded());
    EXPECT_FALSE(c->isLoaded());
    EXPECT_EQ(c->loads, 2);
    EXPECT_EQ(c->count(), 0u);
}

// Redirect chains take the last path; a cycle ends, traced.
TEST_F(SpecifierTest, RedirectsAndCycles)
{
    TestConnector* c = TestConnector::install({"a-1.0", "b-1.0", "c-1.0", "x-1.0", "y-1.0"});
    c->records[0].redirect = "b-1.0";
    c->records[1].redirect = "c-1.0";
    c->records[3].redirect = "y-1.0";
    c->records[4].redirect = "x-1.0";
    c->reset();
    std::string traced;
    zereviz::debug::SetTraceLevel("Relaytalk", 9);
    zereviz::debug::SetTraceSink([&](std::string_view line) { traced += std::string(line); });
    EXPECT_EQ(str(c->pathOf(Specifier("a-1.0"))), "/apps/c-1.0");
    EXPECT_EQ(str(c->pathOf(Specifier("b-1.0"))), "/apps/c-1.0");
    EXPECT_EQ(str(c->pathOf(Specifier("c-1.0"))), "/apps/c-1.0");
    EXPECT_FALSE(c->pathOf(Specifier("x-1.0")).isEmpty());
    zereviz::debug::SetTraceSink(nullptr);
    zereviz::debug::ClearTraceLevels();
    EXPECT_NE(traced.find("redirect cycle"), std::string::npos) << traced;
}

// Group entries: the release of the sender picks the target's version;
// "3.*" takes the highest 3.x.
TEST_F(SpecifierTest, GroupsTable)
{
    TestConnector* c = TestConnector::install({"a-1.0", "b-1.0", "a-2.0", "b-2.0", "g-3.0", "g-3.2", "g-4.0"});
    c->groups = {"suite/1/a-1.0", "suite/1/b-1.0", "suite/2/a-2.0", "suite/2/b-2.0", "other/7/g-3.*"};
    c->reset();
    SoString suite("suite");
    EXPECT_EQ(str(c->resolveWithinGroup(Specifier("a-1.0"), Specifier("b"), suite)), "b-1.0");
    EXPECT_EQ(str(c->resolveWithinGroup(Specifier("a"), Specifier("b"), suite)), "b-2.0");
    SoString version;
    EXPECT_EQ(str(c->groupOf(Specifier("a-2.0"), version)), "suite");
    EXPECT_EQ(str(version), "2");
    EXPECT_EQ(str(c->groupOf(Specifier("g-3.2"), version)), "other");
    EXPECT_EQ(str(version), "7");
    EXPECT_TRUE(c->groupOf(Specifier("z-1.0"), version).isEmpty());
    EXPECT_TRUE(version.isEmpty());
    EXPECT_EQ(str(c->resolveSpecifier(Specifier("g-3.*"))), "g-3.2");
    ASSERT_TRUE(c->setProcessId(Specifier("g-3.0"), uint32_t(::getpid())));
    EXPECT_EQ(str(c->resolveSpecifier(Specifier("g-3.*"))), "g-3.0");
    EXPECT_TRUE(c->resolveSpecifier(Specifier("g-2.*")).isEmpty()); // nothing up to 2.99
    EXPECT_EQ(str(c->resolveFromGroup(Specifier("b"), suite, SoString("1"))), "b-1.0");
    // Resolution of a loose name asks the own application's group when a
    // main context exists.
    TestConnector* own = TestConnector::install({"a-1.0", "b-1.0", "a-2.0", "b-2.0"}, "a-1.0");
    own->groups = {"suite/1/a-1.0", "suite/1/b-1.0", "suite/2/a-2.0", "suite/2/b-2.0"};
    own->reset();
    EXPECT_EQ(str(Specifier("b#t", true)), "b-2.0#t");
    RelaytalkData::setMainContextPresent(true);
    EXPECT_EQ(str(Specifier("b#t", true)), "b-1.0#t");
    SoString gv;
    EXPECT_EQ(str(Specifier("a-1.0").group(gv)), "suite");
}

// Without a connector nothing is installed; the store answers are "no".
TEST_F(SpecifierTest, NoConnector)
{
    RelaytalkConnector::destroyConnector();
    EXPECT_EQ(RelaytalkConnector::makeConnector("qvt-5.0", "default"), nullptr);
    EXPECT_EQ(RelaytalkConnector::makeConnector("qvt-5.0", "other"), nullptr);
    EXPECT_TRUE(RelaytalkConnector::createConnector("qvt-5.0"));
    EXPECT_EQ(RelaytalkConnector::connector(), nullptr);
    EXPECT_FALSE(Specifier("gadgetry-3.0").isValid());
    EXPECT_EQ(Specifier::installedCount(), 0u);
    // After destroyConnector no connector is installed.
    RelaytalkConnector::setConnector(new TestConnector);
    EXPECT_EQ(RelaytalkConnector::connector(), nullptr);
}

} // namespace
