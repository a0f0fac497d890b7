// Tracks, markers, ingredients and the pantry as the temporal document
// stores them, and the part texts.
#include <gtest/gtest.h>

#include <set>

#include "TestSupport.h"
#include "qeltemporalxmp/FaultSeam.h"
#include "qeltemporalxmp/TemporalXMP.h"

using namespace qeltemporalxmp;
using xmptest::Json;

namespace {

// The tick rate is the number of ticks in one second, 254016000000 as the frame rate texts below
// show. It divides evenly by 25, 50 and 30000, so the expected times here are whole numbers: one
// frame at 25 per second is 10160640000 ticks.
constexpr XMP_Int64 kSecond = kTickRate;

// Builds the text fields from the name and fixed values, so two markers with different names
// differ in name, comment, location, target and speaker, and a mix-up between markers shows in a
// comparison. The comma in the type, the semicolon in v1;x and the blank in v 2 must come back
// unsplit and unescaped.
XMPTemporalMetadataInfo FullMarker(const std::string& name, XMP_Int64 start, XMP_Int64 duration)
{
    return XMPTemporalMetadataInfo(name, name + " comment", start, duration, "Chapter,FLVCuePoint",
                                   "http://example.com/" + name, "frame" + name, "Navigation",
                                   {{"k1", "v1;x"}, {"k2", "v 2"}}, "speaker " + name, "0.5");
}

// Compares the texts, both times and the parameters but not the kind, which depends on how the
// marker was read. Tests that care about the kind check it themselves.
void ExpectSameMarker(const XMPTemporalMetadataInfo& a, const XMPTemporalMetadataInfo& b)
{
    // Going through the class's own list of text fields keeps this helper free of field numbers,
    // and the number in the failure text tells which field differs.
    for (int f : XMPTemporalMetadataInfo::kTextFields)
        EXPECT_EQ(a.GetMarkerField(f), b.GetMarkerField(f)) << "field " << f;
    EXPECT_EQ(a.GetStartTime(), b.GetStartTime());
    EXPECT_EQ(a.GetDuration(), b.GetDuration());
    EXPECT_EQ(a.GetCuePointParams(), b.GetCuePointParams());
}

// Lists the markers in iteration order, which is by start time and not by position in the packet.
// The pointers lead into the track's own container, so take a new list after a marker is removed
// or cleared.
std::vector<const XMPTemporalMetadataInfo*> Markers(XMPTrack& track)
{
    std::vector<const XMPTemporalMetadataInfo*> out;
    for (auto it = track.MarkerListIteratorBegin(); it != track.MarkerListIteratorEnd(); ++it)
        out.push_back(&it->second);
    return out;
}

// Goes through packet text and back, so checks on the result prove what was really written and not
// just what the object held in memory.
Meta Reparse(const Meta& m) { return xmptest::Parse(xmptest::Serialize(m)); }

// Drops the result of GetProperty, so a missing property reads the same as an empty one. Where the
// difference matters, the tests ask DoesPropertyExist or CountArrayItems instead.
std::string Get(const Meta& m, const char* ns, const std::string& path)
{
    std::string v;
    m.GetProperty(ns, path.c_str(), &v, nullptr);
    return v;
}

} // namespace

