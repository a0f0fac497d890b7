#include <gtest/gtest.h>

#include <cstdint>

#include "BatchProgressBar.h"
#include "Stopwatch.h"
#include "TestClock.h"
#include "batch/BatchEncoder.h"
#include "qelcore/Clock.h"
#include "qelcore/Error.h"
#include "qelui/controls/Controls.h"
#include "qelui/controls/HotText.h"

namespace qstest {
namespace {

using QVT::Frontend::BatchProgressBar;
using QVT::Frontend::Stopwatch;
using qelui::ui::NodeRef;
using zereviz::UTF16String;

// The progress area of the main window's layout, built in code.
NodeRef<qelui::ui::UI_LayoutView> MakeStrip(const char* skip = nullptr)
{
    auto root = NodeRef<qelui::ui::UI_LayoutView>(new qelui::ui::UI_LayoutView("root"));
    root->UI_SetLocalRectF({0, 0, 809, 635});
    auto area = NodeRef<qelui::ui::UI_LayoutView>(new qelui::ui::UI_LayoutView("UI_SubView_ProgressBar"));
    area->UI_SetLocalRectF({15, 567, 779, 51});
    root->ChildPushBack(qelui::ui::UI_NodeRef(area));
    auto add = [&](qelui::ui::UI_Node* node, qelui::ui::Rect frame) {
        qelui::ui::UI_NodeRef held(node);
        if (skip && node->UI_GetIdentifier() == skip)
            return;
        node->UI_SetLocalRectF(frame);
        area->ChildPushBack(held);
    };
    add(new qelui::controls::UI_ProgressBar("UI_ProgressBar_Batch"), {10, 2, 300, 15});
    add(new qelui::controls::UI_Divider("UI_Divider_ProgressBarSubView"), {10, 25, 300, 2});
    add(new qelui::controls::UI_StaticText("UI_StaticText_ItemName"), {15, 0, 261, 19});
    add(new qelui::controls::UI_StaticText("UI_StaticText_ElapsedTime"), {276, 0, 226, 19});
    add(new qelui::controls::UI_StaticText("UI_StaticText_EstRemaining"), {523, 0, 244, 19});
    add(new qelui::controls::UI_StaticText("UI_StaticText_ElapsedQTimeText"), {0, 37, 140, 19});
    add(new qelui::controls::UI_StaticText("UI_StaticText_ElapsedQTimeValue"), {149, 37, 347, 19});
    return root;
}

class ProgressBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mRoot = MakeStrip();
        mBar = new BatchProgressBar(qelui::ui::UI_NodeRef(mRoot));
    }
    template <class T>
    T* Find(const char* name)
    {
        return mRoot->UI_FindNodeAs<T>(name);
    }
    UTF16String Text(const char* name) { return Find<qelui::controls::UI_StaticText>(name)->GetValue(); }
    qelui::controls::UI_ProgressBar* Bar() { return Find<qelui::controls::UI_ProgressBar>("UI_ProgressBar_Batch"); }
    void Status(int32_t state) { mBar->HandleMessage(QVTBatch::BatchEncoderStatusMessage(state)); }

    TestClock mClock;
    NodeRef<qelui::ui::UI_LayoutView> mRoot;
    QVT::Frontend::BatchProgressBarRef mBar;
};

// Construction stretches the bar and the divider over the area, hides the
// three item texts and shows a queue time of zero; a missing control is the
// type-conversion error.
TEST_F(ProgressBarTest, ConstructionFindsAndPreparesTheControls)
{
    EXPECT_EQ(Bar()->UI_GetLocalRectF(true), (qelui::ui::Rect{0, 2, 779, 15}));
    EXPECT_EQ(Find<qelui::controls::UI_Divider>("UI_Divider_ProgressBarSubView")->UI_GetLocalRectF(true),
              (qelui::ui::Rect{0, 25, 779, 2}));
    EXPECT_EQ(Find<qelui::controls::UI_StaticText>("UI_StaticText_ItemName")->GetTruncation(), 3);
    for (const char* hidden : {"UI_StaticText_ItemName", "UI_StaticText_ElapsedTime", "UI_StaticText_EstRemaining"})
        EXPECT_FALSE(Find<qelui::controls::UI_StaticText>(hidden)->UI_IsShown()) << hidden;
    EXPECT_EQ(Text("UI_StaticText_ElapsedQTimeValue"), u"00:00:00");
    EXPECT_EQ(Bar()->GetValue(), 0);
    EXPECT_EQ(Bar()->GetMaximum(), 1000);

    for (const char* missing :
         {"UI_ProgressBar_Batch", "UI_StaticText_EstRemaining", "UI_Divider_ProgressBarSubView"}) {
        auto broken = MakeStrip(missing);
        EXPECT_THROW(BatchProgressBar bar{qelui::ui::UI_NodeRef(broken)}, zereviz::config::Exception) << missing;
    }
    // A control of another kind under the name.
    auto wrongKind = MakeStrip("UI_StaticText_ElapsedTime");
    wrongKind->UI_FindNode("UI_SubView_ProgressBar")
        ->ChildPushBack(qelui::ui::UI_NodeRef(new qelui::controls::UI_Divider("UI_StaticText_ElapsedTime")));
    EXPECT_THROW(BatchProgressBar bar{qelui::ui::UI_NodeRef(wrongKind)}, zereviz::config::Exception);
}

