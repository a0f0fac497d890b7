/*
 * Cuts the XMP history of a document down to a time range. Top-level ingredients outside the range
 * are dropped, track markers are clipped and shifted, and the pantry of source documents is
 * thinned to what the range still uses. For the pantry, Collect follows ingredients from the
 * document into its sources, translating the range into each source's own time, and fills a map
 * from instance ID to used ranges; ThinPantryToRange then trims each used source and removes the
 * rest. TrimXMPInPlace and TrimXMP work on parsed copies and store the packet last, so an
 * exception that reaches them leaves it unchanged.
 */
#include "transcodecore/XMPHelpers.h"

#include <set>
#include <utility>

#include "XMPInternal.h"

namespace TranscodeCore {

namespace {

using qeltemporalxmp::XMPDocOpsTemporal;
using qeltemporalxmp::XMPTemporalMetadataInfo;
using Ingredient = qeltemporalxmp::XMP_internalIngredient;

// Durations of kMaxTicks are common here, so plain sums would overflow. When the sum does
// overflow, the sign of b tells which end was passed: kMaxTicks + 1 stays kMaxTicks.
XMP_Int64 SaturatingAdd(XMP_Int64 a, XMP_Int64 b)
{
    XMP_Int64 sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? kMaxTicks : INT64_MIN;
    return sum;
}

XMP_Int64 SaturatingSub(XMP_Int64 a, XMP_Int64 b)
{
    XMP_Int64 difference;
    // Subtracting a negative number can only overflow upwards, and a positive one only downwards,
    // so the sign test is the reverse of the one in SaturatingAdd.
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? kMaxTicks : INT64_MIN;
    return difference;
}

void ReadPart(const std::string& text, XMP_Int64& start, XMP_Int64& duration)
{
    XMP_Int64 startNum = 0, startDen = 0, durationNum = 0, durationDen = 0;
    // These presets stand for all time from zero, which is what remains where ParsePart sets no
    // value.
    start = 0;
    duration = kMaxTicks;
    XMPDocOpsTemporal::ParsePart(text.c_str(), start, startNum, startDen, duration, durationNum, durationDen);
}

// An empty list overlaps nothing, so a caller that passes one drops everything it tests.
bool OverlapsAny(XMP_Int64 s, XMP_Int64 d, const XMPTimeRangeList& keep)
{
    for (const XMPTimeRange& range : keep)
        if (SpansOverlap(s, d, range.start.GetTicks(), range.duration.GetTicks()))
            return true;
    return false;
}

// One hook shared by the whole process, returned by reference so that SetSourceVisitHook can
// assign to it. An empty function means no hook.
std::function<void(const std::string&, XMP_Int64, XMP_Int64)>& VisitHook()
{
    static std::function<void(const std::string&, XMP_Int64, XMP_Int64)> hook;
    return hook;
}

size_t& VisitBudgetOverride()
{
    static size_t budget = 0;
    return budget;
}

// State shared by all levels of one collection. path holds only the sources currently being
// descended into, while visited grows over the whole run and is what the budget is measured
// against.
struct Collection {
    SourceUseMap& uses;
    std::vector<std::string> path; // identifiers being descended into
    std::set<std::tuple<std::string, XMP_Int64, XMP_Int64>> visited;
    size_t budget;
};

void Collect(XMPMeta& xmp, XMP_Int64 rangeStart, XMP_Int64 rangeDuration, Collection& state)
{
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&xmp, "");
    for (auto it = doc.IngredientListIteratorBegin(); it != doc.IngredientListIteratorEnd(); ++it) {
        XMP_Int64 ts, td, fs, fd;
        ReadPart(it->GetIngredientField(Ingredient::kFieldToPart), ts, td);
        ReadPart(it->GetIngredientField(Ingredient::kFieldFromPart), fs, fd);
        // The to-part places the ingredient in this document's time, so it is compared with the
        // range; the from-part says which piece of the source it shows.
        if (!SpansOverlap(ts, td, rangeStart, rangeDuration))
            continue;
        const std::string id = it->GetIngredientField(Ingredient::kFieldInstanceID);
        auto entry = state.uses.find(id);
        // Only sources already in the map are followed. An unknown one is skipped before it is
        // counted against the budget.
        if (entry == state.uses.end())
            continue;

        XMP_Int64 usedStart, usedDuration;
        // The ingredient starts inside the range, so its source is used from the beginning. With
        // range 10 to 30 and an ingredient at 15 lasting 10 from source time 100, the use is 100
        // for min(30 - 15, 10) = 10.
        if (ts > rangeStart) {
            usedStart = fs;
            usedDuration = std::min(SaturatingSub(SaturatingAdd(rangeStart, rangeDuration), ts), td);
        } else {
            // The ingredient starts at or before the range, so the part ahead of it is skipped in
            // the source too. With range 10 to 30 and an ingredient at 4 showing 20 ticks from
            // 100, the offset is 6 and the use is 106 for min(20, 14) = 14.
            const XMP_Int64 offset = SaturatingSub(rangeStart, ts);
            usedStart = SaturatingAdd(fs, offset);
            usedDuration = std::min(rangeDuration, SaturatingSub(fd, offset));
        }
        // Goes negative when the from-part is shorter than the offset. The zero-length use is
        // still recorded and so still keeps the source.
        if (usedDuration < 0)
            usedDuration = 0;

        // A pair already visited adds nothing new to any overlap test.
        if (!state.visited.emplace(id, usedStart, usedDuration).second)
            continue;
        // Checked after the insertion: a budget of N allows N distinct visits, and the next one
        // throws.
        if (state.visited.size() > state.budget)
            throw XMP_Error(kXMPErr_Unknown, "source history too large to trim");
        if (VisitHook())
            VisitHook()(id, usedStart, usedDuration);
        // Recorded before the path check below, so a source that refers back to itself still gets
        // the range. The check also keeps an object from being reopened while an outer call is
        // iterating over its ingredients.
        entry->second.ranges.push_back(
            {qelmediatypes::TickTime::TicksToTime(usedStart), qelmediatypes::TickTime::TicksToTime(usedDuration)});

        // A source that refers back to one being descended into is not entered again.
        if (std::find(state.path.begin(), state.path.end(), id) != state.path.end())
            continue;
        state.path.push_back(id);
        Collect(entry->second.xmp, usedStart, usedDuration, state);
        state.path.pop_back();
    }
}

} // namespace

