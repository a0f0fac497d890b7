// The slider wrapper: its own range and value, the clamp on user changes,
// the two callbacks and the keys it keeps.
#include "WindowFixture.h"

namespace {

using qelui::testing::UIDriver;
using qelui::ui::KeyboardCode;
using qelui::ui::Rect;
using QVT::QVTRect;
using QVT::QVTSliderWindowImpl;
using tdtest::Calls;

class SliderWindowTest : public tdtest::WindowTest {
protected:
    QVTSliderWindowImpl* Make()
    {
        QVT::QVTSliderWindow* w = nullptr;
        EXPECT_EQ(QVT::CreateSliderWindow(&w, 8, &Root()), 0u);
        auto* impl = As<QVTSliderWindowImpl>(w);
        impl->UI_SetIdentifier("slider");
        return impl;
    }
    static double Toolkit(QVTSliderWindowImpl* s) { return s->qelui::controls::UI_Slider::GetValue(); }
};

double ReadSlider(QVT::QVTWindow* w)
{
    auto* s = dynamic_cast<QVTSliderWindowImpl*>(w);
    // The stored value must already be written back into the toolkit.
    EXPECT_EQ(s->GetValue(), s->qelui::controls::UI_Slider::GetValue());
    return s->GetValue();
}

// A fresh slider's own values, never handed to the toolkit; SetValue
// clamps to the toolkit's extent; a new minimum leaves the value alone.
TEST_F(SliderWindowTest, RangeAndValue)
{
    auto* s = Make();
    EXPECT_EQ(s->GetMinValue(), 0.0);
    EXPECT_EQ(s->GetMaxValue(), 100.0);
    EXPECT_EQ(s->GetValue(), 50.0);
    const auto untouched = s->GetExtent();
    EXPECT_NE(untouched, (std::pair<double, double>{0.0, 100.0}));
    EXPECT_EQ(s->GetDirection(), 0);

    s->SetMinValue(10);
    s->SetMaxValue(20);
    EXPECT_EQ(s->GetExtent(), (std::pair<double, double>{10.0, 20.0}));
    struct Row {
        double asked, stored;
    };
    for (Row row : {Row{25, 20}, Row{5, 10}, Row{12.5, 12.5}}) {
        EXPECT_EQ(s->SetValue(row.asked), 0u);
        EXPECT_EQ(s->GetValue(), row.stored);
        EXPECT_EQ(Toolkit(s), row.stored);
    }
    s->SetMinValue(15);
    EXPECT_EQ(s->GetValue(), 12.5);
}

// The track is 14 high, centred, without rounding.
TEST_F(SliderWindowTest, BoundsCentreA14HighTrack)
{
    auto* s = Make();
    struct Row {
        QVTRect asked, kept;
    };
    for (Row row : {Row{{0, 0, 200, 30}, {0, 8, 200, 22}}, Row{{0, 0, 200, 10}, {0, -2, 200, 12}},
                    Row{{5, 1, 50, 16}, {5, 1.5f, 50, 15.5f}}}) {
        EXPECT_EQ(s->SetBounds(&row.asked), 0u);
        EXPECT_EQ(s->GetBounds(), row.kept);
        EXPECT_EQ(s->UI_GetLocalRectF(), (Rect{row.kept.left, row.kept.top, row.kept.right - row.kept.left, 14.0f}));
    }
    EXPECT_EQ(s->SetBounds(nullptr), QVT::kResultNullArgument);
    const size_t before = Root().GetInvalidateCount();
    s->SetState(3);
    EXPECT_TRUE(s->IsDisabled());
    EXPECT_GT(Root().GetInvalidateCount(), before);
}

// A drag: the changing callback per value, the changed one at the end,
// each after the value was clamped to the stored range and written back;
// a cancelled drag calls neither.
TEST_F(SliderWindowTest, DragCallsBackAfterTheClamp)
{
    auto* s = Make();
    const QVTRect r{0, 0, 200, 14};
    s->SetBounds(&r);
    s->SetMinValue(0);
    s->SetMaxValue(100);
    // A toolkit extent wider than the stored range.
    s->SetExtent({0.0, 1000.0});
    Calls changing, changed;
    changing.read = changed.read = &ReadSlider;
    s->SetValueChangingCallback(&Calls::OnControl, &changing);
    s->SetValueChangedCallback(&Calls::OnControl, &changed);
    UIDriver::DragSlider(Root(), "slider", {40, 500});
    EXPECT_EQ(changing.values, (std::vector<double>{40, 100}));
    EXPECT_EQ(changed.values, (std::vector<double>{100}));
    EXPECT_EQ(Toolkit(s), 100.0);

    UIDriver::DragSlider(Root(), "slider", {30}, true);
    EXPECT_EQ(changing.values.size(), 3u);
    EXPECT_EQ(changed.values.size(), 1u);
    EXPECT_EQ(s->GetValue(), 30.0);
    EXPECT_EQ(changing.control.back(), static_cast<QVT::QVTWindow*>(s));
}

// Up and Down are swallowed; other keys reach the toolkit slider.
TEST_F(SliderWindowTest, KeysUpAndDownAreSwallowed)
{
    auto* s = Make();
    s->SetMinValue(0);
    s->SetMaxValue(100);
    s->SetLineSize(5);
    s->SetValue(50);
    Calls changed;
    s->SetValueChangedCallback(&Calls::OnControl, &changed);
    for (KeyboardCode code : {KeyboardCode::Up, KeyboardCode::Down}) {
        EXPECT_TRUE(s->UI_DoKeyboardEvent({qelui::ui::kKeyDown, code}));
        EXPECT_EQ(Toolkit(s), 50.0);
    }
    EXPECT_TRUE(changed.control.empty());
    EXPECT_TRUE(s->UI_DoKeyboardEvent({qelui::ui::kKeyDown, KeyboardCode::Right}));
    EXPECT_EQ(s->GetValue(), 55.0);
    EXPECT_EQ(changed.control.size(), 1u);
    EXPECT_FALSE(s->UI_DoKeyboardEvent({qelui::ui::kKeyUp, KeyboardCode::Up}));

    // The same through the window, the slider holding the focus.
    ASSERT_TRUE(s->UI_GainKeyboardFocus());
    UIDriver::PressKey(Root(), KeyboardCode::Down);
    EXPECT_EQ(s->GetValue(), 55.0);
    UIDriver::PressKey(Root(), KeyboardCode::Left);
    EXPECT_EQ(s->GetValue(), 50.0);
    EXPECT_EQ(changed.control.size(), 2u);
}

} // namespace
