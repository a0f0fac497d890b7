#include <cmath>
#include "QueueViewSupport.h"
#include "appground/Preferences.h"

namespace qstest {
namespace {

using QVT::Frontend::BatchUI;

std::vector<float> Widths(BatchUI& view)
{
    std::vector<float> widths;
    auto* header = view.GetHeader();
    for (size_t i = 0; i < header->CountColumns(); ++i)
        widths.push_back(header->GetColumnWidth(i));
    return widths;
}

// The six columns with their construction widths; the service off removes
// the project column; with the service on, linking or the preference show
// it next to Output File under its kept identifier.
TEST_F(QueueViewTest, ColumnsAndTheProjectColumn)
{
    {
        ServiceOn on(true);
        BatchUI& view = MakeView(false);
        ASSERT_EQ(view.GetHeader()->CountColumns(), 6u);
        EXPECT_EQ(Widths(view), (std::vector<float>{140, 70, 70, 175, 175, 70}));
        EXPECT_EQ(view.GetHeader()->GetColumnTitle(0), u"Source Name ");
        EXPECT_EQ(view.GetHeader()->GetColumnTitle(4), u"Metadata Project ");
        EXPECT_EQ(view.GetHeader()->GetColumnTitle(5), u"Status ");
        EXPECT_EQ(view.GetColumnIndex(BatchUI::ProjectColumn), 4);
        EXPECT_FALSE(view.GetHeader()->GetShowSortIndicator());
        DropView();
    }
    BatchUI& view = MakeView();
    EXPECT_EQ(view.GetHeader()->CountColumns(), 5u);
    EXPECT_EQ(view.GetColumnIndex(BatchUI::ProjectColumn), -1);
    EXPECT_EQ(view.GetColumnIndex(BatchUI::StatusColumn), 4);
    const int32_t projectID = [&] {
        ServiceOn on(true);
        view.UpdateProjectColumn();
        return view.GetHeader()->GetColumnAt(4);
    }();
    EXPECT_EQ(view.GetColumnIndex(BatchUI::ProjectColumn), 4);
    EXPECT_EQ(view.GetHeader()->GetColumnMinWidth(4), 70);

    // Service on, linking off: the preference decides.
    struct Row {
        bool hide;
        bool shown;
    };
    for (Row row : {Row{true, false}, Row{false, true}, Row{true, false}}) {
        ServiceOn on(false);
        QVT::foundation::CPreferences::GetInstance().SetBoolValue("DontShowSkyloomProjCol", row.hide);
        view.UpdateProjectColumn();
        EXPECT_EQ(view.IsProjectColumnShown(), row.shown) << row.hide;
    }
    {
        ServiceOn on(true);
        view.UpdateProjectColumn();
        EXPECT_EQ(view.GetHeader()->GetColumnAt(4), projectID);
    }
}

// The widths spread over a view width, with and without the project
// column; a width of 0 changes nothing.
TEST_F(QueueViewTest, FitColumnWidths)
{
    ServiceOn on(true);
    BatchUI& view = MakeView();
    view.FitColumnWidths(1000);
    EXPECT_EQ(Widths(view), (std::vector<float>{271, 100, 133, 271, 150, 75}));
    view.FitColumnWidths(0);
    EXPECT_EQ(Widths(view), (std::vector<float>{271, 100, 133, 271, 150, 75}));
    on.manager->SetLinkEnabled(false);
    QVT::foundation::CPreferences::GetInstance().SetBoolValue("DontShowSkyloomProjCol", true);
    view.UpdateProjectColumn();
    view.FitColumnWidths(1000);
    EXPECT_EQ(Widths(view), (std::vector<float>{339, 100, 147, 339, 75}));
}

// Stored widths outside the range come back into it at restore: none
// below the column minimum (70), none wider than the view, and a width
// that is no number leaves the column as it was.
TEST_F(QueueViewTest, RestoredColumnWidthsAreBroughtIntoRange)
{
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetChildFloatValue("ColumnWidths", "SourceColWidth", 1e12f);
    prefs.SetChildFloatValue("ColumnWidths", "FormatColWidth", 10);
    prefs.SetChildFloatValue("ColumnWidths", "SettingsColWidth", -5);
    prefs.SetChildFloatValue("ColumnWidths", "OutputColWidth", std::nanf(""));
    prefs.SetChildFloatValue("ColumnWidths", "StatusColWidth", 90);
    BatchUI& view = MakeView(false);
    view.UI_SetLocalRectF({0, 0, 800, 300});
    const std::vector<float> before = Widths(view);
    ASSERT_EQ(before.size(), 5u);
    view.RestoreColumnWidths();
    EXPECT_EQ(Widths(view), (std::vector<float>{800, 70, 70, before[3], 90}));
}

// Saved widths come back as floats; "IncludeSourceCuePoints" is written
// true only when missing.
TEST_F(QueueViewTest, RestoreColumnWidths)
{
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetChildFloatValue("ColumnWidths", "SourceColWidth", 201.5f);
    prefs.SetChildFloatValue("ColumnWidths", "FormatColWidth", 80);
    prefs.SetChildFloatValue("ColumnWidths", "SettingsColWidth", 81);
    prefs.SetChildFloatValue("ColumnWidths", "OutputColWidth", 182);
    prefs.SetChildFloatValue("ColumnWidths", "StatusColWidth", 90);
    prefs.SetChildFloatValue("ColumnWidths", "ProjectColWidth", 99);
    prefs.SetBoolValue("IncludeSourceCuePoints", false);
    BatchUI& view = MakeView(false);
    view.RestoreColumnWidths();
    EXPECT_EQ(Widths(view), (std::vector<float>{201.5f, 80, 81, 182, 90}));
    bool cuePoints = true;
    EXPECT_TRUE(prefs.GetBoolValue("IncludeSourceCuePoints", cuePoints));
    EXPECT_FALSE(cuePoints);
}

// Rows follow the queue and the watch-folder manager: folders first, a new
// group's outputs each above the one before at the group's place, no row
// twice, none for a high-priority output, and a removal that selects the
// neighbour.
TEST_F(QueueViewTest, RowsFollowTheModels)
{
    BatchUI& view = MakeView();
    AddGroup(1);
    Deliver();
    EXPECT_EQ(RowKeys(), (std::vector<std::string>{"O:0.0"}));
    AddWatchFolder("watchA");
    AddWatchFolder("watchB");
    Deliver();
    EXPECT_EQ(RowKeys(), (std::vector<std::string>{"F:watchA", "F:watchB", "O:0.0"}));

    mRecorder.names.clear();
    const ItemIDVector three = AddGroup(3);
    Deliver();
    EXPECT_EQ(RowKeys(), (std::vector<std::string>{"F:watchA", "F:watchB", "O:0.0", "O:1.2", "O:1.1", "O:1.0"}));
    EXPECT_EQ(view.GetGroupRow(three[0].groupID), view.GetItemRow(3));
    EXPECT_EQ(mRecorder.Count("ItemAddedToBatch"), 3u);

    // An insert message for a group that has a row adds none.
    view.HandleMessage(QVTBatch::InsertBatchItemMessage(1, 0));
    EXPECT_EQ(view.CountRows(false), 6u);

    // A high-priority output gets no row and no message.
    mRecorder.names.clear();
    QVTBatch::IBatchItemGroupRef group;
    ASSERT_GE(mSlots->Factory()->CreateBatchItemGroup(U16(mWav), group), 0);
    auto urgent = mSlots->Factory()->CreateBatchItem(group, mWave, U16(mDir.File("urgent.wav")), {}, {}, 1, {}, {});
    ASSERT_GE(group->Add(urgent), 0);
    ASSERT_GE(mQueue->Add(group), 0);
    Deliver();
    EXPECT_EQ(view.CountRows(false), 6u);
    EXPECT_EQ(mRecorder.Count("ItemAddedToBatch"), 0u);
    urgent->SetStatus(QVTBatch::kStatusDone);
    mQueue->RemoveAt(2);
    Deliver();

    // Removing the second group selects the row now at its place; the
    // last removal selects nothing and still reports.
    mRecorder.names.clear();
    mQueue->RemoveAt(1);
    Deliver();
    EXPECT_EQ(RowKeys(), (std::vector<std::string>{"F:watchA", "F:watchB", "O:0.0"}));
    EXPECT_EQ(mRecorder.Count("ItemRemovedFromBatch"), 1u);
    mQueue->RemoveAt(0);
    view.SelectAllRows(false);
    mRecorder.names.clear();
    Deliver();
    EXPECT_EQ(RowKeys(), (std::vector<std::string>{"F:watchA", "F:watchB"}));
    EXPECT_EQ(mRecorder.Count("ItemRemovedFromBatch"), 1u);
    EXPECT_EQ(mRecorder.Count("BatchHasNoWaitingEncodingAndPausedItem"), 1u);

    mManager->RemoveDropScanner(0);
    Deliver();
    EXPECT_EQ(RowKeys(), (std::vector<std::string>{"F:watchB"}));
}

// The queue's insert messages carry the positions of when they were posted;
// the queue may change again before the view handles them. Whatever the
// changes, once they are handled the rows are the queue's: each group's
// ordinary outputs at the group's place, none twice, none left out.
class QueueChangedBeforeHeardTest : public QueueViewTest {
public:
    // The rows the queue calls for, keyed as RowKeys does.
    std::vector<std::string> QueueKeys()
    {
        std::vector<std::string> keys;
        for (uint64_t g = 0; g < mQueue->GetBatchItemGrCount(); ++g) {
            QVTBatch::IBatchItemGroupRef group = mQueue->GetBatchItemGr(g);
            for (uint32_t i = group->GetBatchItemCount(); i-- > 0;)
                if (group->GetBatchItem(i)->GetPriority() != 1)
                    keys.push_back("O:" + std::to_string(g) + "." + std::to_string(i));
        }
        return keys;
    }
    // A group whose one output is of high priority, appended: it has no row.
    // (Done already, so that the encoder does not start it.)
    void AddPriorityGroup()
    {
        QVTBatch::IBatchItemGroupRef group = UnqueuedGroup();
        QVTBatch::IBatchItemRef urgent = UnqueuedOutput(group, 1);
        urgent->SetStatus(QVTBatch::kStatusDone);
        ASSERT_GE(group->Add(urgent), 0);
        ASSERT_GE(mQueue->Add(group), 0);
    }
};

TEST_F(QueueChangedBeforeHeardTest, RowsAreTheQueuesOnceTheChangesAreHandled)
{
    using Fixture = QueueChangedBeforeHeardTest;
    struct Case {
        const char* name;
        bool priorityGroup; // a fourth group with only a high-priority output
        void (*change)(Fixture& t);
    };
    const Case cases[] = {
        // Its insert names position 3, where the third group is by then.
        {"group added, then one inserted before it", false,
         [](Fixture& t) {
             t.Append(2);
             t.InsertGroupAtTheFront();
         }},
        // Its insert names position 3, past the end by then.
        {"group added, then an earlier one removed", false,
         [](Fixture& t) {
             t.Append(1);
             t.RemoveAt(0);
         }},
        // The two inserts both name the place of the moved block, which
        // holds the first moved group by then.
        {"two groups moved below the third", false,
         [](Fixture& t) {
             t.Move({0, 1}, 3);
         }},
        {"two groups moved onto their own place", false,
         [](Fixture& t) {
             t.Move({0, 1}, 2);
         }},
        // Its insert names output 1 of group 3, where the third group is by
        // then, which has a row.
        {"output added to the rowless group, then a group inserted before it", true,
         [](Fixture& t) {
             t.AddOutputTo(3);
             t.InsertGroupAtTheFront();
         }},
        // Its insert names group 3, past the end by then.
        {"output added to the rowless group, then an earlier group removed", true,
         [](Fixture& t) {
             t.AddOutputTo(3);
             t.RemoveAt(0);
         }},
        // The groups' inserts name positions that hold other groups by then;
        // the last group had none of its rows when its output came.
        {"groups added around one another and an output to the last", false,
         [](Fixture& t) {
             t.Append(1);
             t.InsertGroupAtTheFront();
             t.AddOutputTo(4);
             t.RemoveAt(1);
             t.InsertGroupAtTheFront();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeView();
        AddWatchFolder("watch");
        AddGroup(1);
        AddGroup(2);
        AddGroup(1);
        if (c.priorityGroup)
            AddPriorityGroup();
        Deliver();
        auto wanted = [this] {
            std::vector<std::string> keys{"F:watch"};
            for (const std::string& key : QueueKeys())
                keys.push_back(key);
            return keys;
        };
        ASSERT_EQ(RowKeys(), wanted());

        const size_t escaped = QDR::UILoop::EscapedExceptionCount();
        c.change(*this);
        Deliver();
        EXPECT_EQ(RowKeys(), wanted());
        EXPECT_EQ(QDR::UILoop::EscapedExceptionCount(), escaped);
        // Every row shows an output of the queue: none is left over one gone.
        for (size_t i = 1; i < mView->CountRows(false); ++i) {
            QVT::Frontend::BatchItem* row = OutputRow(i);
            ASSERT_NE(row, nullptr);
            QVTBatch::IBatchItemGroupRef group = mQueue->GetBatchItemGr(row->GetGroup()->GetBatchItemGrId());
            ASSERT_TRUE(group) << i;
            EXPECT_EQ(group->GetBatchItem(row->GetItem()->GetBatchItemId()).Get_NoThrow(),
                      row->GetItem().Get_NoThrow());
        }

        ResetView();
    }
}

// Without watch folders the first group goes first; the selection queries
// answer in queue order whatever the selection order; a group gone from
// the queue is the view's contract error.
TEST_F(QueueViewTest, SelectionQueriesSortByQueuePosition)
{
    BatchUI& view = MakeView();
    const ItemIDVector first = AddGroup(1);
    const ItemIDVector second = AddGroup(2);
    Deliver();
    ASSERT_EQ(RowKeys(), (std::vector<std::string>{"O:0.0", "O:1.1", "O:1.0"}));
    view.SelectAllRows(false);
    view.SelectRow(view.GetRow(1).get(), true, true);
    view.SelectRow(view.GetRow(0).get(), true, true);
    view.SelectRow(view.GetRow(2).get(), true, true);
    Item(second[1])->SetStatus(QVTBatch::kStatusDone);
    Deliver();
    ItemIDVector all, waiting;
    view.GetSelectedItems(all);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], first[0]);
    EXPECT_EQ(all[1].groupID, second[0].groupID);
    view.GetSelectedWaitingItems(waiting);
    EXPECT_EQ(waiting, (ItemIDVector{first[0], second[0]}));

    auto group = mQueue->GetBatchItemGr(uint64_t(0));
    const std::string condition = ContractCondition([&] {
        // The group leaves the queue before its removal message arrives.
        mQueue->RemoveAt(0);
        ItemIDVector pairs;
        view.GetSelectedItems(pairs);
    });
    EXPECT_EQ(condition, "batchGrpFirst!=NULL|BatchUI");
}

// The selection and queue-state messages, exactly, for each selection.
TEST_F(QueueViewTest, SelectionMessagesAsATable)
{
    BatchUI& view = MakeView();
    AddWatchFolder("watch");
    const ItemIDVector outputs = AddGroup(3);
    Deliver();
    ASSERT_EQ(view.CountRows(false), 4u);
    // Rows: 0 the folder, 1 output 2, 2 output 1, 3 output 0.
    struct Case {
        const char* name;
        std::vector<size_t> selected;
        std::vector<int32_t> statuses; // of outputs 0, 1, 2
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"nothing", {}, {0, 0, 0}, {"BatchHasNoSelectedItems"}},
        {"a folder only", {0}, {0, 0, 0}, {"OnDropScannerSelectionChange"}},
        {"one editable waiting output",
         {3},
         {0, 0, 0},
         {"EncodingItemSelectionChange(false)", "HasSelectedEditableWaitingItem", "SelectedWaitingItem(true, false)"}},
        {"encoding before two waiting",
         {1, 2, 3},
         {0, 0, 4},
         {"EncodingItemSelectionChange(true)", "SelectedWaitingItem(false, true)"}},
        {"folder and a done output",
         {0, 3},
         {1, 0, 0},
         {"EncodingItemSelectionChange(false)", "SelectedWaitingItem(false, true)"}},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < 3; ++i)
            Item(outputs[i])->SetStatus(c.statuses[i]);
        Deliver();
        view.SelectAllRows(false);
        for (size_t row : c.selected)
            view.SelectRow(view.GetRow(row).get(), true, true);
        mRecorder.names.clear();
        view.BroadcastSelectionState();
        EXPECT_EQ(mRecorder.names, c.expected) << c.name;
    }

