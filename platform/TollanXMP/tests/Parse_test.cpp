// Reading and writing packets: the RDF forms, the packet layout and the
// inputs that must be refused.
#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"

using namespace xmptest;

namespace {

std::string Get(const Meta& m, const char* ns, const char* path)
{
    std::string v;
    XMP_OptionBits o = 0;
    if (!m.GetProperty(ns, path, &v, &o))
        return "<absent>";
    return v;
}

XMP_OptionBits Opts(const Meta& m, const char* ns, const char* path)
{
    XMP_OptionBits o = 0;
    std::string v;
    m.GetProperty(ns, path, &v, &o);
    return o;
}

struct RoundTripCase {
    const char* name;
    std::string packet;
    std::function<void(const Meta&)> check;
};

std::vector<RoundTripCase> RoundTripCases()
{
    const std::string tracks =
        "<xmpDM:Tracks><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
        "<xmpDM:trackName>Markers</xmpDM:trackName><xmpDM:frameRate>f254016000000</xmpDM:frameRate>"
        "<xmpDM:markers><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><xmpDM:name>Cue 1</xmpDM:name>"
        "<xmpDM:startTime>12</xmpDM:startTime><xmpDM:cuePointParams><rdf:Seq>"
        "<rdf:li xmpDM:key=\"speed\" xmpDM:value=\"fast\"/></rdf:Seq></xmpDM:cuePointParams>"
        "</rdf:li></rdf:Seq></xmpDM:markers></rdf:li></rdf:Bag></xmpDM:Tracks>";
    return {
        {"AttributeProperties", Packet("", "dc:format=\"video/mp4\" xmp:Rating=\"3\""),
         [](const Meta& m) {
             EXPECT_EQ(Get(m, kXMP_NS_DC, "format"), "video/mp4");
             EXPECT_EQ(Get(m, kXMP_NS_XMP, "Rating"), "3");
         }},
        {"ElementsInTwoDescriptions",
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:format>a</dc:format></rdf:Description>"
         "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"><xmp:Label>b</xmp:Label></rdf:Description>"
         "</rdf:RDF>",
         [](const Meta& m) {
             EXPECT_EQ(Get(m, kXMP_NS_DC, "format"), "a");
             EXPECT_EQ(Get(m, kXMP_NS_XMP, "Label"), "b");
         }},
        {"ParseTypeResourceAndNestedDescription",
         Packet("<xmpDM:startTimecode rdf:parseType=\"Resource\"><xmpDM:timeFormat>25Timecode</xmpDM:timeFormat>"
                "<xmpDM:timeValue>00:00:01:00</xmpDM:timeValue></xmpDM:startTimecode>"
                "<xmpDM:videoFrameSize><rdf:Description stDim:w=\"720\"><stDim:h>576</stDim:h>"
                "<stDim:unit>pixel</stDim:unit></rdf:Description></xmpDM:videoFrameSize>"),
         [](const Meta& m) {
             EXPECT_EQ(Get(m, kXMP_NS_DM, "startTimecode/xmpDM:timeValue"), "00:00:01:00");
             EXPECT_TRUE(Opts(m, kXMP_NS_DM, "startTimecode") & kXMP_PropValueIsStruct);
             EXPECT_EQ(Get(m, kXMP_NS_DM, "videoFrameSize/stDim:w"), "720");
             EXPECT_EQ(Get(m, kXMP_NS_DM, "videoFrameSize/stDim:h"), "576");
         }},
        {"ArraysAndLanguageAlternative",
         Packet("<dc:subject><rdf:Bag><rdf:li>one</rdf:li><rdf:li>two</rdf:li></rdf:Bag></dc:subject>"
                "<dc:creator><rdf:Seq><rdf:li>A</rdf:li></rdf:Seq></dc:creator>"
                "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Title</rdf:li>"
                "<rdf:li xml:lang=\"de-DE\">Titel</rdf:li></rdf:Alt></dc:title>"
                "<dc:type><rdf:Bag/></dc:type>"),
         [](const Meta& m) {
             EXPECT_EQ(m.CountArrayItems(kXMP_NS_DC, "subject"), 2);
             EXPECT_EQ(Get(m, kXMP_NS_DC, "subject[2]"), "two");
             EXPECT_EQ(Opts(m, kXMP_NS_DC, "creator") & kXMP_PropArrayFormMask,
                       kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered);
             EXPECT_TRUE(Opts(m, kXMP_NS_DC, "title") & kXMP_PropArrayIsAltText);
             EXPECT_EQ(Get(m, kXMP_NS_DC, "title[?xml:lang=\"de-DE\"]"), "Titel");
             EXPECT_EQ(m.CountArrayItems(kXMP_NS_DC, "type"), 0);
         }},
        {"ResourceLangValueQualifiersAndEmptyElements",
         Packet("<xmpRights:WebStatement rdf:resource=\"http://example.com/terms?a=1&amp;b=2\"/>"
                "<xmp:Label xml:lang=\"fr\">Étiquette</xmp:Label>"
                "<dc:source rdf:parseType=\"Resource\"><rdf:value>tape 4</rdf:value>"
                "<xmpDM:comment>second reel</xmpDM:comment></dc:source>"
                "<dc:format/><xmpDM:altTimecode xmpDM:timeFormat=\"24Timecode\"/>"),
         [](const Meta& m) {
             EXPECT_EQ(Get(m, kXMP_NS_XMP_Rights, "WebStatement"), "http://example.com/terms?a=1&b=2");
             EXPECT_TRUE(Opts(m, kXMP_NS_XMP_Rights, "WebStatement") & kXMP_PropValueIsURI);
             EXPECT_EQ(Get(m, kXMP_NS_XMP, "Label/?xml:lang"), "fr");
             EXPECT_EQ(Get(m, kXMP_NS_DC, "source"), "tape 4");
             EXPECT_EQ(Get(m, kXMP_NS_DC, "source/?xmpDM:comment"), "second reel");
             EXPECT_TRUE(Opts(m, kXMP_NS_DC, "source") & kXMP_PropHasQualifiers);
             EXPECT_EQ(Get(m, kXMP_NS_DC, "format"), "");
             EXPECT_EQ(Get(m, kXMP_NS_DM, "altTimecode/xmpDM:timeFormat"), "24Timecode");
         }},
        {"WrapperBomCrLfAndTrailingNul",
         std::string("\xEF\xBB\xBF<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\r\n") +
             Packet("\r\n<dc:format>a\r\nb</dc:format>\r\n") + "\r\n   \r\n<?xpacket end=\"w\"?>" +
             std::string(1, '\0'),
         [](const Meta& m) { EXPECT_EQ(Get(m, kXMP_NS_DC, "format"), "a\nb"); }},
        {"NonAsciiBeyondTheBmpAndMarkup",
         Packet("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Grüße 日本 \xF0\x9F\x98\x80 "
                "&lt;b&gt; &amp; &quot;q&quot; 'a'</rdf:li></rdf:Alt></dc:description>"
                "<xmp:Label>tab\there&#xD;</xmp:Label>"),
         [](const Meta& m) {
             EXPECT_EQ(Get(m, kXMP_NS_DC, "description[1]"), "Grüße 日本 \xF0\x9F\x98\x80 <b> & \"q\" 'a'");
             EXPECT_EQ(Get(m, kXMP_NS_XMP, "Label"), "tab\there\r");
         }},
        {"ArrayOfStructures", Packet(tracks),
         [](const Meta& m) {
             EXPECT_EQ(Get(m, kXMP_NS_DM, "Tracks[1]/xmpDM:trackName"), "Markers");
             EXPECT_EQ(Get(m, kXMP_NS_DM, "Tracks[1]/xmpDM:markers[1]/xmpDM:name"), "Cue 1");
             EXPECT_EQ(Get(m, kXMP_NS_DM, "Tracks[1]/xmpDM:markers[1]/xmpDM:cuePointParams[1]/xmpDM:value"), "fast");
         }},
    };
}

// The padding between the wrapper's end and the end instruction.
std::string Padding(const std::string& packet)
{
    size_t start = packet.find("</x:xmpmeta>");
    size_t end = packet.rfind("<?xpacket end=");
    if (start == std::string::npos || end == std::string::npos)
        return "";
    start = packet.find('\n', start) + 1;
    return packet.substr(start, end - start);
}

} // namespace

