// The marker helpers over real markers of a sequence: what they read, and
// the actions they build, run, undone and redone through the sequence's
// executor.
#include "BE/Sequence.h"
#include "QDR/Exceptions.h"
#include "QDR/ObjectImpl.h"
#include "ZqTestHome.h"
#include "zq/MarkerHelpers.h"

namespace zqtest {
namespace {

using namespace qelmediatypes;
using zereviz::UTF16String;

// The keys are spelled out here so the tests can look at the stored properties directly, beside
// what the helpers report.
const BE::Key kChapter("Zq.SequenceMarker.Chapter");
const BE::Key kURL("Zq.SequenceMarker.URL");
const BE::Key kTarget("Zq.SequenceMarker.Target");
const BE::Key kWebLink("Zq.Marker.EnableWebLink");
const BE::Key kCue("Zq.Marker.EnableGlimmerCue");
const BE::Key kTextName("Zq.Marker.TextName");

// Fixture with one sequence, its action executor and undo history, and a current marker. Actions
// run through Execute, so they can be undone; Store writes past the history.
class MarkerHelpers : public ZqTest {
protected:
    void SetUp() override
    {
        ZqTest::SetUp();
        // The order matters: the executor is queried from the sequence, the history comes from the
        // executor, and NewMarker uses both.
        mSequence = BE::SequenceFactory::CreateSequence(
            u"Seq", kFrameRate_VideoPAL, BE::FrameRect{0, 0, 720, 576}, PixelAspectRatio(), kFieldType_Progressive,
            kFrameRate_Audio48000, Kvx::kAudioChannelType_Stereo, nullptr, nullptr, false);
        mExecutor = QDR::QueryInterfaceRef<BE::IActionExecutor>(mSequence);
        mHistory = mExecutor->GetUndoHistory();
        NewMarker();
    }
    // A new marker of the sequence, with a fresh history.
    void NewMarker()
    {
        mMarker = BE::MarkerFactory::CreateMarker(u"Scene", TickTime(1.0), kTime_Zero, 1.0, kTime_Zero, u"");
        // The marker must belong to the sequence, so it is added by an action through the same
        // executor. Earlier markers stay in the sequence; mMarker just moves on to the new one.
        Execute(QDR::QueryInterfaceRef<BE::IMarkerOwner>(mSequence)->GetMarkers()->CreateAddMarkerAction(mMarker));
        // Forgets the adding step, so undo counts start at 0 and an Undo in a test cannot remove
        // the marker itself.
        mHistory->Clear();
    }
    void TearDown() override
    {
        // Lets go of the dependent references first and the sequence last, before the base class
        // tears down.
        mHistory = nullptr;
        mExecutor = nullptr;
        mMarker = nullptr;
        mSequence = nullptr;
        ZqTest::TearDown();
    }

    // A fatal assertion here leaves this helper, not the calling test: the failure is recorded and
    // the test carries on.
    void Execute(const BE::IActionRef& action)
    {
        ASSERT_TRUE(action);
        ASSERT_EQ(mExecutor->ExecuteAction(action), QDR::kSuccess);
    }
    // Stored directly, as older files hold it.
    void Store(const BE::Key& key, const UTF16String& text)
    {
        // Makes no undo step, so an Undo after it reverts the last executed action and not this
        // value.
        QDR::QueryInterfaceRef<BE::IPropertyMap>(mMarker)->SetValue(key, BE::SerializeableValue<UTF16String>(text),
                                                                    false);
    }
    bool Has(const BE::Key& key) { return QDR::QueryInterfaceRef<BE::IPropertyMap>(mMarker)->HasKey(key); }
    UTF16String Text(const BE::Key& key)
    {
        // Starts from a text that no test stores, to tell a missing key from a stored empty text.
        BE::SerializeableValue<UTF16String> value(u"<none>");
        QDR::QueryInterfaceRef<BE::IPropertyMap>(mMarker)->GetValue(key, value);
        return value.GetValue();
    }
    // The number of steps inside a compound action; 0 means that the action is not compound.
    static uint32_t Parts(const BE::IActionRef& action)
    {
        auto compound = QDR::QueryInterfaceRef<BE::ICompoundAction>(action);
        return compound ? compound->GetActionCount() : 0;
    }

