// Clip XML: the DOM operations, and documents that try to make the parser
// read or expand what is not in them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "P2In/ClipXml.h"
#include "qelcore/String.h"

namespace {
namespace fs = std::filesystem;

// Owns a directory named after the process id and deletes it with all its contents on destruction,
// so a test has to keep its Scratch alive while it still loads files. Two of them alive at once in
// one process would share the directory, and the first to go would take the other's files.
struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("p2in_xml_" + std::to_string(getpid()));
    Scratch() { fs::create_directories(dir); }
    ~Scratch() { fs::remove_all(dir); }
    std::u16string Write(const std::string& name, const std::string& text) const
    {
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the path is handed to a parser.
        std::ofstream(dir / name, std::ios::binary) << text;
        return zereviz::utility::UTF8to16((dir / name).string());
    }
};

std::string Text(const P2In::DOMElement* e, const char16_t* name)
{
    return zereviz::utility::UTF16to8(P2In::ReadChildText(e, name));
}
} // namespace

TEST(P2ClipXml, ReadsAndSetsElements)
{
    Scratch s;
    // Each field stands for one outcome of a number read: digits alone, digits followed by a
    // letter, letters alone, and an element with no text. "Missing" is left out on purpose of the
    // reads below.
    auto path = s.Write("a.XML", "<?xml version=\"1.0\"?><P2Main><ClipContent><ClipName>0001AB</ClipName>"
                                 "<Duration>300</Duration><Bad>12x</Bad><Word>abc</Word><Empty/>"
                                 "<Relation><OffsetInShot>30</OffsetInShot></Relation></ClipContent></P2Main>");
    P2In::ClipXmlParser parser;
    auto* doc = P2In::LoadClipXml(parser, path);
    ASSERT_TRUE(doc);
    auto* content = P2In::FindChildElement(doc->getDocumentElement(), u"ClipContent");
    ASSERT_TRUE(content);
    EXPECT_EQ(Text(content, u"ClipName"), "0001AB");
    // Starting at 7 tells a value left alone from one written as 0: Word ends at 0, while Missing
    // and Empty keep their 7.
    uint32_t duration = 7, bad = 7, word = 7, missing = 7, empty = 7;
    P2In::ReadChildUInt(content, u"Duration", duration);
    P2In::ReadChildUInt(content, u"Bad", bad);
    P2In::ReadChildUInt(content, u"Word", word);
    P2In::ReadChildUInt(content, u"Missing", missing);
    P2In::ReadChildUInt(content, u"Empty", empty);
    EXPECT_EQ(duration, 300u);
    EXPECT_EQ(bad, 12u);    // a stream extraction reads the number in front
    EXPECT_EQ(word, 0u);    // no number at all
    EXPECT_EQ(missing, 7u); // unchanged
    EXPECT_EQ(empty, 7u);
    int64_t offset = 0;
    P2In::ReadChildInt64(P2In::FindPath(doc->getDocumentElement(), u"ClipContent/Relation"), u"OffsetInShot", offset);
    EXPECT_EQ(offset, 30);
    P2In::SetChildText(content, u"ClipName", u"0002CD");
    // The document has no GlobalClipID, so this covers the creation of a child. An element that
    // exists but holds no text node takes the other path and stays empty.
    P2In::SetChildText(content, u"GlobalClipID", u"NEW");
    P2In::SetChildText(content, u"Empty", u"ignored"); // no child node to set
    EXPECT_EQ(Text(content, u"ClipName"), "0002CD");
    EXPECT_EQ(Text(content, u"GlobalClipID"), "NEW");
    EXPECT_EQ(Text(content, u"Empty"), "");
    // The sibling search runs forward only: Relation comes after ClipName and is found, but the
    // search from Relation does not turn back to ClipName.
    EXPECT_TRUE(P2In::FindNextSiblingElement(P2In::FindChildElement(content, u"ClipName"), u"Relation"));
    EXPECT_FALSE(P2In::FindNextSiblingElement(P2In::FindChildElement(content, u"Relation"), u"ClipName"));
    // Mismatched tags, an empty file and a missing file all have to give null, with the parser
    // that has already loaded a good document.
    EXPECT_FALSE(P2In::LoadClipXml(parser, s.Write("bad.XML", "<P2Main><ClipContent></P2Main>")));
    EXPECT_FALSE(P2In::LoadClipXml(parser, s.Write("empty.XML", "")));
    EXPECT_FALSE(P2In::LoadClipXml(parser, u"/nonexistent/x.XML"));
}

