/*
 * Creates sequence markers from the temporal metadata of an XMP packet. The packet's markers are
 * taken in order of start, and one is skipped if the sequence already has a marker at that time.
 * Otherwise a new marker is built, given its chapter and web link settings directly, and added
 * through a compound action that also sets its name and any cue point data. Each marker has its
 * own compound, so those added before an exception are not taken back here.
 */
#include "transcodecore/XMPHelpers.h"

#include <map>

#include "BE/Action.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "XMPInternal.h"
#include "zq/MarkerHelpers.h"

namespace TranscodeCore {

void SetMarkersFromXMP(Kvx::BinaryData& packet, qelmediatypes::TickTime start, qelmediatypes::TickTime end,
                       const QDR::InterfaceRef<BE::ISequence>& sequence, bool dropPantry)
{
    using Info = qeltemporalxmp::XMPTemporalMetadataInfo;
    XMPMeta xmp = ParsePacket(packet);
    // Changes only the parsed object; the packet is not stored again.
    if (dropPantry)
        xmp.DeleteProperty(kXMP_NS_XMP_MM, "Pantry");
    const qeltemporalxmp::XMPTemporalMetadataCollector collector(xmp, 0, kMaxTicks);
    // A multimap keeps markers of equal start in the order the collector gave them, so the first
    // usable one claims the time.
    const std::multimap<XMP_Int64, Info> ordered(collector.begin(), collector.end());

    // start and end serve only for this length, which is the same for every marker; they neither
    // shift nor filter the marker times.
    const qelmediatypes::TickTime span = end - start;
    for (const auto& [s, marker] : ordered) {
        // Asked for inside the loop, so a packet without markers returns before the sequence is
        // tested for null.
        QDR::InterfaceRef<BE::IMarkerOwner> owner(sequence);
        BE::IActionExecutorRef executor(sequence);
        if (!owner)
            throw QDR::NullInterfaceException();
        BE::IMarkersRef markers = owner->GetMarkers();
        if (!markers)
            throw QDR::NullInterfaceException();

        const qelmediatypes::TickTime at = qelmediatypes::TickTime::TicksToTime(s);
        std::vector<BE::IMarkerRef> existing;
        // Read afresh on each pass, so markers added by earlier passes count too: of two packet
        // markers at tick 1000, the second finds the time taken.
        markers->GetMarkers(existing);
        bool taken = false;
        for (const BE::IMarkerRef& other : existing)
            if (other->GetStartTime() == at)
                taken = true;
        if (taken)
            continue;

        auto compound = QDR::CreateClassInstanceRef<BE::ICompoundAction>(BE::kCompoundActionClassID);
        if (marker.GetKind() != Info::kKindTicks && marker.GetKind() != Info::kKindConverted)
            continue;

        const zereviz::UTF16String name = zereviz::utility::UTF8to16(marker.GetMarkerField(Info::kFieldName));
        const std::string& commentText = marker.GetMarkerField(Info::kFieldComment);
        const zereviz::UTF16String comment = commentText.empty() ? name : zereviz::utility::UTF8to16(commentText);
        BE::IMarkerRef created =
            BE::MarkerFactory::CreateMarker(name, at, qelmediatypes::kTime_Zero, 1.0, span, comment);

        if (!compound)
            throw QDR::NullInterfaceException();
        // Only collected here; the marker is not added until executor runs the compound at the end
        // of the pass.
        compound->AddAction(markers->CreateAddMarkerAction(created));
        compound->AddAction(Zq::CreateSetMarkerTextNameAction(created, name));

        const std::string& types = marker.GetMarkerField(Info::kFieldType);
        if (HasType(types, "FLVCuePoint")) {
            const bool navigation = marker.GetMarkerField(Info::kFieldCuePointType) == "Navigation";
            BE::IGlimmerCueMarkerData::Parameters pairs;
            for (const auto& param : marker.GetCuePointParams())
                pairs.emplace_back(zereviz::utility::UTF8to16(param.GetKey()),
                                   zereviz::utility::UTF8to16(param.GetValue()));
            BE::IGlimmerCueMarkerDataRef data = BE::MarkerFactory::CreateGlimmerCueMarkerData(navigation, pairs);
            QDR::InterfaceRef<BE::IGlimmerCueMarker> cue(created);
            if (!cue)
                throw QDR::NullInterfaceException();
            compound->AddAction(cue->CreateSetCueDataAction(data));
        }

        BE::IActionExecutorRef markerExecutor(created);
        if (!markerExecutor)
            throw QDR::NullInterfaceException();
        // Run at once on the marker itself, before it joins the sequence, so it arrives with these
        // settings in place.
        markerExecutor->ExecuteAction(Zq::CreateSetIsChapterMarkerAction(created, HasType(types, "Chapter")));
        if (HasType(types, "WebLink")) {
            markerExecutor->ExecuteAction(Zq::CreateEnableWebLinkMarkerAction(created, true));
            markerExecutor->ExecuteAction(Zq::CreateSetWebLinkMarkerDataAction(
                created, zereviz::utility::UTF8to16(marker.GetMarkerField(Info::kFieldLocation)),
                zereviz::utility::UTF8to16(marker.GetMarkerField(Info::kFieldTarget))));
        }

        if (!executor)
            throw QDR::NullInterfaceException();
        executor->ExecuteAction(BE::IActionRef(compound));
    }
}

} // namespace TranscodeCore
