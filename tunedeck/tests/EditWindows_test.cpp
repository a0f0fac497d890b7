// The text field and number field wrappers, driven as the user.
#include <cmath>
#include <limits>

#include "WindowFixture.h"
#include "qelui/ui/TextMetrics.h"

namespace {

using qelui::controls::kChangeBegin;
using qelui::controls::kChangeCancel;
using qelui::controls::kChangeContinue;
using qelui::controls::kChangeFinish;
using qelui::testing::UIDriver;
using qelui::ui::Rect;
using QVT::QVTRect;
using QVT::QVTWindow;
using tdtest::Calls;
using tdtest::Change;
using tdtest::Frame;

class EditWindowsTest : public tdtest::WindowTest {
protected:
    QVT::QVTFloatEditWindowImpl* Number(const char* name = "n")
    {
        QVT::QVTFloatEditWindow* w = nullptr;
        EXPECT_EQ(QVT::CreateFloatEditWindow(&w, 1, &Root()), 0u);
        auto* impl = As<QVT::QVTFloatEditWindowImpl>(w);
        impl->UI_SetIdentifier(name);
        return impl;
    }
    // The toolkit number shows `value`, then reports a change of `kind`.
    static void Report(QVT::QVTFloatEditWindowImpl* n, double value, int32_t kind)
    {
        n->qelui::controls::UI_HotTextNumber::SetValue(value);
        n->OnControlChanged(Change(n, kind));
    }
};

double ReadNumber(QVTWindow* w) { return static_cast<QVT::QVTFloatEditWindow*>(w)->GetValue(); }

// The toolkit options of each creation, the field's margins and the
// reported options.
TEST_F(EditWindowsTest, TextFieldOptions)
{
    struct Row {
        bool primary, secondary;
        uint32_t options;
    };
    for (Row row : {Row{false, false, 0}, Row{true, false, 0x5}, Row{false, true, 0x20}, Row{true, true, 0x25}}) {
        SCOPED_TRACE(row.options);
        QVT::QVTEditWindow* edit = nullptr;
        ASSERT_EQ(QVT::CreateEditWindow(&edit, 1, &Root(), row.primary, row.secondary), 0u);
        auto* impl = As<QVT::QVTEditWindowImpl>(edit);
        EXPECT_EQ(impl->GetOptions(), row.options);
        EXPECT_EQ(edit->HasPrimaryOption(), row.primary);
        EXPECT_EQ(impl->GetMargins(), (qelui::ui::Point{4, 0}));
        EXPECT_EQ(impl->qelui::controls::UI_TextEdit::GetAlignment(), 0);
        EXPECT_EQ(edit->GetEditKind(), 3);
        EXPECT_EQ(edit->GetUserValue(), 0);
        edit->SetUserValue(9);
        edit->SetUserFlag(true);
        EXPECT_EQ(edit->GetUserValue(), 9);
        EXPECT_TRUE(edit->GetUserFlag());
        edit->Release();
    }
}

// A committed text that differs calls back once; the same text again, the
// program's text and changes that are not finished call nothing.
TEST_F(EditWindowsTest, TextFieldCallsBackForANewCommittedText)
{
    QVT::QVTEditWindow* edit = nullptr;
    QVT::CreateEditWindow(&edit, 1, &Root(), false, false);
    auto* impl = As<QVT::QVTEditWindowImpl>(edit);
    impl->UI_SetIdentifier("name");
    Calls calls;
    edit->SetChangeCallback(&Calls::OnControl, &calls);

    EXPECT_EQ(edit->SetText(u"Clip"), 0u);
    EXPECT_EQ(impl->qelui::controls::UI_TextEdit::GetValue(), u"Clip");
    EXPECT_EQ(edit->SetText(nullptr), QVT::kResultNullArgument);
    EXPECT_TRUE(calls.control.empty());

    UIDriver::TypeAndCommit(Root(), "name", u"Clip");
    EXPECT_TRUE(calls.control.empty());
    UIDriver::TypeAndCommit(Root(), "name", u"Clip 2");
    ASSERT_EQ(calls.control.size(), 1u);
    EXPECT_EQ(calls.control[0], edit);
    EXPECT_EQ(std::u16string(edit->GetText()), u"Clip 2");

    impl->qelui::controls::UI_TextEdit::SetValue(u"typed");
    for (int32_t kind : {0, 1, 3})
        impl->OnControlChanged(Change(edit, kind));
    EXPECT_EQ(calls.control.size(), 1u);
    EXPECT_EQ(std::u16string(edit->GetText()), u"Clip 2");

    // The field's mouse hook keeps events from the toolkit field.
    EXPECT_FALSE(impl->UI_DoMouseEvent(impl, qelui::ui::MouseEvent(qelui::ui::MouseAction::Press, {1, 1})));
    const QVTRect r{0, 0, 120, 20};
    edit->SetBounds(&r);
    EXPECT_EQ(Frame(edit), (Rect{0, 0, 120, 20}));
    edit->SetState(3);
    EXPECT_TRUE(impl->IsDisabled());
}

// A new number field's values, and what reaches the toolkit.
TEST_F(EditWindowsTest, NumberFieldDefaults)
{
    auto* n = Number();
    EXPECT_EQ(n->GetMinValue(), 0.0);
    EXPECT_EQ(n->GetMaxValue(), 100.0);
    EXPECT_EQ(n->GetValue(), 50.0);
    EXPECT_EQ(n->GetIncrement(), 1.0);
    EXPECT_EQ(n->GetDecimalPlaces(), 2);
    EXPECT_EQ(n->GetAlignment(), 0);
    EXPECT_EQ(n->GetEditKind(), 2);
    EXPECT_EQ(n->qelui::controls::UI_HotTextNumber::GetValue(), 50.0);
    EXPECT_EQ(n->qelui::controls::UI_HotTextNumber::GetMaxValue(), 100.0);
    EXPECT_EQ(n->qelui::controls::UI_HotTextNumber::GetDecimalPlaces(), 2);
    EXPECT_NE(n->GetFormatFlags() & 0x8u, 0u);
    EXPECT_EQ(n->UI_GetFontSize(), 11.0f);
    EXPECT_TRUE(n->UI_WantsKeyboardFocus());

    // 0.0 is no maximum: stored, but the toolkit keeps its own.
    EXPECT_EQ(n->SetMaxValue(0.0), 0u);
    EXPECT_EQ(n->GetMaxValue(), 0.0);
    EXPECT_EQ(n->qelui::controls::UI_HotTextNumber::GetMaxValue(), 100.0);
    n->SetMaxValue(500);
    EXPECT_EQ(n->qelui::controls::UI_HotTextNumber::GetMaxValue(), 500.0);

    n->SetAlignment(2);
    EXPECT_EQ(n->SetAlignment(5), 0u);
    EXPECT_EQ(n->GetAlignment(), 5);
    EXPECT_EQ(n->qelui::controls::UI_HotText::GetAlignment(), 2);

    n->SetLabel(u"fps");
    EXPECT_EQ(n->GetLabelText(), u"fps");
    EXPECT_EQ(n->GetLabelSpacing(), 4.0f);
    EXPECT_FALSE(n->GetOverwritePostLabel());
}

// The number is 60 wide at most without a label; a label makes it 60 plus
// the label's measured width, whatever was asked.
TEST_F(EditWindowsTest, NumberFieldWidthRule)
{
    tdtest::DefaultFont font;
    auto* n = Number();
    struct Row {
        const char16_t* label;
        QVTRect asked, placed;
    };
    const Row rows[] = {
        {nullptr, {0, 0, 200, 20}, {0, 0, 60, 20}},
        {nullptr, {0, 0, 40, 20}, {0, 0, 40, 20}},
        {u"Quality", {0, 0, 200, 20}, {0, 0, 85.5f, 20}},
        {u"Quality", {10, 0, 50, 20}, {10, 0, 95.5f, 20}},
    };
    qelui::ui::ScopedTextMetrics metrics;
    metrics.SetWidth(u"Quality", 25.5f);
    for (const Row& row : rows) {
        if (row.label)
            n->SetLabel(row.label);
        EXPECT_EQ(n->SetBounds(&row.asked), 0u);
        EXPECT_EQ(n->GetBounds(), row.placed);
        EXPECT_EQ(Frame(n), (Rect{row.placed.left, row.placed.top, row.placed.right - row.placed.left,
                                  row.placed.bottom - row.placed.top}));
    }
    EXPECT_EQ(n->SetBounds(nullptr), QVT::kResultNullArgument);
}

// Outside in-place editing a change in progress calls the changing
// callback for a new value only, and a finished change always calls the
// changed callback.
TEST_F(EditWindowsTest, NumberFieldChangesOutsideInPlaceEditing)
{
    auto* n = Number();
    Calls changing, changed;
    changing.read = changed.read = &ReadNumber;
    n->SetValueChangingCallback(&Calls::OnControl, &changing);
    n->SetValueChangedCallback(&Calls::OnControl, &changed);
    ASSERT_FALSE(n->IsEditingInPlace());
    for (double v : {51.0, 52.0, 52.0, 53.0})
        Report(n, v, kChangeContinue);
    EXPECT_EQ(changing.values, (std::vector<double>{51, 52, 53}));
    EXPECT_TRUE(changed.values.empty());
    Report(n, 53, kChangeFinish);
    EXPECT_EQ(changed.values, (std::vector<double>{53}));
    Report(n, 53, kChangeCancel);
    EXPECT_EQ(changed.values, (std::vector<double>{53, 53}));
    Report(n, 20, kChangeBegin);
    EXPECT_EQ(changing.values.size(), 3u);
    EXPECT_EQ(n->GetValue(), 53.0);

    // A stored value that is no number never equals the toolkit's.
    n->SetValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(n->GetValue()));
    n->OnControlChanged(Change(n, kChangeContinue));
    EXPECT_EQ(changing.values.size(), 4u);
    EXPECT_EQ(n->GetValue(), 20.0);
    EXPECT_EQ(changing.control.back(), static_cast<QVTWindow*>(n));
}

