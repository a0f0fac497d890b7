// The core library's XML parser: reads a file and reports its document to
// a parse handler as it goes (element starts and ends with their names,
// character data in document order). Names and text are UTF-16.
//
// A file is outside input: no DTD is loaded, no external entity is opened
// (a document that needs one does not parse) and entity expansion is
// bounded, as for property lists.
#pragma once

#include <cstdint>
#include <memory>

#include "qelcore/String.h"

namespace zereviz::xml {

class XMLParseHandler {
public:
    virtual ~XMLParseHandler() = default;
    virtual void StartDocument() {}
    virtual void StartElement(const UTF16String& name) = 0;
    virtual void EndElement(const UTF16String& name) = 0;
    virtual void Characters(const UTF16String& text) = 0;
    virtual void EndDocument() = 0;
};

// Parse results.
inline constexpr int32_t kParseOK = 0;
inline constexpr int32_t kParseFileNotFound = 1;
inline constexpr int32_t kParseNotWellFormed = 2;
inline constexpr int32_t kParseTooLarge = 3;

// Files above this size are not read.
inline constexpr uint64_t kMaxXMLFileSize = 64ull << 20;

class XMLParser {
public:
    explicit XMLParser(XMLParseHandler& handler) : mHandler(handler) {}
    // 0, or a non-zero kParse... result: a missing or unreadable file, a
    // file that is too large, a document that is not well-formed XML.
    // Callbacks made before an error was found are not taken back.
    int32_t Parse(const UTF16String& path);

private:
    XMLParseHandler& mHandler;
};

inline std::unique_ptr<XMLParser> CreateXMLParser(XMLParseHandler& handler)
{
    return std::make_unique<XMLParser>(handler);
}

} // namespace zereviz::xml
