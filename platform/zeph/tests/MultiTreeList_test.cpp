// The multi-tree list as the audience dialogs use it: built from an
// archive, rows appended with their column texts, selection, the
// controller's calls, column-state messages and the rectangles an editor or
// a check box is placed by.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qelcore/Error.h"
#include "qelui/controls/Controls.h"
#include "qelui/ui/Layout.h"
#include "qelui/ui/Window.h"
#include "zeph/UIMultiTreeList.h"
#include "zeph/testing/ZephDriver.h"

using namespace zeph;
using qelui::testing::UIDriver;
using qelui::ui::NodeRef;
using qelui::ui::OS_Window;
using qelui::ui::Point;
using qelui::ui::Rect;
using zeph::testing::ZephDriver;

namespace {

const char* kArchive = R"(<?xml version="1.0" encoding="UTF-8"?>
<layout kind="UINodeArchive" version="1">
  <UI_TransformSubView id="Root" frame="0 0 600 333">
    <UIMultiTreeList id="AudienceListView" frame="15 15 570 270" showHeader="true" headerHeight="20"
                     fullRowSelect="true" showIcons="false"/>
    <UI_TextButton id="OK" frame="495 296 90 22" text="OK"/>
  </UI_TransformSubView>
</layout>)";

// A row with a name and a bit-rate text, as the audience dialog's.
class AudienceRow : public UIMultiTreeListNode {
public:
    AudienceRow(UIMultiTreeListView* view, uint32_t id, std::u16string name, std::u16string rate)
        : UIMultiTreeListNode(view, id, false, nullptr), mName(std::move(name)), mRate(std::move(rate))
    {
    }
    void GetColumnText(int32_t column, zereviz::UTF16String& text) const override
    {
        if (column == 0)
            text = mName;
        else if (column == 1)
            text = mRate;
    }

private:
    std::u16string mName, mRate;
};

struct Call {
    std::string what;
    UIMultiTreeListView* view = nullptr;
    std::vector<uint32_t> ids = {}; // selected rows, or the row concerned
    uint32_t modifiers = 0;
    Point point = {};
};

// Records every call with its arguments; handles F2.
class RecordingController : public UIMultiTreeListController {
public:
    void OnItemClicked(UIMultiTreeListView* view, UIMultiTreeListNode* node) override
    {
        calls.push_back({"click", view, {node->GetNodeID()}});
    }
    void OnSelectionChanged(UIMultiTreeListView* view, const UIMultiTreeListEntries& selected) override
    {
        Call c{"selection", view};
        for (const auto& e : selected)
            c.ids.push_back(e->GetNodeID());
        calls.push_back(c);
    }
    bool OnDoubleClick(uint32_t modifiers, Point point, UIMultiTreeListNode* node) override
    {
        calls.push_back({"double", nullptr, node ? std::vector<uint32_t>{node->GetNodeID()} : std::vector<uint32_t>{},
                         modifiers, point});
        return node != nullptr;
    }
    bool OnKeyEvent(const qelui::ui::KeyboardEvent& event) override
    {
        calls.push_back({"key", nullptr, {static_cast<uint32_t>(event.code)}, event.modifiers});
        return event.code == qelui::ui::KeyboardCode::F2;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const auto& c : calls)
            out.push_back(c.what);
        return out;
    }
    std::vector<Call> calls;
};

class ColumnListener : public messaging::Listener<hierarchyview::ColumnStateChangeMessage> {
public:
    void ListenToMessage(const hierarchyview::ColumnStateChangeMessage& m) override { heard.push_back(m); }
    std::vector<hierarchyview::ColumnStateChangeMessage> heard;
};

