// The advanced settings pane in a toolkit window over the model: an encoder
// double with two encoder previews that deliver scripted frames through the
// UI loop, standard filters that record their settings, and a 720 x 480
// source of three seconds.
#include "PaneFixture.h"
#include "../../tests/support/ModelDoubles.h"
#include <fstream>
#include "FrameKit/FrameKit.h"
#include "ParamViewFixture.h"
#include "QDR/UILoop.h"
#include "qelui/testing/UIDriver.h"
#include "qelui/render/Render.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Theme.h"
#include "../../tests/PreviewFixture.h"
#include "transcodecore/EncoderPreview.h"
#include "tunedeck/AdvancedSettingsPaneView.h"
#include "tunedeck/Messages.h"
#include "tunedeck/QVTWindowImpls.h"
#include "tunedeck/UIPreferences.h"
#include "appground/Preferences.h"

namespace tdtest {
namespace {

using namespace panetest;
using qelui::testing::UIDriver;
using qelui::ui::KeyboardCode;
using qelui::ui::Rect;
using QVTUI::AdvancedSettingsPaneView;
using Strings = std::vector<std::string>;

// Converts ticks to milliseconds: the divisor is the number of ticks in one millisecond, and the
// integer division drops any fraction. Times that differ by less than a millisecond can therefore
// compare equal in these tests.
int64_t MsOf(TickTime t) { return t.GetTicks() / (qelmediatypes::kTicksPerSecond / 1000); }

// ---- children, layout and drawing --------------------------------------------------------------------------

TEST_F(Pane, LayoutWithTheRangeRow)
{
    // The tab's width is the pane's less 5 and its height the pane's less 92, so a pane of 800 x
    // 600 gives 795 x 508. The children below it stack downwards: the timeline ends at 542 + 31 =
    // 573, which is where the range row starts.
    Model();
    auto& pane = Open();
    ASSERT_TRUE(pane.GetRangeLabel());
    ASSERT_TRUE(pane.GetRangePopUp());
    EXPECT_EQ(pane.GetPreviewTab()->UI_GetLocalRectF(), (Rect{0, 0, 795, 508}));
    EXPECT_EQ(pane.GetTimeCodeBar()->UI_GetLocalRectF(), (Rect{0, 517, 795, 22}));
    EXPECT_EQ(pane.GetTimeline()->UI_GetLocalRectF(), (Rect{4, 542, 787, 31}));
    const float t = std::ceil(qelui::ui::MeasureText(u"Source Range:", 11.0f).width);
    // p is the pop-up's left edge. Half the label's text width is added so that text and pop-up
    // sit together around the middle. With a text 80 wide, p = 397.5 - 90 + 40 = 347.5, the
    // label's box ends at 4 + 333.5 = 337.5, and a gap of 10 remains.
    const float p = 795 * 0.5f - 90 + t * 0.5f;
    EXPECT_EQ(pane.GetRangeLabel()->UI_GetLocalRectF(), (Rect{4, 573, p - 14, 20}));
    // GetBounds gives left, top, right and bottom, unlike the Rect above with its width and
    // height, so this is a pop-up 180 wide and 20 high.
    EXPECT_EQ(pane.GetRangePopUp()->GetBounds(), (QVT::QVTRect{p, 573, p + 180, 593}));
    EXPECT_EQ(pane.GetRangeLabel()->GetValue(), u"Source Range:");
    EXPECT_EQ(pane.GetRangeLabel()->GetAlignment(), qelui::controls::kAlignRight);
    EXPECT_EQ(pane.GetRangePopUp()->GetID(), QVTUI::kRangePopUpID);
    EXPECT_EQ(UTF16String(pane.GetRangePopUp()->GetToolTip()), u"Specify the range to export");
    EXPECT_GE(pane.GetMinimumWidth(), 466.0f);
}

TEST_F(Pane, WithoutTheRangeRow)
{
    // With no element requested, neither the label nor the pop-up is created, and the preview tab,
    // the time code bar and the timeline remain as the three children.
    Model(0);
    auto& pane = Open();
    EXPECT_FALSE(pane.GetRangeLabel());
    EXPECT_EQ(pane.GetRangePopUp(), nullptr);
    EXPECT_EQ(pane.UI_GetChildCount(), 3u);
    // Drops what was recorded while the pane opened, so that the loop below judges only the three
    // notifications that follow.
    mRecorder.Take();
    pane.OnRangeChanged();
    pane.OnExportWorkAreaChanged();
    // The same event again, this time through the model's station, so the listening path is
    // covered as well as the direct calls. On neither path may a pane without a range row announce
    // a new disk space requirement.
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::ExportWorkAreaChanged());
    for (const std::string& m : mRecorder.Take())
        EXPECT_NE(m, "DiskSpaceRequirementChanged");
}

TEST_F(Pane, SizeChangeWhileHiddenIsLaidOutWhenShown)
{
    // A hidden pane only notes that its size changed; showing it does the layout. The tab keeps
    // its old 795 x 508 until then and afterwards gets 600 - 5 = 595 by 500 - 92 = 408.
    Model();
    auto& pane = Open();
    pane.UI_Hide();
    pane.UI_SetLocalRectF({0, 0, 600, 500});
    EXPECT_TRUE(pane.IsLayoutPending());
    EXPECT_EQ(pane.GetPreviewTab()->UI_GetLocalRectF(), (Rect{0, 0, 795, 508}));
    pane.UI_Show();
    EXPECT_FALSE(pane.IsLayoutPending());
    EXPECT_EQ(pane.GetPreviewTab()->UI_GetLocalRectF(), (Rect{0, 0, 595, 408}));
}

TEST_F(Pane, TwoPanesHearBothPreviewStations)
{
    Model();
    auto& first = Open();
    auto& second = Open({0, 0, 800, 600});
    for (const auto& station :
         {AdvancedSettingsPaneView::GetPreviewStationA(), AdvancedSettingsPaneView::GetPreviewStationB()}) {
        first.StepZoom(1); // bring the bar off fit so both see a change
        second.StepZoom(1);
        // Read after both panes have stepped and before the broadcast, so each pane is compared
        // with its own starting level. A bar that starts at level 0 or 5 goes to 6 and 7 in the
        // first round and to 8 and 9 in the second, so each broadcast makes a visible change.
        const uint32_t before1 = first.GetTimeCodeBar()->GetZoomLevel();
        const uint32_t before2 = second.GetTimeCodeBar()->GetZoomLevel();
        QDR::StationUtils::BroadcastMessage(station, QVTUI::ZoomPreviewChange(1));
        EXPECT_EQ(first.GetTimeCodeBar()->GetZoomLevel(), AdvancedSettingsPaneView::NextZoomLevel(before1, 1));
        EXPECT_EQ(second.GetTimeCodeBar()->GetZoomLevel(), AdvancedSettingsPaneView::NextZoomLevel(before2, 1));
    }
    // Were the two stations equal, the loop above would have tested one station twice.
    EXPECT_NE(AdvancedSettingsPaneView::GetPreviewStationA(), AdvancedSettingsPaneView::GetPreviewStationB());
}

// ---- export range and time ---------------------------------------------------------------------------------

TEST_F(Pane, RangeEntriesBySourceKind)
{
    // `storedOption` is what the model holds before the pane opens, `enabled` the mask of elements
    // the user may operate, `items` the pop-up's entries in order, and `shown` the entry expected
    // to be selected.
    struct Case {
        uint32_t kind;
        uint32_t storedOption;
        uint64_t enabled;
        Strings items;
        std::string shown;
    };
    // Kinds 1 and 3 offer a work area, kinds 2 and 7 do not. The second row stores option 2, the
    // work area, for a kind without that entry, and the pop-up falls back to "Entire Clip". The
    // last row has the range row present but disabled, and it still shows the stored choice.
    const std::vector<Case> cases = {
        {1, 2, QVTUI::kElementExportRange, {"Entire Sequence", "Work Area", "Custom"}, "Work Area"},
        {2, 2, QVTUI::kElementExportRange, {"Entire Clip", "Custom"}, "Entire Clip"},
        {3, 3, QVTUI::kElementExportRange, {"Entire Composition", "Work Area", "Custom"}, "Custom"},
        {7, 1, QVTUI::kElementExportRange, {"Entire Clip", "Custom"}, "Entire Clip"},
        {1, 3, 0, {"Entire Sequence", "Work Area", "Custom"}, "Custom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Model(QVTUI::kElementExportRange, c.enabled, c.kind);
        // Stored before the pane opens, so the pane has to read the option while it builds its
        // row; no later change message brings it.
        mModel->SetExportRangeOption(0, c.storedOption);
        auto& pane = Open();
        EXPECT_EQ(RangeItems(pane), c.items);
        EXPECT_EQ(RangeShown(pane), c.shown);
        // Masked to the disabled bit, so that other state bits of the pop-up do not affect the
        // comparison.
        EXPECT_EQ(pane.GetRangePopUp()->GetState() & QVT::kWindowStateDisabled,
                  c.enabled ? 0u : QVT::kWindowStateDisabled);
        // Disabled or not, it follows the model.
        mModel->SetExportRange(0, QVT::kExportRangeCustom, Seconds(0.5), Seconds(1.5));
        // The pop-up must follow a change made in the model while the pane is open. In the rows
        // that already showed "Custom" this proves only that the selection stays.
        EXPECT_EQ(RangeShown(pane), "Custom");
        Close(pane);
    }
}

TEST_F(Pane, RangeChosenByTheUser)
{
    Model();
    auto& pane = Open();
    // The selection is made on the toolkit control behind the pop-up, so it takes the route of a
    // user's choice instead of a call on the pane.
    auto* popup = dynamic_cast<qelui::controls::UI_Popup*>(pane.GetRangePopUp()->GetOSWindow());
    ASSERT_TRUE(popup);
    mRecorder.Take();
    popup->UserSelect(0);
    // Preset to 9 so that a query that writes nothing cannot pass for the expected option.
    uint32_t option = 9;
    mModel->GetExportRangeOption(0, option);
    EXPECT_EQ(option, QVT::kExportRangeEntire);
    const Strings messages = mRecorder.Take();
    // Searched for among the recorded messages rather than compared with the whole list, because
    // the choice may set off other messages too.
    EXPECT_NE(std::find(messages.begin(), messages.end(), "ExportRangeOptionChanged"), messages.end());
}

TEST_F(Pane, InAndOutKeys)
{
    Model();
    auto& pane = Open();
    // Reads the duration text anew at each call, so it reflects the work area at that moment.
    auto duration = [&] { return Narrow(pane.GetTimeCodeBar()->GetDurationText()->GetValue()); };
    TickTime in, out;
    // "I" at the out point and "O" at the in point change nothing.
    Key(pane, KeyboardCode::End);
    // The area is noted with the current time at its end. An in point set there would leave an
    // empty range, so "I" must leave the in point where it was; "O" at the start is the mirror
    // case.
    pane.GetTimeline()->GetWorkArea(in, out);
    Key(pane, KeyboardCode::Character, u'I');
    TickTime in2, out2;
    pane.GetTimeline()->GetWorkArea(in2, out2);
    EXPECT_EQ(in2, in);
    Key(pane, KeyboardCode::Home);
    Key(pane, KeyboardCode::Character, u'O');
    pane.GetTimeline()->GetWorkArea(in2, out2);
    EXPECT_EQ(out2, out);

    // One second in, then "I"; two seconds, then "O".
    for (int i = 0; i < 25; ++i)
        Key(pane, KeyboardCode::Right);
    // Twenty-five steps to the right make one second, so a step is one frame of 40 ms. The in
    // point lands on frame 25 and, after 25 more steps, the out point on frame 50.
    Key(pane, KeyboardCode::Character, u'I');
    for (int i = 0; i < 25; ++i)
        Key(pane, KeyboardCode::Right);
    Key(pane, KeyboardCode::Character, u'O');
    pane.GetTimeline()->GetWorkArea(in, out);
    EXPECT_EQ(MsOf(in), 1000);
    EXPECT_EQ(MsOf(out), 2000);
    uint32_t option = 0;
    // The model must hold the same range as the timeline, tick for tick, and its option must have
    // turned to custom without the user touching the pop-up.
    TickTime storedIn, storedOut;
    mModel->GetExportRange(0, option, storedIn, storedOut);
    EXPECT_EQ(option, QVT::kExportRangeCustom);
    EXPECT_EQ(storedIn, in);
    EXPECT_EQ(storedOut, out);
    EXPECT_EQ(RangeShown(pane), "Custom");
    // The duration is out minus in, 2000 - 1000 ms = 25 frames, with no extra frame counted for
    // the out point.
    EXPECT_EQ(duration(), "00:00:01:00");

    // "Q" and "W" go to the work area's ends.
    Key(pane, KeyboardCode::Character, u'Q');
    EXPECT_EQ(MsOf(pane.GetCurrentTime()), 1000);
    EXPECT_EQ(MsOf(pane.GetTimeline()->GetCurrentTime()), 1000);
    Key(pane, KeyboardCode::Character, u'W');
    EXPECT_EQ(MsOf(pane.GetCurrentTime()), 2000);
}

TEST_F(Pane, KeysLetTheParentSeeTheLetters)
{
    Model();
    auto& pane = Open();
    // `handled` is the value UI_DoKeyboardEvent must return. False does not mean the key was
    // ignored: the letters I, O, Q and W act on the pane and are still passed on.
    struct Case {
        KeyboardCode code;
        char16_t character;
        uint32_t modifiers;
        bool handled;
    };
    // The arrows, Home and End are consumed without a modifier, while Left with modifier 1 is left
    // to others. The zoom characters are consumed only with modifier 4, so a plain "-" passes
    // through.
    const std::vector<Case> cases = {
        {KeyboardCode::Left, 0, 0, true},          {KeyboardCode::Right, 0, 0, true},
        {KeyboardCode::Home, 0, 0, true},          {KeyboardCode::End, 0, 0, true},
        {KeyboardCode::Character, u'I', 0, false}, {KeyboardCode::Character, u'O', 0, false},
        {KeyboardCode::Character, u'Q', 0, false}, {KeyboardCode::Character, u'W', 0, false},
        {KeyboardCode::Character, u'=', 4, true},  {KeyboardCode::Character, u'^', 4, true},
        {KeyboardCode::Character, u'-', 4, true},  {KeyboardCode::Character, u'-', 0, false},
        {KeyboardCode::Left, 0, 1, false},
    };
    for (const Case& c : cases) {
        qelui::ui::KeyboardEvent event;
        event.code = c.code;
        event.character = c.character;
        event.modifiers = c.modifiers;
        EXPECT_EQ(pane.UI_DoKeyboardEvent(event), c.handled) << int(c.code) << " " << char(c.character);
        // The same event as a key release must never be consumed, whatever the press returned;
        // otherwise one keystroke would count twice.
        event.kind = qelui::ui::kKeyUp;
        EXPECT_FALSE(pane.UI_DoKeyboardEvent(event));
    }
    // Nothing while the bar's frame field is edited in place.
    auto* field = pane.GetTimeCodeBar()->GetTimecodeCtrl();
    // The click opens the field's in-place editor, and the assertion after it makes sure of that,
    // since the refusal tested below depends on the editing state. While it lasts, Right belongs
    // to the text field and must not move the time.
    UIDriver::ClickAt(*field, {3, 3});
    ASSERT_TRUE(field->IsEditingInPlace());
    const TickTime before = pane.GetCurrentTime();
    qelui::ui::KeyboardEvent right;
    right.code = KeyboardCode::Right;
    EXPECT_FALSE(pane.UI_DoKeyboardEvent(right));
    EXPECT_EQ(pane.GetCurrentTime(), before);
}

// Video switched on or off re-selects the current media; audio changes
// nothing. A source chosen in the tab's menu is remembered by name.
TEST_F(Pane, MediaMessagesAndChoice)
{
    Model();
    auto& pane = Open();
    // Counting requests shows a re-selection from outside: selecting a media entry asks for a new
    // source frame, so each re-selection adds exactly one.
    const size_t requests = SourceRequests();
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::MediaAdded(0));
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::MediaRemoved(0));
    EXPECT_EQ(SourceRequests(), requests);
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::MediaAdded(1));
    EXPECT_EQ(SourceRequests(), requests + 1);
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::MediaRemoved(1));
    EXPECT_EQ(SourceRequests(), requests + 2);
    // Entry 0 chosen through the menu's handler also asks for one frame, the third since
    // `requests` was taken.
    pane.OnMediaChosen(0);
    EXPECT_EQ(SourceRequests(), requests + 3);
    // Written out when the preferences go.
    QVT::foundation::CPreferences::DestroyInstance();
    std::ifstream prefs(PrefsFile());
    // The whole file is read as text and the two words are looked for anywhere in it, so the check
    // does not depend on the file's layout.
    const std::string text((std::istreambuf_iterator<char>(prefs)), {});
    EXPECT_NE(text.find("Source"), std::string::npos);
    EXPECT_NE(text.find("Sequence"), std::string::npos);
}