// The strip's rules, one row each: the samples, the estimate, the bar's
// value and the two stopwatches under the test clock.
TEST_F(ProgressBarTest, ProgressReportsFollowTheRules)
{
    struct Step {
        double advance; // seconds before the report
        float progress;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        size_t samples;
        double barValue;
        const char16_t* remaining;
    };
    // Progress values that are exact in binary keep the estimates whole.
    // Twelve early reports estimate 8,192 s, the last eight 128 s (at 13 to
    // 20 s elapsed).
    std::vector<Step> twenty;
    for (int k = 1; k <= 12; ++k)
        twenty.push_back({0.5, float(0.5 * k / 8192.0)});
    for (int t = 13; t <= 20; ++t)
        twenty.push_back({t == 13 ? 7.0 : 1.0, float(t / 128.0)});
    const Case cases[] = {
        {"below the sample floor", {{1, 0.0005f}}, 0, 0, u""},
        {"one sample", {{1, 0.125f}}, 1, 125, u"Estimated Remaining: __:__:__"},
        {"two samples", {{1, 0.125f}, {1, 0.25f}}, 2, 250, u"Estimated Remaining: __:__:__"},
        // Samples of 8 s at 3 s elapsed: 5 s left.
        {"three samples", {{1, 0.125f}, {1, 0.25f}, {1, 0.375f}}, 3, 375, u"Estimated Remaining: 00:00:05"},
        // 128 - 20 s left when only the last eight count.
        {"last eight of twenty", twenty, 8, 156, u"Estimated Remaining: 00:01:48"},
        // Estimates of 2 s at 4 s elapsed: zero, not negative.
        {"mean below the elapsed time",
         {{2, 0.9f}, {1, 0.95f}, {1, 0.999f}, {0, 0.9996f}},
         4,
         999,
         u"Estimated Remaining: 00:00:00"},
    };
    for (const Case& c : cases) {
        mBar->SetProgress(0);
        for (const Step& s : c.steps) {
            mClock.Advance(s.advance);
            mBar->SetProgress(s.progress);
        }
        EXPECT_EQ(mBar->GetSampleCount(), c.samples) << c.name;
        EXPECT_EQ(Bar()->GetValue(), c.barValue) << c.name;
        EXPECT_EQ(Text("UI_StaticText_EstRemaining"), c.remaining) << c.name;
        Find<qelui::controls::UI_StaticText>("UI_StaticText_EstRemaining")->SetValue({});
    }
}

// The encoder's time-left text is not shown: the message only recomputes
// the strip's own estimate.
TEST_F(ProgressBarTest, TimeLeftMessageRecomputesTheEstimate)
{
    auto& remaining = *Find<qelui::controls::UI_StaticText>("UI_StaticText_EstRemaining");
    mBar->SetProgress(0);
    mClock.Advance(1);
    mBar->SetProgress(0.125f);
    remaining.SetValue(u"old");
    mBar->HandleMessage(QVTBatch::EncodingItemTimeLeftMessage(u"12 minutes"));
    EXPECT_EQ(Text("UI_StaticText_EstRemaining"), u"Estimated Remaining: __:__:__") << "fewer than three samples";
    for (float p : {0.25f, 0.375f}) {
        mClock.Advance(1);
        mBar->SetProgress(p);
    }
    remaining.SetValue(u"old");
    mBar->HandleMessage(QVTBatch::EncodingItemTimeLeftMessage(u"12 minutes"));
    EXPECT_EQ(Text("UI_StaticText_EstRemaining"), u"Estimated Remaining: 00:00:05");
}

