// The video view shown in a real window by the toolkit's GTK view (run under
// a virtual X server): the screenshot of the list agrees with the Cairo
// rendering of it, and a width typed into GTK's field and confirmed reaches
// the row and the parameters as the driver's typing does.
#include <gtk/gtk.h>

#include <cairo.h>

#include <cmath>
#include <cstring>

#include "../ParamViewFixture.h"
#include "qelui/gtk/Testing.h"
#include "qelui/gtk/View.h"
#include "qelui/paintrig/PangoText.h"
#include "qelui/render/Render.h"
#include "tunedeck/ConstrainedGroupPropertyItem.h"
#include "tunedeck/ParamsView.h"

namespace tdtest {
namespace {

using T = Kvx::IExporterParam::ParamType;

// Runs the shared view fixture on the GTK backend. A test adds its view to the fixture's window
// and keeps it in the member here, so that TearDown can take it out again even when an assertion
// ends the test early.
class VideoParamsGtk : public ParamViewTest {
protected:
    void SetUp() override
    {
        ParamViewTest::SetUp();
        std::string why;
        // A fatal failure here makes gtest skip the test body but still run TearDown, which
        // therefore checks its pointers before using them.
        ASSERT_EQ(qelui::view::Start(qelui::view::ViewKind::Gtk, false, &why), qelui::view::ViewKind::Gtk) << why;
    }
    void TearDown() override
    {
        // The order matters: the window is hidden while its view is still in place, then the view
        // is taken out, and only then does the base fixture tear down what it set up.
        if (mWindow)
            qelui::gtk::Hide(*mWindow->window);
        if (view)
            mWindow->window->ChildRemove(view);
        ParamViewTest::TearDown();
    }
    ParamRef Int(const UTF16String& identifier, int32_t value)
    {
        ParamRef p = MakeParam(Spec(T::Type_int).Id(identifier));
        // The range goes in before the value, and every size the test uses, typed or derived, lies
        // within 16 to 4096.
        SetRange(p, 16, 4096);
        Set(p, value);
        return p;
    }
    // The node's frame in the window, and the room its GTK widget takes.
    void LeaveOut(const qelui::ui::UI_Node& node, std::vector<qelui::ui::Rect>& boxes)
    {
        // Both rectangles are recorded because the GTK widget may be given more room than the
        // node's own frame, and neither area may enter the comparison.
        const auto f = node.UI_GetLocalRectF(true);
        boxes.push_back(f);
        if (GtkWidget* widget = qelui::gtk::GetWidget(node)) {
            GtkAllocation a;
            gtk_widget_get_allocation(widget, &a);
            GtkWidget* content = qelui::gtk::GetWidget(*mWindow->window);
            int x = 0, y = 0, cx = 0, cy = 0;
            // Both origins are taken in the top-level widget and subtracted, which gives a
            // position inside the content widget. A widget at (30, 60) with the content at (10,
            // 40) ends up at (20, 20). Without a content widget the offset stays zero.
            gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &x, &y);
            if (content != nullptr)
                gtk_widget_translate_coordinates(content, gtk_widget_get_toplevel(widget), 0, 0, &cx, &cy);
            boxes.push_back({float(x - cx), float(y - cy), float(a.width), float(a.height)});
        }
    }
    QVTUI::VideoParamsView* view = nullptr;
};

void WritePng(const qelui::render::RenderedImage& image, const std::string& name)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    // Cairo needs a flush before its pixels are written directly and a dirty mark afterwards. Rows
    // are copied one at a time because Cairo chooses its own stride, which need not be width times
    // four.
    cairo_surface_flush(s);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s), image.At(0, y),
                    size_t(image.width) * 4);
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, name.c_str());
    cairo_surface_destroy(s);
}

// Allows a difference of two in each of the first three bytes and ignores the fourth. The bytes
// are promoted to int before subtracting, so a negative difference doesn't wrap.
bool Close(const uint8_t* a, const uint8_t* b)
{
    return std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 && std::abs(a[2] - b[2]) <= 2;
}