class MultiTreeList : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIDriver::Reset();
        qelui::ui::UI_NodeBuilder builder({}, CreateLayoutNode);
        mRoot = builder.BuildArchive(kArchive);
        mWindow = NodeRef<OS_Window>(new OS_Window("dialog"));
        mWindow->UI_SetLocalRectF({0, 0, 600, 333});
        mWindow->ChildPushBack(mRoot);
        mWindow->Open();
        mList = mRoot->UI_FindNodeAs<UIMultiTreeList>("AudienceListView");
        ASSERT_NE(mList, nullptr);
        mView = mList->GetView();
        mView->AddColumn(0, 570 * 0.6f, u"Target Audience", {}, 150);
        mView->AddColumn(1, 570 * 0.4f, u"Media Bit Rate", {}, 150);
    }
    void TearDown() override
    {
        if (mWindow)
            mWindow->CloseWindow();
    }
    AudienceRow* Add(uint32_t id, std::u16string name, std::u16string rate = u"")
    {
        zereviz::utility::RefPtr<AudienceRow> row(new AudienceRow(mView, id, std::move(name), std::move(rate)));
        EXPECT_TRUE(mView->InsertItem(UIMultiTreeListNodePtr(row.get())));
        return row.get();
    }
    std::vector<uint32_t> SelectedIds() const
    {
        std::vector<uint32_t> ids;
        for (const auto& e : mView->GetSelectedEntries())
            ids.push_back(e->GetNodeID());
        return ids;
    }

    qelui::ui::UI_NodeRef mRoot;
    NodeRef<OS_Window> mWindow;
    UIMultiTreeList* mList = nullptr;
    UIMultiTreeListView* mView = nullptr;
};

} // namespace

// The archive's settings reach the list; its scroll view is its first
// child, below the header, and holds the view in its content.
TEST_F(MultiTreeList, BuiltFromTheArchive)
{
    EXPECT_EQ(mList->UI_GetLocalRectF(), (Rect{15, 15, 570, 270}));
    EXPECT_TRUE(mList->GetShowHeader());
    EXPECT_EQ(mList->GetHeaderHeight(), 20);
    EXPECT_TRUE(mList->GetFullRowSelection());
    EXPECT_FALSE(mList->GetShowIcons());
    ASSERT_EQ(mList->UI_GetChild(0), mList->GetScrollView());
    EXPECT_EQ(mList->GetScrollView()->UI_GetLocalRectF(), (Rect{0, 20, 570, 250}));
    EXPECT_EQ(mView->UI_GetParentNode(), mList->GetContentView());
    EXPECT_EQ(mView->GetList(), mList);
    EXPECT_EQ(mList->GetTreeControl(), mView);
    EXPECT_EQ(mView->CountListColumns(), 2u);
    EXPECT_EQ(mView->GetColumnWidth(0), 342);
    EXPECT_EQ(mView->GetColumnWidth(1), 228);
    // The narrowest a column gets is its further size value.
    mView->SetColumnWidth(1, 20);
    EXPECT_EQ(mView->GetColumnWidth(1), 150);
}

// A node of another class under the list's name raises the toolkit's
// conversion error; bad archive settings are refused.
TEST_F(MultiTreeList, WrongClassRaisesTheConversionError)
{
    try {
        mRoot->UI_FindNodeAs<UIMultiTreeList>("OK");
        FAIL() << "no error raised";
    } catch (const zereviz::config::Exception& e) {
        EXPECT_NE(e.Key().find("InvalidTypeConversion"), std::string::npos) << e.Key();
    }
    qelui::ui::UI_NodeBuilder builder({}, CreateLayoutNode);
    for (const char* bad : {R"(showHeader="maybe")", R"(headerHeight="-3")", R"(headerHeight="20px")"}) {
        SCOPED_TRACE(bad);
        const std::string text =
            std::string(R"(<layout kind="UINodeArchive" version="1"><UIMultiTreeList id="l" )") + bad + "/></layout>";
        EXPECT_THROW(builder.BuildArchive(text), qelui::ui::LayoutError);
    }
}

