// Sequence markers made from the markers of a packet.
#include <gtest/gtest.h>

#include "BE/Action.h"
#include "MetadataTestSupport.h"
#include "transcodecore/CuePoint.h"
#include "transcodecore/XMPHelpers.h"
#include "zq/MarkerHelpers.h"

namespace {

using namespace TranscodeCore;
using Info = qeltemporalxmp::XMPTemporalMetadataInfo;
using qelmediatypes::TickTime;

// Times are whole ticks, so the tests can compare starts exactly instead of within a tolerance.
constexpr int64_t kSecond = qelmediatypes::kTicksPerSecond;

// Gives each test a fresh 720x576 sequence as the target for markers. The sequence is made after
// the base fixture is up and released before the base is torn down, so it exists only while the
// engine fixture does.
class MarkersFromXMP : public tctest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        mSequence = BE::SequenceFactory::CreateSequence(
            u"Out", qelmediatypes::kFrameRate_VideoPAL, BE::FrameRect(0, 0, 720, 576), {}, 0,
            qelmediatypes::kFrameRate_Audio48000, Kvx::kAudioChannelType_Stereo, {}, {}, false);
        ASSERT_TRUE(mSequence);
    }
    void TearDown() override
    {
        mSequence.Reset();
        EngineTest::TearDown();
    }
    // Reads the markers anew from the sequence at each call, so it shows the effect of an action
    // or an undo made in between. Tests index into the result and so rely on the order the list
    // returns.
    std::vector<BE::IMarkerRef> Markers()
    {
        std::vector<BE::IMarkerRef> all;
        QDR::InterfaceRef<BE::IMarkerOwner>(mSequence)->GetMarkers()->GetMarkers(all);
        return all;
    }
    // Builds a packet in three steps: parse a small document, add one track of markers to the
    // parsed tree, store the tree as bytes. The text in extra is pasted in before the parse, so it
    // must be well-formed XML.
    static Kvx::BinaryData Packet(const std::vector<Info>& markers, const std::string& extra = {})
    {
        XMPMeta xmp =
            ParsePacket(mdtest::Packet(mdtest::Wrap("<xmpMM:InstanceID>xmp.iid:own</xmpMM:InstanceID>" + extra)));
        qeltemporalxmp::XMPDocOpsTemporal doc;
        // The document works on xmp itself, so the track added through it is in the tree that
        // StorePacket writes.
        doc.OpenXMP(&xmp, "");
        auto track = doc.AddTrack("Markers", qeltemporalxmp::XMPTrack(qeltemporalxmp::kTickRate, "Cue"));
        for (const Info& m : markers)
            track->AddMarker(m);
        Kvx::BinaryData packet;
        StorePacket(xmp, packet);
        return packet;
    }
    // Each record gets a duration of one second, which lets a test tell a zero duration in the
    // sequence from a copied one. The type may name several kinds, separated by commas.
    static Info Marker(const std::string& name, const std::string& comment, int64_t start, const std::string& type,
                       const std::string& location = {}, const std::string& target = {},
                       const std::string& cuePointType = {}, qeltemporalxmp::XMPCuePointParamList params = {})
    {
        return Info(name, comment, start, kSecond, type, location, target, cuePointType, std::move(params));
    }
    BE::ISequenceRef mSequence;
};

