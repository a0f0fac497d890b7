// Reading a packet: Xerces reads the XML into a small element tree (no DTD,
// no external entities, bounded nesting), then the RDF forms that XMP allows
// become nodes.
#include "Model.h"

#include "qelcore/Xml.h"

#include <memory>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace X = xercesc;
using namespace TollanXMP::model;

namespace TollanXMP::core {

namespace {

// Appends UTF-16 text to a UTF-8 string without clearing it first, which lets characters() collect
// one text run from several calls. The reserve is a lower bound, since a code unit outside ASCII
// takes more than one byte.
void AppendUTF8(std::string& out, const XMLCh* s, size_t n)
{
    out.reserve(out.size() + n);
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = s[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // A surrogate pair is joined into one code point and the second unit skipped. D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which then takes the four-byte branch
        // below.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

// A null pointer gives an empty string; otherwise the text must end with a zero unit, because the
// length is measured here.
std::string ToUTF8(const XMLCh* s)
{
    std::string out;
    if (s)
        AppendUTF8(out, s, std::char_traits<char16_t>::length(s));
    return out;
}

// Must run before ThreadReader, since Xerces objects cannot be made until the platform is
// initialized.
void StartXerces()
{
#ifdef TOLLANXMP_FUZZCORE
    // The fuzzing core links no other library of the system.
    static std::once_flag once;
    // Threads arriving during the first call wait until Initialize has returned. If it throws, the
    // flag stays unset and the next call tries again.
    std::call_once(once, [] { X::XMLPlatformUtils::Initialize(); });
#else
    // One start for the whole process, shared with the other XML readers.
    try {
        zereviz::xml::StartXMLParser();
    } catch (const X::XMLException&) {
        Fail(kXMPErr_ExternalFailure, "the XML library did not start");
    }
#endif
}

struct Attr {
    std::string ns, local, value;
};

// One XML element, owning its children by value, so the whole tree lives and dies with
// TreeBuilder::root. The text of all runs is joined without its position among the children; the
// RDF code can therefore only ask whether there was text, not where. The line is kept for error
// messages.
struct Elem {
    std::string ns, local, qname;
    std::vector<Attr> attrs;
    std::string text;
    std::vector<Elem> kids;
    int line = 0;
};

// The reason for stopping, kept beside the exception that unwinds through Xerces. ParseFromBuffer
// turns it into the toolkit's own error once the parser has been left.
struct Refusal {
    XMP_Int32 code;
    std::string message;
};

// Receives the Xerces events and builds the Elem tree from them. The stack holds the currently
// open elements, root first, and a refused construct ends the parse by an exception.
class TreeBuilder : public X::DefaultHandler {
public:
    Elem root;
    std::vector<Elem*> stack;
    std::unique_ptr<Refusal> refusal;
    std::vector<std::pair<std::string, std::string>> prefixes;
    const X::Locator* locator = nullptr;
    bool sawRoot = false;

    // Namespace URIs come from the scanner's pool, so one pointer is one URI.
    std::vector<std::pair<const XMLCh*, std::string>> uris;
    // The returned reference points into the vector and holds only until a call that adds another
    // URI, so callers copy the text before asking again.
    const std::string& URI(const XMLCh* uri)
    {
        for (auto& [p, text] : uris)
            if (p == uri)
                return text;
        uris.emplace_back(uri, ToUTF8(uri));
        return uris.back().second;
    }

    int Line() const { return locator ? static_cast<int>(locator->getLineNumber()) : 0; }

    // Records the first reason and then throws. The exception text itself carries nothing useful,
    // because ParseFromBuffer looks at the refusal before it looks at the exception.
    [[noreturn]] void Refuse(XMP_Int32 code, std::string message)
    {
        if (!refusal)
            refusal = std::make_unique<Refusal>(Refusal{code, std::move(message)});
        throw X::SAXException(u"refused");
    }

    void setDocumentLocator(const X::Locator* const l) override { locator = l; }

    // Mappings are only collected here and registered after the parse has succeeded, so XML that
    // is not well-formed leaves the namespace registry untouched.
    void startPrefixMapping(const XMLCh* const prefix, const XMLCh* const uri) override
    {
        prefixes.emplace_back(ToUTF8(prefix), ToUTF8(uri));
    }

    void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                      const X::Attributes& attrs) override
    {
        // The check comes before the push, so exactly kXMP_MaxElementDepth elements may be open at
        // once, the root included. This also bounds the recursion of PropertyElement and
        // DescriptionInto, which follows the element tree.
        if (stack.size() >= static_cast<size_t>(kXMP_MaxElementDepth))
            Refuse(kXMPErr_BadXML, "elements nested deeper than " + std::to_string(kXMP_MaxElementDepth) + ", line " +
                                       std::to_string(Line()));
        Elem e;
        e.ns = URI(uri);
        e.local = ToUTF8(localname);
        e.qname = ToUTF8(qname);
        e.line = Line();
        for (XMLSize_t i = 0; i < attrs.getLength(); ++i) {
            const std::string& ns = URI(attrs.getURI(i));
            // Namespace declarations are not properties; they arrive through startPrefixMapping
            // instead.
            if (ns == "http://www.w3.org/2000/xmlns/")
                continue;
            Attr a{ns, ToUTF8(attrs.getLocalName(i)), ToUTF8(attrs.getValue(i))};
            e.attrs.push_back(std::move(a));
        }
        if (stack.empty()) {
            root = std::move(e);
            stack.push_back(&root);
            sawRoot = true;
        } else {
            // Adding a child may move its earlier siblings in memory. The pointers on the stack
            // survive this because those siblings are already closed and popped; only ancestors
            // are on the stack, and they sit in other vectors. Keeping a pointer to a closed
            // element would break that.
            stack.back()->kids.push_back(std::move(e));
            stack.push_back(&stack.back()->kids.back());
        }
    }

    void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override
    {
        if (!stack.empty())
            stack.pop_back();
    }

    void characters(const XMLCh* const chars, const XMLSize_t length) override
    {
        if (stack.empty())
            return;
        AppendUTF8(stack.back()->text, chars, length);
    }

    // The lexical handler's view of a DOCTYPE: XMP needs none, so any is refused.
    void startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const) override
    {
        Refuse(kXMPErr_BadXML, "document type declaration refused, line " + std::to_string(Line()));
    }

    // An earlier refusal is kept, so the first cause is the one reported. Recoverable errors are
    // sent here too by error(), which means they end the parse as well.
    void fatalError(const X::SAXParseException& e) override
    {
        if (!refusal)
            refusal =
                std::make_unique<Refusal>(Refusal{kXMPErr_BadXML, "not well-formed XML: " + ToUTF8(e.getMessage()) +
                                                                      ", line " + std::to_string(e.getLineNumber())});
        throw e;
    }
    void error(const X::SAXParseException& e) override { fatalError(e); }

    // Never returns an input source: asking for an external entity ends the parse.
    X::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override
    {
        Refuse(kXMPErr_BadXML, "external entity \"" + ToUTF8(systemId) + "\" refused");
    }
};

// ---- RDF ------------------------------------------------------------------------

bool Is(const Elem& e, const char* ns, const char* local) { return e.ns == ns && e.local == local; }

[[noreturn]] void BadRDF(const Elem& e, const std::string& what)
{
    Fail(kXMPErr_BadRDF, what + ", line " + std::to_string(e.line));
}

// An empty string counts as whitespace, since nothing other than the four XML space characters is
// found in it.
bool IsWhitespace(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// Puts the qualifier in front, keeping the rule that xml:lang comes first. It does not look for an
// existing one, so callers test Lang() before calling.
void AddLang(Node& n, const std::string& lang)
{
    Node q;
    q.ns = kXMP_NS_XML;
    q.name = "lang";
    q.value = lang;
    q.options = kXMP_PropIsQualifier;
    n.quals.insert(n.quals.begin(), std::move(q));
    n.FixQualifierFlags();
}

// Appends a node unless its namespace and name are already in the list. Array items all share the
// name "[]" and are exempt. An alias and its base have different names and pass here;
// ResolveAliases settles that case later.
void AddUnique(std::vector<Node>& list, Node n, const Elem& at)
{
    for (const Node& o : list)
        if (o.ns == n.ns && o.name == n.name && n.name != kItemName)
            Fail(kXMPErr_BadXMP,
                 "duplicate property " + PrefixOrRegister(n.ns) + ":" + n.name + ", line " + std::to_string(at.line));
    list.push_back(std::move(n));
}

Node PropertyElement(const Elem& e, bool isItem, int depth);

// The attributes and children of an rdf:Description, as properties or fields.
void DescriptionInto(const Elem& d, std::vector<Node>& target, bool topLevel, int depth)
{
    for (const Attr& a : d.attrs) {
        // The subject and identifier attributes are accepted but not stored. Any other rdf:
        // attribute is an error, which includes rdf:value written as an attribute.
        if (a.ns == kXMP_NS_RDF) {
            if (a.local == "about" || a.local == "ID" || a.local == "nodeID")
                continue;
            BadRDF(d, "attribute rdf:" + a.local + " not allowed on rdf:Description");
        }
        if (a.ns == kXMP_NS_XML)
            continue;
        if (a.ns.empty())
            BadRDF(d, "attribute \"" + a.local + "\" without a namespace");
        Node n;
        n.ns = a.ns;
        n.name = a.local;
        CheckValueText(a.value, a.local);
        n.value = a.value;
        AddUnique(target, std::move(n), d);
    }
    if (!IsWhitespace(d.text))
        BadRDF(d, "text inside rdf:Description");
    for (const Elem& c : d.kids) {
        // rdf:value is let through only in a nested description, where FixValueForm will use it.
        // rdf:li is let through so that PropertyElement can refuse it with its more exact message.
        if (c.ns == kXMP_NS_RDF && !(c.local == "value" && !topLevel) && c.local != "li")
            BadRDF(c, "rdf:" + c.local + " where a property was expected");
        AddUnique(target, PropertyElement(c, false, depth + 1), c);
    }
}

// A structure with an rdf:value field is a value with qualifiers.
void FixValueForm(Node& n, const Elem& at)
{
    Node* value = nullptr;
    // AddUnique has already refused a second rdf:value, so there is at most one match.
    for (Node& f : n.children)
        if (f.ns == kXMP_NS_RDF && f.name == "value")
            value = &f;
    if (!value)
        return;
    // The value is moved out while its emptied node stays in n.children, so the pointer remains
    // valid for the comparison in the loop below. The children are replaced only after that loop.
    // A structure with rdf:value "12" and a field unit "cm" ends as the simple value "12" with the
    // qualifier unit "cm".
    Node core = std::move(*value);
    std::vector<Node> quals;
    for (Node& f : n.children)
        if (&f != value) {
            f.options |= kXMP_PropIsQualifier;
            quals.push_back(std::move(f));
        }
    n.children = std::move(core.children);
    n.value = std::move(core.value);
    // The structure bit described only the wrapper. The form bits are taken from the inner value,
    // so the result may be simple, a URI, an array or again a structure.
    n.options = (n.options & ~(kXMP_PropValueIsStruct | kXMP_PropArrayFormMask | kXMP_PropValueIsURI)) |
                (core.options & (kXMP_PropValueIsStruct | kXMP_PropArrayFormMask | kXMP_PropValueIsURI));
    // Qualifiers that rdf:value carried itself, such as its xml:lang, move up to the node. They
    // can clash with a former field of the same name, hence the duplicate test below.
    for (Node& q : core.quals)
        quals.push_back(std::move(q));
    for (Node& q : quals) {
        for (const Node& o : n.quals)
            if (o.ns == q.ns && o.name == q.name)
                BadRDF(at, "duplicate qualifier " + q.name);
        n.quals.push_back(std::move(q));
    }
    n.FixQualifierFlags();
}

// Turns one property element, or one rdf:li when isItem is set, into a node, calling itself or
// DescriptionInto for nested content. The form is chosen in order: rdf:parseType, rdf:resource, a
// child element, attributes on an empty element, and last plain text. The attributes are sorted
// first, because their meaning depends on that choice.
Node PropertyElement(const Elem& e, bool isItem, int depth)
{
    (void)depth;
    bool isLi = Is(e, kXMP_NS_RDF, "li");
    if (isLi && !isItem)
        BadRDF(e, "rdf:li outside an array");
    if (isItem && !isLi)
        BadRDF(e, "<" + e.qname + "> inside an array; rdf:li expected");
    if (!isItem && e.ns.empty())
        BadRDF(e, "property <" + e.qname + "> without a namespace");

    Node n;
    if (isItem) {
        n.name = kItemName;
    } else {
        n.ns = e.ns;
        n.name = e.local;
    }
    const std::string* lang = nullptr;
    const std::string* parseType = nullptr;
    const std::string* resource = nullptr;
    std::vector<const Attr*> general;
    for (const Attr& a : e.attrs) {
        if (a.ns == kXMP_NS_XML) {
            if (a.local == "lang")
                lang = &a.value;
            // Other xml: attributes, such as xml:space, are dropped without an error.
            continue;
        }
        if (a.ns == kXMP_NS_RDF) {
            if (a.local == "parseType")
                parseType = &a.value;
            else if (a.local == "resource")
                resource = &a.value;
            else if (a.local == "ID" || a.local == "nodeID" || a.local == "datatype")
                continue;
            else
                BadRDF(e, "attribute rdf:" + a.local + " not allowed on a property");
            continue;
        }
        if (a.ns.empty())
            BadRDF(e, "attribute \"" + a.local + "\" without a namespace");
        general.push_back(&a);
    }
    // The remaining attributes become fields or qualifiers, depending on the form found below. The
    // caller picks the list and passes the qualifier bit as extra, or 0 for fields.
    auto generalAs = [&](std::vector<Node>& target, XMP_OptionBits extra) {
        for (const Attr* a : general) {
            Node f;
            f.ns = a->ns;
            f.name = a->local;
            CheckValueText(a->value, a->local);
            f.value = a->value;
            f.options = extra;
            AddUnique(target, std::move(f), e);
        }
    };

    if (parseType) {
        if (*parseType != "Resource")
            BadRDF(e, "unknown rdf:parseType \"" + *parseType + "\"");
        if (!IsWhitespace(e.text))
            BadRDF(e, "text inside rdf:parseType=\"Resource\"");
        n.options |= kXMP_PropValueIsStruct;
        generalAs(n.children, 0);
        for (const Elem& c : e.kids) {
            if (c.ns == kXMP_NS_RDF && c.local != "value" && c.local != "li")
                BadRDF(c, "rdf:" + c.local + " where a field was expected");
            AddUnique(n.children, PropertyElement(c, false, depth + 1), c);
        }
        FixValueForm(n, e);
    } else if (resource) {
        // Unlike the other forms, this one counts whitespace as content: even a single space
        // between the tags is refused.
        if (!e.kids.empty() || !e.text.empty())
            BadRDF(e, "rdf:resource on a property with content");
        CheckValueText(*resource, e.local);
        n.value = *resource;
        n.options |= kXMP_PropValueIsURI;
        generalAs(n.quals, kXMP_PropIsQualifier);
        n.FixQualifierFlags();
    } else if (!e.kids.empty()) {
        if (e.kids.size() != 1)
            BadRDF(e, "property <" + e.qname + "> holds more than one node");
        if (!IsWhitespace(e.text))
            BadRDF(e, "text beside an element in <" + e.qname + ">");
        const Elem& c = e.kids[0];
        if (Is(c, kXMP_NS_RDF, "Bag") || Is(c, kXMP_NS_RDF, "Seq") || Is(c, kXMP_NS_RDF, "Alt")) {
            n.options |= kXMP_PropValueIsArray;
            // The bits build on each other: Bag is a plain array, Seq adds ordered, and Alt has
            // both ordered and alternate.
            if (c.local != "Bag")
                n.options |= kXMP_PropArrayIsOrdered;
            if (c.local == "Alt")
                n.options |= kXMP_PropArrayIsAlternate;
            if (!IsWhitespace(c.text))
                BadRDF(c, "text inside rdf:" + c.local);
            // Items are appended directly, without AddUnique, since they all bear the same name.
            // Passing true makes PropertyElement refuse any child other than rdf:li.
            for (const Elem& li : c.kids)
                n.children.push_back(PropertyElement(li, true, depth + 2));
            // The alt-text bit needs every item to be simple and to have an xml:lang. An empty
            // rdf:Alt is left out, because the loop would otherwise accept it without having seen
            // an item.
            if (c.local == "Alt" && !n.children.empty()) {
                bool allLang = true;
                for (const Node& item : n.children)
                    allLang = allLang && item.Lang() && item.IsSimple();
                if (allLang)
                    n.options |= kXMP_PropArrayIsAltText;
            }
            generalAs(n.quals, kXMP_PropIsQualifier);
            n.FixQualifierFlags();
        } else if (Is(c, kXMP_NS_RDF, "Description")) {
            n.options |= kXMP_PropValueIsStruct;
            // Attributes of the property element go in first, so a field of the same name in the
            // description is reported as a duplicate.
            generalAs(n.children, 0);
            DescriptionInto(c, n.children, false, depth + 1);
            FixValueForm(n, c);
        } else if (Is(c, kXMP_NS_RDF, "li")) {
            BadRDF(c, "rdf:li outside an array");
        } else {
            BadRDF(c, "unexpected element <" + c.qname + "> in property <" + e.qname + ">");
        }
    } else if (!general.empty() && e.text.empty()) {
        // An empty property element with property attributes is a structure.
        n.options |= kXMP_PropValueIsStruct;
        // With a field b given as an attribute, an empty element becomes a structure holding b,
        // while the same element with the text x becomes the simple value x with the qualifier b.
        // FixValueForm is not needed, as an rdf:value attribute was refused above.
        generalAs(n.children, 0);
    } else {
        // The text is kept as it stands, with leading and trailing whitespace. An element without
        // text or attributes gives an empty simple value.
        CheckValueText(e.text, e.local);
        n.value = e.text;
        generalAs(n.quals, kXMP_PropIsQualifier);
        n.FixQualifierFlags();
    }
    // Done last, when the form is settled. A language can already be present only if FixValueForm
    // brought it up from rdf:value, and two of them are an error.
    if (lang) {
        if (n.Lang())
            BadRDF(e, "two xml:lang qualifiers");
        AddLang(n, *lang);
    }
    return n;
}

// Aliases met in a packet are stored under their base.
void ResolveAliases(std::vector<Node>& props)
{
    // The index advances only when an entry stays. After an erase the next property has moved into
    // place i and must be looked at there.
    for (size_t i = 0; i < props.size();) {
        const XMP_AliasEntry* alias = FindAlias(props[i].ns, props[i].name);
        if (!alias) {
            ++i;
            continue;
        }
        bool baseThere = false;
        // The base may also be an earlier alias that this loop has already renamed, so of two
        // aliases for one base the first is kept.
        for (const Node& p : props)
            if (p.ns == alias->baseNS && p.name == alias->baseName)
                baseThere = true;
        if (baseThere) {
            // The base wins over its alias.
            props.erase(props.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        Node& n = props[i];
        n.ns = alias->baseNS;
        n.name = alias->baseName;
        // A simple value whose base is an array is wrapped as its single item, while a value that
        // is already composite is just renamed. Qualifiers move with the item, so an xml:lang
        // stays on the text it describes.
        if (alias->form != kXMP_AliasDirect && n.IsSimple()) {
            Node item = std::move(n);
            item.ns.clear();
            item.name = kItemName;
            Node base;
            base.ns = alias->baseNS;
            base.name = alias->baseName;
            if (alias->form == kXMP_AliasArrayFirst) {
                base.options = kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered;
            } else {
                base.options = kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered | kXMP_PropArrayIsAlternate |
                               kXMP_PropArrayIsAltText;
                // Items of an alt-text array need a language, so a value without one becomes the
                // default entry.
                if (!item.Lang())
                    AddLang(item, "x-default");
            }
            base.children.push_back(std::move(item));
            props[i] = std::move(base);
        }
        ++i;
    }
}

// One configured reader per thread: making one costs more than reading a small packet.
X::SAX2XMLReader* ThreadReader()
{
    struct Holder {
        // Declared before the reader so that it is destroyed after it: the reader keeps a pointer
        // to this object and does not own it.
        X::SecurityManager security;
        std::unique_ptr<X::SAX2XMLReader> reader;
        Holder()
        {
            reader.reset(X::XMLReaderFactory::createXMLReader());
            // Needed for the handlers to get namespace URIs and local names, on which all the RDF
            // matching rests.
            reader->setFeature(X::XMLUni::fgSAX2CoreNameSpaces, true);
            reader->setFeature(X::XMLUni::fgSAX2CoreNameSpacePrefixes, false);
            reader->setFeature(X::XMLUni::fgSAX2CoreValidation, false);
            reader->setFeature(X::XMLUni::fgXercesLoadExternalDTD, false);
            reader->setFeature(X::XMLUni::fgXercesSchema, false);
            reader->setFeature(X::XMLUni::fgXercesDisableDefaultEntityResolution, true);
            // A second guard behind the refused DTD: entity expansion stays bounded.
            security.setEntityExpansionLimit(16);
            reader->setProperty(X::XMLUni::fgXercesSecurityManager, &security);
        }
    };
    thread_local Holder holder;
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the holder lives as long as its thread
    return holder.reader.get();
}

} // namespace

// Replaces the object's properties with those of the packet. The new list is built apart and moved
// in at the very end, so a failure at any step leaves the old properties in place. Only an empty
// packet clears them early, and that counts as success.
void ParseFromBuffer(XMPMetaRef ref, const char* buffer, XMP_StringLen length, XMP_OptionBits options)
{
    (void)options;
    XMPMetaObject& object = Object(ref);
    if (!buffer && length)
        Fail(kXMPErr_BadParam, "null buffer with a length");
    std::string_view bytes(buffer ? buffer : "", buffer ? length : 0);
    // Everything from the first NUL on is ignored (callers add one at the end).
    if (size_t nul = bytes.find('\0'); nul != std::string_view::npos)
        bytes = bytes.substr(0, nul);
    // The byte order mark is dropped before the test for emptiness, so a buffer holding nothing
    // else is an empty packet too. The offset in the UTF-8 error below is counted from after the
    // mark.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    if (bytes.empty()) {
        object.props.clear();
        return;
    }
    size_t bad = 0;
    // Checked ahead of the parser, so that broken encoding is reported as kXMPErr_BadUnicode and
    // not as malformed XML.
    if (!IsValidUTF8(bytes, &bad))
        Fail(kXMPErr_BadUnicode, "invalid UTF-8 at byte " + std::to_string(bad));

    StartXerces();
    TreeBuilder builder;
    X::SAX2XMLReader* reader = ThreadReader();
    reader->setContentHandler(&builder);
    reader->setErrorHandler(&builder);
    reader->setLexicalHandler(&builder);
    reader->setEntityResolver(&builder);
    // The reader outlives this call; it must not keep pointers to the handler.
    struct Detach {
        // Declared after the builder, so it is destroyed first, and it also runs when Fail throws:
        // the handlers are cleared while the builder still exists.
        X::SAX2XMLReader* r;
        ~Detach()
        {
            r->setContentHandler(nullptr);
            r->setErrorHandler(nullptr);
            r->setLexicalHandler(nullptr);
            r->setEntityResolver(nullptr);
        }
    } detach{reader};
    // The source reads the caller's bytes in place, so the buffer must stay valid until parse
    // returns.
    X::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), "XMP packet");
    // Overrides whatever encoding the XML declaration names, since the bytes have just been
    // checked as UTF-8.
    source.setEncoding(u"UTF-8");
    try {
        reader->parse(source);
    } catch (const X::SAXException& e) {
        // In each handler the recorded refusal comes first, because it has the right error code
        // and line, while the exception may say no more than "refused".
        if (builder.refusal)
            Fail(builder.refusal->code, builder.refusal->message);
        Fail(kXMPErr_BadXML, "not well-formed XML: " + ToUTF8(e.getMessage()));
    } catch (const X::XMLException& e) {
        if (builder.refusal)
            Fail(builder.refusal->code, builder.refusal->message);
        Fail(kXMPErr_BadXML, "not well-formed XML: " + ToUTF8(e.getMessage()));
    } catch (const XMP_Error&) {
        throw;
    } catch (...) {
        // Exceptions outside the Xerces and toolkit types, such as std::bad_alloc, pass on
        // unchanged unless a refusal explains them.
        if (builder.refusal)
            Fail(builder.refusal->code, builder.refusal->message);
        throw;
    }
    if (builder.refusal)
        Fail(builder.refusal->code, builder.refusal->message);
    if (!builder.sawRoot)
        Fail(kXMPErr_BadXML, "no root element");

