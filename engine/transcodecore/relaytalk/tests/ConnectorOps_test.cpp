// The connector's list operations over table connectors: adding an
// application (with the shell tool's wrapper), merging two connectors,
// equality and validation, and the running suite applications.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "RelaytalkTestSupport.h"
#include "TestConnector.h"

namespace RelaytalkTest {
namespace {

using ZjqObjects::KQConnectorAppInfo;
using ZjqObjects::SoString;

// A table connector of another name.
struct OtherConnector : TestConnector {
    ZjqObjects::SoString connectorName() override { return "OTHER"; }
    int registrations = 0;
    bool registerApp(const char*, const char*) override
    {
        ++registrations;
        return false;
    }
};

KQConnectorAppInfo Record(const char* specifier, const char* path)
{
    KQConnectorAppInfo r;
    r.specifier = specifier;
    r.path = path;
    return r;
}

class ConnectorOpsTest : public HomeFixture {};

TEST_F(ConnectorOpsTest, AddAppNamesWrapsAndRefuses)
{
    TestConnector connector;
    connector.records = {Record("gadgetry-3.0", "/apps/gadgetry")};
    EXPECT_FALSE(connector.addApp(Record("", "/apps/x")));
    EXPECT_FALSE(connector.addApp(Record("x-1.0", "")));
    EXPECT_FALSE(connector.addApp(Record("gadgetry-3.0", "/apps/gadgetry"))); // already there
    // Another path for a listed one: the base connector refuses to unregister.
    EXPECT_FALSE(connector.addApp(Record("gadgetry-3.0", "/elsewhere/gadgetry")));

    EXPECT_TRUE(connector.addApp(Record("pagewell-8.0", "/apps/Page Well/run.sh")));
    ASSERT_EQ(connector.count(), 2u);
    EXPECT_EQ(connector.displayName("pagewell", "8.0", nullptr), "/run");
    EXPECT_EQ(connector.pathOf(ZjqObjects::Relaytalk::Specifier("pagewell-8.0")), "/apps/Page Well/run.sh");

    // A shell tool gets a wrapper beside it and is listed at the wrapper.
    struct Case {
        const char* file;
        const char* wrapper;
    };
    const Case cases[] = {{"tool.exe", "tool.BAT"}, {"tool.sh", "tool.sh.BAT"}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = home + "/" + c.file;
        KQConnectorAppInfo tool = Record(("tool" + std::to_string(++n) + "-1.0").c_str(), path.c_str());
        tool.isShellTool = true;
        ASSERT_TRUE(connector.addApp(tool)) << c.file;
        const std::string wrapper = home + "/" + c.wrapper;
        std::ifstream in(wrapper);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, "@" + path + " %1 %2 %3 %4 %5 %6 %7 %8 %9\n") << c.file;
        EXPECT_EQ(connector.pathOf(ZjqObjects::Relaytalk::Specifier(tool.specifier)), wrapper.c_str()) << c.file;
    }
    // A wrapper that cannot be written leaves the path.
    KQConnectorAppInfo unwritable = Record("tool9-1.0", "/nonexistent-folder/tool.exe");
    unwritable.isShellTool = true;
    ASSERT_TRUE(connector.addApp(unwritable));
    EXPECT_EQ(connector.pathOf(ZjqObjects::Relaytalk::Specifier("tool9-1.0")), "/nonexistent-folder/tool.exe");
}

TEST_F(ConnectorOpsTest, MergeTakesWhatIsMissing)
{
    TestConnector mine;
    mine.records = {Record("qvt-5.0", "/apps/qvt")};
    TestConnector same;
    EXPECT_FALSE(mine.mergeFrom(same)); // one name

    OtherConnector theirs;
    theirs.records = {Record("gadgetry-3.0", "/apps/gadgetry")};
    EXPECT_TRUE(mine.mergeFrom(theirs));
    EXPECT_EQ(mine.count(), 2u);
    EXPECT_EQ(mine.pathOf(ZjqObjects::Relaytalk::Specifier("gadgetry-3.0")), "/apps/gadgetry");
    // A record both have: the base connector's `hasApp` knows none, and
    // adding it again is refused.
    theirs.records.push_back(Record("qvt-5.0", "/apps/qvt"));
    theirs.reset();
    EXPECT_FALSE(mine.mergeFrom(theirs));
    EXPECT_EQ(mine.count(), 2u);
    theirs.records.pop_back();
    // A group entry is refused by this connector's store.
    theirs.groups = {"transcodesuite/5.0/qvt-5.0"};
    theirs.reset();
    EXPECT_FALSE(mine.mergeFrom(theirs));
    // A list that cannot be loaded.
    OtherConnector broken;
    broken.loadResult = false;
    EXPECT_FALSE(mine.mergeFrom(broken));
}

TEST_F(ConnectorOpsTest, EqualityAndValidation)
{
    const auto make = [](std::vector<KQConnectorAppInfo> records, std::vector<std::string> groups) {
        auto* c = new TestConnector;
        c->records = std::move(records);
        c->groups = std::move(groups);
        return std::unique_ptr<TestConnector>(c);
    };
    auto a = make({Record("qvt-5.0", "/a"), Record("gadgetry-3.0", "/g")}, {"s/5.0/qvt-5.0"});
    auto b = make({Record("gadgetry-3.0", "/g"), Record("qvt-5.0", "/a")}, {"s/5.0/qvt-5.0"});
    auto more =
        make({Record("gadgetry-3.0", "/g"), Record("qvt-5.0", "/a"), Record("pagewell-8.0", "/p")}, {"s/5.0/qvt-5.0"});
    KQConnectorAppInfo changed = Record("gadgetry-3.0", "/g");
    changed.displayName = "Changed";
    auto other = make({Record("qvt-5.0", "/a"), changed}, {"s/5.0/qvt-5.0"});
    auto otherGroups = make({Record("qvt-5.0", "/a"), Record("gadgetry-3.0", "/g")}, {"s/5.0/gadgetry-3.0"});
    OtherConnector renamed;
    renamed.records = {Record("qvt-5.0", "/a"), Record("gadgetry-3.0", "/g")};
    renamed.groups = {"s/5.0/qvt-5.0"};
    struct Case {
        const char* name;
        TestConnector* x;
        TestConnector* y;
        bool equal, valid;
    };
    const Case cases[] = {
        {"the same lists in another order", a.get(), b.get(), true, true},
        {"one more record", a.get(), more.get(), false, true},
        {"one more record, the other way", more.get(), a.get(), false, true},
        {"a field differs", a.get(), other.get(), false, false},
        {"another group entry", a.get(), otherGroups.get(), false, false},
        {"another connector name", a.get(), &renamed, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.x->equals(*c.y), c.equal) << c.name;
        EXPECT_EQ(c.x->validate(*c.y), c.valid) << c.name;
    }
}

TEST_F(ConnectorOpsTest, RefreshAsksForRunningSuiteApps)
{
    OtherConnector connector;
    connector.records = {Record("qvt-5.0", "/a")};
    EXPECT_TRUE(connector.refresh(false));
    // Nothing of the suite runs uninstalled here: none is offered.
    EXPECT_FALSE(connector.refresh(true));
    EXPECT_EQ(connector.registrations, 0);
    EXPECT_EQ(connector.count(), 1u);
}

} // namespace
} // namespace RelaytalkTest
