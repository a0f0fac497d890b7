// Trimming a packet to a time range: markers, ingredients and the pantry.
#include <gtest/gtest.h>

#include <map>

#include "MetadataTestSupport.h"
#include "qeltemporalxmp/FaultSeam.h"
#include "transcodecore/XMPHelpers.h"

namespace {

using namespace TranscodeCore;
using Info = qeltemporalxmp::XMPTemporalMetadataInfo;
using qelmediatypes::TickTime;

constexpr int64_t kSecond = qelmediatypes::kTicksPerSecond;

TickTime T(int64_t ticks) { return TickTime::TicksToTime(ticks); }

// fromStart and fromDuration are the part taken from the source; toStart and toDuration are where
// that part sits in the document using it. The values are ticks, and kMaxTicks as a duration
// leaves the part open-ended.
struct Ingredient {
    std::string id;
    int64_t fromStart, fromDuration, toStart, toDuration;
};

std::string Part(int64_t start, int64_t duration)
{
    return qeltemporalxmp::XMPDocOpsTemporal::ComposePart(start, duration);
}

std::string IngredientsXML(const std::vector<Ingredient>& list)
{
    if (list.empty())
        return {};
    std::string xml = "<xmpMM:Ingredients><rdf:Bag>";
    for (const Ingredient& i : list)
        xml += "<rdf:li rdf:parseType=\"Resource\"><stRef:instanceID>" + i.id + "</stRef:instanceID><stRef:fromPart>" +
               Part(i.fromStart, i.fromDuration) + "</stRef:fromPart><stRef:toPart>" + Part(i.toStart, i.toDuration) +
               "</stRef:toPart></rdf:li>";
    return xml + "</rdf:Bag></xmpMM:Ingredients>";
}

struct PantryItem {
    std::string id; // empty: no identifier
    // Sources of the item itself. They may name other pantry items, so a pantry can form chains,
    // diamonds and cycles.
    std::vector<Ingredient> ingredients;
    std::string extra = {};
};

// Items keep the given order, duplicates included, and an item whose id is empty gets no
// InstanceID, so the tests can check what trimming does with such pantries.
std::string PackedDoc(const std::string& id, const std::vector<Ingredient>& ingredients,
                      const std::vector<PantryItem>& pantry, const std::string& extra = {})
{
    std::string body = "<xmpMM:InstanceID>" + id + "</xmpMM:InstanceID>" + IngredientsXML(ingredients) + extra;
    if (!pantry.empty()) {
        body += "<xmpMM:Pantry><rdf:Bag>";
        for (const PantryItem& item : pantry) {
            body += "<rdf:li rdf:parseType=\"Resource\">";
            if (!item.id.empty())
                body += "<xmpMM:InstanceID>" + item.id + "</xmpMM:InstanceID>";
            body += IngredientsXML(item.ingredients) + item.extra + "</rdf:li>";
        }
        body += "</rdf:Bag></xmpMM:Pantry>";
    }
    return mdtest::Wrap(body);
}

XMPMeta Meta(const std::string& text) { return ParsePacket(mdtest::Packet(text)); }

std::vector<std::string> PantryIDs(const XMPMeta& xmp)
{
    std::vector<std::string> ids;
    const XMP_Index n = xmp.CountArrayItems(kXMP_NS_XMP_MM, "Pantry");
    for (XMP_Index i = 1; i <= n; ++i)
        ids.push_back(mdtest::Property(xmp, kXMP_NS_XMP_MM,
                                       ("xmpMM:Pantry[" + std::to_string(i) + "]/xmpMM:InstanceID").c_str()));
    return ids;
}

// Prepares the map that CollectUsedSourceRanges fills: one entry per identifier, with no ranges
// yet. Ingredients whose identifier has no entry are ignored there.
SourceUseMap UsesOfPantry(const XMPMeta& xmp)
{
    SourceUseMap uses;
    const XMP_Index n = xmp.CountArrayItems(kXMP_NS_XMP_MM, "Pantry");
    for (XMP_Index i = 1; i <= n; ++i) {
        std::string path;
        XMPUtils::ComposeArrayItemPath(kXMP_NS_XMP_MM, "Pantry", i, &path);
        XMPMeta item;
        // Copies the fields of the item to the top level of a new object, so InstanceID can be
        // read without the Pantry path.
        XMPUtils::DuplicateSubtree(xmp, &item, kXMP_NS_XMP_MM, path.c_str(), "*", "*", 0);
        std::string id;
        item.GetProperty(kXMP_NS_XMP_MM, "InstanceID", &id, nullptr);
        // emplace leaves an existing entry alone, so of items with the same identifier the first
        // counts.
        uses.emplace(id, SourceUse{{}, item});
    }
    return uses;
}

std::vector<std::pair<int64_t, int64_t>> Ranges(const SourceUse& use)
{
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const XMPTimeRange& r : use.ranges)
        out.emplace_back(r.start.GetTicks(), r.duration.GetTicks());
    return out;
}

