#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelui/controls/MultiColumnTree.h"
#include "qelui/testing/UIDriver.h"
#include "qelui/ui/Window.h"

using namespace qelui::controls;
using qelui::testing::UIDriver;
using qelui::ui::NodeRef;
using qelui::ui::OS_Window;
using qelui::ui::UI_NodeRef;

namespace {

constexpr float kRow = 21;

// A window holding one tree of `rows` empty rows, `viewRows` rows tall.
struct TreeFixture {
    NodeRef<OS_Window> window{new OS_Window("w")};
    NodeRef<UI_MultiColumnTree> tree{new UI_MultiColumnTree(2, kRow, "tree")};
    std::vector<int32_t> entered, left;

    explicit TreeFixture(size_t rows, float viewRows = 10, bool watchVisibility = true)
    {
        UIDriver::Reset();
        window->UI_SetLocalRectF({0, 0, 400, 800});
        window->Open();
        tree->UI_SetLocalRectF({0, 0, 300, viewRows * kRow});
        window->ChildPushBack(UI_NodeRef(tree.get()));
        if (watchVisibility)
            tree->SetRowVisibilityChangedCallback([this](const UI_MultiColumnTreeRowPtr& row) {
                (row->IsVisible() ? entered : left).push_back(tree->GetRowIndex(row.get()));
            });
        tree->AppendEmptyRows(rows);
    }
    ~TreeFixture() { window->CloseWindow(); }

    // The rows entered and left since the last call, sorted.
    std::pair<std::vector<int32_t>, std::vector<int32_t>> Take()
    {
        std::sort(entered.begin(), entered.end());
        std::sort(left.begin(), left.end());
        auto out = std::make_pair(entered, left);
        entered.clear();
        left.clear();
        return out;
    }
    std::vector<int32_t> SelectedIndices() const
    {
        std::vector<int32_t> out;
        for (const auto& r : tree->GetSelectedRows())
            out.push_back(tree->GetRowIndex(r.get()));
        return out;
    }
};

std::vector<int32_t> Range(int32_t first, int32_t last)
{
    std::vector<int32_t> out;
    for (int32_t i = first; i <= last; ++i)
        out.push_back(i);
    return out;
}

// Drops its flag when freed.
class WatchedCheckbox : public UI_Checkbox {
public:
    explicit WatchedCheckbox(bool* alive) : UI_Checkbox("box"), mAlive(alive) { *mAlive = true; }
    ~WatchedCheckbox() override { *mAlive = false; }

private:
    bool* mAlive;
};

} // namespace

// Rows entering the viewport are reported visible once, rows leaving it
// invisible once, as scrolling, resizing and scrolling a row into view move
// the viewport over 100 rows.
TEST(MultiColumnTreeTest, VisibilityFollowsTheViewport)
{
    TreeFixture f(100);
    struct Step {
        const char* name;
        std::function<void(TreeFixture&)> act;
        std::vector<int32_t> entered, left;
    };
    const Step steps[] = {
        {"start", [](TreeFixture&) {}, Range(0, 9), {}},
        {"scroll by 5", [](TreeFixture& t) { UIDriver::ScrollRows(*t.tree, 5); }, Range(10, 14), Range(0, 4)},
        // Clamped to the last ten rows.
        {"scroll by 95", [](TreeFixture& t) { UIDriver::ScrollRows(*t.tree, 95); }, Range(90, 99), Range(5, 14)},
        // Taller: the scroll comes back so that no space is left below.
        {"resize to 15 rows",
         [](TreeFixture& t) {
             t.tree->UI_SetLocalRectF({0, 0, 300, 15 * kRow});
         },
         Range(85, 89),
         {}},
        {"row 60 into view", [](TreeFixture& t) { t.tree->ScrollRowIntoView(t.tree->GetRow(60).get()); }, Range(60, 74),
         Range(85, 99)},
        {"shorter",
         [](TreeFixture& t) {
             t.tree->UI_SetLocalRectF({0, 0, 300, 10 * kRow});
         },
         {},
         Range(70, 74)},
        {"scroll back up", [](TreeFixture& t) { UIDriver::ScrollRows(*t.tree, -100); }, Range(0, 9), Range(60, 69)},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.act(f);
        auto [entered, left] = f.Take();
        EXPECT_EQ(entered, s.entered);
        EXPECT_EQ(left, s.left);
    }
    // Rows partly shown count as visible.
    f.tree->SetScrollPosition(kRow / 2);
    auto [entered, left] = f.Take();
    EXPECT_EQ(entered, std::vector<int32_t>{10});
    EXPECT_TRUE(left.empty());
}