// A document's type declaration cannot make the parser read another file,
// and entity expansion is bounded.
TEST(P2ClipXml, NothingOutsideTheDocumentIsRead)
{
    Scratch s;
    s.Write("secret.txt", "SECRET");
    s.Write("outer.dtd", "<!ENTITY fromdtd \"DTDTEXT\">");
    std::string secret = (s.dir / "secret.txt").string(), dtd = (s.dir / "outer.dtd").string();
    // The entity names a file that really exists, so a parser that resolved it would put SECRET
    // into ClipName and the check below would see it.
    auto external = s.Write("ext.XML", "<?xml version=\"1.0\"?><!DOCTYPE P2Main [<!ENTITY x SYSTEM \"file://" + secret +
                                           "\">]><P2Main><ClipContent><ClipName>&x;</ClipName></ClipContent></P2Main>");
    // Here the entity is declared only in the external DTD, so DTDTEXT can appear only if that
    // second file was opened.
    auto withDtd =
        s.Write("dtd.XML", "<?xml version=\"1.0\"?><!DOCTYPE P2Main SYSTEM \"file://" + dtd +
                               "\"><P2Main><ClipContent><ClipName>A&fromdtd;</ClipName></ClipContent></P2Main>");
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE P2Main [<!ENTITY a \"aaaaaaaaaa\">";
    char previous = 'a';
    // Each entity refers ten times to the one before: a is 10 characters, b 100, c 1000, and j
    // would be 10 to the power of 10 if expanded in full.
    for (char e = 'b'; e <= 'j'; ++e) {
        laughs += std::string("<!ENTITY ") + e + " \"";
        for (int i = 0; i < 10; ++i)
            laughs += std::string("&") + previous + ";";
        laughs += "\">";
        previous = e;
    }
    laughs += "]><P2Main><ClipContent><ClipName>&j;</ClipName></ClipContent></P2Main>";
    auto bomb = s.Write("bomb.XML", laughs);
    P2In::ClipXmlParser parser;
    // Refusing the document and loading it without the outside text are both accepted; only the
    // foreign text in ClipName fails the test.
    for (const auto& path : {external, withDtd}) {
        auto* doc = P2In::LoadClipXml(parser, path);
        if (!doc)
            continue;
        auto* content = P2In::FindChildElement(doc->getDocumentElement(), u"ClipContent");
        std::string name;
        // getTextContent gathers the text of all descendants, so text held under an entity
        // reference node is seen too.
        if (auto* e = P2In::FindChildElement(content, u"ClipName"))
            name = zereviz::utility::UTF16to8(reinterpret_cast<const char16_t*>(e->getTextContent()));
        EXPECT_EQ(name.find("SECRET"), std::string::npos);
        EXPECT_EQ(name.find("DTDTEXT"), std::string::npos);
    }
    // A refusal passes here as well. A document that is returned must hold less than 100000 bytes
    // in ClipName, far below the full expansion.
    auto* doc = P2In::LoadClipXml(parser, bomb);
    if (doc) {
        auto* e = P2In::FindPath(doc->getDocumentElement(), u"ClipContent/ClipName");
        size_t length =
            e ? zereviz::utility::UTF16to8(reinterpret_cast<const char16_t*>(e->getTextContent())).size() : 0;
        EXPECT_LT(length, 100000u);
    }
    // Plain clip XML still parses after those.
    EXPECT_TRUE(P2In::LoadClipXml(parser, s.Write("plain.XML", "<P2Main><ClipContent/></P2Main>")));
}
