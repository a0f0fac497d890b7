/*
 * Takes facts from newly written MXF files and carries them into edited copies of the source
 * clips' XML. The trim edit first fills all its records from the new files, because a document
 * names its neighbours as well as itself, and then loads, edits and saves one document per record.
 * The spanned-copy edit only changes names and relies on records its caller has filled. Both load
 * by source path and save by destination path through SaveClipXml. The MXF reads use the
 * process-wide dictionary, so StartMxfKit has to come first. A document or header that cannot be
 * read is passed over without a report.
 */
#include "P2In/ClipXmlWriter.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/StdOutFormatTarget.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "P2In/CardLayout.h"
#include "P2In/MxfKit.h"
#include "QDR/PathUtils.h"
#include "qelcore/SafeSave.h"

namespace P2In {

namespace X = xercesc;
using namespace MXF::SDK;
using namespace MXF::SDK::Metadata::Structural;

namespace {
// Converts the pointer only, so the text must outlive its use; this needs XMLCh to be a 16-bit
// unit like char16_t.
const XMLCh* W(const char16_t* text) { return reinterpret_cast<const XMLCh*>(text); }

// Callers cast signed offsets and sizes to this type, so they must be zero or more: -1 would print
// as 18446744073709551615.
std::u16string Decimal(uint64_t value) { return zereviz::utility::UTF8to16(std::to_string(value)); }

std::u16string TimecodeText(const Utils::TimeCode& tc) { return zereviz::utility::UTF8to16(tc.toString(false, true)); }

// removeChild only unlinks the node and hands it back; release then gives it up, and the caller's
// pointer must not be used again. A null on either side does nothing.
void Remove(DOMElement* parent, DOMElement* child)
{
    if (parent && child)
        parent->removeChild(child)->release();
}

// Describes one clip inside a Connection element. The serial number is emptied so that the one
// loaded from the source document does not stay beside the new name and ID.
void SetClip(DOMElement* element, const NewClipRecord& record)
{
    SetChildText(element, u"ClipName", record.fileName);
    SetChildText(element, u"GlobalClipID", record.umidText);
    SetChildText(element, u"P2SerialNo.", u"");
}
} // namespace

bool SaveClipXml(DOMDocument* document, const std::u16string& path)
{
    if (!document)
        return false;
    // Xerces has to be initialised before its DOM registry is used.
    InitializeXml();
    try {
        X::DOMImplementation* impl = X::DOMImplementationRegistry::getDOMImplementation(u"LS");
        if (!impl)
            return false;
        X::DOMLSSerializer* serializer = static_cast<X::DOMImplementationLS*>(impl)->createLSSerializer();
        X::DOMLSOutput* output = static_cast<X::DOMImplementationLS*>(impl)->createLSOutput();
        // The serializer and output belong to the caller and are given back with release(). The
        // guard does this on every way out, including an exception from write.
        struct Release {
            X::DOMLSSerializer* s;
            X::DOMLSOutput* o;
            ~Release()
            {
                o->release();
                s->release();
            }
        } release{serializer, output};
        serializer->setNewLine(W(u"\n"));
        X::DOMConfiguration* config = serializer->getDomConfig();
        // setParameter throws for an option the serializer does not support, which would end in
        // the catch below and fail the whole save, so each option is asked about first.
        for (const XMLCh* option : {X::XMLUni::fgDOMWRTSplitCdataSections, X::XMLUni::fgDOMWRTDiscardDefaultContent,
                                    X::XMLUni::fgDOMWRTFormatPrettyPrint})
            if (config->canSetParameter(option, true))
                config->setParameter(option, true);
        output->setEncoding(W(u"UTF-8"));
        if (path.empty()) {
            X::StdOutFormatTarget target;
            output->setByteStream(&target);
            return serializer->write(document, output);
        }
        // The whole document is serialized in memory first, so a failed write returns before the
        // file on disk has been touched.
        X::MemBufFormatTarget target;
        output->setByteStream(&target);
        if (!serializer->write(document, output))
            return false;
        // The view points into the target's buffer, so the target has to live until the save is
        // done.
        zereviz::filesupport::SafeSaveBytes(
            path, std::string_view(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen()));
        return true;
    } catch (...) {
        // Xerces exceptions do not derive from std::exception, so only a catch-all turns them into
        // false.
        return false;
    }
}

std::u16string UmidText(const Types::UMID32& umid)
{
    std::u16string out;
    // "06.0a.2b" becomes "060A2B". Only a to z are shifted, so the result does not depend on the
    // locale.
    for (char c : umid.toString(0))
        if (c != '.')
            out += char16_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return out;
}

// Goes from the first essence container entry to its source package, from there to the body stream
// ID, then to the partition with that ID, and reads the first KLV packet in it.
void GetEssenceExtent(const std::u16string& path, int64_t& offset, int64_t& size)
{
    // Set before anything can fail, so each early return already carries the failure answer. The
    // size keeps the caller's value, which should therefore be initialised.
    offset = 0;
    try {
        SharedPtr<DataIO::DataSource> source(new DataIO::File::FileDataSource(path, -1, true));
        SharedPtr<MXFIO::Reader> reader(new MXFIO::Reader2(source, AcquireMxfDictionary(), 65536));
        MetadataRef metadata;
        if (!ReadHeaderMetadata(reader, metadata))
            return;
        auto preface = findPreface(metadata);
        auto storage = preface ? preface->contentStorage() : SharedPtr<ContentStorage>();
        if (!storage || storage->essenceContainerData().empty())
            return;
        auto package = Templates::dynamicCast<SourcePackage>(storage->essenceContainerData().front()->linkedPackage());
        if (!package)
            return;
        uint32_t bodySID = 0;
        for (const auto& data : storage->essenceContainerData())
            if (data->linkedPackageUID() == package->packageUID()) {
                bodySID = data->bodySID();
                break;
            }
        // The header partition may carry the essence itself; only when its stream ID differs does
        // the search move on from it.
        auto partition = reader->headerPartition();
        if (partition && partition->bodyStreamID() != bodySID)
            partition = reader->nextPartition(bodySID, partition);
        if (!partition)
            return;
        int64_t at = int64_t(partition->bodyAbsoluteOffset());
        source->seek(uint64_t(at));
        KLV::Reader klv(source);
        KLV::Packet packet;
        uint64_t reserved = 0;
        if (!klv.nextKLV(packet, reserved, 0))
            return;
        size = int64_t(packet.length());
        // The value starts after the 16-byte key and the length field: a packet at 65536 with a
        // 4-byte length field gives 65556.
        offset = at + int64_t(packet.lengthFieldSize()) + 16;
    } catch (const Exceptions::BaseException&) {
        offset = 0;
    }
}

Types::UMID32 GetMaterialPackageUmid(const MetadataRef& metadata)
{
    if (auto package = FindMaterialPackage(metadata))
        if (auto uid = package->packageUID())
            return *uid;
    // A fresh ID is made on each call, so a caller that needs the same one twice has to keep the
    // result.
    return Types::Factories::UID::generateBasicUMID(13, 16, 2, 1, 0);
}

// The name and essence extent are set before the header metadata is read here. If that read fails,
// the ID, timecode and duration keep what the record held.
void CollectNewFileFacts(const std::u16string& path, NewClipRecord& record)
{
    record.fileName = QDR::PathUtils::GetFilePart(path);
    GetEssenceExtent(path, record.essenceOffset, record.essenceSize);
    try {
        SharedPtr<DataIO::DataSource> source(new DataIO::File::FileDataSource(path, -1, true));
        SharedPtr<MXFIO::Reader> reader(new MXFIO::Reader2(source, AcquireMxfDictionary(), 65536));
        MetadataRef metadata;
        if (!ReadHeaderMetadata(reader, metadata))
            return;
        record.umidText = UmidText(GetMaterialPackageUmid(metadata));
        Types::Rational rate(30000, 1001);
        if (auto tc = FindTimecodeComponent(metadata, rate))
            record.startTimecode = Utils::TimeCode(tc->roundedTimecodeBase(), tc->startTimecode(), tc->dropFrame());
        // Duration comes from the picture descriptor alone, so a file without one, or without a
        // duration in it, keeps the record's earlier value.
        if (auto cdci = FindCdciDescriptor(metadata))
            if (auto duration = cdci->containerDuration())
                record.duration = uint32_t(*duration);
    } catch (const Exceptions::BaseException&) {
    }
}

void WriteTrimmedClipXml(std::vector<NewClipRecord>& records, const TrimRequest& request)
{
    ClipXmlParser parser;
    // Made once, outside the loop, so that all documents of this trim carry the same shot ID.
    const std::u16string shot = UmidText(Types::Factories::UID::generateBasicUMID(13, 16, 2, 1, 0));
    // A separate pass, because the Next element of record j needs the name and ID of record j + 1.
    for (auto& record : records)
        CollectNewFileFacts(record.destinationPath, record);
    if (records.empty())
        return;
    const NewClipRecord& top = records.front();
    const size_t n = records.size();
    // Sum of the durations handled so far: clips of 300, 200 and 100 get the offsets 0, 300 and
    // 500.
    uint32_t runningOffset = 0;
    for (size_t j = 0; j < n; ++j) {
        const NewClipRecord& record = records[j];
        std::u16string source = MakeClipXmlPath(record.sourcePath, true, false, u"XML");
        std::u16string target = MakeClipXmlPath(record.destinationPath, false, false, u"XML");
        DOMDocument* doc = LoadClipXml(parser, source);
        if (!doc)
            continue;
        if (DOMElement* content = FindChildElement(doc->getDocumentElement(), u"ClipContent")) {
            SetChildText(content, u"Duration", Decimal(record.duration));
            SetChildText(content, u"ClipName", record.fileName);
            SetChildText(content, u"GlobalClipID", record.umidText);
            if (DOMElement* relation = FindChildElement(content, u"Relation")) {
                // A single clip has no neighbours, so the whole Relation element goes.
                if (n == 1) {
                    Remove(content, relation);
                } else {
                    SetChildText(relation, u"OffsetInShot", Decimal(runningOffset));
                    SetChildText(relation, u"GlobalShotID", shot);
                    // Only elements the source document already has are filled. Of three clips,
                    // the first loses Previous, the last loses Next, and the middle one keeps
                    // both.
                    if (DOMElement* connection = FindChildElement(relation, u"Connection")) {
                        if (DOMElement* t = FindChildElement(connection, u"Top"))
                            SetClip(t, top);
                        if (DOMElement* previous = FindChildElement(connection, u"Previous")) {
                            if (j > 0)
                                SetClip(previous, records[j - 1]);
                            else
                                Remove(connection, previous);
                        }
                        if (DOMElement* next = FindChildElement(connection, u"Next")) {
                            if (j + 1 < n)
                                SetClip(next, records[j + 1]);
                            else
                                Remove(connection, next);
                        }
                    }
                }
            }
            if (DOMElement* essence = FindChildElement(content, u"EssenceList"))
                if (DOMElement* video = FindChildElement(essence, u"Video")) {
                    SetChildText(video, u"StartTimecode", TimecodeText(record.startTimecode));
                    if (DOMElement* index = FindChildElement(video, u"VideoIndex")) {
                        SetChildText(index, u"StartByteOffset", Decimal(uint64_t(record.essenceOffset)));
                        SetChildText(index, u"DataSize", Decimal(uint64_t(record.essenceSize)));
                    }
                    // The walk starts at Video and steps to the next Audio sibling, so channel k
                    // is paired with the Audio elements by their order after Video. When they run
                    // out, the position stays and the remaining passes change nothing.
                    DOMElement* audio = video;
                    for (int k = 0; k < request.audioCallsOfLastSegment && k < 16; ++k) {
                        DOMElement* next = FindNextSiblingElement(audio, u"Audio");
                        if (!next)
                            continue;
                        audio = next;
                        // Zeroed for each channel, since GetEssenceExtent leaves the size alone on
                        // failure; an unreadable audio file is then written as 0 and 0.
                        int64_t offset = 0, size = 0;
                        GetEssenceExtent(
                            MakeAudioChannelPath(record.destinationPath, request.audioOnly, k, false, false), offset,
                            size);
                        if (DOMElement* index = FindChildElement(audio, u"AudioIndex")) {
                            SetChildText(index, u"StartByteOffset", Decimal(uint64_t(offset)));
                            SetChildText(index, u"DataSize", Decimal(uint64_t(size)));
                        }
                    }
                }
        }
        // Stands outside the ClipContent test, so a document without that element is still saved
        // under the new path, unedited.
        SaveClipXml(doc, target);
        runningOffset += record.duration;
    }
}

// Unlike the trim, this changes clip names only: IDs, offsets and durations stay as loaded, and no
// MXF file is opened.
void FixSpannedCopyXml(const std::vector<NewClipRecord>& records)
{
    ClipXmlParser parser;
    const size_t n = records.size();
    for (size_t i = 0; i < n; ++i) {
        DOMDocument* doc = LoadClipXml(parser, MakeClipXmlPath(records[i].sourcePath, true, true, u"XML"));
        // A failed load and a missing ClipContent are folded into one null, and in both cases
        // nothing is saved for that record.
        DOMElement* content = doc ? FindChildElement(doc->getDocumentElement(), u"ClipContent") : nullptr;
        if (!content)
            continue;
        SetChildText(content, u"ClipName", records[i].fileName);
        // Null for a clip with no relation, which still gets its new name and is saved.
        DOMElement* connection = FindPath(content, u"Relation/Connection");
        if (connection) {
            if (DOMElement* top = FindChildElement(connection, u"Top"))
                SetChildText(top, u"ClipName", records.front().fileName);
            // The ends of the span follow the records given: the first loses Previous and the last
            // loses Next, so neither points to a clip outside the copy.
            if (DOMElement* previous = FindChildElement(connection, u"Previous")) {
                if (i > 0)
                    SetChildText(previous, u"ClipName", records[i - 1].fileName);
                else
                    Remove(connection, previous);
            }
            if (DOMElement* next = FindChildElement(connection, u"Next")) {
                if (i + 1 < n)
                    SetChildText(next, u"ClipName", records[i + 1].fileName);
                else
                    Remove(connection, next);
            }
        }
        SaveClipXml(doc, MakeClipXmlPath(records[i].destinationPath, false, true, u"XML"));
    }
}

} // namespace P2In
