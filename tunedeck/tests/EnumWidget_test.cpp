// The choice-list widget: its presentation follows the number of entries,
// and the user chooses in the pop-up list or the radio buttons.
#include "WidgetFixture.h"

namespace {

using Impl = QVT::IQVTEnumPropertyWidgetImpl;
using QVT::PropertyEnumItem;
using QVT::QVTRect;
using qelui::testing::UIDriver;

class EnumWidgetTest : public tdtest::WidgetTest {
protected:
    Impl* Make(bool radioForTwo, QVT::IQVTPropertyWidgetNotification* owner = nullptr)
    {
        QVTRect r{0, 0, 300, 40};
        QVT::IQVTEnumPropertyWidget* w = nullptr;
        EXPECT_EQ(CreateEnumPropertyWidget(&w, &Root(), &r, 9, 1, 1, u"Mode", u"Tip", owner ? owner : &mOwner,
                                           radioForTwo, nullptr),
                  0u);
        EXPECT_EQ(r.bottom, 20.0f);
        auto* impl = dynamic_cast<Impl*>(Keep(w));
        impl->GetList()->GetOSWindow()->UI_SetIdentifier("list");
        return impl;
    }
    static void Add(Impl* w, std::u16string text, uint32_t value, bool select = false)
    {
        PropertyEnumItem item{std::move(text), value};
        EXPECT_EQ(w->AddItem(&item, select), 0u);
    }
    // Which presentations are shown, in the order text, radio, list.
    static std::vector<bool> ShownModes(Impl* w)
    {
        std::vector<bool> shown;
        for (Impl::Mode m : {Impl::kModeText, Impl::kModeRadio, Impl::kModeList})
            shown.push_back(tdtest::Shown(w->GetPresentation(m)->GetControlWindow()));
        return shown;
    }
    static QVT::QVTRadioButtonGroupWindowImpl* Radio(Impl* w)
    {
        return dynamic_cast<QVT::QVTRadioButtonGroupWindowImpl*>(w->GetRadio());
    }
};

// One entry is plain text; two are radio buttons with radioForTwo, else a
// list; a third is always a list. A switch carries the state over.
TEST_F(EnumWidgetTest, PresentationFollowsTheEntries)
{
    struct Row {
        bool radioForTwo;
        std::vector<Impl::Mode> modes; // after each of three entries
    };
    for (const Row& row : {Row{true, {Impl::kModeText, Impl::kModeRadio, Impl::kModeList}},
                           Row{false, {Impl::kModeText, Impl::kModeList, Impl::kModeList}}}) {
        auto* w = Make(row.radioForTwo);
        EXPECT_EQ(w->GetMode(), Impl::kModeText);
        EXPECT_EQ(ShownModes(w), (std::vector<bool>{true, false, false}));
        for (uint32_t i = 0; i < 3; ++i) {
            Add(w, u"Entry " + zereviz::utility::NumberToString(i), 10 + i);
            EXPECT_EQ(w->GetMode(), row.modes[i]);
            std::vector<bool> expected(3, false);
            expected[row.modes[i] == Impl::kModeText ? 0 : row.modes[i] == Impl::kModeRadio ? 1 : 2] = true;
            EXPECT_EQ(ShownModes(w), expected);
            if (i == 0) {
                EXPECT_EQ(tdtest::Text(w->GetText()), u"Entry 0");
                EXPECT_EQ(w->GetSelectedItem()->value, 10u);
                w->SetState(3);
            }
            // The disabled state travels with the current presentation.
            EXPECT_EQ(w->GetState(), 3u);
            // (a static text is never shown disabled)
            if (row.modes[i] != Impl::kModeText) {
                EXPECT_FALSE(tdtest::Enabled(w->GetPresentation(row.modes[i])->GetControlWindow()));
            }
        }
        EXPECT_EQ(w->GetItemCount(), 3u);
        EXPECT_EQ(w->GetSelectedItem()->value, 10u) << "adding without select keeps the selection";
        EXPECT_EQ(w->GetOwnerFlag(), 1u);
    }
}

// Empty texts are listed as the value; select moves the selection;
// SelectItemByValue takes the first match and refuses a missing value.
TEST_F(EnumWidgetTest, EntriesAndSelection)
{
    auto* w = Make(false);
    EXPECT_EQ(w->SelectItemByValue(1), QVT::kResultNoSuchEntry);
    EXPECT_EQ(w->AddItem(nullptr, 1), QVT::kResultNullArgument);
    Add(w, u"", 42);
    Add(w, u"Same", 7);
    Add(w, u"Same again", 7);
    EXPECT_EQ(w->GetItem(0)->text, u"42");
    EXPECT_EQ(std::u16string(w->GetList()->GetItemText(0)), u"42");
    EXPECT_EQ(w->GetItem(3), nullptr);
    EXPECT_EQ(w->SelectItemByValue(7), 0u);
    EXPECT_EQ(w->GetSelectedItem(), w->GetItem(1));
    EXPECT_EQ(w->GetList()->GetSelectedIndex(), 1u);
    EXPECT_EQ(w->GetRadio()->GetSelectedIndex(), 1u);
    EXPECT_EQ(w->SelectItemByValue(99), QVT::kResultNoSuchEntry);
    EXPECT_EQ(w->GetSelectedItem(), w->GetItem(1));
    Add(w, u"Chosen", 3, true);
    EXPECT_EQ(w->GetSelectedItem()->value, 3u);
    EXPECT_TRUE(mOwner.reports.empty());

    // Back to plain text, empty, the index kept but pointing at nothing.
    w->SetState(1);
    EXPECT_EQ(w->RemoveAllItems(), 0u);
    EXPECT_EQ(w->GetMode(), Impl::kModeText);
    EXPECT_EQ(ShownModes(w), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(tdtest::Text(w->GetText()), u"");
    EXPECT_EQ(w->GetSelectedItem(), nullptr);
    EXPECT_EQ(w->GetItemCount(), 0u);
    EXPECT_EQ(w->GetList()->GetItemCount(), 0u);
}

// The user's choice in either control selects in both and is reported
// once; SetNotification reaches every presentation.
TEST_F(EnumWidgetTest, UserChoosesInListOrRadio)
{
    auto* w = Make(true);
    Add(w, u"Low", 1);
    Add(w, u"High", 2);
    ASSERT_EQ(w->GetMode(), Impl::kModeRadio);
    Radio(w)->GetButton(1)->UI_SetIdentifier("high");
    UIDriver::Click(Root(), "high");
    EXPECT_EQ(w->GetSelectedItem()->value, 2u);
    EXPECT_EQ(w->GetList()->GetSelectedIndex(), 1u);
    ASSERT_EQ(mOwner.reports.size(), 1u);
    EXPECT_EQ(mOwner.reports[0], w);

    QVT::IQVTPropertyWidgetNotification* previous = nullptr;
    EXPECT_EQ(w->SetNotification(&mOtherOwner, &previous), 0u);
    EXPECT_EQ(previous, &mOwner);
    previous->Release();
    Add(w, u"Top", 3);
    ASSERT_EQ(w->GetMode(), Impl::kModeList);
    UIDriver::SelectItem(Root(), "list", 2);
    EXPECT_EQ(w->GetSelectedItem()->value, 3u);
    EXPECT_EQ(w->GetRadio()->GetSelectedIndex(), 2u);
    EXPECT_EQ(mOwner.reports.size(), 1u);
    ASSERT_EQ(mOtherOwner.reports.size(), 1u);
    EXPECT_EQ(mOtherOwner.reports[0], w);

    // Shared settings reach all three presentations.
    EXPECT_EQ(w->SetLabel(u"Quality"), 0u);
    EXPECT_EQ(w->SetLabelWidth(80), 0u);
    for (Impl::Mode m : {Impl::kModeText, Impl::kModeRadio, Impl::kModeList}) {
        EXPECT_EQ(std::u16string(w->GetPresentation(m)->GetLabel()), u"Quality");
        EXPECT_EQ(w->GetPresentation(m)->GetLabelWidth(), 80.0f);
    }
    int data = 0;
    EXPECT_EQ(w->SetUserData(&data), nullptr);
    EXPECT_EQ(w->GetUserData(), &data);
    EXPECT_EQ(w->GetHeight(), 20.0f);
}

} // namespace
