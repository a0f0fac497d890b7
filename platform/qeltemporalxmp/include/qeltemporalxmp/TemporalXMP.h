// Temporal XMP: tracks of time markers, ingredients with the parts of their
// sources that a document uses, and the pantry of those sources, kept in an
// XMP object in the published Dynamic Media and Media Management schemas.
// Times are 64-bit tick counts (qelmediatypes::kTicksPerSecond per second).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "TollanXMP/TollanXMP.h"
#include "qelmediatypes/TickTime.h"

namespace qeltemporalxmp {

using Meta = TXMPMeta<std::string>;

inline constexpr XMP_Int64 kTickRate = qelmediatypes::kTicksPerSecond;
// As a duration: open-ended, reaching the largest time.
inline constexpr XMP_Int64 kMaxTime = INT64_MAX;

class XMPDocOpsTemporal;
class XMPTrack;
namespace detail {
struct Access;
}

// One cue-point parameter of a marker.
class XMPCuePointParam {
public:
    XMPCuePointParam() = default;
    XMPCuePointParam(std::string key, std::string value) : mKey(std::move(key)), mValue(std::move(value)) {}
    const std::string& GetKey() const { return mKey; }
    const std::string& GetValue() const { return mValue; }
    bool operator==(const XMPCuePointParam&) const = default;

private:
    std::string mKey;
    std::string mValue;
};
using XMPCuePointParamList = std::vector<XMPCuePointParam>;

// One marker. Its first word is its kind (see the README): markers whose
// times are kept at the tick rate are kind 1 (kKindTicks), markers read at
// another rate and converted to ticks kind 2 (kKindConverted), and a record
// that could not be read whole (times unknown) kind 0 (kKindUnread).
class XMPTemporalMetadataInfo {
public:
    enum Kind : int32_t { kKindUnread = 0, kKindTicks = 1, kKindConverted = 2 };
    enum Field : int {
        kFieldName = 1,
        kFieldComment = 2,
        kFieldSpeaker = 3,
        kFieldProbability = 4,
        kFieldType = 7,
        kFieldLocation = 8,
        kFieldTarget = 9,
        kFieldCuePointType = 10,
    };
    // The text fields in their order (what a copy of a marker walks).
    static constexpr int kTextFields[] = {1, 2, 3, 4, 7, 8, 9, 10};

    XMPTemporalMetadataInfo() = default;
    // Short form: start and duration in ticks.
    XMPTemporalMetadataInfo(std::string name, std::string comment, XMP_Int64 start, XMP_Int64 duration,
                            std::string type, std::string location, std::string target, std::string cuePointType,
                            XMPCuePointParamList params, std::string speaker = {}, std::string probability = {});
    // Long form: start and duration each at a rate (numerator, denominator).
    // Times at another rate than ticks are converted to ticks (kind 2); a zero
    // or negative rate leaves the times unknown (kind 0).
    XMPTemporalMetadataInfo(std::string name, std::string comment, XMP_Int64 start, XMP_Int64 startRateNum,
                            XMP_Int64 startRateDen, XMP_Int64 duration, XMP_Int64 durationRateNum,
                            XMP_Int64 durationRateDen, std::string type, std::string location, std::string target,
                            std::string cuePointType, XMPCuePointParamList params, std::string speaker = {},
                            std::string probability = {});

    int32_t GetKind() const { return mKind; }
    // Text field by number (enum Field); an unknown number gives "".
    const std::string& GetMarkerField(int field) const;
    void SetMarkerField(int field, std::string value);

    // The six time values: start, its rate, duration, its rate.
    XMP_Int64 GetStartTime() const { return mStart; }
    XMP_Int64 GetStartRateNumerator() const { return mStartRateNum; }
    XMP_Int64 GetStartRateDenominator() const { return mStartRateDen; }
    XMP_Int64 GetDuration() const { return mDuration; }
    XMP_Int64 GetDurationRateNumerator() const { return mDurationRateNum; }
    XMP_Int64 GetDurationRateDenominator() const { return mDurationRateDen; }

