/*
 * Keeps an ordered list of keyed, typed values, nested to form a tree, and converts it to and from
 * XML text and files. Lookups, writes and removals search one vector of entries linearly by key,
 * and a nested section is a list owned by its entry. Saving walks the tree into one string and
 * hands that to SafeSaveBytes. Loading parses the text, builds a separate tree from the DOM and
 * touches the caller's list once the whole input has been accepted, so malformed input leaves it
 * as it was. The position of a type in Value ties together the kind, the element name and the
 * comparison, so their orders must agree.
 */
#include "qelcore/PropList.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <system_error>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>

#include "qelcore/SafeSave.h"
#include "qelcore/Xml.h"

namespace zereviz::proplist {

using utility::UTF16to8;
using utility::UTF8to16;

using Value = std::variant<bool, int32_t, long, uint16_t, double, UTF16String, std::unique_ptr<PropList>>;

// Keys are compared byte for byte and need not be valid UTF-8. A Section value must own a list,
// since copying, comparing and writing dereference the pointer without a null check.
struct PropList::Entry {
    std::string key;
    Value value;
};

namespace {

// The variant index is cast unchanged, so the enumerators of ValueKind have to follow the order of
// the alternatives in Value. A string, for instance, is index 5 and a section index 6.
ValueKind KindOf(const Value& v) { return static_cast<ValueKind>(v.index()); }

// The unique_ptr alternative makes Value non-copyable, so each kind is copied by hand. Sections
// are copied in depth through the PropList copy constructor, and the two trees share nothing
// afterwards.
Value CopyValue(const Value& v)
{
    if (auto* section = std::get_if<std::unique_ptr<PropList>>(&v))
        return std::make_unique<PropList>(**section);
    switch (KindOf(v)) {
    case ValueKind::Bool: return std::get<bool>(v);
    case ValueKind::Int: return std::get<int32_t>(v);
    case ValueKind::Long: return std::get<long>(v);
    case ValueKind::UInt16: return std::get<uint16_t>(v);
    case ValueKind::Double: return std::get<double>(v);
    // Sections have returned above, which leaves the string. A kind added to Value without its own
    // case would end up here and make std::get throw.
    default: return std::get<UTF16String>(v);
    }
}

} // namespace

// These are defaulted here, after Entry is defined, because the vector of entries needs the
// complete type to destroy or move its elements.
PropList::PropList() = default;
PropList::~PropList() = default;
PropList::PropList(PropList&&) noexcept = default;
PropList& PropList::operator=(PropList&&) noexcept = default;

PropList::PropList(const PropList& other)
{
    mEntries.reserve(other.mEntries.size());
    for (const Entry& e : other.mEntries)
        mEntries.push_back(Entry{e.key, CopyValue(e.value)});
}

PropList& PropList::operator=(const PropList& other)
{
    if (this != &other) {
        // The copy is finished before any old entry is destroyed. An exception while copying
        // therefore leaves this list intact, and a list can be assigned from one of its own
        // sections.
        PropList copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Returns null for an absent key. The pointer refers into the vector, so adding or removing an
// entry can invalidate it.
PropList::Entry* PropList::Find(std::string_view key)
{
    for (Entry& e : mEntries)
        if (e.key == key)
            return &e;
    return nullptr;
}

// The cast is there to share one search loop; the other overload changes nothing in the list.
const PropList::Entry* PropList::Find(std::string_view key) const { return const_cast<PropList*>(this)->Find(key); }

// Finds the entry or appends one holding the default Value, which is the bool false, for the
// caller to overwrite. An existing entry keeps its position. The reference must be used before the
// list is changed again.
PropList::Entry& PropList::Slot(std::string_view key)
{
    if (Entry* e = Find(key))
        return *e;
    mEntries.push_back(Entry{std::string(key), Value()});
    return mEntries.back();
}

// Null means either that the key is absent or that it holds another kind. The section lives on the
// heap, so the pointer survives additions to this list, but not the removal or overwriting of its
// entry.
PropList* PropList::FindSubList(std::string_view key)
{
    Entry* e = Find(key);
    if (!e)
        return nullptr;
    auto* section = std::get_if<std::unique_ptr<PropList>>(&e->value);
    return section ? section->get() : nullptr;
}

const PropList* PropList::FindSubList(std::string_view key) const
{
    return const_cast<PropList*>(this)->FindSubList(key);
}

// Returns an existing section with its contents, creates an empty one for an absent key, and
// returns null when the key holds a plain value. A caller that wants a section regardless has to
// call Remove first, as ReadList and the merge do.
PropList* PropList::CreateSubList(std::string_view key)
{
    if (Entry* e = Find(key)) {
        auto* section = std::get_if<std::unique_ptr<PropList>>(&e->value);
        return section ? section->get() : nullptr;
    }
    Entry& e = Slot(key);
    e.value = std::make_unique<PropList>();
    return std::get<std::unique_ptr<PropList>>(e.value).get();
}

// Reading demands the exact stored type: an Int is not returned as a long, and on failure the
// caller's variable keeps its value, so a default can be set beforehand. Writing replaces whatever
// the key held, even a whole section, and keeps the entry's place.
#define QVT_PROPLIST_TYPED(T)                                     \
    bool PropList::GetValue(std::string_view key, T& value) const \
    {                                                             \
        const Entry* e = Find(key);                               \
        if (!e)                                                   \
            return false;                                         \
        const T* held = std::get_if<T>(&e->value);                \
        if (!held)                                                \
            return false;                                         \
        value = *held;                                            \
        return true;                                              \
    }                                                             \
    void PropList::SetValue(std::string_view key, T value) { Slot(key).value = std::move(value); }

QVT_PROPLIST_TYPED(bool)
QVT_PROPLIST_TYPED(int32_t)
QVT_PROPLIST_TYPED(long)
QVT_PROPLIST_TYPED(uint16_t)
QVT_PROPLIST_TYPED(double)
#undef QVT_PROPLIST_TYPED

bool PropList::GetValue(std::string_view key, UTF16String& value) const
{
    const Entry* e = Find(key);
    // An absent key and a value of another kind both give null, and both leave the caller's string
    // alone.
    const UTF16String* held = e ? std::get_if<UTF16String>(&e->value) : nullptr;
    if (!held)
        return false;
    value = *held;
    return true;
}

void PropList::SetValue(std::string_view key, const UTF16String& value) { Slot(key).value = value; }

bool PropList::Contains(std::string_view key) const { return Find(key) != nullptr; }

// Lets a caller pick the matching GetValue overload, as the merge does. The kind argument is not
// written when the key is absent.
bool PropList::GetKind(std::string_view key, ValueKind& kind) const
{
    const Entry* e = Find(key);
    if (!e)
        return false;
    kind = KindOf(e->value);
    return true;
}

// Later entries move up and keep their order. Setting the same key again afterwards appends it at
// the end.
bool PropList::Remove(std::string_view key)
{
    auto it = std::find_if(mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.key == key; });
    if (it == mEntries.end())
        return false;
    mEntries.erase(it);
    return true;
}

void PropList::RemoveAll() { mEntries.clear(); }
bool PropList::IsEmpty() const { return mEntries.empty(); }
size_t PropList::Count() const { return mEntries.size(); }

// Gives copies in list order, so the list may be changed while the result is being walked.
std::vector<std::string> PropList::Keys() const
{
    std::vector<std::string> keys;
    for (const Entry& e : mEntries)
        keys.push_back(e.key);
    return keys;
}

// Order counts: a=1, b=2 differs from b=2, a=1. So does the kind: an Int 1 is not equal to a Long
// 1.
bool operator==(const PropList& a, const PropList& b)
{
    if (a.mEntries.size() != b.mEntries.size())
        return false;
    for (size_t i = 0; i < a.mEntries.size(); ++i) {
        const auto& x = a.mEntries[i];
        const auto& y = b.mEntries[i];
        if (x.key != y.key || x.value.index() != y.value.index())
            return false;
        // Comparing the variants directly would compare the addresses of the sections, so their
        // contents are compared by recursion. The get on the other side cannot throw because the
        // indexes were found equal.
        if (auto* s = std::get_if<std::unique_ptr<PropList>>(&x.value)) {
            if (!(**s == *std::get<std::unique_ptr<PropList>>(y.value)))
                return false;
        } else if (auto* d = std::get_if<double>(&x.value)) {
            double e = std::get<double>(y.value);
            // Two NaNs count as equal here, so a list holding one can still equal its own copy.
            if (!(*d == e || (std::isnan(*d) && std::isnan(e))))
                return false;
        } else if (x.value != y.value) {
            return false;
        }
    }
    return true;
}

// ---- XML form ------------------------------------------------------------
//
// <PropList version="1">
//   <Section key="QVT"> <Bool key="a">true</Bool> ... </Section>
// </PropList>
// Text that XML 1.0 cannot carry (control characters, lone surrogates) is
// written as hexadecimal UTF-16 code units with encoding="utf16hex", keys
// that are not clean UTF-8 as hexadecimal bytes in keyhex, so every value
// reads back exactly as it was written.

namespace {

// Indexed by the variant index when writing. The order must match Value, and the spellings must
// match the names tested in ReadList.
constexpr const char* kElementNames[] = {"Bool", "Int", "Long", "UInt16", "Double", "String", "Section"};
// Bounds the recursion of ReadList. The root is depth 0, so 64 nested sections are accepted and
// the 65th is refused.
constexpr int kMaxDepth = 64;

// Decides between plain and hexadecimal output for strings and keys. Empty text passes.
bool XmlSafe(std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
        if (c == 0xFFFE || c == 0xFFFF)
            return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate is accepted only with a low one right after it. At the end of the
            // text the length test comes first and prevents a read past it.
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            // Steps over the low half, which the next pass would otherwise reject as a lone
            // surrogate.
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// Serves both element text and the quoted key attribute, which is why the double quote is replaced
// too. Working on single bytes is enough, as the bytes of multi-byte UTF-8 sequences are all 0x80
// or above and match no case.
void Escape(std::string& out, std::string_view utf8)
{
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // Escaped so that the parser's line-end and white-space rules keep them.
        case '\r': out += "&#13;"; break;
        case '\n': out += "&#10;"; break;
        case '\t': out += "&#9;"; break;
        default: out += c;
        }
    }
}

const char kHex[] = "0123456789ABCDEF";

std::string HexBytes(std::string_view bytes)
{
    std::string out;
    // The unsigned type matters: a negative char shifted right would give an index outside kHex.
    // Byte 0xC3 becomes C3.
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// Writes four digits per code unit, highest first, so a lone 0xD800 becomes D800. The fixed width
// lets ReadList split the text without separators.
std::string HexUnits(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text)
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(c >> shift) & 15];
    return out;
}

// Accepts both letter cases, although the writers here produce upper case. The result -1 marks any
// other character.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// std::to_chars ignores the locale and writes a double in the shortest form that parses back to
// the same value, so 0.1 is written as 0.1. The buffer has room for the longest result of the
// types used here.
template <class T>
std::string Number(T value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

struct PropListCodec {
    // Appends one element per entry in list order, indented by two spaces per level, and calls
    // itself for sections.
    static void Write(std::string& out, const PropList& list, int depth)
    {
        for (const PropList::Entry& e : list.mEntries) {
            out.append(static_cast<size_t>(depth) * 2, ' ');
            const char* name = kElementNames[e.value.index()];
            out += '<';
            out += name;
            // Malformed UTF-8 does not survive the trip through UTF-16: a lone byte FF returns as
            // the three bytes of U+FFFD, so the comparison fails and the key is written as hex FF.
            // A key with a control character survives the trip but fails XmlSafe.
            if (UTF16to8(UTF8to16(e.key)) == e.key && XmlSafe(UTF8to16(e.key))) {
                out += " key=\"";
                Escape(out, e.key);
            } else {
                out += " keyhex=\"" + HexBytes(e.key);
            }
            // Closes the attribute value opened by either branch above.
            out += '"';
            // The text is prepared before the start tag is closed, because a string's content
            // decides whether the tag needs an encoding attribute.
            std::string text;
            bool hex = false;
            switch (KindOf(e.value)) {
            case ValueKind::Bool: text = std::get<bool>(e.value) ? "true" : "false"; break;
            case ValueKind::Int: text = Number(std::get<int32_t>(e.value)); break;
            case ValueKind::Long: text = Number(std::get<long>(e.value)); break;
            case ValueKind::UInt16: text = Number(std::get<uint16_t>(e.value)); break;
            case ValueKind::Double: text = Number(std::get<double>(e.value)); break;
            case ValueKind::String: {
                const UTF16String& s = std::get<UTF16String>(e.value);
                if (XmlSafe(s)) {
                    Escape(text, UTF16to8(s));
                } else {
                    hex = true;
                    text = HexUnits(s);
                }
                break;
            }
            case ValueKind::Section: {
                const PropList& sub = *std::get<std::unique_ptr<PropList>>(e.value);
                // An empty section is still written, since ReadList turns the childless element
                // back into an empty section.
                if (sub.IsEmpty()) {
                    out += "/>\n";
                } else {
                    out += ">\n";
                    Write(out, sub, depth + 1);
                    out.append(static_cast<size_t>(depth) * 2, ' ');
                    out += "</Section>\n";
                }
                // The section has written its own closing tag, so the common ending for plain
                // values must be skipped.
                continue;
            }
            }
            if (hex)
                out += " encoding=\"utf16hex\"";
            out += '>' + text + "</" + name + ">\n";
        }
    }
};

namespace {

// The casts between XMLCh and char16_t rely on both being 16-bit code units. Null gives an empty
// string.
std::string ToUTF8(const XMLCh* text)
{
    if (!text)
        return std::string();
    return UTF16to8(std::u16string_view(reinterpret_cast<const char16_t*>(text)));
}

UTF16String ToUTF16(const XMLCh* text)
{
    return text ? UTF16String(reinterpret_cast<const char16_t*>(text)) : UTF16String();
}

UTF16String Attribute(const xercesc::DOMElement* element, const char16_t* name)
{
    return ToUTF16(element->getAttribute(reinterpret_cast<const XMLCh*>(name)));
}

// getAttribute returns an empty string for a missing attribute, so this test is what tells a
// missing key from an empty one.
bool HasAttribute(const xercesc::DOMElement* element, const char16_t* name)
{
    return element->hasAttribute(reinterpret_cast<const XMLCh*>(name));
}

// Keeps the first error; the parser stops there. Nothing is thrown through
// the parser's own code.
class FirstErrorHandler : public xercesc::ErrorHandler {
public:
    // Warnings do not make the document fail.
    void warning(const xercesc::SAXParseException&) override {}
    void error(const xercesc::SAXParseException& e) override { Keep(e); }
    void fatalError(const xercesc::SAXParseException& e) override { Keep(e); }
    void resetErrors() override { mError.clear(); }
    const std::string& Error() const { return mError; }

private:
    void Keep(const xercesc::SAXParseException& e)
    {
        // Later errors are often consequences of the first, so they do not overwrite it.
        if (mError.empty())
            mError = "malformed XML at line " + std::to_string(e.getLineNumber()) + ", column " +
                     std::to_string(e.getColumnNumber()) + ": " + ToUTF8(e.getMessage());
    }
    std::string mError;
};

// Callers carry on after an if without a return and depend on this never coming back. LoadPropList
// catches the exception to add the file name.
[[noreturn]] void Bad(const std::string& what) { throw PropListFormatError(what); }

// getTextContent joins the text of all descendants. Without the check, an Int holding 1 followed
// by a nested element holding 2 would read as 12.
std::string ElementText(const xercesc::DOMElement* element)
{
    for (const xercesc::DOMNode* child = element->getFirstChild(); child; child = child->getNextSibling())
        if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE)
            Bad("value element <" + ToUTF8(element->getTagName()) + "> holds an element");
    return ToUTF8(element->getTextContent());
}

template <class T>
T ParseNumber(const std::string& text, const std::string& key)
{
    T value{};
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12x" stops early, " 12" fails on the blank, and 70000 is
    // out of range for a UInt16. Each of these throws instead of yielding a partial value.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || text.empty())
        Bad("value of \"" + key + "\" is not a valid number: \"" + text + "\"");
    return value;
}

// Returns the raw key bytes and reverses the choice made in Write. The key attribute wins if both
// are present, and an empty one is a valid empty key.
std::string DecodeKey(const xercesc::DOMElement* element)
{
    if (HasAttribute(element, u"key"))
        return ToUTF8(element->getAttribute(reinterpret_cast<const XMLCh*>(u"key")));
    if (!HasAttribute(element, u"keyhex"))
        Bad("element <" + ToUTF8(element->getTagName()) + "> has no key");
    std::string hex = UTF16to8(Attribute(element, u"keyhex"));
    // Two digits make one byte, so C3A9 gives the bytes C3 and A9. An odd length would make the
    // loop read past the last digit.
    if (hex.size() % 2 != 0)
        Bad("bad keyhex \"" + hex + "\"");
    std::string key;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            Bad("bad keyhex \"" + hex + "\"");
        key += static_cast<char>(hi * 16 + lo);
    }
    return key;
}

// Adds the children of one element to the list and recurses for sections. It throws at the first
// bad element, possibly with the list half filled, so callers pass a list they can discard.
void ReadList(const xercesc::DOMElement* parent, PropList& list, int depth)
{
    if (depth > kMaxDepth)
        Bad("sections nested deeper than " + std::to_string(kMaxDepth));
    for (const xercesc::DOMNode* node = parent->getFirstChild(); node; node = node->getNextSibling()) {
        // Skips the line breaks and indentation between elements, as well as comments.
        if (node->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
            continue;
        auto* element = static_cast<const xercesc::DOMElement*>(node);
        std::string name = ToUTF8(element->getTagName());
        std::string key = DecodeKey(element);
        if (name == "Section") {
            PropList sub;
            ReadList(element, sub, depth + 1);
            // CreateSubList would return null if an earlier element had stored a plain value under
            // this key. Removing it first means that the last of several elements with one key
            // wins.
            list.Remove(key);
            *list.CreateSubList(key) = std::move(sub);
            continue;
        }
        std::string text = ElementText(element);
        if (name == "Bool") {
            // The spelling is exact: "True", "1" or surrounding blanks are refused.
            if (text != "true" && text != "false")
                Bad("value of \"" + key + "\" is not true or false: \"" + text + "\"");
            list.SetValue(key, text == "true");
        } else if (name == "Int") {
            list.SetValue(key, ParseNumber<int32_t>(text, key));
        } else if (name == "Long") {
            list.SetValue(key, ParseNumber<long>(text, key));
        } else if (name == "UInt16") {
            list.SetValue(key, ParseNumber<uint16_t>(text, key));
        } else if (name == "Double") {
            list.SetValue(key, ParseNumber<double>(text, key));
        } else if (name == "String") {
            if (Attribute(element, u"encoding") == u"utf16hex") {
                // Each code unit takes four digits, and this check keeps the inner loop within the
                // text.
                if (text.size() % 4 != 0)
                    Bad("bad utf16hex text of \"" + key + "\"");
                UTF16String value;
                for (size_t i = 0; i < text.size(); i += 4) {
                    int unit = 0;
                    for (size_t j = 0; j < 4; ++j) {
                        int d = HexDigit(text[i + j]);
                        if (d < 0)
                            Bad("bad utf16hex text of \"" + key + "\"");
                        // For D83D the value grows from 13 through 216 and 3459 to 55357, which is
                        // 0xD83D. Units are appended without pairing checks, so lone surrogates
                        // come back as they were stored.
                        unit = unit * 16 + d;
                    }
                    value += static_cast<char16_t>(unit);
                }
                list.SetValue(key, value);
            } else {
                // Taken straight from the parser's UTF-16. The ElementText call above has already
                // refused nested elements for this case as well.
                list.SetValue(key, ToUTF16(element->getTextContent()));
            }
        } else {
            Bad("unknown element <" + name + ">");
        }
    }
}

} // namespace

namespace utils {

// Entries start at depth 1 because the root element takes the first level of indentation.
std::string PropListToXML(const PropList& list)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PropList version=\"1\">\n";
    PropListCodec::Write(out, list, 1);
    out += "</PropList>\n";
    return out;
}

// Throws PropListFormatError for malformed XML and for well-formed XML that does not describe a
// list. Existing contents are replaced, not merged.
void PropListFromXML(std::string_view xml, PropList& list)
{
    // Xerces objects can be built only once the library is initialised, so this stays ahead of the
    // parser.
    zereviz::xml::StartXMLParser();
    xercesc::XercesDOMParser parser;
    parser.setValidationScheme(xercesc::XercesDOMParser::Val_Never);
    parser.setDoNamespaces(false);
    parser.setDoSchema(false);
    parser.setLoadExternalDTD(false);
    // Keeps the parser from opening external entities by itself, so parsing a list does not read
    // other files or addresses.
    parser.setDisableDefaultEntityResolution(true);
    // Entity content then appears as ordinary child nodes, which ReadList needs because it looks
    // at direct children only.
    parser.setCreateEntityReferenceNodes(false);
    // A file is outside input: bound entity expansion.
    xercesc::SecurityManager security;
    security.setEntityExpansionLimit(1000);
    // The parser stores just the pointer, as it does for the error handler below, so both objects
    // must live until parsing is done.
    parser.setSecurityManager(&security);
    FirstErrorHandler errors;
    parser.setErrorHandler(&errors);
    parser.setExitOnFirstFatalError(true);
    // The source reads the caller's bytes in place without copying them. The last argument is a
    // label used as the document's identifier.
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(), "proplist");
    try {
        parser.parse(source);
    } catch (const xercesc::XMLException& e) {
        Bad("malformed XML: " + ToUTF8(e.getMessage()));
    } catch (const xercesc::DOMException& e) {
        Bad("malformed XML: " + ToUTF8(e.getMessage()));
    }
    // The handler records errors without throwing, so parse can return normally after a failure.
    // This check must come before the document is used.
    if (!errors.Error().empty() || parser.getErrorCount() != 0)
        Bad(errors.Error().empty() ? std::string("malformed XML") : errors.Error());
    // The parser owns the document, so everything needed is copied out of it before the parser
    // goes out of scope.
    const xercesc::DOMDocument* document = parser.getDocument();
    const xercesc::DOMElement* root = document ? document->getDocumentElement() : nullptr;
    if (!root)
        Bad("no root element");
    if (ToUTF8(root->getTagName()) != "PropList")
        Bad("root element is <" + ToUTF8(root->getTagName()) + ">, not <PropList>");
    // Reading into a separate list means that a bad element halfway through leaves the caller's
    // list unchanged.
    PropList read;
    ReadList(root, read, 0);
    list = std::move(read);
}