// Tracks and markers written through the document read back equal after a
// serialise and parse: every field, parameters, and equal starts in order.
TEST(TemporalTracks, WrittenTracksAndMarkersReadBackEqual)
{
    Meta m;
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&m, "", 0);
    XMPTrack cues(kTickRate, "Cue");
    // Added before the earlier marker, so the read-back order a, b, c below proves sorting by
    // start and not by order of adding.
    cues.AddMarker(FullMarker("b", 5 * kSecond, 0));
    cues.AddMarker(FullMarker("a", 2 * kSecond, kSecond));
    auto track = doc.AddTrack("QVT Markers", cues);
    // Markers get in by two ways here: b and a are already in the track when it is handed over,
    // while c is added through what AddTrack returned and must reach the packet as well.
    track->AddMarker(FullMarker("c", 5 * kSecond, kMaxTime)); // same start as "b": after it
    XMPTrack frames(25, "Chapter");
    // The marker is given in ticks, but its track counts in frames: 40 * kSecond / 25 is
    // 406425600000 ticks, which is 40 frames at 25 per second. The packet must therefore hold 40,
    // not the tick count.
    frames.AddMarker(XMPTemporalMetadataInfo("f", "", 40 * kSecond / 25, kSecond / 25, "", "", "", "", {}));
    doc.AddTrack("Frames", frames);

    Meta back = Reparse(m);
    EXPECT_EQ(Get(back, kXMP_NS_DM, "xmpDM:Tracks[2]/xmpDM:frameRate"), "f25");
    EXPECT_EQ(Get(back, kXMP_NS_DM, "xmpDM:Tracks[2]/xmpDM:markers[1]/xmpDM:startTime"), "40");
    // Receives the array form of the property. The ordered bit matters because a plain bag would
    // not promise to keep the order of markers or parameters.
    XMP_OptionBits bits = 0;
    ASSERT_TRUE(back.GetProperty(kXMP_NS_DM, "xmpDM:Tracks[1]/xmpDM:markers", nullptr, &bits));
    EXPECT_TRUE(bits & kXMP_PropArrayIsOrdered) << "markers must be a seq";
    ASSERT_TRUE(back.GetProperty(kXMP_NS_DM, "xmpDM:Tracks[1]/xmpDM:markers[1]/xmpDM:cuePointParams", nullptr, &bits));
    EXPECT_TRUE(bits & kXMP_PropArrayIsOrdered) << "cuePointParams must be a seq";

    XMPDocOpsTemporal reread;
    reread.OpenXMP(&back, "", 0);
    auto t = reread.TrackListIteratorBegin();
    ASSERT_NE(t, reread.TrackListIteratorEnd());
    EXPECT_EQ(t->GetTrackName(), "QVT Markers");
    EXPECT_EQ(t->GetTrackType(), "Cue");
    auto got = Markers(*t);
    ASSERT_EQ(got.size(), 3u);
    ExpectSameMarker(*got[0], FullMarker("a", 2 * kSecond, kSecond));
    ExpectSameMarker(*got[1], FullMarker("b", 5 * kSecond, 0));
    ExpectSameMarker(*got[2], FullMarker("c", 5 * kSecond, kMaxTime));
    // This track's rate is the tick rate, so the stored numbers are ticks already and nothing is
    // converted on reading.
    EXPECT_EQ(got[0]->GetKind(), XMPTemporalMetadataInfo::kKindTicks);
    ++t;
    auto f = Markers(*t);
    ASSERT_EQ(f.size(), 1u);
    // Stored as 40 and 1 in frames, so reading has to multiply by the tick rate and divide by 25.
    // The two checks after this prove that the trip from ticks to frames and back loses nothing.
    EXPECT_EQ(f[0]->GetKind(), XMPTemporalMetadataInfo::kKindConverted);
    EXPECT_EQ(f[0]->GetStartTime(), 40 * kSecond / 25);
    EXPECT_EQ(f[0]->GetDuration(), kSecond / 25);
}

// Removing and clearing markers reach the object at once and remove the
// right packet item, though the packet order differs from the start order.
TEST(TemporalTracks, RemoveAndClearReachTheObject)
{
    Meta m;
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&m, "", 0);
    auto track = doc.AddTrack("t", XMPTrack());
    // Packet items follow the order of adding: late is 1, early is 2, mid is 3. Iteration gives
    // early, mid, late, so an iterator's position must not be used as a packet index.
    track->AddMarker(FullMarker("late", 9, 0));
    track->AddMarker(FullMarker("early", 1, 0));
    track->AddMarker(FullMarker("mid", 5, 0));
    // Removing packet item 1 by mistake would leave early and mid, which the two name checks below
    // would catch.
    track->RemoveMarker(track->MarkerListIteratorBegin()); // "early", packet item 2
    EXPECT_EQ(m.CountArrayItems(kXMP_NS_DM, "xmpDM:Tracks[1]/xmpDM:markers"), 2);
    EXPECT_EQ(Get(m, kXMP_NS_DM, "xmpDM:Tracks[1]/xmpDM:markers[1]/xmpDM:name"), "late");
    EXPECT_EQ(Get(m, kXMP_NS_DM, "xmpDM:Tracks[1]/xmpDM:markers[2]/xmpDM:name"), "mid");
    track->ClearMarkers();
    EXPECT_EQ(m.CountArrayItems(kXMP_NS_DM, "xmpDM:Tracks[1]/xmpDM:markers"), 0);
    // After clearing, the track must still be usable: a marker added now has to land in the
    // emptied array and survive the reread.
    track->AddMarker(FullMarker("again", 3, 0));
    XMPDocOpsTemporal reread;
    Meta back = Reparse(m);
    reread.OpenXMP(&back, "", 0);
    auto got = Markers(*reread.TrackListIteratorBegin());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->GetMarkerField(1), "again");
}