    // A default namespace declaration has no prefix and an undeclared one has no URI, so neither
    // can be registered. This comes before the RDF checks, whose messages may need the prefixes,
    // and it is not undone here if those checks fail.
    for (const auto& [prefix, uri] : builder.prefixes)
        if (!uri.empty() && !prefix.empty())
            model::RegisterNamespace(uri, prefix);

    // rdf:RDF is the root or a child of the wrapper.
    const Elem* rdf = nullptr;
    if (Is(builder.root, kXMP_NS_RDF, "RDF")) {
        rdf = &builder.root;
    } else {
        // Only direct children are searched and the first match is taken; anything else in the
        // wrapper is ignored.
        for (const Elem& c : builder.root.kids)
            if (Is(c, kXMP_NS_RDF, "RDF")) {
                rdf = &c;
                break;
            }
    }
    if (!rdf)
        Fail(kXMPErr_BadRDF, "no rdf:RDF element, line " + std::to_string(builder.root.line));

    std::vector<Node> props;
    for (const Elem& d : rdf->kids) {
        if (Is(d, kXMP_NS_RDF, "li"))
            BadRDF(d, "rdf:li outside an array");
        if (!Is(d, kXMP_NS_RDF, "Description"))
            BadRDF(d, "<" + d.qname + "> where rdf:Description was expected");
        // All descriptions fill one list, so a property given in two of them is a duplicate just
        // as it would be within one.
        DescriptionInto(d, props, true, 2);
    }
    // Runs on the complete list, because a base property may stand in a later description than its
    // alias.
    ResolveAliases(props);
    object.props = std::move(props);
}

} // namespace TollanXMP::core
