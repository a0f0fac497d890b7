/*
 * Reads a packet from a media file, records one document as an ingredient of another, or merges
 * two packets. Each function works on local objects and assigns the output blob last. A failure
 * while reading a file gives an empty packet, while the other two functions let exceptions reach
 * the caller.
 */
#include "transcodecore/XMPHelpers.h"

#include "TollanXMPFiles/TollanXMPFiles.h"
#include "XMPInternal.h"

namespace TranscodeCore {

void ReadXMPData(const zereviz::UTF16String& path, Kvx::BinaryData& packet)
{
    TXMPFiles<std::string> file;
    XMPMeta xmp;
    TXMPDocOps<std::string> docOps;
    std::string serialised;
    try {
        const std::string utf8 = zereviz::utility::UTF16to8(path);
        if (!utf8.empty()) {
            file.OpenFile(utf8, kXMP_UnknownFile, kXMPFiles_OpenForRead);
            XMPUtils::RemoveProperties(&xmp, nullptr, nullptr, kXMPUtil_DoAllProperties);
            file.GetXMP(&xmp);
            file.CloseFile(0);
            serialised = SerializePacket(xmp);
        }
    } catch (...) {
        serialised.clear();
    }
    packet = serialised.empty() ? Kvx::BinaryData() : Kvx::BinaryData(serialised.data(), serialised.size());
}

void InjectSrcXMP(Kvx::BinaryData& source, Kvx::BinaryData& target)
{
    XMPMeta sourceXMP;
    if (!source.empty())
        sourceXMP = ParsePacket(source);
    TXMPDocOps<std::string> sourceOps;
    // The source is marked changed and prepared for saving before it is added as an ingredient.
    // These edits stay in the local object; the source blob keeps its bytes.
    sourceOps.OpenXMP(&sourceXMP, "");
    sourceOps.NoteChange("/metadata");
    sourceOps.PrepareForSave("");

    XMPMeta targetXMP;
    if (!target.empty())
        targetXMP = ParsePacket(target);
    qeltemporalxmp::XMPDocOpsTemporal targetOps;
    targetOps.OpenXMP(&targetXMP, "", 0);
    targetOps.AddIngredientXMPTemporal(sourceXMP, 0, kMaxTicks, 0, kMaxTicks, nullptr, nullptr, "");
    targetOps.PrepareForSave("", nullptr, nullptr, 0);

    StorePacket(targetXMP, target);
}

void MergeXMPData(Kvx::BinaryData& from, Kvx::BinaryData& into, Kvx::BinaryData& result)
{
    // Both inputs are parsed before result is written, so result may be the same blob as either of
    // them.
    const XMPMeta a = ParsePacket(from);
    XMPMeta b = ParsePacket(into);
    XMPUtils::AppendProperties(a, &b, kXMPUtil_DoAllProperties);
    StorePacket(b, result);
}

} // namespace TranscodeCore
