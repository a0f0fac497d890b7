// The installed-product database connector over libtollan_caps.so and
// fixture stores: records, defaults, payload joins, groups, redirects, the
// connector's name, refresh, and a machine without the library or stores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <utime.h>

#include "RelaytalkTestSupport.h"
#include "qelcore/Debug.h"
#include "transcodecore/relaytalk/PCDConnector.h"

namespace RelaytalkTest {
namespace {

using ZjqObjects::KQConnectorAppInfo;
using ZjqObjects::KQConnectorAppInfoList;
using ZjqObjects::PCDConnector;
using ZjqObjects::RelaytalkConnector;
using ZjqObjects::SoString;
using ZjqObjects::SoVector;

// Gives each test an empty store folder below the temporary home and the two containers that a
// load fills. Tests describe the installed products as text files in that folder, then load a
// connector and look at the results.
class PCDConnectorTest : public HomeFixture {
protected:
    void SetUp() override
    {
        // The base creates the home folder, so it has to run before the store path is built from
        // it.
        HomeFixture::SetUp();
        store = home + "/InstalledProducts";
        // An output file stream does not create missing folders; without this, Write would leave
        // no file behind.
        std::filesystem::create_directories(store);
        UseLibrary();
    }
    void TearDown() override
    {
        // The vector holds plain pointers and the fixture owns the group strings, so they are
        // deleted one by one before the pointers are dropped.
        for (int32_t i = 0; i < groups.count(); ++i)
            delete groups.at(i);
        groups.clear();
        // The suffix is process-wide. A test that expects none configured would fail if an earlier
        // test's value stayed.
        ZjqObjects::setWebDomainSuffix(nullptr);
        // The process-wide connector goes while its store folder still exists; the base removes
        // the folder last.
        RelaytalkConnector::destroyConnector();
        RelaytalkConnector::resetDestroyedForTesting();
        HomeFixture::TearDown();
    }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk before a load or a time change follows.
    void Write(const char* file, const std::string& text) { std::ofstream(store + "/" + file) << text; }
    bool Load(PCDConnector& connector) { return connector.load(apps, groups); }
    // The folder setting lasts while a database connector lives.
    static void UseLibrary(const char* folder = QVT_TOLLAN_CAPS_DIR) { PCDConnector::setLibraryFolder(folder); }
    // Gives null for an application that is not listed. A record written as PageWell-8.0 is found
    // as pagewell-8.0.
    const KQConnectorAppInfo* Find(const char* specifier) { return apps.find(specifier); }