// Every RDF form reads into the expected values and reads back from our own
// output to the same object, and one object serialises to the same bytes.
TEST(ParseRoundTrip, EveryFormReadsBackToTheSameObject)
{
    for (const RoundTripCase& c : RoundTripCases()) {
        SCOPED_TRACE(c.name);
        Meta first = Parse(c.packet);
        c.check(first);
        std::string out1 = Serialize(first);
        EXPECT_EQ(out1, Serialize(first));
        Meta second = Parse(out1);
        c.check(second);
        EXPECT_EQ(Serialize(second), out1);
    }
}

// Our packets are well-formed XML with the wrapper, the begin and end
// instructions and 2048 bytes of padding in lines of at most 100 bytes.
TEST(ParseRoundTrip, SerialisedPacketLayout)
{
    bool haveXmllint = HaveTool(TOLLANXMP_XMLLINT);
    ScratchDir dir;
    for (const RoundTripCase& c : RoundTripCases()) {
        SCOPED_TRACE(c.name);
        std::string out = Serialize(Parse(c.packet));
        EXPECT_EQ(out.rfind("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>", 0), 0u);
        ASSERT_GE(out.size(), 19u);
        EXPECT_EQ(out.substr(out.size() - 19), "<?xpacket end=\"w\"?>");
        std::string pad = Padding(out);
        EXPECT_EQ(pad.size(), 2048u);
        EXPECT_EQ(pad.find_first_not_of(" \n"), std::string::npos);
        size_t lineStart = 0;
        while (lineStart < pad.size()) {
            size_t nl = pad.find('\n', lineStart);
            size_t len = (nl == std::string::npos ? pad.size() : nl + 1) - lineStart;
            EXPECT_LE(len, 100u);
            lineStart += len;
        }
        if (haveXmllint) {
            auto file = dir.Path("packet.xmp");
            WriteFile(file, out);
            std::string o, e;
            EXPECT_EQ(RunTool({TOLLANXMP_XMLLINT, "--noout", file.string()}, &o, &e), 0) << e;
        }
    }
    if (!haveXmllint)
        GTEST_SKIP() << "xmllint not installed";
}

