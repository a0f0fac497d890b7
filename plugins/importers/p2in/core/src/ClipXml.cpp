/*
 * Loads a clip's XML into a Xerces DOM tree and offers small helpers to find, read and change
 * elements by name. LoadClipXml reads the whole file into memory, then parses it with the parser
 * and guards kept in the ClipXmlParser it is given. The document belongs to that parser, so it and
 * its elements are valid only until the next load through the same holder or the holder's end. The
 * helpers accept a null element, so lookups can be chained without checks between them.
 */
#include "P2In/ClipXml.h"

#include <mutex>
#include <sstream>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>

#include "QDR/File.h"

namespace P2In {

namespace X = xercesc;

namespace {
// 16777216 bytes; the limit also keeps the size within the 32-bit count passed to Read.
constexpr uint64_t kLargestClipXml = 16u << 20;

const XMLCh* W(const char16_t* text) { return reinterpret_cast<const XMLCh*>(text); }

std::u16string U(const XMLCh* text)
{
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

// Card files decide nothing about what else is read: every external entity
// and DTD resolves to nothing.
class RefuseEverything : public X::EntityResolver {
public:
    X::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override
    {
        static const XMLByte nothing[] = {0};
        // The parser deletes the returned source, but the false flag leaves the buffer alone,
        // which is why the buffer is static.
        return new X::MemBufInputSource(nothing, 0, "refused", false);
    }
};
// A document that is not well formed gives no document (the parser stops
// at the first fatal error); validity errors are not the importer's concern.
class NoteFatal : public X::ErrorHandler {
public:
    void warning(const X::SAXParseException&) override {}
    void error(const X::SAXParseException&) override {}
    // Nothing is thrown here, so this flag is how LoadClipXml learns that a parse which returned
    // normally had failed.
    void fatalError(const X::SAXParseException&) override { fatal = true; }
    void resetErrors() override { fatal = false; }
    bool fatal = false;
};
} // namespace

void InitializeXml()
{
    static std::once_flag once;
    // Xerces must be initialized before any of its objects is made. If Initialize throws, the once
    // flag stays unset and the next call tries again.
    std::call_once(once, [] { X::XMLPlatformUtils::Initialize(); });
}

// The parser keeps plain pointers to these objects and does not own them, so they must outlive it.
struct ClipXmlParser::Guards {
    RefuseEverything resolver;
    NoteFatal errors;
    X::SecurityManager security;
};

ClipXmlParser::ClipXmlParser()
{
    InitializeXml();
    mGuards.reset(new Guards);
    // Bounds how far nested entities can grow a small file, which the size limit alone would not
    // do.
    mGuards->security.setEntityExpansionLimit(1000);
    mParser.reset(new X::XercesDOMParser);
}

// The parser goes first, while the guards it points to still exist.
ClipXmlParser::~ClipXmlParser() { mParser.reset(); }

DOMDocument* LoadClipXml(ClipXmlParser& holder, const std::u16string& path)
{
    XercesDOMParser& parser = holder.parser();
    parser.setValidationScheme(X::XercesDOMParser::Val_Auto);
    // Without namespace processing, element names are compared exactly as written, with any prefix
    // included.
    parser.setDoNamespaces(false);
    parser.setDoSchema(false);
    parser.setValidationSchemaFullChecking(false);
    parser.setLoadExternalDTD(false);
    parser.setDisableDefaultEntityResolution(true);
    parser.setEntityResolver(&holder.mGuards->resolver);
    parser.setSecurityManager(&holder.mGuards->security);
    parser.setErrorHandler(&holder.mGuards->errors);

    QDR::File file;
    uint64_t size = 0;
    if (file.Open(path, QDR::File::kAccessRead) < 0 || file.SizeOnDisk(size) < 0 || size > kLargestClipXml)
        return nullptr;
    // The extra byte keeps data() usable for an empty file, which then fails in the parser as not
    // well formed.
    std::vector<uint8_t> bytes(size_t(size) + 1, 0);
    uint32_t got = 0;
    // A short read counts as a failure, so a partly read file is never parsed.
    if (size && (file.Read(bytes.data(), uint32_t(size), &got) < 0 || got != size))
        return nullptr;
    try {
        X::MemBufInputSource source(bytes.data(), size, "clip", false);
        // Frees the documents of earlier loads; pointers into them are dead from here on.
        parser.resetDocumentPool();
        // The guards live as long as the holder, so a failure noted by an earlier load must be
        // cleared.
        holder.mGuards->errors.fatal = false;
        parser.parse(source);
        return holder.mGuards->errors.fatal ? nullptr : parser.getDocument();
    } catch (...) {
        return nullptr;
    }
}

// Looks at direct children only and returns the first match; the comparison is case-sensitive.
DOMElement* FindChildElement(const DOMElement* element, const char16_t* name)
{
    if (!element)
        return nullptr;
    for (X::DOMNode* n = element->getFirstChild(); n; n = n->getNextSibling())
        if (n->getNodeType() == X::DOMNode::ELEMENT_NODE && X::XMLString::equals(n->getNodeName(), W(name)))
            return static_cast<DOMElement*>(n);
    return nullptr;
}

DOMElement* FindNextSiblingElement(const DOMElement* element, const char16_t* name)
{
    if (!element)
        return nullptr;
    for (X::DOMNode* n = element->getNextSibling(); n; n = n->getNextSibling())
        if (n->getNodeType() == X::DOMNode::ELEMENT_NODE && X::XMLString::equals(n->getNodeName(), W(name)))
            return static_cast<DOMElement*>(n);
    return nullptr;
}

std::u16string ReadChildText(const DOMElement* element, const char16_t* name)
{
    DOMElement* child = FindChildElement(element, name);
    if (!child || !child->getFirstChild())
        return {};
    // Only the first child node is read, so text that follows a comment or a nested element is not
    // included. A first node without a value gives an empty string.
    return U(child->getFirstChild()->getNodeValue());
}

namespace {
// A missing or empty child leaves the value as the caller set it, so defaults survive. Text that
// is present but does not parse, or is out of range, sets it to 0. Parsing stops at the first
// unfit character: "12x" gives 12.
template <typename T>
void ReadNumber(const DOMElement* element, const char16_t* name, T& value)
{
    DOMElement* child = FindChildElement(element, name);
    if (!child || !child->getFirstChild())
        return;
    std::u16string text = U(child->getFirstChild()->getNodeValue());
    std::string narrow;
    for (char16_t c : text)
        narrow += c < 128 ? char(c) : '?';
    std::istringstream in(narrow);
    T v{};
    value = (in >> v) ? v : T(0);
}
} // namespace

void ReadChildUInt(const DOMElement* element, const char16_t* name, uint32_t& value)
{
    ReadNumber(element, name, value);
}

void ReadChildInt64(const DOMElement* element, const char16_t* name, int64_t& value)
{
    ReadNumber(element, name, value);
}

void SetChildText(DOMElement* element, const char16_t* name, const std::u16string& text)
{
    if (!element)
        return;
    if (DOMElement* child = FindChildElement(element, name)) {
        if (child->getFirstChild())
            child->getFirstChild()->setNodeValue(W(text.c_str()));
        return;
    }
    AppendChildWithText(element, name, text);
}

// Adds a new element even if one of that name exists; SetChildText is the one that looks first.
// The new nodes belong to the element's document.
void AppendChildWithText(DOMElement* element, const char16_t* name, const std::u16string& text)
{
    if (!element)
        return;
    DOMDocument* doc = element->getOwnerDocument();
    DOMElement* child = doc->createElement(W(name));
    child->appendChild(doc->createTextNode(W(text.c_str())));
    element->appendChild(child);
}

// Goes down one level per name: "Relation/Connection" finds Relation below the element, then
// Connection below that. An empty name matches nothing, so an empty path or a trailing slash gives
// null.
DOMElement* FindPath(const DOMElement* element, const std::u16string& path)
{
    const DOMElement* at = element;
    size_t start = 0;
    while (at && start <= path.size()) {
        size_t slash = path.find(u'/', start);
        std::u16string name = path.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start);
        at = FindChildElement(at, name.c_str());
        if (slash == std::u16string::npos)
            break;
        start = slash + 1;
    }
    return const_cast<DOMElement*>(at);
}

} // namespace P2In