TEST_F(Pane, SteppingStaysInsideTheSource)
{
    Model();
    // Set before the pane opens and well beyond the three seconds of the source. It must not
    // become the pane's own position, which starts inside the source.
    mModel->SetCurrentTime(Seconds(10));
    auto& pane = Open();
    std::vector<int64_t> sent;
    struct Times : QDR::Listener {
        std::vector<int64_t>* out;
        void HandleMessage(const QDR::Message& m) override
        {
            // The station carries messages of several types, and the cast below is unchecked, so
            // the type has to be tested first.
            if (QVT::PreviewTimeChanged::Matches(m))
                out->push_back(MsOf(static_cast<const QVT::PreviewTimeChanged&>(m).GetTime()));
        }
    } listener;
    listener.out = &sent;
    QDR::StationUtils::AddListener(mModel->GetStationID(), &listener);
    // Left at the first frame has nowhere to go and must stay at 0 instead of turning negative.
    Key(pane, KeyboardCode::Left);
    EXPECT_EQ(MsOf(pane.GetCurrentTime()), 0);
    Key(pane, KeyboardCode::End);
    // The pane's times lie on frame boundaries, so the expected end is three seconds aligned at
    // the bar's own frame rate. Right at that place must not go further.
    const int64_t end = MsOf(Seconds(3).AlignToFrame(pane.GetTimeCodeBar()->GetTimecode().GetFrameRate()));
    EXPECT_EQ(MsOf(pane.GetCurrentTime()), end);
    Key(pane, KeyboardCode::Right);
    EXPECT_EQ(MsOf(pane.GetCurrentTime()), end);
    Key(pane, KeyboardCode::Home);
    EXPECT_EQ(MsOf(pane.GetCurrentTime()), 0);
    EXPECT_EQ(MsOf(pane.GetTimeline()->GetCurrentTime()), 0);
    ASSERT_FALSE(sent.empty());
    // The message does not carry the pane's own position. After Home the pane stands at 0, while
    // the last message says 10000 ms, the ten seconds set on the model at the start. The media
    // time stored in the model is 0 again.
    EXPECT_EQ(sent.back(), 10000);
    TickTime stored;
    mModel->GetMediaCurrentTime(0, stored);
    EXPECT_EQ(MsOf(stored), 0);
    QDR::StationUtils::RemoveListener(mModel->GetStationID(), &listener);
}

