// The time ruler over a real model: its geometry, the thumb's changes, the
// keys, and the work-area handles with the ranges they store.
#include <gtest/gtest.h>

#include "PreviewFixture.h"
#include "QDR/Station.h"
#include "support/ModelDoubles.h"
#include "tunedeck/Timeline.h"
#include "tunedeck/TuneDeck.h"

namespace tdtest {
namespace {

using qelmediatypes::kFrameRate_VideoNTSC;
using qelui::testing::UIDriver;
using qelui::ui::MouseAction;
using qelui::ui::MouseEvent;
using qelui::ui::NodeRef;
using qelui::ui::Point;
using qelui::ui::Rect;
using QVTUI::QVTTimeline;

// Every PreviewTimeChanged time, and each message's name in order.
struct TimeListener : QDR::Listener {
    void HandleMessage(const QDR::Message& m) override
    {
        names.push_back(MessageName(m));
        if (const auto* t = dynamic_cast<const QVT::PreviewTimeChanged*>(&m))
            times.push_back(t->GetTime());
    }
    std::vector<std::string> names;
    std::vector<TickTime> times;
};

class TimelineTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        QVTUI::AcquireModuleResources();
        Make();
        mModel->InitializeFormats({});
        AddSource(10.0);
        mWindow = std::make_unique<Window>(1000, 400);
        mTimeline = NodeRef<QVTTimeline>(new QVTTimeline(mModel));
        mWindow->Add(mTimeline.get(), Rect{0, 0, 400, 30});
        mTimeline->SetTimeCallback([](TickTime t, void* c) { static_cast<TimelineTest*>(c)->mTimes.push_back(t); },
                                   this);
        mTimeline->SetRange(Seconds(0), Seconds(10));
        mTimeline->SetWorkArea(Seconds(2.5), Seconds(7.5));
        mTimeline->SetCurrentTime(Seconds(2.5));
        UIDriver::Settle();
        QDR::StationUtils::AddListener(mModel->GetStationID(), &mListener);
    }
    void TearDown() override
    {
        QDR::StationUtils::RemoveListener(mModel->GetStationID(), &mListener);
        mTimeline = nullptr;
        mWindow.reset();
        QVTUI::ReleaseModuleResources();
        ModelTest::TearDown();
    }
    void Press(Point local) { Send(MouseAction::Press, local); }
    void Send(MouseAction action, Point local)
    {
        UIDriver::SendMouse(*mWindow->window, MouseEvent(action, mTimeline->UI_LocalToGlobalF(local)));
    }
    TickTime AtX(float x) const
    {
        return TickTime::TicksToTime(std::llround(double(Seconds(10).GetTicks()) * double(x - 11) / 378.0));
    }
    std::unique_ptr<Window> mWindow;
    NodeRef<QVTTimeline> mTimeline;
    std::vector<TickTime> mTimes;
    TimeListener mListener;
};

// The rectangles of a 400 x 30 timeline and its work-area span.
TEST_F(TimelineTest, Geometry)
{
    EXPECT_EQ(mTimeline->GetTrackRect(), (Rect{11, 0, 378, 30}));
    EXPECT_EQ(mTimeline->GetSlideableRect(), (Rect{4, 0, 392, 30}));
    EXPECT_EQ(mTimeline->GetBarRect(), (Rect{11, 15, 378, 5}));
    EXPECT_EQ(mTimeline->GetMinThumbSize(), 13.0f);
    EXPECT_EQ(mTimeline->GetThumbRect().width, 13.0f);
    float left = 0, right = 0;
    mTimeline->GetWorkAreaSpan(left, right);
    // floor(378 x 0.25) and ceil(378 x 0.25).
    EXPECT_EQ(left, 11 + 94.0f);
    EXPECT_EQ(right, 389 - 95.0f);
    EXPECT_EQ(mTimeline->GetStartHandleRect(), (Rect{94, 20, 11, 11}));
    EXPECT_EQ(mTimeline->GetEndHandleRect(), (Rect{294, 20, 11, 11}));

    struct Case {
        Point p;
        bool start, end;
    };
    const Case cases[] = {
        {{94, 20}, true, false},   // left - 11, bar bottom: in
        {{105, 25}, false, false}, // left: out
        {{100, 31}, false, false}, // bar bottom + 11: out
        {{294, 30.5f}, false, true}, {{305, 25}, false, false}, {{300, 19.9f}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QVTTimeline::InSquare(mTimeline->GetStartHandleRect(), c.p), c.start) << c.p.x << "," << c.p.y;
        EXPECT_EQ(QVTTimeline::InSquare(mTimeline->GetEndHandleRect(), c.p), c.end) << c.p.x << "," << c.p.y;
    }

    // In equal to out: the span is the whole bar.
    mTimeline->SetRange(Seconds(5), Seconds(5));
    mTimeline->GetWorkAreaSpan(left, right);
    EXPECT_EQ(left, 11.0f);
    EXPECT_EQ(right, 389.0f);
}