// A cell's control lives while its row is visible and goes when it leaves;
// the user reaches it through the window meanwhile.
TEST(MultiColumnTreeTest, CellControlsLiveUntilTheRowLeaves)
{
    bool alive = false;
    TreeFixture f(30, 10, false);
    f.tree->SetRowVisibilityChangedCallback([&](const UI_MultiColumnTreeRowPtr& row) {
        if (row->IsVisible() && f.tree->GetRowIndex(row.get()) == 3) {
            auto* box = new WatchedCheckbox(&alive);
            box->UI_SetLocalRectF({4, 4, 14, 14});
            row->GetCellView(0)->ChildPushBack(UI_NodeRef(box));
        }
    });
    // Rows were added before the callback: scroll them out and back.
    UIDriver::ScrollRows(*f.tree, 20);
    UIDriver::ScrollRows(*f.tree, -20);
    ASSERT_TRUE(alive);
    auto row3 = f.tree->GetRow(3);
    auto* cell = row3->GetCellView(0);
    ASSERT_EQ(cell->UI_GetChildCount(), 1u);
    // Thirty rows overflow ten: the columns share the width left of the scroll bar.
    EXPECT_EQ(cell->UI_GetLocalRectF(), (qelui::ui::Rect{0, 3 * kRow, (300 - kTreeScrollBarSize) / 2, kRow}));

    int changes = 0;
    auto& box = UIDriver::FindAs<UI_Checkbox>(*f.window, "box");
    box.NotifyWhenChanged([&](const ChangedMessage&) { ++changes; });
    UIDriver::ClickAt(box, {7, 7});
    EXPECT_TRUE(box.IsChecked());
    EXPECT_EQ(changes, 1);
    // The click went to the box, not to the row.
    EXPECT_TRUE(f.tree->GetSelectedRows().empty());

    UIDriver::ScrollRows(*f.tree, 3);
    EXPECT_TRUE(alive);
    EXPECT_EQ(row3->GetCellView(0)->UI_GetLocalRectF().top, 0);
    UIDriver::ScrollRows(*f.tree, 1);
    EXPECT_FALSE(alive);
    EXPECT_FALSE(row3->IsVisible());
}

// The cells of shown rows follow the header's column widths as they
// change (a view spreading its columns over a new width), minimums included.
TEST(MultiColumnTreeTest, CellsFollowTheColumnWidths)
{
    TreeFixture f(3, 10, false);
    zereviz::utility::RefPtr<UI_MultiColumnTreeHeaderRow> header(new UI_MultiColumnTreeHeaderRow());
    header->AppendColumn(u"A", 100);
    header->AppendColumn(u"B", 100);
    f.tree->SetHeaderRow(header);
    auto row = f.tree->GetRow(1);
    qelui::ui::UI_Node* first = row->GetCellView(0);
    qelui::ui::UI_Node* second = row->GetCellView(1);
    header->SetColumnWidth(0, 180);
    EXPECT_EQ(first->UI_GetLocalRectF(), row->GetCellRect(0));
    EXPECT_EQ(second->UI_GetLocalRectF(), row->GetCellRect(1));
    EXPECT_EQ(second->UI_GetLocalRectF().left, 180);
    header->SetColumnMinWidth(0, 200);
    EXPECT_EQ(second->UI_GetLocalRectF().left, 200);
    header->SetColumnWidth(1, 40);
    EXPECT_EQ(second->UI_GetLocalRectF().width, 40);
    // A header that left the tree no longer moves its cells.
    f.tree->SetHeaderRow({});
    const float alone = second->UI_GetLocalRectF().left;
    header->SetColumnWidth(0, 90);
    EXPECT_EQ(second->UI_GetLocalRectF().left, alone);
}