TEST_F(Pane, SameTimeAgainRequestsNoFrame)
{
    Model();
    auto& pane = Open();
    // Moves to one second first, so that the counts taken next already include this move's
    // requests.
    pane.OnTimelineTimeChanged(Seconds(1));
    const size_t source = SourceRequests(), output = OutputRequests();
    // The same time arrives from the timeline, the bar and the cue points. The pane compares it
    // with its current time, so the controls can echo a change to each other without a new frame
    // each time.
    pane.OnTimelineTimeChanged(Seconds(1));
    pane.OnTimeCodeTimeChanged(Seconds(1));
    pane.OnCuePointTimeChanged(Seconds(1));
    EXPECT_EQ(SourceRequests(), source);
    EXPECT_EQ(OutputRequests(), output);
    pane.OnTimeCodeTimeChanged(Seconds(2));
    EXPECT_EQ(SourceRequests(), source + 1);
    EXPECT_EQ(MsOf(pane.GetTimeline()->GetCurrentTime()), 2000);

    const uint32_t index = pane.GetMediaIndex();
    // The number of entries is one past the last valid index. The call must be ignored altogether:
    // the index stays and no frame is requested.
    pane.SelectMedia(uint32_t(mModel->GetMediaEntries().size()));
    EXPECT_EQ(pane.GetMediaIndex(), index);
    EXPECT_EQ(SourceRequests(), source + 1);
}

