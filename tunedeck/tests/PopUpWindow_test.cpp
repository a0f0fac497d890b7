// The pop-up list wrapper: its entries beside the toolkit's items, the
// selection and who hears of it.
#include "WindowFixture.h"

namespace {

using qelui::testing::UIDriver;
using QVT::PopUpItem;
using QVT::QVTPopUpWindowImpl;
using tdtest::Calls;

constexpr uint32_t kNone = 0xFFFFFFFFu;

class PopUpWindowTest : public tdtest::WindowTest {
protected:
    QVTPopUpWindowImpl* Make()
    {
        QVT::QVTPopUpWindow* w = nullptr;
        EXPECT_EQ(QVT::CreatePopUpWindow(&w, 102, &Root()), 0u);
        auto* impl = As<QVTPopUpWindowImpl>(w);
        impl->UI_SetIdentifier("popup");
        return impl;
    }
    // The texts the toolkit list shows, separators as "-".
    static std::vector<std::u16string> Shown(QVTPopUpWindowImpl* p)
    {
        std::vector<std::u16string> out;
        for (const auto& item : p->GetItems())
            out.push_back(item.separator ? u"-" : item.text);
        return out;
    }
};

// Null texts are entries only as separators; the toolkit list follows the
// entries; InsertItem refuses an empty text that AppendItem takes.
TEST_F(PopUpWindowTest, AddingEntries)
{
    auto* p = Make();
    EXPECT_EQ(p->UI_GetFontSize(), 11.0f);
    EXPECT_EQ(p->AddItem(nullptr, 1, false), QVT::kResultNullArgument);
    EXPECT_EQ(p->GetItemCount(), 0u);
    EXPECT_EQ(p->AddItem(u"H.264", 10, false), 0u);
    EXPECT_EQ(p->AddItem(nullptr, 0, true), 0u);
    EXPECT_EQ(p->AddItem(u"", 11, false), 0u);
    ASSERT_EQ(p->GetItemCount(), 3u);
    EXPECT_TRUE(p->GetItem(1)->isSeparator);
    EXPECT_EQ(p->GetItem(1)->text, u"");
    EXPECT_EQ(Shown(p), (std::vector<std::u16string>{u"H.264", u"-", u""}));

    const PopUpItem empty{u"", 12, false};
    EXPECT_EQ(p->InsertItem(&empty, 0), QVT::kResultNullArgument);
    EXPECT_EQ(p->InsertItem(nullptr, 0), QVT::kResultNullArgument);
    EXPECT_EQ(p->AppendItem(nullptr), QVT::kResultNullArgument);
    EXPECT_EQ(p->AppendItem(&empty), 0u);
    EXPECT_EQ(p->GetItemCount(), 4u);
    EXPECT_EQ(p->GetItem(3)->id, 12u);
    EXPECT_EQ(p->GetItem(4), nullptr);
    EXPECT_EQ(p->GetItemText(4), nullptr);
}

// An insertion at the count appends without a rebuild; elsewhere the
// toolkit list is rebuilt with the entries' texts; the stored selection
// stays where it was.
TEST_F(PopUpWindowTest, InsertingRebuildsTheToolkitList)
{
    auto* p = Make();
    p->AddItem(u"A", 1, false);
    p->AddItem(u"C", 3, false);
    p->SetSelectedIndex(1);
    const PopUpItem d{u"D", 4, false}, b{u"B", 2, false}, sep{u"", 0, true};
    EXPECT_EQ(p->InsertItem(&d, 2), 0u);
    EXPECT_EQ(p->InsertItem(&d, 99), 0u);
    EXPECT_EQ(p->GetRebuildCount(), 0u);
    EXPECT_EQ(p->InsertItem(&b, 1), 0u);
    EXPECT_EQ(p->InsertItem(&sep, 0), 0u);
    EXPECT_EQ(p->GetRebuildCount(), 2u);
    EXPECT_EQ(Shown(p), (std::vector<std::u16string>{u"-", u"A", u"B", u"C", u"D", u"D"}));
    EXPECT_EQ(p->GetSelectedIndex(), 1u);
    EXPECT_EQ(std::u16string(p->GetItemText(2)), u"B");

    // Texts changed later reach the toolkit at the next rebuild.
    EXPECT_EQ(p->SetItemText(9, u"x"), QVT::kResultIndexOutOfRange);
    EXPECT_EQ(p->SetItemText(1, nullptr), QVT::kResultNullArgument);
    EXPECT_EQ(p->SetItemText(1, u"A2"), 0u);
    EXPECT_EQ(Shown(p)[1], u"A");
    p->InsertItem(&b, 0);
    EXPECT_EQ(Shown(p)[2], u"A2");

    EXPECT_EQ(p->RemoveItem(7), QVT::kResultIndexOutOfRange);
    EXPECT_EQ(p->RemoveItem(0), 0u);
    EXPECT_EQ(Shown(p), (std::vector<std::u16string>{u"-", u"A2", u"B", u"C", u"D", u"D"}));
    EXPECT_EQ(p->GetItemCount(), 6u);
}

// Selection by index and by id (widened to 64 bits); a missing id or an
// empty list keeps the selection; removing everything selects nothing.
TEST_F(PopUpWindowTest, SelectingAndFinding)
{
    auto* p = Make();
    EXPECT_EQ(p->SelectItemByID(1), QVT::kResultNoSuchEntry);
    EXPECT_EQ(p->GetSelectedIndex(), kNone);
    EXPECT_EQ(p->GetSelectedItem(), nullptr);
    p->AddItem(u"Low", 0x100000007ull, false);
    p->AddItem(u"High", 7, false);
    p->AddItem(u"High", 8, false);
    EXPECT_EQ(p->SetSelectedIndex(3), QVT::kResultIndexOutOfRange);
    EXPECT_EQ(p->SelectItemByID(7), 0u);
    EXPECT_EQ(p->GetSelectedIndex(), 1u);
    EXPECT_EQ(p->GetToolkitSelected(), 1);
    EXPECT_EQ(p->SelectItemByID(9), QVT::kResultNoSuchEntry);
    EXPECT_EQ(p->GetSelectedIndex(), 1u);
    EXPECT_EQ(p->GetSelectedItem()->id, 7u);

    EXPECT_EQ(p->FindItemByText(u"High"), 1u);
    EXPECT_EQ(p->FindItemByText(u"high"), kNone);
    EXPECT_EQ(p->FindItemByText(u"Hig"), kNone);
    EXPECT_EQ(p->FindItemByText(nullptr), kNone);

    EXPECT_EQ(p->RemoveAllItems(), 0u);
    EXPECT_EQ(p->GetSelectedIndex(), kNone);
    EXPECT_EQ(p->GetSelectedItem(), nullptr);
    EXPECT_EQ(p->GetItems().size(), 0u);
    EXPECT_EQ(p->FindItemByText(u"High"), kNone);
}

// Only the user's choice of another entry calls the selection callback.
TEST_F(PopUpWindowTest, OnlyTheUsersNewChoiceCallsBack)
{
    auto* p = Make();
    for (const char16_t* t : {u"One", u"Two", u"Three"})
        p->AddItem(t, 0, false);
    Calls calls;
    p->SetSelectionChangedCallback(&Calls::OnControl, &calls);
    p->SetSelectedIndex(1);
    EXPECT_TRUE(calls.control.empty());
    UIDriver::SelectItem(Root(), "popup", 1);
    EXPECT_TRUE(calls.control.empty());
    UIDriver::SelectItem(Root(), "popup", 2);
    ASSERT_EQ(calls.control.size(), 1u);
    EXPECT_EQ(calls.control[0], static_cast<QVT::QVTWindow*>(p));
    EXPECT_EQ(p->GetSelectedIndex(), 2u);
    // A program's change the toolkit announces is known by the stored index.
    p->SetSelectedIndex(0);
    p->SendValueChangedMessage();
    EXPECT_EQ(calls.control.size(), 1u);
    // Switched off.
    p->SetSelectionChangedCallback(nullptr, nullptr);
    UIDriver::SelectItem(Root(), "popup", 1);
    EXPECT_EQ(calls.control.size(), 1u);
    EXPECT_EQ(p->GetSelectedIndex(), 1u);
}

// Hiding and showing leave the state word alone; direct construction
// attaches like the factory.
TEST_F(PopUpWindowTest, HideShowAndDirectConstruction)
{
    auto* p = new QVTPopUpWindowImpl(104, &Root());
    EXPECT_EQ(p->UI_GetParentNode(), &Root());
    EXPECT_EQ(p->GetID(), 104u);
    p->HideControl();
    EXPECT_FALSE(p->UI_IsShown());
    EXPECT_EQ(p->GetState(), 1u);
    p->ShowControl();
    EXPECT_TRUE(p->UI_IsShown());
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): the last release frees it, as the count tests
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(Root().UI_GetChildCount(), 0u);
}

} // namespace
