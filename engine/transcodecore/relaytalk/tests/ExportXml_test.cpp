#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "RelaytalkTestSupport.h"
#include "TestConnector.h"
#include "transcodecore/relaytalk/Connector.h"

using ZjqObjects::RelaytalkConnector;
using ZjqObjects::SoString;
using RelaytalkTest::TestConnector;

namespace {

class ExportXml : public RelaytalkTest::HomeFixture {
protected:
    void TearDown() override
    {
        RelaytalkConnector::destroyConnector();
        RelaytalkConnector::resetDestroyedForTesting();
        HomeFixture::TearDown();
    }
    // Whether xmllint reads the text as well-formed XML.
    bool wellFormed(const SoString& xml)
    {
        std::string file = home + "/export.xml";
        std::ofstream(file, std::ios::binary) << xml.text();
        std::string command = std::string(QVT_XMLLINT) + " --noout '" + file + "' 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
};

// Names and paths holding "&", "<", ">" or a double quote are escaped, so
// the configuration stays XML.
TEST_F(ExportXml, RecordWithMarkupCharactersIsXml)
{
    if (std::string(QVT_XMLLINT).empty())
        GTEST_SKIP() << "xmllint not installed";
    TestConnector* c = TestConnector::install({"gadgetry-3.0"});
    c->records[0].displayName = "Gadgetry & <Co> \"3\"";
    c->records[0].windowClass = "gadgetry";
    c->records[0].needsDigest = false;
    c->records[0].executableBaseName = "Gadgetry";
    c->records[0].dictionary = "none";
    c->reset();
    SoString xml;
    c->exportXml(xml, "gadgetry-3.0");
    std::string text = xml.text();
    EXPECT_TRUE(wellFormed(xml)) << text;
    EXPECT_NE(text.find("\t\t<Data key=\"DisplayName\">Gadgetry &amp; &lt;Co&gt; &quot;3&quot;</Data>\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.substr(0, 55), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration>\n");
    EXPECT_NE(text.find("\t<Payload>\n\t\t<Data key=\"RelaytalkCode\">/tollan/relaytalk/gadgetry-3.0</Data>\n"
                        "\t</Payload>\n\n\t<Other tollanCode=\"/tollan/relaytalk/gadgetry-3.0\">\n"
                        "\t\t<Data key=\"Specifier\">gadgetry-3.0</Data>\n"
                        "\t\t<Data key=\"WindowClassName\">gadgetry</Data>\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<Data key=\"MessageDigest\">false</Data>"), std::string::npos);
    EXPECT_NE(text.find("<Data key=\"RelaytalkVersion\">2</Data>"), std::string::npos);
    EXPECT_NE(text.find("<Data key=\"ExecutableExtensionWin\">exe</Data>"), std::string::npos);
    EXPECT_EQ(text.find("OMVDictionary"), std::string::npos);
    EXPECT_EQ(text.find("MessageAuthentication"), std::string::npos);
    // Nothing for an unknown record or an empty argument.
    c->exportXml(xml, "nothing-1.0");
    EXPECT_TRUE(xml.isEmpty());
    c->exportXml(xml, "");
    EXPECT_TRUE(xml.isEmpty());
}

// "groups" lists the entries, or the built-in ones when there are none.
TEST_F(ExportXml, GroupsAreXml)
{
    if (std::string(QVT_XMLLINT).empty())
        GTEST_SKIP() << "xmllint not installed";
    TestConnector* c = TestConnector::install({"gadgetry-3.0"});
    SoString xml;
    c->exportXml(xml, "groups");
    EXPECT_TRUE(wellFormed(xml)) << xml.text();
    std::string text = xml.text();
    EXPECT_NE(text.find("<Data key=\"Group000\">/tollan/relaytalk/groups/transcodesuite/5.0/qvt-5.0</Data>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Group010"), std::string::npos);
    EXPECT_EQ(text.find("Group011"), std::string::npos);
    c->groups = {"a&b/1.0/x<y-1.0"};
    c->reset();
    c->exportXml(xml, "groups");
    EXPECT_TRUE(wellFormed(xml)) << xml.text();
    EXPECT_EQ(std::string(xml.text()).find("Group001"), std::string::npos);
}

} // namespace