// ---- frames, crop and zoom ---------------------------------------------------------------------------------

TEST_F(Pane, ZoomSteps)
{
    // Direction 0 lowers the level and 1 raises it.
    struct Case {
        uint32_t level, direction, next;
    };
    // Levels run from 1 to 9 and stop at both ends. Level 0 steps as if it were 5, to 4 or 6. A
    // level outside the range, such as 12, is returned unchanged.
    for (const Case& c : std::vector<Case>{{0, 0, 4},
                                           {0, 1, 6},
                                           {5, 0, 4},
                                           {5, 1, 6},
                                           {1, 0, 1},
                                           {1, 1, 2},
                                           {9, 1, 9},
                                           {9, 0, 8},
                                           {4, 0, 3},
                                           {6, 1, 7},
                                           {12, 0, 12}})
        EXPECT_EQ(AdvancedSettingsPaneView::NextZoomLevel(c.level, c.direction), c.next)
            << c.level << " " << c.direction;
}

TEST_F(Pane, ZoomIsStoredByTheShownTabAndRestored)
{
    Model();
    {
        auto& pane = Open();
        pane.ShowSourceTab();
        // "=" with modifier 4 lowers the level and "-" raises it. From 0 or 5 the source goes to
        // 4, and the output goes to 6 and then 7. Each key acts only on the tab shown at that
        // moment.
        Key(pane, KeyboardCode::Character, u'=', 4);
        EXPECT_EQ(pane.GetPreviewTab()->GetSourceWindow()->GetZoomLevel(), 4u);
        pane.ShowOutputTab();
        Key(pane, KeyboardCode::Character, u'-', 4);
        Key(pane, KeyboardCode::Character, u'-', 4);
        EXPECT_EQ(pane.GetPreviewTab()->GetOutputWindow()->GetZoomLevel(), 7u);
        // Preset to -1 so that a preference that was never stored cannot look like a level.
        int32_t source = -1, output = -1;
        QVT::UIPreferences().GetSourceViewPercent(source);
        QVT::UIPreferences().GetOutputViewPercent(output);
        EXPECT_EQ(source, 4);
        EXPECT_EQ(output, 7);
        Close(pane);
    }
    // A new pane has only the preferences to go by, so finding 4 and 7 here proves that the levels
    // were stored and read back.
    auto& again = Open();
    EXPECT_EQ(again.GetPreviewTab()->GetSourceWindow()->GetZoomLevel(), 4u);
    EXPECT_EQ(again.GetPreviewTab()->GetOutputWindow()->GetZoomLevel(), 7u);
    // The test does not presume which tab a new pane shows; it asks, and expects the one zoom
    // display of the bar to match that tab.
    const bool sourceShown =
        again.GetPreviewTab()->GetSelectedIndex() == again.GetPreviewTab()->GetSourceWindow()->UI_GetIndex();
    EXPECT_EQ(again.GetTimeCodeBar()->GetZoomLevel(), sourceShown ? 4u : 7u);
}