// A packet with one tick-rate track of the given (start, duration) markers.
Kvx::BinaryData MarkerPacket(const std::vector<std::pair<int64_t, int64_t>>& markers, const std::string& id = "")
{
    XMPMeta xmp;
    if (!id.empty())
        xmp.SetProperty(kXMP_NS_XMP_MM, "InstanceID", id);
    qeltemporalxmp::XMPDocOpsTemporal doc;
    // The editor works on xmp directly: markers are in it as soon as AddMarker returns, so
    // StorePacket can serialise it without a closing step.
    doc.OpenXMP(&xmp, "");
    auto track = doc.AddTrack("Markers", qeltemporalxmp::XMPTrack(qeltemporalxmp::kTickRate, "Cue"));
    // Names follow the order of the argument, m1, m2 and so on, so a marker can be recognised
    // after its start has changed.
    int n = 0;
    for (const auto& [start, duration] : markers)
        track->AddMarker(Info("m" + std::to_string(++n), "c", start, duration, "Chapter", "", "", "", {{"k", "v"}}));
    Kvx::BinaryData packet;
    StorePacket(xmp, packet);
    return packet;
}

// (name, start, duration) of every marker, in order.
std::vector<std::tuple<std::string, int64_t, int64_t>> MarkerTimes(XMPMeta xmp)
{
    qeltemporalxmp::XMPDocOpsTemporal doc;
    doc.OpenXMP(&xmp, "");
    std::vector<std::tuple<std::string, int64_t, int64_t>> out;
    for (auto t = doc.TrackListIteratorBegin(); t != doc.TrackListIteratorEnd(); ++t)
        for (auto m = t->MarkerListIteratorBegin(); m != t->MarkerListIteratorEnd(); ++m)
            out.emplace_back(m->second.GetMarkerField(Info::kFieldName), m->first, m->second.GetDuration());
    return out;
}