namespace testing {
void SetSourceVisitHook(std::function<void(const std::string&, XMP_Int64, XMP_Int64)> hook)
{
    VisitHook() = std::move(hook);
}
void SetSourceVisitBudget(size_t budget) { VisitBudgetOverride() = budget; }
} // namespace testing

bool SpansOverlap(XMP_Int64 s, XMP_Int64 d, XMP_Int64 S, XMP_Int64 D)
{
    // With a span from 0 to 10, one starting at 10 overlaps and one starting at 11 does not.
    return SaturatingAdd(s, d) >= S && SaturatingAdd(S, D) >= s;
}

void DropMarkersOutsideRanges(XMPMeta& xmp, const XMPTimeRangeList& keep)
{
    if (!xmp.DoesPropertyExist(kXMP_NS_DM, "Tracks"))
        return;
    try {
        std::string instanceID;
        // The ID is read before the edit and written back after PrepareForSave, because
        // ingredients refer to their source by it and must still find this document.
        xmp.GetProperty(kXMP_NS_XMP_MM, "InstanceID", &instanceID, nullptr);
        XMPDocOpsTemporal doc;
        doc.OpenXMP(&xmp, "");
        for (auto track = doc.TrackListIteratorBegin(); track != doc.TrackListIteratorEnd(); ++track) {
            for (auto marker = track->MarkerListIteratorBegin(); marker != track->MarkerListIteratorEnd();) {
                if (OverlapsAny(marker->second.GetStartTime(), marker->second.GetDuration(), keep))
                    ++marker;
                else
                    marker = track->RemoveMarker(marker);
            }
        }
        doc.TrackListChanged();
        doc.NoteChange("/metadata");
        doc.PrepareForSave("");
        if (!instanceID.empty())
            xmp.SetProperty(kXMP_NS_XMP_MM, "InstanceID", instanceID);
    } catch (const XMP_Error&) {
        // What was removed stays removed.
    }
}

