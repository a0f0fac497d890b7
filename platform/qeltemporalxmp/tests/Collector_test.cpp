// The collector: a packet's own markers and those its ingredients place in
// its time from the pantry, mapped, clipped and bounded.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "qeltemporalxmp/TemporalXMP.h"

using namespace qeltemporalxmp;

namespace {

using Utils = TXMPUtils<std::string>;

// A document with one track of markers (name, start, duration in ticks).
Meta WithMarkers(const std::string& iid, const std::vector<std::tuple<std::string, XMP_Int64, XMP_Int64>>& markers)
{
    Meta m;
    if (!iid.empty()) {
        m.SetProperty(kXMP_NS_XMP_MM, "InstanceID", iid.c_str());
        m.SetProperty(kXMP_NS_XMP_MM, "DocumentID", ("xmp.did:" + iid).c_str());
    }
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&m, "", 0);
    auto track = doc.AddTrack("t", XMPTrack());
    for (auto& [name, start, duration] : markers)
        track->AddMarker(XMPTemporalMetadataInfo(name, "", start, duration, "", "", "", "", {}));
    return m;
}

// An ingredient item written by hand, so parts may be missing or odd.
void AddIngredient(Meta& m, const std::string& iid, const char* fromPart, const char* toPart)
{
    if (!m.DoesPropertyExist(kXMP_NS_XMP_MM, "Ingredients"))
        m.SetProperty(kXMP_NS_XMP_MM, "Ingredients", nullptr, kXMP_PropValueIsArray);
    m.AppendArrayItem(kXMP_NS_XMP_MM, "Ingredients", kXMP_PropValueIsArray, nullptr, kXMP_PropValueIsStruct);
    m.SetProperty(kXMP_NS_XMP_MM, "Ingredients[last()]/stRef:instanceID", iid.c_str());
    if (fromPart)
        m.SetProperty(kXMP_NS_XMP_MM, "Ingredients[last()]/stRef:fromPart", fromPart);
    if (toPart)
        m.SetProperty(kXMP_NS_XMP_MM, "Ingredients[last()]/stRef:toPart", toPart);
}

void AddToPantry(Meta& m, const Meta& source)
{
    if (!m.DoesPropertyExist(kXMP_NS_XMP_MM, "Pantry"))
        m.SetProperty(kXMP_NS_XMP_MM, "Pantry", nullptr, kXMP_PropValueIsArray);
    XMP_Index n = m.CountArrayItems(kXMP_NS_XMP_MM, "Pantry");
    Utils::DuplicateSubtree(source, &m, "*", "*", kXMP_NS_XMP_MM,
                            ("xmpMM:Pantry[" + std::to_string(n + 1) + "]").c_str());
}

std::string Part(XMP_Int64 start, XMP_Int64 duration) { return XMPDocOpsTemporal::ComposePart(start, duration); }

using Got = std::vector<std::tuple<std::string, XMP_Int64, XMP_Int64>>;
Got Collect(const Meta& m, XMP_Int64 start, XMP_Int64 end)
{
    Got out;
    for (const auto& [at, marker] : XMPTemporalMetadataCollector(m, start, end)) {
        EXPECT_EQ(at, marker.GetStartTime());
        out.emplace_back(marker.GetMarkerField(1), marker.GetStartTime(), marker.GetDuration());
    }
    return out;
}

} // namespace

// Own markers: those that touch the range, with their own times.
TEST(TemporalCollector, OwnMarkersWithinTheRange)
{
    Meta m = WithMarkers("xmp.iid:top", {{"c", 30, 1}, {"a", 10, 5}, {"b", 20, 0}, {"d", 40, kMaxTime}});
    EXPECT_EQ(Collect(m, 0, kMaxTime), (Got{{"a", 10, 5}, {"b", 20, 0}, {"c", 30, 1}, {"d", 40, kMaxTime}}));
    EXPECT_EQ(Collect(m, 15, 25), (Got{{"a", 10, 5}, {"b", 20, 0}}));
    EXPECT_EQ(Collect(m, 31, 35), (Got{{"c", 30, 1}}));
    EXPECT_EQ(Collect(m, 1000, 2000), (Got{{"d", 40, kMaxTime}}));
}

