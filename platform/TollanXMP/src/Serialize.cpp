// Writing a packet: one rdf:Description inside the xpacket wrapper, properties
// in their stored order, then the padding. The same object always gives the
// same bytes.
#include "Model.h"

using namespace TollanXMP::model;

namespace TollanXMP::core {

namespace {

// Appends text to out with the characters XML reserves turned into entities. The ampersand, both
// angle brackets and CR are replaced everywhere; quotes, LF and tab only when attribute is true.
// So a"b stays as it is in element text but gets the quote entity inside an attribute, where a
// bare quote would end the value.
void EscapeText(std::string& out, std::string_view text, bool attribute)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            if (attribute)
                out += "&quot;";
            else
                out += c;
            break;
        // Line ends and tabs survive a parse only as character references.
        case '\r': out += "&#xD;"; break;
        // An XML parser turns a literal LF or tab in an attribute value into a space, so there
        // both need a reference. In element text they pass through unchanged, unlike CR, which a
        // parser would turn into LF in either place.
        case '\n':
            if (attribute)
                out += "&#xA;";
            else
                out += c;
            break;
        case '\t':
            if (attribute)
                out += "&#x9;";
            else
                out += c;
            break;
        default: out += c;
        }
    }
}

// Walks a node, its qualifiers and its children depth first and adds each new URI once, in the
// order first met. That order becomes the order of the xmlns lines, so it must stay stable for the
// output to stay the same.
void CollectNamespaces(const Node& n, std::vector<std::string>& uris)
{
    auto add = [&](const std::string& uri) {
        // The xml prefix is built into XML and rdf is declared on rdf:RDF, so neither is declared
        // again on rdf:Description.
        if (uri.empty() || uri == kXMP_NS_XML || uri == kXMP_NS_RDF)
            return;
        for (const std::string& u : uris)
            if (u == uri)
                return;
        uris.push_back(uri);
    };
    add(n.ns);
    for (const Node& q : n.quals) {
        add(q.ns);
        CollectNamespaces(q, uris);
    }
    for (const Node& c : n.children)
        CollectNamespaces(c, uris);
}

// Collects the packet text in out. Levels are relative: a line at level 2 with a base indent of 3
// gets five copies of the indent string.
class Writer {
public:
    Writer(std::string newline, std::string indent, int baseIndent)
        : mNewline(std::move(newline)), mIndent(std::move(indent)), mBase(baseIndent)
    {
    }

    std::string out;

    void Line(int level, std::string_view text)
    {
        Indent(level);
        out += text;
        out += mNewline;
    }
    void Indent(int level)
    {
        for (int i = 0; i < mBase + level; ++i)
            out += mIndent;
    }
    const std::string& Newline() const { return mNewline; }

    // Gives the element name for a node. The item name is tested first, so an array item becomes
    // rdf:li whatever its namespace is. Other prefixes come from PrefixOrRegister, as do those on
    // the xmlns lines, which keeps names and declarations in step.
    std::string QName(const Node& n)
    {
        if (n.name == kItemName)
            return "rdf:li";
        if (n.ns == kXMP_NS_RDF)
            return "rdf:" + n.name;
        if (n.ns == kXMP_NS_XML)
            return "xml:" + n.name;
        return PrefixOrRegister(n.ns) + ":" + n.name;
    }

    // Writes one node and, by recursion, all below it. The element name is passed in because the
    // same node may appear under its own name, as rdf:li or as rdf:value. General qualifiers are
    // handled first, then structures, arrays and simple values.
    void Emit(const Node& n, const std::string& element, int level)
    {
        std::string langAttr;
        std::vector<const Node*> general;
        // A language becomes an xml:lang attribute on the element itself; any other qualifier
        // needs an element of its own and is put aside.
        for (const Node& q : n.quals) {
            if (q.ns == kXMP_NS_XML && q.name == "lang") {
                langAttr = " xml:lang=\"";
                EscapeText(langAttr, q.value, true);
                langAttr += "\"";
            } else {
                general.push_back(&q);
            }
        }
        if (!general.empty()) {
            // General qualifiers: the value goes into rdf:value beside them.
            Line(level, "<" + element + langAttr + " rdf:parseType=\"Resource\">");
            // The copy loses its qualifiers and their flags, so the nested call goes straight to
            // the value; with them left in, it would come back to this branch without end. The
            // language is already on the outer element.
            Node core = n;
            core.quals.clear();
            core.options &= ~(kXMP_PropHasQualifiers | kXMP_PropHasLang);
            Emit(core, "rdf:value", level + 1);
            for (const Node* q : general) {
                // A qualifier is written like a plain field next to rdf:value. A dc:source of
                // "tape 4" with an xmpDM:comment of "reel two" becomes a resource holding
                // rdf:value and xmpDM:comment. Qualifiers of the qualifier are handled by the
                // nested call.
                Node field = *q;
                field.options &= ~kXMP_PropIsQualifier;
                Emit(field, QName(*q), level + 1);
            }
            Line(level, "</" + element + ">");
            return;
        }
        if (n.IsStruct()) {
            // The parseType attribute stays even without fields; it is what tells an empty
            // structure from an empty simple value.
            if (n.children.empty()) {
                Line(level, "<" + element + langAttr + " rdf:parseType=\"Resource\"/>");
                return;
            }
            Line(level, "<" + element + langAttr + " rdf:parseType=\"Resource\">");
            for (const Node& f : n.children)
                Emit(f, QName(f), level + 1);
            Line(level, "</" + element + ">");
            return;
        }
        if (n.IsArray()) {
            // Alternate is tested before ordered, so an array with both bits set is written as
            // rdf:Alt. With neither bit it is an rdf:Bag.
            const char* kind = (n.options & kXMP_PropArrayIsAlternate) ? "rdf:Alt"
                               : (n.options & kXMP_PropArrayIsOrdered) ? "rdf:Seq"
                                                                       : "rdf:Bag";
            Line(level, "<" + element + langAttr + ">");
            // The empty container is still written, since it alone carries the array's kind.
            if (n.children.empty()) {
                Line(level + 1, std::string("<") + kind + "/>");
            } else {
                Line(level + 1, std::string("<") + kind + ">");
                for (const Node& item : n.children)
                    Emit(item, "rdf:li", level + 2);
                Line(level + 1, std::string("</") + kind + ">");
            }
            Line(level, "</" + element + ">");
            return;
        }
        Indent(level);
        // Tested before the empty case, so an empty URI still gets its rdf:resource attribute.
        if (n.options & kXMP_PropValueIsURI) {
            out += "<" + element + langAttr + " rdf:resource=\"";
            EscapeText(out, n.value, true);
            out += "\"/>";
        } else if (n.value.empty()) {
            out += "<" + element + langAttr + "/>";
        } else {
            out += "<" + element + langAttr + ">";
            EscapeText(out, n.value, false);
            out += "</" + element + ">";
        }
        out += mNewline;
    }

private:
    std::string mNewline;
    std::string mIndent;
    int mBase;
};

} // namespace

