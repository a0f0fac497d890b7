// The optional-value widget: an on/off control in front of an inner
// widget, reporting as one widget.
#include "WidgetFixture.h"
#include "qelui/ui/TextMetrics.h"

namespace {

using Impl = QVT::IQVTOptionalPropertyWidgetImpl;
using QVT::QVTRect;
using qelui::testing::UIDriver;
using tdtest::Span;

class OptionalWidgetTest : public tdtest::WidgetTest {
protected:
    QVT::IQVTIntegerPropertyWidgetImpl* WholeInner(QVTRect r = {0, 0, 300, 20})
    {
        QVT::IQVTIntegerPropertyWidget* w = nullptr;
        EXPECT_EQ(CreateIntegerPropertyWidget(&w, &Root(), &r, 12, 1, 0, u"Frames", u"Key frames", &mOwner, &mData),
                  0u);
        return dynamic_cast<QVT::IQVTIntegerPropertyWidgetImpl*>(Keep(w));
    }
    QVT::IQVTStringPropertyWidgetImpl* TextInner(QVTRect r = {0, 0, 300, 20})
    {
        QVT::IQVTStringPropertyWidget* w = nullptr;
        EXPECT_EQ(CreateStringPropertyWidget(&w, &Root(), &r, 13, 1, u"Name", u"Tip", &mOwner, &mData, 0, 0), 0u);
        return dynamic_cast<QVT::IQVTStringPropertyWidgetImpl*>(Keep(w));
    }
    Impl* Wrap(QVT::IQVTPropertyWidget* inner, bool checkBoxStyle, QVTRect r = {0, 0, 400, 40})
    {
        QVT::IQVTOptionalPropertyWidget* w = nullptr;
        EXPECT_EQ(CreateOptionalPropertyWidget(&w, &Root(), &r, inner, 1, checkBoxStyle), 0u);
        EXPECT_EQ(r.bottom, r.top + 18.0f);
        auto* impl = dynamic_cast<Impl*>(Keep(w));
        if (impl->GetCheckBox())
            impl->GetCheckBox()->GetOSWindow()->UI_SetIdentifier("option");
        return impl;
    }
    int mData = 0;
};

// Off at first with the inner widget disabled; ticking enables it and
// reports the wrapper; the inner widget's own changes report the wrapper
// too. A plain number widget gets the 18.0 check box and a name window
// without a colon.
TEST_F(OptionalWidgetTest, CheckBoxAroundAPlainNumber)
{
    tdtest::DefaultFont font;
    qelui::ui::ScopedTextMetrics metrics;
    metrics.SetWidth(u"Frames", 40);
    auto* inner = WholeInner();
    auto* w = Wrap(inner, true);
    EXPECT_FALSE(w->IsOptionSet());
    EXPECT_FALSE(w->GetCheckBox()->GetValue());
    EXPECT_EQ(inner->GetState(), 3u);
    EXPECT_EQ(w->GetID(), 12u);
    EXPECT_EQ(w->GetUserData(), &mData);
    EXPECT_EQ(std::u16string(w->GetToolTip()), u"Key frames");

    // the on/off part takes the inner widget's height (17), the box 2.0 lower
    EXPECT_EQ(w->GetCheckBox()->GetBounds(), (QVTRect{0, 2, 18, 17}));
    ASSERT_NE(w->GetNameWindow(), nullptr);
    EXPECT_EQ(tdtest::Text(w->GetNameWindow()), u"Frames");
    EXPECT_EQ(Span(w->GetNameWindow()), std::make_pair(18.0f, 58.0f));
    EXPECT_FALSE(tdtest::Shown(w->GetBaseImpl()->GetLabelWindow()));
    EXPECT_FALSE(inner->GetShowLabel());
    EXPECT_EQ(inner->GetField()->GetBounds().left, 58.0f);
    QVTRect out;
    w->GetBounds(&out);
    EXPECT_EQ(out, (QVTRect{0, 0, 400, 18}));

    UIDriver::SetCheck(Root(), "option", true);
    EXPECT_TRUE(w->IsOptionSet());
    EXPECT_EQ(inner->GetState(), 1u);
    ASSERT_EQ(mOwner.reports.size(), 1u);
    EXPECT_EQ(mOwner.reports[0], w);

    inner->GetField()->GetOSWindow()->UI_SetIdentifier("field");
    auto* number = dynamic_cast<qelui::controls::UI_HotTextNumber*>(inner->GetField()->GetOSWindow());
    UIDriver::DragHotText(*number, 2);
    ASSERT_EQ(mOwner.reports.size(), 2u);
    EXPECT_EQ(mOwner.reports[1], w) << "the inner widget reports as the wrapper";

    // The owner hears through the adapter, which the wrapper hands out.
    QVT::IQVTPropertyWidgetNotification* n = nullptr;
    EXPECT_EQ(w->GetNotification(&n), 0u);
    EXPECT_NE(n, &mOwner);
    EXPECT_EQ(n->OnWidgetChanged(inner), 0u);
    EXPECT_EQ(mOwner.reports.back(), w);
    void* face = nullptr;
    EXPECT_EQ(n->QueryInterface(QVT::IQVTPropertyWidgetNotification::kIID, &face), 0u);
    EXPECT_EQ(face, n);
    n->Release();
    EXPECT_EQ(n->QueryInterface(QVT::IVUnknown::kIID, nullptr), QVT::kResultNoOwner);
    EXPECT_EQ(n->QueryInterface(QVT::IQVTPropertyWidget::kIID, &face), QVT::kResultNotSupported);
    n->Release();

    // SetOptionSet is not reported.
    EXPECT_EQ(w->SetOptionSet(false), 0u);
    EXPECT_FALSE(w->GetCheckBox()->GetValue());
    EXPECT_EQ(inner->GetState(), 3u);
    EXPECT_EQ(mOwner.reports.size(), 3u);
}

// Other inner widgets: the label column, 7.0, the check box in 15.0, then
// the inner widget; the radio style keeps two thirds of what is right of
// the label column for its buttons.
TEST_F(OptionalWidgetTest, Layouts)
{
    auto* text = TextInner();
    auto* boxed = Wrap(text, true);
    EXPECT_EQ(boxed->GetNameWindow(), nullptr);
    EXPECT_EQ(Span(boxed->GetBaseImpl()->GetLabelWindow()), std::make_pair(0.0f, 100.0f));
    EXPECT_EQ(boxed->GetCheckBox()->GetBounds(), (QVTRect{107, 2, 122, 20}));
    EXPECT_EQ(Span(text->GetEdit()), std::make_pair(122.0f, 400.0f));
    EXPECT_EQ(tdtest::Text(boxed->GetBaseImpl()->GetLabelWindow()), u"Name: ");

    struct Row {
        QVTRect r;
        float radioRight, innerLeft;
    };
    for (Row row : {Row{{0, 30, 400, 40}, 300, 300}, Row{{50, 30, 350, 40}, 283, 283},
                    Row{{0, 30, 80, 40}, 100, 100}}) { // narrower than the label column
        auto* inner = TextInner();
        auto* radio = Wrap(inner, false, row.r);
        EXPECT_EQ(radio->GetCheckBox(), nullptr);
        EXPECT_EQ(radio->GetRadio()->GetBounds().right, row.radioRight);
        EXPECT_EQ(inner->GetEdit()->GetBounds().left, row.innerLeft);
    }
}

// The inner widget is shown with the wrapper and enabled only while the
// wrapper is enabled and the option is on.
TEST_F(OptionalWidgetTest, StateRule)
{
    tdtest::DefaultFont font;
    auto* inner = WholeInner();
    auto* w = Wrap(inner, true);
    struct Row {
        bool option;
        uint32_t state, inner, box;
    };
    for (Row row :
         {Row{false, 1, 3, 1}, Row{true, 1, 1, 1}, Row{true, 3, 3, 3}, Row{true, 0, 0, 0}, Row{false, 0, 2, 0}}) {
        w->SetOptionSet(row.option);
        EXPECT_EQ(w->SetState(row.state), 0u);
        EXPECT_EQ(w->GetState(), row.state);
        EXPECT_EQ(inner->GetState(), row.inner) << row.option << " " << row.state;
        EXPECT_EQ(w->GetCheckBox()->GetState(), row.box);
        // (a static text keeps no disabled bit)
        EXPECT_EQ(w->GetNameWindow()->GetState(), row.state & 1);
    }
}

// SetNotification replaces the adapter in the inner widget too: both
// report to the new owner directly, each as itself.
TEST_F(OptionalWidgetTest, NotificationReplacedInBoth)
{
    auto* inner = TextInner();
    auto* w = Wrap(inner, true);
    QVT::IQVTPropertyWidgetNotification* previous = nullptr;
    EXPECT_EQ(w->SetNotification(&mOtherOwner, &previous), 0u);
    ASSERT_NE(previous, nullptr);
    EXPECT_NE(previous, &mOwner);
    previous->Release();
    UIDriver::SetCheck(Root(), "option", true);
    inner->GetEdit()->GetOSWindow()->UI_SetIdentifier("text");
    UIDriver::TypeAndCommit(Root(), "text", u"typed");
    EXPECT_EQ(mOtherOwner.reports, (std::vector<QVT::IQVTPropertyWidget*>{w, inner}));
    EXPECT_TRUE(mOwner.reports.empty());
}

// The radio style's texts and choice; the check-box style has no texts.
TEST_F(OptionalWidgetTest, RadioStyle)
{
    auto* inner = TextInner();
    auto* w = Wrap(inner, false);
    EXPECT_FALSE(w->IsCheckBoxStyle());
    EXPECT_EQ(w->SetOffText(u"Automatic"), 0u);
    EXPECT_EQ(w->SetOnText(u"Custom"), 0u);
    EXPECT_EQ(std::u16string(w->GetOffText()), u"Automatic");
    EXPECT_EQ(std::u16string(w->GetOnText()), u"Custom");
    auto* group = dynamic_cast<QVT::QVTRadioButtonGroupWindowImpl*>(w->GetRadio());
    group->GetButton(1)->UI_SetIdentifier("on");
    UIDriver::Click(Root(), "on");
    EXPECT_TRUE(w->IsOptionSet());
    EXPECT_EQ(inner->GetState(), 1u);
    ASSERT_EQ(mOwner.reports.size(), 1u);
    EXPECT_EQ(mOwner.reports[0], w);

    auto* boxed = Wrap(TextInner(), true);
    EXPECT_EQ(boxed->SetOffText(u"x"), QVT::kResultNoSuchEntry);
    EXPECT_EQ(boxed->SetOnText(u"x"), QVT::kResultNoSuchEntry);
    EXPECT_EQ(boxed->GetOffText(), nullptr);
    EXPECT_EQ(boxed->GetInnerWidget(nullptr), QVT::kResultNullArgument);
    QVT::IQVTPropertyWidget* got = nullptr;
    EXPECT_EQ(w->GetInnerWidget(&got), 0u);
    EXPECT_EQ(got, inner);
    EXPECT_EQ(got->Release(), 2u); // the test's and the wrapper's
}

// An inner widget that outlives its wrapper reports nobody, rather than a
// wrapper that is gone.
TEST_F(OptionalWidgetTest, InnerWidgetOutlivingItsWrapper)
{
    auto* inner = TextInner();
    QVTRect r{0, 0, 400, 20};
    QVT::IQVTOptionalPropertyWidget* w = nullptr;
    ASSERT_EQ(CreateOptionalPropertyWidget(&w, &Root(), &r, inner, 1, 1), 0u);
    w->SetOptionSet(true);
    EXPECT_EQ(w->Release(), 0u);
    inner->GetEdit()->GetOSWindow()->UI_SetIdentifier("text");
    UIDriver::TypeAndCommit(Root(), "text", u"after");
    EXPECT_TRUE(mOwner.reports.empty());
}

} // namespace
