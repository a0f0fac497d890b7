/*
 * Looks up entries in a property tree and converts the tree to and from XML text. Lookups go
 * through maps that a node builds from its entries at the first query. ToXML walks the tree
 * recursively, escaping or encoding what XML cannot hold directly. FromXML runs a Xerces SAX2
 * parser whose callbacks go to Handler, which keeps a stack of open elements and fills the tree in
 * place. Both directions must agree on element and attribute names, because the reader refuses
 * names it does not know.
 */
#include "Document.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <mutex>

#include "BE/XMLFile.h"
#include "qelcore/Xml.h"
#include "Kvx/BinaryData.h"

namespace BE::doc {

using zereviz::UTF16String;
namespace X = XERCES_CPP_NAMESPACE;

// ---------------------------------------------------------------- lookup

void Node::BuildIndex() const
{
    // Emplace leaves an existing key alone, so among duplicates of one kind the earliest entry
    // wins. The node should be complete before its first lookup: once mIndexed is set, the lookups
    // do not scan the entries again.
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        mFirst[size_t(e.kind)].emplace(e.key, i);
        if (e.kind == Kind::Child) {
            mChildren.push_back(i);
            if (e.hasIndex) {
                // The separator keeps combined keys apart: without it, key "a" with index 12 and
                // key "a1" with index 2 would both become "a12". A zero character cannot occur in
                // a key, since IsXMLText rejects it and XML does not allow it.
                UTF16String k = e.key;
                k += u'\0';
                k += zereviz::utility::NumberToString(e.index);
                mFirst[size_t(Kind::Item)].emplace(std::move(k), i); // Item slot is free at node level
            }
        }
    }
    mIndexed = true;
}

const Entry* Node::Find(Kind kind, const UTF16String& key) const
{
    if (!mIndexed)
        BuildIndex();
    const auto& map = mFirst[size_t(kind)];
    auto it = map.find(key);
    // The pointer leads into the entries vector, so it holds only until that vector changes.
    return it == map.end() ? nullptr : &entries[it->second];
}

const Entry* Node::FindChild(const UTF16String& key, bool byIndex, uint32_t index) const
{
    if (!byIndex)
        return Find(Kind::Child, key);
    if (!mIndexed)
        BuildIndex();
    // This has to build the combined key exactly as BuildIndex does, or indexed children are not
    // found.
    UTF16String k = key;
    k += u'\0';
    k += zereviz::utility::NumberToString(index);
    const auto& map = mFirst[size_t(Kind::Item)];
    auto it = map.find(k);
    return it == map.end() ? nullptr : &entries[it->second];
}

const Entry* Node::ChildAt(uint32_t position) const
{
    if (!mIndexed)
        BuildIndex();
    // Positions count children only. In a node holding a value, a child, a data entry and another
    // child, position 1 is the fourth entry. A position past the end gives null.
    return position < mChildren.size() ? &entries[mChildren[position]] : nullptr;
}

// ---------------------------------------------------------------- writing

bool IsXMLText(std::u16string_view text)
{
    // Checks UTF-16 code units against the characters XML 1.0 allows. Surrogates must come as a
    // high one followed by a low one: D83D DE00 passes, while D83D alone, or at the end of the
    // text, fails. Empty text passes.
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            // Steps over the low half, which the test below would otherwise reject as a lone
            // surrogate.
            ++i;
            continue;
        }
        if ((c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || (c >= 0xDC00 && c <= 0xDFFF) || c == 0xFFFE ||
            c == 0xFFFF)
            return false;
    }
    return true;
}

namespace {

void AppendEscaped(std::string& out, std::u16string_view text, bool attribute)
{
    // Converting first is fine for the byte-wise switch, because the bytes of a multi-byte UTF-8
    // character are 0x80 or above and match none of the ASCII cases.
    const std::string utf8 = zereviz::utility::UTF16to8(text);
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        // XML forbids the sequence "]]>" in element text, so the closing bracket is escaped too.
        case '>': out += "&gt;"; break;
        case '"': attribute ? out += "&quot;" : out += c; break;
        // Parsers turn raw CR into LF and, in attributes, tabs and line
        // breaks into spaces: references keep them.
        case '\r': out += "&#13;"; break;
        case '\n': attribute ? out += "&#10;" : out += c; break;
        case '\t': attribute ? out += "&#9;" : out += c; break;
        default: out += c;
        }
    }
}

void Attr(std::string& out, const char* name, std::u16string_view value)
{
    out += ' ';
    out += name;
    out += "=\"";
    AppendEscaped(out, value, true);
    out += '"';
}

