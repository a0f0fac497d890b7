// The XML parser the tests hand to packages: Xerces-C's SAX2 reader
// delivering the properties handler's events (names and attributes as
// UTF-8, element names as written).
#pragma once

#include <iterator>
#include <string>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>

#include "pkg/PkgInterfaces.h"

namespace pkgtest {

// Works in two steps: Parse only collects the text, and Finish runs the reader over it and passes
// events to the handler set before. Results are 0 for success and -1 for failure, and a nonzero
// answer from the handler ends the delivery of events.
class XercesPkgParser : public pkg::IXMLParser {
public:
    XercesPkgParser()
    {
        // A static local runs its initialiser once per process, however many parsers are made, and
        // Xerces must be initialised before a reader is created.
        static bool initialized = [] {
            xercesc::XMLPlatformUtils::Initialize();
            return true;
        }();
        (void)initialized;
    }
    void SetEventHandler(pkg::IXMLParser_EventHandler* handler) override { mHandler = handler; }
    int32_t Parse(std::istream& input) override
    {
        // assign replaces the text of an earlier run, so one parser can serve several packages in
        // turn. Malformed XML is not noticed here but in Finish.
        mText.assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
        return 0;
    }
    // Parses what Parse collected; a malformed text stops with -1.
    int32_t Finish() override
    {
        if (!mHandler)
            return -1;
        std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
        // With namespaces off, elements are matched by their name as written, and the handler gets
        // that qname.
        reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, false);
        reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
        reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
        Forwarder forwarder(*mHandler);
        reader->setContentHandler(&forwarder);
        reader->setErrorHandler(&forwarder);
        // The source points into mText without copying it, so the text must not change until parse
        // returns. The last argument is only a name for the input, not a file to open.
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(mText.data()), mText.size(),
                                          "pkgproperties");
        try {
            reader->parse(source);
        } catch (const xercesc::SAXException&) {
            // Xerces has two unrelated exception families, so both need a handler to keep them
            // from leaving Finish.
            return -1;
        } catch (const xercesc::XMLException&) {
            return -1;
        }
        // parse can return normally although the handler refused an event, so the flag decides.
        return forwarder.stopped ? -1 : 0;
    }

private:
    static std::string Utf8(const XMLCh* text)
    {
        if (!text)
            return {};
        // The transcoded bytes belong to t, so they are copied into the string before it goes
        // away.
        xercesc::TranscodeToStr t(text, "UTF-8");
        return std::string(reinterpret_cast<const char*>(t.str()), t.length());
    }
    struct Forwarder : xercesc::DefaultHandler {
        explicit Forwarder(pkg::IXMLParser_EventHandler& h) : handler(h) {}
        void startElement(const XMLCh*, const XMLCh*, const XMLCh* qname, const xercesc::Attributes& attrs) override
        {
            if (stopped)
                return;
            // All strings are collected before any pointer is taken: a growing vector moves its
            // strings, which would leave earlier c_str() pointers dangling. One attribute gives
            // two strings here and two list items, the pair and the end mark.
            std::vector<std::string> texts;
            for (XMLSize_t i = 0; i < attrs.getLength(); ++i) {
                texts.push_back(Utf8(attrs.getQName(i)));
                texts.push_back(Utf8(attrs.getValue(i)));
            }
            std::vector<pkg::IXMLParser_EventHandler::Attribute> list;
            for (size_t i = 0; i < texts.size(); i += 2)
                list.push_back({texts[i].c_str(), texts[i + 1].c_str()});
            // The null pair ends the list, as no count is passed.
            list.push_back({nullptr, nullptr});
            // The name and attribute pointers are valid only during this call; a handler that
            // needs them later must copy them.
            stopped = handler.StartElement(Utf8(qname).c_str(), list.data()) != 0;
        }
        void endElement(const XMLCh*, const XMLCh*, const XMLCh* qname) override
        {
            if (!stopped)
                stopped = handler.EndElement(Utf8(qname).c_str()) != 0;
        }
        void characters(const XMLCh* chars, const XMLSize_t length) override
        {
            if (stopped)
                return;
            // SAX gives a pointer and a length without promising a closing zero, which Utf8 relies
            // on; the temporary string adds it.
            const std::string text = Utf8(std::u16string(chars, chars + length).c_str());
            stopped = handler.Characters(text.data(), text.size()) != 0;
        }
        // A malformed text is reported to the handler as an element no
        // properties file has, so the whole file is ignored.
        void fatalError(const xercesc::SAXParseException&) override
        {
            // A handler that has already refused an event is not called again.
            if (!stopped) {
                const pkg::IXMLParser_EventHandler::Attribute none[] = {{nullptr, nullptr}};
                handler.StartElement("#malformed", none);
            }
            stopped = true;
        }
        pkg::IXMLParser_EventHandler& handler;
        bool stopped = false;
    };

    // Not owned; it must stay alive until Finish has returned.
    pkg::IXMLParser_EventHandler* mHandler = nullptr;
    std::string mText;
};

} // namespace pkgtest
