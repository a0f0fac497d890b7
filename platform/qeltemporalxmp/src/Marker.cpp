// Markers and tracks, and how they are stored in xmpDM:Tracks.
#include <algorithm>
#include <stdexcept>

#include "Detail.h"

namespace qeltemporalxmp {

using namespace detail;

namespace {

// Keeps a track's markers sorted by start time in ticks, and mirrors them in the packet's marker
// array in the order they were added. Reading goes from ReadTracks through TrackReader to
// MarkerReader, which turns frame counts into ticks at the track's rate; WriteMarker turns them
// back. mOrder lists marker serials in packet order and so links a map entry to its array index.
// Edits change the packet first, if the track is tied to one, and then mMarkers and mOrder
// together.
const std::string kEmpty;

constexpr const char* kDM = kXMP_NS_DM;

std::string Field(const std::string& base, const char* name) { return base + "/xmpDM:" + name; }

} // namespace

// ---- markers ------------------------------------------------------------------

XMPTemporalMetadataInfo::XMPTemporalMetadataInfo(std::string name, std::string comment, XMP_Int64 start,
                                                 XMP_Int64 duration, std::string type, std::string location,
                                                 std::string target, std::string cuePointType,
                                                 XMPCuePointParamList params, std::string speaker,
                                                 std::string probability)
    : XMPTemporalMetadataInfo(std::move(name), std::move(comment), start, kTickRate, 1, duration, kTickRate, 1,
                              std::move(type), std::move(location), std::move(target), std::move(cuePointType),
                              std::move(params), std::move(speaker), std::move(probability))
{
}

// Converts both times to ticks, each at its own rate: a start of 48 at 24/1 becomes 2 * kTickRate.
XMPTemporalMetadataInfo::XMPTemporalMetadataInfo(std::string name, std::string comment, XMP_Int64 start,
                                                 XMP_Int64 startRateNum, XMP_Int64 startRateDen, XMP_Int64 duration,
                                                 XMP_Int64 durationRateNum, XMP_Int64 durationRateDen, std::string type,
                                                 std::string location, std::string target, std::string cuePointType,
                                                 XMPCuePointParamList params, std::string speaker,
                                                 std::string probability)
    : mName(std::move(name)), mComment(std::move(comment)), mSpeaker(std::move(speaker)),
      mProbability(std::move(probability)), mType(std::move(type)), mLocation(std::move(location)),
      mTarget(std::move(target)), mCuePointType(std::move(cuePointType)), mParams(std::move(params))
{
    // Checked before the conversion, which divides by the numerators. The texts are kept, but the
    // times stay at their defaults and the kind says they were not read.
    if (startRateNum <= 0 || startRateDen <= 0 || durationRateNum <= 0 || durationRateDen <= 0) {
        mKind = kKindUnread;
        return;
    }
    // Both rates must be exactly the tick rate for the marker to count as given in ticks; one
    // other rate makes it converted.
    bool ticks = startRateNum == kTickRate && startRateDen == 1 && durationRateNum == kTickRate && durationRateDen == 1;
    mKind = ticks ? kKindTicks : kKindConverted;
    mStart = FramesToTicks(start, startRateNum, startRateDen);
    // An open duration stays open whatever its rate.
    mDuration = duration == kMaxTime ? kMaxTime : FramesToTicks(duration, durationRateNum, durationRateDen);
}

// An unknown field gives an empty string here, whereas SetMarkerField throws for it.
const std::string& XMPTemporalMetadataInfo::GetMarkerField(int field) const
{
    switch (field) {
    case kFieldName: return mName;
    case kFieldComment: return mComment;
    case kFieldSpeaker: return mSpeaker;
    case kFieldProbability: return mProbability;
    case kFieldType: return mType;
    case kFieldLocation: return mLocation;
    case kFieldTarget: return mTarget;
    case kFieldCuePointType: return mCuePointType;
    default: return kEmpty;
    }
}

// Changes this object alone. The text reaches a packet when AddMarker stores the marker.
void XMPTemporalMetadataInfo::SetMarkerField(int field, std::string value)
{
    switch (field) {
    case kFieldName: mName = std::move(value); break;
    case kFieldComment: mComment = std::move(value); break;
    case kFieldSpeaker: mSpeaker = std::move(value); break;
    case kFieldProbability: mProbability = std::move(value); break;
    case kFieldType: mType = std::move(value); break;
    case kFieldLocation: mLocation = std::move(value); break;
    case kFieldTarget: mTarget = std::move(value); break;
    case kFieldCuePointType: mCuePointType = std::move(value); break;
    default: throw XMP_Error(kXMPErr_BadParam, "no marker field " + std::to_string(field));
    }
}

// ---- tracks -------------------------------------------------------------------

XMPTrack::XMPTrack(XMP_Int64 rate, std::string trackType) : mType(std::move(trackType)), mRateNum(rate)
{
    // The numerator is a divisor in FramesToTicks, so zero and negative rates are refused at
    // construction.
    if (rate <= 0)
        throw XMP_Error(kXMPErr_BadParam, "track rate " + std::to_string(rate) + " is not positive");
}

// Depends on mIndex, the track's position in xmpDM:Tracks counted from 1.
std::string XMPTrack::MarkersPath() const { return "xmpDM:Tracks[" + std::to_string(mIndex) + "]/xmpDM:markers"; }

// Appends an empty struct and then fills it in, so a throw can leave a partial item; AddMarker
// removes it. The track must be tied to a packet.
void XMPTrack::WriteMarker(const XMPTemporalMetadataInfo& m)
{
    std::string array = MarkersPath();
    mMeta->AppendArrayItem(kDM, array.c_str(), kXMP_PropArrayIsOrdered, nullptr, kXMP_PropValueIsStruct);
    // Addresses the struct just appended, whatever its index.
    std::string item = array + "[last()]";
    // A track whose rate could not be read gets tick counts.
    XMP_Int64 num = mRateKnown ? mRateNum : kTickRate, den = mRateKnown ? mRateDen : 1;
    // Times are written as whole frames and a fraction is dropped: at 24/1, 1.02 * kTickRate is
    // 24.48 frames and is stored as 24. The marker in memory keeps its exact ticks.
    mMeta->SetProperty(kDM, Field(item, "startTime").c_str(),
                       std::to_string(TicksToFrames(m.mStart, num, den)).c_str());
    // kMaxTime means an open duration and is written unchanged, since a conversion would turn it
    // into an ordinary frame count. MarkerReader makes the same exception.
    XMP_Int64 duration = m.mDuration == kMaxTime ? kMaxTime : TicksToFrames(m.mDuration, num, den);
    mMeta->SetProperty(kDM, Field(item, "duration").c_str(), std::to_string(duration).c_str());
    const std::pair<const char*, const std::string*> texts[] = {
        {"name", &m.mName},         {"comment", &m.mComment},         {"type", &m.mType},
        {"location", &m.mLocation}, {"target", &m.mTarget},           {"cuePointType", &m.mCuePointType},
        {"speaker", &m.mSpeaker},   {"probability", &m.mProbability},
    };
    // Empty texts are left out and read back as empty.
    for (const auto& [name, value] : texts)
        if (!value->empty())
            mMeta->SetProperty(kDM, Field(item, name).c_str(), value->c_str());
    if (!m.mParams.empty()) {
        std::string params = Field(item, "cuePointParams");
        mMeta->SetProperty(kDM, params.c_str(), nullptr, kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered);
        // Each parameter is its own struct in an ordered array, so repeated keys and their order
        // are preserved. Key and value are written even when empty.
        for (const XMPCuePointParam& p : m.mParams) {
            mMeta->AppendArrayItem(kDM, params.c_str(), kXMP_PropArrayIsOrdered, nullptr, kXMP_PropValueIsStruct);
            std::string last = params + "[last()]";
            mMeta->SetProperty(kDM, Field(last, "key").c_str(), p.GetKey().c_str());
            mMeta->SetProperty(kDM, Field(last, "value").c_str(), p.GetValue().c_str());
        }
    }
}

// Stores a copy and returns its place in the map. The packet is written first, so if that fails
// mMarkers and mOrder are still unchanged.
XMPMarkerMap::iterator XMPTrack::AddMarker(const XMPTemporalMetadataInfo& marker)
{
    CheckFault(FaultCall::AddMarker);
    if (mMeta) {
        std::string array = MarkersPath();
        // A track read from a packet may have no marker array yet.
        if (!mMeta->DoesPropertyExist(kDM, array.c_str()))
            mMeta->SetProperty(kDM, array.c_str(), nullptr, kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered);
        // Lets the handler tell whether an item was appended; without the test, a failed append
        // would cost the last good marker.
        XMP_Index before = mMeta->CountArrayItems(kDM, array.c_str());
        try {
            WriteMarker(marker);
        } catch (...) {
            // A half-written item would shift every later removal.
            if (mMeta->CountArrayItems(kDM, array.c_str()) > before)
                mMeta->DeleteProperty(kDM, (array + "[last()]").c_str());
            throw;
        }
    }
    // upper_bound keeps equal starts in the order they were added.
    auto at = mMarkers.emplace_hint(mMarkers.upper_bound(marker.mStart), marker.mStart, marker);
    // Replaces whatever serial the copy brought along. Numbers rise within a track and are not
    // reused after a removal, so they stay unique there.
    at->second.mSerial = mNextSerial++;
    // The new item is last in the packet array, so its serial goes last here too.
    mOrder.push_back(at->second.mSerial);
    return at;
}

// Finds the marker's packet index through its serial, since its place in the sorted map says
// nothing about the array. The iterator is dereferenced, so it must not be the end.
XMPMarkerMap::iterator XMPTrack::RemoveMarker(XMPMarkerMap::iterator at)
{
    CheckFault(FaultCall::RemoveMarker);
    auto pos = std::find(mOrder.begin(), mOrder.end(), at->second.mSerial);
    if (pos == mOrder.end())
        throw XMP_Error(kXMPErr_BadParam, "marker of another track");
    if (mMeta) {
        // If starts 50, 10 and 70 were added in that order, the marker at 10 is first in the map
        // but second in mOrder, so item [2] is deleted.
        std::string item = MarkersPath() + "[" + std::to_string(pos - mOrder.begin() + 1) + "]";
        mMeta->DeleteProperty(kDM, item.c_str());
    }
    // Closes the gap just as the packet array does, so positions after it still match.
    mOrder.erase(pos);
    return mMarkers.erase(at);
}

void XMPTrack::ClearMarkers()
{
    CheckFault(FaultCall::ClearMarkers);
    if (mMeta) {
        std::string array = MarkersPath();
        // The array is deleted and created again empty, which drops all items at once and keeps
        // the property in place. mNextSerial runs on.
        mMeta->DeleteProperty(kDM, array.c_str());
        mMeta->SetProperty(kDM, array.c_str(), nullptr, kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered);
    }
    mMarkers.clear();
    mOrder.clear();
}

// ---- reading ------------------------------------------------------------------

class MarkerReader {
public:
    // Reads the texts in all cases, but the times only if the track's rate and the counts can be
    // read. The track's rate must therefore be set before this is called.
    static XMPTemporalMetadataInfo Read(const Meta& meta, const std::string& item, const XMPTrack& track)
    {
        XMPTemporalMetadataInfo m;
        m.mName = Get(meta, kDM, Field(item, "name"));
        m.mComment = Get(meta, kDM, Field(item, "comment"));
        m.mType = Get(meta, kDM, Field(item, "type"));
        m.mLocation = Get(meta, kDM, Field(item, "location"));
        m.mTarget = Get(meta, kDM, Field(item, "target"));
        m.mCuePointType = Get(meta, kDM, Field(item, "cuePointType"));
        m.mSpeaker = Get(meta, kDM, Field(item, "speaker"));
        m.mProbability = Get(meta, kDM, Field(item, "probability"));
        std::string params = Field(item, "cuePointParams");
        XMP_OptionBits bits = 0;
        if (meta.GetProperty(kDM, params.c_str(), nullptr, &bits) && (bits & kXMP_PropValueIsArray)) {
            XMP_Index n = meta.CountArrayItems(kDM, params.c_str());
            for (XMP_Index i = 1; i <= n; ++i) {
                std::string p = params + "[" + std::to_string(i) + "]";
                m.mParams.emplace_back(Get(meta, kDM, Field(p, "key")), Get(meta, kDM, Field(p, "value")));
            }
        }
        XMP_Int64 start = 0, duration = 0;
        std::string durationText = Get(meta, kDM, Field(item, "duration"));
        // A missing start makes the times unknown, while a missing duration counts as 0.
        // ParseCount takes whole unsigned numbers only, so "12.5" or "-3" also leaves them
        // unknown.
        bool whole = track.mRateKnown && ParseCount(Get(meta, kDM, Field(item, "startTime")), &start) &&
                     (durationText.empty() || ParseCount(durationText, &duration));
        if (!whole)
            return m; // kind 0: its times are unknown
        bool ticks = track.mRateNum == kTickRate && track.mRateDen == 1;
        m.mKind = ticks ? XMPTemporalMetadataInfo::kKindTicks : XMPTemporalMetadataInfo::kKindConverted;
        // At 30000/1001, a start of 30 frames becomes 1.001 * kTickRate, rounded down to a whole
        // tick.
        m.mStart = FramesToTicks(start, track.mRateNum, track.mRateDen);
        // Tested on the stored number before conversion, because WriteMarker stores an open
        // duration as kMaxTime at whatever rate.
        m.mDuration = duration == kMaxTime ? kMaxTime : FramesToTicks(duration, track.mRateNum, track.mRateDen);
        return m;
    }
};

class TrackReader {
public:
    // Sets name, index and rate first, since MarkersPath needs the index and MarkerReader the
    // rate. The track returned is not tied to a packet; OpenXMP does that for a document's own
    // tracks.
    static XMPTrack Read(const Meta& meta, XMP_Index index)
    {
        std::string base = "xmpDM:Tracks[" + std::to_string(index) + "]";
        XMPTrack track(kTickRate, Get(meta, kDM, Field(base, "trackType")));
        track.mName = Get(meta, kDM, Field(base, "trackName"));
        track.mIndex = index;
        track.mRateKnown = ParseRate(Get(meta, kDM, Field(base, "frameRate")), &track.mRateNum, &track.mRateDen);
        // A missing or malformed rate falls back to the tick rate so that later conversions have
        // valid divisors. mRateKnown stays false, and the markers are then read without times.
        if (!track.mRateKnown) {
            track.mRateNum = kTickRate;
            track.mRateDen = 1;
        }
        std::string markers = track.MarkersPath();
        XMP_OptionBits bits = 0;
        if (meta.GetProperty(kDM, markers.c_str(), nullptr, &bits) && (bits & kXMP_PropValueIsArray)) {
            XMP_Index n = meta.CountArrayItems(kDM, markers.c_str());
            for (XMP_Index i = 1; i <= n; ++i) {
                XMPTemporalMetadataInfo m = MarkerReader::Read(meta, markers + "[" + std::to_string(i) + "]", track);
                // Inserted directly rather than through AddMarker, with the same bookkeeping.
                // Markers without readable times go in as well, because leaving one out would
                // shift the packet index of those after it.
                auto at = track.mMarkers.emplace_hint(track.mMarkers.upper_bound(m.mStart), m.mStart, m);
                at->second.mSerial = track.mNextSerial++;
                track.mOrder.push_back(at->second.mSerial);
            }
        }
        return track;
    }
};

namespace detail {

// Returns the tracks in packet order, the first with index 1, or an empty list if the packet has
// no track array.
XMPTrackList ReadTracks(const Meta& meta)
{
    XMPTrackList tracks;
    XMP_OptionBits bits = 0;
    if (!meta.GetProperty(kDM, "xmpDM:Tracks", nullptr, &bits) || !(bits & kXMP_PropValueIsArray))
        return tracks;
    XMP_Index n = meta.CountArrayItems(kDM, "xmpDM:Tracks");
    for (XMP_Index i = 1; i <= n; ++i)
        tracks.push_back(TrackReader::Read(meta, i));
    return tracks;
}

} // namespace detail

} // namespace qeltemporalxmp