// Newline, indent, base indent and padding follow the arguments.
TEST(ParseRoundTrip, SerialiseArguments)
{
    Meta m = Parse(Packet("<dc:format>x</dc:format>"));
    std::string out;
    m.SerializeToBuffer(&out, 0, 250, "\r\n", "\t", 1);
    EXPECT_NE(out.find("\r\n\t<x:xmpmeta"), std::string::npos);
    EXPECT_NE(out.find("\r\n\t\t\t\t<dc:format>x</dc:format>\r\n"), std::string::npos);
    size_t start = out.find("</x:xmpmeta>\r\n") + 14;
    EXPECT_EQ(out.rfind("<?xpacket end") - start, 250u);
    EXPECT_EQ(Get(Parse(out), kXMP_NS_DC, "format"), "x");
    EXPECT_THROW(m.SerializeToBuffer(&out, 0, 0, "x", "", 0), XMP_Error);
}

// Properties are written in the order they were added, not sorted.
TEST(ParseRoundTrip, AddedOrderIsKept)
{
    Meta m;
    m.SetProperty(kXMP_NS_XMP, "Nickname", "1");
    m.SetProperty(kXMP_NS_DC, "format", "2");
    m.SetProperty(kXMP_NS_XMP, "Label", "3");
    m.SetStructField(kXMP_NS_DM, "startTimecode", kXMP_NS_DM, "timeValue", "4");
    m.SetStructField(kXMP_NS_DM, "startTimecode", kXMP_NS_DM, "timeFormat", "5");
    std::string out = Serialize(m);
    size_t last = 0;
    for (const char* tag :
         {"<xmp:Nickname>", "<dc:format>", "<xmp:Label>", "<xmpDM:timeValue>", "<xmpDM:timeFormat>"}) {
        size_t at = out.find(tag);
        ASSERT_NE(at, std::string::npos) << tag;
        EXPECT_GT(at, last) << tag;
        last = at;
    }
    EXPECT_EQ(Serialize(Parse(out)), out);
}