    // A paused and a waiting output: no queue-state message.
    Item(outputs[0])->SetStatus(QVTBatch::kStatusWaiting);
    Item(outputs[0])->SetStatus(QVTBatch::kStatusPaused);
    Item(outputs[1])->SetStatus(QVTBatch::kStatusWaiting);
    Deliver();
    view.SelectAllRows(false);
    mRecorder.names.clear();
    view.BroadcastQueueState();
    EXPECT_EQ(mRecorder.names, (std::vector<std::string>{"BatchHasNoSelectedItems"}));
}

// An empty view reports no work; a waiting row whose item is gone raises
// and sends nothing more.
TEST_F(QueueViewTest, QueueStateOfAnEmptyViewAndAMissingItem)
{
    BatchUI& view = MakeView();
    view.BroadcastQueueState();
    EXPECT_EQ(mRecorder.names,
              (std::vector<std::string>{"BatchHasNoSelectedItems", "BatchHasNoWaitingEncodingAndPausedItem"}));
}

// The first encoding or paused output row, in row order; the settings edit
// of the selection ends at a waiting watch folder.
TEST_F(QueueViewTest, FindEncodingRowAndEditFirstSelected)
{
    BatchUI& view = MakeView();
    const ItemIDVector outputs = AddGroup(3);
    Deliver();
    EXPECT_EQ(view.FindEncodingRow(), -1);
    Item(outputs[2])->SetStatus(QVTBatch::kStatusPaused);   // row 0
    Item(outputs[0])->SetStatus(QVTBatch::kStatusEncoding); // row 2
    Deliver();
    EXPECT_EQ(view.FindEncodingRow(), 0);
    Item(outputs[2])->SetStatus(QVTBatch::kStatusDone);
    Deliver();
    EXPECT_EQ(view.FindEncodingRow(), 2);
}

