// The metadata editor drawn through the toolkit's Cairo back end: the
// outline boxes open behind their titles, the controls where the adjusted
// layout puts them, and the library's pictures.
#include <gtest/gtest.h>

#include <cmath>

#include "DialogTestSupport.h"
#include "qelui/render/Render.h"
#include "qelui/ui/Theme.h"

using namespace mdtest;
using qelui::ui::Rect;

namespace {

// The node's rectangle in the dialog's coordinates.
Rect InDialog(qelui::ui::UI_Node& node, qelui::ui::UI_Node& dialog)
{
    Rect r = node.UI_GetLocalRectF();
    for (qelui::ui::UI_Node* p = node.UI_GetParentNode(); p && p != &dialog; p = p->UI_GetParentNode()) {
        const Rect f = p->UI_GetLocalRectF();
        r.left += f.left;
        r.top += f.top;
    }
    return r;
}

uint8_t Grey(const qelui::render::RenderedImage& image, int x, int y) { return image.At(x, y)[1]; }

} // namespace

TEST_F(DialogTest, RenderedEditor)
{
    const uint8_t frame = uint8_t(std::lround(qelui::ui::GetColor(qelui::ui::kColorControlFrame).green * 255));
    const uint8_t face = uint8_t(std::lround(0.8 * 255));
    Kvx::BinaryData packet = Packet(SamplePacket());
    RunEditor(packet, Settings(10), [&](QVTUI::MetadataDialog& d) {
        const auto image = qelui::render::RenderToImage(d);
        ASSERT_EQ(image.width, 650);
        ASSERT_EQ(image.height, 630);
        for (const char* id : {"UI_OutlineBoxSource", "UI_OutlineBoxOutput"}) {
            auto& box = UIDriver::FindAs<qelui::controls::UI_OutlineBox>(d, id);
            const Rect b = InDialog(box, d);
            const Rect clip = *box.GetLocalClipRect();
            const int y = int(b.top); // the top edge's row
            const int gapLeft = int(b.left + clip.left), gapRight = int(b.left + clip.left + clip.width);
            EXPECT_EQ(Grey(image, gapLeft - 4, y), frame) << id;
            EXPECT_EQ(Grey(image, gapRight + 4, y), frame) << id;
            // The ends of the gap the title does not cover: no frame there.
            EXPECT_NE(Grey(image, gapLeft + 1, y), frame) << id;
            EXPECT_NE(Grey(image, gapRight - 1, y), frame) << id;
            // The box's other edges are drawn.
            EXPECT_EQ(Grey(image, int(b.left), int(b.top + b.height / 2)), frame) << id;
            EXPECT_EQ(Grey(image, int(b.left + b.width / 2), int(b.top + b.height) - 1), frame) << id;
        }
        for (const char* id : {"UI_PopupExportOption", "UI_PopupThinningTemplateList", "UI_PopupTemplateList",
                               "UI_TextButtonNewTemplate", "UI_TextButtonOK", "UI_TextButtonCancel"}) {
            const Rect r = InDialog(*UIDriver::Find(d, id), d);
            const int l = int(std::ceil(r.left)), t = int(std::ceil(r.top));
            const int rr = int(std::floor(r.left + r.width)) - 1, bb = int(std::floor(r.top + r.height)) - 1;
            for (auto [x, y] : {std::pair{l + 1, t + 1}, {rr - 1, t + 1}, {l + 1, bb - 1}, {rr - 1, bb - 1}})
                EXPECT_EQ(Grey(image, x, y), face) << id << " " << x << "," << y;
            EXPECT_NE(Grey(image, l - 2, t + 1), face) << id;
        }
        // The pictures: the XMP mark and the delete button's forms from the library's resources.
        auto& icon = UIDriver::FindAs<qelui::controls::UI_StaticImage>(d, "XMPIcon");
        ASSERT_TRUE(icon.GetImage());
        EXPECT_EQ(icon.GetImage()->GetWidth(), 40);
        auto& del = UIDriver::FindAs<qelui::controls::UI_PictureButton>(d, "UI_TextButtonDeleteTemplate");
        EXPECT_TRUE(del.GetBorderAlwaysDrawn());
        EXPECT_TRUE(del.UI_WantsKeyboardFocus());
        auto picture = del.RequestPicture();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->GetWidth(), 25);
        EXPECT_EQ(picture->GetHeight(), 20);
        UIDriver::CloseDialog(d, 0);
    });
}
