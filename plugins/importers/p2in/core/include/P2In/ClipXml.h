// Clip XML documents: loading with a parser that fetches nothing from
// outside the document, and the small DOM operations the importer uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

namespace P2In {

using xercesc::DOMDocument;
using xercesc::DOMElement;
using xercesc::XercesDOMParser;

// Starts the XML library once per process.
void InitializeXml();

class ClipXmlParser;
DOMDocument* LoadClipXml(ClipXmlParser& parser, const std::u16string& path);

// A parser owned with its entity resolver and security manager.
class ClipXmlParser {
public:
    ClipXmlParser();
    ~ClipXmlParser();
    ClipXmlParser(const ClipXmlParser&) = delete;
    ClipXmlParser& operator=(const ClipXmlParser&) = delete;
    XercesDOMParser& parser() { return *mParser; }

private:
    friend DOMDocument* LoadClipXml(ClipXmlParser& parser, const std::u16string& path);
    struct Guards;
    std::unique_ptr<Guards> mGuards;
    std::unique_ptr<XercesDOMParser> mParser;
};

// Parses the file (validation scheme auto, no namespaces, no schema, no full
// schema checking, no external DTD, every external entity refused, entity
// expansion bounded); null when it cannot be read or does not parse. The
// document belongs to the parser.
DOMDocument* LoadClipXml(ClipXmlParser& parser, const std::u16string& path);

DOMElement* FindChildElement(const DOMElement* element, const char16_t* name);
DOMElement* FindNextSiblingElement(const DOMElement* element, const char16_t* name);
// The text of the child's first child node; empty when either is missing.
std::u16string ReadChildText(const DOMElement* element, const char16_t* name);
// The child's text as a number; `value` unchanged when the element or text
// is missing, 0 when the text is not a number.
void ReadChildUInt(const DOMElement* element, const char16_t* name, uint32_t& value);
void ReadChildInt64(const DOMElement* element, const char16_t* name, int64_t& value);
// A child element's first child node gets the text (nothing when it has
// none); a missing child is made with a text node and appended.
void SetChildText(DOMElement* element, const char16_t* name, const std::u16string& text);
void AppendChildWithText(DOMElement* element, const char16_t* name, const std::u16string& text);
// The element at a path of child names below `element` ("a/b/c"); null when
// any is missing.
DOMElement* FindPath(const DOMElement* element, const std::u16string& path);

} // namespace P2In