// Rows are appended at the end in order, with their column texts; the
// root entry holds them; removal keeps the others in order.
TEST_F(MultiTreeList, RowsAppendedInOrderWithTheirTexts)
{
    Add(7, u"Dial-up", u"28 Kbps");
    Add(3, u"Broadband", u"400 Kbps");
    Add(9, u"LAN", u"2000 Kbps");
    UIMultiTreeListNode* root = mView->GetRootEntry();
    ASSERT_EQ(root->CountChildEntries(), 3u);
    const std::vector<std::pair<uint32_t, std::u16string>> expected = {{7, u"Dial-up"}, {3, u"Broadband"}, {9, u"LAN"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        UIMultiTreeListNode* row = root->GetChildEntry(i);
        EXPECT_EQ(row->GetNodeID(), expected[i].first);
        EXPECT_EQ(mView->GetItemText(*row, 0), expected[i].second);
        EXPECT_EQ(row->GetIndexInParent(), static_cast<int32_t>(i));
        EXPECT_EQ(row->GetParentEntry(), root);
    }
    EXPECT_EQ(mView->GetItemText(*root->GetChildEntry(1), 1), u"400 Kbps");
    EXPECT_EQ(mView->GetItemText(*root->GetChildEntry(1), 2), u""); // no such column

    EXPECT_TRUE(mView->RemoveItem(root->GetChildEntry(1)));
    ASSERT_EQ(root->CountChildEntries(), 2u);
    EXPECT_EQ(root->GetChildEntry(1)->GetNodeID(), 9u);
    // A row of another view, or one already in the list, is refused.
    UIMultiTreeListView other;
    zereviz::utility::RefPtr<AudienceRow> stranger(new AudienceRow(&other, 1, u"x", u""));
    EXPECT_FALSE(mView->InsertItem(UIMultiTreeListNodePtr(stranger.get())));
    EXPECT_FALSE(mView->InsertItem(UIMultiTreeListNodePtr(root->GetChildEntry(0))));
    mView->RemoveItems();
    EXPECT_EQ(root->CountChildEntries(), 0u);
}

// Single selection: SelectEntry replaces (extend or not), SelectNext moves
// to the next row and stays at the last; removing the selected last row
// leaves nothing selected.
TEST_F(MultiTreeList, SingleSelectionWithSelectEntryAndSelectNext)
{
    mView->SetIsSingleSelect(true);
    AudienceRow* a = Add(1, u"A");
    AudienceRow* b = Add(2, u"B");
    Add(3, u"C");
    EXPECT_TRUE(SelectedIds().empty());
    mView->SelectNext();
    EXPECT_EQ(SelectedIds(), std::vector<uint32_t>{1});
    mView->SelectEntry(b, true);
    EXPECT_EQ(SelectedIds(), std::vector<uint32_t>{2});
    mView->SelectNext();
    EXPECT_EQ(SelectedIds(), std::vector<uint32_t>{3});
    mView->SelectNext();
    EXPECT_EQ(SelectedIds(), std::vector<uint32_t>{3});
    mView->RemoveItem(mView->GetSelectedEntries().front().get());
    EXPECT_TRUE(SelectedIds().empty());
    // Multiple selection extends.
    mView->SetIsSingleSelect(false);
    mView->SelectEntry(a, false);
    mView->SelectEntry(b, true);
    EXPECT_EQ(SelectedIds(), (std::vector<uint32_t>{1, 2}));
}

// The controller hears the user's clicks, selection changes, double-clicks
// (with modifiers, the point in content coordinates and the row) and keys
// first; the program's selection is not reported. A replaced controller
// hears nothing more.
TEST_F(MultiTreeList, ControllerCallsWithTheirArguments)
{
    RecordingController controller;
    mView->SetController(&controller);
    mView->SetIsSingleSelect(true);
    Add(10, u"A");
    Add(11, u"B");
    mView->SelectEntry(mView->GetRootEntry()->GetChildEntry(0), false);
    EXPECT_TRUE(controller.calls.empty());

    ZephDriver::ClickListRow(*mList, 1);
    ASSERT_EQ(controller.Names(), (std::vector<std::string>{"click", "selection"}));
    EXPECT_EQ(controller.calls[0].view, mView);
    EXPECT_EQ(controller.calls[0].ids, std::vector<uint32_t>{11});
    EXPECT_EQ(controller.calls[1].view, mView);
    EXPECT_EQ(controller.calls[1].ids, std::vector<uint32_t>{11});

    controller.calls.clear();
    ZephDriver::DoubleClickListRow(*mList, 0, qelui::ui::kShiftModifier, 30);
    ASSERT_FALSE(controller.calls.empty());
    const Call& dbl = controller.calls.back();
    EXPECT_EQ(dbl.what, "double");
    EXPECT_EQ(dbl.ids, std::vector<uint32_t>{10});
    EXPECT_EQ(dbl.modifiers, qelui::ui::kShiftModifier);
    EXPECT_FLOAT_EQ(dbl.point.x, 30);
    EXPECT_FLOAT_EQ(dbl.point.y, UIMultiTreeListView::kRowHeight / 2);
    EXPECT_EQ(mView->GetItemAt(dbl.point), mView->GetRootEntry()->GetChildEntry(0));

    // Keys: F2 is the controller's; Down goes on to the list, which moves
    // the selection (a user change).
    controller.calls.clear();
    mView->SetWantsKeyboardFocus(true);
    ASSERT_TRUE(mView->UI_GainKeyboardFocus());
    UIDriver::PressKey(*mWindow, qelui::ui::KeyboardCode::F2);
    UIDriver::PressKey(*mWindow, qelui::ui::KeyboardCode::Down);
    ASSERT_EQ(controller.Names(), (std::vector<std::string>{"key", "key", "selection"}));
    EXPECT_EQ(controller.calls[0].ids, std::vector<uint32_t>{static_cast<uint32_t>(qelui::ui::KeyboardCode::F2)});
    EXPECT_EQ(SelectedIds(), std::vector<uint32_t>{11});

    RecordingController replacement;
    mView->SetController(&replacement);
    controller.calls.clear();
    ZephDriver::ClickListRow(*mList, 0);
    EXPECT_TRUE(controller.calls.empty());
    EXPECT_EQ(replacement.Names(), (std::vector<std::string>{"click", "selection"}));
    mView->SetController(nullptr);
}

// A double-click below the rows reaches the controller with no row.
TEST_F(MultiTreeList, DoubleClickBelowTheRowsNamesNoRow)
{
    RecordingController controller;
    mView->SetController(&controller);
    Add(1, u"A");
    UIDriver::DoubleClickAt(*mView, mView->ContentToLocal({10, 100}));
    ASSERT_FALSE(controller.calls.empty());
    EXPECT_EQ(controller.calls.back().what, "double");
    EXPECT_TRUE(controller.calls.back().ids.empty());
    mView->SetController(nullptr);
}

// Row rectangles: rows 19 apart from the content's top; an editor placed
// from them maps into the list node; scrolling moves the viewed rectangle.
TEST_F(MultiTreeList, RowRectanglesPlaceAnEditor)
{
    for (uint32_t i = 0; i < 20; ++i)
        Add(i, u"row " + std::u16string(1, static_cast<char16_t>(u'a' + i)));
    UIMultiTreeListNode* fifth = mView->GetRootEntry()->GetChildEntry(4);
    const Rect r = mView->GetItemRect(*fifth);
    EXPECT_EQ(r, (Rect{0, 4 * 19.0f, 570, 19}));
    // From left + 17 to the right edge of the viewed content, mapped from
    // the content view into the list node.
    const Rect viewed = mList->GetScrollView()->GetViewedContentRectF();
    const auto toList = mList->GetContentView()->UI_GetSelfToSpecificParentMatrix(mList);
    const Point topLeft = qelui::paintrig::Apply(toList, Point{r.left + 17, r.top});
    EXPECT_FLOAT_EQ(topLeft.x, 17);
    EXPECT_FLOAT_EQ(topLeft.y, 20 + 4 * 19.0f);
    EXPECT_FLOAT_EQ(viewed.left + viewed.width, 570);

    // The last row scrolled into view is under the point the driver clicks.
    UIMultiTreeListNode* last = mView->GetRootEntry()->GetChildEntry(19);
    mList->ScrollEntryIntoView(*last);
    const Rect seen = mList->GetScrollView()->GetViewedContentRectF();
    EXPECT_FLOAT_EQ(seen.top + seen.height, 20 * 19.0f);
    mView->SetIsSingleSelect(true);
    ZephDriver::ClickListRow(*mList, 19);
    ASSERT_EQ(SelectedIds(), std::vector<uint32_t>{19});
}

// Column-state messages reach the view's listeners with their kind; a
// listener that is gone hears nothing; sorting by the default comparison
// that never orders keeps the rows where they are.
TEST_F(MultiTreeList, ColumnStateMessagesReachListeners)
{
    Add(1, u"b");
    Add(2, u"a");
    auto listener = std::make_unique<ColumnListener>();
    mView->AddListener(listener.get());
    mView->SetDefaultCompareFxn([](const UIMultiTreeListNode&, const UIMultiTreeListNode&) { return false; });
    mView->SetSortColumn(0);
    mView->SetSortDirection(0);
    mView->UpdateLayout();
    mView->SetColumnWidth(1, 200);
    mList->UI_SetLocalRectF({15, 15, 500, 270});
    std::vector<std::pair<int32_t, int32_t>> heard;
    for (const auto& m : listener->heard) {
        EXPECT_EQ(m.view, mView);
        heard.push_back({m.kind, m.columnID});
    }
    EXPECT_EQ(heard, (std::vector<std::pair<int32_t, int32_t>>{{3, 0}, {3, 0}, {4, -1}, {4, 1}, {4, -1}}));
    EXPECT_EQ(mView->GetRootEntry()->GetChildEntry(0)->GetNodeID(), 1u);

    // A column's own comparison sorts, both ways, and wins over the default.
    mView->RemoveColumn(1);
    const auto byName = [](const UIMultiTreeListNode& a, const UIMultiTreeListNode& b) {
        zereviz::UTF16String ta, tb;
        a.GetColumnText(0, ta);
        b.GetColumnText(0, tb);
        return ta < tb;
    };
    mView->AddColumn(2, 100, u"Name", byName);
    EXPECT_EQ(listener->heard[listener->heard.size() - 2].kind, hierarchyview::kColumnRemoved);
    EXPECT_EQ(listener->heard.back().kind, hierarchyview::kColumnAdded);
    mView->SelectEntry(mView->GetRootEntry()->GetChildEntry(0), false);
    mView->SetSortColumn(2);
    EXPECT_EQ(mView->GetRootEntry()->GetChildEntry(0)->GetNodeID(), 2u);
    EXPECT_EQ(SelectedIds(), std::vector<uint32_t>{1}); // the selection follows its row
    mView->SetSortDirection(1);
    EXPECT_EQ(mView->GetRootEntry()->GetChildEntry(0)->GetNodeID(), 1u);
    listener.reset();
    mView->SetColumnWidth(2, 120); // nobody listens any more
}

// A row the caller still holds after its view is gone names no view.
TEST(MultiTreeListRows, RowOutlivingItsViewNamesNone)
{
    zereviz::utility::RefPtr<AudienceRow> row;
    {
        NodeRef<UIMultiTreeList> list(new UIMultiTreeList("l"));
        row = zereviz::utility::RefPtr<AudienceRow>(new AudienceRow(list->GetView(), 1, u"A", u""));
        ASSERT_TRUE(list->GetView()->InsertItem(UIMultiTreeListNodePtr(row.get())));
        EXPECT_EQ(row->GetListView(), list->GetView());
    }
    EXPECT_EQ(row->GetListView(), nullptr);
    EXPECT_EQ(row->GetParentEntry(), nullptr);
    EXPECT_EQ(row->GetIndexInParent(), -1);
}
