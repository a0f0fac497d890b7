// The export-settings view shown in a real window by the toolkit's GTK view
// (run under a virtual X server): its screenshot agrees with the Cairo
// rendering of what it draws itself, and a choice and a typed comment made
// through GTK's widgets reach the model as the driver's do.
#include <gtk/gtk.h>

#include <cairo.h>

#include <cmath>
#include <cstring>

#include "../ExportSettingsFixture.h"
#include "qelui/gtk/Testing.h"
#include "qelui/gtk/View.h"
#include "qelui/render/Render.h"

namespace tdtest {
namespace {

class ExportSettingsGtk : public ExportSettingsTest {
protected:
    void SetUp() override
    {
        ExportSettingsTest::SetUp();
        std::string why;
        ASSERT_EQ(qelui::view::Start(qelui::view::ViewKind::Gtk, false, &why), qelui::view::ViewKind::Gtk) << why;
    }
    void TearDown() override
    {
        if (mWindow)
            qelui::gtk::Hide(*mWindow->window);
        ExportSettingsTest::TearDown();
    }
};

void WritePng(const qelui::render::RenderedImage& image, const std::string& name)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    cairo_surface_flush(s);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s), image.At(0, y),
                    size_t(image.width) * 4);
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, name.c_str());
    cairo_surface_destroy(s);
}

bool Close(const uint8_t* a, const uint8_t* b)
{
    return std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 && std::abs(a[2] - b[2]) <= 2;
}

TEST_F(ExportSettingsGtk, ScreenshotAgreesAndGtkInputReachesTheModel)
{
    StartModel({u"Sys A", u"Sys B"});
    Build();
    qelui::gtk::Show(*mWindow->window);
    qelui::gtk::testing::Flush();
    const auto shot = qelui::gtk::testing::CaptureWindow(*mWindow->window);
    const auto rendered = qelui::render::RenderToImage(*mView);
    ASSERT_GE(shot.width, rendered.width);
    ASSERT_GE(shot.height, rendered.height);

    // The box and the summary as the view draws them; the controls are
    // GTK's own widgets and are left out.
    // Each control's frame and the room its GTK widget takes.
    std::vector<qelui::ui::Rect> controls;
    auto leaveOut = [&](const qelui::ui::UI_Node& node, float dx, float dy) {
        const auto f = node.UI_GetLocalRectF();
        controls.push_back({f.left + dx, f.top + dy, f.width, f.height});
        if (GtkWidget* widget = qelui::gtk::GetWidget(node)) {
            GtkAllocation a;
            gtk_widget_get_allocation(widget, &a);
            int x = 0, y = 0;
            gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &x, &y);
            GtkWidget* content = qelui::gtk::GetWidget(*mWindow->window);
            int cx = 0, cy = 0;
            if (content != nullptr)
                gtk_widget_translate_coordinates(content, gtk_widget_get_toplevel(widget), 0, 0, &cx, &cy);
            controls.push_back({float(x - cx), float(y - cy), float(a.width), float(a.height)});
        }
    };
    for (size_t i = 0; i < mView->UI_GetChildCount(); ++i)
        if (mView->UI_GetChild(i) != mView->GetSummary())
            leaveOut(*mView->UI_GetChild(i), 0, 0);
    const auto s = mView->GetSummary()->UI_GetLocalRectF();
    leaveOut(*mView->GetSummary()->GetDisclosure(), s.left, s.top);
    // Text boxes are compared by the rendering test; glyphs are not here.
    auto& summary = *mView->GetSummary();
    const paintrig::Font bold(qelui::ui::GetFontName(1), 11, u"Bold");
    controls.push_back({s.left + 23, s.top, bold.GetTextWidth(u"Summary") + 4, 15});
    for (const auto& r : summary.GetLineRects())
        controls.push_back({s.left + r.left, s.top + r.top, r.width, r.height});
    for (const auto& r : {summary.GetOutputLabelRect(), summary.GetSourceLabelRect()})
        controls.push_back({s.left + r.left - 2, s.top + r.top, r.width + 4, 62});
    controls.push_back({38, 15, bold.GetTextWidth(mView->GetTitle()) + 4, 18});
    size_t compared = 0, close = 0;
    qelui::render::RenderedImage diff = rendered;
    for (int y = 0; y < rendered.height; ++y)
        for (int x = 0; x < rendered.width; ++x) {
            bool skip = false;
            for (const auto& r : controls)
                skip =
                    skip || (x + 1 >= r.left && x < r.left + r.width + 1 && y + 1 >= r.top && y < r.top + r.height + 1);
            if (skip)
                continue;
            ++compared;
            const bool same = Close(shot.At(x, y), rendered.At(x, y));
            close += same;
            if (!same) {
                uint8_t* p = const_cast<uint8_t*>(diff.At(x, y));
                p[0] = 0, p[1] = 0, p[2] = 255;
            }
        }
    EXPECT_GE(double(close) / double(compared), 0.995);
    if (double(close) / double(compared) < 0.995) {
        WritePng(shot, "export-settings-gtk-screenshot.png");
        WritePng(rendered, "export-settings-gtk-rendered.png");
        WritePng(diff, "export-settings-gtk-difference.png");
    }

    // A preset chosen in GTK's combo box is applied to the model.
    GtkWidget* combo = qelui::gtk::GetWidget(*mView->GetPresetPopup()->GetOSWindow());
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(GTK_IS_COMBO_BOX(combo));
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1);
    qelui::gtk::testing::Flush();
    EXPECT_EQ(mModel->GetCurrentPreset().GetName(), u"Sys B");

    // A comment typed into GTK's entry and confirmed is the preset's.
    GtkWidget* entry = qelui::gtk::GetWidget(*mView->UI_FindNode("Comments"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(GTK_IS_ENTRY(entry));
    gtk_entry_set_text(GTK_ENTRY(entry), "typed in GTK");
    g_signal_emit_by_name(entry, "activate");
    qelui::gtk::testing::Flush();
    EXPECT_EQ(mModel->GetCurrentPreset().mPreset->GetPresetUserComments(), u"typed in GTK");
}

} // namespace
} // namespace tdtest