// A pantry source's markers come mapped through the parts and clipped to
// them; an ingredient without parts places the whole source at its times;
// with the pantry deleted only the own markers are left.
TEST(TemporalCollector, PantrySourcesMappedAndClipped)
{
    Meta source =
        WithMarkers("xmp.iid:src", {{"before", 10, 10}, {"across", 30, 20}, {"inside", 50, 5}, {"after", 90, 5}});
    Meta whole = WithMarkers("xmp.iid:whole", {{"w", 7, 3}});
    Meta top = WithMarkers("xmp.iid:top", {{"own", 0, 1}});
    AddIngredient(top, "xmp.iid:src", Part(40, 40).c_str(), Part(1000, 40).c_str());
    AddIngredient(top, "xmp.iid:whole", nullptr, nullptr);
    AddIngredient(top, "xmp.iid:missing", nullptr, nullptr);  // not in the pantry: nothing
    AddIngredient(top, "xmp.iid:whole", "time:bad", nullptr); // a part that cannot be read: nothing
    AddToPantry(top, source);
    AddToPantry(top, whole);
    top = xmptest::Parse(xmptest::Serialize(top));

    EXPECT_EQ(Collect(top, 0, kMaxTime), (Got{{"own", 0, 1}, {"w", 7, 3}, {"across", 1000, 10}, {"inside", 1010, 5}}));
    EXPECT_EQ(Collect(top, 1012, 1020), (Got{{"inside", 1010, 5}}));

    top.DeleteProperty(kXMP_NS_XMP_MM, "Pantry");
    EXPECT_EQ(Collect(top, 0, kMaxTime), (Got{{"own", 0, 1}}));
}

// Sources of sources are followed through the top pantry; a pantry whose
// sources refer back to each other (and to the top) ends.
TEST(TemporalCollector, NestedAndCyclicPantryEnds)
{
    Meta a = WithMarkers("xmp.iid:a", {{"a", 5, 0}});
    Meta b = WithMarkers("xmp.iid:b", {{"b", 6, 0}});
    AddIngredient(a, "xmp.iid:b", Part(0, 100).c_str(), Part(100, 100).c_str());
    AddIngredient(b, "xmp.iid:a", nullptr, nullptr);
    AddIngredient(b, "xmp.iid:top", nullptr, nullptr);
    Meta top = WithMarkers("xmp.iid:top", {});
    AddIngredient(top, "xmp.iid:a", Part(0, 1000).c_str(), Part(1000, 1000).c_str());
    AddToPantry(top, a);
    AddToPantry(top, b);
    AddToPantry(top, top.Clone());
    EXPECT_EQ(Collect(top, 0, kMaxTime), (Got{{"a", 1005, 0}, {"b", 1106, 0}}));
}

// Parts near the largest time saturate instead of wrapping: a marker mapped
// past the largest time is gone, an open one ends at the largest time.
TEST(TemporalCollector, PartsNearTheLargestTimeDoNotWrap)
{
    Meta source = WithMarkers("xmp.iid:src", {{"far", kMaxTime - 10, kMaxTime}, {"open", 10, kMaxTime}});
    Meta top = WithMarkers("xmp.iid:top", {});
    AddIngredient(top, "xmp.iid:src", nullptr, Part(kMaxTime - 50, kMaxTime).c_str());
    AddToPantry(top, source);
    EXPECT_EQ(Collect(top, 0, kMaxTime), (Got{{"open", kMaxTime - 40, 40}}));
    EXPECT_EQ(Collect(top, kMaxTime, kMaxTime), (Got{{"open", kMaxTime - 40, 40}}));
}