// Touching counts as overlap: 0 to 10 meets 10 to 15, while 0 to 9 does not. A span of zero length
// overlaps when its point lies within the other. An end past kMaxTicks counts as kMaxTicks;
// without that limit, max - 1 plus max could overflow and turn the answer round.
TEST(XMPTrimming, OverlapTouchesAndSaturates)
{
    const int64_t max = kMaxTicks;
    const struct {
        int64_t s, d, S, D;
        bool overlap;
    } cases[] = {
        {0, 10, 10, 5, true},         {0, 9, 10, 5, false},   {15, 1, 10, 5, true},   {16, 1, 10, 5, false},
        {12, 0, 10, 5, true},         {0, max, 10, 5, true},  {10, max, 0, 10, true}, {11, max, 0, 10, false},
        {max - 1, max, 0, max, true}, {max, 0, max, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpansOverlap(c.s, c.d, c.S, c.D), c.overlap) << c.s << " " << c.d << " " << c.S << " " << c.D;
}

// TrimTrackMarkersToRange takes a start and an end, not a duration. Markers are clipped to 10 to
// 20 seconds and then moved back by 10: m2 runs from 5 to 15, is cut to 10 to 15 and becomes start
// 0, length 5. A marker with length that merely ends at the range's start goes, while one of zero
// length at the range's end stays.
TEST(XMPTrimming, TrackMarkersAreRetimedToTheRange)
{
    Kvx::BinaryData packet = MarkerPacket({{12 * kSecond, 2 * kSecond},
                                           {5 * kSecond, 10 * kSecond},
                                           {8 * kSecond, 20 * kSecond},
                                           {18 * kSecond, 5 * kSecond},
                                           {25 * kSecond, 1 * kSecond},
                                           {8 * kSecond, 2 * kSecond}, // ends at the range's start
                                           {20 * kSecond, 0}});        // zero length at the range's end
    XMPMeta xmp = ParsePacket(packet);
    TrimTrackMarkersToRange(xmp, T(10 * kSecond), T(20 * kSecond));
    const auto times = MarkerTimes(xmp);
    const std::vector<std::tuple<std::string, int64_t, int64_t>> expected = {{"m2", 0, 5 * kSecond},
                                                                             {"m3", 0, 10 * kSecond},
                                                                             {"m1", 2 * kSecond, 2 * kSecond},
                                                                             {"m4", 8 * kSecond, 2 * kSecond},
                                                                             {"m7", 10 * kSecond, 0}};
    EXPECT_EQ(times, expected);
    Kvx::BinaryData out;
    StorePacket(xmp, out);
    EXPECT_TRUE(mdtest::IsWellFormed(out));

    // Texts and parameters travel with the copies.
    qeltemporalxmp::XMPDocOpsTemporal doc;
    doc.OpenXMP(&xmp, "");
    const Info& first = doc.TrackListIteratorBegin()->MarkerListIteratorBegin()->second;
    EXPECT_EQ(first.GetMarkerField(Info::kFieldComment), "c");
    EXPECT_EQ(first.GetCuePointParams().size(), 1u);
}

TEST(XMPTrimming, AFailureHalfWayThroughATrackKeepsItsMarkers)
{
    Kvx::BinaryData packet = MarkerPacket({{11 * kSecond, kSecond}, {12 * kSecond, kSecond}, {13 * kSecond, kSecond}});
    const auto before = MarkerTimes(ParsePacket(packet));
    XMPMeta xmp = ParsePacket(packet);
    // Set after MarkerPacket, which calls AddMarker itself, and cleared once the trim is done. The
    // trim reports nothing to the caller; a track whose copies cannot all be added keeps its old
    // markers instead of a partly retimed set.
    qeltemporalxmp::testing::FailCall(qeltemporalxmp::testing::FaultCall::AddMarker, 1);
    TrimTrackMarkersToRange(xmp, T(10 * kSecond), T(20 * kSecond));
    qeltemporalxmp::testing::ClearFault();
    EXPECT_EQ(MarkerTimes(xmp), before);
}

TEST(XMPTrimming, MarkerRemovalKeepsIdentityAndSkipsPacketsWithoutTracks)
{
    XMPMeta xmp = ParsePacket(MarkerPacket({{kSecond, kSecond}}, "xmp.iid:keep"));
    // An empty range list means no marker is in use, so all of them go; the identifier stays.
    DropMarkersOutsideRanges(xmp, {});
    EXPECT_TRUE(MarkerTimes(xmp).empty());
    EXPECT_EQ(mdtest::Property(xmp, kXMP_NS_XMP_MM, "InstanceID"), "xmp.iid:keep");

    const Kvx::BinaryData plain = mdtest::Packet(mdtest::Wrap("<xmpMM:InstanceID>x</xmpMM:InstanceID>"));
    XMPMeta untouched = ParsePacket(plain);
    // The parsed object is serialised for the comparison, since the writer may lay out a packet
    // differently from plain. Equality shows that neither call adds track properties to a packet
    // without tracks.
    const std::string before = SerializePacket(untouched);
    DropMarkersOutsideRanges(untouched, {});
    TrimTrackMarkersToRange(untouched, T(0), T(kSecond));
    EXPECT_EQ(SerializePacket(untouched), before);
}

TEST(XMPTrimming, MarkerRemovalKeepsWhatItRemovedBeforeAnError)
{
    XMPMeta xmp = ParsePacket(MarkerPacket({{kSecond, kSecond}, {2 * kSecond, kSecond}, {3 * kSecond, kSecond}}));
    // The first removal goes through and the second fails, so m1 is gone and m2 and m3 remain.
    // Unlike retiming, removal is not rolled back.
    qeltemporalxmp::testing::FailCall(qeltemporalxmp::testing::FaultCall::RemoveMarker, 1);
    DropMarkersOutsideRanges(xmp, {});
    qeltemporalxmp::testing::ClearFault();
    const auto left = MarkerTimes(xmp);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(std::get<0>(left[0]), "m2");
}

// The last argument is a duration here, giving a range of 12 to 17 seconds. The target part
// decides: open starts at 10 and has no end, early is over at 5, and late begins at 30.
TEST(XMPTrimming, IngredientsOutsideTheRangeGo)
{
    XMPMeta xmp = Meta(PackedDoc("doc",
                                 {{"open", 0, kMaxTicks, 10 * kSecond, kMaxTicks},
                                  {"early", 0, kSecond, 0, 5 * kSecond},
                                  {"late", 0, kSecond, 30 * kSecond, kSecond}},
                                 {}));
    DropIngredientsOutsideRange(xmp, T(12 * kSecond), T(5 * kSecond));
    ASSERT_EQ(xmp.CountArrayItems(kXMP_NS_XMP_MM, "Ingredients"), 1);
    EXPECT_EQ(mdtest::Property(xmp, kXMP_NS_XMP_MM, "xmpMM:Ingredients[1]/stRef:instanceID"), "open");
}

// The used start is fromStart plus the distance from toStart to the range's start: at 12 seconds
// that is 100 + (12 - 10) = 102, with 8 - 2 = 6 seconds of source left. A range beginning before
// the part starts at 100 and takes the smaller target length, 5.
TEST(XMPTrimming, UsedRangesMapIntoTheSource)
{
    const std::string doc = PackedDoc(
        "doc", {{"src", 100 * kSecond, 8 * kSecond, 10 * kSecond, 5 * kSecond}, {"unknown", 0, kSecond, 0, kSecond}},
        {{"src", {}}});
    const struct {
        int64_t start, duration;
        std::pair<int64_t, int64_t> used;
    } cases[] = {
        {0, 30 * kSecond, {100 * kSecond, 5 * kSecond}},            // starts before: the target part's length
        {12 * kSecond, 30 * kSecond, {102 * kSecond, 6 * kSecond}}, // starts inside: shifted, the source part's rest
    };
    for (const auto& c : cases) {
        XMPMeta xmp = Meta(doc);
        SourceUseMap uses = UsesOfPantry(xmp);
        CollectUsedSourceRanges(xmp, T(c.start), T(c.duration), uses);
        EXPECT_EQ(Ranges(uses.at("src")), (std::vector<std::pair<int64_t, int64_t>>{c.used})) << c.start;
        EXPECT_EQ(uses.count("unknown"), 0u);
    }
}

// The range is 100 to 1100 ticks. far would start at kMaxTicks - 10 + 100 and stops at kMaxTicks,
// keeping the range's length of 1000. short has 50 ticks of source, fewer than the shift of 100,
// so its length becomes 0, not -50.
TEST(XMPTrimming, UsedRangesSaturateAtTheLargestTime)
{
    XMPMeta xmp =
        Meta(PackedDoc("doc", {{"far", kMaxTicks - 10, kMaxTicks, 0, kMaxTicks}, {"short", 0, 50, 0, kMaxTicks}},
                       {{"far", {}}, {"short", {}}}));
    SourceUseMap uses = UsesOfPantry(xmp);
    CollectUsedSourceRanges(xmp, T(100), T(1000), uses);
    EXPECT_EQ(Ranges(uses.at("far")), (std::vector<std::pair<int64_t, int64_t>>{{kMaxTicks, 1000}}));
    EXPECT_EQ(Ranges(uses.at("short")), (std::vector<std::pair<int64_t, int64_t>>{{100, 0}}));
}

// A uses B, and B uses A from 5 seconds on, so A is reached a second time with 5 to 15. From there
// B would be used from 5 to 10, which lies within its 0 to 10, and the walk adds nothing more.
TEST(XMPTrimming, ACyclicPantryEnds)
{
    const int64_t ten = 10 * kSecond;
    XMPMeta xmp = Meta(PackedDoc("doc", {{"A", 0, ten, 0, ten}},
                                 {{"A", {{"B", 0, ten, 0, ten}}}, {"B", {{"A", 5 * kSecond, ten, 0, ten}}}}));
    SourceUseMap uses = UsesOfPantry(xmp);
    CollectUsedSourceRanges(xmp, T(0), T(ten), uses);
    EXPECT_EQ(Ranges(uses.at("A")), (std::vector<std::pair<int64_t, int64_t>>{{0, ten}, {5 * kSecond, ten}}));
    EXPECT_EQ(Ranges(uses.at("B")), (std::vector<std::pair<int64_t, int64_t>>{{0, ten}}));

    Kvx::BinaryData packet = mdtest::Packet(SerializePacket(xmp));
    TrimXMPInPlace(packet, T(0), T(ten));
    EXPECT_EQ(PantryIDs(ParsePacket(packet)), (std::vector<std::string>{"A", "B"}));
}

// Forty levels of two items, each item reaching both items of the next level.
std::string DiamondDoc()
{
    auto id = [](int level, char side) {
        char text[16];
        std::snprintf(text, sizeof text, "L%02d%c", level, side);
        return std::string(text);
    };
    const int64_t ten = 10 * kSecond;
    std::vector<PantryItem> pantry;
    // b is put before a, so the pantry does not start in identifier order and a sorted result
    // shows that trimming reordered it. Walking each route separately would reach the last level
    // 2^40 times.
    for (int level = 0; level < 40; ++level)
        for (char side : {'b', 'a'}) {
            PantryItem item{id(level, side), {}};
            if (level + 1 < 40)
                item.ingredients = {{id(level + 1, 'a'), 0, ten, 0, ten}, {id(level + 1, 'b'), 0, ten, 0, ten}};
            pantry.push_back(item);
        }
    return PackedDoc("doc", {{id(0, 'a'), 0, ten, 0, ten}, {id(0, 'b'), 0, ten, 0, ten}}, pantry);
}

TEST(XMPTrimming, ADiamondPantryVisitsEachSourceRangeOnce)
{
    std::map<std::string, int> visits;
    // The hook refers to visits, so it has to be removed before that map goes out of scope.
    TranscodeCore::testing::SetSourceVisitHook([&](const std::string& id, XMP_Int64, XMP_Int64) { ++visits[id]; });
    Kvx::BinaryData packet = mdtest::Packet(DiamondDoc());
    TrimXMPInPlace(packet, T(0), T(10 * kSecond));
    TranscodeCore::testing::SetSourceVisitHook({});
    EXPECT_EQ(visits.size(), 80u);
    for (const auto& [id, count] : visits)
        EXPECT_EQ(count, 1) << id;
    const std::vector<std::string> ids = PantryIDs(ParsePacket(packet));
    ASSERT_EQ(ids.size(), 80u);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_TRUE(mdtest::IsWellFormed(packet));
}

TEST(XMPTrimming, APantryPastTheBudgetLeavesThePacketAsItWas)
{
    // 20 visits are too few for the 80 items. The call then gives up without an exception and
    // leaves the bytes alone. The budget outlasts the call, so it is set to 0 afterwards for later
    // tests.
    TranscodeCore::testing::SetSourceVisitBudget(20);
    Kvx::BinaryData packet = mdtest::Packet(DiamondDoc());
    const Kvx::BinaryData before = packet;
    TrimXMPInPlace(packet, T(0), T(10 * kSecond));
    TranscodeCore::testing::SetSourceVisitBudget(0);
    EXPECT_EQ(packet, before);
}

// id.B is used inside the range and brings in id.A, its own source. id.C is placed at 50 seconds,
// nothing uses id.D, and the item without an identifier cannot be referred to, so these go. Of the
// two id.B items the first stays, and sorting puts it second.
TEST(XMPTrimming, PantryThinningKeepsUsedItemsInIdentifierOrder)
{
    const int64_t ten = 10 * kSecond;
    XMPMeta xmp = Meta(PackedDoc("doc", {{"id.B", 0, ten, 0, ten}, {"id.C", 0, ten, 50 * kSecond, ten}},
                                 {{"id.C", {}},
                                  {"id.B", {{"id.A", 0, ten, 0, ten}}, "<dc:format>first B</dc:format>"},
                                  {"id.B", {}, "<dc:format>second B</dc:format>"},
                                  {"", {}, "<dc:format>no identifier</dc:format>"},
                                  {"id.D", {}},
                                  {"id.A", {}}}));
    ThinPantryToRange(xmp, T(0), T(ten));
    EXPECT_EQ(PantryIDs(xmp), (std::vector<std::string>{"id.A", "id.B"}));
    EXPECT_EQ(mdtest::Property(xmp, kXMP_NS_XMP_MM, "xmpMM:Pantry[2]/dc:format"), "first B");
    Kvx::BinaryData out;
    StorePacket(xmp, out);
    EXPECT_TRUE(mdtest::IsWellFormed(out));
}

TEST(XMPTrimming, TrimXMPTakesTheHistoryOfTheSecondPacket)
{
    const int64_t ten = 10 * kSecond;
    Kvx::BinaryData packet = mdtest::Packet(PackedDoc("out", {{"old", 0, ten, 0, ten}}, {{"old", {}}}));
    Kvx::BinaryData source = mdtest::Packet(PackedDoc(
        "src", {{"used", 0, ten, 0, ten}, {"unused", 0, ten, 40 * kSecond, ten}}, {{"used", {}}, {"unused", {}}}));
    Kvx::BinaryData first = packet;
    // Ingredients and pantry of the source replace those of the packet, so old disappears. The
    // range thins the pantry but not the ingredient list: both entries stay, unused included,
    // whereas TrimXMPInPlace drops such an entry.
    TrimXMP(first, source, T(0), T(ten));
    XMPMeta xmp = ParsePacket(first);
    EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_XMP_MM, "Ingredients"), 2);
    EXPECT_EQ(PantryIDs(xmp), std::vector<std::string>{"used"});
    EXPECT_TRUE(mdtest::IsWellFormed(first));

    // A source with no history removes the packet's history as well.
    Kvx::BinaryData bare = mdtest::Packet(mdtest::Wrap("<dc:format>x</dc:format>"));
    Kvx::BinaryData second = packet;
    TrimXMP(second, bare, T(0), T(ten));
    xmp = ParsePacket(second);
    EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_XMP_MM, "Ingredients"));
    EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_XMP_MM, "Pantry"));

    Kvx::BinaryData broken = mdtest::Packet("<broken");
    Kvx::BinaryData third = packet;
    // A source that does not parse is not reported by an exception; the packet stays as it was.
    TrimXMP(third, broken, T(0), T(ten));
    EXPECT_EQ(third, packet);
}

