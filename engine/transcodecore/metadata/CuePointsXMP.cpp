/*
 * Reads FLVCuePoint markers out of an XMP packet and writes a cue point list back into one.
 * SetCuePoints makes the first non-speech track agree with the list: one pass adds or rebuilds
 * markers, a second strips the cue points the list lacks. TransferCuePoints merges the cue points
 * of two packets through GetCuePoints and stores the result in the second packet. Markers and cue
 * points are paired by start time in ticks alone.
 */
#include "transcodecore/XMPHelpers.h"

#include "XMPInternal.h"

namespace TranscodeCore {

namespace {

using qeltemporalxmp::XMPCuePointParam;
using qeltemporalxmp::XMPCuePointParamList;
using qeltemporalxmp::XMPTemporalMetadataInfo;
using qeltemporalxmp::XMPTrack;
using Info = XMPTemporalMetadataInfo;

constexpr char kCuePointType[] = "FLVCuePoint";
constexpr char kSpeechTrack[] = "Speech";
constexpr char kMarkerTrackName[] = "QVT Markers";

XMPTrack* FirstMarkerTrack(qeltemporalxmp::XMPDocOpsTemporal& doc)
{
    for (auto it = doc.TrackListIteratorBegin(); it != doc.TrackListIteratorEnd(); ++it)
        if (it->GetTrackType() != kSpeechTrack)
            return &*it;
    return nullptr;
}

XMPCuePointParamList ToParams(const CuePoint& cuePoint)
{
    XMPCuePointParamList params;
    for (const auto& [key, value] : cuePoint.parameters)
        params.emplace_back(zereviz::utility::UTF16to8(key), zereviz::utility::UTF16to8(value));
    return params;
}

// Type 1 is Navigation and every other value Event; GetCuePoints maps the texts back to 1 and 0.
const char* CuePointTypeText(uint32_t type) { return type == 1 ? "Navigation" : "Event"; }

// The old marker rebuilt from its six time values with other texts.
Info RebuildMarker(const Info& old, std::string name, std::string type, std::string cuePointType,
                   XMPCuePointParamList params)
{
    return Info(std::move(name), old.GetMarkerField(Info::kFieldComment), old.GetStartTime(),
                old.GetStartRateNumerator(), old.GetStartRateDenominator(), old.GetDuration(),
                old.GetDurationRateNumerator(), old.GetDurationRateDenominator(), std::move(type),
                old.GetMarkerField(Info::kFieldLocation), old.GetMarkerField(Info::kFieldTarget),
                std::move(cuePointType), std::move(params));
}

} // namespace

// An empty list means removal: no marker matches it, so the second pass strips each cue point
// marker on the track.
void SetCuePoints(std::vector<CuePoint>& cuePoints, Kvx::BinaryData& packet)
{
    XMPMeta xmp = ParsePacket(packet);
    qeltemporalxmp::XMPDocOpsTemporal doc;
    doc.OpenXMP(&xmp, "");

    XMPTrack* track = FirstMarkerTrack(doc);
    if (!track) {
        // With nothing to add and no marker track to clean, the packet stays as it was.
        if (cuePoints.empty())
            return;
        doc.AddTrack(kMarkerTrackName, XMPTrack(qeltemporalxmp::kTickRate));
        track = FirstMarkerTrack(doc);
    }

    bool changed = false;
    if (!cuePoints.empty()) {
        changed = true;
        for (const CuePoint& cuePoint : cuePoints) {
            const XMP_Int64 ticks = cuePoint.time.GetTicks();
            const std::string name = zereviz::utility::UTF16to8(cuePoint.name);
            // Finds the first marker at this tick. If the list holds a tick twice, the later entry
            // finds the marker the earlier one left, and its name, type and parameters win.
            auto found = track->MarkerListIteratorBegin();
            for (; found != track->MarkerListIteratorEnd(); ++found)
                if (found->first == ticks)
                    break;
            if (found != track->MarkerListIteratorEnd()) {
                // A copy, since RemoveMarker ends the entry that found points to and the rebuild
                // still needs its comment, duration, location and target.
                const Info old = found->second;
                track->RemoveMarker(found);
                track->AddMarker(RebuildMarker(old, name, old.GetMarkerField(Info::kFieldType),
                                               CuePointTypeText(cuePoint.type), ToParams(cuePoint)));
            } else {
                track->AddMarker(Info(name, "", ticks, 0, kCuePointType, "", "", CuePointTypeText(cuePoint.type),
                                      ToParams(cuePoint)));
            }
        }
    }

    auto matched = [&](XMP_Int64 ticks) {
        for (const CuePoint& cuePoint : cuePoints)
            if (cuePoint.time.GetTicks() == ticks)
                return true;
        return false;
    };
    // Taken first: replacements are re-added behind markers of equal start.
    std::vector<qeltemporalxmp::XMPMarkerMap::iterator> unmatched;
    for (auto it = track->MarkerListIteratorBegin(); it != track->MarkerListIteratorEnd(); ++it)
        if (!matched(it->first))
            unmatched.push_back(it);
    // A marker that is only a cue point is deleted. One with further types, such as Chapter, goes
    // back without FLVCuePoint and with its cue point type and parameters emptied. The stored
    // iterators must stay valid while other markers are removed and added, as they do in a
    // node-based map.
    for (auto it : unmatched) {
        const std::string types = it->second.GetMarkerField(Info::kFieldType);
        if (types == kCuePointType) {
            track->RemoveMarker(it);
            changed = true;
        } else if (HasType(types, kCuePointType)) {
            const Info old = it->second;
            track->RemoveMarker(it);
            track->AddMarker(
                RebuildMarker(old, old.GetMarkerField(Info::kFieldName), RemoveType(types, kCuePointType), "", {}));
            changed = true;
        }
    }

    doc.TrackListChanged();
    if (changed)
        doc.NoteChange("/metadata");
    // doc was opened on xmp, so it has to finish before StorePacket writes xmp out. The packet is
    // stored even when changed is false.
    doc.PrepareForSave("");
    StorePacket(xmp, packet);
}

std::vector<CuePoint> GetCuePoints(Kvx::BinaryData& packet)
{
    const XMPMeta xmp = ParsePacket(packet);
    const qeltemporalxmp::XMPTemporalMetadataCollector collector(xmp, 0, kMaxTicks);
    std::vector<CuePoint> cuePoints;
    for (const auto& [start, marker] : collector) {
        if (!HasType(marker.GetMarkerField(Info::kFieldType), kCuePointType))
            continue;
        CuePoint cuePoint;
        const std::string& name = marker.GetMarkerField(Info::kFieldName);
        // A nameless marker gets a default name, which TransferCuePoints then writes into the
        // target packet.
        cuePoint.name = name.empty() ? zereviz::UTF16String(u"Cue_Point") : zereviz::utility::UTF8to16(name);
        cuePoint.time = qelmediatypes::TickTime::TicksToTime(start);
        cuePoint.type = marker.GetMarkerField(Info::kFieldCuePointType) == "Navigation" ? 1 : 0;
        for (const XMPCuePointParam& param : marker.GetCuePointParams())
            cuePoint.parameters.emplace_back(zereviz::utility::UTF8to16(param.GetKey()),
                                             zereviz::utility::UTF8to16(param.GetValue()));
        cuePoints.push_back(std::move(cuePoint));
    }
    return cuePoints;
}

bool TransferCuePoints(Kvx::BinaryData& from, Kvx::BinaryData& to)
{
    // The order decides ties, because SetCuePoints lets the later entry win. If both packets have
    // a cue point at tick 500, the name, type and parameters from the target packet remain.
    std::vector<CuePoint> combined = GetCuePoints(from);
    std::vector<CuePoint> second = GetCuePoints(to);
    combined.insert(combined.end(), second.begin(), second.end());
    SetCuePoints(combined, to);
    return true;
}

} // namespace TranscodeCore
