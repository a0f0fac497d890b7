// The time-code bar and its timecode control over a real model: the in and
// out buttons, the bounds with the start offset, the zoom pop-up, typed and
// stepped entries and what each change reports.
#include <gtest/gtest.h>

#include "QDR/Station.h"
#include "support/ModelDoubles.h"
#include "tunedeck/QVTWindowImpls.h"
#include "tunedeck/TimeCodeBar.h"
#include "tunedeck/Timeline.h"

namespace tdtest {
namespace {

using qelmediatypes::kFrameRate_VideoNTSC;
using qelmediatypes::kTimeDisplay_2997DropTimecode;
using qelui::testing::UIDriver;
using qelui::ui::NodeRef;
using qelui::ui::Rect;
using QVTUI::QVTTimeCodeBar;
using QVTUI::TimecodeCtrl;

// Names of every message on a station, and the preview times.
struct Heard : QDR::Listener {
    void HandleMessage(const QDR::Message& m) override
    {
        if (QVTUI::TimecodeChanged::Matches(m))
            names.push_back("TimecodeChanged");
        else
            names.push_back(MessageName(m));
        if (const auto* t = dynamic_cast<const QVT::PreviewTimeChanged*>(&m))
            times.push_back(t->GetTime());
        if (const auto* w = dynamic_cast<const QVT::PreviewWorkAreaChanged*>(&m))
            areas.push_back({w->GetInPoint(), w->GetOutPoint()});
    }
    std::vector<std::string> Take() { return std::exchange(names, {}); }
    std::vector<std::string> names;
    std::vector<TickTime> times;
    std::vector<std::pair<TickTime, TickTime>> areas;
};

TickTime Frames(int64_t f) { return TickTime(f, kFrameRate_VideoNTSC); }

class TimeCodeBarTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        Make();
        mModel->InitializeFormats({});
        AddSource(100.0);
        UIDriver::Settle();
    }
    void TearDown() override
    {
        if (mBar) {
            QDR::StationUtils::RemoveListener(mBar->GetOwnStation(), &mHeard);
            QDR::StationUtils::RemoveListener(mModel->GetStationID(), &mHeard);
        }
        mBar = nullptr;
        mWindow.reset();
        ModelTest::TearDown();
    }
    QVTTimeCodeBar& Bar(float width = 800)
    {
        mWindow = std::make_unique<Window>(1000, 400);
        mBar = NodeRef<QVTTimeCodeBar>(new QVTTimeCodeBar(mModel, kTimeDisplay_2997DropTimecode, 29.97));
        mBar->InitUI();
        mWindow->Add(mBar.get(), Rect{0, 0, width, 22});
        mBar->SetTimeCallback([](TickTime t, void* c) { static_cast<TimeCodeBarTest*>(c)->mTimes.push_back(t); }, this);
        QDR::StationUtils::AddListener(mBar->GetOwnStation(), &mHeard);
        QDR::StationUtils::AddListener(mModel->GetStationID(), &mHeard);
        return *mBar;
    }
    TimecodeCtrl& Ctrl() { return *mBar->GetTimecodeCtrl(); }
    UTF16String Duration() { return mBar->GetDurationText()->GetValue(); }
    static UTF16String Text(TickTime t)
    {
        return QDR::Timecode::TimeToString(t, kFrameRate_VideoNTSC, kTimeDisplay_2997DropTimecode);
    }
    void Type(const UTF16String& text)
    {
        UIDriver::ClickAt(Ctrl(), {5, 5});
        ASSERT_NE(Ctrl().GetInPlaceEdit(), nullptr);
        UIDriver::TypeAndCommit(Ctrl(), qelui::controls::kInPlaceEditIdentifier, text);
    }
    std::unique_ptr<Window> mWindow;
    NodeRef<QVTTimeCodeBar> mBar;
    std::vector<TickTime> mTimes;
    Heard mHeard;
};

