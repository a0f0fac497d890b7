// The settings dialog at 1200 x 800 with the cue-point format, rendered
// through the toolkit's Cairo back end: the split view's bar, the settings
// side's separator band and the cue-point bar against pictures drawn with
// Cairo's own calls from the dialog's numbers and the theme's colours.
#include "SettingsDialogFixture.h"

#include <cairo.h>

#include "qelui/render/Render.h"
#include "qelui/ui/Theme.h"
#include "support/RenderCompare.h"

namespace tdtest {
namespace {

using qelui::ui::Rect;

// The rect is in the dialog's coordinates, which are also the pixels of the rendered image. The
// from and to values are theme colour indices, resolved through GetColor only when the band is
// painted. Skipped areas are still painted in the expected picture; they are merely left out of
// the comparison.
struct Band {
    Rect rect;
    int32_t from, to;
    bool horizontal;
    std::vector<Rect> skipped;
};

// The expected picture: the bands alone, each filled with its gradient.
class Expected {
public:
    Expected(int w, int h, const std::vector<Band>& bands)
        : mSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h))
    {
        cairo_t* cr = cairo_create(mSurface);
        for (const Band& b : bands) {
            const Rect& r = b.rect;
            // Gradient points are in surface coordinates, so they must start at the band's own
            // edge. A bar at left 700 and 8 wide runs from 700 to 708; starting at 0 would leave
            // it entirely in the end colour.
            cairo_pattern_t* p = b.horizontal ? cairo_pattern_create_linear(r.left, r.top, r.left + r.width, r.top)
                                              : cairo_pattern_create_linear(r.left, r.top, r.left, r.top + r.height);
            for (const auto& [offset, index] : {std::pair<double, int32_t>{0, b.from}, {1, b.to}}) {
                const paintrig::Color c = qelui::ui::GetColor(index);
                cairo_pattern_add_color_stop_rgba(p, offset, c.red, c.green, c.blue, c.alpha);
            }
            cairo_rectangle(cr, r.left, r.top, r.width, r.height);
            cairo_set_source(cr, p);
            cairo_fill(cr);
            // The context holds its own reference to the source pattern, so this gives up only the
            // loop's reference.
            cairo_pattern_destroy(p);
        }
        cairo_destroy(cr);
        // Cairo requires pending drawing to be flushed before the pixel memory is read directly,
        // as At does.
        cairo_surface_flush(mSurface);
    }
    ~Expected() { cairo_surface_destroy(mSurface); }
    const uint8_t* At(int x, int y) const
    {
        // Rows are stepped by Cairo's stride, which may exceed four bytes times the width. The
        // pointer is valid only while this object lives.
        return cairo_image_surface_get_data(mSurface) + y * cairo_image_surface_get_stride(mSurface) + x * 4;
    }

private:
    cairo_surface_t* mSurface;
};

// The pixels inside the bands (less their skipped parts): at least 99.5 %
// within 2 levels; on a failure both pictures and the difference are written.
void CompareBands(const qelui::render::RenderedImage& got, const std::vector<Band>& bands, const std::string& name)
{
    const Expected want(got.width, got.height, bands);
    size_t compared = 0, close = 0;
    // Edges are cut to whole pixels: left 700.5 and width 8 cover columns 700 to 707. Parts beyond
    // the image's right or bottom edge are not counted.
    for (const Band& b : bands)
        for (int y = int(b.rect.top); y < int(b.rect.top + b.rect.height) && y < got.height; ++y)
            for (int x = int(b.rect.left); x < int(b.rect.left + b.rect.width) && x < got.width; ++x) {
                if (render::Inside(b.skipped, x, y))
                    continue;
                ++compared;
                close += render::Near(got.At(x, y), want.At(x, y));
            }
    // Guards the division below, and keeps a band that lies wholly outside the image from passing
    // unnoticed.
    ASSERT_GT(compared, 0u) << name;
    const double fraction = double(close) / double(compared);
    EXPECT_GE(fraction, 0.995) << name;
    if (fraction < 0.995) {
        render::WritePng(name + "-rendered.png", got.width, got.height, [&](int x, int y) { return got.At(x, y); });
        render::WritePng(name + "-expected.png", got.width, got.height, [&](int x, int y) { return want.At(x, y); });
        std::vector<uint8_t> diff(4);
        render::WritePng(name + "-difference.png", got.width, got.height, [&](int x, int y) {
            // Differences are magnified four times to be visible: 3 levels become 12, and 64 or
            // more saturate at 255.
            for (int k = 0; k < 3; ++k)
                diff[k] = uint8_t(std::min(255, 4 * std::abs(got.At(x, y)[k] - want.At(x, y)[k])));
            diff[3] = 255;
            return diff.data();
        });
    }
}

class SettingsRenderTest : public SettingsDialogTest {};

TEST_F(SettingsRenderTest, BarsAndSeparator)
{
    MakeDialog(std::nullopt, 3.0, mFLV.Get());
    Run([&](QVT::QVTDialog& d) {
        d.UI_SetLocalRectF(Rect{0, 0, 1200, 800});
        auto& split = dynamic_cast<QVTUI::QVTSplitterView&>(*d.GetContent());
        const float h = split.UI_GetLocalRectF(false).height;
        const float B = split.SplitEdge();
        // The grip picture is drawn over the bar's middle: compared apart.
        const Rect grip{B, (h - 80) / 2 - 1, 8, 82};
        const Rect settings = Settings().UI_GetLocalRectF(true);
        const float separator = Settings().GetSeparatorTop();
        auto& cue = *d.GetCueSplitter();
        const Rect cueFrame = cue.UI_GetLocalRectF(false);
        const qelui::ui::Point cueOrigin = cue.UI_LocalToGlobalF({0, 0});
        const qelui::ui::Point dialogOrigin = d.UI_LocalToGlobalF({0, 0});
        const Rect top = cue.GetTopLeftView()->UI_GetLocalRectF();
        // The cue-point bar starts where the upper pane ends. That pane's frame is relative to the
        // splitter, so the splitter's offset within the dialog is added first.
        const float cueY = cueOrigin.y - dialogOrigin.y + top.top + top.height;
        const std::vector<Band> bands = {
            {{B, 0, 8, h}, 30, 29, true, {grip}},
            {{settings.left, settings.top + separator, settings.width, 4}, 14, 15, false, {}},
            {{cueOrigin.x - dialogOrigin.x, cueY, cueFrame.width, 4}, 30, 29, false, {}},
        };
        CompareBands(qelui::render::RenderToImage(d), bands, "SettingsRender-shown");

        // Collapsed, the bar sits at the right edge.
        qelui::ui::OS_Window& window = *split.UI_GetWindow();
        // The middle of the 8-point bar, converted because the window takes global positions.
        // Press and release at one point make a click, not a drag, and that collapses the view.
        const qelui::ui::Point press = split.UI_LocalToGlobalF({B + 4, h / 2});
        window.DispatchMouseEvent(qelui::ui::MouseEvent(qelui::ui::MouseAction::Press, press));
        window.DispatchMouseEvent(qelui::ui::MouseEvent(qelui::ui::MouseAction::Release, press));
        ASSERT_TRUE(split.IsCollapsed());
        // Read again because collapsing moved the bar; the skipped grip area moves with it.
        const float C = split.SplitEdge();
        CompareBands(qelui::render::RenderToImage(d), {{{C, 0, 8, h}, 30, 29, true, {{C, (h - 80) / 2 - 1, 8, 82}}}},
                     "SettingsRender-collapsed");
        UIDriver::CloseDialog(d, 0);
    });
}

} // namespace
} // namespace tdtest
