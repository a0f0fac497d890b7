// The timeline and the source pane's strip drawn by the toolkit's Cairo back
// end, against pictures the test draws with Cairo itself from the layout's
// numbers, the theme's colours and the library's pictures.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>

#include "qelui/paintrig/PangoText.h"
#include "qelui/render/Render.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Theme.h"
#include "qelui/utility/ImageCache.h"
#include "support/ModelDoubles.h"
#include "support/RenderCompare.h"
#include "tunedeck/SourceWindow.h"
#include "tunedeck/Timeline.h"
#include "tunedeck/TuneDeck.h"

namespace tdtest {
namespace {

using qelui::render::RenderedImage;
using render::Compare;
using qelui::ui::NodeRef;
using qelui::ui::Rect;

// A Cairo picture of the node's size, painted with the render's background.
struct Expected {
    Expected(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface))
    {
        const paintrig::Color bg = qelui::ui::GetColor(qelui::ui::kColorWindowBackground);
        cairo_set_source_rgba(cr, bg.red, bg.green, bg.blue, 1);
        cairo_paint(cr);
    }
    ~Expected()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void Fill(int32_t colour, Rect r)
    {
        const paintrig::Color c = qelui::ui::GetColor(colour);
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        cairo_rectangle(cr, r.left, r.top, r.width, r.height);
        cairo_fill(cr);
    }
    void Line(double x0, double y0, double x1, double y1, double r, double g, double b)
    {
        cairo_set_source_rgba(cr, r, g, b, 1);
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_stroke(cr);
    }
    // One of the library's pictures (straight B, G, R, A) at a point.
    void Picture(const std::string& name, double x, double y)
    {
        const auto image = QVTUI::GetModuleImageCache()->GetImage(nullptr, QVTUI::GetModuleResourceManager(), name);
        ASSERT_TRUE(image) << name;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image->GetWidth(), image->GetHeight());
        cairo_surface_flush(s);
        uint8_t* out = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int32_t row = 0; row < image->GetHeight(); ++row) {
            const uint8_t* in = image->GetRow(row);
            for (int32_t col = 0; col < image->GetWidth(); ++col, in += 4) {
                uint8_t* p = out + row * stride + col * 4;
                const int a = in[3];
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t((in[k] * a + 127) / 255);
                p[3] = uint8_t(a);
            }
        }
        cairo_surface_mark_dirty(s);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(s);
    }
    const uint8_t* At(int x, int y) const
    {
        return cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4;
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

// Each text box holds text: pixels away from the background.
void ExpectText(const RenderedImage& got, const Rect& box, const char* what)
{
    const paintrig::Color bg = qelui::ui::GetColor(qelui::ui::kColorWindowBackground);
    const int r = int(std::lround(bg.red * 255)), g = int(std::lround(bg.green * 255)),
              b = int(std::lround(bg.blue * 255));
    int inked = 0;
    for (int y = int(box.top); y < int(box.top + box.height) && y < got.height; ++y)
        for (int x = int(box.left); x < int(box.left + box.width) && x < got.width; ++x) {
            const uint8_t* p = got.At(x, y);
            // The disabled colour stands only 16 levels off the background.
            inked += std::abs(p[2] - r) > 8 || std::abs(p[1] - g) > 8 || std::abs(p[0] - b) > 8;
        }
    EXPECT_GT(inked, 3) << what;
}

class PreviewsRender : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        QVTUI::AcquireModuleResources();
        Make();
        mModel->InitializeFormats({});
        AddSource(10.0);
    }
    void TearDown() override
    {
        QVTUI::ReleaseModuleResources();
        ModelTest::TearDown();
    }
};

// The bar, the work area over its middle half, the thumb at a quarter with
// its red line, and the two handles.
TEST_F(PreviewsRender, Timeline)
{
    NodeRef<QVTUI::QVTTimeline> timeline(new QVTUI::QVTTimeline(mModel));
    timeline->UI_SetLocalRectF(Rect{0, 0, 400, 30});
    timeline->SetRange(Seconds(0), Seconds(10));
    timeline->SetWorkArea(Seconds(2.5), Seconds(7.5));
    timeline->SetCurrentTime(Seconds(2.5));
    timeline->SetValue(timeline->GetExtent().second / 4);
    const RenderedImage got = qelui::render::RenderToImage(*timeline);

    Expected want(400, 30);
    cairo_set_antialias(want.cr, CAIRO_ANTIALIAS_NONE);
    want.Fill(274, Rect{11, 15, 378, 5});
    // The slideable rectangle (4, 0, 392, 30); the 13-wide thumb centred on
    // the value.
    const double thumbLeft = 4 + 392 * 0.25 - 6.5;
    want.Picture("P_TimeRuler_CTI_N", thumbLeft, 0);
    // floor(378 / 4) in, ceil(378 / 4) from the right.
    want.Fill(275, Rect{105, 15, 189, 5});
    want.Line(thumbLeft + 6.5, 15, thumbLeft + 6.5, 20, 1, 0, 0);
    want.Picture("P_TimelineStart_11x11_N", 105 - 11, 20);
    want.Picture("P_TimelineEnd_11x11_N", 294, 20);
    Compare(got, want, 30, {}, "timeline");
}