TEST_F(MarkersFromXMP, ChapterWebLinkAndCueData)
{
    // One record carries two types, one repeats the parameter key k, and one starts at 60 s, well
    // past the 11 s given below.
    Kvx::BinaryData packet =
        Packet({Marker("chapter \u00e9", "about", 2 * kSecond, "Chapter,WebLink", "http://example.org/", "frame"),
                Marker("cue", "", 4 * kSecond, "FLVCuePoint", "", "", "Navigation", {{"k", "v"}, {"k", "w"}}),
                Marker("plain", "", 60 * kSecond, "")});
    SetMarkersFromXMP(packet, TickTime::TicksToTime(kSecond), TickTime::TicksToTime(11 * kSecond), mSequence, false);
    const auto markers = Markers();
    ASSERT_EQ(markers.size(), 3u);

    const BE::IMarkerRef& chapter = markers[0];
    // The start stays at 2 s although the call gets 1 s as its first time: that time is not
    // subtracted.
    EXPECT_EQ(chapter->GetStartTime().GetTicks(), 2 * kSecond);
    // The record lasted one second; the sequence marker keeps none of it.
    EXPECT_EQ(chapter->GetDuration(), qelmediatypes::kTime_Zero);
    EXPECT_EQ(chapter->GetName(), u"chapter \u00e9");
    EXPECT_EQ(chapter->GetComment(), u"about");
    EXPECT_EQ(Zq::GetMarkerTextName(chapter), u"chapter \u00e9");
    EXPECT_TRUE(Zq::IsChapterMarker(chapter));
    EXPECT_TRUE(Zq::IsWebLinkMarkerEnabled(chapter));
    zereviz::UTF16String url, target;
    Zq::GetWebLinkMarkerData(chapter, url, target);
    EXPECT_EQ(url, u"http://example.org/");
    EXPECT_EQ(target, u"frame");

    const BE::IMarkerRef& cue = markers[1];
    EXPECT_EQ(cue->GetComment(), u"cue"); // an empty comment takes the name
    EXPECT_FALSE(Zq::IsChapterMarker(cue));
    QDR::InterfaceRef<BE::IGlimmerCueMarker> face(cue);
    // The assertion stops the test here if the marker lacks the interface or the data, since the
    // lines below use both.
    ASSERT_TRUE(face && face->HasCueData());
    EXPECT_TRUE(face->GetCueData()->IsNavigation());
    // Both entries for k must come through in their order, which a map keyed by name could not
    // hold.
    EXPECT_EQ(face->GetCueData()->GetParameters(), (BE::IGlimmerCueMarkerData::Parameters{{u"k", u"v"}, {u"k", u"w"}}));

    // Outside the range: placed at its own start.
    EXPECT_EQ(markers[2]->GetStartTime().GetTicks(), 60 * kSecond);

    // The markers join the sequence as one undoable action each.
    BE::IUndoHistoryRef history = BE::IActionExecutorRef(mSequence)->GetUndoHistory();
    // One Undo takes the count from 3 to 2; a single action for the whole packet would leave 0.
    ASSERT_EQ(history->Undo(), 0);
    EXPECT_EQ(Markers().size(), 2u);
}

TEST_F(MarkersFromXMP, TakenTimesAndUnreadRecordsAreSkipped)
{
    auto list = QDR::InterfaceRef<BE::IMarkerOwner>(mSequence)->GetMarkers();
    // Occupies 1 s before the packet is read, so the packet's marker at 1 s finds its time taken.
    BE::IMarkerRef existing = BE::MarkerFactory::CreateMarker(u"there", TickTime::TicksToTime(kSecond),
                                                              qelmediatypes::kTime_Zero, 1.0, {}, u"");
    ASSERT_EQ(BE::IActionExecutorRef(mSequence)->ExecuteAction(list->CreateAddMarkerAction(existing)), 0);

    // This track's record has a name but no start time, and is expected to give no marker.
    const std::string unread = "<xmpDM:Tracks><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><xmpDM:trackName>Old"
                               "</xmpDM:trackName><xmpDM:frameRate>f254016000000</xmpDM:frameRate><xmpDM:markers>"
                               "<rdf:Seq><rdf:li rdf:parseType=\"Resource\"><xmpDM:name>unread</xmpDM:name>"
                               "</rdf:li></rdf:Seq></xmpDM:markers></rdf:li></rdf:Bag></xmpDM:Tracks>";
    Kvx::BinaryData packet = Packet({Marker("again", "", kSecond, ""), Marker("new", "", 3 * kSecond, "")}, unread);
    SetMarkersFromXMP(packet, TickTime::TicksToTime(0), TickTime::TicksToTime(10 * kSecond), mSequence, false);
    const auto markers = Markers();
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0]->GetName(), u"there");
    EXPECT_EQ(markers[1]->GetName(), u"new");
}