TEST_F(Pane, FramesReachThePanesAndLateOnesAreDropped)
{
    Model();
    auto& pane = Open();
    ASSERT_GT(SourceRequests(), 0u);
    ASSERT_GT(OutputRequests(), 0u);
    auto preview = pane.GetPreviewTab()->GetSourceWindow()->GetPreviewWindow();
    // The newest request is the one the preview waits for, as its pending time shows.
    const size_t last = SourceRequests() - 1;
    EXPECT_EQ(preview->GetPendingTime(), Encoder().source->requests[last].time);
    Encoder().source->Deliver(last, MakeFrame(200));
    ASSERT_TRUE(preview->GetFrameBuffer());
    // The first byte of the buffer is the blue channel, the one MakeFrame sets: the rendering
    // tests see the same frame as pure blue of 200.
    EXPECT_EQ(preview->GetFrameBuffer()[0], 200);

    // A frame without a pixel buffer changes nothing.
    Encoder().source->Deliver(last, FK::VideoFrameRef(QDR::MakeObject<BufferlessFrame>().Get()));
    EXPECT_EQ(preview->GetFrameBuffer()[0], 200);

    // After the pane is gone its outstanding frames are dropped.
    const size_t sourceCount = SourceRequests(), outputCount = OutputRequests();
    // Requests outlive the pane here. Delivering to all of them afterwards, old and already
    // answered ones included, must find no way back to it. No expectation follows, because the run
    // itself is the check: a callback into the destroyed pane would touch freed memory.
    Close(pane);
    for (size_t i = 0; i < sourceCount; ++i)
        Encoder().source->Deliver(i, MakeFrame(10));
    for (size_t i = 0; i < outputCount; ++i)
        Encoder().output->Deliver(i, MakeFrame(10));
}

TEST_F(Pane, CropSwitchedOnReachesTheFilters)
{
    Model();
    auto& pane = Open();
    auto* source = pane.GetPreviewTab()->GetSourceWindow();
    auto* output = pane.GetPreviewTab()->GetOutputWindow();
    // The rectangle and the type are set while cropping is still off, so they reach the filters
    // only through the switch below.
    source->SetCropRect(QVTUI::CropRect{10.5f, 20.2f, 100.1f, 50.0f});
    output->SetCropType(1);
    CropMessages messages;
    QDR::StationUtils::AddListener(mModel->GetStationID(), &messages);
    const size_t sourceCount = SourceRequests(), outputCount = OutputRequests();
    source->SetCropEnabled(true, true);
    QDR::StationUtils::RemoveListener(mModel->GetStationID(), &messages);
    EXPECT_TRUE(output->IsCropEnabled());
    // The pane answers SettingsChanged inside its broadcast, so a listener
    // after it may hear the filters' message first: each comes once.
    std::sort(messages.names.begin(), messages.names.end());
    EXPECT_EQ(messages.names, (Strings{"SettingsChanged", "StandardFilterSettingsChanged"}));
    EXPECT_TRUE(Encoder().filters->state);
    // The filters take distances from the four edges of the 720 x 480 source, with fractions
    // dropped: left 10.5 gives 10, top 20.2 gives 20, right 720 - 10.5 - 100.1 = 609.4 gives 609,
    // and bottom 480 - 20.2 - 50 = 409.8 gives 409.
    EXPECT_EQ(Encoder().filters->rect, (TranscodeCore::FilterRect{10, 20, 609, 409}));
    EXPECT_EQ(Encoder().filters->type, 1);
    // The source preview shows the uncropped picture, so only the output needs a new frame, and
    // exactly one.
    EXPECT_EQ(SourceRequests(), sourceCount);
    EXPECT_EQ(OutputRequests(), outputCount + 1);
}