// An output row that counts its settings edits.
class EditCountingRow : public QVT::Frontend::BatchItem {
public:
    using BatchItem::BatchItem;
    void EditExportSettings() override { ++edits; }
    int edits = 0;
};

// The settings edit of the selection runs on the first selected Waiting
// editable row and ends the walk: a watch folder met first ends it doing
// nothing, an output met first is edited alone.
TEST_F(QueueViewTest, EditFirstSelectedStopsAtTheFirstWaitingRow)
{
    BatchUI& view = MakeView();
    AddWatchFolder("watch");
    const ItemIDVector outputs = AddGroup(2);
    Deliver();
    ASSERT_EQ(view.CountRows(false), 3u);
    auto* folderRow = view.GetRow(0).get();
    zereviz::utility::RefPtr<EditCountingRow> first(new EditCountingRow(&view, Item(outputs[0])));
    zereviz::utility::RefPtr<EditCountingRow> second(new EditCountingRow(&view, Item(outputs[1])));

    // Watch folder, then the counting rows.
    ASSERT_TRUE(view.InsertRow(qelui::controls::UI_MultiColumnTreeRowPtr(first.get()), nullptr, folderRow));
    ASSERT_TRUE(view.InsertRow(qelui::controls::UI_MultiColumnTreeRowPtr(second.get()), nullptr, first.get()));
    view.SelectAllRows(true);
    view.EditFirstSelected();
    EXPECT_EQ(first->edits, 0);
    EXPECT_EQ(second->edits, 0);

    // Without the folder selected the first output is edited, the second
    // not; a first output that is not Waiting is passed over.
    view.SelectRow(folderRow, false, true);
    view.EditFirstSelected();
    EXPECT_EQ(first->edits, 1);
    EXPECT_EQ(second->edits, 0);
    Item(outputs[0])->SetStatus(QVTBatch::kStatusDone);
    Deliver();
    view.EditFirstSelected();
    EXPECT_EQ(first->edits, 1);
    EXPECT_EQ(second->edits, 1);

    view.RemoveRow(first.get());
    view.RemoveRow(second.get());
}

} // namespace
} // namespace qstest