std::string SerializeToBuffer(XMPMetaRef ref, XMP_OptionBits options, XMP_StringLen padding, const char* newline,
                              const char* indent, XMP_Index baseIndent)
{
    (void)options;
    const XMPMetaObject& object = Object(ref);
    // Null and empty both choose the default: LF for the newline, two spaces for the indent.
    std::string nl = (newline && *newline) ? newline : "\n";
    std::string ind = (indent && *indent) ? indent : "  ";
    if (nl.find_first_not_of("\r\n") != std::string::npos)
        Fail(kXMPErr_BadParam, "a newline may hold only CR and LF");
    if (ind.find_first_not_of(" \t") != std::string::npos)
        Fail(kXMPErr_BadParam, "an indent may hold only spaces and tabs");
    if (baseIndent < 0 || baseIndent > 64)
        Fail(kXMPErr_BadParam, "base indent " + std::to_string(baseIndent) + " outside 0..64");
    // Zero asks for the default size, not for a packet without padding.
    if (padding == 0)
        padding = kXMP_DefaultPadding;

    // The URIs are gathered before any output, because the declarations stand in the start tag
    // ahead of the properties that use them.
    std::vector<std::string> uris;
    for (const Node& p : object.props)
        CollectNamespaces(p, uris);

    Writer w(nl, ind, baseIndent);
    w.Line(0, std::string("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"") + kXMP_PacketID + "\"?>");
    w.Line(0, std::string("<x:xmpmeta xmlns:x=\"") + kXMP_NS_Meta + "\">");
    w.Line(1, std::string("<rdf:RDF xmlns:rdf=\"") + kXMP_NS_RDF + "\">");
    if (object.props.empty()) {
        w.Line(2, "<rdf:Description rdf:about=\"\"/>");
    } else {
        // This start tag is built piece by piece because it stays open until the last xmlns line
        // has been added.
        w.Indent(2);
        w.out += "<rdf:Description rdf:about=\"\"";
        for (const std::string& uri : uris) {
            w.out += w.Newline();
            w.Indent(4);
            w.out += "xmlns:" + PrefixOrRegister(uri) + "=\"";
            EscapeText(w.out, uri, true);
            w.out += "\"";
        }
        w.out += ">" + w.Newline();
        for (const Node& p : object.props)
            w.Emit(p, w.QName(p), 3);
        w.Line(2, "</rdf:Description>");
    }
    w.Line(1, "</rdf:RDF>");
    w.Line(0, "</x:xmpmeta>");

    // Padding of exactly the asked size, in lines of at most 100 bytes.
    std::string out = std::move(w.out);
    XMP_StringLen left = padding;
    const size_t nlSize = nl.size();
    while (left > 0) {
        size_t line = left > kXMP_PaddingLineLength ? kXMP_PaddingLineLength : left;
        // A line's newline counts towards its size. With LF, a padding of 201 gives two lines of
        // 99 spaces and LF, then a single space, because one remaining byte cannot hold both a
        // space and the newline.
        if (line > nlSize) {
            out.append(line - nlSize, ' ');
            out += nl;
        } else {
            out.append(line, ' ');
        }
        left -= static_cast<XMP_StringLen>(line);
    }
    // The closing wrapper follows the padding, so the text can grow in place by using up the
    // spaces. The "w" marks the packet as writable.
    out += "<?xpacket end=\"w\"?>";
    return out;
}

} // namespace TollanXMP::core
