// What the export-settings view and its summary draw themselves, rendered by
// the toolkit's Cairo back end and compared with pictures the test draws
// with Cairo from the layout's numbers and the theme's colours. The
// controls are the toolkit's own drawing and are left out.
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "ExportSettingsFixture.h"
#include "../../tests/support/RenderCompare.h"
#include "qelui/paintrig/PangoText.h"
#include "qelui/render/Render.h"
#include "qelui/ui/Theme.h"

namespace tdtest {
namespace {

using qelui::render::RenderedImage;
using render::Compare;
using render::Near;
using qelui::ui::Rect;

struct Picture {
    Picture(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface))
    {
        Source(qelui::ui::kColorWindowBackground);
        cairo_paint(cr);
    }
    ~Picture()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void Source(int32_t colour)
    {
        const paintrig::Color c = qelui::ui::GetColor(colour);
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
    }
    void Fill(int32_t colour, Rect r)
    {
        Source(colour);
        cairo_rectangle(cr, r.left, r.top, r.width, r.height);
        cairo_fill(cr);
    }
    // The frame colour's 1-wide line through the points.
    void Stroke(std::initializer_list<std::pair<double, double>> points)
    {
        Source(qelui::ui::kColorControlFrame);
        cairo_set_line_width(cr, 1);
        bool first = true;
        for (const auto& [x, y] : points) {
            if (first)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
            first = false;
        }
        cairo_stroke(cr);
    }
    const uint8_t* At(int x, int y) const
    {
        return cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4;
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

// Text boxes hold text: pixels away from the background.
void ExpectText(const RenderedImage& got, const Rect& box, const char* what)
{
    const uint8_t* background = nullptr;
    Picture blank(1, 1);
    background = blank.At(0, 0);
    int inked = 0;
    for (int y = int(box.top); y < int(box.top + box.height) && y < got.height; ++y)
        for (int x = int(box.left); x < int(box.left + box.width) && x < got.width; ++x)
            inked += !Near(got.At(x, y), background);
    EXPECT_GT(inked, 3) << what;
}

Rect Offset(Rect r, float dx, float dy, float grow = 1)
{
    return Rect{r.left + dx - grow, r.top + dy - grow, r.width + 2 * grow, r.height + 2 * grow};
}

class ExportSettingsRender : public ExportSettingsTest {
protected:
    // The boxes left out: every control, and the summary's triangle.
    std::vector<Rect> Controls()
    {
        std::vector<Rect> boxes;
        for (size_t i = 0; i < mView->UI_GetChildCount(); ++i) {
            qelui::ui::UI_Node* child = mView->UI_GetChild(i);
            if (child != mView->GetSummary() && child->UI_IsShown())
                boxes.push_back(Offset(child->UI_GetLocalRectF(), 0, 0));
        }
        if (auto* summary = mView->GetSummary())
            boxes.push_back(Offset(summary->GetDisclosure()->UI_GetLocalRectF(), summary->UI_GetLocalRectF().left,
                                   summary->UI_GetLocalRectF().top));
        return boxes;
    }
    float TitleWidth()
    {
        return paintrig::Font(qelui::ui::GetFontName(1), 11, u"Bold").GetTextWidth(mView->GetTitle());
    }
};

// Open with every row and the summary: the box with its top edge broken for
// the title, the title, the summary's heading, divider, labels and lines.
TEST_F(ExportSettingsRender, OpenViewWithSummary)
{
    paintrig::ScopedPangoTextMetrics realFont;
    Build();
    const RenderedImage got = qelui::render::RenderToImage(*mView);
    const float W = 600, tw = TitleWidth();
    const float y0 = 24;
    auto& summary = *mView->GetSummary();
    const Rect s = summary.UI_GetLocalRectF();
    const float bottom = mView->GetSummaryTop() + summary.GetHeight() + 10;
    ASSERT_EQ(got.width, 600);

    Picture want(got.width, got.height);
    want.Stroke({{tw + 44.5, y0}, {W - 15, y0}, {W - 15, bottom}, {15, bottom}, {15, y0}, {16.5, y0}});
    // The summary's divider: 10 after its heading, at the triangle's top + 6.
    const float headingWidth = paintrig::Font(qelui::ui::GetFontName(1), 11, u"Bold").GetTextWidth(u"Summary");
    const float lineX = 5 + 19 + headingWidth + 10;
    want.Fill(qelui::ui::kColorControlFrame, Rect{s.left + lineX, s.top + 6, s.width - lineX, 2});

    std::vector<Rect> skipped = Controls();
    std::vector<std::pair<Rect, const char*>> texts{
        {Rect{38.5f, 15, tw + 3, 18}, "title"},
        {Offset(Rect{5 + 19, 0, headingWidth, 14}, s.left, s.top), "heading"},
        {Offset(summary.GetOutputLabelRect(), s.left, s.top), "Output:"},
        {Offset(summary.GetSourceLabelRect(), s.left, s.top + 48), "Source:"}};
    for (size_t i = 0; i < 6; ++i)
        texts.push_back({Offset(summary.GetLineRects()[i], s.left, s.top), "line"});
    for (const auto& [box, what] : texts)
        skipped.push_back(box);
    Compare(got, want, got.height, skipped, "export-settings-open");
    for (const auto& [box, what] : texts)
        ExpectText(got, box, what);
    // The top edge is open over the title and drawn after it.
    const Picture blank(1, 1);
    EXPECT_TRUE(Near(got.At(18, int(y0)), blank.At(0, 0)));
    EXPECT_FALSE(Near(got.At(int(std::ceil(tw + 45)), int(y0)), blank.At(0, 0)));
    EXPECT_FALSE(Near(got.At(15, int(y0 + 30)), blank.At(0, 0)));
}

// Closed: only the title and the divider from the title's width + 44 to
// W - 15.
TEST_F(ExportSettingsRender, ClosedView)
{
    paintrig::ScopedPangoTextMetrics realFont;
    Build();
    UIDriver::Click(Root(), "Disclosure");
    mView->UI_SetLocalRectF(Rect{0, 0, 600, mView->GetPreferredHeight()});
    const RenderedImage got = qelui::render::RenderToImage(*mView);
    ASSERT_EQ(got.height, 32);
    const float tw = TitleWidth();
    Picture want(got.width, got.height);
    want.Fill(qelui::ui::kColorControlFrame, Rect{tw + 44, 24, 600 - 15 - (tw + 44), 2});
    const Rect title{38.5f, 15, tw + 3, 17};
    std::vector<Rect> skipped = Controls();
    skipped.push_back(title);
    Compare(got, want, got.height, skipped, "export-settings-closed");
    ExpectText(got, title, "title");
    const Picture blank(1, 1);
    EXPECT_FALSE(Near(got.At(int(tw + 45), 24), blank.At(0, 0)));
    EXPECT_TRUE(Near(got.At(586, 24), blank.At(0, 0)));
}

} // namespace
} // namespace tdtest
