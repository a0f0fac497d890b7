// The radio-button group wrapper: its buttons, their two-column layout,
// selection, clicks and the group's own copies of bounds and state.
#include "WindowFixture.h"

namespace {

using qelui::testing::UIDriver;
using qelui::ui::MouseAction;
using qelui::ui::MouseEvent;
using qelui::ui::Rect;
using QVT::QVTRadioButtonGroupWindowImpl;
using QVT::QVTRect;
using tdtest::Calls;

class RadioGroupWindowTest : public tdtest::WindowTest {
protected:
    QVTRadioButtonGroupWindowImpl* Make()
    {
        QVT::QVTRadioButtonGroupWindow* w = nullptr;
        EXPECT_EQ(QVT::CreateRadioButtonGroupWindow(&w, 31, &Root()), 0u);
        return As<QVTRadioButtonGroupWindowImpl>(w);
    }
    static std::vector<int32_t> Values(QVTRadioButtonGroupWindowImpl* g)
    {
        std::vector<int32_t> out;
        for (size_t i = 0; i < g->GetItemCount(); ++i)
            out.push_back(g->GetButton(i)->GetValue());
        return out;
    }
};

// One entry in the first box: a row 14 high, 2 down, half the width.
TEST_F(RadioGroupWindowTest, OneEntryInTheFirstBox)
{
    auto* g = Make();
    // Until then the node holds the zero rectangle.
    EXPECT_EQ(g->UI_GetLocalRectF(), Rect{});
    EXPECT_EQ(g->AddItem(nullptr, 1), QVT::kResultNullArgument);
    EXPECT_EQ(g->AddItem(u"Yes", 1), 0u);
    EXPECT_EQ(g->GetButton(0)->UI_GetParentNode(), static_cast<qelui::ui::UI_Node*>(g));
    EXPECT_EQ(g->GetButton(0)->UI_GetLocalRectF(), (Rect{0, 2, 50, 14}));
    EXPECT_EQ(g->GetButtonWindow(0)->GetBounds(), (QVTRect{0, 2, 50, 16}));
    EXPECT_EQ(g->GetButton(0)->GetText(), u"Yes");
    EXPECT_EQ(g->GetButton(0)->UI_GetFontSize(), 11.0f);
    EXPECT_EQ(g->GetButtonWindow(0)->GetID(), 0u);
    // Adding lays out with the stored bounds, which reach the node too.
    EXPECT_EQ(g->UI_GetLocalRectF(), (Rect{0, 0, 100, 18}));
    EXPECT_EQ(g->GetBounds(), (QVTRect{0, 0, 100, 18}));
}

// Three entries in a tall box: two rows of 14 centred in their 50, the
// third in the left column; coordinates are the group's own.
TEST_F(RadioGroupWindowTest, TwoColumnLayout)
{
    auto* g = Make();
    const QVTRect box{20, 40, 120, 140};
    g->SetBounds(&box);
    for (uint64_t i = 0; i < 3; ++i)
        g->AddItem(u"Choice", i);
    EXPECT_EQ(g->UI_GetLocalRectF(), (Rect{20, 40, 100, 100}));
    EXPECT_EQ(g->GetButton(0)->UI_GetLocalRectF(), (Rect{0, 18, 50, 14}));
    EXPECT_EQ(g->GetButton(1)->UI_GetLocalRectF(), (Rect{50, 18, 50, 14}));
    EXPECT_EQ(g->GetButton(2)->UI_GetLocalRectF(), (Rect{0, 32, 50, 14}));
    // Short rows stay as they come, floored.
    const QVTRect flat{0, 0, 101, 25};
    g->SetBounds(&flat);
    EXPECT_EQ(g->GetButton(1)->UI_GetLocalRectF(), (Rect{50, 0, 50, 12}));
    EXPECT_EQ(g->GetButton(2)->UI_GetLocalRectF(), (Rect{0, 12, 50, 12}));
    EXPECT_EQ(g->SetBounds(nullptr), QVT::kResultNullArgument);
}

// A selection survives later entries and is applied to every button;
// ids compare in all 64 bits; the program's choice calls nothing.
TEST_F(RadioGroupWindowTest, SelectionAndIDs)
{
    auto* g = Make();
    Calls calls;
    g->SetSelectionChangedCallback(&Calls::OnControl, &calls);
    g->AddItem(u"Wide", 0x100000001ull);
    g->AddItem(u"Narrow", 0x1);
    EXPECT_EQ(g->GetSelectedIndex(), 0xFFFFFFFFu);
    EXPECT_EQ(g->SelectItemByID(0x1), 0u);
    EXPECT_EQ(g->GetSelectedIndex(), 1u);
    EXPECT_EQ(g->SelectItemByID(0x100000001ull), 0u);
    EXPECT_EQ(g->GetSelectedIndex(), 0u);
    EXPECT_EQ(g->SelectItemByID(0x2), QVT::kResultNoSuchEntry);
    EXPECT_EQ(g->SetSelectedIndex(1), 0u);
    EXPECT_EQ(g->SetSelectedIndex(2), QVT::kResultIndexOutOfRange);
    g->AddItem(u"Third", 3);
    EXPECT_EQ(g->GetSelectedIndex(), 1u);
    EXPECT_EQ(Values(g), (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(g->GetSelectedItem()->id, 0x1u);
    EXPECT_TRUE(calls.control.empty());

    EXPECT_EQ(g->SetItemText(3, u"x"), QVT::kResultIndexOutOfRange);
    EXPECT_EQ(g->SetItemText(0, nullptr), QVT::kResultNullArgument);
    EXPECT_EQ(g->SetItemText(0, u"Very wide"), 0u);
    EXPECT_EQ(g->GetButton(0)->GetText(), u"Very wide");
    EXPECT_EQ(std::u16string(g->GetItemText(0)), u"Very wide");
    EXPECT_EQ(g->GetItemText(3), nullptr);
    EXPECT_EQ(g->GetItem(3), nullptr);
    const QVT::PopUpItem four{u"Four", 4, false};
    EXPECT_EQ(g->AppendItem(nullptr), QVT::kResultNullArgument);
    EXPECT_EQ(g->AppendItem(&four), 0u);
    EXPECT_EQ(g->GetItem(3)->id, 4u);
}

// A click selects the button's entry and calls back, also for the button
// already selected; the toolkit keeps one button on.
TEST_F(RadioGroupWindowTest, ClicksCallBackEveryTime)
{
    auto* g = Make();
    g->SetState(1);
    Calls calls;
    g->SetSelectionChangedCallback(&Calls::OnControl, &calls);
    g->AddItem(u"A", 10);
    g->AddItem(u"B", 20);
    g->GetButton(1)->UI_SetIdentifier("b");
    UIDriver::Click(Root(), "b");
    EXPECT_EQ(g->GetSelectedIndex(), 1u);
    UIDriver::Click(Root(), "b");
    ASSERT_EQ(calls.control.size(), 2u);
    EXPECT_EQ(calls.control[0], static_cast<QVT::QVTWindow*>(g));
    EXPECT_EQ(Values(g), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(g->GetToolkitGroup().GetSelected(), g->GetButton(1));

    // Through the pointer: a press on a button is the button's, not the
    // group's.
    Calls mouse;
    g->SetMouseCallback(&Calls::OnMouse, &mouse);
    const QVTRect box{0, 0, 100, 18};
    g->SetBounds(&box);
    UIDriver::ClickAt(*g->GetButton(0), {5, 5});
    EXPECT_EQ(g->GetSelectedIndex(), 0u);
    EXPECT_EQ(calls.control.size(), 3u);
    EXPECT_TRUE(mouse.mouse.empty());
    // On the group's own node: reported, and left for what lies under it.
    EXPECT_FALSE(g->UI_DoMouseEvent(g, MouseEvent(MouseAction::Press, {99, 1})));
    EXPECT_FALSE(g->UI_DoMouseEvent(g, MouseEvent(MouseAction::Release, {99, 1})));
    ASSERT_EQ(mouse.mouse.size(), 2u);
    EXPECT_EQ(mouse.mouse[0].window, static_cast<QVT::QVTWindow*>(g));
    EXPECT_FALSE(g->UI_DoKeyboardEvent({qelui::ui::kKeyDown, qelui::ui::KeyboardCode::Space}));
}

// State, tooltip and mouse callback reach every button; buttons made
// before the first SetState stay hidden until it shows them.
TEST_F(RadioGroupWindowTest, StateAndToolTipReachEveryButton)
{
    auto* g = Make();
    EXPECT_EQ(g->GetState(), 0u);
    EXPECT_TRUE(g->UI_IsShown());
    g->AddItem(u"A", 1);
    g->AddItem(u"B", 2);
    EXPECT_FALSE(g->GetButton(0)->UI_IsShown());
    EXPECT_FALSE(g->GetButton(1)->UI_IsShown());
    g->SetState(3);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(g->GetButton(i)->UI_IsShown());
        EXPECT_TRUE(g->GetButton(i)->IsDisabled());
        EXPECT_EQ(g->GetButtonWindow(i)->GetState(), 3u);
    }
    EXPECT_EQ(g->GetState(), 3u);
    g->SetToolTip(u"Pick one");
    Calls mouse;
    g->SetMouseCallback(&Calls::OnMouse, &mouse);
    g->AddItem(u"C", 3);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g->GetButton(i)->UI_GetToolTip(), u"Pick one");
        EXPECT_EQ(g->GetButton(i)->UI_GetToolTipWidth(), 400.0f);
        EXPECT_EQ(g->GetButtonWindow(i)->GetMouseContext(), &mouse);
    }
    EXPECT_TRUE(g->GetButton(2)->UI_IsShown());
    EXPECT_EQ(g->UI_GetToolTip(), u"Pick one");
    EXPECT_EQ(std::u16string(g->GetToolTip()), u"Pick one");
    EXPECT_EQ(g->ReservedB(), &Root());
}

// Removing everything drops the buttons from the node and the toolkit group.
TEST_F(RadioGroupWindowTest, RemoveAllItems)
{
    auto* g = Make();
    g->AddItem(u"A", 1);
    g->AddItem(u"B", 2);
    g->SetSelectedIndex(0);
    const size_t live = qelui::ui::UI_Node::LiveCount();
    EXPECT_EQ(g->RemoveAllItems(), 0u);
    EXPECT_EQ(qelui::ui::UI_Node::LiveCount(), live - 2);
    EXPECT_EQ(g->GetItemCount(), 0u);
    EXPECT_EQ(g->UI_GetChildCount(), 0u);
    EXPECT_TRUE(g->GetToolkitGroup().GetButtons().empty());
    EXPECT_EQ(g->GetSelectedItem(), nullptr);
    EXPECT_EQ(g->GetSelectedIndex(), 0xFFFFFFFFu);
    g->AddItem(u"C", 3);
    EXPECT_EQ(Values(g), (std::vector<int32_t>{0}));
}

} // namespace
