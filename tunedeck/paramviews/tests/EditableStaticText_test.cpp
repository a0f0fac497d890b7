// The editable static text: clicks that start an edit, the end of an edit
// by its kind, the field's removal a second later on the virtual clock.
#include <gtest/gtest.h>

#include "../../tests/TuneDeckTest.h"
#include "qelui/testing/UIDriver.h"
#include "qelui/ui/NodeManager.h"
#include "tunedeck/EditableStaticText.h"

namespace tdtest {
namespace {

using qelui::controls::UI_TextEdit;
using zereviz::UTF16String;
using qelui::testing::UIDriver;

// Places one text reading "old" in a window and follows its edits. A click adds a text field as
// the text's child; ending the edit hides that field and passes its value to the text, and a timer
// removes it later. The tests therefore look at the child count and at whether the field is shown
// as two separate things. The listener stores the text's value at the moment of each notice, so
// the recorded list shows both how often the owner hears and what it would read then.
class EditableText : public TuneDeckTest {
protected:
    void SetUp() override
    {
        TuneDeckTest::SetUp();
        mWindow = std::make_unique<Window>(400, 200);
        mText = &mWindow->Add(new QVTUI::EditableStaticText(), {20, 20, 120, 20});
        mText->SetValue(u"old");
        mText->NotifyWhenChanged(
            [this](const qelui::controls::ChangedMessage&) { reported.push_back(mText->GetValue()); });
    }
    // The window goes before the base fixture is torn down, the reverse of SetUp. mText is a plain
    // pointer into it and must not be used afterwards.
    void TearDown() override
    {
        mWindow.reset();
        TuneDeckTest::TearDown();
    }
    // Also finds a finished field, which stays a child, though hidden, until its timer runs out.
    UI_TextEdit* Field() { return dynamic_cast<UI_TextEdit*>(mText->UI_GetChild(0)); }
    void Click() { UIDriver::ClickAt(*mText, {5, 5}); }

    std::unique_ptr<Window> mWindow;
    QVTUI::EditableStaticText* mText = nullptr;
    std::vector<UTF16String> reported;
};

TEST_F(EditableText, ClickLaysAFieldOverTheText)
{
    Click();
    ASSERT_EQ(mText->UI_GetChildCount(), 1u);
    UI_TextEdit* field = Field();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->UI_IsShown());
    EXPECT_EQ(field->GetValue(), u"old");
    EXPECT_EQ(field->UI_GetLocalRectF(), (qelui::ui::Rect{0, 0, 120, 20}));
    EXPECT_TRUE(field->UI_HasKeyboardFocus());