    const XMPCuePointParamList& GetCuePointParams() const { return mParams; }

private:
    friend class XMPTrack;
    friend class XMPDocOpsTemporal;
    friend class MarkerReader;
    friend class TrackReader;
    friend struct detail::Access;

    int32_t mKind = kKindUnread;
    std::string mName, mComment, mSpeaker, mProbability, mType, mLocation, mTarget, mCuePointType;
    XMP_Int64 mStart = 0;
    XMP_Int64 mStartRateNum = kTickRate;
    XMP_Int64 mStartRateDen = 1;
    XMP_Int64 mDuration = 0;
    XMP_Int64 mDurationRateNum = kTickRate;
    XMP_Int64 mDurationRateDen = 1;
    XMPCuePointParamList mParams;
    // Which item of the packet's marker array this record is (0: none yet).
    uint64_t mSerial = 0;
};

// Markers by start ticks; equal starts keep the order they were added in.
using XMPMarkerMap = std::multimap<XMP_Int64, XMPTemporalMetadataInfo>;

// A track of markers at a frame rate. A track that belongs to an open
// document writes every change into the document's XMP object at once.
class XMPTrack {
public:
    // rate: frames per second in which the markers' times are written
    // (kTickRate writes tick counts).
    explicit XMPTrack(XMP_Int64 rate = kTickRate, std::string trackType = {});

    const std::string& GetTrackType() const { return mType; }
    const std::string& GetTrackName() const { return mName; }
    XMP_Int64 GetRateNumerator() const { return mRateNum; }
    XMP_Int64 GetRateDenominator() const { return mRateDen; }

    XMPMarkerMap::iterator MarkerListIteratorBegin() { return mMarkers.begin(); }
    XMPMarkerMap::iterator MarkerListIteratorEnd() { return mMarkers.end(); }
    XMPMarkerMap::const_iterator MarkerListIteratorBegin() const { return mMarkers.begin(); }
    XMPMarkerMap::const_iterator MarkerListIteratorEnd() const { return mMarkers.end(); }
    // Adds the marker at its start ticks (after markers with the same start).
    XMPMarkerMap::iterator AddMarker(const XMPTemporalMetadataInfo& marker);
    // Removes the marker at the iterator; answers the next one.
    XMPMarkerMap::iterator RemoveMarker(XMPMarkerMap::iterator at);
    void ClearMarkers();

private:
    friend class XMPDocOpsTemporal;
    friend class TrackReader;
    friend class MarkerReader;

    std::string MarkersPath() const;
    void WriteMarker(const XMPTemporalMetadataInfo& marker);

    std::string mName;
    std::string mType;
    XMP_Int64 mRateNum;
    XMP_Int64 mRateDen = 1;
    bool mRateKnown = true;
    XMPMarkerMap mMarkers;
    // The packet order of the markers (their serials), for removals.
    std::vector<uint64_t> mOrder;
    uint64_t mNextSerial = 1;
    // Set while the track belongs to an open document.
    Meta* mMeta = nullptr;
    XMP_Index mIndex = 0;
};
using XMPTrackList = std::list<XMPTrack>;

// One ingredient of a document: a source and the parts of it the document uses.
class XMP_internalIngredient {
public:
    enum Field : int {
        kFieldDocumentID = 1,
        kFieldInstanceID = 2,
        kFieldFilePath = 3,
        kFieldFromPart = 11,
        kFieldToPart = 12,
        kFieldPartMapping = 13,
        kFieldMaskMarkers = 14,
    };
    // Field by number (enum Field); an unknown number gives "".
    const std::string& GetIngredientField(int field) const;

private:
    friend class XMPDocOpsTemporal;
    std::string mDocumentID, mInstanceID, mFilePath, mFromPart, mToPart, mPartMapping, mMaskMarkers;
};
using XMPIngredientList = std::list<XMP_internalIngredient>;

// Document operations with the temporal parts of the document: its tracks,
// its ingredients and its pantry. Changes reach the XMP object at once; the
// "...Changed" calls, AddIngredientXMPTemporal and NoteChange mark the
// document so that PrepareForSave records a saved change.
class XMPDocOpsTemporal : public TXMPDocOps<std::string> {
public:
    XMPDocOpsTemporal() = default;
    XMPDocOpsTemporal(const XMPDocOpsTemporal&) = delete;
    XMPDocOpsTemporal& operator=(const XMPDocOpsTemporal&) = delete;