// Writes the value without escaping, so it suits only text that cannot contain markup characters,
// such as numbers, class IDs and fixed words. Keys and class names are UTF-16 and therefore pick
// the escaping overload.
void Attr(std::string& out, const char* name, const std::string& ascii)
{
    out += ' ';
    out += name;
    out += "=\"";
    out += ascii;
    out += '"';
}

void Indent(std::string& out, int depth) { out.append(size_t(depth) * 2, ' '); }

void WriteClass(std::string& out, const Entry& e)
{
    // An entry for a null object gets no class attributes, and ReadClass takes their absence as an
    // empty object.
    if (!e.hasClass)
        return;
    Attr(out, "classID", "{" + e.classID.AsStdString() + "}");
    Attr(out, "className", e.className);
    Attr(out, "version", std::to_string(e.version));
}

void WriteNode(std::string& out, const Node& node, int depth);

void WriteEntry(std::string& out, const Entry& e, int depth)
{
    Indent(out, depth);
    switch (e.kind) {
    case Kind::Value:
        out += "<Value";
        Attr(out, "key", e.key);
        Attr(out, "type", std::to_string(e.type));
        if (IsXMLText(e.text)) {
            // No line break or indentation may go between the tags of a value, because the reader
            // keeps the element's text exactly as it comes.
            out += '>';
            AppendEscaped(out, e.text, false);
        } else {
            // Text XML cannot carry (control characters, lone surrogates)
            // is kept as its UTF-16 code units.
            Attr(out, "encoding", std::string("utf16-base64"));
            out += '>';
            Kvx::BinaryData units;
            for (char16_t c : e.text) {
                // The low byte goes first whatever the machine's byte order: the unit 0x0001
                // becomes the bytes 01 00. The loop in endElement puts them together in the same
                // order.
                units.push_back(uint8_t(c & 0xFF));
                units.push_back(uint8_t(c >> 8));
            }
            std::string b64;
            Kvx::EncodeBinaryDataToUTF8String(units, b64);
            out += b64;
        }
        out += "</Value>\n";
        return;
    case Kind::Data: {
        out += "<Data";
        Attr(out, "key", e.key);
        out += '>';
        std::string b64;
        Kvx::EncodeBinaryDataToUTF8String(Kvx::BinaryData(e.bytes), b64);
        out += b64;
        out += "</Data>\n";
        return;
    }
    case Kind::List:
        out += "<List";
        Attr(out, "key", e.key);
        // An empty list is still written, so reading can tell it from a missing key.
        if (e.items.empty()) {
            out += "/>\n";
            return;
        }
        out += ">\n";
        for (const Entry& item : e.items)
            WriteEntry(out, item, depth + 1);
        Indent(out, depth);
        out += "</List>\n";
        return;
    case Kind::Object:
    case Kind::Item:
    case Kind::Child: {
        const char* tag = e.kind == Kind::Object ? "Object" : e.kind == Kind::Item ? "Item" : "Node";
        out += '<';
        out += tag;
        Attr(out, "key", e.key);
        if (e.hasIndex)
            Attr(out, "index", std::to_string(e.index));
        WriteClass(out, e);
        // An object that wrote nothing also ends up here, but it carries its class attributes and
        // so differs from a null object.
        if (!e.node || e.node->entries.empty()) {
            out += "/>\n";
            return;
        }
        out += ">\n";
        WriteNode(out, *e.node, depth + 1);
        Indent(out, depth);
        out += "</";
        out += tag;
        out += ">\n";
        return;
    }
    }
}

void WriteNode(std::string& out, const Node& node, int depth)
{
    for (const Entry& e : node.entries)
        WriteEntry(out, e, depth);
}

} // namespace

std::string ToXML(const Node& root)
{
    // The reader insists on this root name and version value, so a change here needs the matching
    // change in startElement.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PropertyTree formatVersion=\"1\"";
    if (root.entries.empty())
        return out + "/>\n";
    out += ">\n";
    WriteNode(out, root, 1);
    out += "</PropertyTree>\n";
    return out;
}

// ---------------------------------------------------------------- reading

namespace {

// Counts open elements including the root: the 200th nested level is accepted and the 201st
// refused. Lists, items and child nodes count as well, unlike in the object depth limit of the
// writer.
constexpr size_t kMaxDepth = 200;

struct Refusal {
    QDR::Result result;
    std::string message;
};

// Builds the tree while the parser runs. An opening element adds an entry and pushes a frame, text
// gathers in the top frame, and the closing element pops the frame and stores the decoded text.
// Anything unexpected ends the parse through Refuse.
class Handler : public X::DefaultHandler {
public:
    Handler(Node& root, const std::set<QDR::CLSID>* allowed) : mRoot(root), mAllowed(allowed) {}

