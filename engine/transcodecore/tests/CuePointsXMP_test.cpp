// Cue points written to and read from the markers of a packet.
#include <gtest/gtest.h>

#include "MetadataTestSupport.h"
#include "transcodecore/XMPHelpers.h"

namespace {

using namespace TranscodeCore;
using Info = qeltemporalxmp::XMPTemporalMetadataInfo;
using qelmediatypes::TickTime;

constexpr int64_t kSecond = qelmediatypes::kTicksPerSecond;

struct MarkerSpec {
    int64_t start;
    std::string type;
    std::string name = "m";
    std::string cuePointType = {};
};

// A packet with one track of the given type holding the markers.
Kvx::BinaryData TrackPacket(const std::vector<MarkerSpec>& markers, const std::string& trackType = "Cue",
                            const std::string& trackName = "Markers")
{
    // Builds the markers directly and not with SetCuePoints, so a packet can hold kinds and
    // spellings SetCuePoints did not write. Every marker gets a one-second duration and the same
    // comment, location and target, which lets a case see what a later write keeps.
    XMPMeta xmp;
    qeltemporalxmp::XMPDocOpsTemporal doc;
    doc.OpenXMP(&xmp, "");
    auto track = doc.AddTrack(trackName, qeltemporalxmp::XMPTrack(qeltemporalxmp::kTickRate, trackType));
    for (const MarkerSpec& m : markers)
        track->AddMarker(Info(m.name, "comment", m.start, kSecond, m.type, "loc", "tgt", m.cuePointType, {}));
    Kvx::BinaryData packet;
    StorePacket(xmp, packet);
    return packet;
}

// Markers of every track: (track name, start, marker).
std::vector<std::tuple<std::string, int64_t, Info>> Markers(const Kvx::BinaryData& packet)
{
    // doc works on xmp, so both stay alive through the loops, and the result holds copies. Entries
    // come track by track, so an index into the result also depends on the order of the tracks.
    XMPMeta xmp = ParsePacket(packet);
    qeltemporalxmp::XMPDocOpsTemporal doc;
    doc.OpenXMP(&xmp, "");
    std::vector<std::tuple<std::string, int64_t, Info>> all;
    for (auto t = doc.TrackListIteratorBegin(); t != doc.TrackListIteratorEnd(); ++t)
        for (auto m = t->MarkerListIteratorBegin(); m != t->MarkerListIteratorEnd(); ++m)
            all.emplace_back(t->GetTrackName(), m->first, m->second);
    return all;
}

CuePoint Cue(const char16_t* name, int64_t ticks, uint32_t type,
             std::vector<std::pair<zereviz::UTF16String, zereviz::UTF16String>> params = {})
{
    CuePoint c;
    c.name = name;
    c.time = TickTime::TicksToTime(ticks);
    c.type = type;
    c.parameters = std::move(params);
    return c;
}

TEST(CuePointsXMP, AnEmptyListLeavesAPacketWithoutTracksByteForByte)
{
    // The packet has one property and no track. Whole buffers are compared, so even a rewrite with
    // the same meaning but other white space would fail.
    Kvx::BinaryData packet = mdtest::Packet(mdtest::Wrap("<dc:format>x</dc:format>"));
    const Kvx::BinaryData before = packet;
    std::vector<CuePoint> none;
    SetCuePoints(none, packet);
    EXPECT_EQ(packet, before);
}

TEST(CuePointsXMP, AnEmptyListStripsCuePointsFromMarkers)
{
    // One marker is a cue point and nothing else, and goes away. One is also a chapter, and loses
    // the cue-point name and its cue-point type. A plain chapter stays, and so does the one whose
    // other type name holds a comma. Four less one leaves three.
    Kvx::BinaryData packet = TrackPacket({{1 * kSecond, "FLVCuePoint"},
                                          {2 * kSecond, "Chapter,FLVCuePoint", "both", "Navigation"},
                                          {3 * kSecond, "Chapter", "chapter"},
                                          {4 * kSecond, "\"A,B\",FLVCuePoint", "quoted"}});
    std::vector<CuePoint> none;
    SetCuePoints(none, packet);
    ASSERT_TRUE(mdtest::IsWellFormed(packet));
    const auto markers = Markers(packet);
    ASSERT_EQ(markers.size(), 3u);
    const Info& both = std::get<2>(markers[0]);
    EXPECT_EQ(std::get<1>(markers[0]), 2 * kSecond);
    EXPECT_EQ(both.GetMarkerField(Info::kFieldType), "Chapter");
    EXPECT_EQ(both.GetMarkerField(Info::kFieldCuePointType), "");
    EXPECT_EQ(both.GetMarkerField(Info::kFieldComment), "comment");
    EXPECT_EQ(both.GetMarkerField(Info::kFieldLocation), "loc");
    EXPECT_EQ(std::get<2>(markers[1]).GetMarkerField(Info::kFieldType), "Chapter");
    EXPECT_EQ(std::get<2>(markers[1]).GetMarkerField(Info::kFieldName), "chapter");
    // A remaining name holding a comma is written quoted and reads back whole.
    const std::string quoted = std::get<2>(markers[2]).GetMarkerField(Info::kFieldType);
    // Splitting at every comma would give two names here instead of the single A,B.
    EXPECT_EQ(SplitTypeList(quoted), std::vector<std::string>{"A,B"}) << quoted;
}

TEST(CuePointsXMP, WritingAndReadingBack)
{
    Kvx::BinaryData packet;
    // The first cue point uses one parameter name twice and has an empty pair, so order and
    // duplicates have to be kept. Two values change on the way: type 2 comes back as 0, and the
    // empty name as Cue_Point.
    std::vector<CuePoint> list = {
        Cue(u"Intro \u00e4\u6f22", 2 * kSecond, 1, {{u"k\u00f6", u"v1"}, {u"k\u00f6", u"v2"}, {u"", u""}}),
        Cue(u"Second", 5 * kSecond, 2),
        Cue(u"", 7 * kSecond, 0),
    };
    SetCuePoints(list, packet);
    ASSERT_TRUE(mdtest::IsWellFormed(packet));
    const auto markers = Markers(packet);
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(std::get<0>(markers[0]), "QVT Markers");
    EXPECT_EQ(std::get<2>(markers[0]).GetMarkerField(Info::kFieldType), "FLVCuePoint");
    EXPECT_EQ(std::get<2>(markers[0]).GetDuration(), 0);
    EXPECT_EQ(std::get<2>(markers[1]).GetMarkerField(Info::kFieldCuePointType), "Event");

    const std::vector<CuePoint> back = GetCuePoints(packet);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].name, list[0].name);
    EXPECT_EQ(back[0].time, list[0].time);
    EXPECT_EQ(back[0].type, 1u);
    EXPECT_EQ(back[0].parameters, list[0].parameters);
    EXPECT_TRUE(back[0].id.IsNull());
    EXPECT_EQ(back[1].type, 0u); // type 2 is an event
    EXPECT_EQ(back[2].name, u"Cue_Point");

    tctest::TempDir dir;
    const std::string listing = mdtest::ExifToolStruct(dir, packet);
    // Comes after the checks above, so without exiftool just the look by a second reader is left
    // out, though the case is reported as skipped.
    if (std::string(QVT_EXIFTOOL).empty())
        GTEST_SKIP() << "exiftool not found";
    EXPECT_NE(listing.find("FLVCuePoint"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\"Second\""), std::string::npos) << listing;
    EXPECT_NE(listing.find("\"v2\""), std::string::npos) << listing;
}