// The set-up calls, in frames of the timeline's rate; an end of zero is out.
TEST_F(TimelineTest, SetUp)
{
    EXPECT_EQ(mTimeline->GetExtent(),
              (std::pair<double, double>{0, double(Seconds(10).ToFrame64(kFrameRate_VideoNTSC))}));
    EXPECT_EQ(mTimeline->GetValue(), double(Seconds(2.5).ToFrame64(kFrameRate_VideoNTSC)));
    mTimeline->SetWorkArea(Seconds(1), qelmediatypes::kTime_Zero);
    TickTime start, end;
    mTimeline->GetWorkArea(start, end);
    EXPECT_EQ(start, Seconds(1));
    EXPECT_EQ(end, Seconds(10));
    const auto pal = qelmediatypes::GetFrameRateForTimeDisplay(101, kFrameRate_VideoNTSC);
    mTimeline->SetTimeDisplay(101, pal);
    EXPECT_EQ(mTimeline->GetValue(), double(Seconds(2.5).ToFrame64(pal)));
    EXPECT_TRUE(mTimes.empty());
    EXPECT_TRUE(mListener.names.empty());
}

// The thumb's changes: the truncated frame to the callback for kinds 1 to
// 3; kind 2 also broadcasts the time with the dialog's offset added.
TEST_F(TimelineTest, ThumbChanges)
{
    mModel->SetCurrentTime(Seconds(10));
    const TickTime frame12(int64_t(12), kFrameRate_VideoNTSC);
    struct Case {
        int32_t kind;
        size_t callbacks, broadcasts;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{3, 1, 0}, Case{2, 1, 1}}) {
        mTimes.clear();
        mListener.times.clear();
        mTimeline->SetValue(12.7);
        switch (c.kind) {
        case 0: mTimeline->BeginInteractiveChange(); break;
        case 1: mTimeline->ContinueInteractiveChange(); break;
        case 2: mTimeline->FinishInteractiveChange(); break;
        default: mTimeline->CancelInteractiveChange(); break;
        }
        ASSERT_EQ(mTimes.size(), c.callbacks) << c.kind;
        if (c.callbacks) {
            EXPECT_EQ(mTimes[0], frame12);
        }
        ASSERT_EQ(mListener.times.size(), c.broadcasts) << c.kind;
        if (c.broadcasts) {
            EXPECT_EQ(mListener.times[0], frame12 + Seconds(10));
        }
    }
    EXPECT_EQ(mTimeline->GetCurrentTime(), frame12);
}

// Up and Down are swallowed; Left and Right go to the parent; others to
// the slider.
TEST_F(TimelineTest, Keys)
{
    using qelui::ui::KeyboardCode;
    using qelui::ui::KeyboardEvent;
    const double before = mTimeline->GetValue();
    for (auto [code, handled] : {std::pair{KeyboardCode::Up, true}, std::pair{KeyboardCode::Down, true},
                                 std::pair{KeyboardCode::Left, false}, std::pair{KeyboardCode::Right, false}}) {
        EXPECT_EQ(mTimeline->UI_DoKeyboardEvent(KeyboardEvent{qelui::ui::kKeyDown, code, 0, 0}), handled);
        EXPECT_EQ(mTimeline->GetValue(), before);
    }
    EXPECT_TRUE(mTimes.empty());
    EXPECT_TRUE(mTimeline->UI_DoKeyboardEvent(KeyboardEvent{qelui::ui::kKeyDown, KeyboardCode::Home, 0, 0}));
    EXPECT_EQ(mTimeline->GetValue(), 0);
    EXPECT_FALSE(mTimes.empty());
}