    BE::ISequenceRef mSequence;
    BE::IActionExecutorRef mExecutor;
    BE::IUndoHistoryRef mHistory;
    BE::IMarkerRef mMarker;
};

// The chapter value decides: none or the flag text converts to nothing;
// an old chapter name becomes the text name, with the web link switched on
// when the marker has a URL or target.
TEST_F(MarkerHelpers, ConvertToNewChapterMarker)
{
    // One marker state and what is expected of it. The chapter text serves as input and also as
    // the text name expected after conversion.
    struct Case {
        const char16_t* chapter; // null: no value
        const char16_t* url;
        bool isChapter;
        bool converts;
        bool webLink;
    };
    // The last row stores an empty chapter text: the key is present, so the marker counts as a
    // chapter and converts, unlike the first row with no key.
    const Case cases[] = {
        {nullptr, nullptr, false, false, false},   {u"ThisIsAChapterMarkerFlag", u"http://a", true, false, false},
        {u"Old Name", nullptr, true, true, false}, {u"Old Name", u"http://a", true, true, true},
        {u"", nullptr, true, true, false},
    };
    for (const Case& c : cases) {
        // A fresh marker per row, so that properties and undo steps of the row before do not mix
        // in.
        NewMarker();
        SCOPED_TRACE(c.chapter ? zereviz::utility::UTF16to8(c.chapter) : "(none)");
        if (c.chapter)
            Store(kChapter, c.chapter);
        if (c.url)
            Store(kURL, c.url);
        // Asked before the conversion: an old chapter name counts as a chapter just as the flag
        // text does.
        EXPECT_EQ(Zq::IsChapterMarker(mMarker), c.isChapter);
        BE::IActionRef action = Zq::CreateConvertToNewChapterMarkerAction(mMarker);
        EXPECT_EQ(bool(action), c.converts);
        if (action) {
            // Switching on the web link is the fourth part, present when the row has a URL.
            EXPECT_EQ(Parts(action), c.webLink ? 4u : 3u);
            Execute(action);
            // c.chapter is not null here, because each row that converts has a chapter text.
            EXPECT_EQ(Zq::GetMarkerTextName(mMarker), c.chapter);
            EXPECT_EQ(Text(kChapter), Zq::kChapterMarkerFlag);
            EXPECT_TRUE(Zq::IsChapterMarker(mMarker));
            EXPECT_EQ(Zq::IsWebLinkMarkerEnabled(mMarker), c.webLink);
            EXPECT_EQ(mMarker->GetName(), u"Scene");
            // However many parts it has, the action is a single undo step, which the one Undo
            // below relies on.
            EXPECT_EQ(mHistory->GetUndoCount(), 1u);

            ASSERT_EQ(mHistory->Undo(), QDR::kSuccess);
            EXPECT_EQ(Text(kChapter), c.chapter);
            // Undo takes the keys away again and does not leave them behind with empty or false
            // values.
            EXPECT_FALSE(Has(kTextName));
            EXPECT_FALSE(Has(kWebLink));
            ASSERT_EQ(mHistory->Redo(), QDR::kSuccess);
            // Redo must bring back the text name and the web link together, as the first run did.
            EXPECT_EQ(Zq::GetMarkerTextName(mMarker), c.chapter);
            EXPECT_EQ(Zq::IsWebLinkMarkerEnabled(mMarker), c.webLink);
        }
    }
}

TEST_F(MarkerHelpers, ChapterFlagSetAndRemoved)
{
    BE::IActionRef on = Zq::CreateSetIsChapterMarkerAction(mMarker, true);
    EXPECT_EQ(Parts(on), 2u); // the value, then the marker's own name
    Execute(on);
    EXPECT_EQ(Text(kChapter), Zq::kChapterMarkerFlag);
    Execute(Zq::CreateSetIsChapterMarkerAction(mMarker, false));
    // Clearing the flag removes the key, so no empty chapter text is left that would still count
    // as a chapter.
    EXPECT_FALSE(Has(kChapter));
    EXPECT_FALSE(Zq::IsChapterMarker(mMarker));
    // The first Undo reverts the removal and the flag returns; the second reverts the setting and
    // the key is gone.
    ASSERT_EQ(mHistory->Undo(), QDR::kSuccess);
    EXPECT_TRUE(Zq::IsChapterMarker(mMarker));
    ASSERT_EQ(mHistory->Undo(), QDR::kSuccess);
    EXPECT_FALSE(Has(kChapter));
}

// The web link is switched off by removing its key; the cue by storing false.
TEST_F(MarkerHelpers, FlagsOnAndOff)
{
    // Four separate steps follow in the order link on, cue on, link off, cue off; the undo checks
    // at the end depend on that order.
    Execute(Zq::CreateEnableWebLinkMarkerAction(mMarker, true));
    Execute(Zq::CreateEnableGlimmerCueMarkerAction(mMarker, true));
    EXPECT_TRUE(Zq::IsWebLinkMarkerEnabled(mMarker));
    EXPECT_TRUE(Zq::IsGlimmerCueMarkerEnabled(mMarker));

    Execute(Zq::CreateEnableWebLinkMarkerAction(mMarker, false));
    Execute(Zq::CreateEnableGlimmerCueMarkerAction(mMarker, false));
    EXPECT_FALSE(Has(kWebLink));
    EXPECT_FALSE(Zq::IsWebLinkMarkerEnabled(mMarker));
    EXPECT_TRUE(Has(kCue));
    EXPECT_FALSE(Zq::IsGlimmerCueMarkerEnabled(mMarker));

    // The two undos revert cue off and then link off, so both flags are on again. The Redo
    // afterwards repeats link off, the step undone last.
    ASSERT_EQ(mHistory->Undo(), QDR::kSuccess);
    ASSERT_EQ(mHistory->Undo(), QDR::kSuccess);
    EXPECT_TRUE(Zq::IsWebLinkMarkerEnabled(mMarker));
    EXPECT_TRUE(Zq::IsGlimmerCueMarkerEnabled(mMarker));
    ASSERT_EQ(mHistory->Redo(), QDR::kSuccess);
    EXPECT_FALSE(Zq::IsWebLinkMarkerEnabled(mMarker));
}

TEST_F(MarkerHelpers, WebLinkDataAndTextName)
{
    // Filled beforehand to show that the getter leaves both arguments alone when nothing is
    // stored.
    UTF16String url = u"keep-url", target = u"keep-target";
    Zq::GetWebLinkMarkerData(mMarker, url, target);
    EXPECT_EQ(url, u"keep-url");
    EXPECT_EQ(target, u"keep-target");
    EXPECT_EQ(Zq::GetMarkerTextName(mMarker), u"");

    // One compound action of three parts, so URL and target are set and undone together.
    BE::IActionRef set = Zq::CreateSetWebLinkMarkerDataAction(mMarker, u"http://b", u"frame");
    EXPECT_EQ(Parts(set), 3u);
    Execute(set);
    Execute(Zq::CreateSetMarkerTextNameAction(mMarker, u"Title"));
    Zq::GetWebLinkMarkerData(mMarker, url, target);
    EXPECT_EQ(url, u"http://b");
    EXPECT_EQ(target, u"frame");
    EXPECT_EQ(Zq::GetMarkerTextName(mMarker), u"Title");

    // Only the target stored: the URL is left as the caller had it.
    ASSERT_EQ(mHistory->Undo(), QDR::kSuccess);
    // The second Undo reverts the URL and target; the one before it reverted the text name.
    ASSERT_EQ(mHistory->Undo(), QDR::kSuccess);
    EXPECT_EQ(Zq::GetMarkerTextName(mMarker), u"");
    // Puts back the target alone, past the history. The variable target still holds "frame" from
    // the read above, so reading "only" proves a fresh value.
    Store(kTarget, u"only");
    url = u"mine";
    Zq::GetWebLinkMarkerData(mMarker, url, target);
    EXPECT_EQ(url, u"mine");
    EXPECT_EQ(target, u"only");
}

TEST_F(MarkerHelpers, CueData)
{
    // Uses its own cue marker and not mMarker. Its adding step stays in the history, below the two
    // steps undone later.
    BE::IMarkerRef cue = BE::MarkerFactory::CreateGlimmerCueMarker(TickTime(2.0), u"Cue");
    Execute(QDR::QueryInterfaceRef<BE::IMarkerOwner>(mSequence)->GetMarkers()->CreateAddMarkerAction(cue));
    BE::IGlimmerCueMarkerDataRef data = Zq::GetGlimmerCueMarkerData(cue);
    ASSERT_TRUE(data);
    // A new cue marker already has data, with navigation off; the last Undo must lead back to this
    // state.
    EXPECT_FALSE(data->IsNavigation());

    Execute(Zq::CreateSetGlimmerCueMarkerDataAction(
        cue, BE::MarkerFactory::CreateGlimmerCueMarkerData(true, {{u"chapter", u"2"}})));
    // Fetched again after the action, so the check is on what the marker now holds and not on the
    // earlier object.
    data = Zq::GetGlimmerCueMarkerData(cue);
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->IsNavigation());
    EXPECT_EQ(data->GetParameters().size(), 1u);