TEST(CuePointsXMP, SameTimesAndMarkersOfOtherKinds)
{
    Kvx::BinaryData packet = TrackPacket({{3 * kSecond, "Chapter", "chapter"}});
    // Two cue points at one second end up as one marker, the later of the list winning with its
    // type and parameters. The one at three seconds lands on the chapter marker: it sets the name
    // and cue-point type, while the type and comment stay.
    std::vector<CuePoint> list = {Cue(u"first", 1 * kSecond, 1), Cue(u"second", 1 * kSecond, 0, {{u"a", u"b"}}),
                                  Cue(u"on chapter", 3 * kSecond, 1, {{u"p", u"q"}})};
    SetCuePoints(list, packet);
    const auto markers = Markers(packet);
    ASSERT_EQ(markers.size(), 2u);
    const Info& atOne = std::get<2>(markers[0]);
    EXPECT_EQ(atOne.GetMarkerField(Info::kFieldName), "second");
    EXPECT_EQ(atOne.GetMarkerField(Info::kFieldCuePointType), "Event");
    ASSERT_EQ(atOne.GetCuePointParams().size(), 1u);
    const Info& chapter = std::get<2>(markers[1]);
    EXPECT_EQ(chapter.GetMarkerField(Info::kFieldName), "on chapter");
    EXPECT_EQ(chapter.GetMarkerField(Info::kFieldType), "Chapter");
    EXPECT_EQ(chapter.GetMarkerField(Info::kFieldCuePointType), "Navigation");
    EXPECT_EQ(chapter.GetMarkerField(Info::kFieldComment), "comment");
    // The chapter marker is not a cue point: it is not read back.
    const std::vector<CuePoint> back = GetCuePoints(packet);
    // Three cue points went in and one comes back: the first was replaced, and the third sits on a
    // marker whose type does not name FLVCuePoint.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, u"second");
}

