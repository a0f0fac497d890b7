// A column with one property widget of every kind and the preset-name
// dialog, drawn by the toolkit's Cairo back end: each control's face lies
// at its model frame. The widgets draw nothing of their own.
#include <cstdlib>

#include "WidgetFixture.h"
#include "qelui/render/Render.h"
#include "tunedeck/QVTPresetNameDialog.h"
#include "tunedeck/TuneDeck.h"

namespace {

using QVT::QVTRect;

// Averages the pixel's first three bytes; for a grey face they are equal, so their order does not
// matter.
int Grey(const qelui::render::RenderedImage& image, int x, int y)
{
    const uint8_t* p = image.At(x, y);
    return (p[0] + p[1] + p[2]) / 3;
}

// Allows two steps of rounding either way: for a wanted 204, the values 202 to 206 pass.
bool Near(int value, int want) { return std::abs(value - want) <= 2; }

// A face of the toolkit's look: its colour at the frame's two corners
// (`size` limits a check mark's square), the background just outside.
struct Face {
    const char* name;
    qelui::ui::Rect frame;
    int colour;
    // At 0 the whole frame is the face; otherwise the face is a square of this side at the frame's
    // top left corner.
    float size = 0;
};

// Right and bottom are exclusive edges, so the last pixel of the face is one less. A mark of size
// 12 at 10, 10 has its edges at 22: the face is probed at (10, 10) and (21, 21), the background at
// (10, 9) above and (21, 22) below. A face one pixel too large or too small in height, or shifted
// up or down, therefore fails.
void ExpectFaces(const qelui::render::RenderedImage& image, const std::vector<Face>& faces, int background)
{
    for (const Face& f : faces) {
        SCOPED_TRACE(f.name);
        const int left = int(f.frame.left), top = int(f.frame.top);
        const int right = f.size > 0 ? left + int(f.size) : int(f.frame.left + f.frame.width);
        const int bottom = f.size > 0 ? top + int(f.size) : int(f.frame.top + f.frame.height);
        EXPECT_TRUE(Near(Grey(image, left, top), f.colour)) << Grey(image, left, top);
        EXPECT_TRUE(Near(Grey(image, right - 1, bottom - 1), f.colour)) << Grey(image, right - 1, bottom - 1);
        EXPECT_TRUE(Near(Grey(image, left, top - 1), background)) << Grey(image, left, top - 1);
        EXPECT_TRUE(Near(Grey(image, right - 1, bottom), background)) << Grey(image, right - 1, bottom);
    }
}

constexpr int kButtonFace = 204, kPopupFace = 204, kEditFace = 255, kMarkFace = 255;

class WidgetsRenderTest : public tdtest::WidgetTest {};

TEST_F(WidgetsRenderTest, EveryWidgetKindInAColumn)
{
    auto* panel = new qelui::ui::UI_SubView();
    mWindow->Add(panel, {0, 0, 400, 340});
    // Without a bottom the row is 40 high: row(40) is left 10, top 40, right 310, bottom 80. The
    // tops have to leave background between the controls' faces, because ExpectFaces looks at the
    // pixel just above and just below each one.
    const auto row = [](float top, float bottom = 0) { return QVTRect{10, top, 310, bottom != 0 ? bottom : top + 40}; };

    QVTRect r = row(10);
    QVT::IQVTBoolPropertyWidget* check = nullptr;
    ASSERT_EQ(CreateBoolPropertyWidget(&check, panel, &r, 1, 1, u"On", u"", nullptr, nullptr), 0u);
    r = row(40);
    QVT::IQVTCmdButtonPropertyWidget* command = nullptr;
    ASSERT_EQ(CreateCmdButtonPropertyWidget(&command, panel, &r, 2, 1, u"", nullptr, nullptr), 0u);
    r = row(80);
    QVT::IQVTStringPropertyWidget* text = nullptr;
    ASSERT_EQ(CreateStringPropertyWidget(&text, panel, &r, 3, 1, u"Name", u"", nullptr, nullptr, 0, 0), 0u);
    r = row(110);
    QVT::IQVTFileFolderPropertyWidget* folder = nullptr;
    ASSERT_EQ(CreateFileFolderPropertyWidget(&folder, panel, &r, 4, 1, u"Folder", u"", nullptr, nullptr, 1), 0u);
    r = row(140);
    QVT::IQVTIntegerPropertyWidget* whole = nullptr;
    ASSERT_EQ(CreateIntegerPropertyWidget(&whole, panel, &r, 5, 1, 1, u"Count", u"", nullptr, nullptr), 0u);
    r = row(170);
    QVT::IQVTFloatingPropertyWidget* fraction = nullptr;
    ASSERT_EQ(CreateFloatingPropertyWidget(&fraction, panel, &r, 6, 1, 0, u"Gain", u"", nullptr, nullptr), 0u);
    r = row(200);
    QVT::IQVTEnumPropertyWidget* list = nullptr;
    ASSERT_EQ(CreateEnumPropertyWidget(&list, panel, &r, 7, 1, 1, u"Mode", u"", nullptr, 0, nullptr), 0u);
    for (uint32_t v : {1u, 2u, 3u}) {
        const QVT::PropertyEnumItem item{u"", v};
        list->AddItem(&item, 0);
    }
    r = row(230);
    QVT::IQVTRatioPropertyWidget* ratio = nullptr;
    ASSERT_EQ(CreateRatioPropertyWidget(&ratio, panel, &r, 8, 1, u"Aspect", u"", nullptr, nullptr), 0u);
    const QVT::PropertyRatioItem square{u"Square", 1, false, 1, 1};
    ratio->AddItem(&square, 1);
    r = row(260);
    QVT::IQVTExEnumPropertyWidget* rate = nullptr;
    ASSERT_EQ(CreateExEnumPropertyWidget(&rate, panel, &r, 9, 1, 28, u"Rate", u"", nullptr, nullptr), 0u);
    r = row(290);
    QVT::IQVTBoolPropertyWidget* inner = nullptr;
    ASSERT_EQ(CreateBoolPropertyWidget(&inner, panel, &r, 10, 1, u"Inner", u"", nullptr, nullptr), 0u);
    QVT::IQVTOptionalPropertyWidget* optional = nullptr;
    ASSERT_EQ(CreateOptionalPropertyWidget(&optional, panel, &r, inner, 1, 1), 0u);
    // The optional widget was made around inner, so the test gives up its own reference here. That
    // is why inner is missing from the list handed to Keep; listed there, it would be released a
    // second time at the end.
    inner->Release();
    for (QVT::IQVTPropertyWidget* w : std::initializer_list<QVT::IQVTPropertyWidget*>{
             check, command, text, folder, whole, fraction, list, ratio, rate, optional})
        Keep(w);

    const auto frame = [](QVT::QVTWindow* w) { return tdtest::Frame(w); };
    // The controls are reached through the Impl interfaces. The integer and floating widgets get
    // no cast and no entry in faces: they are drawn with the others, but their faces are not
    // probed.
    auto* checkImpl = dynamic_cast<QVT::IQVTBoolPropertyWidgetImpl*>(check);
    auto* commandImpl = dynamic_cast<QVT::IQVTCmdButtonPropertyWidgetImpl*>(command);
    auto* textImpl = dynamic_cast<QVT::IQVTStringPropertyWidgetImpl*>(text);
    auto* folderImpl = dynamic_cast<QVT::IQVTFileFolderPropertyWidgetImpl*>(folder);
    auto* listImpl = dynamic_cast<QVT::IQVTEnumPropertyWidgetImpl*>(list);
    auto* ratioImpl = dynamic_cast<QVT::IQVTRatioPropertyWidgetImpl*>(ratio);
    auto* rateImpl = dynamic_cast<QVT::IQVTExEnumPropertyWidgetImpl*>(rate);
    auto* optionalImpl = dynamic_cast<QVT::IQVTOptionalPropertyWidgetImpl*>(optional);
    const std::vector<Face> faces = {
        {"check box", frame(checkImpl->GetCheckBox()), kMarkFace, 12},
        {"command button", frame(commandImpl->GetButton()), kButtonFace},
        {"text field", frame(textImpl->GetEdit()), kEditFace},
        {"folder field", frame(folderImpl->GetPathField()), kEditFace},
        {"browse button", frame(folderImpl->GetButton()), kButtonFace},
        {"choice list", frame(listImpl->GetList()), kPopupFace},
        {"ratio list", frame(ratioImpl->GetList()), kPopupFace},
        {"custom-value list", frame(rateImpl->GetList()), kPopupFace},
        {"option box", frame(optionalImpl->GetCheckBox()), kMarkFace, 12},
    };
    // The frames are where the widgets' layouts put them.
    EXPECT_EQ(faces[1].frame.left, 240.0f);
    // The indexes follow the order of faces: 1 is the command button, 2 the text field, 4 the
    // browse button and 6 the ratio list. An entry put in between shifts them. Both buttons start
    // at 240, which is 70 short of the row's right edge at 310, and the ratio list ends there.
    EXPECT_EQ(faces[2].frame.left, 117.0f);
    EXPECT_EQ(faces[4].frame.left, 240.0f);
    EXPECT_EQ(faces[6].frame.left + faces[6].frame.width, 240.0f);

    // Only the panel is drawn, not its window, so the image is as wide as the 400 the panel was
    // given and the controls' frames serve as pixel positions.
    const qelui::render::RenderedImage image = qelui::render::RenderToImage(*panel);
    ASSERT_EQ(image.width, 400);
    // The background is sampled at (395, 335), right of the rows, which end at 310, and below the
    // last one, which ends at 290 + 40 = 330.
    ExpectFaces(image, faces, Grey(image, 395, 335));
}

TEST_F(WidgetsRenderTest, PresetNameDialogFromItsLayout)
{
    // Taken before the dialog asks for the resource manager and given back after the inner scope
    // has dropped the dialog's reference, so the dialog does not outlast its resources.
    QVTUI::AcquireModuleResources();
    {
        qelui::ui::NodeRef<QVTUI::CartwellPresetNameDialog> dialog(new QVTUI::CartwellPresetNameDialog(
            {}, QVTUI::GetModuleResourceManager(), "SavePresetDialog", u"", &Root()));
        const auto& named = dialog->GetNamedNodes();
        // The layout's own top node is drawn instead of the dialog around it, and the rectangles
        // from at() are used unchanged as positions in that image.
        qelui::ui::UI_Node& content = *named.at("SavePresetDialog");
        const auto at = [&](const char* id) { return named.at(id)->UI_GetLocalRectF(); };
        const std::vector<Face> faces = {
            {"name field", at("PresetEdit"), kEditFace},        {"filters box", at("ChkSaveFilters"), kMarkFace, 12},
            {"others box", at("ChkSaveOthers"), kMarkFace, 12}, {"OK", at("ButtonOK"), kButtonFace},
            {"Cancel", at("ButtonCancel"), kButtonFace},
        };
        const qelui::render::RenderedImage image = qelui::render::RenderToImage(content);
        // The size comes from the layout, as the test sets none.
        ASSERT_EQ(image.width, 369);
        ASSERT_EQ(image.height, 151);
        // The point (5, 145) lies near the bottom left corner of the 369 by 151 image; it has to
        // stay free of controls to stand for the background.
        ExpectFaces(image, faces, Grey(image, 5, 145));
    }
    QVTUI::ReleaseModuleResources();
}

} // namespace
