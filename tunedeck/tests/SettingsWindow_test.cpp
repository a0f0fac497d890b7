// The settings dialog window: where it opens, its cue-point bar, its
// event reports and its frame; the split view's limits, grip and drags.
#include <cmath>
#include "SettingsDialogFixture.h"

#include "tunedeck/AdvancedSettingsPaneView.h"
#include "tunedeck/UIPreferences.h"

namespace tdtest {
namespace {

using qelui::ui::MouseAction;
using qelui::ui::MouseEvent;
using qelui::ui::Rect;

class SettingsWindowTest : public SettingsDialogTest {
protected:
    // Runs the dialog, hands the open window to `during`, then cancels.
    void During(std::function<void(QVT::QVTDialog&)> during, uint32_t mode = 1)
    {
        Run(
            [&](QVT::QVTDialog& d) {
                during(d);
                UIDriver::CloseDialog(d, 0);
            },
            mode);
    }
    static float StoredSplit()
    {
        float value = -1;
        QVT::foundation::CPreferences::GetInstance().GetFloatValue("DefaultCuePointSplitPercentage", value);
        return value;
    }
    static float Lowest(QVT::QVTDialog& d)
    {
        const Rect r = d.GetContentView()->UI_GetLocalRectF(true);
        const float b = r.top + r.height;
        return (b - d.MinimumCuePaneHeight(d.IsSettingsCollapsed())) / b;
    }
};

// A saved rectangle is used only when it lies inside one monitor, right and
// bottom edges strictly inside; otherwise the dialog is centred at its
// default size.
TEST_F(SettingsWindowTest, OpeningPosition)
{
    qelui::ui::SetMonitorRects({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
    struct Row {
        const char* name;
        std::array<int32_t, 4> saved;
        uint32_t mode;
        Rect expected; // width and height; left and top when `placed`
        bool placed;
    };
    const Row rows[] = {
        {"inside the first", {100, 50, 1300, 850}, 1, {100, 50, 1200, 800}, true},
        {"inside the second", {2000, 10, 3100, 900}, 1, {2000, 10, 1100, 890}, true},
        {"right edge on the monitor's", {920, 50, 1920, 850}, 1, {0, 0, 892, 622}, false},
        {"across two monitors", {1500, 50, 2500, 850}, 1, {0, 0, 892, 622}, false},
        {"compact, outside", {-10, 0, 500, 700}, 0x11, {0, 0, 432, 622}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QVT::UIPreferences().SetSettingsWindowPos(row.saved[0], row.saved[1], row.saved[2], row.saved[3]);
        MakeDialog();
        During(
            [&](QVT::QVTDialog& d) {
                const Rect frame = d.UI_GetLocalRectF(true);
                EXPECT_FLOAT_EQ(frame.width, row.expected.width);
                EXPECT_FLOAT_EQ(frame.height, row.expected.height);
                if (row.placed) {
                    EXPECT_FLOAT_EQ(frame.left, row.expected.left);
                    EXPECT_FLOAT_EQ(frame.top, row.expected.top);
                }
                EXPECT_EQ(d.GetContentView()->UI_GetLocalRectF(false), d.UI_GetLocalRectF(false));
            },
            row.mode);
        // Dropping the component saves the frame, which the next run reads.
        const Rect last = Dlg().UI_GetLocalRectF(true);
        mDlg = nullptr;
        mDlgModel.reset();
        int32_t l = 0, t = 0, r = 0, b = 0;
        ASSERT_EQ(QVT::UIPreferences().GetSettingsWindowPos(l, t, r, b), 0);
        EXPECT_EQ((std::array<int32_t, 4>{l, t, r, b}),
                  (std::array<int32_t, 4>{int32_t(last.left), int32_t(last.top), int32_t(last.left + last.width),
                                          int32_t(last.top + last.height)}));
    }
}

// Compact mode: the settings view alone, no preview side, no cue-point
// pane, minimum 432 x 622; otherwise the split view and the pane's
// minimum width + 8 + 432.
TEST_F(SettingsWindowTest, CompactAndSplitContent)
{
    MakeDialog();
    During(
        [&](QVT::QVTDialog& d) {
            EXPECT_EQ(d.GetContent(), d.GetSettingsView());
            EXPECT_FALSE(d.GetCuePointsView());
            EXPECT_EQ(d.GetCueSplitter(), nullptr);
            EXPECT_EQ(d.GetMinimumSize().width, 432);
            EXPECT_EQ(d.GetMinimumSize().height, 622);
        },
        0x11);
    During([&](QVT::QVTDialog& d) {
        auto* split = dynamic_cast<QVTUI::QVTSplitterView*>(d.GetContent());
        ASSERT_NE(split, nullptr);
        EXPECT_EQ(split->GetBottomRightView(), d.GetSettingsView());
        ASSERT_NE(d.GetAdvancedPane(), nullptr);
        EXPECT_EQ(d.GetCueSplitter()->GetTopLeftView(), d.GetAdvancedPane());
        ASSERT_TRUE(d.GetCuePointsView());
        EXPECT_EQ(d.GetCueSplitter()->GetBottomRightView(), d.GetCuePointsView().get());
        EXPECT_EQ(d.GetCueSplitter()->UI_GetLayoutBinding(), 12u);
        EXPECT_FLOAT_EQ(d.GetMinimumSize().width, d.GetAdvancedPane()->GetMinimumWidth() + 8 + 432);
        EXPECT_EQ(d.GetMinimumSize().height, 622);
    });
}

// The cue-point format: the smaller of the stored fraction and the lowest
// split, 0.0 without a stored one, dragging allowed; another format: 1.0
// and no dragging.
TEST_F(SettingsWindowTest, CuePointLayoutByFormat)
{
    MakeDialog(std::nullopt, 3.0, mFLV.Get());
    During([&](QVT::QVTDialog& d) {
        EXPECT_FLOAT_EQ(d.GetCueSplitter()->GetSplitFraction(), 0.0f);
        EXPECT_TRUE(d.GetCueSplitter()->GetAllowDrag());
    });
    QVT::foundation::CPreferences::GetInstance().SetFloatValue("DefaultCuePointSplitPercentage", 0.55f);
    During([&](QVT::QVTDialog& d) {
        EXPECT_FLOAT_EQ(d.GetCueSplitter()->GetSplitFraction(), std::min(0.55f, Lowest(d)));
    });
    QVT::foundation::CPreferences::GetInstance().SetFloatValue("DefaultCuePointSplitPercentage", 0.999f);
    During([&](QVT::QVTDialog& d) {
        EXPECT_LT(Lowest(d), 0.999f);
        EXPECT_FLOAT_EQ(d.GetCueSplitter()->GetSplitFraction(), Lowest(d));
        // The pane's group: a column beside the settings, a row when the
        // preview takes the whole width.
        auto* group = dynamic_cast<qelui::ui::UI_ArrangementView*>(d.GetCuePointsView()->UI_GetChild(0));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetArrangementType(), 1);
        QDR::StationUtils::BroadcastMessage(mDlgModel->GetStationID(), QVT::PreviewSizeChanged(true));
        EXPECT_EQ(group->GetArrangementType(), 0);
        EXPECT_TRUE(d.IsSettingsCollapsed());
        QDR::StationUtils::BroadcastMessage(mDlgModel->GetStationID(), QVT::PreviewSizeChanged(false));
        EXPECT_EQ(group->GetArrangementType(), 1);
    });
    // Stored positions outside the range a drag keeps come back into it:
    // below half is half, one that is no number counts as none.
    const std::pair<float, float> stored[] = {{0.1f, 0.5f}, {-1e9f, 0.5f}, {std::nanf(""), 0.0f}};
    // Plain names, not a structured binding: the analyser's compiler (clang
    // 14) cannot capture one in a lambda.
    for (const auto& entry : stored) {
        const float value = entry.first;
        const float kept = entry.second;
        QVT::foundation::CPreferences::GetInstance().SetFloatValue("DefaultCuePointSplitPercentage", value);
        During([&](QVT::QVTDialog& d) {
            EXPECT_FLOAT_EQ(d.GetCueSplitter()->GetSplitFraction(), std::min(kept, Lowest(d))) << value;
        });
    }

    MakeDialog();
    During([&](QVT::QVTDialog& d) {
        EXPECT_FLOAT_EQ(d.GetCueSplitter()->GetSplitFraction(), 1.0f);
        EXPECT_FALSE(d.GetCueSplitter()->GetAllowDrag());
    });
}

// The bar's validation: 1.0 passes unstored; with the cue-point format
// below 0.5 gives 0.5 and above the lowest split gives it; every accepted
// value is stored.
TEST_F(SettingsWindowTest, ValidateCueSplit)
{
    MakeDialog(std::nullopt, 3.0, mFLV.Get());
    During([&](QVT::QVTDialog& d) {
        d.UI_SetLocalRectF(Rect{0, 0, 1200, 1600});
        const float lowest = Lowest(d);
        ASSERT_GT(lowest, 0.6f);
        EXPECT_FLOAT_EQ(d.ValidateCueSplit(1.0f), 1.0f);
        EXPECT_FLOAT_EQ(StoredSplit(), -1);
        struct Row {
            float proposed, expected;
        };
        for (const Row& row : {Row{0.3f, 0.5f}, Row{0.6f, 0.6f}, Row{0.9999f, lowest}}) {
            EXPECT_FLOAT_EQ(d.ValidateCueSplit(row.proposed), row.expected) << row.proposed;
            EXPECT_FLOAT_EQ(StoredSplit(), row.expected);
        }
    });
    // Another format takes any fraction and still remembers it.
    MakeDialog();
    During([&](QVT::QVTDialog& d) {
        EXPECT_FLOAT_EQ(d.ValidateCueSplit(0.3f), 0.3f);
        EXPECT_FLOAT_EQ(StoredSplit(), 0.3f);
    });
}

// Events are shown with icon 3 for kind 1, icon 1 otherwise; dropped with
// an empty title or text and while another modal window is in front.
TEST_F(SettingsWindowTest, EventReports)
{
    MakeDialog();
    std::vector<LogEntry> boxes;
    During([&](QVT::QVTDialog& d) {
        ForgetLog();
        mDlgModel->OnPostEncoderEvent(1, u"Stop", u"It failed", false);
        mDlgModel->OnPostEncoderEvent(2, u"Note", u"It worked", false);
        mDlgModel->OnPostEncoderEvent(1, u"", u"No title", false);
        mDlgModel->OnPostEncoderEvent(1, u"No text", u"", false);
        {
            qelui::ui::OS_Dialog front(u"front");
            qelui::ui::UI_NodeManager::SetModalWindow scope(&front);
            mDlgModel->OnPostEncoderEvent(1, u"Hidden", u"Behind", false);
        }
        boxes = TakeLog(LogEntry::Kind::MessageBox);
        EXPECT_TRUE(d.UI_HandleOSEvent(1024, nullptr));
    });
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, u"Stop");
    EXPECT_EQ(boxes[0].icon, 3);
    EXPECT_EQ(boxes[1].title, u"Note");
    EXPECT_EQ(boxes[1].icon, 1);
    // Outside the run nothing is reported.
    mDlgModel->OnPostEncoderEvent(1, u"After", u"the run", false);
    EXPECT_TRUE(TakeLog(LogEntry::Kind::MessageBox).empty());
}

// ---- the split view ----------------------------------------------------------

class SplitViewTest : public SettingsWindowTest {
protected:
    static QVTUI::QVTSplitterView& Split(QVT::QVTDialog& d)
    {
        return *dynamic_cast<QVTUI::QVTSplitterView*>(d.GetContent());
    }
    // A press on the bar at height y of the split view, then drags by the
    // offsets, then a release (or nothing, leaving the capture open).
    static void Drag(QVTUI::QVTSplitterView& split, float y, std::vector<float> offsets, bool release = true)
    {
        qelui::ui::OS_Window& window = *split.UI_GetWindow();
        const qelui::ui::Point start = split.UI_LocalToGlobalF({split.SplitEdge() + 4, y});
        window.DispatchMouseEvent(MouseEvent(MouseAction::Press, start));
        for (float dx : offsets)
            window.DispatchMouseEvent(MouseEvent(MouseAction::Drag, {start.x + dx, start.y}));
        if (release)
            window.DispatchMouseEvent(
                MouseEvent(MouseAction::Release, {start.x + (offsets.empty() ? 0 : offsets.back()), start.y}));
    }
    static void Resize(QVT::QVTDialog& d, float width, float height) { d.UI_SetLocalRectF(Rect{0, 0, width, height}); }
};

// Limits at 1200: the settings side keeps 436, the preview side the pane's
// minimum + 4, which wins when both cannot be met.
TEST_F(SplitViewTest, Limits)
{
    MakeDialog();
    During([&](QVT::QVTDialog& d) {
        Resize(d, 1200, 800);
        QVTUI::QVTSplitterView& split = Split(d);
        const float m = split.PaneMinimumWidth();
        ASSERT_GT(m, 0);
        EXPECT_FLOAT_EQ(split.Limit(900.0f / 1200, 1200), 764.0f / 1200);
        EXPECT_FLOAT_EQ(split.Limit(0.0f, 1200), (m + 4) / 1200);
        const float narrow = m + 100;
        EXPECT_FLOAT_EQ(split.Limit(0.5f, narrow), (m + 4) / narrow);
        // A drag toward 900 pixels stops at 764.
        const float f0 = split.GetSplitFraction();
        Drag(split, 10, {900 - 1200 * f0});
        EXPECT_FLOAT_EQ(split.GetSplitFraction(), 764.0f / 1200);
        // Growing the window keeps the settings side as wide as it was.
        Drag(split, 10, {-100});
        const float settings = split.GetBottomRightView()->UI_GetLocalRectF().width;
        Resize(d, 1300, 800);
        EXPECT_NEAR(split.GetBottomRightView()->UI_GetLocalRectF().width, settings, 1.0f);
    });
}

// The grip collapses, a press anywhere on the bar restores; each tells the
// station; a press on the bar outside the grip drags with cursor 10; a
// cancelled drag puts the fraction back.
TEST_F(SplitViewTest, GripAndDrags)
{
    MakeDialog();
    During([&](QVT::QVTDialog& d) {
        Resize(d, 1200, 800);
        QVTUI::QVTSplitterView& split = Split(d);
        const float h = split.UI_GetLocalRectF(false).height;
        const float f0 = split.GetSplitFraction();
        mDlgMessages.messages.clear();
        Drag(split, h / 2, {});
        EXPECT_TRUE(split.IsCollapsed());
        EXPECT_FLOAT_EQ(split.GetSplitFraction(), (1200.0f - 4) / 1200);
        EXPECT_FALSE(split.GetBottomRightView()->UI_IsShown());
        EXPECT_TRUE(d.IsSettingsCollapsed());
        Drag(split, 5, {});
        EXPECT_FALSE(split.IsCollapsed());
        EXPECT_FLOAT_EQ(split.GetSplitFraction(), f0);
        EXPECT_TRUE(split.GetBottomRightView()->UI_IsShown());
        EXPECT_FALSE(d.IsSettingsCollapsed());
        EXPECT_EQ(mDlgMessages.Count(MessageName(QVT::PreviewSizeChanged(true))), 2u);

        auto* manager = qelui::ui::UI_NodeManager::Get(false);
        Drag(split, 10, {-50}, false);
        EXPECT_NE(manager->GetInputCapture(), nullptr);
        EXPECT_EQ(manager->GetCurrentCursor(), 10);
        EXPECT_FLOAT_EQ(split.GetSplitFraction(), split.Limit((1200 * f0 - 50) / 1200, 1200));
        manager->EndInputCapture(true);
        EXPECT_FLOAT_EQ(split.GetSplitFraction(), f0);
    });
}

} // namespace
} // namespace tdtest
