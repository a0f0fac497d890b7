// The whole-number and fractional widgets: the unit taken from the label,
// the layout with and without a slider, and field and slider in step.
#include "WidgetFixture.h"

namespace {

using QVT::QVTRect;
using qelui::testing::UIDriver;
using tdtest::Span;

class NumberWidgetsTest : public tdtest::WidgetTest {
protected:
    QVT::IQVTIntegerPropertyWidgetImpl* Whole(const char16_t* label, bool slider, QVTRect r = {0, 0, 300, 40})
    {
        QVT::IQVTIntegerPropertyWidget* w = nullptr;
        EXPECT_EQ(CreateIntegerPropertyWidget(&w, &Root(), &r, 5, 1, slider, label, u"Tip", &mOwner, nullptr), 0u);
        auto* impl = dynamic_cast<QVT::IQVTIntegerPropertyWidgetImpl*>(Keep(w));
        impl->GetField()->GetOSWindow()->UI_SetIdentifier("field");
        if (impl->GetSlider())
            impl->GetSlider()->GetOSWindow()->UI_SetIdentifier("slider");
        return impl;
    }
    static const std::u16string& Unit(QVT::QVTFloatEditWindow* field)
    {
        return dynamic_cast<qelui::controls::UI_HotTextNumber*>(field->GetOSWindow())->GetLabelText();
    }
};

// The unit in "(" (else "[") up to its closing bracket, or the rest, goes
// after the number; the name keeps its space. With a slider the label
// stays whole.
TEST_F(NumberWidgetsTest, UnitTakenFromTheLabel)
{
    struct Row {
        const char16_t* label;
        bool slider;
        const char16_t* name;
        const char16_t* unit;
    };
    for (Row row : {Row{u"Width [px]", false, u"Width ", u"px"}, Row{u"Rate (kbps", false, u"Rate ", u"kbps"},
                    Row{u"Size [a] (b) c", false, u"Size [a] ", u"b"}, Row{u"Count", false, u"Count", u""},
                    Row{u"Width [px]", true, u"Width [px]", u""}}) {
        SCOPED_TRACE(tdtest::Narrow(row.label));
        auto* w = Whole(row.label, row.slider);
        EXPECT_EQ(std::u16string(w->GetLabel()), row.name);
        EXPECT_EQ(tdtest::Text(w->GetBaseImpl()->GetLabelWindow()), std::u16string(row.name) + u": ");
        EXPECT_EQ(Unit(w->GetField()), row.unit);
        EXPECT_EQ(w->HasSlider(), row.slider);
    }
}

// Without a slider the field is placed twice, in the part that ends 51
// before the right edge; with one the slider takes that part and the field
// the last 50. The number field keeps its own width (60 without a unit)
// inside what it is given, and GetControlRight answers where it ends.
TEST_F(NumberWidgetsTest, LayoutWithAndWithoutSlider)
{
    auto* plain = Whole(u"Count", false);
    EXPECT_EQ(Span(plain->GetBaseImpl()->GetLabelWindow()), std::make_pair(0.0f, 100.0f));
    EXPECT_EQ(plain->GetField()->GetBounds(), (QVTRect{107, 0, 167, 17}));
    EXPECT_EQ(plain->GetControlRight(), 167.0f);
    QVTRect out;
    plain->GetBounds(&out);
    EXPECT_EQ(out, (QVTRect{0, 0, 249, 17}));
    EXPECT_EQ(plain->GetHeight(), 17.0f);

    auto* slider = Whole(u"Count", true, {0, 20, 300, 60});
    EXPECT_EQ(Span(slider->GetSlider()), std::make_pair(107.0f, 249.0f));
    EXPECT_EQ(Span(slider->GetField()), std::make_pair(250.0f, 300.0f));
    EXPECT_EQ(slider->GetControlRight(), 249.0f);

    QVTRect narrow{0, 0, 59, 40};
    EXPECT_EQ(plain->SetBounds(&narrow), QVT::kResultNoSuchEntry);
    EXPECT_EQ(plain->GetField()->GetBounds().left, 107.0f);
    EXPECT_EQ(plain->SetBounds(nullptr), QVT::kResultNullArgument);

    QVTRect r{0, 0, 300, 40};
    QVT::IQVTFloatingPropertyWidget* f = nullptr;
    ASSERT_EQ(CreateFloatingPropertyWidget(&f, &Root(), &r, 6, 1, 0, u"Gain (dB)", u"", nullptr, nullptr), 0u);
    Keep(f);
    EXPECT_EQ(r.bottom, 20.0f);
    EXPECT_EQ(f->GetDecimalPlaces(), 2);
    EXPECT_EQ(f->GetIncrement(), 1.0);
    EXPECT_EQ(f->GetMinValue(), std::numeric_limits<double>::lowest());
    EXPECT_EQ(f->GetMaxValue(), std::numeric_limits<double>::max());
    f->SetValue(2.25);
    EXPECT_EQ(f->GetValue(), 2.25);
}

// The setters move slider and field; whole numbers read back truncated;
// the range is the 32-bit integers at first.
TEST_F(NumberWidgetsTest, WholeNumberValues)
{
    auto* w = Whole(u"Count", true);
    EXPECT_EQ(w->GetMinValue(), INT32_MIN);
    EXPECT_EQ(w->GetMaxValue(), INT32_MAX);
    EXPECT_EQ(w->GetField()->GetDecimalPlaces(), 0);
    EXPECT_EQ(w->SetMinValue(0), 0u);
    EXPECT_EQ(w->SetMaxValue(10), 0u);
    EXPECT_EQ(w->GetSlider()->GetMaxValue(), 10.0);
    EXPECT_EQ(w->SetValue(7), 0u);
    EXPECT_EQ(w->GetSlider()->GetValue(), 7.0);
    EXPECT_EQ(w->GetValue(), 7);
    UIDriver::DragSlider(Root(), "slider", {7.9});
    EXPECT_EQ(w->GetField()->GetValue(), 7.9);
    EXPECT_EQ(w->GetValue(), 7);
    ASSERT_EQ(mOwner.reports.size(), 1u);
    EXPECT_EQ(mOwner.reports[0], w);
}

// A drag updates the other control at every step and reports once, at
// its end, from either side.
TEST_F(NumberWidgetsTest, FieldAndSliderKeptTogether)
{
    auto* w = Whole(u"Count", true);
    w->SetMinValue(0);
    w->SetMaxValue(100);
    w->SetValue(50);
    UIDriver::DragSlider(Root(), "slider", {20, 30, 40});
    EXPECT_EQ(w->GetValue(), 40);
    EXPECT_EQ(mOwner.reports.size(), 1u);
    UIDriver::DragSlider(Root(), "slider", {10}, true);
    EXPECT_EQ(mOwner.reports.size(), 1u) << "a cancelled drag reports nothing";

    auto* number = dynamic_cast<qelui::controls::UI_HotTextNumber*>(w->GetField()->GetOSWindow());
    const size_t before = mOwner.reports.size();
    UIDriver::DragHotText(*number, 3);
    EXPECT_EQ(w->GetSlider()->GetValue(), w->GetField()->GetValue());
    EXPECT_EQ(mOwner.reports.size(), before + 1);

    // State: the field and the shared control follow bits 0 and 1.
    EXPECT_EQ(w->SetState(3), 0u);
    EXPECT_EQ(w->GetField()->GetState(), 3u);
    EXPECT_EQ(w->GetSlider()->GetState(), 3u);
}

} // namespace