    void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                      const X::Attributes& attrs) override
    {
        const std::u16string_view name(qname);
        if (mStack.size() >= kMaxDepth)
            Refuse(kResultXMLNotPropertyTree, "nesting too deep");
        if (!mSeenRoot) {
            if (name != u"PropertyTree")
                Refuse(kResultXMLNotPropertyTree, "the root element is not PropertyTree");
            CheckAttributes(attrs, {u"formatVersion"});
            const XMLCh* v = attrs.getValue(u"formatVersion");
            if (!v || std::u16string_view(v) != u"1")
                Refuse(kResultXMLNotPropertyTree, "unknown format version");
            mSeenRoot = true;
            // The root element stands for the node passed in, so its children become that node's
            // entries and it gets no entry of its own.
            mStack.push_back({Frame::Container, &mRoot, nullptr, {}});
            return;
        }
        if (mStack.empty())
            Refuse(kResultXMLNotPropertyTree, "content after the root element");
        // This reference points into the stack and dies when a push reallocates it, so nothing
        // below uses it after pushing a frame.
        Frame& top = mStack.back();
        if (top.type == Frame::List) {
            if (name != u"Item")
                Refuse(kResultXMLNotPropertyTree, "a list holds only items");
            CheckAttributes(attrs, {u"key", u"index", u"classID", u"className", u"version"});
            Entry& item = top.entry->items.emplace_back();
            item.kind = Kind::Item;
            item.key = RequiredKey(attrs);
            item.hasIndex = true;
            item.index = Number(attrs, u"index", true);
            ReadClass(attrs, item);
            item.node = std::make_unique<Node>();
            mStack.push_back({Frame::Container, item.node.get(), nullptr, {}});
            return;
        }
        if (top.type != Frame::Container)
            Refuse(kResultXMLNotPropertyTree, "a value holds no elements");
        // The frames for values, data and lists keep a pointer to this entry. It stays valid
        // because siblings are added to the vector only after this element has closed. Containers
        // point to the heap node instead.
        Entry& e = top.node->entries.emplace_back();
        e.key = RequiredKey(attrs);
        if (name == u"Value") {
            CheckAttributes(attrs, {u"key", u"type", u"encoding"});
            e.kind = Kind::Value;
            const uint32_t type = Number(attrs, u"type", true);
            // The range is checked on the unsigned number, before the cast, so a huge value cannot
            // turn into a negative type.
            if (type < 1 || type > 15)
                Refuse(kResultXMLNotPropertyTree, "unknown value type");
            e.type = int32_t(type);
            const XMLCh* enc = attrs.getValue(u"encoding");
            if (enc && std::u16string_view(enc) != u"utf16-base64")
                Refuse(kResultXMLNotPropertyTree, "unknown value encoding");
            // A missing encoding attribute means plain text; the one accepted encoding selects the
            // frame type that endElement decodes.
            mStack.push_back({enc ? Frame::EncodedValue : Frame::Value, nullptr, &e, {}});
        } else if (name == u"Data") {
            CheckAttributes(attrs, {u"key"});
            e.kind = Kind::Data;
            mStack.push_back({Frame::Data, nullptr, &e, {}});
        } else if (name == u"Object" || name == u"Node") {
            CheckAttributes(
                attrs, name == u"Object"
                           ? std::initializer_list<std::u16string_view>{u"key", u"classID", u"className", u"version"}
                           : std::initializer_list<std::u16string_view>{u"key", u"index"});
            e.kind = name == u"Object" ? Kind::Object : Kind::Child;
            if (e.kind == Kind::Object) {
                // Object elements may not carry an index, and Node elements may not carry class
                // attributes; the attribute check above has already refused either.
                ReadClass(attrs, e);
            } else if (attrs.getValue(u"index")) {
                // Presence is tested before parsing, so a child with index 0 stays distinct from a
                // child without an index.
                e.hasIndex = true;
                e.index = Number(attrs, u"index", true);
            }
            e.node = std::make_unique<Node>();
            mStack.push_back({Frame::Container, e.node.get(), nullptr, {}});
        } else if (name == u"List") {
            CheckAttributes(attrs, {u"key"});
            e.kind = Kind::List;
            mStack.push_back({Frame::List, nullptr, &e, {}});
        } else {
            Refuse(kResultXMLNotPropertyTree, "unknown element");
        }
    }