TEST_F(Pane, PresetCropSetsTheSourceRectangle)
{
    // The preset's crop is given as left, top, right and bottom insets. The source window must
    // turn them into a position and a size: x = 8, width = 720 - 8 - 8 = 704, and the full height
    // of 480.
    Model(QVTUI::kElementExportRange, QVTUI::kElementExportRange, 1, 0, {8, 0, 8, 0}, true);
    auto& pane = Open();
    auto* source = pane.GetPreviewTab()->GetSourceWindow();
    EXPECT_TRUE(source->IsCropEnabled());
    EXPECT_TRUE(pane.GetPreviewTab()->GetOutputWindow()->IsCropEnabled());
    const QVTUI::CropRect rect = source->GetCropRect();
    EXPECT_EQ(rect.x, 8.0f);
    EXPECT_EQ(rect.y, 0.0f);
    EXPECT_EQ(rect.width, 704.0f);
    EXPECT_EQ(rect.height, 480.0f);
    EXPECT_EQ(pane.GetPreviewTab()->GetOutputWindow()->GetCropType(), 1);
}

TEST_F(Pane, DialogModeWithoutPreviews)
{
    Model(QVTUI::kElementExportRange, QVTUI::kElementExportRange, 1, QVTUI::kDialogModeNoPreviews);
    auto& pane = Open();
    EXPECT_FALSE(pane.IsPreviewAvailable());
    EXPECT_FALSE(pane.GetPreviewTab()->UI_IsShown());
    // A key, a settings update and a direct request are the three ways tried here to cause a
    // frame; in this mode none may reach the encoder.
    Key(pane, KeyboardCode::Right);
    pane.OnPreviewSettingsUpdated();
    pane.RequestPreviewFrames(true);
    EXPECT_EQ(SourceRequests(), 0u);
    EXPECT_EQ(OutputRequests(), 0u);
}

TEST_F(Pane, DrawingTheBandOrNoPreview)
{
    Model();
    auto& pane = Open();
    auto surface = DrawInto(pane);
    const Rect tab = pane.GetPreviewTab()->UI_GetLocalRectF();
    bool band = false;
    // The band must start right at the tab's lower edge and end four rows below it, at 508 to 512
    // in a pane of 800 x 600, which keeps it clear of the bar at 517. Exact comparison works since
    // these are small whole numbers.
    for (const auto& call : surface->GetCalls())
        if (call.kind == paintrig::DrawCall::Kind::FillLinearGradient && call.origin.y == tab.top + tab.height &&
            call.endPoint.y == tab.top + tab.height + 4 && call.color == qelui::ui::GetColor(30) &&
            call.endColor == qelui::ui::GetColor(29))
            band = true;
    EXPECT_TRUE(band);
}

TEST_F(Pane, NoPreviewAvailableWithoutAnOutputPreview)
{
    // Set before the model and the pane exist, so that the pane never gets an output preview. It
    // then draws the text itself.
    mPaneFactory->withoutOutput = true;
    Model();
    auto& pane = Open();
    auto surface = DrawInto(pane);
    bool text = false;
    for (const auto& call : surface->GetCalls())
        if (call.kind == paintrig::DrawCall::Kind::DrawString && call.text == u"No Preview Available" &&
            call.color == qelui::ui::GetColor(282))
            text = true;
    EXPECT_TRUE(text);
}

} // namespace
} // namespace tdtest