// The strip above the source preview, cropping on and off: the labels in
// their boxes and colours, the two dividers; the controls are the toolkit's
// own drawing and are left out of the comparison.
TEST_F(PreviewsRender, SourceStrip)
{
    paintrig::ScopedPangoTextMetrics realFont;
    for (bool crop : {true, false}) {
        SCOPED_TRACE(crop);
        NodeRef<QVTUI::QVTSourceWindow> pane(new QVTUI::QVTSourceWindow(nullptr, mModel));
        pane->CreateControls();
        pane->UI_SetLocalRectF(Rect{0, 0, 600, 200});
        pane->SetFrameSize(720, 480);
        pane->SetCropEnabled(crop, false);
        const RenderedImage got = qelui::render::RenderToImage(*pane);

        const float* w = pane->GetLabelWidths();
        const float L = w[0], T = w[1], R = w[2], B = w[3], P = w[4], X = w[5], S = X + 5;
        const float F = L + T + R + B + P + 5, avail = 600 - pane->GetMinimumWidth();
        const paintrig::Font font(qelui::ui::GetFontName(0), 11);
        const float textTop = 4 + (18 - font.GetAscent() - font.GetDescent()) / 2;
        const float textHeight = std::ceil(font.GetAscent() + font.GetDescent());
        std::vector<Rect> skipped;
        std::vector<std::pair<Rect, const char*>> texts;
        auto text = [&](float x, float width, const char* what) {
            const Rect box{x - 1, textTop - 1, width + 2, textHeight + 2};
            skipped.push_back(box);
            texts.push_back({box, what});
        };
        float c = 47;
        if (avail >= L)
            text(c, L, "Left:"), c += L;
        c += 28;
        if (avail >= F + S)
            text(c, X, "pix 1"), c += S;
        if (avail >= L + T)
            text(c, T, "Top:"), c += T;
        c += 28;
        if (avail >= F + 2 * S)
            text(c, X, "pix 2"), c += S;
        if (avail >= L + T + R)
            text(c, R, "Right:"), c += R;
        c += 28;
        if (avail >= F + 3 * S)
            text(c, X, "pix 3"), c += S;
        if (avail >= L + T + R + B)
            text(c, B, "Bottom:"), c += B;
        c += 28;
        if (avail >= F + 4 * S)
            text(c, X, "pix 4"), c += X;
        Expected want(600, 200);
        c += 10;
        want.Line(c, 4.5, c, 20.5, 0, 0, 0);
        c += 11;
        if (avail >= F)
            text(c, P, "Crop Proportions:"), c += P + 5;
        c += pane->GetPopUpWidth() + 10;
        want.Line(c, 4.5, c, 20.5, 0, 0, 0);
        for (size_t i = 0; i + 1 < pane->UI_GetChildCount(); ++i)
            skipped.push_back(pane->UI_GetChild(i)->UI_GetLocalRectF());
        Compare(got, want, 26, skipped, crop ? "source-strip-on" : "source-strip-off");
        for (const auto& [box, what] : texts)
            ExpectText(got, box, what);
        // The labels' colour follows the crop state: the brightest label
        // pixel is the colour of the state.
        const paintrig::Color ink = qelui::ui::GetColor(crop ? 282 : 283);
        int brightest = 0;
        for (const auto& [box, what] : texts)
            for (int y = int(box.top); y < int(box.top + box.height); ++y)
                for (int x = int(box.left); x < int(box.left + box.width); ++x)
                    brightest = std::max(brightest, int(got.At(x, y)[1]));
        EXPECT_NEAR(brightest, ink.green * 255, 3);
    }
}

} // namespace
} // namespace tdtest