TEST_F(VideoParamsGtk, ScreenshotAgreesAndATypedWidthReachesTheRows)
{
    // The starting pair of 720 by 480 fixes the ratio 3:2, from which the height expected at the
    // end follows.
    ParamRef w = Int(u"KSTVVideoWidth", 720);
    ParamRef h = Int(u"KSTVVideoHeight", 480);
    mModel->SetWidthHeightConstraint(true);
    view = &mWindow->Add(new QVTUI::VideoParamsView(mModel, mVideoGroup, u"KSTVVideoTabGroup"), {0, 0, 500, 300});
    view->Initialize();
    QVT::ConstrainedGroupPropertyItem* pair = view->GetConstrainedItem();
    ASSERT_NE(pair, nullptr);
    qelui::gtk::Show(*mWindow->window);
    qelui::gtk::testing::Flush();
    const auto shot = qelui::gtk::testing::CaptureWindow(*mWindow->window);
    const auto rendered = qelui::render::RenderToImage(*view);
    // The loops below run over the rendering's size and read the screenshot at the same
    // coordinates, so a smaller screenshot must stop the test here.
    ASSERT_GE(shot.width, rendered.width);
    ASSERT_GE(shot.height, rendered.height);

    // What the list draws itself (the bracket); the rows' labels, fields
    // and the link button are GTK's widgets and are left out.
    std::vector<qelui::ui::Rect> controls;
    qelui::ui::UI_Node* content = view->GetContentView();
    for (size_t i = 0; i < content->UI_GetChildCount(); ++i)
        LeaveOut(*content->UI_GetChild(i), controls);
    size_t compared = 0, close = 0;
    // Starts as a copy of the rendering, and differing pixels are painted over it, so a saved
    // picture shows where in the list they lie.
    qelui::render::RenderedImage diff = rendered;
    for (int y = 0; y < rendered.height; ++y)
        for (int x = 0; x < rendered.width; ++x) {
            bool skip = false;
            // Each box is widened by about a pixel on every side to absorb fractional edges. A box
            // with left 10 and width 20 leaves out columns 9 to 30.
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
                // The bytes are in blue, green, red order here, so this is pure red.
                p[0] = 0, p[1] = 0, p[2] = 255;
            }
        }
    // Up to 5 pixels in 1000 may differ. The three pictures are written to the working directory
    // only when this share is exceeded.
    EXPECT_GE(double(close) / double(compared), 0.995);
    if (double(close) / double(compared) < 0.995) {
        WritePng(shot, "video-params-gtk-screenshot.png");
        WritePng(rendered, "video-params-gtk-rendered.png");
        WritePng(diff, "video-params-gtk-difference.png");
    }
    // The bracket is in the screenshot: its upright is dark.
    const float bx = pair->GetChildren()[1]->GetControlRight() + 10;
    // Halfway between the link's two ends, well away from the bracket's corners.
    const int by = int((pair->GetLinkTop() + pair->GetLinkBottom()) / 2);
    const uint8_t* upright = shot.At(int(bx), by);
    EXPECT_LT(upright[0] + upright[1] + upright[2], 120);

    // 1280 typed into GTK's width field and confirmed.
    auto* widthRow = static_cast<QVT::WidgetPropertyItem*>(pair->GetChildren()[0]);
    qelui::controls::UI_HotTextNumber* field = nullptr;
    QVT::QVTRect bounds;
    widthRow->GetWidget()->GetBounds(&bounds);
    // The toolkit field is found by position: the first number field whose vertical centre lies
    // within the width row's bounds. The height row has a number field too, so taking any field of
    // that type would not do.
    for (size_t i = 0; i < content->UI_GetChildCount() && field == nullptr; ++i) {
        auto* hot = dynamic_cast<qelui::controls::UI_HotTextNumber*>(content->UI_GetChild(i));
        const auto r = hot ? hot->UI_GetLocalRectF(true) : qelui::ui::Rect{};
        if (hot && r.top + r.height / 2 >= bounds.top && r.top + r.height / 2 <= bounds.bottom)
            field = hot;
    }
    ASSERT_NE(field, nullptr);
    // The field draws its number; a click opens its in-place editor, whose
    // entry takes the typed number.
    GtkWidget* drawn = qelui::gtk::GetWidget(*field);
    ASSERT_NE(drawn, nullptr);
    ASSERT_TRUE(GTK_IS_DRAWING_AREA(drawn));
    {
        // The event takes window coordinates, so a point just inside the field's corner is
        // converted first. Press and release share that point and so make a click.
        const qelui::ui::Point at = field->UI_LocalToGlobalF({2, 2});
        qelui::ui::OS_Window* window = field->UI_GetWindow();
        ASSERT_NE(window, nullptr);
        using qelui::ui::MouseAction;
        window->DispatchMouseEvent(qelui::ui::MouseEvent(MouseAction::Press, at, 1, 0));
        window->DispatchMouseEvent(qelui::ui::MouseEvent(MouseAction::Release, at, 1, 0));
    }
    qelui::gtk::testing::Flush();
    ASSERT_NE(field->GetInPlaceEdit(), nullptr);
    GtkWidget* entry = qelui::gtk::GetWidget(*field->GetInPlaceEdit());
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(GTK_IS_ENTRY(entry));
    EXPECT_TRUE(gtk_widget_is_focus(entry)) << "the editor takes the keyboard";
    gtk_entry_set_text(GTK_ENTRY(entry), "1280");
    // Setting the text alone confirms nothing. GTK emits this signal when Enter is pressed in an
    // entry, so emitting it stands for the key.
    g_signal_emit_by_name(entry, "activate");
    qelui::gtk::testing::Flush();
    // Messages posted to the UI thread are run as well as GTK's own events, so that the change has
    // arrived before the values are read.
    QDR::StationUtils::FlushPostedMessagesOnUIThread();
    EXPECT_EQ(Get<int32_t>(w), 1280);
    // 1280 * 480 / 720 is 853.33, kept as the whole number 853.
    EXPECT_EQ(Get<int32_t>(h), 853);
    auto* heightRow = static_cast<QVT::WidgetPropertyItem*>(view->GetConstrainedItem()->GetChildren()[1]);
    // The parameter was checked above; this checks that the height row's widget was refreshed too.
    EXPECT_EQ(Face<QVT::IQVTIntegerPropertyWidget>(heightRow->GetWidget())->GetValue(), 853);
    EXPECT_EQ(field->GetValue(), 1280.0);
}

} // namespace
} // namespace tdtest
