// The cue-point file: written with the XML library's DOM and serialiser,
// read with the core library's parser and the cue-point parse handler.
#include "transcodecore/CuePoint.h"

#include <string>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "CuePointFileHandler.h"
#include "qelcore/Error.h"
#include "qelcore/SafeSave.h"
#include "qelcore/Xml.h"
#include "qelcore/XmlParser.h"
#include "transcodecore/MediaHelpers.h"

namespace TranscodeCore {

namespace {

constexpr char kSourceFile[] = "CuePointEditor";
// The writer's answer when the XML library offers no DOM implementation.
constexpr QDR::Result kNoDOMImplementation = int32_t(0xA01401F7);

using FLVCuePointXMLParser::kTicksPerMillisecond;

const qelmediatypes::FrameRate kMillisecondRate = qelmediatypes::FrameRate::Create(kTicksPerMillisecond);

const XMLCh* X(const char16_t* text) { return reinterpret_cast<const XMLCh*>(text); }
const XMLCh* X(const zereviz::UTF16String& text) { return X(text.c_str()); }
zereviz::UTF16String W(const char* ascii) { return zereviz::utility::UTF8to16(ascii); }

// The document, released however the save ends.
struct DocumentHolder {
    xercesc::DOMDocument* document = nullptr;
    ~DocumentHolder()
    {
        if (document)
            document->release();
    }
};

class CuePointDocumentWriter {
public:
    explicit CuePointDocumentWriter(xercesc::DOMDocument* document) : mDocument(document) {}