void DropIngredientsOutsideRanges(XMPMeta& xmp, const XMPTimeRangeList& keep)
{
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&xmp, "");
    for (auto it = doc.IngredientListIteratorBegin(); it != doc.IngredientListIteratorEnd();) {
        XMP_Int64 ts, td;
        ReadPart(it->GetIngredientField(Ingredient::kFieldToPart), ts, td);
        if (OverlapsAny(ts, td, keep)) {
            ++it;
        } else {
            it = doc.RemoveIngredient(it);
            doc.IngredientListChanged();
            doc.PantryListChanged();
        }
    }
    doc.PrepareForSave("", nullptr, nullptr, 0);
}

void DropIngredientsOutsideRange(XMPMeta& xmp, qelmediatypes::TickTime start, qelmediatypes::TickTime duration)
{
    DropIngredientsOutsideRanges(xmp, {{start, duration}});
}

void CollectUsedSourceRanges(XMPMeta& xmp, qelmediatypes::TickTime start, qelmediatypes::TickTime duration,
                             SourceUseMap& uses)
{
    // An override of 0 means none is set, so the default budget applies.
    Collection state{uses, {}, {}, VisitBudgetOverride() ? VisitBudgetOverride() : kSourceVisitBudget};
    Collect(xmp, start.GetTicks(), duration.GetTicks(), state);
}

// Moves the markers so that start becomes time zero. For a range of 100 to 200, a marker at 120
// lasting 30 moves to 20, one from 50 to 250 becomes 0 lasting 100, one from 80 to 120 becomes 0
// lasting 20, and one from 180 to 230 becomes 80 lasting 20. A marker that ends exactly at the
// range start is dropped.
void TrimTrackMarkersToRange(XMPMeta& xmp, qelmediatypes::TickTime start, qelmediatypes::TickTime end)
{
    if (!xmp.DoesPropertyExist(kXMP_NS_DM, "Tracks"))
        return;
    const XMP_Int64 S = start.GetTicks();
    const XMP_Int64 E = end.GetTicks();
    XMPDocOpsTemporal doc;
    try {
        doc.OpenXMP(&xmp, "", 0);
        for (auto track = doc.TrackListIteratorBegin(); track != doc.TrackListIteratorEnd(); ++track) {
            // A multimap, because several markers may share one start time and all of them must
            // survive a rollback.
            std::multimap<XMP_Int64, XMPTemporalMetadataInfo> original;
            for (auto it = track->MarkerListIteratorBegin(); it != track->MarkerListIteratorEnd(); ++it)
                original.emplace(it->first, it->second);
            // The re-timed list is built before the track is cleared, so a
            // failure can give the track its markers back.
            std::vector<XMPTemporalMetadataInfo> retimed;
            for (const auto& [s, marker] : original) {
                const XMP_Int64 e = SaturatingAdd(s, marker.GetDuration());
                if (s >= S && e <= E)
                    retimed.push_back(CopyMarkerWithTimes(marker, s - S, marker.GetDuration()));
                else if (s < S && e > E)
                    retimed.push_back(CopyMarkerWithTimes(marker, 0, SaturatingSub(E, S)));
                else if (s < S && e > S)
                    retimed.push_back(CopyMarkerWithTimes(marker, 0, SaturatingSub(e, S)));
                else if (s < E && e > E)
                    retimed.push_back(CopyMarkerWithTimes(marker, SaturatingSub(s, S), SaturatingSub(E, s)));
            }
            try {
                track->ClearMarkers();
                for (const XMPTemporalMetadataInfo& marker : retimed)
                    track->AddMarker(marker);
            } catch (const XMP_Error&) {
                track->ClearMarkers();
                for (const auto& entry : original)
                    track->AddMarker(entry.second);
                // Thrown on to the outer catch, so the tracks after this one keep their old times.
                throw;
            }
        }
        doc.TrackListChanged();
        doc.NoteChange("/metadata");
        doc.PrepareForSave("", nullptr, nullptr, 0);
    } catch (const XMP_Error&) {
        // Tracks already done stay re-timed.
    }
}