    void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override
    {
        // The parser pairs opening and closing tags itself, so the top frame belongs to the
        // element that ends. Containers and lists need no further work, as their contents were
        // added directly.
        Frame f = std::move(mStack.back());
        mStack.pop_back();
        if (f.type == Frame::Value) {
            f.entry->text = std::move(f.text);
        } else if (f.type == Frame::EncodedValue || f.type == Frame::Data) {
            Kvx::BinaryData bytes;
            // Decoding waits for the closing tag because the parser may deliver one text in
            // several pieces, and a piece can end in the middle of a base64 group. A negative
            // return means the text did not decode.
            if (Kvx::DecodeBinaryDataFromUTF8String(zereviz::utility::UTF16to8(f.text), bytes) < 0)
                Refuse(kResultXMLNotPropertyTree, "bad base64 text");
            if (f.type == Frame::Data) {
                f.entry->bytes = std::move(bytes);
            } else {
                // Each code unit takes two bytes, so three bytes, for example, are refused. The
                // check also keeps the loop from reading past the end.
                if (bytes.size() % 2)
                    Refuse(kResultXMLNotPropertyTree, "bad encoded value");
                // The bytes 3D D8 become the unit 0xD83D. Lone surrogates are accepted here, since
                // carrying them is what this encoding is for.
                for (size_t i = 0; i < bytes.size(); i += 2)
                    f.entry->text += char16_t(bytes[i] | bytes[i + 1] << 8);
            }
        }
    }

    void characters(const XMLCh* const chars, const XMLSize_t length) override
    {
        if (mStack.empty())
            return;
        Frame& top = mStack.back();
        if (top.type == Frame::Value || top.type == Frame::EncodedValue || top.type == Frame::Data) {
            // Appends, because one value can arrive through several calls.
            top.text.append(chars, length);
            return;
        }
        // Whitespace between elements is the indentation ToXML writes and is dropped; other text
        // there is refused.
        for (XMLSize_t i = 0; i < length; ++i)
            if (chars[i] != u' ' && chars[i] != u'\n' && chars[i] != u'\r' && chars[i] != u'\t')
                Refuse(kResultXMLNotPropertyTree, "text outside a value");
    }

    // No DTD: it could declare entities that expand without bound or load
    // files from elsewhere.
    void startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const) override
    {
        Refuse(kResultXMLNotPropertyTree, "document type declarations are refused");
    }
    void startEntity(const XMLCh* const) override { Refuse(kResultXMLNotPropertyTree, "entities are refused"); }
    X::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override
    {
        Refuse(kResultXMLNotPropertyTree, "external entities are refused");
    }
    void fatalError(const X::SAXParseException& e) override
    {
        // Throws through Refuse, so parsing stops at the first error. Errors the parser regards as
        // recoverable take the same path.
        Refuse(kResultXMLMalformed, "not well-formed XML at line " + std::to_string(e.getLineNumber()));
    }
    void error(const X::SAXParseException& e) override { fatalError(e); }

    bool Complete() const { return mSeenRoot && mStack.empty(); }
    const Refusal& GetRefusal() const { return mRefusal; }