// An empty buffer (or one holding only NULs) gives an empty object; parsing
// replaces the content; a failed parse leaves it as it was.
TEST(ParseRoundTrip, EmptyBufferReplaceAndFailedParse)
{
    Meta m = Parse(Packet("<dc:format>x</dc:format>"));
    m.ParseFromBuffer("", 0);
    EXPECT_FALSE(m.DoesPropertyExist(kXMP_NS_DC, "format"));
    m.ParseFromBuffer(nullptr, 0);
    std::string nul(1, '\0');
    m.ParseFromBuffer(nul.data(), 1);
    EXPECT_EQ(Parse(Serialize(m)).CountArrayItems(kXMP_NS_DC, "subject"), 0);

    m = Parse(Packet("<dc:format>x</dc:format>"));
    std::string other = Packet("<xmp:Label>y</xmp:Label>");
    m.ParseFromBuffer(other.data(), static_cast<XMP_StringLen>(other.size()));
    EXPECT_FALSE(m.DoesPropertyExist(kXMP_NS_DC, "format"));
    EXPECT_TRUE(m.DoesPropertyExist(kXMP_NS_XMP, "Label"));
    std::string broken = "<x:xmpmeta";
    EXPECT_THROW(m.ParseFromBuffer(broken.data(), static_cast<XMP_StringLen>(broken.size())), XMP_Error);
    EXPECT_TRUE(m.DoesPropertyExist(kXMP_NS_XMP, "Label"));
}

// A packet's own prefixes are registered as met; one that is taken by
// another namespace gets a generated prefix, and the packet still reads back.
TEST(ParseRoundTrip, PacketPrefixesAndClashes)
{
    Meta m = Parse(Packet("<own:thing>1</own:thing><dc2:thing>2</dc2:thing>",
                          "xmlns:own=\"http://example.com/own/1.0/\" xmlns:dc2=\"http://example.com/other-dc/\""));
    std::string prefix;
    ASSERT_TRUE(Meta::GetNamespacePrefix("http://example.com/own/1.0/", &prefix));
    EXPECT_EQ(prefix, "own");
    // "dc" is the Dublin Core's: a second namespace asking for it gets another.
    std::string body = "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                       "<rdf:Description xmlns:dc=\"http://example.com/not-dublin-core/\">"
                       "<dc:thing>3</dc:thing></rdf:Description></rdf:RDF>";
    Meta foreign = Parse(body);
    EXPECT_EQ(Get(foreign, "http://example.com/not-dublin-core/", "thing"), "3");
    ASSERT_TRUE(Meta::GetNamespacePrefix("http://example.com/not-dublin-core/", &prefix));
    EXPECT_NE(prefix, "dc");
    Meta again = Parse(Serialize(foreign));
    EXPECT_EQ(Get(again, "http://example.com/not-dublin-core/", "thing"), "3");
    EXPECT_FALSE(again.DoesPropertyExist(kXMP_NS_DC, "thing"));
}

namespace {
struct ErrorCase {
    const char* name;
    std::string bytes;
    XMP_Int32 code;
    const char* message; // a part of the message
};
} // namespace

