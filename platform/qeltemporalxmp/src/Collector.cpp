// Every marker that a packet places in its time: its own and, through its
// ingredients, those of the sources kept in its pantry.
#include <set>

#include "Detail.h"

namespace qeltemporalxmp {

using namespace detail;

namespace {

constexpr const char* kMM = kXMP_NS_XMP_MM;
using Utils = TXMPUtils<std::string>;

// Far beyond any 64-bit time, so open ends never clip.
constexpr Wide kInfinity = Wide(kMaxTime) * 4;
// Bounds the walk through sources that share sources of their own.
constexpr int kMaxSourceVisits = 4096;

Wide End(XMP_Int64 start, XMP_Int64 duration) { return duration == kMaxTime ? kInfinity : Wide(start) + duration; }

struct Walk {
    XMP_Int64 rangeStart, rangeEnd;
    std::map<std::string, Meta> pantry;
    std::set<std::string> onPath;
    int visits = 0;
    XMPMarkerMap* out;

    void AddPantry(const Meta& meta)
    {
        XMP_OptionBits bits = 0;
        if (!meta.GetProperty(kMM, "xmpMM:Pantry", nullptr, &bits) || !(bits & kXMP_PropValueIsArray))
            return;
        XMP_Index n = meta.CountArrayItems(kMM, "xmpMM:Pantry");
        for (XMP_Index i = 1; i <= n; ++i) {
            std::string item = "xmpMM:Pantry[" + std::to_string(i) + "]";
            std::string id = Get(meta, kMM, item + "/xmpMM:InstanceID");
            if (id.empty() || pantry.count(id))
                continue;
            Meta source;
            Utils::DuplicateSubtree(meta, &source, kMM, item.c_str(), "*", "*");
            pantry.emplace(id, source);
        }
    }

    // Markers of `meta` inside its window [lo, hi] (its own time) land at
    // time + offset in the collected document's time.
    void Collect(const Meta& meta, Wide offset, Wide lo, Wide hi, bool clip)
    {
        for (const XMPTrack& track : ReadTracks(meta)) {
            for (auto it = track.MarkerListIteratorBegin(); it != track.MarkerListIteratorEnd(); ++it) {
                const XMPTemporalMetadataInfo& marker = it->second;
                Wide s = marker.GetStartTime(), e = End(marker.GetStartTime(), marker.GetDuration());
                if (clip) {
                    s = std::max(s, lo);
                    e = std::min(e, hi);
                    if (s > e)
                        continue;
                }
                Wide start = s + offset, end = e + offset;
                if (start > Wide(rangeEnd) || end < Wide(rangeStart) || end < 0)
                    continue;
                XMPTemporalMetadataInfo copy = marker;
                if (clip) {
                    // Mapped sums saturate at the largest time.
                    start = std::max<Wide>(start, 0);
                    XMP_Int64 at = Clamp(start);
                    XMP_Int64 duration = Clamp(std::min<Wide>(end, Wide(kMaxTime)) - at);
                    Access::SetTimes(copy, at, duration);
                }
                out->emplace_hint(out->upper_bound(copy.GetStartTime()), copy.GetStartTime(), copy);
            }
        }

        XMP_OptionBits bits = 0;
        if (!meta.GetProperty(kMM, "xmpMM:Ingredients", nullptr, &bits) || !(bits & kXMP_PropValueIsArray))
            return;
        XMP_Index n = meta.CountArrayItems(kMM, "xmpMM:Ingredients");
        for (XMP_Index i = 1; i <= n; ++i) {
            std::string base = "xmpMM:Ingredients[" + std::to_string(i) + "]/stRef:";
            std::string id = Get(meta, kMM, base + "instanceID");
            auto source = pantry.find(id);
            if (id.empty() || source == pantry.end() || onPath.count(id) || ++visits > kMaxSourceVisits)
                continue;
            XMP_Int64 ts, fs, td, fd, rn, rd;
            try {
                XMPDocOpsTemporal::ParsePart(Get(meta, kMM, base + "toPart").c_str(), ts, rn, rd, td, rn, rd);
                XMPDocOpsTemporal::ParsePart(Get(meta, kMM, base + "fromPart").c_str(), fs, rn, rd, fd, rn, rd);
            } catch (const XMP_Error&) {
                continue; // a part that cannot be read places nothing
            }
            // The part of the source in use, in the source's time.
            Wide length = std::min(End(0, td), End(0, fd));
            Wide srcLo = fs, srcHi = Wide(fs) + length;
            // This document's window seen from the source.
            Wide shift = Wide(ts) - fs;
            srcLo = std::max(srcLo, lo - shift);
            srcHi = std::min(srcHi, hi - shift);
            if (srcLo > srcHi)
                continue;
            Meta sourceMeta = source->second;
            AddPantry(sourceMeta);
            onPath.insert(id);
            Collect(sourceMeta, offset + shift, srcLo, srcHi, true);
            onPath.erase(id);
        }
    }
};

} // namespace

XMPTemporalMetadataCollector::XMPTemporalMetadataCollector(const Meta& object, XMP_Int64 start, XMP_Int64 end)
{
    Walk walk{start, end, {}, {}, 0, &mMarkers};
    walk.AddPantry(object);
    std::string self = Get(object, kMM, "xmpMM:InstanceID");
    if (!self.empty())
        walk.onPath.insert(self);
    walk.Collect(object, 0, -kInfinity, kInfinity, false);
}

} // namespace qeltemporalxmp