private:
    // An open element. Containers use the node pointer; lists, values and data use the entry
    // pointer, and the unused one is null. Text gathers only in the value, encoded value and data
    // types.
    struct Frame {
        enum Type { Container, List, Value, EncodedValue, Data } type;
        Node* node;
        Entry* entry;
        UTF16String text;
    };

    [[noreturn]] void Refuse(QDR::Result result, std::string message)
    {
        // The refusal must be stored before the throw: the exception carries only a fixed word,
        // and FromXML takes the result and message from here.
        mRefusal = {result, std::move(message)};
        throw X::SAXException(u"refused");
    }

    void CheckAttributes(const X::Attributes& attrs, std::initializer_list<std::u16string_view> known)
    {
        // Looks only for attributes that do not belong. Missing ones are noticed where they are
        // read, by RequiredKey or Number.
        for (XMLSize_t i = 0; i < attrs.getLength(); ++i) {
            const std::u16string_view n(attrs.getQName(i));
            bool ok = false;
            for (auto k : known)
                ok = ok || k == n;
            if (!ok)
                Refuse(kResultXMLNotPropertyTree, "unknown attribute");
        }
    }

    UTF16String RequiredKey(const X::Attributes& attrs)
    {
        const XMLCh* k = attrs.getValue(u"key");
        // Only a missing attribute is refused; an empty key is let through, as the writer does.
        if (!k)
            Refuse(kResultXMLNotPropertyTree, "an entry without a key");
        return UTF16String(k);
    }

    uint32_t Number(const X::Attributes& attrs, const char16_t* name, bool required)
    {
        const XMLCh* v = attrs.getValue(name);
        if (!v) {
            if (required)
                Refuse(kResultXMLNotPropertyTree, "a required number is missing");
            return 0;
        }
        uint32_t out = 0;
        if (!Kvx::ValueTraits<uint32_t>::FromText(v, out))
            Refuse(kResultXMLNotPropertyTree, "a number that does not parse");
        return out;
    }

    void ReadClass(const X::Attributes& attrs, Entry& e)
    {
        const XMLCh* id = attrs.getValue(u"classID");
        if (!id) {
            // A name or version without an ID cannot describe a class, so it is refused instead of
            // being read as an empty object.
            if (attrs.getValue(u"className") || attrs.getValue(u"version"))
                Refuse(kResultXMLNotPropertyTree, "a class name without a class ID");
            return; // an empty object
        }
        auto guid = zereviz::utility::Guid::Parse(std::u16string_view(id));
        if (!guid)
            Refuse(kResultXMLNotPropertyTree, "a class ID that does not parse");
        // A single class outside the set fails the whole document while it is still being parsed,
        // before any object is created. With a null set, any class ID that parses is accepted.
        if (mAllowed && !mAllowed->count(*guid))
            Refuse(kResultXMLClassNotAllowed, "class " + guid->AsStdString() + " is not allowed here");
        const XMLCh* name = attrs.getValue(u"className");
        e.hasClass = true;
        e.classID = *guid;
        // The class name may be missing and then stays empty, while the version is required.
        e.className = name ? UTF16String(name) : UTF16String();
        e.version = Number(attrs, u"version", true);
    }

    Node& mRoot;
    const std::set<QDR::CLSID>* mAllowed;
    bool mSeenRoot = false;
    std::vector<Frame> mStack;
    // The initial value serves when the parser throws a SAX exception of its own, without going
    // through Refuse.
    Refusal mRefusal{kResultXMLMalformed, "parse failed"};
};

} // namespace

ParseResult FromXML(const std::string& utf8, const std::set<QDR::CLSID>* allowed)
{
    // Xerces has to be initialized before the factory below is used.
    zereviz::xml::StartXMLParser();
    ParseResult out;
    auto root = std::make_unique<Node>();
    Handler handler(*root, allowed);
    std::unique_ptr<X::SAX2XMLReader> parser(X::XMLReaderFactory::createXMLReader());
    // Without namespace processing, elements and attributes are matched by their names as written,
    // which is why the handler compares qualified names.
    parser->setFeature(X::XMLUni::fgSAX2CoreNameSpaces, false);
    parser->setFeature(X::XMLUni::fgSAX2CoreValidation, false);
    parser->setFeature(X::XMLUni::fgXercesLoadExternalDTD, false);
    parser->setFeature(X::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    X::SecurityManager security;
    security.setEntityExpansionLimit(16);
    // The parser receives only a pointer, so the manager has to live until the parse is over.
    parser->setProperty(X::XMLUni::fgXercesSecurityManager, &security);
    parser->setContentHandler(&handler);
    parser->setErrorHandler(&handler);
    // The DTD and entity callbacks belong to the lexical handler interface; without this
    // registration they would not be called and those refusals would not happen.
    parser->setLexicalHandler(&handler);
    parser->setEntityResolver(&handler);
    // The source reads the caller's string in place, which works because the string outlives the
    // parse.
    X::MemBufInputSource source(reinterpret_cast<const XMLByte*>(utf8.data()), utf8.size(), "property-tree");
    try {
        parser->parse(source);
    } catch (const X::SAXException&) {
        out.result = handler.GetRefusal().result;
        out.message = handler.GetRefusal().message;
        // In XMLException cases, unlike this one, Handler has recorded nothing, so the next
        // handler supplies a general message.
        return out;
    } catch (const X::XMLException&) {
        out.result = kResultXMLMalformed;
        out.message = "XML error";
        return out;
    }
    if (!handler.Complete()) {
        out.result = kResultXMLMalformed;
        out.message = "the document ends early";
        return out;
    }
    // The tree is handed over only after a complete parse; on the earlier returns the half-built
    // tree is destroyed with the local pointer.
    out.root = std::move(root);
    return out;
}

} // namespace BE::doc