// A marker the object refuses (a text that is not UTF-8) leaves no half item
// behind, so later removals still hit the right items.
TEST(TemporalTracks, RefusedMarkerLeavesNoHalfItem)
{
    Meta m;
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&m, "", 0);
    auto track = doc.AddTrack("t", XMPTrack());
    track->AddMarker(FullMarker("one", 1, 0));
    // The bad bytes sit in a parameter value, deep inside the marker, so the refusal has to undo
    // the whole item and not just the field that failed.
    XMPTemporalMetadataInfo bad("bad", "", 2, 0, "", "", "", "", {{"k", "\xff\xfe"}});
    EXPECT_THROW(track->AddMarker(bad), XMP_Error);
    // A leftover half item would make this 2 and push the next marker to item 3, so that later
    // index-based removals would be off by one.
    EXPECT_EQ(m.CountArrayItems(kXMP_NS_DM, "xmpDM:Tracks[1]/xmpDM:markers"), 1);
    track->AddMarker(FullMarker("two", 3, 0));
    // Takes out the marker with start 1, which is item 1. That leaves two as the first item, which
    // holds only if the refused marker left neither a packet item nor an entry in the track.
    track->RemoveMarker(track->MarkerListIteratorBegin());
    EXPECT_EQ(Get(m, kXMP_NS_DM, "xmpDM:Tracks[1]/xmpDM:markers[1]/xmpDM:name"), "two");
    Meta source;
    // The same rule for ingredients: when one text is refused, the call raises and the
    // half-written ingredient must be gone again.
    EXPECT_THROW(doc.AddIngredientXMPTemporal(source, 0, 1, 0, 1, "\xff", nullptr, nullptr), XMP_Error);
    EXPECT_FALSE(m.DoesPropertyExist(kXMP_NS_XMP_MM, "Ingredients[1]"));
}

// Markers that cannot be read whole are kept as kind 0 and nothing is dropped.
TEST(TemporalTracks, UnreadableMarkersAreKindZero)
{
    // Three markers at 30000/1001 frames per second: one good, one with a negative start and one
    // with no start at all.
    Meta m = xmptest::Parse(xmptest::Packet(R"(<xmpDM:Tracks><rdf:Bag><rdf:li rdf:parseType="Resource">
      <xmpDM:frameRate>f30000s1001</xmpDM:frameRate>
      <xmpDM:markers><rdf:Seq>
        <rdf:li rdf:parseType="Resource"><xmpDM:startTime>30</xmpDM:startTime><xmpDM:name>ok</xmpDM:name></rdf:li>
        <rdf:li rdf:parseType="Resource"><xmpDM:startTime>-3</xmpDM:startTime><xmpDM:name>bad</xmpDM:name></rdf:li>
        <rdf:li rdf:parseType="Resource"><xmpDM:name>none</xmpDM:name></rdf:li>
      </rdf:Seq></xmpDM:markers></rdf:li></rdf:Bag></xmpDM:Tracks>)"));
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&m, "", 0);
    auto got = Markers(*doc.TrackListIteratorBegin());
    ASSERT_EQ(got.size(), 3u);
    int unread = 0;
    // Looks markers up by name, as the test makes no claim about where unread ones stand among the
    // others.
    for (auto* marker : got) {
        if (marker->GetMarkerField(1) == "ok") {
            EXPECT_EQ(marker->GetKind(), XMPTemporalMetadataInfo::kKindConverted);
            // 30 frames of 1001/30000 second each are 1.001 seconds, or 254270016000 ticks.
            // Multiplying before dividing keeps the value exact, and the product still fits in 64
            // bits.
            EXPECT_EQ(marker->GetStartTime(), 30 * kSecond * 1001 / 30000);
        } else {
            EXPECT_EQ(marker->GetKind(), XMPTemporalMetadataInfo::kKindUnread);
            ++unread;
        }
    }
    EXPECT_EQ(unread, 2);
}