    std::string store;
    KQConnectorAppInfoList apps;
    SoVector<SoString> groups;
};

// Of the six domains below only two become applications; the others are a record without a path,
// the group list, the product's own record and a domain of type 2.
TEST_F(PCDConnectorTest, RecordsOfTheFixtureStore)
{
    // A "domain" line with type and name opens a record, and the Key=Value lines up to the next
    // one belong to it. The {0A1B} record has no application name; its RelaytalkCode points at the
    // PageWell domain, in different letter case.
    Write("domains.txt", "domain 1 /tollan/relaytalk/gadgetry-3.0\n"
                         "Path=/opt/gadgetry/gadgetry\n"
                         "DisplayName=Gadgetry\n"
                         "domain 1 /tollan/relaytalk/pagewell-8.0\n"
                         "Specifier=PageWell-8.0\n"
                         "IsShellTool=TRUE\n"
                         "AllowMultipleInstances=true\n"
                         "RelaytalkVersion=2.05x\n"
                         "ExecutableBasename=pagewell\n"
                         "domain 1 /tollan/relaytalk/orphan-1.0\n"
                         "DisplayName=Nowhere\n"
                         "ExecutableBasename=orphan\n"
                         "domain 1 /tollan/relaytalk/groups\n"
                         "Group1=/tollan/relaytalk/groups/TranscodeSuite/5.0/qvt-5.0\n"
                         "Other=/tollan/relaytalk/groups/x/1.0/y-1.0\n"
                         "domain 1 {0A1B}\n"
                         "ZRPConfigPath=/opt/pagewell/config/app.xml\n"
                         "RelaytalkCode=/tollan/relaytalk/PageWell-8.0\n"
                         "RelaytalkCode1=\n"
                         "RelaytalkCode2=/tollan/relaytalk/unused-1.0\n"
                         "domain 2 /tollan/relaytalk/other-type-1.0\n"
                         "Path=/opt/other\n");
    // Bears the name of the {0A1B} domain, which links that record's configuration path to
    // PageWell.
    Write("payloads.txt", "payload {0A1B}\n");
    PCDConnector connector("qvt-5.0", true, 1);
    ASSERT_TRUE(Load(connector));
    // A domain without "Specifier": named by its domain, window class from its name.
    const KQConnectorAppInfo* gadgetry = Find("gadgetry-3.0");
    ASSERT_NE(gadgetry, nullptr);
    EXPECT_EQ(gadgetry->path, "/opt/gadgetry/gadgetry");
    EXPECT_EQ(gadgetry->windowClass, "gadgetry");
    EXPECT_EQ(gadgetry->displayName, "Gadgetry");
    // Expected values come from a default record, so the test keeps holding when the defaults
    // change.
    KQConnectorAppInfo defaults;
    EXPECT_EQ(gadgetry->protocolVersion, defaults.protocolVersion);
    EXPECT_EQ(gadgetry->needsDigest, defaults.needsDigest);
    EXPECT_EQ(gadgetry->executableExtension, "exe");
    // Its path from the product's configuration folder; "TRUE" is not true.
    const KQConnectorAppInfo* pagewell = Find("pagewell-8.0");
    ASSERT_NE(pagewell, nullptr);
    // From /opt/pagewell/config/app.xml the last two parts are dropped, then the base name
    // pagewell and .exe are added to /opt/pagewell.
    EXPECT_EQ(pagewell->path, "/opt/pagewell/pagewell.exe");
    EXPECT_FALSE(pagewell->isShellTool);
    EXPECT_TRUE(pagewell->allowsMultipleInstances);
    // The number is read up to the first character that does not fit, so "2.05x" gives 2.05.
    EXPECT_DOUBLE_EQ(pagewell->protocolVersion, 2.05);
    // Neither path nor usable join, and another domain type: not listed.
    EXPECT_EQ(Find("orphan-1.0"), nullptr);
    EXPECT_EQ(Find("other-type-1.0"), nullptr);
    // The count also shows that the groups and {0A1B} domains are not taken for applications.
    EXPECT_EQ(apps.count(), 2);
    // Only Group1 counts, not the key Other. Its value loses the leading /tollan/relaytalk/groups/
    // and is lowered.
    ASSERT_EQ(groups.count(), 1);
    EXPECT_EQ(*groups.at(0), "transcodesuite/5.0/qvt-5.0");

    EXPECT_EQ(connector.connectorName(), "PCD");
    // The name depends on the last two arguments. True with 1 gives the bare name; 7 has no word
    // of its own, so only "master" is added.
    EXPECT_EQ(PCDConnector("qvt-5.0", false, 1).connectorName(), "PCD-cache-product");
    EXPECT_EQ(PCDConnector("qvt-5.0", true, 0).connectorName(), "PCD-master-installer");
    EXPECT_EQ(PCDConnector("qvt-5.0", true, 7).connectorName(), "PCD-master");
}

// Both functions are static and work on their arguments and the suffix setting alone, so no store
// file is written.
TEST_F(PCDConnectorTest, ExecutablePathsAndWebAddresses)
{
    KQConnectorAppInfo r;
    r.executableBaseName = "tool";
    struct Case {
        const char* config;
        const char* extension;
        bool shell;
        const char* expected;
    };
    const Case cases[] = {
        {"/opt/a/config/app.xml", "exe", false, "/opt/a/tool.exe"},
        {"/opt/a/config", "exe", false, "/opt/a/config/tool.exe"}, // no ".": the folder itself
        {"/opt/a/config/app.xml", "", true, "/opt/a/tool.bat"},
        {"/opt/a/config/app.xml", "", false, "/opt/a/tool.exe"},
        {"app.xml", "exe", false, ""}, // no separator: no folder
        {"", "exe", false, ""},
    };
    for (const Case& c : cases) {
        r.executableExtension = c.extension;
        r.isShellTool = c.shell;
        EXPECT_STREQ(PCDConnector::executablePath(r, c.config).text(), c.expected) << c.config;
    }
    // Without a base name there is no path, even from a configuration path that worked above.
    r.executableBaseName = "";
    EXPECT_STREQ(PCDConnector::executablePath(r, "/opt/a/config/app.xml").text(), "");

    // No suffix configured: no web address is a path.
    EXPECT_EQ(PCDConnector::secureUrlOrEmpty("https://apps.example.test/viewer"), "");
    ZjqObjects::setWebDomainSuffix(".example.test");
    struct Url {
        const char* text;
        bool kept;
    };
    // The host must end with the suffix and be longer than it: example.test has 12 characters, the
    // suffix 13. A suffix in the middle of the host or in the path after it does not count, and
    // plain http is refused.
    const Url urls[] = {
        {"https://apps.example.test/viewer", true},  {"https://apps.example.test", true},
        {"https://example.test/viewer", false}, // the suffix is not shorter than the host
        {"https://apps.example.test.evil/x", false}, {"https://evil.test/apps.example.test", false},
        {"http://apps.example.test/viewer", false},
    };
    for (const Url& u : urls)
        EXPECT_STREQ(PCDConnector::secureUrlOrEmpty(u.text).text(), u.kept ? u.text : "") << u.text;
}

TEST_F(PCDConnectorTest, RedirectsAndTheirCycles)
{
    // Here a-1.0 reaches its path in two steps, through b-1.0 to c-1.0, while x-1.0 and y-1.0
    // point at each other and have paths of their own.
    Write("domains.txt", "domain 1 /tollan/relaytalk/a-1.0\nRedirectTo=b-1.0\n"
                         "domain 1 /tollan/relaytalk/b-1.0\nRedirectTo=c-1.0\n"
                         "domain 1 /tollan/relaytalk/c-1.0\nPath=/opt/c\n"
                         "domain 1 /tollan/relaytalk/x-1.0\nRedirectTo=y-1.0\nPath=/opt/x\n"
                         "domain 1 /tollan/relaytalk/y-1.0\nRedirectTo=x-1.0\nPath=/opt/y\n");
    std::string traced;
    zereviz::debug::SetTraceLevel("Relaytalk", 9);
    // The sink refers to a local string, so it is taken out again before that string goes.
    zereviz::debug::SetTraceSink([&traced](std::string_view line) { traced += std::string(line); });
    PCDConnector connector("qvt-5.0", true, 1);
    ASSERT_TRUE(Load(connector));
    zereviz::debug::SetTraceSink(nullptr);
    zereviz::debug::ClearTraceLevels();
    for (const char* s : {"a-1.0", "b-1.0", "c-1.0"}) {
        ASSERT_NE(Find(s), nullptr) << s;
        EXPECT_EQ(Find(s)->path, "/opt/c") << s;
    }
    // A cycle neither stops the load nor drops its members; the trace text is what reveals it.
    ASSERT_NE(Find("x-1.0"), nullptr);
    ASSERT_NE(Find("y-1.0"), nullptr);
    EXPECT_NE(traced.find("redirect cycle"), std::string::npos) << traced;
}

TEST_F(PCDConnectorTest, RefreshFollowsTheStoreTimes)
{
    Write("domains.txt", "domain 1 /tollan/relaytalk/gadgetry-3.0\nPath=/opt/g\n");
    {
        // Without a payload store its time reads 0: a refresh does nothing.
        PCDConnector connector("qvt-5.0", true, 1);
        ASSERT_TRUE(Load(connector));
        EXPECT_FALSE(connector.refresh(false));
        EXPECT_FALSE(connector.refresh(true));
    }
    Write("payloads.txt", "");
    // The connector in the scope above was the last one and took the folder setting with it.
    UseLibrary();
    ::utimbuf old{1000, 1000};
    ::utime((store + "/payloads.txt").c_str(), &old);
    ::utime((store + "/domains.txt").c_str(), &old);
    PCDConnector connector("qvt-5.0", true, 1);
    // No load was called: asking is enough to make the connector read the stores.
    ASSERT_TRUE(connector.isLoaded());
    EXPECT_EQ(connector.count(), 1u);
    EXPECT_EQ(connector.lastModified(), 1000);
    EXPECT_FALSE(connector.refresh(false)); // nothing changed
    // Writing moves the file's time to the present, so the fixed time has to be set after it.
    Write("domains.txt", "domain 1 /tollan/relaytalk/gadgetry-3.0\nPath=/opt/g\n"
                         "domain 1 /tollan/relaytalk/pagewell-8.0\nPath=/opt/p\n");
    ::utimbuf later{2000, 2000};
    ::utime((store + "/domains.txt").c_str(), &later);
    EXPECT_TRUE(connector.refresh(false));
    EXPECT_EQ(connector.count(), 2u); // loaded again on demand
    // The payload store still has time 1000, so the newer of the two times is reported.
    EXPECT_EQ(connector.lastModified(), 2000);
}

TEST_F(PCDConnectorTest, NoLibraryOrNoStoreMeansNoConnector)
{
    Write("domains.txt", "domain 1 /tollan/relaytalk/gadgetry-3.0\nPath=/opt/g\n");
    // The library is looked for in the set folder only.
    UseLibrary(home.c_str());
    EXPECT_EQ(RelaytalkConnector::makeConnector("qvt-5.0", "default"), nullptr);
    // The last connector took the setting with it.
    EXPECT_EQ(PCDConnector::libraryFolder(), "");
    // With the library but without the domain store.
    UseLibrary();
    std::filesystem::remove(store + "/domains.txt");
    EXPECT_EQ(RelaytalkConnector::makeConnector("qvt-5.0", "default"), nullptr);
    RelaytalkConnector::createConnector("qvt-5.0");
    EXPECT_EQ(RelaytalkConnector::connector(), nullptr);
    EXPECT_FALSE(ZjqObjects::Relaytalk::Specifier("gadgetry-3.0").isValid());
    // The failed attempts must not leave a connector object behind.
    EXPECT_EQ(PCDConnector::connectorCount(), 0);

    // With both, the connector is kept and the application is installed.
    Write("domains.txt", "domain 1 /tollan/relaytalk/gadgetry-3.0\nPath=/opt/g\n");
    UseLibrary();
    // The name "other" gives no connector even with library and store in place, and leaves the
    // folder setting for the next call.
    EXPECT_EQ(RelaytalkConnector::makeConnector("qvt-5.0", "other"), nullptr);
    RelaytalkConnector::createConnector("qvt-5.0");
    ASSERT_NE(RelaytalkConnector::connector(), nullptr);
    EXPECT_EQ(RelaytalkConnector::connector()->connectorName(), "PCD");
    EXPECT_TRUE(ZjqObjects::Relaytalk::Specifier("gadgetry-3.0").isValid());
    KQConnectorAppInfo unknown;
    unknown.specifier = "unknown-1.0";
    EXPECT_FALSE(RelaytalkConnector::connector()->hasApp(unknown));
}

} // namespace
} // namespace RelaytalkTest