    xercesc::DOMElement* Append(xercesc::DOMNode* parent, const char* name)
    {
        xercesc::DOMElement* element = mDocument->createElement(X(W(name)));
        parent->appendChild(element);
        return element;
    }
    void AppendText(xercesc::DOMNode* parent, const char* name, const zereviz::UTF16String& text)
    {
        xercesc::DOMElement* element = Append(parent, name);
        if (!text.empty())
            element->appendChild(mDocument->createTextNode(X(text)));
    }

private:
    xercesc::DOMDocument* mDocument;
};

// Each parameter is set only where the serialiser can take it.
void SetIfPossible(xercesc::DOMConfiguration* config, const XMLCh* name, bool value)
{
    if (config->canSetParameter(name, value))
        config->setParameter(name, value);
}

std::string Serialize(xercesc::DOMImplementation* implementation, xercesc::DOMDocument* document)
{
    auto* ls = static_cast<xercesc::DOMImplementationLS*>(implementation);
    xercesc::DOMLSSerializer* serializer = ls->createLSSerializer();
    xercesc::DOMLSOutput* output = ls->createLSOutput();
    struct Release {
        xercesc::DOMLSSerializer* serializer;
        xercesc::DOMLSOutput* output;
        ~Release()
        {
            output->release();
            serializer->release();
        }
    } release{serializer, output};
    output->setEncoding(X(u"UTF-8"));
    xercesc::DOMConfiguration* config = serializer->getDomConfig();
    SetIfPossible(config, xercesc::XMLUni::fgDOMWRTSplitCdataSections, true);
    SetIfPossible(config, xercesc::XMLUni::fgDOMWRTDiscardDefaultContent, true);
    SetIfPossible(config, xercesc::XMLUni::fgDOMWRTFormatPrettyPrint, false);
    SetIfPossible(config, xercesc::XMLUni::fgDOMWRTBOM, true);
    SetIfPossible(config, xercesc::XMLUni::fgDOMXMLDeclaration, false);
    SetIfPossible(config, xercesc::XMLUni::fgDOMWRTWhitespaceInElementContent, false);
    xercesc::MemBufFormatTarget target;
    output->setByteStream(&target);
    if (!serializer->write(document, output))
        throw std::runtime_error("the cue-point document was not serialised");
    return std::string(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
}

} // namespace

std::string SerializeCuePointDocument(const CuePointList& cuePoints)
{
    zereviz::xml::StartXMLParser();
    xercesc::DOMImplementation* implementation = xercesc::DOMImplementationRegistry::getDOMImplementation(X(u"LS"));
    if (!implementation)
        throw std::runtime_error("no DOM implementation");
    DocumentHolder holder;
    holder.document = implementation->createDocument();
    xercesc::DOMDocument* document = holder.document;
    document->appendChild(document->createProcessingInstruction(X(u"xml"), X(u"version='1.0' encoding='UTF-8' ")));
    CuePointDocumentWriter writer(document);
    xercesc::DOMElement* root = writer.Append(document, kCuePointElementRoot);
    for (const CuePoint& cuePoint : cuePoints) {
        xercesc::DOMElement* element = writer.Append(root, kCuePointElementCuePoint);
        const int64_t ticks = RoundTimeToFrame(cuePoint.time, kMillisecondRate).GetTicks();
        const uint64_t milliseconds = uint64_t(ticks / kTicksPerMillisecond);
        writer.AppendText(element, kCuePointElementTime, W(std::to_string(milliseconds).c_str()));
        writer.AppendText(element, kCuePointElementType,
                          W(cuePoint.type != 0 ? kCuePointTypeNavigation : kCuePointTypeEvent));
        writer.AppendText(element, kCuePointElementName, cuePoint.name);
        if (!cuePoint.parameters.empty()) {
            xercesc::DOMElement* parameters = writer.Append(element, kCuePointElementParameters);
            for (const auto& [name, value] : cuePoint.parameters) {
                xercesc::DOMElement* parameter = writer.Append(parameters, kCuePointElementParameter);
                writer.AppendText(parameter, kCuePointElementName, name);
                writer.AppendText(parameter, kCuePointElementValue, value);
            }
        }
    }
    return Serialize(implementation, document);
}

QDR::Result CuePointEditor::SaveCuePointsToFile(const zereviz::UTF16String& path)
{
    zereviz::xml::StartXMLParser();
    // The implementation, document and root live for one call only, so
    // every save starts afresh.
    if (!xercesc::DOMImplementationRegistry::getDOMImplementation(X(u"LS")))
        return kNoDOMImplementation;
    try {
        const std::string bytes = SerializeCuePointDocument(GetCuePoints());
        if (path.empty())
            return QDR::kSuccess;
        // Serialised in memory and saved atomically: a failed save leaves
        // an existing file whole.
        zereviz::filesupport::SafeSaveBytes(path, bytes);
        return QDR::kSuccess;
    } catch (const xercesc::DOMException&) {
    } catch (const xercesc::XMLException&) {
    } catch (const xercesc::OutOfMemoryException&) {
    } catch (const std::exception&) {
    }
    return kCuePointResultNotWritten;
}

QDR::Result CuePointEditor::LoadCuePointsFromFile(const zereviz::UTF16String& path, CuePointList& out,
                                                  bool applyToSequence)
{
    if (applyToSequence)
        zereviz::config::CheckInputContract(bool(mSequence), "mSequence != NULL", kSourceFile, __LINE__);
    FLVCuePointXMLParser::FLVCuePointXMLHandler handler;
    if (zereviz::xml::CreateXMLParser(handler)->Parse(path) != zereviz::xml::kParseOK)
        return kCuePointResultUnreadable;
    if (handler.GetStatus() != 0)
        return handler.GetStatus();

    if (applyToSequence)
        (void)RemoveAllCuePoints();
    else
        mCueMarkers.clear();
    QDR::Result recorded = QDR::kSuccess;
    CuePointList read;
    CuePoint cuePoint;
    while (handler.TakeLast(cuePoint)) {
        if (recorded != QDR::kSuccess && recorded != kCuePointResultBeyondEnd)
            break;
        if (applyToSequence) {
            const QDR::Result result = AddCuePoint(cuePoint);
            if (result != QDR::kSuccess)
                recorded = result;
        } else {
            read.push_back(std::move(cuePoint));
        }
    }
    if (recorded == QDR::kSuccess || recorded == kCuePointResultBeyondEnd)
        out = applyToSequence ? GetCuePoints() : std::move(read);
    return recorded;
}

} // namespace TranscodeCore