// Rows that overflow the area get a scroll bar right of them, which the
// cells stay clear of; its thumb follows a drag, a press beside it pages,
// and the bar goes when the rows fit again.
TEST(MultiColumnTreeTest, OverflowingRowsGetAScrollBarThatScrolls)
{
    TreeFixture f(5, 10, false);
    EXPECT_EQ(f.tree->GetScrollBarRect(), qelui::ui::Rect{});
    EXPECT_EQ(f.tree->GetViewportRect().width, 300);
    f.tree->AppendEmptyRows(95);
    const qelui::ui::Rect bar = f.tree->GetScrollBarRect();
    EXPECT_EQ(bar, (qelui::ui::Rect{300 - kTreeScrollBarSize, 0, kTreeScrollBarSize, 10 * kRow}));
    EXPECT_EQ(f.tree->GetViewportRect().width, 300 - kTreeScrollBarSize);
    EXPECT_LE(f.tree->GetRow(0)->GetCellRect(1).left + f.tree->GetRow(0)->GetCellRect(1).width, bar.left);
    // The thumb: ten rows of a hundred, at the top.
    const qelui::ui::Rect thumb = f.tree->GetScrollThumbRect();
    EXPECT_FLOAT_EQ(thumb.top, 0);
    EXPECT_FLOAT_EQ(thumb.height, 21);
    const float x = bar.left + bar.width / 2;
    // Dragged halfway down the trough's free length: half the scroll.
    UIDriver::SendMouse(*f.window, qelui::ui::MouseEvent(qelui::ui::MouseAction::Press, {x, 5}));
    const float free = bar.height - thumb.height;
    UIDriver::SendMouse(*f.window, qelui::ui::MouseEvent(qelui::ui::MouseAction::Drag, {x, 5 + free / 2}));
    EXPECT_FLOAT_EQ(f.tree->GetScrollPosition(), 90 * kRow / 2);
    UIDriver::SendMouse(*f.window, qelui::ui::MouseEvent(qelui::ui::MouseAction::Release, {x, 5 + free / 2}));
    EXPECT_TRUE(f.tree->GetSelectedRows().empty()) << "a press on the bar selects no row";
    EXPECT_FLOAT_EQ(f.tree->GetScrollThumbRect().top, free / 2);
    // A press below the thumb moves a page down, above it a page up.
    UIDriver::ClickAt(*f.tree, {x, bar.height - 2});
    EXPECT_FLOAT_EQ(f.tree->GetScrollPosition(), 90 * kRow / 2 + 10 * kRow);
    UIDriver::ClickAt(*f.tree, {x, 2});
    UIDriver::ClickAt(*f.tree, {x, 2});
    EXPECT_FLOAT_EQ(f.tree->GetScrollPosition(), 90 * kRow / 2 - 10 * kRow);
    // Fewer rows than the area holds: no bar, full width.
    while (f.tree->CountRows() > 10)
        f.tree->RemoveRow(f.tree->GetRow(0).get());
    EXPECT_EQ(f.tree->GetScrollBarRect(), qelui::ui::Rect{});
    EXPECT_EQ(f.tree->GetViewportRect().width, 300);
}