// The in and out buttons: only a pair with out after in is stored (option
// 3), announced and shown as the duration.
TEST_F(TimeCodeBarTest, InAndOutPoints)
{
    QVTTimeCodeBar& bar = Bar();
    ASSERT_NE(bar.GetInPointButton(), nullptr);
    EXPECT_EQ(bar.GetInPointButton()->UI_GetIdentifier(), "WorkAreaInPoint");
    EXPECT_EQ(bar.GetOutPointButton()->UI_GetIdentifier(), "WorkAreaOutPoint");
    EXPECT_EQ(bar.GetInPointButton()->UI_GetToolTip(), u"Set In Point");
    mModel->SetExportRange(0, 3, Frames(100), Frames(200));
    bar.SetRange(0, 3000);
    bar.SetDurationText(Frames(100));
    mHeard.Take();
    struct Case {
        const char* what;
        bool in;
        int64_t frame;
        bool stored;
        int64_t newIn, newOut;
    };
    const Case cases[] = {
        {"in at the out", true, 200, false, 100, 200},  {"in after the out", true, 250, false, 100, 200},
        {"out at the in", false, 100, false, 100, 200}, {"out before the in", false, 50, false, 100, 200},
        {"in inside", true, 150, true, 150, 200},       {"out later", false, 400, true, 150, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UTF16String before = Duration();
        bar.SetCurrentFrame(c.frame);
        UIDriver::ClickAt(*(c.in ? bar.GetInPointButton() : bar.GetOutPointButton()), {3, 3});
        uint32_t option = 0;
        TickTime in, out;
        mModel->GetExportRange(0, option, in, out);
        EXPECT_EQ(option, 3u);
        EXPECT_EQ(in, Frames(c.newIn));
        EXPECT_EQ(out, Frames(c.newOut));
        const auto heard = mHeard.Take();
        if (c.stored) {
            EXPECT_EQ(heard, (std::vector<std::string>{"ExportWorkAreaChanged", "PreviewWorkAreaChanged"}));
            EXPECT_EQ(mHeard.areas.back(), (std::pair{Frames(c.newIn), Frames(c.newOut)}));
            EXPECT_EQ(Duration(), Text(Frames(c.newOut - c.newIn)));
        } else {
            EXPECT_TRUE(heard.empty());
            EXPECT_EQ(Duration(), before);
        }
    }
}

// The start offset: the control's number and bounds are shifted by it, and
// the time callback gets times with the dialog's offset taken off.
TEST_F(TimeCodeBarTest, StartOffset)
{
    QVTTimeCodeBar& bar = Bar();
    mModel->SetCurrentTime(Frames(1000));
    bar.SetStartOffset(Frames(1000));
    EXPECT_EQ(bar.GetStartOffset(), 1000);
    bar.SetRange(10, 500);
    EXPECT_EQ(Ctrl().GetMinValue(), 1010);
    EXPECT_EQ(Ctrl().GetMaxValue(), 1500);
    bar.SetCurrentFrame(42);
    EXPECT_EQ(Ctrl().GetValue(), 1042);
    EXPECT_EQ(bar.GetTimecode().GetTime(), Frames(1042));
    EXPECT_EQ(Ctrl().GetText(), Text(Frames(1042)));
    EXPECT_TRUE(mTimes.empty()) << "the program's setting reports nothing";
    QDR::StationUtils::BroadcastMessage(bar.GetOwnStation(), QVTUI::TimecodeChanged());
    ASSERT_EQ(mTimes.size(), 1u);
    EXPECT_EQ(mTimes[0], Frames(42));
}

// No time code (the invalid time) as the start offset counts as 0: the
// shown times start at 00:00:00:00, not at the invalid time's frame.
TEST_F(TimeCodeBarTest, InvalidStartOffsetCountsAsZero)
{
    QVTTimeCodeBar& bar = Bar();
    bar.SetStartOffset(qelmediatypes::kTime_Invalid);
    EXPECT_EQ(bar.GetStartOffset(), 0);
    bar.SetRange(0, 500);
    bar.SetCurrentFrame(0);
    EXPECT_EQ(Ctrl().GetMinValue(), 0);
    EXPECT_EQ(Ctrl().GetValue(), 0);
    EXPECT_EQ(Ctrl().GetText(), Text(Frames(0)));
}

// The zoom pop-up: its items and values in order, 0 for Fit and for no
// selection, the callback with the picked value, hidden without video.
TEST_F(TimeCodeBarTest, Zoom)
{
    QVTTimeCodeBar& bar = Bar();
    auto& popUp = *dynamic_cast<QVT::QVTPopUpWindowImpl*>(bar.GetZoomPopUp());
    EXPECT_EQ(popUp.GetID(), 10002u);
    const std::pair<std::u16string, uint64_t> items[] = {
        {u"Fit", 0},  {u"", 0},     {u"10%", 9},  {u"25%", 8},  {u"50%", 7},  {u"75%", 6},
        {u"100%", 5}, {u"150%", 4}, {u"200%", 3}, {u"400%", 2}, {u"800%", 1},
    };
    ASSERT_EQ(popUp.GetItemCount(), 11u);
    for (uint32_t i = 0; i < 11; ++i) {
        EXPECT_EQ(popUp.GetItem(i)->text, items[i].first) << i;
        EXPECT_EQ(popUp.GetItem(i)->id, items[i].second) << i;
        EXPECT_EQ(popUp.GetItem(i)->isSeparator, i == 1) << i;
    }
    EXPECT_EQ(bar.GetZoomLevel(), 0u);
    bar.SetZoomLevel(4);
    EXPECT_EQ(bar.GetZoomLevel(), 4u);
    std::vector<uint32_t> picked;
    bar.SetZoomCallback([](uint32_t l, void* c) { static_cast<std::vector<uint32_t>*>(c)->push_back(l); }, &picked);
    popUp.UI_Popup::UserSelect(2);
    EXPECT_EQ(picked, (std::vector<uint32_t>{9}));
    popUp.RemoveAllItems();
    EXPECT_EQ(bar.GetZoomLevel(), 0u) << "no selection";
    EXPECT_EQ(bar.GetMinimumWidth(), 466.0f);
    EXPECT_EQ(bar.AddSourceItem(0, u"x"), 0);
    EXPECT_EQ(bar.SelectSource(0), 0);
}

// Video export switched off hides the pop-up, on shows it; audio changes
// leave it.
TEST_F(TimeCodeBarTest, ZoomFollowsVideoExport)
{
    QVTTimeCodeBar& bar = Bar();
    auto* node = bar.GetZoomPopUp()->GetOSWindow();
    EXPECT_TRUE(node->UI_IsShown());
    mModel->SetExportVideo(false);
    EXPECT_FALSE(node->UI_IsShown());
    mModel->SetExportAudio(false);
    mModel->SetExportAudio(true);
    EXPECT_FALSE(node->UI_IsShown());
    mModel->SetExportVideo(true);
    EXPECT_TRUE(node->UI_IsShown());
    mModel->SetExportAudio(false);
    EXPECT_TRUE(node->UI_IsShown());
}

// The layout with and without work-area editing.
TEST_F(TimeCodeBarTest, Layout)
{
    QVTTimeCodeBar& bar = Bar();
    // Laid out inside the window, whose drawing supplier measures the
    // pop-up (outside one it keeps its first width, 60).
    NodeRef<QVTTimeCodeBar> loose(new QVTTimeCodeBar(mModel, kTimeDisplay_2997DropTimecode, 29.97));
    loose->InitUI();
    loose->UI_SetLocalRectF(Rect{0, 0, 800, 22});
    EXPECT_EQ(loose->GetZoomPopUp()->GetOSWindow()->UI_GetLocalRectF(), (Rect{370, 1.5f, 60, 19}));
    bar.UI_SetLocalRectF(Rect{0, 0, 800, 22});
    const Rect popUp = bar.GetZoomPopUp()->GetOSWindow()->UI_GetLocalRectF();
    const float width = std::ceil(bar.GetZoomPopUp()->GetOSWindow()->UI_GetRecommendedSize().width) + 1;
    EXPECT_EQ(popUp, (Rect{400 - width / 2, 1.5f, width, 19}));
    EXPECT_EQ(Ctrl().UI_GetLocalRectF(), (Rect{15, 0, 135, 22}));
    EXPECT_EQ(bar.GetDurationText()->UI_GetLocalRectF(), (Rect{650, 0, 135, 22}));
    const float gap = std::ceil((popUp.left - 150 - 3 - 44) / 2);
    EXPECT_EQ(bar.GetInPointButton()->UI_GetLocalRectF(), (Rect{150 + gap, 0, 22, 22}));
    EXPECT_EQ(bar.GetOutPointButton()->UI_GetLocalRectF(), (Rect{150 + gap + 25, 0, 22, 22}));

    mModel->SetDialogElementsVisible(QVTUI::kVisibleWorkAreaEditing, false);
    QVTTimeCodeBar& plain = Bar();
    EXPECT_EQ(plain.GetInPointButton(), nullptr);
    EXPECT_EQ(plain.GetOutPointButton(), nullptr);
    EXPECT_EQ(plain.UI_GetChildCount(), 3u) << "control, pop-up, duration";
}

// Before the first SetRange the duration is the current entry's pair for
// its option, options 1 and 2 both reading the option-2 pair and option 0
// the option-1 pair.
TEST_F(TimeCodeBarTest, FirstRangeFromTheEntry)
{
    mModel->SetExportRange(0, 1, Frames(0), Frames(300));
    mModel->SetExportRange(0, 2, Frames(0), Frames(600));
    mModel->SetExportRange(0, 3, Frames(0), Frames(900));
    struct Case {
        uint32_t option;
        int64_t frames;
    };
    for (const Case& c : {Case{0, 300}, Case{1, 600}, Case{2, 600}, Case{3, 900}}) {
        mModel->SetExportRangeOption(0, c.option);
        Bar();
        EXPECT_EQ(Duration(), Text(Frames(c.frames))) << c.option;
    }
}

// Typed entries: relative ones move from the current time, absolute ones
// with leading blanks set it, unreadable ones leave it, a time past the
// maximum ends there; every commit ends with one TimecodeChanged and one
// PreviewTimeChanged.
TEST_F(TimeCodeBarTest, TypedEntries)
{
    QVTTimeCodeBar& bar = Bar();
    bar.SetRange(0, 3000);
    struct Case {
        const char* what;
        UTF16String text;
        int64_t expected;
    };
    const Case cases[] = {
        {"plus", u"+10", 110},
        {"minus", u"-10", 90},
        {"absolute with blanks", u"  00;00;02;00", 60},
        {"unreadable", u"abc", 100},
        {"past the maximum", u"00;05;00;00", 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bar.SetCurrentFrame(100);
        mHeard.Take();
        mHeard.times.clear();
        Type(c.text);
        EXPECT_EQ(Ctrl().GetValue(), double(c.expected));
        EXPECT_EQ(bar.GetTimecode().GetTime(), Frames(c.expected));
        const auto heard = mHeard.Take();
        ASSERT_GE(heard.size(), 2u);
        EXPECT_EQ((std::vector<std::string>{heard.end() - 2, heard.end()}),
                  (std::vector<std::string>{"TimecodeChanged", "PreviewTimeChanged"}));
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "PreviewTimeChanged"), 1);
        EXPECT_EQ(mHeard.times.back(), Frames(c.expected));
        EXPECT_FALSE(Ctrl().GetInPlaceEdit()->UI_IsShown());
        EXPECT_EQ(mTimes.back(), Frames(c.expected));
    }
    // The editor goes one second after the commit.
    EXPECT_NE(Ctrl().GetInPlaceEdit(), nullptr);
    UIDriver::AdvanceClock(0.5);
    EXPECT_EQ(Ctrl().UI_GetChildCount(), 1u);
    UIDriver::AdvanceClock(0.6);
    EXPECT_EQ(Ctrl().UI_GetChildCount(), 0u);
}

