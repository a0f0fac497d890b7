// Drag and drop in the queue view: the selected rows dragged through the
// test driver's drags, files brought in from outside, the effects and the
// drop feedback of each action, and the auto-scroll.
#include "QueueViewSupport.h"
#include "qelui/datatransfer/DataTransfer.h"
#include "qelui/paintrig/RecordingSurface.h"
#include "qelui/render/Render.h"

namespace qstest {
namespace {

namespace dt = qelui::datatransfer;
using QVT::Frontend::BatchUI;

class DragDropTest : public QueueViewTest {
protected:
    // A point in the upper half of the row.
    qelui::ui::Point InRow(size_t index) const
    {
        const auto cell = mView->GetRow(index)->GetCellRect(0);
        return {100, cell.top + 5};
    }
    qelui::ui::Point BelowLastRow() const
    {
        const auto cell = mView->GetRow(mView->CountRows(false) - 1)->GetCellRect(0);
        return {100, cell.top + cell.height + 10};
    }
    // Drags the selection over the positions and drops it there.
    void DragSelection(size_t fromRow, std::vector<qelui::ui::Point> positions, bool drop = true)
    {
        UIDriver::QueueDragSession(dt::DragSession{mView.get(), std::move(positions), drop});
        UIDriver::DragRows(*mView, fromRow);
        Deliver();
    }
    // The data an internal drag carries; a cancelled drag registers its type.
    dt::OS_ReceiveData InternalData()
    {
        DragSelection(0, {InRow(0)}, false);
        dt::OS_ReceiveData data;
        data.PutString(dt::RegisterCustomDataType("QVT_DragMove"), u"Move");
        data.SetInternal(true);
        return data;
    }
    // The groups' rows as the letters given to them when added.
    std::string Order()
    {
        std::string order;
        for (uint64_t g = 0; g < mQueue->GetBatchItemGrCount(); ++g)
            order += mNames[mQueue->GetBatchItemGr(g)->GetBatchItemGrId()];
        return order;
    }
    // The output rows' groups as those letters, in row order.
    std::string RowOrder()
    {
        std::string order;
        for (size_t i = 0; i < mView->CountRows(false); ++i)
            if (auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(mView->GetItemRow(i)))
                order += mNames[row->GetGroup()->GetBatchItemGrId()];
        return order;
    }
    void AddGroups(const std::string& names)
    {
        for (char name : names)
            mNames[AddGroup(1)[0].groupID] = name;
        Deliver();
    }
    std::vector<size_t> SelectedRows()
    {
        std::vector<size_t> rows;
        for (const auto& row : mView->GetSelectedRows())
            rows.push_back(size_t(mView->GetRowIndex(row.get())));
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    void Select(const std::vector<size_t>& rows)
    {
        mView->SelectAllRows(false);
        for (size_t row : rows)
            mView->SelectRow(mView->GetRow(row).get(), true, true);
        Deliver();
    }

    std::map<zereviz::utility::Guid, char> mNames;
};

// Moves of the selection through real drags: where it already stands
// nothing moves or is broadcast, a watch-folder row takes no move, below
// the last row is the end, the rows follow the queue and the moved ones
// end selected.
TEST_F(DragDropTest, MovesAsATable)
{
    struct Case {
        const char* name;
        bool folder;
        std::vector<size_t> selected;
        int32_t overRow; // -1: below the last row
        std::string order;
        std::vector<size_t> selectedAfter;
    };
    const Case cases[] = {
        {"same row", false, {1}, 1, "ABCD", {1}},
        {"same contiguous run", false, {1, 2}, 2, "ABCD", {1, 2}},
        {"down", false, {0}, 3, "BCAD", {2}},
        {"two down", false, {0, 1}, 3, "CABD", {1, 2}},
        {"below the last row", false, {0}, -1, "BCDA", {3}},
        {"onto the watch folder", true, {2}, 0, "ABCD", {2}},
        {"up past the watch folder", true, {3}, 1, "CABD", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeView();
        if (c.folder)
            AddWatchFolder("watch");
        AddGroups("ABCD");
        Select(c.selected);
        mRecorder.names.clear();
        DragSelection(c.selected[0], {c.overRow < 0 ? BelowLastRow() : InRow(size_t(c.overRow))});
        EXPECT_EQ(Order(), c.order);
        EXPECT_EQ(RowOrder(), c.order);
        const bool moved = c.order != "ABCD";
        EXPECT_EQ(mRecorder.Count("ItemsMoved"), moved ? 1u : 0u);
        if (moved) {
            EXPECT_EQ(SelectedRows(), c.selectedAfter);
        }
        EXPECT_FALSE(mView->IsDropFeedbackShown());
        EXPECT_EQ(mView->GetUndoer()->size(), 0u) << "a drag is not undoable";
        ResetView();
    }
}

// Two files dropped while a row is selected: one Add with both, executed
// once, no row moved, and one undo step that removes both groups.
TEST_F(DragDropTest, DroppedFilesAreAddedAsOneStep)
{
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetULongValue("LastFormatClassID", mWave->GetClassID());
    prefs.SetULongValue("LastFormatFileType", mWave->GetFileType());
    MakeView();
    AddGroups("AB");
    Select({1});
    const std::string one = mDir.File("one.wav"), two = mDir.File("two.wav");
    WriteToneWav(one, 0.5);
    WriteToneWav(two, 0.5);
    mRecorder.names.clear();
    const uint32_t effect = UIDriver::DragFilesIn(*mView, {U16(one), U16(two)}, {InRow(0)});
    Deliver();
    EXPECT_EQ(effect, dt::kDropEffectCopy);
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 4u);
    EXPECT_EQ(mQueue->GetBatchItemGr(uint64_t(2))->GetSourceName(), U16(one));
    EXPECT_EQ(mQueue->GetBatchItemGr(uint64_t(3))->GetSourceName(), U16(two));
    EXPECT_EQ(Order().substr(0, 2), "AB");
    EXPECT_EQ(mRecorder.Count("ItemsMoved"), 0u);
    EXPECT_EQ(mView->GetUndoer()->size(), 1u);
    ASSERT_TRUE(mView->GetUndoer()->Undo());
    Deliver();
    EXPECT_EQ(Order(), "AB");
}

// The effect and the feedback of each action, by the data dragged: rows
// report 4, files 1, anything else is refused; leave is never accepted.
TEST_F(DragDropTest, EffectsAndFeedbackByAction)
{
    MakeView();
    AddGroups("ABC");
    Select({0});
    const dt::OS_ReceiveData rows = InternalData();
    dt::OS_ReceiveData files;
    files.PutFiles({u"/nowhere/x.wav"});
    dt::OS_ReceiveData text;
    text.PutString(dt::kTextType, u"hello");
    struct Step {
        const char* name;
        const dt::OS_ReceiveData* data;
        int32_t action;
        qelui::ui::Point at;
        uint32_t effect;
        bool feedback;
        uint32_t dropIndex; // checked while the feedback shows
    };
    const Step steps[] = {
        {"rows enter", &rows, dt::kDropEnter, InRow(1), 4, true, 4},
        {"rows over a row", &rows, dt::kDropOver, InRow(1), 4, true, 1},
        {"rows over the header", &rows, dt::kDropOver, {100, 2}, 4, true, 0},
        {"rows below the last row", &rows, dt::kDropOver, BelowLastRow(), 4, true, 3},
        {"rows leave", &rows, dt::kDropLeave, InRow(1), 0, false, 0},
        {"files enter", &files, dt::kDropEnter, InRow(1), 1, false, 0},
        {"files over", &files, dt::kDropOver, InRow(1), 1, false, 0},
        {"files leave", &files, dt::kDropLeave, InRow(1), 0, false, 0},
        {"text enter", &text, dt::kDropEnter, InRow(1), 0, false, 0},
        {"text over", &text, dt::kDropOver, InRow(1), 0, false, 0},
        {"text drop", &text, dt::kDrop, InRow(1), 0, false, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(mView->HandleDrop(s.action, s.at, *s.data, dt::kDropEffectMove | dt::kDropEffectCopy), s.effect);
        EXPECT_EQ(mView->IsDropFeedbackShown(), s.feedback);
        EXPECT_EQ(mView->IsDragFeedbackShown(), s.feedback);
        if (s.feedback) {
            EXPECT_EQ(mView->GetDropIndex(), s.dropIndex);
        }
    }
    EXPECT_EQ(Order(), "ABC");
}

// While rows are dragged the drawing has the drop line at the current
// index; a drop whose index is past the rows moves nothing.
TEST_F(DragDropTest, DropLineAndADropPastTheRows)
{
    MakeView();
    AddGroups("ABC");
    Select({0});
    const dt::OS_ReceiveData rows = InternalData();
    mView->HandleDrop(dt::kDropEnter, InRow(2), rows, dt::kDropEffectMove);
    mView->HandleDrop(dt::kDropOver, InRow(2), rows, dt::kDropEffectMove);
    auto surface = paintrig::Make<qelui::paintrig::RecordingSurface>();
    paintrig::Paintrig draw(qelui::paintrig::NewOSSupplier(), surface);
    mView->UI_Draw(draw);
    std::vector<float> lines;
    for (const auto& c : surface->GetCalls())
        if (c.kind == paintrig::DrawCall::Kind::StrokePath && c.color == paintrig::Color{0, 0, 0, 1} &&
            c.path.size() == 2)
            lines.push_back(c.path[0].points[0].y);
    EXPECT_EQ(lines, std::vector<float>{mView->GetRow(2)->GetCellRect(0).top});

    mRecorder.names.clear();
    mView->SetDropFeedback(true, 4);
    EXPECT_EQ(mView->HandleDrop(dt::kDrop, InRow(2), rows, dt::kDropEffectMove), dt::kDropEffectMove);
    Deliver();
    EXPECT_EQ(Order(), "ABC");
    EXPECT_EQ(mRecorder.Count("ItemsMoved"), 0u);
    EXPECT_FALSE(mView->IsDropFeedbackShown());
}

// Over the last shown row of a long queue the view scrolls two rows on.
TEST_F(DragDropTest, OverTheLastShownRowScrollsTwoRows)
{
    MakeView();
    AddGroups("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    Select({0});
    const dt::OS_ReceiveData rows = InternalData();
    size_t last = 0;
    for (size_t i = 0; i < mView->CountRows(false); ++i)
        if (mView->GetRow(i)->IsVisible())
            last = i;
    ASSERT_LT(last + 2, mView->CountRows(false));
    ASSERT_FALSE(mView->GetRow(last + 2)->IsVisible());
    mView->HandleDrop(dt::kDropEnter, InRow(last), rows, dt::kDropEffectMove);
    mView->HandleDrop(dt::kDropOver, InRow(last), rows, dt::kDropEffectMove);
    EXPECT_EQ(mView->GetDropIndex(), last);
    EXPECT_TRUE(mView->GetRow(last + 2)->IsVisible());
    EXPECT_FALSE(mView->GetRow(last + 3)->IsVisible());
    mView->HandleDrop(dt::kDropLeave, InRow(last), rows, dt::kDropEffectMove);
}

} // namespace
} // namespace qstest

#include "WindowTestSupport.h"

namespace qstest {
namespace {

class DragInWindowTest : public WindowTest {
protected:
    // Drags the row onto another (the selection lands before it).
    void DragRowOnto(QVT::Frontend::BatchUI& view, size_t from, size_t onto)
    {
        view.SelectAllRows(false);
        view.SelectRow(view.GetRow(from).get(), true, true);
        Deliver();
        const auto cell = view.GetRow(onto)->GetCellRect(0);
        UIDriver::QueueDragSession(dt::DragSession{&view, {{100, cell.top + 5}}, true});
        UIDriver::DragRows(view, from);
        Deliver();
    }
    std::u16string Countdown(uint32_t seconds)
    {
        return u"Queue encoding will start in " + U16(std::to_string(seconds / 60)) + u" min " +
               U16(std::to_string(seconds % 60)) + u" sec or press Start Queue to start now.";
    }
    TestClock mClock;
};

// A real drag in the main window's queue view: while the queue waits the
// move restarts the idle countdown from the full time; while it encodes
// the message line follows the encoding row to its new place.
TEST_F(DragInWindowTest, InternalDropRefreshesTheMessageLineAndRestartsTheCountdown)
{
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetBoolValue("StartWhenIdle", true);
    prefs.SetDoubleValue("IdleTime", 2);
    const auto a = AddGroup(1), b = AddGroup(1), c = AddGroup(1);
    Deliver();
    // The presses find the view in a window of the host's size.
    mSlots->Window()->UI_SetLocalRectF({0, 0, 809, 635});
    QVTWindowImpl& window = MakeWindow();
    QVT::Frontend::BatchUI& view = *window.GetBatchUI();
    view.BroadcastQueueState();
    Deliver();
    window.OnIdle();
    mClock.Advance(30);
    window.OnIdle();
    ASSERT_EQ(MessageLine(), Countdown(90));
    DragRowOnto(view, 2, 0);
    ASSERT_EQ(mQueue->GetBatchItemGr(uint64_t(0))->GetBatchItemGrId(), c[0].groupID) << "the drag moved nothing";
    window.OnIdle();
    EXPECT_EQ(MessageLine(), Countdown(120));

    // Now C, A, B with A paused in a paused queue: item 2 of 3; A moved
    // below B makes it item 3.
    Item(a[0])->SetStatus(QVTBatch::kStatusPaused);
    Deliver();
    mSlots->Encoder()->SetState(1);
    window.ReceiveMessage(QVT::Frontend::ItemAddedToBatch());
    ASSERT_EQ(MessageLine(), u"Encoding item 2 of 3");
    DragRowOnto(view, 2, 1);
    ASSERT_EQ(mQueue->GetBatchItemGr(uint64_t(2))->GetBatchItemGrId(), a[0].groupID) << "the drag moved nothing";
    EXPECT_EQ(MessageLine(), u"Encoding item 3 of 3");
    mSlots->Encoder()->SetState(0);
    Item(a[0])->SetStatus(QVTBatch::kStatusStopped);
    (void)b;
}

} // namespace
} // namespace qstest