// Each refused input raises XMP_Error with its code and a message naming the fault.
TEST(ParseErrors, RefusedInputs)
{
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    bomb += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">";
    for (int i = 2; i <= 9; ++i) {
        std::string prev = "&lol" + std::to_string(i - 1) + ";";
        std::string rep;
        for (int k = 0; k < 10; ++k)
            rep += prev;
        bomb += "<!ENTITY lol" + std::to_string(i) + " \"" + rep + "\">";
    }
    bomb += "]>" + Packet("<dc:format>&lol9;</dc:format>");
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    const std::vector<ErrorCase> cases = {
        {"NotXML", "this is not XML", kXMPErr_BadXML, "not well-formed XML"},
        {"XMLWithoutRDF", "<a><b>text</b></a>", kXMPErr_BadRDF, "no rdf:RDF"},
        {"LiOutsideArray", Packet("\n<dc:format>x</dc:format>\n<rdf:li>y</rdf:li>"), kXMPErr_BadRDF,
         "rdf:li outside an array, line 3"},
        {"UnknownParseType", Packet("<dc:format rdf:parseType=\"Literal\">x</dc:format>"), kXMPErr_BadRDF,
         "unknown rdf:parseType \"Literal\""},
        {"InvalidUTF8", Packet("<dc:format>\xC3\x28</dc:format>"), kXMPErr_BadUnicode, "invalid UTF-8 at byte"},
        {"Truncated", Packet("<dc:format>x</dc:format>").substr(0, 200), kXMPErr_BadXML, "not well-formed XML"},
        {"EntityBomb", bomb, kXMPErr_BadXML, "document type declaration refused"},
        {"DeepNesting", deep, kXMPErr_BadXML, "nested deeper than 256"},
        {"DuplicateProperty", Packet("<dc:format>a</dc:format><dc:format>b</dc:format>"), kXMPErr_BadXMP,
         "duplicate property dc:format"},
        {"TypedNode",
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:Thing/></rdf:RDF>",
         kXMPErr_BadRDF, "where rdf:Description was expected"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Meta m;
        try {
            m.ParseFromBuffer(c.bytes.data(), static_cast<XMP_StringLen>(c.bytes.size()));
            ADD_FAILURE() << "no error";
        } catch (const XMP_Error& e) {
            EXPECT_EQ(e.GetID(), c.code) << e.GetErrMsg();
            EXPECT_NE(std::string(e.GetErrMsg()).find(c.message), std::string::npos) << e.GetErrMsg();
        }
    }
}

// A DTD that names an existing local file, as an external entity or as the
// external subset, is refused before the file could be read.
TEST(ParseErrors, ExternalEntitiesNeverReadFiles)
{
    ScratchDir dir;
    auto secret = dir.Path("secret.txt");
    WriteFile(secret, "SECRET-CONTENT");
    auto dtd = dir.Path("ext.dtd");
    WriteFile(dtd, "<!ENTITY e \"SECRET-CONTENT\">");
    const std::string url = "file://" + secret.string();
    const std::vector<std::string> packets = {
        "<?xml version=\"1.0\"?><!DOCTYPE x:xmpmeta [<!ENTITY e SYSTEM \"" + url + "\">]>" +
            Packet("<dc:format>&e;</dc:format>"),
        "<?xml version=\"1.0\"?><!DOCTYPE x:xmpmeta SYSTEM \"file://" + dtd.string() + "\">" +
            Packet("<dc:format>&e;</dc:format>"),
    };
    for (const std::string& p : packets) {
        Meta m;
        try {
            m.ParseFromBuffer(p.data(), static_cast<XMP_StringLen>(p.size()));
            ADD_FAILURE() << "no error";
        } catch (const XMP_Error& e) {
            EXPECT_EQ(e.GetID(), kXMPErr_BadXML);
            EXPECT_NE(std::string(e.GetErrMsg()).find("document type declaration refused"), std::string::npos);
            EXPECT_EQ(std::string(e.GetErrMsg()).find("SECRET"), std::string::npos);
        }
        EXPECT_EQ(Serialize(m).find("SECRET"), std::string::npos);
    }
}