// A drag from a column's right edge in the header sets its width (never
// below its minimum) and moves the cells after it; a press elsewhere in the
// header resizes nothing.
TEST(MultiColumnTreeTest, AColumnsEdgeDraggedInTheHeaderSetsItsWidth)
{
    TreeFixture f(3, 10, false);
    zereviz::utility::RefPtr<UI_MultiColumnTreeHeaderRow> header(new UI_MultiColumnTreeHeaderRow());
    header->AppendColumn(u"A", 100);
    header->AppendColumn(u"B", 100);
    header->SetColumnMinWidth(0, 40);
    f.tree->SetHeaderRow(header);
    auto row = f.tree->GetRow(0);
    qelui::ui::UI_Node* second = row->GetCellView(1);
    using qelui::ui::MouseAction;
    using qelui::ui::MouseEvent;
    struct Step {
        const char* name;
        float from, to;
        float width;
    };
    const Step steps[] = {
        {"wider by 60", 101, 161, 160},
        {"narrower by 30", 158, 128, 130},
        {"below the minimum", 130, 0, 40},
        {"from the middle of the title", 20, 80, 40},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        UIDriver::SendMouse(*f.window, MouseEvent(MouseAction::Press, {s.from, 10}));
        UIDriver::SendMouse(*f.window, MouseEvent(MouseAction::Drag, {s.to, 10}));
        UIDriver::SendMouse(*f.window, MouseEvent(MouseAction::Release, {s.to, 10}));
        EXPECT_EQ(header->GetColumnWidth(0), s.width);
        EXPECT_EQ(second->UI_GetLocalRectF().left, s.width);
    }
}

// Columns keep their identifiers across inserts and removals; positions move.
TEST(MultiColumnTreeTest, ColumnIdentifiersSurviveInsertAndRemove)
{
    zereviz::utility::RefPtr<UI_MultiColumnTreeHeaderRow> header(new UI_MultiColumnTreeHeaderRow());
    EXPECT_EQ(header->AppendColumn(u"a", 100), 0);
    EXPECT_EQ(header->AppendColumn(u"b", 50), 1);
    EXPECT_EQ(header->AppendColumn(u"c", 25), 2);
    EXPECT_EQ(header->InsertColumn(1, -1, u"new", 10), 3);
    EXPECT_EQ(header->InsertColumn(0, 7, u"kept", 10), 7);
    EXPECT_EQ(header->InsertColumn(0, 1, u"taken", 10), -1);

    struct Case {
        int32_t identifier, index;
    };
    for (const Case c : {Case{7, 0}, Case{0, 1}, Case{3, 2}, Case{1, 3}, Case{2, 4}, Case{9, -1}})
        EXPECT_EQ(header->GetIndexOfColumn(c.identifier), c.index) << c.identifier;
    EXPECT_EQ(header->GetColumnTitle(2), u"new");

    ASSERT_TRUE(header->RemoveColumn(1));
    EXPECT_FALSE(header->RemoveColumn(4));
    for (const Case c : {Case{7, 0}, Case{3, 1}, Case{1, 2}, Case{2, 3}, Case{0, -1}})
        EXPECT_EQ(header->GetIndexOfColumn(c.identifier), c.index) << c.identifier;
    EXPECT_EQ(header->GetColumnAt(3), 2);
    EXPECT_EQ(header->GetColumnAt(4), -1);
    // A new column never reuses a removed identifier.
    EXPECT_EQ(header->AppendColumn(u"d", 5), 8);

    header->SetColumnMinWidth(0, 30);
    header->SetColumnWidth(0, 12);
    EXPECT_EQ(header->GetColumnWidth(0), 30);

    // Cells follow the header's widths, below its height.
    TreeFixture f(3, 10, false);
    f.tree->SetHeaderRow(header);
    EXPECT_EQ(f.tree->GetRow(1)->GetCellRect(2), (qelui::ui::Rect{30 + 10, kTreeHeaderHeight + kRow, 50, kRow}));
}