// The editor: keys Up and Down and the wheel step it within the bounds it
// was made with; a cancel changes nothing; the set-up reports nothing.
TEST_F(TimeCodeBarTest, EditorSteps)
{
    QVTTimeCodeBar& bar = Bar();
    bar.SetRange(0, 102);
    bar.SetCurrentFrame(100);
    mHeard.Take();
    UIDriver::ClickAt(Ctrl(), {5, 5});
    EXPECT_TRUE(mHeard.Take().empty()) << "the set-up reports nothing";
    EXPECT_EQ(Ctrl().GetBusyCount(), 0);
    auto* edit = dynamic_cast<QVTUI::TimecodeTextEdit*>(Ctrl().GetInPlaceEdit());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetValue(), Text(Frames(100)));
    EXPECT_TRUE(edit->UI_HasKeyboardFocus());
    using qelui::ui::KeyboardCode;
    struct Step {
        bool key;
        KeyboardCode code;
        float wheel;
        double value;
    };
    const Step steps[] = {
        {true, KeyboardCode::Up, 0, 101},
        {true, KeyboardCode::Up, 0, 102},
        {true, KeyboardCode::Up, 0, 102}, // past the maximum: nothing
        {false, {}, -3, 99},
        {true, KeyboardCode::Down, 0, 98},
    };
    for (const Step& s : steps) {
        if (s.key)
            UIDriver::PressKey(*mWindow->window, s.code);
        else
            UIDriver::Wheel(*edit, s.wheel);
        EXPECT_EQ(edit->GetStepValue(), s.value);
        EXPECT_EQ(edit->GetValue(), Text(Frames(int64_t(s.value))));
        EXPECT_TRUE(edit->IsAllSelected());
    }
    EXPECT_EQ(Ctrl().GetValue(), 100) << "steps change only the editor";
    // Bounds changed after the editor was made do not reach it.
    bar.SetRange(0, 3000);
    for (int i = 0; i < 5; ++i)
        UIDriver::PressKey(*mWindow->window, KeyboardCode::Up);
    EXPECT_EQ(edit->GetStepValue(), 102);
    mHeard.Take();
    edit->UserType(u"7");
    UIDriver::PressKey(*mWindow->window, KeyboardCode::Escape);
    EXPECT_EQ(Ctrl().GetValue(), 100);
    EXPECT_FALSE(edit->UI_IsShown());
    EXPECT_EQ(std::count(mHeard.names.begin(), mHeard.names.end(), "PreviewTimeChanged"), 0);
}