// Packets from outside may hold the tracks in a seq and the markers in a
// bag; they read, and new markers and tracks join them.
TEST(TemporalTracks, OutsideArrayFormsReadAndGrow)
{
    Meta m = xmptest::Parse(xmptest::Packet(R"(<xmpDM:Tracks><rdf:Seq><rdf:li rdf:parseType="Resource">
      <xmpDM:trackName>outside</xmpDM:trackName><xmpDM:frameRate>f25</xmpDM:frameRate>
      <xmpDM:markers><rdf:Bag>
        <rdf:li rdf:parseType="Resource"><xmpDM:startTime>50</xmpDM:startTime><xmpDM:name>x</xmpDM:name></rdf:li>
      </rdf:Bag></xmpDM:markers></rdf:li></rdf:Seq></xmpDM:Tracks>)"));
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&m, "", 0);
    auto track = doc.TrackListIteratorBegin();
    ASSERT_EQ(Markers(*track).size(), 1u);
    // 50 frames at 25 per second are 2 seconds.
    EXPECT_EQ(Markers(*track)[0]->GetStartTime(), 2 * kSecond);
    // The new marker comes in ticks and must be written at the track's existing rate: 4 seconds
    // become frame 100, and kSecond / 25 becomes a duration of 1.
    track->AddMarker(FullMarker("y", 4 * kSecond, kSecond / 25));
    doc.AddTrack("mine", XMPTrack());
    Meta back = Reparse(m);
    EXPECT_EQ(Get(back, kXMP_NS_DM, "xmpDM:Tracks[1]/xmpDM:markers[2]/xmpDM:startTime"), "100");
    EXPECT_EQ(Get(back, kXMP_NS_DM, "xmpDM:Tracks[1]/xmpDM:markers[2]/xmpDM:duration"), "1");
    // The new track must join the existing seq as its second item; the array is neither replaced
    // nor doubled.
    EXPECT_EQ(back.CountArrayItems(kXMP_NS_DM, "xmpDM:Tracks"), 2);
}

// exiftool lists the tracks, markers and ingredients under the schema's names.
TEST(TemporalTracks, ExiftoolShowsTheSchemaNames)
{
    // Skips instead of failing, so the suite still runs on a machine without the tool.
    if (!xmptest::HaveTool(QELTEMPORALXMP_EXIFTOOL))
        GTEST_SKIP() << "exiftool not installed";
    Meta m;
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&m, "", 0);
    // With the tick rate as the track's rate, the marker's 7 and 3 are written unchanged, which is
    // why the table below expects those very numbers.
    auto track = doc.AddTrack("Cues", XMPTrack(kTickRate, "Cue"));
    track->AddMarker(FullMarker("x", 7, 3));
    Meta source;
    doc.AddIngredientXMPTemporal(source, 0, 10, 100, 10, nullptr, nullptr, "");
    xmptest::ScratchDir dir;
    xmptest::WriteFile(dir.Path("t.xmp"), xmptest::Serialize(m));
    std::string out, err;
    // Asserts on the exit code first, with the tool's error text in the message, since nothing
    // below makes sense without valid output.
    ASSERT_EQ(xmptest::RunTool({QELTEMPORALXMP_EXIFTOOL, "-j", "-struct", dir.Path("t.xmp").string()}, &out, &err), 0)
        << err;
    Json all = xmptest::ParseJson(out);
    ASSERT_EQ(all.items.size(), 1u);
    const Json& j = all.items[0];
    const Json* tracks = j.Find("Tracks");
    ASSERT_TRUE(tracks && tracks->kind == Json::Array && tracks->items.size() == 1) << out;
    const Json& t = tracks->items[0];
    ASSERT_TRUE(t.Find("TrackName") && t.Find("FrameRate") && t.Find("Markers")) << out;
    EXPECT_EQ(t.Find("TrackName")->text, "Cues");
    EXPECT_EQ(t.Find("FrameRate")->text, "f254016000000");
    // The call at(0) raises on an empty list, so a missing marker fails the test instead of
    // reading past the end.
    const Json& marker = t.Find("Markers")->items.at(0);
    const std::pair<const char*, const char*> fields[] = {
        {"Name", "x"},         {"Comment", "x comment"},        {"StartTime", "7"},
        {"Duration", "3"},     {"Type", "Chapter,FLVCuePoint"}, {"Location", "http://example.com/x"},
        {"Target", "framex"},  {"CuePointType", "Navigation"},  {"Speaker", "speaker x"},
        {"Probability", "0.5"}};
    for (const auto& [key, value] : fields) {
        const Json* v = marker.Find(key);
        ASSERT_TRUE(v) << key << " missing in " << out;
        EXPECT_EQ(v->text, value) << key;
    }
    const Json* params = marker.Find("CuePointParams");
    ASSERT_TRUE(params && params->items.size() == 2) << out;
    EXPECT_EQ(params->items[0].Find("Key")->text, "k1");
    EXPECT_EQ(params->items[0].Find("Value")->text, "v1;x");
    const Json* ingredients = j.Find("Ingredients");
    ASSERT_TRUE(ingredients && ingredients->items.size() == 1) << out;
    // The source above had no identifiers, yet both must show here, since adding an ingredient
    // gives the source its identifiers first.
    for (const char* key : {"InstanceID", "DocumentID", "FromPart", "ToPart"})
        EXPECT_TRUE(ingredients->items[0].Find(key)) << key << " missing in " << out;
    const Json* pantry = j.Find("Pantry");
    ASSERT_TRUE(pantry && pantry->items.size() == 1) << out;
    EXPECT_TRUE(pantry->items[0].Find("InstanceID")) << out;
}

