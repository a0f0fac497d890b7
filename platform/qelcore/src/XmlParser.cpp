/*
 * Loads a whole XML file into memory, within a size limit, and runs a Xerces-C SAX2 parse over it,
 * passing the events to the caller's handler as UTF-16 strings. A failed read ends with its own
 * result code before the parser is started. During the parse, Relay throws on errors and Parse
 * turns the exception into kParseNotWellFormed. The handler may have had events by then, so what
 * it gathered is complete only on kParseOK.
 */
#include "qelcore/XmlParser.h"

#include <string>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "qelcore/FileSupport.h"
#include "qelcore/Xml.h"

namespace zereviz::xml {

namespace {

// The Text functions reinterpret Xerces characters as char16_t, which needs equal sizes.
static_assert(sizeof(XMLCh) == sizeof(char16_t), "Xerces-C must use 16-bit characters");

UTF16String Text(const XMLCh* chars, XMLSize_t length)
{
    return UTF16String(reinterpret_cast<const char16_t*>(chars), length);
}
UTF16String Text(const XMLCh* chars)
{
    return chars ? UTF16String(reinterpret_cast<const char16_t*>(chars)) : UTF16String();
}

// Passes the reader's events on and turns every problem into an exception
// that ends the parse.
class Relay : public xercesc::DefaultHandler {
public:
    explicit Relay(XMLParseHandler& handler) : mHandler(handler) {}

    void startDocument() override { mHandler.StartDocument(); }
    void endDocument() override { mHandler.EndDocument(); }
    // Attributes are not passed on. The qualified name is used, prefix included, as Parse turns
    // namespace processing off.
    void startElement(const XMLCh*, const XMLCh*, const XMLCh* qname, const xercesc::Attributes&) override
    {
        mHandler.StartElement(Text(qname));
    }
    void endElement(const XMLCh*, const XMLCh*, const XMLCh* qname) override { mHandler.EndElement(Text(qname)); }
    // SAX may deliver one run of text in several pieces, so a handler has to join them.
    void characters(const XMLCh* chars, const XMLSize_t length) override { mHandler.Characters(Text(chars, length)); }

    // External entities are never opened: asking for one ends the parse.
    xercesc::InputSource* resolveEntity(const XMLCh*, const XMLCh*) override
    {
        throw xercesc::SAXException("external entities are not read");
    }

    void warning(const xercesc::SAXParseException&) override {}
    // DefaultHandler ignores errors that are not fatal; without this the parse would carry on past
    // them.
    void error(const xercesc::SAXParseException& e) override { throw e; }
    void fatalError(const xercesc::SAXParseException& e) override { throw e; }

private:
    XMLParseHandler& mHandler;
};

// Sets result only on failure. The size is checked before the buffer grows, so an oversized file
// costs no memory.
bool ReadWhole(const UTF16String& path, std::string& bytes, int32_t& result)
{
    try {
        filesupport::File file(path);
        if (!file.Exists()) {
            result = kParseFileNotFound;
            return false;
        }
        filesupport::IPlatformByteStream in(file);
        const uint64_t length = in.Length();
        if (length > kMaxXMLFileSize) {
            result = kParseTooLarge;
            return false;
        }
        bytes.resize(size_t(length));
        // Trims the buffer to what was really read: if 500 bytes were announced and 480 came, 480
        // are parsed.
        bytes.resize(in.ReadBlock(bytes.data(), bytes.size()));
        return true;
    } catch (const filesupport::file_exception&) {
        result = kParseFileNotFound;
        return false;
    }
}

} // namespace

int32_t XMLParser::Parse(const UTF16String& path)
{
    std::string bytes;
    int32_t result = kParseOK;
    if (!ReadWhole(path, bytes, result))
        return result;

    // Xerces must be initialised before the factory is used.
    StartXMLParser();
    std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, false);
    reader->setFeature(xercesc::XMLUni::fgXercesSchema, false);
    reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    // A file is outside input: bound entity expansion.
    xercesc::SecurityManager security;
    security.setEntityExpansionLimit(1000);
    // The reader keeps plain pointers to this and to the relay, so both must live until the parse
    // is over.
    reader->setProperty(xercesc::XMLUni::fgXercesSecurityManager, &security);
    Relay relay(mHandler);
    reader->setContentHandler(&relay);
    reader->setErrorHandler(&relay);
    reader->setEntityResolver(&relay);

    // The source refers to the bytes without copying them.
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), "xml");
    try {
        reader->parse(source);
    } catch (const xercesc::SAXException&) {
        return kParseNotWellFormed;
    } catch (const xercesc::XMLException&) {
        return kParseNotWellFormed;
    } catch (const xercesc::OutOfMemoryException&) {
        return kParseNotWellFormed;
    }
    return kParseOK;
}

} // namespace zereviz::xml
