// The button, check-box and static-text wrappers, driven as the user.
#include <stdexcept>

#include "WindowFixture.h"
#include "qelui/ui/NodeManager.h"
#include "qelui/ui/TextMetrics.h"

namespace {

using qelui::testing::UIDriver;
using qelui::ui::Rect;
using QVT::QVTRect;
using QVT::QVTWindow;
using tdtest::Calls;
using tdtest::Frame;

class BasicWindowsTest : public tdtest::WindowTest {};

int32_t gCursorInCallback = -1;
void RecordCursor(QVTWindow*, void* context)
{
    gCursorInCallback = qelui::ui::UI_NodeManager::Get(false)->GetCurrentCursor();
    ++*static_cast<int*>(context);
}
void Throw(QVTWindow*, void*)
{
    gCursorInCallback = qelui::ui::UI_NodeManager::Get(false)->GetCurrentCursor();
    throw std::runtime_error("command failed");
}

// A click runs the click callback under the wait cursor and leaves the
// arrow, also when the callback throws; a text is shown on the button.
TEST_F(BasicWindowsTest, ButtonClickRunsUnderTheWaitCursor)
{
    QVT::QVTButtonWindow* button = nullptr;
    ASSERT_EQ(QVT::CreateButtonWindow(&button, 5, &Root()), 0u);
    auto* impl = As<QVT::QVTButtonWindowImpl>(button);
    impl->UI_SetIdentifier("browse");
    EXPECT_EQ(button->SetText(u"Browse..."), 0u);
    EXPECT_EQ(impl->qelui::controls::UI_TextButton::GetText(), u"Browse...");
    EXPECT_EQ(button->SetText(nullptr), QVT::kResultNullArgument);
    EXPECT_EQ(std::u16string(button->GetText()), u"Browse...");
    EXPECT_TRUE(impl->UI_WantsKeyboardFocus());

    int clicks = 0;
    button->SetClickCallback(&RecordCursor, &clicks);
    UIDriver::Click(Root(), "browse");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(gCursorInCallback, qelui::ui::kCursorWait);
    EXPECT_EQ(qelui::ui::UI_NodeManager::Get(false)->GetCurrentCursor(), qelui::ui::kCursorArrow);

    // Only a finished change is a click.
    impl->OnControlChanged(tdtest::Change(button, qelui::controls::kChangeBegin));
    impl->OnControlChanged(tdtest::Change(button, qelui::controls::kChangeCancel));
    EXPECT_EQ(clicks, 1);

    gCursorInCallback = -1;
    button->SetClickCallback(&Throw, nullptr);
    EXPECT_THROW(impl->OnControlChanged(tdtest::Change(button, qelui::controls::kChangeFinish)), std::runtime_error);
    EXPECT_EQ(gCursorInCallback, qelui::ui::kCursorWait);
    EXPECT_EQ(qelui::ui::UI_NodeManager::Get(false)->GetCurrentCursor(), qelui::ui::kCursorArrow);
}

// The check box is placed at most 14 high while its bounds keep the
// rectangle asked for.
TEST_F(BasicWindowsTest, CheckBoxPlacedAtMost14High)
{
    QVT::QVTCheckBoxWindow* box = nullptr;
    ASSERT_EQ(QVT::CreateCheckBoxWindow(&box, 1, &Root()), 0u);
    struct Row {
        QVTRect asked;
        Rect placed;
    };
    for (Row row : {Row{{0, 0, 200, 30}, {0, 0, 200, 14}}, Row{{0, 0, 200, 10}, {0, 0, 200, 10}},
                    Row{{5, 6, 105, 20}, {5, 6, 100, 14}}}) {
        EXPECT_EQ(box->SetBounds(&row.asked), 0u);
        EXPECT_EQ(Frame(box), row.placed);
        EXPECT_EQ(box->GetBounds(), row.asked);
    }
    EXPECT_EQ(box->SetBounds(nullptr), QVT::kResultNullArgument);
    auto* impl = As<QVT::QVTCheckBoxWindowImpl>(box);
    EXPECT_EQ(impl->UI_GetFontSize(), 11.0f);
    EXPECT_EQ(impl->qelui::controls::UI_Checkbox::GetValue(), 0);
}

double ReadCheck(QVTWindow* w) { return static_cast<QVT::QVTCheckBoxWindow*>(w)->GetValue() ? 1 : 0; }

// A finished change stores the toolkit's check (any non-zero is on) and
// calls back every time, changed or not; the program's value calls nothing.
TEST_F(BasicWindowsTest, CheckBoxChangeStoresAndCallsBack)
{
    QVT::QVTCheckBoxWindow* box = nullptr;
    QVT::CreateCheckBoxWindow(&box, 1, &Root());
    auto* impl = As<QVT::QVTCheckBoxWindowImpl>(box);
    impl->UI_SetIdentifier("check");
    Calls calls;
    calls.read = &ReadCheck;
    box->SetChangeCallback(&Calls::OnControl, &calls);

    EXPECT_EQ(box->SetValue(true), 0u);
    EXPECT_EQ(impl->qelui::controls::UI_Checkbox::GetValue(), 1);
    EXPECT_TRUE(calls.control.empty());

    struct Row {
        int32_t check;
        bool stored;
    };
    for (Row row : {Row{0, false}, Row{0, false}, Row{2, true}, Row{1, true}}) {
        impl->qelui::controls::UI_Checkbox::SetValue(row.check);
        impl->OnControlChanged(tdtest::Change(box, qelui::controls::kChangeFinish));
        EXPECT_EQ(box->GetValue(), row.stored);
    }
    EXPECT_EQ(calls.values, (std::vector<double>{0, 0, 1, 1}));
    for (int32_t kind : {0, 1, 3})
        impl->OnControlChanged(tdtest::Change(box, kind));
    EXPECT_EQ(calls.control.size(), 4u);

    // The user's click, through the toolkit.
    UIDriver::SetCheck(Root(), "check", false);
    EXPECT_FALSE(box->GetValue());
    ASSERT_EQ(calls.control.size(), 5u);
    EXPECT_EQ(calls.control.back(), box);

    EXPECT_EQ(box->SetText(u"Use Previews"), 0u);
    EXPECT_EQ(impl->qelui::controls::UI_Checkbox::GetText(), u"Use Previews");
    EXPECT_EQ(box->SetText(nullptr), QVT::kResultNullArgument);
    EXPECT_EQ(std::u16string(box->GetText()), u"Use Previews");
}

// A static text is never disabled; multi-line only for the value 1; the
// second alignment never reaches the toolkit.
TEST_F(BasicWindowsTest, StaticTextStateAlignmentAndMultiline)
{
    QVT::QVTStaticTextWindow* text = nullptr;
    ASSERT_EQ(QVT::CreateStaticTextWindow(&text, 1, &Root()), 0u);
    auto* impl = As<QVT::QVTStaticTextWindowImpl>(text);
    EXPECT_EQ(impl->UI_GetFontSize(), 11.0f);
    EXPECT_FALSE(impl->UI_WantsKeyboardFocus());

    struct StateRow {
        uint32_t state;
        bool shown;
        uint32_t reported;
    };
    for (StateRow row : {StateRow{2, false, 0}, StateRow{3, true, 1}, StateRow{7, true, 5}}) {
        SCOPED_TRACE(row.state);
        text->SetState(row.state);
        EXPECT_EQ(impl->UI_IsShown(), row.shown);
        EXPECT_FALSE(impl->IsDisabled());
        EXPECT_EQ(text->GetState(), row.reported);
    }

    struct MultiRow {
        uint8_t value;
        bool toolkit;
    };
    for (MultiRow row : {MultiRow{2, false}, MultiRow{1, true}, MultiRow{0, false}}) {
        text->SetMultiline(row.value);
        EXPECT_EQ(text->IsMultiline(), row.value);
        EXPECT_EQ(impl->IsMultiLine(), row.toolkit);
    }

    EXPECT_EQ(text->GetAlignment(), 0);
    EXPECT_EQ(text->GetSecondAlignment(), 1);
    text->SetAlignment(2);
    EXPECT_EQ(text->SetSecondAlignment(0), 0u);
    EXPECT_EQ(impl->qelui::controls::UI_StaticText::GetAlignment(), 2);
    EXPECT_EQ(text->GetSecondAlignment(), 0);
    EXPECT_EQ(text->GetAlignment(), 2);

    EXPECT_EQ(text->SetText(u"Width:"), 0u);
    EXPECT_EQ(impl->qelui::controls::UI_StaticText::GetValue(), u"Width:");
    EXPECT_EQ(text->SetText(nullptr), QVT::kResultNullArgument);
    EXPECT_EQ(std::u16string(text->GetText()), u"Width:");
}

// Widths and line heights are ceilings of the default font's measures of
// the text the toolkit shows.
TEST_F(BasicWindowsTest, StaticTextMeasuresInTheDefaultFont)
{
    tdtest::DefaultFont font;
    QVT::QVTStaticTextWindow* text = nullptr;
    QVT::CreateStaticTextWindow(&text, 1, &Root());
    auto* impl = As<QVT::QVTStaticTextWindowImpl>(text);
    text->SetText(u"stored");
    // The toolkit's text, not the stored copy, is measured.
    impl->qelui::controls::UI_StaticText::SetValue(u"Frame Rate:");
    struct Row {
        float measured, width;
    };
    for (Row row : {Row{37.2f, 38}, Row{40, 40}, Row{0.01f, 1}}) {
        qelui::ui::ScopedTextMetrics metrics;
        metrics.SetWidth(u"Frame Rate:", row.measured).SetWidth(u"stored", 500);
        EXPECT_EQ(text->GetTextWidth(), row.width);
    }
    qelui::ui::ScopedTextMetrics metrics;
    metrics.SetExtents(10.6f, 2.9f);
    EXPECT_EQ(text->GetLineHeight(), 14.0f);
}

// Every SetBounds hands the stored tooltip to the toolkit again, an empty
// one too; the static text passes no keys on while attached.
TEST_F(BasicWindowsTest, StaticTextReappliesItsToolTip)
{
    QVT::QVTStaticTextWindow* text = nullptr;
    QVT::CreateStaticTextWindow(&text, 1, &Root());
    qelui::ui::UI_Node* node = text->GetOSWindow();
    node->UI_SetToolTip(u"stale", 10);
    const QVTRect r{0, 0, 80, 14};
    EXPECT_EQ(text->SetBounds(&r), 0u);
    EXPECT_EQ(node->UI_GetToolTip(), u"");
    EXPECT_EQ(node->UI_GetToolTipWidth(), 400.0f);
    text->SetToolTip(u"Frame size");
    node->UI_SetToolTip(u"stale", 10);
    EXPECT_EQ(text->SetBounds(nullptr), QVT::kResultNullArgument);
    EXPECT_EQ(node->UI_GetToolTip(), u"Frame size");
    EXPECT_EQ(Frame(text), (Rect{0, 0, 80, 14}));

    EXPECT_FALSE(node->UI_DoKeyboardEvent({qelui::ui::kKeyDown, qelui::ui::KeyboardCode::Space}));
}

} // namespace