// Both constructor forms and every marker field by number.
TEST(TemporalMarkers, ConstructorFormsAndFieldNumbers)
{
    // The short form takes start and duration in ticks. The long form gives each as a count, a
    // rate numerator and a rate denominator, so 4, 25, 1 means 4 frames at 25 per second.
    XMPTemporalMetadataInfo shortForm("n", "c", 100, 20, "t", "l", "g", "Event", {{"k", "v"}}, "s", "p");
    XMPTemporalMetadataInfo longForm("n", "c", 4, 25, 1, 1, 50, 1, "t", "l", "g", "Event", {{"k", "v"}}, "s", "p");
    // A rate numerator of 0 cannot be converted to ticks; the constructor does not raise but marks
    // the marker as unread.
    XMPTemporalMetadataInfo bad("n", "", 4, 0, 1, 1, 25, 1, "", "", "", "", {});
    EXPECT_EQ(shortForm.GetKind(), XMPTemporalMetadataInfo::kKindTicks);
    EXPECT_EQ(shortForm.GetStartTime(), 100);
    EXPECT_EQ(shortForm.GetStartRateNumerator(), kTickRate);
    EXPECT_EQ(shortForm.GetStartRateDenominator(), 1);
    EXPECT_EQ(shortForm.GetDuration(), 20);
    EXPECT_EQ(longForm.GetKind(), XMPTemporalMetadataInfo::kKindConverted);
    EXPECT_EQ(longForm.GetStartTime(), 4 * kSecond / 25);
    EXPECT_EQ(longForm.GetDuration(), kSecond / 50);
    EXPECT_EQ(bad.GetKind(), XMPTemporalMetadataInfo::kKindUnread);
    // The rate is one frame per 1000000000000000000 seconds, so even the duration of a single
    // frame is far beyond 64 bits in ticks. Both conversions must stop at the largest time and not
    // wrap to a negative one.
    XMPTemporalMetadataInfo huge("n", "", 1000000000000000000, 1, 1000000000000000000, 1, 1, 1000000000000000000, "",
                                 "", "", "", {});
    EXPECT_EQ(huge.GetStartTime(), kMaxTime) << "saturates";
    EXPECT_EQ(huge.GetDuration(), kMaxTime);

    // Pairs field numbers with the constructor texts. Numbers without a text, here 0, 5, 6 and 11,
    // must give an empty result and not raise.
    const std::pair<int, const char*> table[] = {{1, "n"}, {2, "c"}, {3, "s"}, {4, "p"},      {5, ""},  {6, ""},
                                                 {7, "t"}, {8, "l"}, {9, "g"}, {10, "Event"}, {11, ""}, {0, ""}};
    for (const auto& [field, text] : table) {
        EXPECT_EQ(shortForm.GetMarkerField(field), text) << field;
        EXPECT_EQ(longForm.GetMarkerField(field), text) << field;
    }
    ASSERT_EQ(longForm.GetCuePointParams().size(), 1u);
    EXPECT_EQ(longForm.GetCuePointParams()[0].GetKey(), "k");
    EXPECT_EQ(longForm.GetCuePointParams()[0].GetValue(), "v");
}

