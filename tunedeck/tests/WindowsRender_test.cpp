// One wrapper of every kind on a panel, drawn by the toolkit's Cairo back
// end: each box lies where its model frame says.
#include <cstdlib>

#include "WindowFixture.h"
#include "qelui/render/Render.h"

namespace {

using QVT::QVTRect;

class WindowsRenderTest : public tdtest::WindowTest {};

int Grey(const qelui::render::RenderedImage& image, int x, int y)
{
    const uint8_t* p = image.At(x, y);
    return (p[0] + p[1] + p[2]) / 3;
}

TEST_F(WindowsRenderTest, EveryBoxLiesAtItsFrame)
{
    auto* panel = new qelui::ui::UI_SubView();
    mWindow->Add(panel, {0, 0, 400, 200});

    QVT::QVTButtonWindow* button = nullptr;
    QVT::CreateButtonWindow(&button, 1, panel);
    const QVTRect buttonBox{10, 10, 110, 40};
    button->SetBounds(&buttonBox);

    QVT::QVTCheckBoxWindow* check = nullptr;
    QVT::CreateCheckBoxWindow(&check, 2, panel);
    // A mark larger than the box shows the box's own height.
    As<QVT::QVTCheckBoxWindowImpl>(check)->SetMarkSize(30);
    const QVTRect checkBox{10, 50, 110, 80};
    check->SetBounds(&checkBox);

    QVT::QVTEditWindow* edit = nullptr;
    QVT::CreateEditWindow(&edit, 3, panel, false, false);
    const QVTRect editBox{150, 10, 250, 30};
    edit->SetBounds(&editBox);

    QVT::QVTPopUpWindow* popup = nullptr;
    QVT::CreatePopUpWindow(&popup, 4, panel);
    const QVTRect popupBox{150, 50, 250, 70};
    popup->SetBounds(&popupBox);

    QVT::QVTSliderWindow* slider = nullptr;
    QVT::CreateSliderWindow(&slider, 5, panel);
    const QVTRect sliderBox{10, 100, 210, 130};
    slider->SetBounds(&sliderBox);

    QVT::QVTFloatEditWindow* number = nullptr;
    QVT::CreateFloatEditWindow(&number, 6, panel);
    number->SetAlignment(2);
    const QVTRect numberBox{300, 10, 500, 30};
    number->SetBounds(&numberBox);

    QVT::QVTRadioButtonGroupWindow* radio = nullptr;
    QVT::CreateRadioButtonGroupWindow(&radio, 7, panel);
    radio->SetState(1);
    radio->AddItem(u"", 1);
    radio->AddItem(u"", 2);
    const QVTRect radioBox{300, 100, 400, 118};
    radio->SetBounds(&radioBox);

    const qelui::render::RenderedImage image = qelui::render::RenderToImage(*panel);
    ASSERT_EQ(image.width, 400);
    const int background = Grey(image, 395, 195);
    auto near = [](int value, int want) { return std::abs(value - want) <= 2; };

    // Faces filling their frames, corner to corner, nothing outside.
    struct Box {
        const char* name;
        int left, top, right, bottom, face;
    };
    for (Box b :
         {Box{"button", 10, 10, 110, 40, 204}, Box{"popup", 150, 50, 250, 70, 204}, Box{"edit", 150, 10, 250, 30, 255},
          Box{"check", 10, 50, 40, 64, 255}, Box{"slider track", 20, 108, 200, 122, 178},
          Box{"radio 0", 300, 102, 312, 114, 255}, Box{"radio 1", 350, 102, 362, 114, 255}}) {
        SCOPED_TRACE(b.name);
        EXPECT_TRUE(near(Grey(image, b.left, b.top), b.face)) << Grey(image, b.left, b.top);
        EXPECT_TRUE(near(Grey(image, b.right - 1, b.bottom - 1), b.face)) << Grey(image, b.right - 1, b.bottom - 1);
        EXPECT_TRUE(near(Grey(image, b.right - 1, b.bottom), background)) << Grey(image, b.right - 1, b.bottom);
        EXPECT_TRUE(near(Grey(image, b.left, b.top - 1), background)) << Grey(image, b.left, b.top - 1);
    }
    // Between the radio columns lies nothing but the group's background.
    EXPECT_TRUE(near(Grey(image, 330, 108), background));

    // The number is 60 wide: its right-aligned text ends inside the frame,
    // and nothing is drawn past it.
    int lastInk = -1;
    for (int y = 10; y < 30; ++y)
        for (int x = 300; x < 400; ++x)
            if (!near(Grey(image, x, y), background))
                lastInk = std::max(lastInk, x);
    EXPECT_GE(lastInk, 340);
    EXPECT_LT(lastInk, 360);
}

} // namespace
