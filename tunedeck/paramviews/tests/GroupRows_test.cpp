// The group rows: layout, height, children, the check box and the triangle.
#include "ParamViewFixture.h"
#include "tunedeck/GroupPropertyItem.h"

namespace tdtest {
namespace {

using T = Kvx::IExporterParam::ParamType;
using Strings = std::vector<std::string>;

// A row of a fixed height that records what its group did to it.
class FixedRow : public QVT::PropertyItem {
public:
    FixedRow(uint32_t id, float height) : mHeight(height) { SetID(id); }
    uint32_t GetKind() override { return 0; }
    float GetLabelWidth() override { return labelWidth; }
    void SetLabelWidth(float width) override { labelWidth = width; }
    void Layout(uint32_t level, float top, float width) override
    {
        // The three arguments are stored as given, so a test reads back the level and position its
        // group worked out.
        mLevel = level;
        this->top = top;
        this->width = width;
    }
    float GetHeight() override { return mHeight; }
    void Enable() override { enabled = true; }
    void Disable() override { enabled = false; }
    // Top and width start at -1, which no layout in these tests produces, so a row that was not
    // laid out cannot pass for one placed at 0.
    float top = -1, width = -1, labelWidth = 0;
    bool enabled = true;

private:
    float mHeight;
};

class GroupRows : public ParamViewTest {
protected:
    QVT::GroupPropertyItem* Group(bool checkBox, bool checked = true, const char16_t* label = u"Group")
    {
        group = MakeParam(Spec(T::Type_group).Id(u"G"));
        // The parameter gets an empty container; the rows under test are inserted by Child and
        // have no parameters of their own.
        Edit(group)->SetChildParams(Zq::CreateExporterParamContainer());
        QVT::GroupPropertyItem* item = nullptr;
        QVT::GroupPropertyItem::Create(&item, 7, mWindow->window.get(), label, {15, 100, 400, 17},
                                       mModel->GetStationID(), false, checkBox, checked, group);
        // This reference keeps the group alive after the function returns the bare pointer.
        // Clearing mGroups ends the group and takes its controls out of the window.
        mGroups.emplace_back(item, false);
        return item;
    }
    FixedRow* Child(QVT::PropertyItem* parent, uint32_t id, float height)
    {
        auto* row = new FixedRow(id, height);
        row->AddRef();
        // With kNoItemID the rows keep the order of the calls: in the first test the second child
        // is laid out below the first.
        parent->InsertChild(row, QVT::kNoItemID);
        // The local reference covers the insertion. From here the parent holds the row, so the
        // returned pointer is good for as long as the group keeps it.
        row->Release();
        return row;
    }
    void TearDown() override
    {
        // The groups' controls are children of the fixture's window, so the groups go before the
        // base class tears down.
        mGroups.clear();
        ParamViewTest::TearDown();
    }
    ParamRef group;
    std::vector<QVT::PropertyItemRef> mGroups;
};

TEST_F(GroupRows, HeightAndLayoutOfTwoChildren)
{
    QVT::GroupPropertyItem* g = Group(false);
    EXPECT_EQ(g->GetHeight(), 0.0f);
    FixedRow* a = Child(g, 1, 20);
    FixedRow* b = Child(g, 2, 30);
    // The 17 of the title line, a gap of 10 before each row and 10 at the end: 17 + (10 + 20) +
    // (10 + 30) + 10 = 97.
    EXPECT_EQ(g->GetHeight(), 97.0f);
    g->Layout(0, 100, 400);
    // 100 + 17 + 10 = 127 for the first row, then 127 + 20 + 10 = 157 for the second. The width
    // loses 20: 400 - 20 = 380.
    EXPECT_EQ(a->top, 127.0f);
    EXPECT_EQ(b->top, 157.0f);
    EXPECT_EQ(a->width, 380.0f);
    EXPECT_EQ(a->GetLevel(), 1u);
    const float* r = g->GetBounds();
    // The bounds are edges, not a size: right is 15 + 400 and bottom is 100 + 97.
    EXPECT_EQ((std::vector<float>{r[0], r[1], r[2], r[3]}), (std::vector<float>{15, 100, 415, 197}));
    EXPECT_EQ(g->GetTriangleBox().left, 20.0f);
    EXPECT_EQ(g->GetTriangleBox().top, 101.5f);
    EXPECT_EQ(g->GetKind(), 2u);
    EXPECT_TRUE(g->IsGroup());

    g->SetExpanded(false);
    EXPECT_EQ(g->GetHeight(), 17.0f);
    EXPECT_FALSE(a->IsShown());
    EXPECT_FALSE(b->IsShown());
    // Collapsed: the label width is not passed on, but still read.
    a->labelWidth = 44;
    g->SetLabelWidth(90);
    EXPECT_EQ(b->labelWidth, 0.0f);
    EXPECT_EQ(g->GetLabelWidth(), 44.0f);
    g->SetExpanded(true);
    EXPECT_TRUE(a->IsShown());
    g->SetLabelWidth(90);
    EXPECT_EQ(b->labelWidth, 90.0f);
}

TEST_F(GroupRows, ChildlessGroupHidesItsTriangle)
{
    QVT::GroupPropertyItem* g = Group(true, true, nullptr);
    EXPECT_EQ(g->GetLabel(), u"");
    g->Show();
    EXPECT_FALSE(g->GetTriangle()->UI_IsShown());
    EXPECT_FALSE(g->GetCheckBox()->UI_IsShown());
    EXPECT_EQ(g->GetHeight(), 0.0f);
    Child(g, 1, 20);
    // Show is called again after the insertion, so the test settles what Show does with a child
    // present, not what inserting alone does.
    g->Show();
    EXPECT_TRUE(g->GetTriangle()->UI_IsShown());
    EXPECT_TRUE(g->IsShown());
}

// The check box toggled by the user: the children, the parameter's flag
// and the message, off and on again.
TEST_F(GroupRows, CheckBoxEnablesTheRows)
{
    QVT::GroupPropertyItem* g = Group(true, true);
    FixedRow* a = Child(g, 1, 20);
    // A child added to a checked group is enabled, to an unchecked one
    // disabled.
    EXPECT_TRUE(a->enabled);
    ASSERT_NE(g->GetCheckBox(), nullptr);
    EXPECT_EQ(g->GetCheckBox()->GetValue(), 1);
    g->Layout(0, 100, 400);
    EXPECT_EQ(g->GetCheckBox()->UI_GetLocalRectF().left, 39.0f);
    EXPECT_EQ(g->GetCheckBox()->UI_GetLocalRectF().top, 103.0f);
    // Drops the messages of the setup, so that the next comparison sees the click's alone.
    TakeMessages();
    g->GetCheckBox()->UserClick();
    EXPECT_FALSE(g->IsChecked());
    EXPECT_FALSE(a->enabled);
    // The parameter's flag is the inverse of the check mark: unchecked means disabled.
    EXPECT_TRUE(group->IsDisabled());
    EXPECT_EQ(TakeMessages(), Strings{"GroupChecked 0"});
    FixedRow* b = Child(g, 2, 20);
    EXPECT_FALSE(b->enabled);
    g->GetCheckBox()->UserClick();
    // One click reaches both rows, also the one inserted while the group was unchecked.
    EXPECT_TRUE(a->enabled && b->enabled);
    EXPECT_FALSE(group->IsDisabled());
    EXPECT_EQ(TakeMessages(), Strings{"GroupChecked 1"});
}

TEST_F(GroupRows, TriangleCollapsesAndAnnounces)
{
    QVT::GroupPropertyItem* g = Group(false);
    FixedRow* a = Child(g, 1, 20);
    TakeMessages();
    g->GetTriangle()->UserClick();
    EXPECT_FALSE(g->IsExpanded());
    EXPECT_FALSE(a->IsShown());
    EXPECT_EQ(TakeMessages(), Strings{"DisclosureStateChanged"});
    g->GetTriangle()->UserClick();
    EXPECT_TRUE(g->IsExpanded());
    EXPECT_TRUE(a->IsShown());
}

TEST_F(GroupRows, DestructionTakesTheControlsAway)
{
    const size_t before = mWindow->window->UI_GetChildCount();
    Group(true);
    // The two are the triangle and the check box. The count is relative because the window may
    // hold other children.
    EXPECT_EQ(mWindow->window->UI_GetChildCount(), before + 2);
    mGroups.clear();
    EXPECT_EQ(mWindow->window->UI_GetChildCount(), before);
}

} // namespace
} // namespace tdtest