// Part texts: starts, durations, rates, the whole span and malformed texts.
TEST(TemporalParts, ParsePartTable)
{
    struct Case {
        const char* text;
        XMP_Int64 start, startNum, startDen, duration, durNum, durDen;
    };
    // Starts and durations are expected in ticks, whatever rate the text uses: 25f25 and 50f50 are
    // both one second. Without a duration the part runs to the largest time at the tick rate, and
    // a text with no time part means the whole span.
    const Case cases[] = {
        {"time:100", 100, kTickRate, 1, kMaxTime, kTickRate, 1},
        {"time:100d50", 100, kTickRate, 1, 50, kTickRate, 1},
        {"time:25f25d50f50", kSecond, 25, 1, kSecond, 50, 1},
        {"time:30f30000s1001d1f30000s1001", 30 * kSecond * 1001 / 30000, 30000, 1001, kSecond * 1001 / 30000, 30000,
         1001},
        {"time:0f254016000000d9f254016000000", 0, kTickRate, 1, 9, kTickRate, 1},
        {"", 0, kTickRate, 1, kMaxTime, kTickRate, 1},
        {nullptr, 0, kTickRate, 1, kMaxTime, kTickRate, 1},
        {"/metadata", 0, kTickRate, 1, kMaxTime, kTickRate, 1},
        {"time:9223372036854775807f1", kMaxTime, 1, 1, kMaxTime, kTickRate, 1}, // saturates
    };
    for (const Case& c : cases) {
        // Filled with -1, which no case expects, so a result that ParsePart leaves unset is
        // noticed.
        XMP_Int64 v[6] = {-1, -1, -1, -1, -1, -1};
        XMPDocOpsTemporal::ParsePart(c.text, v[0], v[1], v[2], v[3], v[4], v[5]);
        XMP_Int64 want[6] = {c.start, c.startNum, c.startDen, c.duration, c.durNum, c.durDen};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(v[i], want[i]) << (c.text ? c.text : "(null)") << " result " << i;
    }
    // Malformed texts raise. Note the difference at the top end: a 20-digit number does not fit in
    // 64 bits and is refused, while the largest 64-bit number is readable and only its conversion
    // to ticks saturates.
    for (const char* bad : {"time:", "time:x", "time:-5", "time:5d", "time:5f", "time:5f0", "time:5f25s0", "time:5 ",
                            "time:5d6x", "time:99999999999999999999"}) {
        XMP_Int64 v[6];
        EXPECT_THROW(XMPDocOpsTemporal::ParsePart(bad, v[0], v[1], v[2], v[3], v[4], v[5]), XMP_Error) << bad;
    }
    // What the library writes parses back to the same range.
    XMP_Int64 v[6];
    XMPDocOpsTemporal::ParsePart(XMPDocOpsTemporal::ComposePart(7, 9).c_str(), v[0], v[1], v[2], v[3], v[4], v[5]);
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(v[3], 9);
    // The open duration has to come back as the largest time, or an endless part would turn into a
    // bounded one after a save.
    XMPDocOpsTemporal::ParsePart(XMPDocOpsTemporal::ComposePart(7, kMaxTime).c_str(), v[0], v[1], v[2], v[3], v[4],
                                 v[5]);
    EXPECT_EQ(v[3], kMaxTime);
}

// A source without identifiers gets them; the ingredient points at them with
// both parts, and the pantry holds the source keyed by its instance.
TEST(TemporalIngredients, SourceWithAndWithoutIdentifiers)
{
    for (bool hasIDs : {false, true}) {
        SCOPED_TRACE(hasIDs ? "with identifiers" : "without identifiers");
        Meta source;
        source.SetProperty(kXMP_NS_DC, "source", "clip.mov");
        if (hasIDs) {
            source.SetProperty(kXMP_NS_XMP_MM, "InstanceID", "xmp.iid:src");
            source.SetProperty(kXMP_NS_XMP_MM, "DocumentID", "xmp.did:src");
        }
        Meta target;
        XMPDocOpsTemporal doc;
        doc.OpenXMP(&target, "", 0);
        doc.AddIngredientXMPTemporal(source, 0, kMaxTime, 5, kMaxTime, nullptr, nullptr, "");
        // Read from the source after the call, because AddIngredientXMPTemporal writes new
        // identifiers into the caller's object. The ingredient and the pantry item are then
        // compared with these.
        std::string iid = Get(source, kXMP_NS_XMP_MM, "xmpMM:InstanceID");
        std::string did = Get(source, kXMP_NS_XMP_MM, "xmpMM:DocumentID");
        if (hasIDs) {
            EXPECT_EQ(iid, "xmp.iid:src");
        } else {
            // A search from the end limited to position 0 is a starts-with test; new identifiers
            // differ from run to run, so only the prefix can be checked.
            EXPECT_EQ(iid.rfind("xmp.iid:", 0), 0u) << iid;
            EXPECT_EQ(did.rfind("xmp.did:", 0), 0u) << did;
        }
        Meta back = Reparse(target);
        XMPDocOpsTemporal reread;
        reread.OpenXMP(&back, "", 0);
        auto in = reread.IngredientListIteratorBegin();
        ASSERT_NE(in, reread.IngredientListIteratorEnd());
        // Ingredient fields go by number: 2 is the instance identifier, 1 the document identifier,
        // 11 the part taken from the source and 12 the part it fills in the target.
        EXPECT_EQ(in->GetIngredientField(2), iid);
        EXPECT_EQ(in->GetIngredientField(1), did);
        XMP_Int64 v[6];
        XMPDocOpsTemporal::ParsePart(in->GetIngredientField(11).c_str(), v[0], v[1], v[2], v[3], v[4], v[5]);
        EXPECT_EQ(v[0], 0);
        EXPECT_EQ(v[3], kMaxTime);
        XMPDocOpsTemporal::ParsePart(in->GetIngredientField(12).c_str(), v[0], v[1], v[2], v[3], v[4], v[5]);
        EXPECT_EQ(v[0], 5);
        EXPECT_EQ(in->GetIngredientField(3), "");
        EXPECT_EQ(back.CountArrayItems(kXMP_NS_XMP_MM, "xmpMM:Pantry"), 1);
        EXPECT_EQ(Get(back, kXMP_NS_XMP_MM, "xmpMM:Pantry[1]/xmpMM:InstanceID"), iid);
        // An ordinary property of the source must be there too: the pantry holds its metadata, not
        // just its identifiers.
        EXPECT_EQ(Get(back, kXMP_NS_XMP_MM, "xmpMM:Pantry[1]/dc:source"), "clip.mov");
    }
}