// A drag of the start handle past the end stops at the end's place at the
// press; its time is not rounded to a frame; the release stores option 3,
// the transcoder announces it, then the thumb's kind 2 follows.
TEST_F(TimelineTest, StartHandleDrag)
{
    Press({100, 25});
    ASSERT_NE(qelui::ui::UI_NodeManager::Get(false)->GetInputCapture(), nullptr);
    Send(MouseAction::Drag, {150, 25});
    const TickTime at150 = AtX(150);
    ASSERT_EQ(mTimes.size(), 1u);
    EXPECT_EQ(mTimes[0], at150);
    EXPECT_NE(at150.AlignToFrame(kFrameRate_VideoNTSC), at150);
    TickTime start, end;
    mTimeline->GetWorkArea(start, end);
    EXPECT_EQ(start, at150);
    EXPECT_EQ(end, Seconds(7.5));
    Send(MouseAction::Drag, {390, 25});
    mTimeline->GetWorkArea(start, end);
    EXPECT_EQ(start, AtX(294)) << "stops at the end's place at the press";
    Send(MouseAction::Drag, {200, 25});
    mTimes.clear();
    mListener.names.clear();
    Send(MouseAction::Release, {200, 25});
    EXPECT_EQ(qelui::ui::UI_NodeManager::Get(false)->GetInputCapture(), nullptr);
    uint32_t option = 0;
    TickTime in, out;
    mModel->GetExportRange(0, option, in, out);
    EXPECT_EQ(option, 3u);
    EXPECT_EQ(in, AtX(200));
    EXPECT_EQ(out, Seconds(7.5));
    EXPECT_EQ(mListener.names, (std::vector<std::string>{"ExportWorkAreaChanged", "PreviewTimeChanged"}));
    // The thumb's own time comes back.
    ASSERT_EQ(mTimes.size(), 1u);
    EXPECT_EQ(mTimes[0], TickTime(int64_t(mTimeline->GetValue()), kFrameRate_VideoNTSC));
}

// The end handle stops at the start's place; a range the transcoder refuses
// (start equal to end) leaves the timeline's work area as dragged.
TEST_F(TimelineTest, EndHandleDragKeptWhenRefused)
{
    mModel->SetExportRange(0, 3, Seconds(1), Seconds(9));
    Press({300, 25});
    Send(MouseAction::Drag, {20, 25});
    Send(MouseAction::Release, {20, 25});
    TickTime start, end;
    mTimeline->GetWorkArea(start, end);
    EXPECT_EQ(start, Seconds(2.5));
    EXPECT_EQ(end, AtX(105));
    uint32_t option = 0;
    TickTime in, out;
    mModel->GetExportRange(0, option, in, out);
    EXPECT_EQ(in, Seconds(1)) << "the transcoder refused the range";
    EXPECT_EQ(out, Seconds(9));
    mTimeline->GetWorkArea(start, end);
    EXPECT_EQ(end, AtX(105)) << "kept as dragged";

    // The export-range message brings exactly the transcoder's pair.
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::ExportRangeOptionChanged());
    mTimeline->GetWorkArea(start, end);
    EXPECT_EQ(start, Seconds(1));
    EXPECT_EQ(end, Seconds(9));
}

// In equal to out: a handle drag maps every position to in.
TEST_F(TimelineTest, EmptySpanDragGivesIn)
{
    mTimeline->SetRange(Seconds(4), Seconds(4));
    Press({0, 25});
    for (float x : {20.0f, 200.0f, 380.0f}) {
        Send(MouseAction::Drag, {x, 25});
        EXPECT_EQ(mTimes.back(), Seconds(4)) << x;
    }
    Send(MouseAction::Release, {380, 25});
}

// With work-area editing off no handles are drawn, and a press under the
// bar goes to the slider.
TEST_F(TimelineTest, WithoutWorkAreaEditing)
{
    auto drawn = DrawInto(*mTimeline);
    EXPECT_EQ(drawn->images.size(), 3u) << "thumb and two handles";
    mModel->SetDialogElementsVisible(QVTUI::kVisibleWorkAreaEditing, false);
    drawn = DrawInto(*mTimeline);
    ASSERT_EQ(drawn->images.size(), 1u);
    EXPECT_EQ(drawn->images[0].width, 13);
    Press({100, 25});
    EXPECT_EQ(qelui::ui::UI_NodeManager::Get(false)->GetInputCapture(), nullptr);
    EXPECT_EQ(mTimes.size(), 1u) << "the slider took the press";
    Send(MouseAction::Release, {100, 25});
}

// The thumb picture's name.
TEST(TimelineImages, ThumbNames)
{
    EXPECT_EQ(QVTTimeline::ThumbImageName(0, false, 0), "P_TimeRuler_CTI_N");
    EXPECT_EQ(QVTTimeline::ThumbImageName(2, false, 0), "P_TimeRuler_CTI_R");
    EXPECT_EQ(QVTTimeline::ThumbImageName(6, false, 0), "P_TimeRuler_CTI_N");
    EXPECT_EQ(QVTTimeline::ThumbImageName(6, true, 1), "P_TimeRuler_CTI_R_D");
    EXPECT_EQ(QVTTimeline::ThumbImageName(0, false, 1), "P_TimeRuler_CTI_N_D");
}

} // namespace
} // namespace tdtest