    // Shares the object and reads its tracks and ingredients.
    void OpenXMP(Meta* object, XMP_StringPtr mimeType, XMP_OptionBits options = 0);

    XMPTrackList::iterator TrackListIteratorBegin() { return mTracks.begin(); }
    XMPTrackList::iterator TrackListIteratorEnd() { return mTracks.end(); }
    // Appends a copy of the track, with its markers, under the name.
    XMPTrackList::iterator AddTrack(const std::string& name, const XMPTrack& track);
    void TrackListChanged();

    XMPIngredientList::iterator IngredientListIteratorBegin() { return mIngredients.begin(); }
    XMPIngredientList::iterator IngredientListIteratorEnd() { return mIngredients.end(); }
    // Removes the ingredient at the iterator; answers the next one.
    XMPIngredientList::iterator RemoveIngredient(XMPIngredientList::iterator at);
    void IngredientListChanged();
    void PantryListChanged();

    // Records the source as an ingredient using the source range (start,
    // duration) at the target range; kMaxTime as a duration is open-ended.
    // The source gets document and instance identifiers first when it has
    // none; its properties become one pantry item and its own pantry items
    // join this pantry (one item per instance identifier). The texts (null
    // allowed) are the ingredient's file path, part mapping and mask markers.
    void AddIngredientXMPTemporal(Meta& source, XMP_Int64 sourceStart, XMP_Int64 sourceDuration, XMP_Int64 targetStart,
                                  XMP_Int64 targetDuration, XMP_StringPtr filePath, XMP_StringPtr partMapping,
                                  XMP_StringPtr maskMarkers);

    // TXMPUtils::ApplyTemplate on every pantry item.
    void ApplyTemplateToPantry(const Meta& templ, XMP_OptionBits actions);

    // A part text ("time:" start ["d" duration], each a frame count with an
    // optional rate "f" num ["s" den]; without a rate the count is ticks).
    // Start and duration come out in ticks with the rate the text gave them;
    // no duration gives kMaxTime. An empty text, or one that does not start
    // with "time:", is the whole span. A malformed "time:" text raises.
    static void ParsePart(XMP_StringPtr text, XMP_Int64& start, XMP_Int64& startRateNum, XMP_Int64& startRateDen,
                          XMP_Int64& duration, XMP_Int64& durationRateNum, XMP_Int64& durationRateDen);
    // The part text of a tick range, as this library writes it.
    static std::string ComposePart(XMP_Int64 start, XMP_Int64 duration);

private:
    void CheckOpen(const char* call) const;
    void ReadIngredients();

    Meta mMeta;
    bool mOpen = false;
    XMPTrackList mTracks;
    XMPIngredientList mIngredients;
};

// Every marker of a packet within a tick range [start, end], by start: the
// document's own track markers and those of the pantry sources that its
// ingredients place in its time, mapped through the ingredients' parts and
// clipped to them, following the sources' own ingredients.
class XMPTemporalMetadataCollector {
public:
    XMPTemporalMetadataCollector(const Meta& object, XMP_Int64 start, XMP_Int64 end);

    const XMPMarkerMap& GetMarkers() const { return mMarkers; }
    XMPMarkerMap::const_iterator begin() const { return mMarkers.begin(); }
    XMPMarkerMap::const_iterator end() const { return mMarkers.end(); }
    std::size_t size() const { return mMarkers.size(); }

private:
    XMPMarkerMap mMarkers;
};

} // namespace qeltemporalxmp