// A source's own pantry joins the target's flat, one item per identifier,
// and the source's copy in the pantry carries no pantry.
TEST(TemporalIngredients, SourcePantryIsFlattened)
{
    Meta grand;
    grand.SetProperty(kXMP_NS_XMP_MM, "InstanceID", "xmp.iid:grand");
    grand.SetProperty(kXMP_NS_XMP_MM, "DocumentID", "xmp.did:grand");
    Meta source;
    source.SetProperty(kXMP_NS_XMP_MM, "InstanceID", "xmp.iid:src");
    source.SetProperty(kXMP_NS_XMP_MM, "DocumentID", "xmp.did:src");
    {
        XMPDocOpsTemporal s;
        s.OpenXMP(&source, "", 0);
        // Gives the source a pantry of its own with grand in it, so adding the source to the
        // target brings grand along.
        s.AddIngredientXMPTemporal(grand, 0, 100, 0, 100, nullptr, nullptr, "");
    }
    Meta target;
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&target, "", 0);
    // Grand goes in directly first, then arrives again inside source, and source itself is added
    // twice. Matching by instance identifier must reduce all this to two pantry items.
    doc.AddIngredientXMPTemporal(grand, 0, 50, 0, 50, nullptr, nullptr, "");
    doc.AddIngredientXMPTemporal(source, 0, 100, 50, 100, nullptr, nullptr, "");
    doc.AddIngredientXMPTemporal(source, 0, 100, 150, 100, nullptr, nullptr, "");

    ASSERT_EQ(target.CountArrayItems(kXMP_NS_XMP_MM, "xmpMM:Pantry"), 2);
    // A set, so the test does not depend on the order of the pantry items.
    std::set<std::string> ids;
    for (int i = 1; i <= 2; ++i) {
        std::string item = "xmpMM:Pantry[" + std::to_string(i) + "]";
        ids.insert(Get(target, kXMP_NS_XMP_MM, item + "/xmpMM:InstanceID"));
        EXPECT_FALSE(target.DoesPropertyExist(kXMP_NS_XMP_MM, (item + "/xmpMM:Pantry").c_str()));
    }
    EXPECT_EQ(ids, (std::set<std::string>{"xmp.iid:grand", "xmp.iid:src"}));
    // Ingredients are not merged the way pantry items are: each of the three calls places its own
    // stretch of time, even when two name the same source.
    EXPECT_EQ(target.CountArrayItems(kXMP_NS_XMP_MM, "xmpMM:Ingredients"), 3);
}

// Removing an ingredient at an iterator removes that packet item.
TEST(TemporalIngredients, RemoveIngredientReachesTheObject)
{
    Meta target;
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&target, "", 0);
    for (const char* id : {"xmp.iid:a", "xmp.iid:b", "xmp.iid:c"}) {
        Meta s;
        s.SetProperty(kXMP_NS_XMP_MM, "InstanceID", id);
        // All three share one document identifier, so removal must work by position; matching on
        // this value could hit the wrong item.
        s.SetProperty(kXMP_NS_XMP_MM, "DocumentID", "xmp.did:x");
        doc.AddIngredientXMPTemporal(s, 0, 1, 0, 1, nullptr, nullptr, nullptr);
    }
    // Removes the middle item, b, and returns the iterator after it, as erase does on standard
    // containers. Go on from that result, not from the iterator passed in.
    auto next = doc.RemoveIngredient(std::next(doc.IngredientListIteratorBegin()));
    EXPECT_EQ(next->GetIngredientField(2), "xmp.iid:c");
    ASSERT_EQ(target.CountArrayItems(kXMP_NS_XMP_MM, "xmpMM:Ingredients"), 2);
    EXPECT_EQ(Get(target, kXMP_NS_XMP_MM, "xmpMM:Ingredients[2]/stRef:instanceID"), "xmp.iid:c");
}