namespace tdtest {
namespace {

using namespace panetest;

RGB ThemeRGB(int32_t index)
{
    const paintrig::Color c = qelui::ui::GetColor(index);
    // Scales channels of 0 to 1 to the 0 to 255 of rendered pixels, rounding to the nearest: 0.5
    // gives 127.5 and so 128.
    return RGB{int(std::lround(c.red * 255)), int(std::lround(c.green * 255)), int(std::lround(c.blue * 255))};
}

// The centre of a preview's shown frame in the pane's rendering (the frame
// is drawn centred in the preview's content view).
RGB PreviewCentre(const qelui::render::RenderedImage& image, AdvancedSettingsPaneView& pane,
                  QVTUI::QVTPreviewWindow& preview)
{
    const Rect c = preview.GetContentView()->UI_GetLocalRectF(false);
    // The content view is nested several levels below the pane, so the point goes through global
    // coordinates to reach the pane's own. These match the image's pixels because the callers
    // render at scale 1.
    const qelui::ui::Point global = preview.GetContentView()->UI_LocalToGlobalF({c.width / 2, c.height / 2});
    const qelui::ui::Point local = pane.UI_GlobalToLocalF(global);
    return PixelAt(image, int32_t(local.x), int32_t(local.y));
}

// The toolkit's Cairo rendering: the frames the pane handed each preview at
// the preview's shown place, and the pane's own band under the tabs.
TEST_F(Pane, RenderedPreviewsAndBand)
{
    Model();
    auto& pane = Open();
    Encoder().source->Deliver(Encoder().source->requests.size() - 1, MakeFrame(200));
    Encoder().output->Deliver(Encoder().output->requests.size() - 1, MakeFrame(90));
    auto* tab = pane.GetPreviewTab();
    struct Case {
        int32_t id;
        int blue;
    };
    for (const Case& c : std::vector<Case>{{QVTUI::kPreviewTabSource, 200}, {QVTUI::kPreviewTabOutput, 90}}) {
        SCOPED_TRACE(c.id);
        // Only the selected tab's preview is drawn, so the tab is switched before each rendering.
        // The frames delivered above must survive the switch.
        pane.OnTabChanged(c.id);
        const auto image = qelui::render::RenderToImage(pane, 1.0f);
        QVTUI::QVTPreviewWindow& preview =
            c.id == QVTUI::kPreviewTabSource
                ? static_cast<QVTUI::QVTPreviewWindow&>(*tab->GetSourceWindow()->GetPreviewWindow())
                : static_cast<QVTUI::QVTPreviewWindow&>(*tab->GetOutputWindow()->GetPreviewWindow());
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the tab's own reference keeps its preview window
        ASSERT_GT(preview.GetDisplayRect().width, 0);
        const RGB centre = PreviewCentre(image, pane, preview);
        EXPECT_TRUE(Near(centre, RGB{0, 0, c.blue}, 2)) << centre;
        const Rect t = tab->UI_GetLocalRectF();
        const int32_t top = int32_t(t.top + t.height);
        for (int32_t x : {10, 400, 780}) {
            // A vertical gradient over four rows: near 30 at the top, near 29
            // at the bottom, the same across the width.
            EXPECT_TRUE(Near(PixelAt(image, x, top), ThemeRGB(30), 40)) << PixelAt(image, x, top);
            // A row's colour is taken inside the gradient, not at its end: the centre of the
            // fourth row lies at 3.5 / 4 = 0.875 of the way. Hence the wide tolerance of 40.
            EXPECT_TRUE(Near(PixelAt(image, x, top + 3), ThemeRGB(29), 40)) << PixelAt(image, x, top + 3);
            // Compares each column with the one at x = 10, so with a tolerance of 1 the band has
            // to be even across the pane.
            EXPECT_TRUE(Near(PixelAt(image, x, top + 1), PixelAt(image, 10, top + 1), 1));
        }
    }
}

TEST_F(Pane, RenderedNoPreviewAvailable)
{
    mPaneFactory->withoutOutput = true;
    Model();
    auto& pane = Open();
    const auto image = qelui::render::RenderToImage(pane, 1.0f);
    // Text pixels around the pane's centre in the list-text colour.
    const RGB text = ThemeRGB(282);
    // Counts pixels in an area of 140 x 40 around the centre (400, 300). Glyph edges are blended
    // with the background, so the colour tolerance is wide and only a modest number of hits is
    // required.
    int near = 0;
    for (int32_t y = 280; y < 320; ++y)
        for (int32_t x = 330; x < 470; ++x)
            if (Near(PixelAt(image, x, y), text, 60))
                ++near;
    EXPECT_GT(near, 20);
}

} // namespace
} // namespace tdtest

#include <cairo.h>

#include "../../tests/support/RenderCompare.h"
#include "qelui/paintrig/PangoText.h"

namespace tdtest {
namespace {

using namespace panetest;

// A picture drawn with Cairo itself, on the window's background.
struct PanePicture {
    PanePicture(int w, int h)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface))
    {
        Source(qelui::ui::GetColor(qelui::ui::kColorWindowBackground));
        cairo_paint(cr);
    }
    ~PanePicture()
    {
        // Releases the context before the surface it draws on, in the reverse order of their
        // creation.
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void Source(const paintrig::Color& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }
    const uint8_t* At(int x, int y) const
    {
        // Rows are found by the surface's stride, which may be larger than four bytes times the
        // width. x and y must lie inside the picture.
        return cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4;
    }
    // Stays declared before `cr`: members are initialised in this order, and the context is
    // created from the surface.
    cairo_surface_t* surface;
    cairo_t* cr;
};

// Everything of the pane but the regions, for the comparison to leave out.
std::vector<Rect> AllBut(const std::vector<Rect>& regions, int width, int height)
{
    std::vector<Rect> out;
    for (int y = 0; y < height; ++y) {
        int from = -1;
        // Runs one step past the last column so that a run reaching the right edge is closed too.
        // For a width of 6 and a region over columns 2 and 3, the row gives one rectangle at 0 and
        // one at 4, each 2 wide.
        for (int x = 0; x <= width; ++x) {
            const bool kept = x < width && render::Inside(regions, x, y);
            if (!kept && from < 0 && x < width)
                from = x;
            // A run ends at the first kept column or at the edge. `from` then returns to -1, which
            // means that no run is open, so one row can yield several rectangles.
            if ((kept || x == width) && from >= 0) {
                out.push_back(Rect{float(from), float(y), float(x - from), 1});
                from = -1;
            }
        }
    }
    return out;
}

// Both previews and the band: each shown tab's preview shows the frame the
// pane handed it, filling its display rectangle, and the band under the
// tabs runs from colour 30 to colour 29 over four rows across the pane; the
// expected picture is drawn with Cairo from those numbers. Only the preview
// areas and the band are compared: the bar and the timeline are controls.
TEST_F(Pane, WholePaneAgainstCairo)
{
    Model();
    auto& pane = Open();
    Encoder().source->Deliver(Encoder().source->requests.size() - 1, MakeFrame(200));
    Encoder().output->Deliver(Encoder().output->requests.size() - 1, MakeFrame(90));
    auto* tab = pane.GetPreviewTab();
    for (const auto& [id, blue] :
         std::vector<std::pair<int32_t, int>>{{QVTUI::kPreviewTabSource, 200}, {QVTUI::kPreviewTabOutput, 90}}) {
        SCOPED_TRACE(id);
        pane.OnTabChanged(id);
        const auto got = qelui::render::RenderToImage(pane, 1.0f);
        QVTUI::QVTPreviewWindow& preview =
            id == QVTUI::kPreviewTabSource
                ? static_cast<QVTUI::QVTPreviewWindow&>(*tab->GetSourceWindow()->GetPreviewWindow())
                : static_cast<QVTUI::QVTPreviewWindow&>(*tab->GetOutputWindow()->GetPreviewWindow());
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the tab's own reference keeps its preview window
        const Rect d = preview.GetDisplayRect();
        ASSERT_GT(d.width, 0);
        // The display rectangle's size, centred in the preview's content.
        qelui::ui::UI_TransformSubView* content = preview.GetContentView();
        const Rect c = content->UI_GetLocalRectF(false);
        // `a` is the frame's top left corner in the pane: a frame 640 wide in content 700 wide
        // starts 30 in. The compared area is drawn inwards from it: for a corner at 30.5 it runs
        // from 32 to 669, inside the true end at 670.5.
        const qelui::ui::Point a =
            pane.UI_GlobalToLocalF(content->UI_LocalToGlobalF({(c.width - d.width) / 2, (c.height - d.height) / 2}));
        // The frame's area, less a pixel of its blended edge.
        const Rect frame{std::ceil(a.x) + 1, std::ceil(a.y) + 1, std::floor(d.width) - 3, std::floor(d.height) - 3};
        const Rect t = tab->UI_GetLocalRectF();
        // As wide as the rendered pane, not the tab, which is 5 narrower.
        const Rect band{0, t.top + t.height, float(got.width), 4};

        PanePicture want(got.width, got.height);
        want.Source(paintrig::Color{0, 0, blue / 255.0f, 1});
        cairo_rectangle(want.cr, frame.left, frame.top, frame.width, frame.height);
        cairo_fill(want.cr);
        // The gradient's axis is given in the picture's coordinates, so it has to start at the
        // band's own top; starting at 0 would paint the band in the end colour alone.
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, band.top, 0, band.top + 4);
        const paintrig::Color c30 = qelui::ui::GetColor(30), c29 = qelui::ui::GetColor(29);
        cairo_pattern_add_color_stop_rgba(gradient, 0, c30.red, c30.green, c30.blue, c30.alpha);
        cairo_pattern_add_color_stop_rgba(gradient, 1, c29.red, c29.green, c29.blue, c29.alpha);
        cairo_rectangle(want.cr, band.left, band.top, band.width, band.height);
        cairo_set_source(want.cr, gradient);
        cairo_fill(want.cr);
        // The context holds its own reference to the pattern while it is the source, so this gives
        // up only the one from its creation.
        cairo_pattern_destroy(gradient);

        // The comparison takes areas to leave out, so the two wanted regions are passed as their
        // complement.
        render::Compare(got, want, got.height, AllBut({frame, band}, got.width, got.height),
                        id == QVTUI::kPreviewTabSource ? "pane-source" : "pane-output");
    }
}