TEST_F(MarkersFromXMP, PantrySourcesGiveMarkersUnlessDropped)
{
    Kvx::BinaryData source = Packet({Marker("from source", "", 2 * kSecond, "")});
    for (bool dropPantry : {false, true}) {
        Kvx::BinaryData packet = Packet({Marker("own", "", 5 * kSecond, "")});
        // The target packet is changed in place, which is why it is rebuilt for each pass while
        // the source is shared.
        InjectSrcXMP(source, packet);
        // A new sequence for each pass keeps the markers of the first pass out of the second
        // result.
        BE::ISequenceRef sequence = BE::SequenceFactory::CreateSequence(
            u"Out", qelmediatypes::kFrameRate_VideoPAL, BE::FrameRect(0, 0, 720, 576), {}, 0,
            qelmediatypes::kFrameRate_Audio48000, Kvx::kAudioChannelType_Stereo, {}, {}, false);
        SetMarkersFromXMP(packet, TickTime::TicksToTime(0), TickTime::TicksToTime(10 * kSecond), sequence, dropPantry);
        std::vector<BE::IMarkerRef> all;
        QDR::InterfaceRef<BE::IMarkerOwner>(sequence)->GetMarkers()->GetMarkers(all);
        std::vector<zereviz::UTF16String> names;
        names.reserve(all.size());
        for (const auto& m : all)
            names.push_back(m->GetName());
        if (dropPantry)
            EXPECT_EQ(names, std::vector<zereviz::UTF16String>{u"own"});
        else
            EXPECT_EQ(names, (std::vector<zereviz::UTF16String>{u"from source", u"own"}));
    }
}

TEST_F(MarkersFromXMP, AMarkerRunsActionsOnItselfAtOnce)
{
    BE::IMarkerRef marker =
        BE::MarkerFactory::CreateMarker(u"m", qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, 1.0, {}, u"");
    BE::IActionExecutorRef executor(marker);
    ASSERT_TRUE(executor);
    // A marker that belongs to no sequence has an executor but no undo history, yet the action
    // below still succeeds.
    EXPECT_FALSE(executor->GetUndoHistory());
    ASSERT_EQ(executor->ExecuteAction(Zq::CreateSetIsChapterMarkerAction(marker, true)), 0);
    EXPECT_TRUE(Zq::IsChapterMarker(marker));

    // A packet that does not parse throws out of the call instead of returning with no markers.
    Kvx::BinaryData broken = mdtest::Packet("<broken");
    EXPECT_THROW(SetMarkersFromXMP(broken, {}, {}, mSequence, false), XMP_Error);
}

// Cue points written into a packet come out of the sequence's editor.
TEST_F(MarkersFromXMP, CuePointsInXMPReachTheEditorThroughSequenceMarkers)
{
    CuePoint cue;
    cue.name = u"nav \u00fc";
    cue.time = TickTime::TicksToTime(3 * kSecond);
    cue.type = 1;
    // The repeated key checks that duplicates and order survive the whole path: list to packet,
    // packet to sequence marker, marker to editor.
    cue.parameters = {{u"a", u"1"}, {u"a", u"2"}};
    std::vector<CuePoint> list = {cue};
    Kvx::BinaryData packet;
    SetCuePoints(list, packet);
    SetMarkersFromXMP(packet, TickTime::TicksToTime(0), TickTime::TicksToTime(10 * kSecond), mSequence, true);

    ICuePointEditorRef editor(static_cast<ICuePointEditor*>(new CuePointEditor));
    // The editor gets its cue points from the sequence, so this must come before GetCuePoints.
    ASSERT_EQ(editor->SetSequence(mSequence), 0);
    const CuePointList found = editor->GetCuePoints();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, cue.name);
    EXPECT_EQ(found[0].time, cue.time);
    EXPECT_EQ(found[0].type, 1u);
    EXPECT_EQ(found[0].parameters, cue.parameters);
}

} // namespace