// The user's clicks, with shift and the shortcut modifier, in single and
// multiple selection; a row that is not selectable is never selected.
TEST(MultiColumnTreeTest, UserSelectionReportsEveryChange)
{
    using qelui::ui::kShiftModifier;
    using qelui::ui::kShortcutModifier;
    struct Click {
        size_t row;
        uint32_t modifiers;
    };
    struct Case {
        const char* name;
        bool multiple;
        int32_t unselectable;
        std::vector<Click> clicks;
        std::vector<std::vector<int32_t>> reported;
    };
    const Case cases[] = {
        {"single", false, -1, {{2, 0}, {5, kShiftModifier}, {7, kShortcutModifier}, {7, 0}}, {{2}, {5}, {7}}},
        {"multiple",
         true,
         -1,
         {{2, 0}, {5, kShiftModifier}, {3, kShortcutModifier}, {8, kShortcutModifier}, {0, kShiftModifier}},
         // The shift range runs from the last row clicked.
         {{2}, {2, 3, 4, 5}, {2, 4, 5}, {2, 4, 5, 8}, {0, 1, 2, 3, 4, 5, 6, 7, 8}}},
        {"row 4 not selectable",
         true,
         4,
         {{2, 0}, {6, kShiftModifier}, {4, 0}, {4, kShortcutModifier}},
         {{2}, {2, 3, 5, 6}}},
        {"single, row 4 not selectable", false, 4, {{4, 0}, {1, 0}, {4, 0}}, {{1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TreeFixture f(10, 12, false);
        f.tree->SetMultipleSelection(c.multiple);
        if (c.unselectable >= 0)
            f.tree->GetRow(static_cast<size_t>(c.unselectable))->SetSelectable(false);
        std::vector<std::vector<int32_t>> reported;
        f.tree->SetRowsSelectionChangedCallback([&](const UI_MultiColumnTreeRowList& rows) {
            std::vector<int32_t> indices;
            for (const auto& r : rows)
                indices.push_back(f.tree->GetRowIndex(r.get()));
            reported.push_back(indices);
            EXPECT_EQ(indices, f.SelectedIndices());
        });
        for (const auto& click : c.clicks)
            UIDriver::ClickRow(*f.tree, click.row, click.modifiers);
        EXPECT_EQ(reported, c.reported);
        if (c.unselectable >= 0) {
            EXPECT_FALSE(f.tree->GetRow(static_cast<size_t>(c.unselectable))->IsSelected());
        }
    }
}

// The program's selection notifies only when asked; removing a selected row
// always notifies; rows that are not user-selectable ignore clicks.
TEST(MultiColumnTreeTest, ProgramSelectionNotifiesOnRequest)
{
    TreeFixture f(5, 10, false);
    std::vector<size_t> sizes;
    f.tree->SetRowsSelectionChangedCallback(
        [&](const UI_MultiColumnTreeRowList& rows) { sizes.push_back(rows.size()); });

    f.tree->SelectRow(f.tree->GetRow(1).get(), true, false, false);
    EXPECT_TRUE(sizes.empty());
    EXPECT_EQ(f.SelectedIndices(), std::vector<int32_t>{1});
    f.tree->SelectRow(f.tree->GetRow(2).get(), true, false, true);
    EXPECT_EQ(sizes, std::vector<size_t>{1});
    EXPECT_EQ(f.SelectedIndices(), std::vector<int32_t>{2});

    // Removing a row that is not selected says nothing; a selected one does.
    f.tree->RemoveRow(f.tree->GetRow(0).get());
    EXPECT_EQ(sizes, std::vector<size_t>{1});
    f.tree->RemoveRow(f.tree->GetRow(1).get());
    EXPECT_EQ(sizes, (std::vector<size_t>{1, 0}));

    f.tree->SelectRow(f.tree->GetRow(0).get(), true);
    f.tree->RemoveAllRows();
    EXPECT_EQ(sizes, (std::vector<size_t>{1, 0, 0}));
    EXPECT_EQ(f.tree->CountRows(), 0u);
    f.tree->RemoveAllRows();
    EXPECT_EQ(sizes.size(), 3u);

    f.tree->AppendEmptyRows(3);
    f.tree->SetUserSelectable(false);
    UIDriver::ClickRow(*f.tree, 1);
    EXPECT_TRUE(f.tree->GetSelectedRows().empty());
    EXPECT_EQ(sizes.size(), 3u);
}

TEST(MultiColumnTreeTest, ClickOnEmptySpaceDeselectsWhenSetSo)
{
    for (bool deselects : {true, false}) {
        SCOPED_TRACE(deselects);
        TreeFixture f(3, 10, false);
        f.tree->SetClickOnEmptyDeselects(deselects);
        int calls = 0;
        f.tree->SetRowsSelectionChangedCallback([&](const UI_MultiColumnTreeRowList&) { ++calls; });
        UIDriver::ClickRow(*f.tree, 1);
        UIDriver::ClickEmptySpace(*f.tree);
        EXPECT_EQ(calls, deselects ? 2 : 1);
        EXPECT_EQ(f.tree->GetSelectedRows().size(), deselects ? 0u : 1u);
    }
}

// Up and Down move the selection; Home and End select the first and last
// row only when keys other than the arrows may select. Each move notifies.
TEST(MultiColumnTreeTest, KeysMoveTheSelection)
{
    using qelui::ui::KeyboardCode;
    for (bool nonArrow : {true, false}) {
        SCOPED_TRACE(nonArrow);
        TreeFixture f(30, 10, false);
        f.tree->SetNonArrowKeysSelect(nonArrow);
        std::vector<int32_t> reported;
        f.tree->SetRowsSelectionChangedCallback([&](const UI_MultiColumnTreeRowList& rows) {
            reported.push_back(rows.empty() ? -1 : f.tree->GetRowIndex(rows.front().get()));
        });
        UIDriver::ClickRow(*f.tree, 3);
        UIDriver::PressKey(*f.window, KeyboardCode::Down);
        UIDriver::PressKey(*f.window, KeyboardCode::End);
        UIDriver::PressKey(*f.window, KeyboardCode::Up);
        UIDriver::PressKey(*f.window, KeyboardCode::Home);
        EXPECT_EQ(reported, nonArrow ? (std::vector<int32_t>{3, 4, 29, 28, 0}) : (std::vector<int32_t>{3, 4, 3}));
        // The row the keys reached is scrolled into view.
        EXPECT_TRUE(f.tree->GetRow(static_cast<size_t>(reported.back()))->IsVisible());
    }
}

// Child rows sit under their parent in display order; InsertRow places a row
// after a sibling; a row is in one tree only.
TEST(MultiColumnTreeTest, InsertPlacesRowsAndChildren)
{
    TreeFixture f(3, 10, false);
    UI_MultiColumnTreeRowPtr child(new UI_MultiColumnTreeRow());
    ASSERT_TRUE(f.tree->InsertRow(child, f.tree->GetRow(0).get(), nullptr));
    UI_MultiColumnTreeRowPtr top(new UI_MultiColumnTreeRow());
    ASSERT_TRUE(f.tree->InsertRow(top, nullptr, f.tree->GetRow(1).get(), true, false));
    EXPECT_FALSE(f.tree->InsertRow(top, nullptr, nullptr));
    EXPECT_EQ(f.tree->GetRowIndex(child.get()), 1);
    EXPECT_EQ(f.tree->GetRowIndex(top.get()), 3);
    EXPECT_EQ(f.tree->CountRows(), 4u);
    EXPECT_EQ(f.tree->CountRows(true), 5u);
    EXPECT_TRUE(top->IsSelected());
    EXPECT_TRUE(child->IsVisible());
    // Removing the parent takes its children out of the tree.
    f.tree->RemoveRow(f.tree->GetRow(0).get());
    EXPECT_EQ(child->GetTree(), nullptr);
    EXPECT_EQ(f.tree->GetRowIndex(top.get()), 1);

    f.tree->SetChildRowsAllowed(false);
    EXPECT_FALSE(f.tree->InsertRow(UI_MultiColumnTreeRowPtr(new UI_MultiColumnTreeRow()), top.get(), nullptr));
}

// Every row's position, count and shown cell follow each insertion and
// removal, children included; a row that left answers -1, also once it is
// in another tree (the positions come from an order kept between changes).
TEST(MultiColumnTreeTest, PositionsFollowEveryChange)
{
    TreeFixture f(6, 4, false);
    TreeFixture other(2, 4, false);
    // The rows in display order, walked from the top-level rows.
    auto walked = [](UI_MultiColumnTree& tree) {
        std::vector<UI_MultiColumnTreeRow*> out;
        std::function<void(UI_MultiColumnTreeRow*)> walk = [&](UI_MultiColumnTreeRow* r) {
            out.push_back(r);
            for (size_t c = 0; c < r->CountChildRows(); ++c)
                walk(r->GetChildRow(c));
        };
        for (size_t i = 0; i < tree.CountRows(); ++i)
            walk(tree.GetRow(i).get());
        return out;
    };
    UI_MultiColumnTreeRowPtr child(new UI_MultiColumnTreeRow());
    UI_MultiColumnTreeRowPtr grandchild(new UI_MultiColumnTreeRow());
    UI_MultiColumnTreeRowPtr moved;
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"first row inserted in front",
         [&] { f.tree->InsertRow(UI_MultiColumnTreeRowPtr(new UI_MultiColumnTreeRow()), nullptr, nullptr); }},
        {"a child under row 2", [&] { f.tree->InsertRow(child, f.tree->GetRow(2).get(), nullptr); }},
        {"its own child", [&] { f.tree->InsertRow(grandchild, child.get(), nullptr); }},
        {"a row after the parent",
         [&] {
             f.tree->InsertRow(UI_MultiColumnTreeRowPtr(new UI_MultiColumnTreeRow()), nullptr, f.tree->GetRow(2).get());
         }},
        {"row 0 removed", [&] { f.tree->RemoveRow(f.tree->GetRow(0).get()); }},
        {"the parent removed with its children", [&] { f.tree->RemoveRow(f.tree->GetRow(1).get()); }},
        {"the last row moved to another tree",
         [&] {
             moved = f.tree->GetRow(f.tree->CountRows() - 1);
             f.tree->RemoveRow(moved.get());
             other.tree->InsertRow(moved, nullptr, nullptr);
         }},
        {"all removed", [&] { f.tree->RemoveAllRows(); }},
        {"rows again", [&] { f.tree->AppendEmptyRows(3); }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        for (UI_MultiColumnTree* tree : {f.tree.get(), other.tree.get()}) {
            const auto rows = walked(*tree);
            EXPECT_EQ(tree->CountRows(true), rows.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                EXPECT_EQ(tree->GetRowIndex(rows[i]), int32_t(i));
                if (rows[i]->IsVisible()) {
                    EXPECT_EQ(rows[i]->GetCellRect(1).top, float(i) * kRow - tree->GetScrollPosition());
                }
            }
        }
    }
    EXPECT_EQ(f.tree->GetRowIndex(child.get()), -1);
    EXPECT_EQ(f.tree->GetRowIndex(grandchild.get()), -1);
    EXPECT_EQ(f.tree->GetRowIndex(moved.get()), -1);
    EXPECT_EQ(other.tree->GetRowIndex(moved.get()), 0);
}

// A row's context menu gets the row (selected first) and the global point.
TEST(MultiColumnTreeTest, ContextMenuReportsTheRow)
{
    TreeFixture f(5, 10, false);
    f.tree->UI_SetLocalRectF({20, 30, 300, 10 * kRow});
    UI_MultiColumnTreeRow* got = nullptr;
    qelui::ui::Point at;
    f.tree->SetRowContextMenuCallback([&](const UI_MultiColumnTreeRowPtr& row, qelui::ui::Point p) {
        got = row.get();
        at = p;
    });
    UIDriver::OpenRowContextMenu(*f.tree, 2);
    EXPECT_EQ(got, f.tree->GetRow(2).get());
    EXPECT_TRUE(got->IsSelected());
    EXPECT_EQ(at.y, 30 + 2 * kRow + kRow / 2);
}

// Two selected rows dragged inside the process reach a tree's drop support
// with the sender's text; files from outside arrive as the files type; a
// leave without a drop hides the feedback.
TEST(MultiColumnTreeTest, DragAndDropReachesTheDropSupport)
{
    namespace dt = qelui::datatransfer;
    const int32_t rowsType = dt::RegisterCustomDataType("test rows");
    EXPECT_EQ(dt::RegisterCustomDataType("test rows"), rowsType);
    EXPECT_GE(rowsType, dt::kFirstCustomType);

    TreeFixture f(6, 10, false);
    f.tree->SetMultipleSelection(true);
    UIDriver::ClickRow(*f.tree, 1);
    UIDriver::ClickRow(*f.tree, 3, qelui::ui::kShortcutModifier);

    uint32_t dropEffect = 99;
    UI_MultiColumnTreeRowList dragged;
    f.tree->SetRowsDraggedCallback([&](const UI_MultiColumnTreeRowList& rows, const MouseEvent& e) {
        dragged = rows;
        dt::OS_SendData send(e);
        std::u16string text;
        for (const auto& r : rows)
            text += std::u16string(u"row ") + static_cast<char16_t>(u'0' + f.tree->GetRowIndex(r.get())) + u";";
        send.PutAsString(rowsType, text);
        dropEffect = send.DoDragAndDrop(dt::kDropEffectCopy | dt::kDropEffectMove);
    });
    struct Seen {
        int32_t action;
        float y;
        std::u16string text;
        bool internal;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    f.tree->SetDropSupportCallback([&](int32_t action, qelui::ui::Point p, const dt::OS_ReceiveData& data, uint32_t) {
        seen.push_back({action, p.y, data.HasType(dt::kFilesType) ? data.GetFiles().back() : data.GetString(rowsType),
                        data.IsInternal()});
        if (action == dt::kDropOver)
            f.tree->ShowDragFeedback(f.tree->GetRowAt(p), true);
        return dt::kDropEffectMove;
    });

    UIDriver::QueueDragSession({f.tree.get(), {{5, 10}, {5, 50}, {5, 90}}, true});
    UIDriver::DragRows(*f.tree, 3);
    ASSERT_EQ(dragged.size(), 2u);
    // The press on a selected row kept the selection for the drag.
    EXPECT_EQ(f.SelectedIndices(), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(dropEffect, dt::kDropEffectMove);
    const std::u16string rows = u"row 1;row 3;";
    EXPECT_EQ(seen, (std::vector<Seen>{{dt::kDropEnter, 10, rows, true},
                                       {dt::kDropOver, 10, rows, true},
                                       {dt::kDropOver, 50, rows, true},
                                       {dt::kDropOver, 90, rows, true},
                                       {dt::kDrop, 90, rows, true}}));
    EXPECT_FALSE(f.tree->IsDragFeedbackShown());

    seen.clear();
    EXPECT_EQ(UIDriver::DragFilesIn(*f.tree, {u"/in/a.mov", u"/in/b.wav"}, {{5, 30}}, true,
                                    dt::kDropEffectCopy | dt::kDropEffectMove),
              dt::kDropEffectMove);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.back(), (Seen{dt::kDrop, 30, u"/in/b.wav", false}));

    // Cancelled: a leave, no drop, the feedback hidden.
    seen.clear();
    EXPECT_EQ(UIDriver::DragFilesIn(*f.tree, {u"/in/a.mov"}, {{5, 30}, {5, 70}}, false), dt::kDropEffectNone);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.back().action, dt::kDropLeave);
    EXPECT_FALSE(f.tree->IsDragFeedbackShown());

    // A drop whose effect is not allowed is refused.
    seen.clear();
    EXPECT_EQ(UIDriver::DragFilesIn(*f.tree, {u"/in/a.mov"}, {{5, 30}}, true, dt::kDropEffectCopy),
              dt::kDropEffectNone);
    EXPECT_EQ(seen.back().action, dt::kDropLeave);

    // A plain click on a selected row without a drag selects it alone.
    UIDriver::ClickRow(*f.tree, 3);
    EXPECT_EQ(f.SelectedIndices(), std::vector<int32_t>{3});
}