// A drag of the control reports each step to the bar and the dialog's time
// at its end.
TEST_F(TimeCodeBarTest, DragReports)
{
    QVTTimeCodeBar& bar = Bar();
    bar.SetRange(0, 3000);
    bar.SetCurrentFrame(100);
    mHeard.Take();
    UIDriver::DragHotText(Ctrl(), 3);
    EXPECT_EQ(Ctrl().GetValue(), 103);
    const auto heard = mHeard.Take();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "TimecodeChanged"), 4) << "three steps and the finish";
    EXPECT_EQ(heard.back(), "PreviewTimeChanged");
    EXPECT_EQ(mTimes.back(), Frames(103));
}

// The time display: announced by InitUI and by every SetTimeDisplay with
// the bar's own rate, and the control's and the duration's texts follow it.
TEST_F(TimeCodeBarTest, TimeDisplay)
{
    Heard early;
    QDR::StationUtils::AddListener(mModel->GetStationID(), &early);
    QVTTimeCodeBar& bar = Bar();
    QDR::StationUtils::RemoveListener(mModel->GetStationID(), &early);
    EXPECT_EQ(std::count(early.names.begin(), early.names.end(), "PreviewTimeDisplayChanged"), 1);
    bar.SetRange(0, 3000);
    bar.SetCurrentFrame(45);
    bar.SetDurationText(Frames(90));
    EXPECT_EQ(Ctrl().GetText(), u"00;00;01;15");
    mHeard.Take();
    bar.SetTimeDisplay(qelmediatypes::kTimeDisplay_Frames, kFrameRate_VideoNTSC);
    EXPECT_EQ(mHeard.Take(), (std::vector<std::string>{"PreviewTimeDisplayChanged"}));
    EXPECT_EQ(Ctrl().GetText(), u"45");
    EXPECT_EQ(Duration(), u"3000") << "the length of the range, rewritten";
}

} // namespace
} // namespace tdtest