    // Only a primary press counts: the context button starts nothing.
    mText->UI_Invalidate();
    auto* other = new QVTUI::EditableStaticText();
    mWindow->Add(other, {20, 60, 120, 20});
    UIDriver::ClickAt(*other, {5, 5}, 0, 2);
    EXPECT_EQ(other->UI_GetChildCount(), 0u);
}

TEST_F(EditableText, DisabledIgnoresClicks)
{
    mText->UI_SetDisabled(true);
    Click();
    EXPECT_EQ(mText->UI_GetChildCount(), 0u);
    // Calls the handler directly as well, so the refusal is shown to come from the text itself and
    // not just from how the driver delivers clicks.
    EXPECT_FALSE(mText->UI_DoMouseEvent(mText, qelui::ui::MouseEvent(qelui::ui::MouseAction::Press, {5, 5}, 1, 0)));
}

// The end of an edit by kind: what the text takes and whether the owner hears.
TEST_F(EditableText, EndingAnEdit)
{
    struct Case {
        const char* what;
        UTF16String typed;
        int32_t kind;
        UTF16String shown;
        std::vector<UTF16String> reported;
    };
    // Cancelling does not restore the old text: typed "new" is kept, only the owner is not told.
    // An empty field never replaces the text, yet finishing with one still notifies, with "old" as
    // the value.
    const std::vector<Case> cases = {
        {"finished", u"new", qelui::controls::kChangeFinish, u"new", {u"new"}},
        {"finished empty", u"", qelui::controls::kChangeFinish, u"old", {u"old"}},
        {"cancelled", u"new", qelui::controls::kChangeCancel, u"new", {}},
        {"cancelled empty", u"", qelui::controls::kChangeCancel, u"old", {}},
        {"continued", u"new", qelui::controls::kChangeContinue, u"old", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mText->SetValue(u"old");
        reported.clear();
        Click();
        UI_TextEdit* field = Field();
        ASSERT_TRUE(field);
        field->SetValue(c.typed);
        switch (c.kind) {
        case qelui::controls::kChangeFinish: field->FinishInteractiveChange(); break;
        case qelui::controls::kChangeCancel: field->CancelInteractiveChange(); break;
        default: field->ContinueInteractiveChange(); break;
        }
        EXPECT_EQ(mText->GetValue(), c.shown);
        EXPECT_EQ(reported, c.reported);
        // The field pointer can still be read here because the end of an edit only hides the
        // field; the removal waits for the clock to move.
        EXPECT_EQ(field->UI_IsShown(), c.kind == qelui::controls::kChangeContinue);
        UIDriver::AdvanceClock(1.0);
    }
}

// Typing and Return through the driver: the field ends and goes a second later.
TEST_F(EditableText, FieldGoesAfterOneSecond)
{
    Click();
    // With "old" selected, typing replaces it instead of adding to it.
    Field()->SelectAll();
    Field()->UserType(u"typed");
    Field()->UserCommit();
    UIDriver::Settle();
    EXPECT_EQ(mText->GetValue(), u"typed");
    EXPECT_EQ(reported, (std::vector<UTF16String>{u"typed"}));
    ASSERT_EQ(mText->UI_GetChildCount(), 1u);
    EXPECT_FALSE(Field()->UI_IsShown());
    UIDriver::AdvanceClock(0.9);
    EXPECT_EQ(mText->UI_GetChildCount(), 1u);
    UIDriver::AdvanceClock(0.2);
    EXPECT_EQ(mText->UI_GetChildCount(), 0u);
}

// A second click while the finished field waits starts a fresh edit at once,
// and the earlier field's timer no longer removes anything.
TEST_F(EditableText, SecondClickInThatSecondStartsAFreshEdit)
{
    Click();
    Field()->SetValue(u"first");
    Field()->FinishInteractiveChange();
    // This reference keeps the first field alive after its removal. Its parent can then still be
    // read, and the new field cannot turn up at the same address, which the comparison of pointers
    // relies on.
    qelui::ui::NodeRef<UI_TextEdit> old(Field());
    UIDriver::AdvanceClock(0.5);
    Click();
    ASSERT_EQ(mText->UI_GetChildCount(), 1u);
    EXPECT_EQ(old->UI_GetParentNode(), nullptr);
    EXPECT_NE(Field(), old.get());
    EXPECT_TRUE(Field()->UI_IsShown());
    EXPECT_EQ(Field()->GetValue(), u"first");
    // The first field's timer had half a second left at the second click. Moving 1.5 seconds
    // passes that point and a full second of the new edit, which has not ended and so must stay.
    UIDriver::AdvanceClock(1.5);
    EXPECT_EQ(mText->UI_GetChildCount(), 1u);
    EXPECT_TRUE(Field()->UI_IsShown());
}

TEST_F(EditableText, TimersAndForeignSenders)
{
    // An ID fresh from the manager differs from the text's own. The text answers true to its own
    // timer even with no field waiting, and false to others.
    const int32_t other = qelui::ui::UI_NodeManager::Get(false)->GetUniqueTimerID();
    EXPECT_FALSE(mText->UI_DoTimerNotify(other));
    EXPECT_TRUE(mText->UI_DoTimerNotify(mText->GetTimerID()));

    qelui::ui::NodeRef<qelui::controls::UI_Popup> popup(new qelui::controls::UI_Popup());
    // A popup as sender is not a text field: the handler throws and the text keeps its value,
    // although the message kind is a finish.
    EXPECT_ANY_THROW(mText->OnEditChanged(
        qelui::controls::UI_InteractiveControlChangedMessage(popup.get(), qelui::controls::kChangeFinish)));
    EXPECT_EQ(mText->GetValue(), u"old");
}

} // namespace
} // namespace tdtest