    Execute(Zq::CreateClearGlimmerCueMarkerDataAction(cue));
    // Cleared data reads as an empty reference; the exception is for a marker that is missing or
    // lacks the needed face.
    EXPECT_FALSE(Zq::GetGlimmerCueMarkerData(cue));
    // The first Undo brings back the navigation data, the second the data the marker was created
    // with.
    ASSERT_EQ(mHistory->Undo(), QDR::kSuccess);
    ASSERT_TRUE(Zq::GetGlimmerCueMarkerData(cue));
    EXPECT_TRUE(Zq::GetGlimmerCueMarkerData(cue)->IsNavigation());
    ASSERT_EQ(mHistory->Undo(), QDR::kSuccess);
    EXPECT_FALSE(Zq::GetGlimmerCueMarkerData(cue)->IsNavigation());
}

// A marker that is nothing but a name: no property map, actions or cue face.
class BareMarker final : public QDR::ObjectImpl<BareMarker, BE::IMarker> {
public:
    UTF16String GetName() override { return u"bare"; }
    BE::IActionRef CreateSetNameAction(const UTF16String&) override { return {}; }
    UTF16String GetComment() override { return {}; }
    BE::IActionRef CreateSetCommentAction(const UTF16String&) override { return {}; }
    TickTime GetStartTime() override { return kTime_Zero; }
    TickTime GetDuration() override { return kTime_Zero; }
    BE::IActionRef CreateSetDurationAction(TickTime) override { return {}; }
    BE::IMarkerRef Clone() override { return {}; }
};

// Without a marker (an empty reference, the marker face of a DVD marker) or
// without its faces, queries answer nothing and no action is made.
TEST_F(MarkerHelpers, MissingMarkerOrFaces)
{
    BE::IDVDMarkerRef dvd =
        BE::MarkerFactory::CreateDVDMarker(u"Menu", kTime_Zero, BE::DVDMarkerTypes::kDVDMarkerType_MainMenu);
    // Three ways to have nothing to work on: an empty reference, a DVD marker converted to a plain
    // marker reference, and a marker object without further interfaces.
    const BE::IMarkerRef markers[] = {BE::IMarkerRef(), BE::IMarkerRef(dvd), BE::IMarkerRef(new BareMarker())};
    // Secures the premise of the second entry: the conversion must give an empty reference, or the
    // loop would test something else.
    ASSERT_FALSE(markers[1]);
    for (const BE::IMarkerRef& marker : markers) {
        EXPECT_FALSE(Zq::IsChapterMarker(marker));
        EXPECT_FALSE(Zq::IsWebLinkMarkerEnabled(marker));
        EXPECT_FALSE(Zq::IsGlimmerCueMarkerEnabled(marker));
        EXPECT_EQ(Zq::GetMarkerTextName(marker), u"");
        UTF16String url = u"u", target = u"t";
        Zq::GetWebLinkMarkerData(marker, url, target);
        // Joined into one string, "ut" shows that both arguments kept their values.
        EXPECT_EQ(url + target, u"ut");
        EXPECT_FALSE(Zq::CreateSetIsChapterMarkerAction(marker, true));
        // Removing the flag also gives no action, even though there is no flag to remove.
        EXPECT_FALSE(Zq::CreateSetIsChapterMarkerAction(marker, false));
        EXPECT_FALSE(Zq::CreateEnableWebLinkMarkerAction(marker, true));
        EXPECT_FALSE(Zq::CreateEnableGlimmerCueMarkerAction(marker, false));
        EXPECT_FALSE(Zq::CreateSetWebLinkMarkerDataAction(marker, u"a", u"b"));
        EXPECT_FALSE(Zq::CreateSetMarkerTextNameAction(marker, u"n"));
        EXPECT_FALSE(Zq::CreateConvertToNewChapterMarkerAction(marker));
        // The cue data functions differ from the rest: they throw for a missing marker or face, so
        // callers cannot test for an empty result here.
        EXPECT_THROW(Zq::GetGlimmerCueMarkerData(marker), QDR::NullInterfaceException);
        EXPECT_THROW(Zq::CreateSetGlimmerCueMarkerDataAction(marker, {}), QDR::NullInterfaceException);
        EXPECT_THROW(Zq::CreateClearGlimmerCueMarkerDataAction(marker), QDR::NullInterfaceException);
    }
}

} // namespace
} // namespace zqtest