// Without merge the file replaces the list; with it, keys that the file lacks are kept. Parsing is
// complete before either starts. Errors from reading the file pass through as they are, since only
// format errors are caught and given the path.
void LoadPropList(const filesupport::File& file, PropList& list, bool merge)
{
    std::string bytes = filesupport::ReadAllBytes(file);
    PropList read;
    try {
        PropListFromXML(bytes, read);
    } catch (const PropListFormatError& e) {
        throw PropListFormatError("Property list '" + UTF16to8(file.FullPath()) + "': " + e.what());
    }
    if (!merge) {
        list = std::move(read);
        return;
    }
    // Merging walks the read tree and writes each value over the list.
    struct Merger {
        static void Into(PropList& to, const PropList& from)
        {
            // Sections merge key by key and other values replace. A list with a=1 and a section s
            // of x=1, y=2, merged with s of y=3 and b=4, becomes a=1, s of x=1, y=3, and b=4.
            for (const std::string& key : from.Keys()) {
                ValueKind kind{};
                from.GetKind(key, kind);
                if (kind == ValueKind::Section) {
                    PropList* sub = to.CreateSubList(key);
                    if (!sub) {
                        // The key held a plain value, which gives way to the section. With the key
                        // gone, the second CreateSubList cannot return null.
                        to.Remove(key);
                        sub = to.CreateSubList(key);
                    }
                    Into(*sub, *from.FindSubList(key));
                    continue;
                }
                // Removing first makes the value reappear at the end of the list, while a merged
                // section keeps its place. This shows in Keys and in comparisons, which depend on
                // order.
                to.Remove(key);
                switch (kind) {
                case ValueKind::Bool: {
                    bool v{};
                    from.GetValue(key, v);
                    to.SetValue(key, v);
                    break;
                }
                case ValueKind::Int: {
                    int32_t v{};
                    from.GetValue(key, v);
                    to.SetValue(key, v);
                    break;
                }
                case ValueKind::Long: {
                    long v{};
                    from.GetValue(key, v);
                    to.SetValue(key, v);
                    break;
                }
                case ValueKind::UInt16: {
                    uint16_t v{};
                    from.GetValue(key, v);
                    to.SetValue(key, v);
                    break;
                }
                case ValueKind::Double: {
                    double v{};
                    from.GetValue(key, v);
                    to.SetValue(key, v);
                    break;
                }
                case ValueKind::String: {
                    UTF16String v;
                    from.GetValue(key, v);
                    to.SetValue(key, v);
                    break;
                }
                // Handled before the switch and listed so that it names each kind.
                case ValueKind::Section: break;
                }
            }
        }
    };
    Merger::Into(list, read);
}

void LoadPropList(const UTF16String& path, PropList& list, bool merge)
{
    LoadPropList(filesupport::File(path), list, merge);
}

void SavePropList(const filesupport::File& file, const PropList& list)
{
    // The XML text is complete before SafeSaveBytes starts. It writes a temporary file and renames
    // it over the target, so an error before the rename leaves the old file in place.
    filesupport::SafeSaveBytes(file.FullPath(), PropListToXML(list));
}

void SavePropList(const UTF16String& path, const PropList& list) { SavePropList(filesupport::File(path), list); }

} // namespace utils
} // namespace zereviz::proplist
