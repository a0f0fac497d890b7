// The list view: adding, finding and removing rows, layout, the optional
// groups' expansion and the group check box's report.
#include "ParamViewFixture.h"
#include "tunedeck/GroupPropertyItem.h"
#include "tunedeck/ParamListView.h"

namespace tdtest {
namespace {

using T = Kvx::IExporterParam::ParamType;
using Strings = std::vector<std::string>;

// A row whose height and label width the test fixes, and which writes down what the view hands to
// Layout and SetLabelWidth. The recorded fields start at -1, a value none of the expectations use,
// so a row that was never laid out cannot pass for one placed at 0.
class FixedRow : public QVT::PropertyItem {
public:
    FixedRow(uint32_t id, float height, float label = 0) : mHeight(height), label(label) { SetID(id); }
    uint32_t GetKind() override { return 0; }
    float GetLabelWidth() override { return label; }
    void SetLabelWidth(float width) override { column = width; }
    void Layout(uint32_t level, float top, float width) override
    {
        mLevel = level;
        this->top = top;
        this->width = width;
    }
    float GetHeight() override { return mHeight; }
    void Enable() override {}
    void Disable() override {}
    float mHeight, label, top = -1, width = -1, column = -1;
};

class ListView : public ParamViewTest {
protected:
    // Points `view` at the newest view only. A test that calls this again has to take the earlier
    // view out of the window first, because TearDown removes just the one `view` names.
    QVTUI::ParamListView& View(float width = 400, float height = 100)
    {
        view = &mWindow->Add(new QVTUI::ParamListView(mModel), {0, 0, width, height});
        return *view;
    }
    // Hands back the row even when the view refuses it. The outcome goes to `last`: 0 when the row
    // was placed, 1 when no row has the identifier `parent`.
    FixedRow* Add(uint32_t id, float height, float label = 0, uint32_t parent = 0, uint32_t after = QVT::kNoItemID)
    {
        auto* row = new FixedRow(id, height, label);
        row->AddRef();
        last = view->AddItem(parent, row, after);
        return row;
    }
    Strings Order()
    {
        Strings ids;
        // Root rows only. Rows inside a group do not show up here, so group 10 with row 11 in it
        // adds just "10".
        for (QVT::PropertyItem* item : view->GetRootItems())
            ids.push_back(std::to_string(item->GetID()));
        return ids;
    }
    // Makes the row and a group parameter "G" plus the identifier, placed in the video group, but
    // does not put the row in the list: the caller passes it to AddItem. Identifier 10 gives
    // parameter G10, the name seen in the encoder's report.
    QVT::GroupPropertyItem* Group(uint32_t id, bool optional, bool checkBox = false)
    {
        ParamRef param = MakeParam(Spec(T::Type_group).Id(u"G" + QVT::IntToUTF16String(int32_t(id))));
        Edit(param)->SetChildParams(Zq::CreateExporterParamContainer());
        QVT::GroupPropertyItem* group = nullptr;
        QVT::GroupPropertyItem::Create(&group, id, view->GetContentView(), u"Group", {0, 0, 100, 17},
                                       view->GetOwnStation(), optional, checkBox, true, param);
        return group;
    }
    void TearDown() override
    {
        // Must run before the base TearDown, which destroys the window the view sits in. The view
        // is null when the test has already removed it.
        if (view)
            mWindow->window->ChildRemove(view);
        ParamViewTest::TearDown();
    }
    QVTUI::ParamListView* view = nullptr;
    uint32_t last = 0;
};

TEST_F(ListView, RowsOfZeroHeightTakeNoRoom)
{
    View(400, 100);
    FixedRow* a = Add(1, 40);
    FixedRow* b = Add(2, 0);
    FixedRow* c = Add(3, 25);
    view->LayoutItems();
    // The numbers fit a margin of 15 and a gap of 10 after each row that has height: a ends at 15
    // + 40 = 55, so b starts at 65. With no height b adds no gap either, and c starts at 65 too.
    // The width is 400 less 15 on both sides.
    EXPECT_EQ(a->top, 15.0f);
    EXPECT_EQ(b->top, 65.0f);
    EXPECT_EQ(c->top, 65.0f);
    EXPECT_EQ(a->width, 370.0f);
    EXPECT_EQ(view->GetContentRectF().height, 100.0f);
    EXPECT_EQ(view->GetContentRectF().width, 370.0f);
    // Taller than the view: the content follows the rows.
    Add(4, 60);
    view->LayoutItems();
    // 15 + (40 + 10) + (25 + 10) + (60 + 10) = 170; the row of zero height adds nothing.
    EXPECT_EQ(view->GetContentRectF().height, 170.0f);
}

// (viewed width, widest label) → row width and label column.
TEST_F(ListView, WidthAndLabelColumn)
{
    struct Case {
        float viewWidth, label, width, column;
    };
    // The row width is the view's less 30, but not below 0, so 20 gives 0. The label column is the
    // widest label, capped at two fifths of the view's width, not the row's: 20 gives 8, and 200
    // gives 80, which cuts 120 but leaves 50 alone.
    for (const Case c : {Case{20, 50, 0, 8}, Case{200, 120, 170, 80}, Case{200, 50, 170, 50}}) {
        View(c.viewWidth, 100);
        FixedRow* row = Add(1, 10, c.label);
        view->LayoutItems();
        EXPECT_EQ(row->width, c.width) << c.viewWidth;
        EXPECT_EQ(row->column, c.column) << c.viewWidth;
        mWindow->window->ChildRemove(view);
        // Keeps TearDown from removing the last pass's view a second time.
        view = nullptr;
    }
}

TEST_F(ListView, AddItemPlacesByAfterIdentifier)
{
    View();
    Add(1, 10);
    Add(2, 10);
    Add(3, 10, 0, 0, 1);
    EXPECT_EQ(Order(), (Strings{"1", "3", "2"}));
    // An unknown "after" identifier puts the row first, while kNoItemID, the default, puts it
    // last.
    Add(4, 10, 0, 0, 77);
    EXPECT_EQ(Order(), (Strings{"4", "1", "3", "2"}));
    // Under a parent at any depth.
    QVT::GroupPropertyItem* g = Group(10, false);
    view->AddItem(0, g, QVT::kNoItemID);
    Add(11, 10, 0, 10);
    Add(12, 10, 0, 11);
    EXPECT_EQ(last, 0u); // any row found at any depth takes the child
    // The label of 99 is there for the check below: a refused row must not widen the label column,
    // so the maximum stays 0.
    FixedRow* missing = Add(13, 10, 99, 55);
    (void)missing;
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(view->GetMaxLabelWidth(), 0.0f);
    QVT::PropertyItem* found = nullptr;
    EXPECT_EQ(view->FindItem(11, &found), 0u);
    EXPECT_EQ(found->GetID(), 11u);
    found->Release();
    uint32_t previous = 0;
    EXPECT_EQ(view->FindPreviousItem(11, &previous), 0u);
    // Row 11 is inside group 10, and the answer is the root row before that group, not the group
    // itself.
    EXPECT_EQ(previous, 2u);
    EXPECT_EQ(view->FindPreviousItem(1, &previous), 0u);
    EXPECT_EQ(previous, 4u);
    EXPECT_EQ(view->FindPreviousItem(4, &previous), 0u);
    EXPECT_EQ(previous, QVT::kNoItemID);
    EXPECT_EQ(view->FindPreviousItem(99, &previous), 1u);
    EXPECT_EQ(view->RemoveItem(11), 0u);
    EXPECT_EQ(view->RemoveItem(3), 0u);
    EXPECT_EQ(view->RemoveItem(3), 1u);
    EXPECT_EQ(Order(), (Strings{"4", "1", "2", "10"}));
    EXPECT_THROW(view->AddItem(0, nullptr, 0), zereviz::config::Exception);
}

// Parents are found by identifier however the tree got them, and rows that
// left the tree are never parents again.
TEST_F(ListView, ParentsFollowRemovalsDirectInsertsAndClear)
{
    View();
    QVT::GroupPropertyItem* g = Group(10, false);
    view->AddItem(0, g, QVT::kNoItemID);
    Add(11, 10, 0, 10);
    Add(12, 10, 0, 11);
    // Put into the group by the row itself, not through the list.
    auto* direct = new FixedRow(20, 10);
    // The view is not told of this insert, so a lookup that knew only the rows passed to AddItem
    // would miss row 20 and refuse row 21.
    g->InsertChild(direct, QVT::kNoItemID);
    Add(21, 10, 0, 20);
    EXPECT_EQ(last, 0u);
    ASSERT_EQ(direct->GetChildren().size(), 1u);
    EXPECT_EQ(direct->GetChildren()[0]->GetID(), 21u);
    // Row 11 goes with its child 12: neither takes children any more.
    EXPECT_EQ(view->RemoveItem(11), 0u);
    Add(13, 10, 0, 11);
    EXPECT_EQ(last, 1u);
    Add(14, 10, 0, 12);
    EXPECT_EQ(last, 1u);
    Add(15, 10, 0, 21);
    EXPECT_EQ(last, 0u);
    view->Clear();
    Add(16, 10, 0, 10);
    EXPECT_EQ(last, 1u);
    // A row whose parent is gone is dropped, not moved to the root.
    EXPECT_TRUE(view->GetRootItems().empty());
}

TEST_F(ListView, ClearRestartsTheLabelWidth)
{
    View();
    Add(1, 10, 90);
    EXPECT_EQ(view->GetMaxLabelWidth(), 90.0f);
    view->Clear();
    EXPECT_TRUE(view->GetRootItems().empty());
    EXPECT_EQ(view->GetMaxLabelWidth(), 0.0f);
    FixedRow* row = Add(2, 10, 30);
    view->LayoutItems();
    // At a view width of 400 the cap is 160, so a leftover maximum of 90 would show here as a
    // column of 90.
    EXPECT_EQ(row->column, 30.0f);
}

TEST_F(ListView, CollapsingTheLastOptionalGroupCollapsesLaterOnes)
{
    View();
    view->Initialize();
    QVT::GroupPropertyItem* g = Group(10, true);
    view->AddItem(0, g, QVT::kNoItemID);
    Add(11, 20, 0, 10);
    EXPECT_TRUE(view->HasOptionalGroups());
    EXPECT_TRUE(view->HasExpandedOptionalGroups());
    // This closes the only optional group. With none left open the view's all-expanded state turns
    // false, and that state decides how optional groups added later start; the plain group 30
    // ignores it.
    g->GetTriangle()->UserClick();
    EXPECT_FALSE(view->GetAllExpanded());
    EXPECT_FALSE(view->HasExpandedOptionalGroups());
    QVT::GroupPropertyItem* later = Group(20, true);
    view->AddItem(0, later, QVT::kNoItemID);
    EXPECT_FALSE(later->IsExpanded());
    QVT::GroupPropertyItem* plain = Group(30, false);
    view->AddItem(0, plain, QVT::kNoItemID);
    EXPECT_TRUE(plain->IsExpanded());
    view->SetAllExpanded(true);
    EXPECT_TRUE(g->IsExpanded() && later->IsExpanded());
    EXPECT_FALSE(view->GetAllExpanded());
}

TEST_F(ListView, GroupCheckBoxReachesTheEncoder)
{
    View();
    view->Initialize();
    QVT::GroupPropertyItem* g = Group(10, false, true);
    view->AddItem(0, g, QVT::kNoItemID);
    Add(11, 20, 0, 10);
    // Empties both recorders, so that what building the rows caused does not mix with the effects
    // of the click.
    TakeMessages();
    TakeCalls();
    g->GetCheckBox()->UserClick();
    EXPECT_EQ(TakeCalls(), Strings{"Report(0,G10)"});
    EXPECT_EQ(TakeMessages(), Strings{"SettingsChanged"});
}

// Controls are numbered by their centres, top to bottom, then left to right.
TEST_F(ListView, TabOrderFollowsTheCentres)
{
    View();
    auto* content = view->GetContentView();
    auto add = [&](const char* name, qelui::ui::Rect r) {
        auto* node = new qelui::ui::UI_SubView(name);
        node->UI_SetLocalRectF(r);
        content->ChildPushBack(qelui::ui::UI_NodeRef(node));
    };
    add("low", {0, 50, 10, 10});
    add("right", {50, 0, 10, 10});
    add("left", {0, 0, 10, 10});
    // Its top edge is the highest of the four, so sorting by top would put it first. By centres,
    // left (5, 5), right (55, 5) and tall (105, 5) share a row and x decides; low has its centre
    // at y 50 + 5 = 55.
    add("tall", {100, -5, 10, 20}); // centre y 5, as the top row's
    view->LayoutItems();
    Strings order;
    // The tab order is read from the order of the content's children, which LayoutItems has
    // rearranged from low, right, left, tall.
    for (size_t i = 0; i < content->UI_GetChildCount(); ++i)
        order.push_back(content->UI_GetChild(i)->UI_GetIdentifier());
    EXPECT_EQ(order, (Strings{"left", "right", "tall", "low"}));
}

} // namespace
} // namespace tdtest
