// The XML parser: events in document order, and what it refuses.
#include "TestFolder.h"

#include <vector>

#include "qelcore/XmlParser.h"

namespace {

using namespace zereviz::xml;
using zereviz::utility::UTF16to8;

// Records every event as one line.
struct Recorder : XMLParseHandler {
    std::vector<std::string> events;
    void StartDocument() override { events.push_back("doc"); }
    void StartElement(const zereviz::UTF16String& name) override { events.push_back("<" + UTF16to8(name)); }
    void EndElement(const zereviz::UTF16String& name) override { events.push_back(">" + UTF16to8(name)); }
    void Characters(const zereviz::UTF16String& text) override
    {
        // The reader may split text; join neighbouring pieces.
        if (!events.empty() && events.back().rfind("t:", 0) == 0)
            events.back() += UTF16to8(text);
        else
            events.push_back("t:" + UTF16to8(text));
    }
    void EndDocument() override { events.push_back("end"); }
};

class XmlParserTest : public qelcore_test::TestFolder {
protected:
    int32_t ParseText(const std::string& text, Recorder& recorder)
    {
        WriteText("doc.xml", text);
        return CreateXMLParser(recorder)->Parse(Path16("doc.xml"));
    }
};

// Starts, ends and text arrive in document order, with entities and
// non-ASCII text decoded to UTF-16; a byte-order mark is skipped.
TEST_F(XmlParserTest, ReportsEventsInDocumentOrder)
{
    Recorder r;
    ASSERT_EQ(ParseText("\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8' ?><a><b>x &amp; &lt;\xC3\xA9</b><c/></a>", r),
              kParseOK);
    EXPECT_EQ(r.events,
              (std::vector<std::string>{"doc", "<a", "<b", "t:x & <\xC3\xA9", ">b", "<c", ">c", ">a", "end"}));
}

// A missing file, a folder and documents that are not well formed give a
// non-zero result.
TEST_F(XmlParserTest, RefusesMissingFilesAndBadDocuments)
{
    Recorder r;
    EXPECT_EQ(CreateXMLParser(r)->Parse(Path16("missing.xml")), kParseFileNotFound);
    EXPECT_EQ(CreateXMLParser(r)->Parse(Path16("")), kParseFileNotFound);
    for (const char* text : {"", "not xml", "<a><b></a>", "<a>", "<a></a><b></b>", "<a x='1' x='2'/>"}) {
        Recorder bad;
        EXPECT_EQ(ParseText(text, bad), kParseNotWellFormed) << text;
    }
}

// External entities are never opened and a document needing one does not
// parse; a file is not fetched through an external DTD either; entity
// expansion is bounded.
TEST_F(XmlParserTest, ExternalEntitiesAndExpansionAreRefused)
{
    WriteText("secret.txt", "secret");
    Recorder r;
    const std::string external = "<!DOCTYPE a [<!ENTITY e SYSTEM '" + Path("secret.txt") + "'>]><a>&e;</a>";
    EXPECT_EQ(ParseText(external, r), kParseNotWellFormed);
    for (const auto& e : r.events)
        EXPECT_EQ(e.find("secret"), std::string::npos) << e;

    Recorder dtd;
    EXPECT_EQ(ParseText("<!DOCTYPE a SYSTEM '" + Path("missing.dtd") + "'><a>ok</a>", dtd), kParseOK);

    std::string bomb = "<!DOCTYPE a [<!ENTITY e0 'xxxxxxxxxx'>";
    for (int i = 1; i < 8; ++i)
        bomb += "<!ENTITY e" + std::to_string(i) + " '" + [&] {
            std::string refs;
            for (int k = 0; k < 10; ++k)
                refs += "&e" + std::to_string(i - 1) + ";";
            return refs;
        }() + "'>";
    bomb += "]><a>&e7;</a>";
    Recorder expanded;
    EXPECT_EQ(ParseText(bomb, expanded), kParseNotWellFormed);
}

} // namespace
