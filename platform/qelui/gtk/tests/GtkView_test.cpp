#include "qelui/gtk/Testing.h"
#include "qelui/gtk/View.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "QDR/UILoop.h"
#include "qelui/controls/Controls.h"
#include "qelui/render/Render.h"
#include "qelui/ui/Dialog.h"
#include "qelui/ui/Layout.h"
#include "qelui/ui/NodeManager.h"

using namespace qelui::ui;
namespace controls = qelui::controls;

namespace {

// A sub-view that draws itself: a gradient and an image.
class Preview final : public UI_SubView {
public:
    using UI_SubView::UI_SubView;
    bool UI_SupportsPaintrig() const override { return true; }
    void UI_Draw(paintrig::Paintrig& draw) override
    {
        const Rect b = UI_GetLocalRectF(false);
        paintrig::Path all;
        all.AddRect(b);
        draw.GetSurface()->FillLinearGradient(all, {1, 0, 0, 1}, {0, 0, 1, 1}, {0, 0}, {b.width, b.height});
        std::vector<uint8_t> pixels(16 * 16 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4)
            pixels[i] = 0, pixels[i + 1] = uint8_t(i / 4 % 16 * 16), pixels[i + 2] = 40, pixels[i + 3] = 255;
        draw.GetSurface()->DrawImage(paintrig::Image(16, 16, paintrig::kPixelLayoutBGRA, std::move(pixels)), {20, 20}, 1);
    }
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class GtkViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_EQ(qelui::view::Start(qelui::view::ViewKind::Gtk, false, &why), qelui::view::ViewKind::Gtk) << why;
    }

    // The test dialog built from its layout; every notification counted.
    struct Built {
        NodeRef<OS_Dialog> dialog;
        std::map<std::string, UI_NodeRef> nodes;
    };
    Built BuildDialog()
    {
        UI_NodeBuilder builder(paintrig::Make<paintrig::Supplier>(),
                               [](const std::string& kind, const LayoutElement&) {
                                   return kind == "Preview" ? UI_NodeRef(new Preview("preview")) : UI_NodeRef();
                               });
        UI_NodeRef root = builder.BuildArchive(ReadFile(std::string(QVT_QELUI_GTK_TESTS) + "/Dialog.xml"));
        Built b;
        b.dialog = NodeRef<OS_Dialog>(new OS_Dialog(u"View test"));
        b.dialog->UI_SetLocalRectF(root->UI_GetLocalRectF());
        b.dialog->ChildPushBack(root);
        b.nodes = builder.GetNamedNodes();
        b.dialog->SetButtons(b.nodes.at("ok").get(), b.nodes.at("cancel").get());
        for (const char* id : {"check", "popup", "slider", "ok", "cancel"})
            static_cast<controls::UI_ControlView&>(*b.nodes.at(id)).NotifyWhenChanged(
                [this, id](const controls::ChangedMessage&) { mNotified.push_back(id); });
        return b;
    }
    std::vector<std::string> mNotified;
};

int Differ(const uint8_t* a, const uint8_t* b)
{
    int d = 0;
    for (int c = 0; c < 3; ++c)
        d = std::max(d, std::abs(int(a[c]) - int(b[c])));
    return d;
}

void WritePng(const qelui::render::RenderedImage& image, const std::string& path)
{
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            guchar* o = gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p) + x * 4;
            const uint8_t* i = image.At(x, y);
            o[0] = i[2], o[1] = i[1], o[2] = i[0], o[3] = 255;
        }
    gdk_pixbuf_save(p, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(p);
}

} // namespace

// Every kind the dialog holds becomes its matching widget, from one table.
TEST_F(GtkViewTest, EachKindGetsItsWidget)
{
    Built b = BuildDialog();
    qelui::gtk::Show(*b.dialog);
    const std::pair<const char*, GType> table[] = {
        {"check", GTK_TYPE_CHECK_BUTTON}, {"popup", GTK_TYPE_COMBO_BOX_TEXT}, {"slider", GTK_TYPE_SCALE},
        {"label", GTK_TYPE_LABEL},        {"preview", GTK_TYPE_DRAWING_AREA}, {"ok", GTK_TYPE_BUTTON},
        {"cancel", GTK_TYPE_BUTTON},
    };
    for (auto [id, type] : table) {
        GtkWidget* w = qelui::gtk::GetWidget(*b.nodes.at(id));
        ASSERT_NE(w, nullptr) << id;
        EXPECT_EQ(G_OBJECT_TYPE(w), type) << id << " is a " << G_OBJECT_TYPE_NAME(w);
    }
    EXPECT_TRUE(GTK_IS_DIALOG(qelui::gtk::GetWidget(*b.dialog)));
    qelui::gtk::Hide(*b.dialog);
}