// Clear unnamed properties with internal ones included thins every item.
TEST(TemporalPantry, ApplyTemplateToEveryItem)
{
    Meta target;
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&target, "", 0);
    for (const char* id : {"xmp.iid:one", "xmp.iid:two"}) {
        Meta s;
        s.SetProperty(kXMP_NS_XMP_MM, "InstanceID", id);
        s.SetProperty(kXMP_NS_XMP_MM, "DocumentID", "xmp.did:d");
        s.SetProperty(kXMP_NS_DC, "source", "gone");
        s.SetProperty(kXMP_NS_XMP, "CreatorTool", "gone too");
        doc.AddIngredientXMPTemporal(s, 0, 1, 0, 1, nullptr, nullptr, "");
    }
    Meta templ;
    // The template names just the two identifiers, so these stay, while the source and creator
    // tool of each pantry item go.
    templ.SetProperty(kXMP_NS_XMP_MM, "DocumentID", "");
    templ.SetProperty(kXMP_NS_XMP_MM, "InstanceID", "");
    doc.ApplyTemplateToPantry(templ, 0x11);
    ASSERT_EQ(target.CountArrayItems(kXMP_NS_XMP_MM, "xmpMM:Pantry"), 2);
    for (int i = 1; i <= 2; ++i) {
        std::string item = "xmpMM:Pantry[" + std::to_string(i) + "]";
        EXPECT_FALSE(target.DoesPropertyExist(kXMP_NS_XMP_MM, (item + "/dc:source").c_str()));
        EXPECT_FALSE(target.DoesPropertyExist(kXMP_NS_XMP_MM, (item + "/xmp:CreatorTool").c_str()));
        // The items must keep their own identifiers, as the collector and the ingredients find
        // pantry items by them.
        EXPECT_EQ(Get(target, kXMP_NS_XMP_MM, item + "/xmpMM:InstanceID"), i == 1 ? "xmp.iid:one" : "xmp.iid:two");
    }
}

// A save adds a history entry only after a change was noted or announced.
TEST(TemporalDocument, PrepareForSaveRecordsOnlyNotedChanges)
{
    Meta m;
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&m, "", 0);
    // Nothing has changed since opening, so this save writes no history entry, though it still
    // gives the document an instance identifier.
    doc.PrepareForSave("", 0);
    EXPECT_FALSE(m.DoesPropertyExist(kXMP_NS_XMP_MM, "History"));
    EXPECT_TRUE(m.DoesPropertyExist(kXMP_NS_XMP_MM, "InstanceID"));
    doc.TrackListChanged();
    doc.PrepareForSave("", 0);
    EXPECT_EQ(m.CountArrayItems(kXMP_NS_XMP_MM, "History"), 1);
    // The save before this one used up the noted change, so saving again must leave the count at
    // 1.
    doc.PrepareForSave("", 0);
    EXPECT_EQ(m.CountArrayItems(kXMP_NS_XMP_MM, "History"), 1);
    doc.NoteChange("/metadata");
    doc.PrepareForSave("", 0);
    EXPECT_EQ(m.CountArrayItems(kXMP_NS_XMP_MM, "History"), 2);
}

// The seam makes AddMarker raise; the markers added before stay in the object.
TEST(TemporalDocument, FaultSeamRaisesInAddMarker)
{
    Meta m;
    XMPDocOpsTemporal doc;
    doc.OpenXMP(&m, "", 0);
    auto track = doc.AddTrack("t", XMPTrack());
    // The number is how many calls still succeed: with 1, the first AddMarker works and the second
    // raises.
    qeltemporalxmp::testing::FailCall(qeltemporalxmp::testing::FaultCall::AddMarker, 1);
    track->AddMarker(FullMarker("first", 1, 0));
    EXPECT_THROW(track->AddMarker(FullMarker("second", 2, 0)), XMP_Error);
    // The fault is set by a free function and not on this document, so clear it here to keep it
    // from reaching later calls.
    qeltemporalxmp::testing::ClearFault();
    EXPECT_EQ(m.CountArrayItems(kXMP_NS_DM, "xmpDM:Tracks[1]/xmpDM:markers"), 1);
    track->AddMarker(FullMarker("third", 3, 0)); // fires once only
    EXPECT_EQ(m.CountArrayItems(kXMP_NS_DM, "xmpDM:Tracks[1]/xmpDM:markers"), 2);
}