// The queue's time counts paused time and is cut to whole seconds; a
// resume restarts neither stopwatch; a stop hides the texts and empties
// the bar.
TEST_F(ProgressBarTest, EncoderStatesDriveTheStopwatches)
{
    Status(2);
    EXPECT_TRUE(Find<qelui::controls::UI_StaticText>("UI_StaticText_ItemName")->UI_IsShown());
    mClock.Advance(10);
    Status(1);
    mClock.Advance(5);
    Status(2);
    mBar->SetProgress(0.5f);
    EXPECT_EQ(Text("UI_StaticText_ElapsedTime"), u"Elapsed Time: 00:00:15");
    EXPECT_EQ(Text("UI_StaticText_ElapsedQTimeValue"), u"00:00:15");
    EXPECT_TRUE(Find<qelui::controls::UI_StaticText>("UI_StaticText_ItemName")->UI_IsShown());

    mClock.Advance(3599.9 - 15);
    mBar->SetProgress(0.6f);
    EXPECT_EQ(Text("UI_StaticText_ElapsedQTimeValue"), u"00:59:59");

    Status(3);
    EXPECT_EQ(Bar()->GetValue(), 600);
    Status(0);
    EXPECT_EQ(Bar()->GetValue(), 0);
    for (const char* hidden : {"UI_StaticText_ItemName", "UI_StaticText_ElapsedTime", "UI_StaticText_EstRemaining"})
        EXPECT_FALSE(Find<qelui::controls::UI_StaticText>(hidden)->UI_IsShown()) << hidden;
}

// A preparing step without a known progress puts the bar in the unknown
// state, and the estimate keeps its last text meanwhile; a description
// shows with the next progress report.
TEST_F(ProgressBarTest, OperationsAndDescriptions)
{
    mBar->SetProgress(0);
    for (float p : {0.1f, 0.2f, 0.3f}) {
        mClock.Advance(1);
        mBar->SetProgress(p);
    }
    const UTF16String estimate = Text("UI_StaticText_EstRemaining");
    mBar->HandleMessage(QVTBatch::OperationProgressMessage(u"Preparing", 0.5f, false));
    EXPECT_TRUE(Bar()->IsValueUnknown());
    EXPECT_EQ(Text("UI_StaticText_ItemName"), u"Preparing");
    mClock.Advance(5);
    mBar->UpdateEstimatedRemaining();
    EXPECT_EQ(Text("UI_StaticText_EstRemaining"), estimate);

    mBar->HandleMessage(QVTBatch::OperationProgressMessage(u"Reading", 0.4567f, true));
    EXPECT_EQ(Bar()->GetValue(), 456);
    mBar->HandleMessage(QVTBatch::EncodingItemDescriptionMessage(u"pass 2"));
    EXPECT_EQ(Text("UI_StaticText_ItemName"), u"Reading");
    mBar->SetProgress(0.5f);
    EXPECT_EQ(Text("UI_StaticText_ItemName"), u" (pass 2)");
}

// The item text ends 20 before the elapsed text's half-width around the
// middle and the remaining text starts 20 after it, keeping its right edge.
TEST_F(ProgressBarTest, LayOutKeepsGapsAroundTheElapsedText)
{
    mBar->LayOut(1000);
    const auto item = Find<qelui::controls::UI_StaticText>("UI_StaticText_ItemName")->UI_GetLocalRectF(true);
    const auto remaining = Find<qelui::controls::UI_StaticText>("UI_StaticText_EstRemaining")->UI_GetLocalRectF(true);
    EXPECT_EQ(item.left, 15);
    EXPECT_FLOAT_EQ(item.left + item.width, (1000 - 226) * 0.5f - 20);
    EXPECT_FLOAT_EQ(remaining.left, (1000 + 226) * 0.5f + 20);
    EXPECT_FLOAT_EQ(remaining.left + remaining.width, 523 + 244);
}

// The counter's time while it stays within half a second of the tick time,
// the tick time beyond that, also across the tick count's wrap.
TEST(StopwatchTest, CounterGivesWayToTheTickCount)
{
    struct Case {
        uint32_t startTick;
        double drift;
        double expected;
    };
    const Case cases[] = {
        {1000, 0.4, 3.4}, {1000, 0.6, 3.0}, {1000, -0.6, 3.0}, {0xFFFFFC18u, 0.0, 3.0}, {0xFFFFFC18u, 0.6, 3.0},
    };
    for (const Case& c : cases) {
        TestClock clock;
        clock.tick = c.startTick;
        clock.counter = 5000000;
        Stopwatch watch;
        EXPECT_EQ(watch.GetElapsedSeconds(), 0);
        watch.Start();
        clock.Advance(3.0, c.drift);
        EXPECT_NEAR(watch.GetElapsedSeconds(), c.expected, 1e-9) << c.startTick << " " << c.drift;
        watch.Stop();
        clock.Advance(100);
        EXPECT_NEAR(watch.GetElapsedMilliseconds(), c.expected * 1000, 1e-6);
    }
    // A counter behind its start gives zero, not a negative time.
    TestClock clock;
    clock.counter = 10000000;
    Stopwatch watch;
    watch.Start();
    clock.counter -= 300000;
    EXPECT_EQ(watch.GetElapsedSeconds(), 0);
}

} // namespace
} // namespace qstest