// While the user types over the number, only a finished change to a new
// value calls back, and only the changed callback.
TEST_F(EditWindowsTest, NumberFieldChangesWhileEditingInPlace)
{
    auto* n = Number();
    const QVTRect r{0, 0, 60, 20};
    n->SetBounds(&r);
    Calls changing, changed;
    changing.read = changed.read = &ReadNumber;
    n->SetValueChangingCallback(&Calls::OnControl, &changing);
    n->SetValueChangedCallback(&Calls::OnControl, &changed);
    UIDriver::ClickAt(*n, {30, 10});
    ASSERT_TRUE(n->IsEditingInPlace());

    Report(n, 50, kChangeFinish);
    Report(n, 50, kChangeCancel);
    Report(n, 70, kChangeContinue);
    EXPECT_TRUE(changing.values.empty());
    EXPECT_TRUE(changed.values.empty());
    EXPECT_EQ(n->GetValue(), 50.0);
    Report(n, 70, kChangeFinish);
    EXPECT_EQ(changed.values, (std::vector<double>{70}));

    // The typed text, committed through the toolkit's editor.
    UIDriver::TypeAndCommit(*n, qelui::controls::kInPlaceEditIdentifier, u"75");
    EXPECT_EQ(changed.values, (std::vector<double>{70, 75}));
    EXPECT_TRUE(changing.values.empty());
    EXPECT_FALSE(n->IsEditingInPlace());
}

// A drag steps the number: the changing callback per step, the changed
// callback at the release.
TEST_F(EditWindowsTest, NumberFieldDraggedByTheUser)
{
    auto* n = Number();
    const QVTRect r{0, 0, 60, 20};
    n->SetBounds(&r);
    Calls changing, changed;
    changing.read = changed.read = &ReadNumber;
    n->SetValueChangingCallback(&Calls::OnControl, &changing);
    n->SetValueChangedCallback(&Calls::OnControl, &changed);
    UIDriver::DragHotText(*n, 3);
    EXPECT_EQ(changing.values, (std::vector<double>{51, 52, 53}));
    EXPECT_EQ(changed.values, (std::vector<double>{53}));
    EXPECT_EQ(n->GetValue(), 53.0);
}

} // namespace