TEST(XMPTrimming, TrimInPlaceDropsWhatTheRangeDoesNotUse)
{
    const int64_t ten = 10 * kSecond;
    XMPMeta xmp = ParsePacket(MarkerPacket({{12 * kSecond, kSecond}, {30 * kSecond, kSecond}}, "out"));
    Kvx::BinaryData history =
        mdtest::Packet(PackedDoc("x", {{"in", 0, ten, 10 * kSecond, ten}, {"out-of-range", 0, ten, 40 * kSecond, ten}},
                                 {{"in", {}}, {"out-of-range", {}}}));
    const XMPMeta h = ParsePacket(history);
    // Markers and history come from different helpers, so they are joined here. Pantry items
    // survive through an ingredient that uses them, so both arrays are needed.
    XMPUtils::DuplicateSubtree(h, &xmp, kXMP_NS_XMP_MM, "Ingredients", kXMP_NS_XMP_MM, "Ingredients", 0);
    XMPUtils::DuplicateSubtree(h, &xmp, kXMP_NS_XMP_MM, "Pantry", kXMP_NS_XMP_MM, "Pantry", 0);
    Kvx::BinaryData packet = mdtest::Packet(SerializePacket(xmp));
    TrimXMPInPlace(packet, T(10 * kSecond), T(20 * kSecond));
    ASSERT_TRUE(mdtest::IsWellFormed(packet));
    const XMPMeta trimmed = ParsePacket(packet);
    EXPECT_EQ(trimmed.CountArrayItems(kXMP_NS_XMP_MM, "Ingredients"), 1);
    EXPECT_EQ(PantryIDs(trimmed), std::vector<std::string>{"in"});
    const auto times = MarkerTimes(trimmed);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(std::get<1>(times[0]), 2 * kSecond);
}

} // namespace