TEST(CuePointsXMP, SpeechTracksGetAMarkerTrackBesideThem)
{
    // The spoken marker and the cue point share the same second. The cue point must not merge into
    // it, as it does with a chapter marker on a Cue track.
    Kvx::BinaryData packet = TrackPacket({{1 * kSecond, "", "said"}}, "Speech", "Talk");
    std::vector<CuePoint> list = {Cue(u"cue", 1 * kSecond, 1)};
    SetCuePoints(list, packet);
    const auto markers = Markers(packet);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(std::get<0>(markers[0]), "Talk");
    EXPECT_EQ(std::get<2>(markers[0]).GetMarkerField(Info::kFieldName), "said");
    EXPECT_EQ(std::get<0>(markers[1]), "QVT Markers");
    EXPECT_EQ(std::get<2>(markers[1]).GetMarkerField(Info::kFieldName), "cue");
}

TEST(CuePointsXMP, QuotedTypeNamesAreCuePoints)
{
    // The quotes are part of the stored type text, so the name has to be unquoted before it is
    // compared.
    Kvx::BinaryData packet = TrackPacket({{1 * kSecond, "Chapter,\"FLVCuePoint\"", "quoted"}});
    const std::vector<CuePoint> back = GetCuePoints(packet);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, u"quoted");
}

TEST(CuePointsXMP, TransferLetsTheTargetWinAtEqualTimes)
{
    Kvx::BinaryData from, to;
    // The cue point at one second meets one in the target and is dropped; the one at two seconds
    // has no counterpart and is added.
    std::vector<CuePoint> a = {Cue(u"from", 1 * kSecond, 1), Cue(u"only from", 2 * kSecond, 1)};
    std::vector<CuePoint> b = {Cue(u"to", 1 * kSecond, 0)};
    SetCuePoints(a, from);
    SetCuePoints(b, to);
    EXPECT_TRUE(TransferCuePoints(from, to));
    const std::vector<CuePoint> back = GetCuePoints(to);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, u"to");
    EXPECT_EQ(back[1].name, u"only from");

    Kvx::BinaryData bad = mdtest::Packet("<broken");
    std::vector<CuePoint> any = a;
    // The throw must leave the packet as it was: the next line compares it with a freshly built
    // one.
    EXPECT_THROW(SetCuePoints(any, bad), XMP_Error);
    EXPECT_EQ(bad, mdtest::Packet("<broken"));
}

} // namespace