void ThinPantryToRange(XMPMeta& xmp, qelmediatypes::TickTime start, qelmediatypes::TickTime end)
{
    const XMP_Index n = xmp.CountArrayItems(kXMP_NS_XMP_MM, "Pantry");
    SourceUseMap uses;
    // XMP array items count from 1. Every item is copied out before the array is changed, so the
    // rewriting below can overwrite positions freely.
    for (XMP_Index i = 1; i <= n; ++i) {
        std::string itemPath;
        XMPUtils::ComposeArrayItemPath(kXMP_NS_XMP_MM, "Pantry", i, &itemPath);
        XMPMeta item;
        XMPUtils::DuplicateSubtree(xmp, &item, kXMP_NS_XMP_MM, itemPath.c_str(), "*", "*", 0);
        const std::string text = SerializePacket(item);
        XMPMeta normalised;
        normalised.ParseFromBuffer(text.c_str(), XMP_StringLen(text.size()), 0);
        std::string id;
        normalised.GetProperty(kXMP_NS_XMP_MM, "InstanceID", &id, nullptr);
        // Items without an ID cannot be referred to and do not survive the rewriting. When two
        // items share an ID, emplace keeps the first.
        if (!id.empty())
            uses.emplace(id, SourceUse{{}, normalised});
    }

    CollectUsedSourceRanges(
        xmp, start, qelmediatypes::TickTime::TicksToTime(SaturatingSub(end.GetTicks(), start.GetTicks())), uses);

    // Used sources are written back to positions 1, 2 and so on, in order of their IDs. There are
    // never more of them than the n original items.
    XMP_Index k = 1;
    for (auto& [id, use] : uses) {
        if (use.ranges.empty())
            continue;
        // Sources are trimmed against their own used ranges, and their markers keep their times,
        // unlike those of the main document.
        DropIngredientsOutsideRanges(use.xmp, use.ranges);
        DropMarkersOutsideRanges(use.xmp, use.ranges);
        std::string itemPath;
        XMPUtils::ComposeArrayItemPath(kXMP_NS_XMP_MM, "Pantry", k, &itemPath);
        XMPUtils::DuplicateSubtree(use.xmp, &xmp, "*", "*", kXMP_NS_XMP_MM, itemPath.c_str(), kXMP_DeleteExisting);
        ++k;
    }
    const XMP_Index kept = k - 1;
    while (k <= n) {
        // Deleting an item moves the later ones down, so the index stays the same. With 5 items
        // and 2 kept, item 3 is deleted three times.
        xmp.DeleteArrayItem(kXMP_NS_XMP_MM, "Pantry", kept + 1);
        ++k;
    }
}

void TrimXMPInPlace(Kvx::BinaryData& packet, qelmediatypes::TickTime start, qelmediatypes::TickTime end)
{
    try {
        XMPMeta xmp = ParsePacket(packet);
        // Ingredients go first, so that ThinPantryToRange follows only those that remain and drops
        // sources nothing else uses.
        DropIngredientsOutsideRange(
            xmp, start, qelmediatypes::TickTime::TicksToTime(SaturatingSub(end.GetTicks(), start.GetTicks())));
        TrimTrackMarkersToRange(xmp, start, end);
        ThinPantryToRange(xmp, start, end);
        StorePacket(xmp, packet);
    } catch (...) {
        // The packet stays as it was.
    }
}

void TrimXMP(Kvx::BinaryData& packet, Kvx::BinaryData& sourcePacket, qelmediatypes::TickTime start,
             qelmediatypes::TickTime end)
{
    try {
        XMPMeta p = ParsePacket(packet);
        const XMPMeta h = ParsePacket(sourcePacket);
        for (const char* name : {"Ingredients", "Pantry"}) {
            // Deleted even when the source packet lacks the property, so the result never mixes
            // the ingredients of one packet with the pantry of the other.
            p.DeleteProperty(kXMP_NS_XMP_MM, name);
            if (h.DoesPropertyExist(kXMP_NS_XMP_MM, name))
                XMPUtils::DuplicateSubtree(h, &p, kXMP_NS_XMP_MM, name, kXMP_NS_XMP_MM, name, 0);
        }
        ThinPantryToRange(p, start, end);
        StorePacket(p, packet);
    } catch (...) {
        // The packet stays as it was.
    }
}

} // namespace TranscodeCore