// Without an output preview: "No Preview Available" centred in colour 282;
// the rows around it are the pane's background only (its children are left
// out as controls).
TEST_F(Pane, NoPreviewAvailableAgainstCairo)
{
    paintrig::ScopedPangoTextMetrics realFont;
    mPaneFactory->withoutOutput = true;
    Model();
    auto& pane = Open();
    const auto got = qelui::render::RenderToImage(pane, 1.0f);
    const UTF16String text = u"No Preview Available";
    const paintrig::Font font(qelui::ui::GetFontName(0), 11);
    const float width = font.GetTextWidth(text), height = font.GetAscent() + font.GetDescent();
    // Guards the steps below: a text width near zero would shrink the box to almost nothing and
    // leave no place to look for ink.
    ASSERT_GT(width, 20.0f);
    const Rect bounds = pane.UI_GetLocalRectF(false);
    // The text's place with a margin of 3 at the sides and 2 above and below. For a text of 120 x
    // 14 in a pane of 800 x 600 the box is 126 x 18 at (337, 291).
    const Rect box{bounds.width / 2 - width / 2 - 3, (bounds.height - height) / 2 - 2, width + 6, height + 4};
    const Rect around{0, box.top - 20, bounds.width, box.height + 40};
    std::vector<Rect> skipped = AllBut({around}, got.width, got.height);
    // Hidden children draw nothing, so their areas stay in the comparison and must show plain
    // background.
    for (size_t i = 0; i < pane.UI_GetChildCount(); ++i)
        if (pane.UI_GetChild(i)->UI_IsShown())
            skipped.push_back(pane.UI_GetChild(i)->UI_GetLocalRectF());
    skipped.push_back(box);
    // Nothing is drawn on it, as its constructor has already painted the expected background.
    const PanePicture want(got.width, got.height);
    render::Compare(got, want, got.height, skipped, "pane-no-preview");
    // The box holds ink of colour 282, centred.
    const RGB ink = ThemeRGB(282);
    // Starting values beyond both ends: if no ink is found, `right` stays at -1, below `left`, and
    // the assertion after the loop fails.
    int left = got.width, right = -1, near = 0;
    for (int y = int(box.top); y < int(box.top + box.height); ++y)
        for (int x = int(box.left); x < int(box.left + box.width); ++x) {
            const RGB p = PixelAt(got, x, y);
            // The reference is a pixel near the left edge in the first row of `around`, well away
            // from the text; whatever lies within 2 of it counts as background.
            if (Near(p, PixelAt(got, 2, int(around.top)), 2))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            near += Near(p, ink, 40);
        }
    ASSERT_GE(right, left);
    // The 1 accounts for the width of the last pixel: ink from column 340 to 459 has its centre at
    // (340 + 459 + 1) / 2 = 400. The tolerance of 3 allows for the blank margins of the outer
    // letters.
    EXPECT_NEAR((left + right + 1) / 2.0, bounds.width / 2, 3.0);
    EXPECT_GT(near, 20);
}

} // namespace
} // namespace tdtest