// Values set by the program reach the widgets and never come back as
// user changes; the widgets sit at their model frames; the drawing agrees
// with the headless rendering.
TEST_F(GtkViewTest, ModelValuesShowAndScreenshotMatchesRendering)
{
    Built b = BuildDialog();
    qelui::gtk::Show(*b.dialog);
    static_cast<controls::UI_Checkbox&>(*b.nodes.at("check")).SetValue(1);
    static_cast<controls::UI_Popup&>(*b.nodes.at("popup")).SetSelectedIndex(2);
    static_cast<controls::UI_Slider&>(*b.nodes.at("slider")).SetValue(7);
    qelui::gtk::testing::Flush();
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(qelui::gtk::GetWidget(*b.nodes.at("check")))));
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(qelui::gtk::GetWidget(*b.nodes.at("popup")))), 2);
    EXPECT_DOUBLE_EQ(gtk_range_get_value(GTK_RANGE(qelui::gtk::GetWidget(*b.nodes.at("slider")))), 7);
    EXPECT_TRUE(mNotified.empty()) << mNotified.front();

    const auto shot = qelui::gtk::testing::CaptureWindow(*b.dialog);
    UI_Node& root = *b.nodes.at("root");
    const auto rendered = qelui::render::RenderToImage(root);
    ASSERT_EQ(shot.width, rendered.width);
    ASSERT_EQ(shot.height, rendered.height);
    for (const char* id : {"check", "popup", "slider", "label", "preview", "ok", "cancel"}) {
        GtkAllocation a;
        gtk_widget_get_allocation(qelui::gtk::GetWidget(*b.nodes.at(id)), &a);
        const Rect f = b.nodes.at(id)->UI_GetLocalRectF();
        EXPECT_NEAR(a.x, f.left, 1) << id;
        EXPECT_NEAR(a.y, f.top, 1) << id;
        EXPECT_NEAR(a.width, f.width, 1) << id;
        EXPECT_NEAR(a.height, f.height, 1) << id;
    }
    const Rect p = b.nodes.at("preview")->UI_GetLocalRectF();
    size_t close = 0, total = 0, nearAll = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const int d = Differ(shot.At(x, y), rendered.At(x, y));
            nearAll += d <= 24;
            if (x >= p.left && x < p.left + p.width && y >= p.top && y < p.top + p.height) {
                ++total;
                close += d <= 2;
            }
        }
    const double inPreview = double(close) / double(total);
    const double overall = double(nearAll) / double(shot.width * shot.height);
    EXPECT_GE(inPreview, 0.995);
    EXPECT_GE(overall, 0.90);
    if (inPreview < 0.995 || overall < 0.90) {
        qelui::render::RenderedImage diff = shot;
        for (size_t i = 0; i < diff.pixels.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                diff.pixels[i + c] = uint8_t(std::min(255, 8 * std::abs(int(shot.pixels[i + c]) - int(rendered.pixels[i + c]))));
        WritePng(shot, "gtk-view-screenshot.png");
        WritePng(rendered, "gtk-view-rendered.png");
        WritePng(diff, "gtk-view-difference.png");
    }
    qelui::gtk::Hide(*b.dialog);
}

// A real pointer click on OK ends the modal run with 1, the button's
// notification run once; a worker's posted call and a 0.2 s timer both
// run during the run.
TEST_F(GtkViewTest, ModalRunEndsOnARealClickAndKeepsDelivering)
{
    Built b = BuildDialog();
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> posted{false};
    Clock::time_point postedAt, ranAt;
    bool timerFired = false;
    struct TimerNode final : UI_SubView {
        using UI_SubView::UI_SubView;
        std::function<void()> fire;
        bool UI_DoTimerNotify(int32_t) override
        {
            fire();
            return true;
        }
    };
    NodeRef<TimerNode> timer(new TimerNode("timer"));
    b.dialog->ChildPushBack(UI_NodeRef(timer.get()));
    std::thread worker;
    GtkWidget* okWidget = nullptr;
    timer->fire = [&] {
        if (timerFired)
            return;
        timerFired = true;
        // The worker posts once the run is under way; the call clicks OK
        // for real, at the button's centre.
        worker = std::thread([&] {
            postedAt = Clock::now();
            QDR::UILoop::Post([&] {
                ranAt = Clock::now();
                posted = true;
                okWidget = qelui::gtk::GetWidget(*b.nodes.at("ok"));
                // A pointer press and release at the button's centre, on the
                // input window the button receives its pointer events in.
                GtkAllocation a;
                gtk_widget_get_allocation(okWidget, &a);
                GdkWindow* target = nullptr;
                GList* children = gdk_window_peek_children(gtk_widget_get_window(okWidget));
                for (GList* c = children; c != nullptr; c = c->next) {
                    gpointer owner = nullptr;
                    gdk_window_get_user_data(GDK_WINDOW(c->data), &owner);
                    if (owner == okWidget)
                        target = GDK_WINDOW(c->data);
                }
                ASSERT_NE(target, nullptr);
                for (GdkEventType type : {GDK_ENTER_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
                    GdkEvent* event = gdk_event_new(type);
                    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target));
                    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
                    if (type == GDK_ENTER_NOTIFY) {
                        event->crossing.window = GDK_WINDOW(g_object_ref(target));
                        event->crossing.x = a.width / 2, event->crossing.y = a.height / 2;
                        event->crossing.mode = GDK_CROSSING_NORMAL;
                        event->crossing.detail = GDK_NOTIFY_ANCESTOR;
                    } else {
                        event->button.window = GDK_WINDOW(g_object_ref(target));
                        event->button.x = a.width / 2, event->button.y = a.height / 2;
                        event->button.button = 1;
                        event->button.time = GDK_CURRENT_TIME;
                    }
                    gtk_main_do_event(event);
                    gdk_event_free(event);
                }
            });
        });
    };
    const auto started = Clock::now();
    timer->UI_InstallTimer(0.2);
    const int32_t response = b.dialog->RunModal();
    if (worker.joinable())
        worker.join();
    EXPECT_EQ(response, 1);
    EXPECT_TRUE(timerFired);
    ASSERT_TRUE(posted);
    // The worker's call ran inside the modal run, after it was posted (no
    // bound on how soon: the machine may be loaded).
    EXPECT_NE(ranAt, Clock::time_point{});
    EXPECT_GE(ranAt, postedAt);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(postedAt - started).count(), 190);
    EXPECT_EQ(std::count(mNotified.begin(), mNotified.end(), "ok"), 1);
    EXPECT_EQ(qelui::gtk::GetWidget(*b.dialog), nullptr) << "the closed dialog's window is gone";
}
