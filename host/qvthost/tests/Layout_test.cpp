// Nothing drawn over anything, on screen: the queue window with rows (at
// three window widths), the export settings (each tab), the preset name
// dialog and every Preferences page with its editors. The boxes are read
// from the view (each control's widget, clipped by what holds it) and
// checked against the screen's pixels: no two controls' boxes overlap, no
// control is larger than its model frame, no text runs past its box, a
// group's title, a picture button's picture and a pop-up's arrow are drawn.
// The same run shoots each of them; with QVT_SCREENSHOT_DIR set it writes
// them there (the README's pictures), quantised.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Application.h"
#include "BatchUI.h"
#include "BuiltInSources.h"
#include "HostHome.h"
#include "QDR/ClassFactory.h"
#include "QDR/UILoop.h"
#include "QueueRows.h"
#include "Windowed.h"
#include "WindowTestSteps.h"
#include "batch/BatchFactory.h"
#include "qelui/controls/Controls.h"
#include "qelui/controls/HotText.h"
#include "qelui/controls/MultiColumnTree.h"
#include "qelui/controls/Views.h"
#include "qelui/gtk/Testing.h"
#include "qelui/gtk/View.h"
#include "qelui/ui/Theme.h"
#include "transcodecore/SkyloomManager.h"
#include "transcodecore/XMPHelpers.h"
#include "appground/Preferences.h"
// Last: X11 names its macros as other headers name their types.
#include "RealInput.h"
#include <gdk/gdkx.h>

namespace {

namespace fs = std::filesystem;
namespace controls = qelui::controls;
using qelui::gtk::testing::OnUi;
using qelui::gtk::testing::PlacedPoint;
using qelui::gtk::testing::RealInput;
using qelui::gtk::testing::WaitOnUi;
using qvthost_test::Collect;
using qvthost_test::Labelled;
using qvthost_test::LabelOf;
using qvthost_test::PageRow;
using qvthost_test::ShownWindowTitled;

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
    Box Meet(const Box& o) const
    {
        const int l = std::max(x, o.x), t = std::max(y, o.y);
        const int r = std::min(x + width, o.x + o.width), b = std::min(y + height, o.y + o.height);
        return {l, t, r - l, b - t};
    }
    std::string Text() const
    {
        return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
    }
};

// A widget's box on the screen, less what its holders clip away (a row's
// cell scrolled out of the rows' area, a page's part out of its view).
Box ShownBox(GtkWidget* widget)
{
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    auto boxOf = [&](GtkWidget* w) {
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y);
        return Box{ox + x, oy + y, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w)};
    };
    Box box = boxOf(widget);
    for (GtkWidget* p = gtk_widget_get_parent(widget); p != nullptr && p != top; p = gtk_widget_get_parent(p))
        box = box.Meet(boxOf(p));
    return box;
}

// A picture of the whole screen as the X server holds it (on the UI thread).
struct Screen {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

Screen Shoot()
{
    GdkWindow* root = gdk_get_default_root_window();
    Screen s;
    // The root window's pixels, whatever the scale GDK draws at.
    const int scale = gdk_window_get_scale_factor(root);
    s.width = gdk_window_get_width(root) * scale;
    s.height = gdk_window_get_height(root) * scale;
    GdkPixbuf* p = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (p == nullptr)
        return {};
    s.width = gdk_pixbuf_get_width(p);
    s.height = gdk_pixbuf_get_height(p);
    s.rgb.resize(size_t(s.width) * size_t(s.height) * 3);
    const int channels = gdk_pixbuf_get_n_channels(p), stride = gdk_pixbuf_get_rowstride(p);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const guchar* i = gdk_pixbuf_get_pixels(p) + y * stride + x * channels;
            std::copy(i, i + 3, &s.rgb[(size_t(y) * size_t(s.width) + size_t(x)) * 3]);
        }
    g_object_unref(p);
    return s;
}

// The screen once two pictures in a row agree: whatever was opening has drawn.
Screen SettledScreen()
{
    Screen before = OnUi([] { return Shoot(); });
    for (int round = 0; round < 400; ++round) {
        WaitOnUi([] { return true; });
        Screen now = OnUi([] { return Shoot(); });
        if (now.rgb == before.rgb)
            return now;
        before = std::move(now);
    }
    return before;
}

int Scale() { return gdk_window_get_scale_factor(gdk_get_default_root_window()); }

// The box (in GDK's units) in the screen's device pixels, clipped to the
// screen, and its most common colour (0xRRGGBB; none in an empty box).
struct PixelBox {
    int l = 0, t = 0, r = 0, bt = 0;
    std::optional<uint32_t> mode;
};
PixelBox Ground(const Screen& s, Box b, int scale)
{
    PixelBox box;
    box.l = std::max(0, b.x * scale), box.t = std::max(0, b.y * scale);
    box.r = std::min(s.width, (b.x + b.width) * scale), box.bt = std::min(s.height, (b.y + b.height) * scale);
    std::map<uint32_t, int> counts;
    for (int y = box.t; y < box.bt; ++y)
        for (int x = box.l; x < box.r; ++x) {
            const uint8_t* p = s.At(x, y);
            ++counts[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]];
        }
    if (!counts.empty())
        box.mode =
            std::max_element(counts.begin(), counts.end(), [](auto& a, auto& c) { return a.second < c.second; })->first;
    return box;
}

// Pixels of the box (in GDK's units) that stand out from its most common
// colour: the ink drawn in it.
int InkIn(const Screen& s, Box b, int scale)
{
    const PixelBox box = Ground(s, b, scale);
    if (!box.mode)
        return 0;
    const int l = box.l, t = box.t, r = box.r, bt = box.bt;
    const uint32_t mode = *box.mode;
    const int mr = int(mode >> 16), mg = int((mode >> 8) & 255), mb = int(mode & 255);
    int ink = 0;
    for (int y = t; y < bt; ++y)
        for (int x = l; x < r; ++x) {
            const uint8_t* p = s.At(x, y);
            if (std::abs(p[0] - mr) + std::abs(p[1] - mg) + std::abs(p[2] - mb) > 120)
                ++ink;
        }
    return ink;
}

struct Control {
    std::string name;
    GtkWidget* widget = nullptr;
    Box box;
    enum Kind { Text, Caption, Picture, Popup, Triangle, Other } kind = Other;
    // The text's ink, in the screen's units (empty for none).
    Box textInk;
    // The box as a whole, where the window's content scrolls part of it
    // out of view.
    Box whole;
};

Box BoxInContent(GtkWidget* widget);

std::string Describe(const qelui::ui::UI_Node& node, const std::string& text)
{
    std::string name = node.UI_GetClassName();
    if (!node.UI_GetIdentifier().empty())
        name += " " + std::string(node.UI_GetIdentifier());
    if (!text.empty())
        name += " \"" + text + "\"";
    return name;
}

// The controls of a model window shown now, each with its box on screen.
void Controls(qelui::ui::UI_Node& node, std::vector<Control>& out, std::vector<std::string>& problems)
{
    if (!node.UI_IsVisible())
        return;
    GtkWidget* w = qelui::gtk::testing::WidgetFor(node);
    std::string text;
    Control::Kind kind = Control::Other;
    bool control = true;
    if (auto* label = dynamic_cast<controls::UI_StaticText*>(&node)) {
        text = zereviz::utility::UTF16to8(label->GetValue());
        kind = Control::Text;
        if (auto* outline = dynamic_cast<controls::UI_OutlineBox*>(node.UI_GetParentNode());
            outline != nullptr && outline->GetCaption() == &node) {
            // The caption is its frame's title.
            GtkWidget* frame = qelui::gtk::testing::WidgetFor(*outline);
            w = frame != nullptr && GTK_IS_FRAME(frame) ? gtk_frame_get_label_widget(GTK_FRAME(frame)) : nullptr;
            kind = Control::Caption;
        }
    } else if (dynamic_cast<controls::UI_DisclosureTriangleButton*>(&node) != nullptr) {
        kind = Control::Triangle;
    } else if (auto* button = dynamic_cast<controls::UI_TextButton*>(&node)) {
        text = zereviz::utility::UTF16to8(button->GetText());
    } else if (auto* box = dynamic_cast<controls::UI_Checkbox*>(&node)) {
        text = zereviz::utility::UTF16to8(box->GetText());
    } else if (dynamic_cast<controls::UI_Popup*>(&node) != nullptr) {
        kind = Control::Popup;
    } else if (dynamic_cast<controls::UI_PictureButton*>(&node) != nullptr) {
        kind = Control::Picture;
    } else if (dynamic_cast<controls::UI_TextEdit*>(&node) != nullptr ||
               dynamic_cast<controls::UI_Slider*>(&node) != nullptr ||
               dynamic_cast<controls::UI_ProgressBar*>(&node) != nullptr ||
               dynamic_cast<controls::UI_HotTextButton*>(&node) != nullptr ||
               dynamic_cast<controls::UI_HotTextNumber*>(&node) != nullptr ||
               dynamic_cast<controls::UI_StaticImage*>(&node) != nullptr) {
    } else {
        control = false;
    }
    if (control && w != nullptr && gtk_widget_get_mapped(w)) {
        Control c{Describe(node, text), w, ShownBox(w), kind, {}, BoxInContent(w)};
        // The control is no larger than its model frame (a caption is its
        // frame's title: the model gives it no frame of its own to keep).
        const qelui::ui::Rect frame = node.UI_GetLocalRectF(false);
        const int fw = int(std::lround(frame.width)), fh = int(std::lround(frame.height));
        if (kind != Control::Caption && !GTK_IS_LIST_BOX_ROW(w) &&
            (gtk_widget_get_allocated_width(w) > fw + 1 || gtk_widget_get_allocated_height(w) > fh + 1))
            problems.push_back(c.name + " is " + std::to_string(gtk_widget_get_allocated_width(w)) + "x" +
                               std::to_string(gtk_widget_get_allocated_height(w)) + " on screen in a frame of " +
                               std::to_string(fw) + "x" + std::to_string(fh));
        // The text's glyphs as the label lays them out, in screen units.
        GtkWidget* label = GTK_IS_LABEL(w) ? w : GTK_IS_BIN(w) ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
        if (label != nullptr && GTK_IS_LABEL(label) && gtk_widget_get_mapped(label) &&
            *gtk_label_get_text(GTK_LABEL(label)) != '\0') {
            PangoRectangle ink, logical;
            pango_layout_get_pixel_extents(gtk_label_get_layout(GTK_LABEL(label)), &ink, &logical);
            int lx = 0, ly = 0;
            gtk_label_get_layout_offsets(GTK_LABEL(label), &lx, &ly);
            // The offsets are in the label's window; the box's origin is its allocation's.
            GtkAllocation at;
            gtk_widget_get_allocation(label, &at);
            int tx = 0, ty = 0;
            gtk_widget_translate_coordinates(label, gtk_widget_get_toplevel(label), 0, 0, &tx, &ty);
            int ox = 0, oy = 0;
            gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(label)), &ox, &oy);
            c.textInk = Box{ox + tx + (lx - at.x) + ink.x, oy + ty + (ly - at.y) + ink.y, ink.width, ink.height};
            if (!c.textInk.Empty()) {
                // (What the window's content scroller hides is only out of view.)
                const Box inside = c.textInk.Meet(kind == Control::Caption ? BoxInContent(label) : c.whole);
                if (inside.width < c.textInk.width || inside.height < c.textInk.height) {
                    // Whatever its holder clips away is not on screen to run over anything.
                    const Box shown = c.textInk.Meet(BoxInContent(label));
                    if (!shown.Empty() && (shown.width < c.textInk.width || shown.height < c.textInk.height ||
                                           inside.width < shown.width || inside.height < shown.height))
                        problems.push_back(c.name + ": its text " + c.textInk.Text() + " runs past its box " +
                                           c.box.Text());
                }
            }
        }
        if (!c.box.Empty())
            out.push_back(c);
    }
    // A tree's rows are its cells' controls; a control's own parts are its.
    if (control && dynamic_cast<controls::UI_StaticText*>(&node) == nullptr)
        return;
    for (size_t i = 0; i < node.UI_GetChildCount(); ++i)
        Controls(*node.UI_GetChild(i), out, problems);
}

std::string OutsideWorkArea(GtkWidget* toplevel);
std::string CutOff(GtkWidget* toplevel, const std::vector<GtkWidget*>& controls);

// What is wrong in the windows shown now: controls over one another, texts
// past their boxes, and (from the pixels) titles, pictures and arrows not
// drawn.
std::vector<std::string> LayoutProblems(const std::string& where)
{
    std::vector<Control> all;
    std::vector<std::string> problems;
    // Laid out (each control and the containers around it at the size
    // they asked for, and the boxes as they were at the last look: a page
    // just shown may not have had its layout pass yet), then drawn.
    auto atItsSize = [](GtkWidget* w) {
        for (; w != nullptr; w = gtk_widget_get_parent(w)) {
            int width = -1, height = -1;
            gtk_widget_get_size_request(w, &width, &height);
            GtkAllocation a;
            gtk_widget_get_allocation(w, &a);
            if ((width > 0 && a.width < width) || (height > 0 && a.height < height))
                return false;
        }
        return true;
    };
    std::string last;
    WaitOnUi([&] {
        all.clear();
        problems.clear();
        for (qelui::ui::OS_Window* window : qelui::gtk::testing::ShownWindows())
            Controls(*window, all, problems);
        std::string now;
        bool placed = true;
        for (const Control& c : all) {
            now += c.box.Text() + ";";
            placed = placed && atItsSize(c.widget);
        }
        const bool same = now == last;
        last = std::move(now);
        return same && placed;
    });
    const Screen screen = SettledScreen();
    OnUi([&] {
        all.clear();
        problems.clear();
        for (qelui::ui::OS_Window* window : qelui::gtk::testing::ShownWindows())
            Controls(*window, all, problems);
        const int scale = Scale();
        // Each window fits the screen's work area, and what it cannot show
        // at once its content scrolls to.
        std::set<GtkWidget*> tops;
        std::vector<GtkWidget*> widgets;
        for (const Control& c : all) {
            tops.insert(gtk_widget_get_toplevel(c.widget));
            widgets.push_back(c.widget);
        }
        for (GtkWidget* top : tops) {
            if (std::string outside = OutsideWorkArea(top); !outside.empty())
                problems.push_back(outside);
            if (std::string cut = CutOff(top, widgets); !cut.empty())
                problems.push_back(cut);
        }
        // Pixels tell only of the window in front (the one shown last).
        const std::vector<qelui::ui::OS_Window*> windows = qelui::gtk::testing::ShownWindows();
        GtkWidget* front =
            windows.empty() ? nullptr : gtk_widget_get_toplevel(qelui::gtk::testing::WidgetFor(*windows.back()));
        for (size_t i = 0; i < all.size(); ++i) {
            for (size_t j = i + 1; j < all.size(); ++j) {
                // Only controls of one window can cover each other.
                if (gtk_widget_get_toplevel(all[i].widget) != gtk_widget_get_toplevel(all[j].widget))
                    continue;
                const Box both = all[i].box.Meet(all[j].box);
                if (both.width >= 1 && both.height >= 1)
                    problems.push_back(all[i].name + " " + all[i].box.Text() + " and " + all[j].name + " " +
                                       all[j].box.Text() + " overlap by " + both.Text());
                // A text's glyphs over another control, or so close before
                // one on its line that the two read as one ("Options:Embed").
                for (const auto& [text, other] : {std::pair{&all[i], &all[j]}, std::pair{&all[j], &all[i]}}) {
                    const Box& ink = text->textInk;
                    if (ink.Empty())
                        continue;
                    const Box over = ink.Meet(other->box);
                    if (over.width >= 1 && over.height >= 1 && !(both.width >= 1 && both.height >= 1))
                        problems.push_back(text->name + "'s text runs over " + other->name);
                    const Box line =
                        ink.Meet(Box{other->box.x - 1000, other->box.y, other->box.width + 2000, other->box.height});
                    const int gap = other->box.x - (ink.x + ink.width);
                    if (text->kind == Control::Text && line.height * 2 >= ink.height && gap >= 0 && gap < 5)
                        problems.push_back(text->name + "'s text ends " + std::to_string(gap) + " px before " +
                                           other->name + ": they run together");
                }
            }
            const Control& c = all[i];
            // (A part of a dialog taller than the screen is not on it to be seen.)
            const Box onScreen = c.box.Meet(Box{0, 0, screen.width / scale, screen.height / scale});
            if (gtk_widget_get_toplevel(c.widget) != front || onScreen.width < c.box.width ||
                onScreen.height < c.box.height || c.box.width < c.whole.width || c.box.height < c.whole.height)
                continue;
            if (c.kind == Control::Caption && InkIn(screen, c.box, scale) == 0)
                problems.push_back(c.name + ": the group's title is not drawn at " + c.box.Text());
            if (c.kind == Control::Triangle) {
                // A group's title (or its check box) follows its triangle on its line.
                const Box title{c.box.x + c.box.width + 2, c.box.y, 40, c.box.height};
                const Box seen = title.Meet(ShownBox(gtk_widget_get_parent(c.widget)));
                if (seen.width == title.width && seen.height == title.height && InkIn(screen, title, scale) == 0)
                    problems.push_back(c.name + ": no title beside the group's triangle at " + title.Text());
            }
            if (c.kind == Control::Picture && InkIn(screen, c.box, scale) == 0)
                problems.push_back(c.name + ": the picture button shows no picture at " + c.box.Text());
            if (c.kind == Control::Popup && gtk_widget_get_sensitive(c.widget)) {
                // The arrow at the right end of the pop-up, inside its border.
                const Box arrow{c.box.x + std::max(0, c.box.width - 16), c.box.y + 3, std::min(13, c.box.width - 3),
                                c.box.height - 6};
                if (InkIn(screen, arrow, scale) == 0)
                    problems.push_back(c.name + ": the pop-up shows no arrow at " + arrow.Text());
            }
        }
        return 0;
    });
    for (std::string& p : problems)
        p = where + ": " + p;
    return problems;
}

// What of a toplevel (its frame included) lies outside its monitor's work
// area, or nothing when it fits (on the UI thread).
std::string OutsideWorkArea(GtkWidget* toplevel)
{
    GdkRectangle outer, area;
    gdk_window_get_frame_extents(gtk_widget_get_window(toplevel), &outer);
    gdk_monitor_get_workarea(
        gdk_display_get_monitor_at_window(gdk_display_get_default(), gtk_widget_get_window(toplevel)), &area);
    const Box o{outer.x, outer.y, outer.width, outer.height}, a{area.x, area.y, area.width, area.height};
    const Box in = o.Meet(a);
    return in.width == o.width && in.height == o.height
               ? std::string()
               : "the window " + o.Text() + " is not inside the work area " + a.Text();
}

// The outermost scrolled window around a widget: the one that scrolls a
// window's whole content when the window is larger than the screen, or
// null (on the UI thread).
GtkScrolledWindow* ContentScroller(GtkWidget* widget)
{
    GtkScrolledWindow* found = nullptr;
    for (GtkWidget* w = widget != nullptr ? gtk_widget_get_parent(widget) : nullptr; w != nullptr;
         w = gtk_widget_get_parent(w))
        if (GTK_IS_SCROLLED_WINDOW(w))
            found = GTK_SCROLLED_WINDOW(w);
    return found;
}

// The widget's box on screen, clipped only by what lies inside its
// window's content scroller (on the UI thread).
Box BoxInContent(GtkWidget* widget)
{
    GtkWidget* scroller = GTK_WIDGET(ContentScroller(widget));
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    auto boxOf = [&](GtkWidget* w) {
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y);
        return Box{ox + x, oy + y, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w)};
    };
    Box box = boxOf(widget);
    for (GtkWidget* p = gtk_widget_get_parent(widget); p != nullptr && p != top; p = gtk_widget_get_parent(p)) {
        if (scroller != nullptr && (p == scroller || gtk_widget_get_parent(p) == scroller))
            break;
        box = box.Meet(boxOf(p));
    }
    return box;
}

// One turn of the wheel over one of the content scroller's bars (real
// input), towards the widget; false once the widget is wholly in view or
// nothing scrolls. A scroller's own bar takes the wheel for itself, which
// no control under the pointer can take first.
bool WheelTowards(RealInput& input, const std::function<GtkWidget*()>& find)
{
    struct Turn {
        GtkAdjustment* adjustment = nullptr;
        GtkWidget* bar = nullptr;
        unsigned button = 0;
        double value = 0;
    };
    const Turn turn = OnUi([&] {
        GtkWidget* w = find();
        GtkScrolledWindow* sw = ContentScroller(w);
        if (w == nullptr || sw == nullptr)
            return Turn{};
        const Box want = BoxInContent(w), seen = ShownBox(gtk_bin_get_child(GTK_BIN(sw)));
        const Box in = want.Meet(seen);
        if (want.Empty() || (in.width == want.width && in.height == want.height))
            return Turn{};
        const bool across = in.width < want.width;
        GtkAdjustment* a = across ? gtk_scrolled_window_get_hadjustment(sw) : gtk_scrolled_window_get_vadjustment(sw);
        GtkWidget* bar = across ? gtk_scrolled_window_get_hscrollbar(sw) : gtk_scrolled_window_get_vscrollbar(sw);
        const bool forward =
            across ? want.x + want.width > seen.x + seen.width : want.y + want.height > seen.y + seen.height;
        if (bar == nullptr || !gtk_widget_get_mapped(bar))
            return Turn{};
        return Turn{a, bar, forward ? 5u : 4u, gtk_adjustment_get_value(a)};
    });
    if (turn.bar == nullptr)
        return false;
    input.Click(PlacedPoint([&] { return turn.bar; }), turn.button);
    return WaitOnUi([&] { return gtk_adjustment_get_value(turn.adjustment) != turn.value; });
}

// The centre of a control on screen once it is wholly in view: scrolled to
// with the wheel where its window's content scrolls.
qelui::gtk::testing::ScreenPoint Reach(RealInput& input, const std::function<GtkWidget*()>& find)
{
    PlacedPoint(find);
    for (int turn = 0; turn < 200 && WheelTowards(input, find); ++turn) {
    }
    return PlacedPoint(find);
}

// Runs `look` with the window's content at each place its content scroller
// can show, a page or so apart (once where nothing scrolls): down the
// content, and across it at each of those heights, turned with the wheel.
void WalkContent(RealInput& input, GtkWidget* toplevel, const std::function<void()>& look)
{
    GtkScrolledWindow* sw = OnUi([&] {
        std::vector<GtkWidget*> all;
        qvthost_test::Collect(toplevel, GTK_TYPE_SCROLLED_WINDOW, all);
        for (GtkWidget* w : all)
            if (ContentScroller(w) == nullptr)
                return GTK_SCROLLED_WINDOW(w);
        return static_cast<GtkScrolledWindow*>(nullptr);
    });
    if (sw == nullptr) {
        look();
        return;
    }
    // A page on one way (false at its end), with the wheel over that way's bar.
    auto page = [&](bool across) {
        GtkAdjustment* a = OnUi(
            [&] { return across ? gtk_scrolled_window_get_hadjustment(sw) : gtk_scrolled_window_get_vadjustment(sw); });
        GtkWidget* bar = OnUi(
            [&] { return across ? gtk_scrolled_window_get_hscrollbar(sw) : gtk_scrolled_window_get_vscrollbar(sw); });
        const double from = OnUi([&] { return gtk_adjustment_get_value(a); });
        const double step = OnUi([&] { return gtk_adjustment_get_page_size(a) * 0.8; });
        auto atEnd = [&] {
            return gtk_adjustment_get_value(a) + gtk_adjustment_get_page_size(a) >= gtk_adjustment_get_upper(a) - 0.5;
        };
        if (OnUi([&] { return !gtk_widget_get_mapped(bar) || atEnd(); }))
            return false;
        while (OnUi([&] { return gtk_adjustment_get_value(a) - from < step && !atEnd(); })) {
            const double was = OnUi([&] { return gtk_adjustment_get_value(a); });
            input.Click(PlacedPoint([&] { return bar; }), 5);
            if (!WaitOnUi([&] { return gtk_adjustment_get_value(a) != was; }))
                throw std::runtime_error("the wheel did not scroll the window's content");
        }
        return true;
    };
    auto home = [&](bool across) {
        GtkAdjustment* a = OnUi(
            [&] { return across ? gtk_scrolled_window_get_hadjustment(sw) : gtk_scrolled_window_get_vadjustment(sw); });
        GtkWidget* bar = OnUi(
            [&] { return across ? gtk_scrolled_window_get_hscrollbar(sw) : gtk_scrolled_window_get_vscrollbar(sw); });
        while (OnUi([&] { return gtk_widget_get_mapped(bar) && gtk_adjustment_get_value(a) > 0; })) {
            const double was = OnUi([&] { return gtk_adjustment_get_value(a); });
            input.Click(PlacedPoint([&] { return bar; }), 4);
            if (!WaitOnUi([&] { return gtk_adjustment_get_value(a) != was; }))
                throw std::runtime_error("the wheel did not scroll the window's content back");
        }
    };
    home(false);
    do {
        home(true);
        do
            look();
        while (page(true));
    } while (page(false));
    home(false);
    home(true);
}

// What of a window's content its content scroller cannot bring into view:
// every control's box must lie in the content the scroller scrolls over
// (on the UI thread).
std::string CutOff(GtkWidget* toplevel, const std::vector<GtkWidget*>& controls)
{
    for (GtkWidget* c : controls) {
        if (gtk_widget_get_toplevel(c) != toplevel)
            continue;
        GtkScrolledWindow* sw = ContentScroller(c);
        if (sw == nullptr)
            continue;
        GtkWidget* content = gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(sw))));
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(c, content, 0, 0, &x, &y);
        const int width = gtk_widget_get_allocated_width(c), height = gtk_widget_get_allocated_height(c);
        GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(sw);
        GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(sw);
        const double right = gtk_adjustment_get_upper(h), bottom = gtk_adjustment_get_upper(v);
        if (x < 0 || y < 0 || x + width > right + 0.5 || y + height > bottom + 0.5)
            return std::string(G_OBJECT_TYPE_NAME(c)) + " at " + std::to_string(x) + "," + std::to_string(y) +
                   " lies past the content the window scrolls over (" + std::to_string(int(right)) + "x" +
                   std::to_string(int(bottom)) + ")";
    }
    return {};
}

// Writes the toplevel's part of the screen as a quantised PNG into the
// folder QVT_SCREENSHOT_DIR names (nothing without it), and answers
// whether the picture holds more than a blank.
bool ShootWindow(GtkWidget* toplevel, const std::string& name, const fs::path& scratch)
{
    const Screen screen = SettledScreen();
    const Box box = OnUi([&] {
        GdkRectangle r;
        gdk_window_get_frame_extents(gtk_widget_get_window(toplevel), &r);
        return Box{r.x, r.y, r.width, r.height};
    });
    const int scale = OnUi([] { return Scale(); });
    const int l = std::max(0, box.x * scale), t = std::max(0, box.y * scale);
    const int w = std::min(screen.width, (box.x + box.width) * scale) - l;
    const int h = std::min(screen.height, (box.y + box.height) * scale) - t;
    if (w <= 0 || h <= 0)
        return false;
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    for (int y = 0; y < h; ++y)
        std::copy(screen.At(l, t + y), screen.At(l, t + y) + size_t(w) * 3,
                  gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p));
    const fs::path raw = scratch / (name + ".png");
    const bool saved = gdk_pixbuf_save(p, raw.c_str(), "png", nullptr, nullptr);
    g_object_unref(p);
    if (!saved)
        return false;
    const int ink = InkIn(screen, box, scale);
    if (const char* dir = std::getenv("QVT_SCREENSHOT_DIR"); dir != nullptr && *dir != '\0') {
        const fs::path out = fs::path(dir) / (name + ".png");
        const std::string command = "convert '" + raw.string() + "' -strip -colors 64 'PNG8:" + out.string() + "'";
        if (std::system(command.c_str()) != 0)
            return false;
    }
    return ink > 0;
}

class Layout : public qvthost_test::HostHome {
protected:
    void SetUp() override
    {
        HostHome::SetUp();
        for (const char* plugin : {QVTHOST_WAVIN, QVTHOST_WAVOUT, QVTHOST_AIFFIN})
            fs::copy_file(plugin, mHome / "plugins" / fs::path(plugin).filename());
        ::setenv("QVT_APP_DIR", QVTHOST_APP_DIR, 1);
        // Sources whose names are longer than their cells, and short ones.
        fs::create_directories(mHome / "recordings from the long interview day" / "second camera");
        for (const char* name : {"tone.wav", "a fairly long name of a sound recorded at the harbour.wav",
                                 "second camera/closing words of the interview, take three.wav", "b.wav"}) {
            const fs::path path = mHome / "recordings from the long interview day" / name;
            std::ofstream(path, std::ios::binary) << qvthost::MakeToneWav(1.0, 44100, 2);
            mSources.push_back(path.string());
        }
        // A long name whose last letter reaches past its advance ("f"), shortened in its middle.
        const fs::path aiff = mHome / "recordings from the long interview day" / "the harbour at dusk, take four.aif";
        ASSERT_EQ(std::system(("sox -q -n -r 44100 -c 2 -b 16 '" + aiff.string() + "' synth 1 sine 440").c_str()), 0)
            << "sox is missing: install the Debian package sox";
        mSources.push_back(aiff.string());
        mScratch = mHome / "shots";
        fs::create_directories(mScratch);
        ASSERT_NO_FATAL_FAILURE(qvthost_test::StartWindowManager(mWindowManager));
    }
    void TearDown() override
    {
        mWindowManager.reset();
        ::unsetenv("QVT_APP_DIR");
        HostHome::TearDown();
    }
    std::vector<std::string> mSources;
    fs::path mScratch;
    std::optional<qelui::gtk::testing::ChildProgram> mWindowManager;
};

using qvthost_test::ComboShowing;

// Opens a combo box's list with a click and chooses its last (End) or
// first (Home) item with the keys, once the list is on screen.
void ChooseInCombo(RealInput& input, const std::function<GtkWidget*()>& combo, KeySym key)
{
    input.Click(Reach(input, combo));
    if (!WaitOnUi([&] {
            gboolean shown = FALSE;
            if (GtkWidget* c = combo())
                g_object_get(c, "popup-shown", &shown, nullptr);
            return shown == TRUE;
        }))
        throw std::runtime_error("the pop-up's list did not open");
    input.Key(key);
    input.Key(XK_Return);
}

using qvthost_test::OtherShownWindow;

std::string FileName(const std::string& title)
{
    std::string out;
    for (char c : title)
        out += std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(static_cast<unsigned char>(c))) : '-';
    return out;
}

// The widths the queue window is taken to: the layout's own, a wider one
// and one as wide as the room the screen's work area leaves it (less the
// window manager's frame, none without one, once the manager has framed
// it; on a screen narrower than the layout, that width: the model keeps
// the layout's, the window scrolls it).
struct WindowWidths {
    WindowWidths(qelui::ui::OS_Window& window, bool managed)
    {
        top = OnUi([&] { return gtk_widget_get_toplevel(qelui::gtk::GetWidget(window)); });
        xid = OnUi([&] { return static_cast<unsigned long>(GDK_WINDOW_XID(gtk_widget_get_window(top))); });
        bar = OnUi([&] { return gtk_widget_get_allocated_height(qelui::gtk::MenuBarOf(window)); });
        if (managed && !WaitOnUi([&] {
                GdkRectangle outer;
                gdk_window_get_frame_extents(gtk_widget_get_window(top), &outer);
                return outer.height > gtk_widget_get_allocated_height(top);
            }))
            throw std::runtime_error("the window manager never framed the window");
        const GdkRectangle room = Room();
        for (const int width : {809, 1000, std::max(1001, room.width)})
            widths.insert(std::min(width, room.width));
    }
    // The size the work area leaves the window, its frame taken off (on
    // the UI thread).
    static GdkRectangle RoomOf(GtkWidget* toplevel)
    {
        GdkRectangle area, outer;
        gdk_monitor_get_workarea(
            gdk_display_get_monitor_at_window(gdk_display_get_default(), gtk_widget_get_window(toplevel)), &area);
        gdk_window_get_frame_extents(gtk_widget_get_window(toplevel), &outer);
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(toplevel), &width, &height);
        return GdkRectangle{0, 0, area.width - std::max(0, outer.width - width),
                            area.height - std::max(0, outer.height - height)};
    }
    GdkRectangle Room() const
    {
        return OnUi([&] { return RoomOf(top); });
    }
    // The window resized to `width` (at most the room) through the X
    // server, until the model and the list have taken it. A busy manager
    // may still add to its frame after it first drew one, leaving a window
    // sized by the first frame too large for the work area: it is sized
    // again by the frame it ends with.
    void Take(RealInput& input, qelui::ui::OS_Window& window, QVT::Frontend::BatchUI& view, int width) const
    {
        // (The X server counts device pixels: GDK's units times the scale.)
        const int scale = OnUi([] { return Scale(); });
        for (int sizing = 0; sizing < 4; ++sizing) {
            const GdkRectangle room = Room();
            const int wide = std::min(width, room.width);
            input.ResizeWindow(xid, wide * scale, scale * std::min(635 + bar, room.height));
            if (!WaitOnUi([&] {
                    return int(window.UI_GetLocalRectF(false).width) == std::max(809, wide) &&
                           gtk_widget_get_allocated_width(qelui::gtk::testing::WidgetFor(view)) ==
                               int(view.UI_GetLocalRectF(false).width);
                }))
                throw std::runtime_error("the window did not take the width " + std::to_string(wide));
            // Settled once it fits, or the frame it was sized by has changed.
            auto same = [&] {
                const GdkRectangle now = RoomOf(top);
                return now.width == room.width && now.height == room.height;
            };
            WaitOnUi([&] { return OutsideWorkArea(top).empty() || !same(); });
            if (OnUi(same))
                return;
        }
    }
    GtkWidget* top = nullptr;
    unsigned long xid = 0;
    int bar = 0;
    std::set<int> widths;
};

TEST_F(Layout, NothingIsDrawnOverAnythingInTheWindowAndEveryDialog)
{
    std::ostringstream report;
    std::optional<qvthost::Startup> startup;
    Zq::IExporterModuleRef wavOut;
    ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithWaveform(startup, report, wavOut));
    {
        // A row a source.
        QVT::Frontend::BatchItem* row = nullptr;
        auto addRows = [&](QVT::Frontend::BatchUI& view) {
            for (const std::string& source : mSources) {
                ASSERT_NO_FATAL_FAILURE(qvthost_test::QueueSource(source, wavOut));
            }
            ASSERT_TRUE(qvthost_test::PumpUntil([&] { return view.CountRows(false) == mSources.size(); }, 30000))
                << report.str();
            row = dynamic_cast<QVT::Frontend::BatchItem*>(view.GetItemRow(0));
            ASSERT_NE(row, nullptr);
        };

        std::vector<std::string> problems, seen, unshot;
        RealInput* driving = nullptr;
        // The window in front, at every place its content scrolls to.
        auto check = [&](const std::string& where) {
            seen.push_back(where);
            GtkWidget* front = OnUi([] {
                const std::vector<qelui::ui::OS_Window*> windows = qelui::gtk::testing::ShownWindows();
                return windows.empty() ? nullptr
                                       : gtk_widget_get_toplevel(qelui::gtk::testing::WidgetFor(*windows.back()));
            });
            WalkContent(*driving, front, [&] {
                for (std::string& p : LayoutProblems(where))
                    if (std::find(problems.begin(), problems.end(), p) == problems.end())
                        problems.push_back(std::move(p));
            });
        };
        auto shoot = [&](GtkWidget* toplevel, const std::string& name) {
            if (!ShootWindow(toplevel, name, mScratch))
                unshot.push_back(name);
        };
        ASSERT_NO_FATAL_FAILURE(qvthost_test::RunQueueWindow(
            report, addRows, [&](RealInput& input, qelui::ui::OS_Window& window, QVT::Frontend::BatchUI& shown) {
                QVT::Frontend::BatchUI* view = &shown;
                driving = &input;
                PlacedPoint([&] { return qelui::gtk::testing::WidgetFor(*row->GetSourceText()); });
                const WindowWidths sized(window, mWindowManager.has_value());
                GtkWidget* top = sized.top;
                for (const int width : sized.widths) {
                    sized.Take(input, window, *view, width);
                    // The whole window, its frame included, within the screen's work area.
                    // (Once the window has moved into it, which it does on its configure event.)
                    std::string fits;
                    WaitOnUi([&] { return (fits = OutsideWorkArea(top)).empty(); });
                    if (!fits.empty())
                        problems.push_back(fits);
                    check("queue window " + std::to_string(width) + " px wide");
                    if (width == 1000)
                        shoot(top, "queue-window");
                }

                // Edit Export Settings..., the preset pop-up's last item.
                ChooseInCombo(
                    input, [&] { return qelui::gtk::testing::WidgetFor(*row->GetPresetPopup()); }, XK_End);
                if (!WaitOnUi([] { return ShownWindowTitled("Export Settings") != nullptr; }))
                    throw std::runtime_error("Edit Export Settings... opened no dialog");
                auto settings = [] { return ShownWindowTitled("Export Settings"); };
                PlacedPoint([&] { return ComboShowing(settings(), "Stereo"); });
                {
                    // Each tab of each of its notebooks (the first one shot as the dialog).
                    const std::vector<std::pair<GtkWidget*, int>> tabs = OnUi([&] {
                        std::vector<GtkWidget*> books;
                        Collect(settings(), GTK_TYPE_NOTEBOOK, books);
                        std::vector<std::pair<GtkWidget*, int>> out;
                        for (GtkWidget* b : books)
                            if (gtk_widget_get_mapped(b) && gtk_notebook_get_show_tabs(GTK_NOTEBOOK(b)))
                                for (int n = 0; n < gtk_notebook_get_n_pages(GTK_NOTEBOOK(b)); ++n)
                                    out.emplace_back(b, n);
                        return out;
                    });
                    check("Export Settings");
                    if (tabs.empty())
                        shoot(OnUi(settings), "export-settings");
                    for (const auto& [book, n] : tabs) {
                        GtkWidget* tab = OnUi([&, book = book, n = n] {
                            return gtk_notebook_get_tab_label(GTK_NOTEBOOK(book),
                                                              gtk_notebook_get_nth_page(GTK_NOTEBOOK(book), n));
                        });
                        const std::string title = OnUi(
                            [&] { return std::string(GTK_IS_LABEL(tab) ? gtk_label_get_text(GTK_LABEL(tab)) : ""); });
                        input.Click(Reach(input, [&] { return tab; }));
                        if (!WaitOnUi([&, book = book, n = n] {
                                return gtk_notebook_get_current_page(GTK_NOTEBOOK(book)) == n;
                            }))
                            throw std::runtime_error("the tab " + title + " did not open");
                        check("Export Settings, " + title + " tab");
                        shoot(OnUi(settings),
                              &book == &tabs.front().first ? "export-settings" : "export-settings-" + FileName(title));
                    }
                    // Back to the first tab (the audio settings).
                    if (!tabs.empty()) {
                        input.Click(Reach(input, [&] {
                            GtkWidget* book = tabs.front().first;
                            return gtk_notebook_get_tab_label(GTK_NOTEBOOK(book),
                                                              gtk_notebook_get_nth_page(GTK_NOTEBOOK(book), 0));
                        }));
                        if (!WaitOnUi(
                                [&] { return gtk_notebook_get_current_page(GTK_NOTEBOOK(tabs.front().first)) == 0; }))
                            throw std::runtime_error("the first tab did not open again");
                    }
                    // Mono, so the preset is Custom and may be saved under a name.
                    ChooseInCombo(
                        input, [&] { return ComboShowing(settings(), "Stereo"); }, XK_Home);
                    PlacedPoint([&] { return ComboShowing(settings(), "Custom"); });
                    GtkWidget* save = OnUi([] { return qvthost_test::ShownWidget("Save"); });
                    input.Click(Reach(input, [&] { return save; }));
                    if (!WaitOnUi([] { return ShownWindowTitled("Choose Name") != nullptr; }))
                        throw std::runtime_error("Save Preset opened no name dialog");
                    PlacedPoint([&] { return Labelled(ShownWindowTitled("Choose Name"), GTK_TYPE_BUTTON, "OK"); });
                    check("Choose Name");
                    input.Click(Reach(
                        input, [&] { return Labelled(ShownWindowTitled("Choose Name"), GTK_TYPE_BUTTON, "Cancel"); }));
                    if (!WaitOnUi([] { return ShownWindowTitled("Choose Name") == nullptr; }))
                        throw std::runtime_error("Cancel did not close the name dialog");
                    input.Click(Reach(input, [&] { return Labelled(settings(), GTK_TYPE_BUTTON, "Cancel"); }));
                    if (!WaitOnUi([] { return ShownWindowTitled("Export Settings") == nullptr; }))
                        throw std::runtime_error("Cancel did not close the export settings");
                }

                // Every Preferences page, and the metadata page's two editors.
                qvthost_test::OpenPreferences(input, window);
                const std::vector<std::string> pages =
                    OnUi([] { return qvthost_test::PageTitles(ShownWindowTitled("Preferences")); });
                qvthost_test::ClickEachPreferencesPage(input, pages, [&](const std::string& title) {
                    check(title + " page");
                    shoot(OnUi([] { return ShownWindowTitled("Preferences"); }), "preferences-" + FileName(title));
                });
                input.Click(Reach(input, [&] { return PageRow(ShownWindowTitled("Preferences"), "Metadata"); }));
                const std::string mainTitle = OnUi([&] { return std::string(gtk_window_get_title(GTK_WINDOW(top))); });
                for (int which = 0; which < 2; ++which) {
                    auto newButton = [which] { return qvthost_test::PreferencesNewButton(size_t(which)); };
                    input.Click(Reach(input, newButton));
                    GtkWidget* editor = nullptr;
                    if (!WaitOnUi([&] { return (editor = OtherShownWindow({"Preferences", mainTitle})) != nullptr; }))
                        throw std::runtime_error("New opened no editor");
                    PlacedPoint([&] { return Labelled(editor, GTK_TYPE_BUTTON, "Cancel"); });
                    const std::string name =
                        OnUi([&] { return std::string(gtk_window_get_title(GTK_WINDOW(editor))); });
                    check(name + " dialog");
                    input.Click(Reach(input, [&] { return Labelled(editor, GTK_TYPE_BUTTON, "Cancel"); }));
                    if (!WaitOnUi([&] { return OtherShownWindow({"Preferences", mainTitle}) == nullptr; }))
                        throw std::runtime_error("Cancel did not close " + name);
                }
                input.Click(Reach(
                    input, [&] { return Labelled(ShownWindowTitled("Preferences"), GTK_TYPE_BUTTON, "Cancel"); }));
                if (!WaitOnUi([] { return ShownWindowTitled("Preferences") == nullptr; }))
                    throw std::runtime_error("Cancel did not close the dialog");
            }));
        // The widths, the settings (each of their tabs), the name dialog,
        // four or more pages and two editors.
        EXPECT_GE(seen.size(), 1u + 3 + 1 + 4 + 2) << "seen: " << seen.size();
        std::string all;
        for (const std::string& p : problems)
            all += "\n  " + p;
        EXPECT_TRUE(problems.empty()) << problems.size() << " problems:" << all;
        EXPECT_TRUE(unshot.empty()) << "blank or failed screenshots: " << unshot.size()
                                    << (unshot.empty() ? "" : " (first " + unshot.front() + ")");
    }
    EXPECT_TRUE(startup->Stop()) << report.str();
}

// More rows than the list shows: its scroll bar takes the right edge, and
// at each window width every column (its header and its row's cells) ends
// before the bar, as the widgets lie on screen.
TEST_F(Layout, NoColumnLiesUnderTheScrollBar)
{
    std::ostringstream report;
    std::optional<qvthost::Startup> startup;
    Zq::IExporterModuleRef wavOut;
    ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithWaveform(startup, report, wavOut));
    std::vector<std::string> problems;
    int widthsSeen = 0;
    const size_t rows = 40;
    const auto fill = [&](QVT::Frontend::BatchUI& list) {
        const std::string tone = qvthost::MakeToneWav(0.1, 44100, 2);
        for (size_t n = 0; n < rows; ++n) {
            const fs::path source = mHome / ("row" + std::to_string(n) + ".wav");
            std::ofstream(source, std::ios::binary) << tone;
            ASSERT_NO_FATAL_FAILURE(qvthost_test::QueueSource(source.string(), wavOut));
        }
        ASSERT_TRUE(qvthost_test::PumpUntil([&] { return list.CountRows(false) == rows; }, 30000)) << report.str();
    };
    ASSERT_NO_FATAL_FAILURE(qvthost_test::RunQueueWindow(
        report, fill, [&](RealInput& input, qelui::ui::OS_Window& window, QVT::Frontend::BatchUI& list) {
            QVT::Frontend::BatchUI* view = &list;
            GtkWidget* tree = OnUi([&] { return qelui::gtk::testing::WidgetFor(*view); });
            const WindowWidths sized(window, mWindowManager.has_value());
            for (const int width : sized.widths) {
                sized.Take(input, window, *view, width);
                ++widthsSeen;
                const std::string at = std::to_string(width) + " px wide: ";
                // What lies under the bar, once the widgets are where the
                // model's frames put them (on the UI thread).
                auto underTheBar = [&] {
                    std::vector<std::string> found;
                    const qelui::ui::Rect barRect = view->GetScrollBarRect();
                    if (barRect.width <= 0) {
                        found.push_back(at + "no scroll bar over " + std::to_string(rows) + " rows");
                        return found;
                    }
                    // The bar's left edge on screen, by the tree's widget.
                    const int barLeft = qelui::gtk::testing::ScreenPointOf(tree, int(barRect.left), 0).x;
                    const auto* header = view->GetHeader();
                    for (size_t c = 0; c < header->CountColumns(); ++c) {
                        const float right = header->GetColumnLeft(c) + header->GetColumnWidth(c);
                        if (right > barRect.left + 0.5f)
                            found.push_back(at + "column " + std::to_string(c) + " ends at " +
                                            std::to_string(int(right)) + ", under the scroll bar from " +
                                            std::to_string(int(barRect.left)));
                    }
                    for (size_t r = 0; r < rows; ++r) {
                        auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(view->GetItemRow(r));
                        GtkWidget* status = row != nullptr && row->GetStatusText() != nullptr
                                                ? qelui::gtk::testing::WidgetFor(*row->GetStatusText())
                                                : nullptr;
                        if (status == nullptr || !gtk_widget_get_mapped(status))
                            continue;
                        // Its whole box, whatever the rows' layer clips away.
                        const int right =
                            qelui::gtk::testing::ScreenPointOf(status, 0, 0).x + gtk_widget_get_allocated_width(status);
                        if (right > barLeft)
                            found.push_back(at + "row " + std::to_string(r) + "'s status ends at x " +
                                            std::to_string(right) + ", under the scroll bar from x " +
                                            std::to_string(barLeft));
                    }
                    return found;
                };
                if (!WaitOnUi([&] { return underTheBar().empty(); }, std::chrono::seconds(20)))
                    for (std::string& p : OnUi(underTheBar))
                        problems.push_back(std::move(p));
            }
        }));
    EXPECT_GE(widthsSeen, 1);
    std::string all;
    for (const std::string& p : problems)
        all += "\n  " + p;
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:" << all;
    EXPECT_TRUE(startup->Stop()) << report.str();
}

// The WCAG contrast of the picture inside a box of the screen (GDK units)
// against its ground: the box's most common colour (its luma in `ground`)
// against the pixel that stands out from it most.
double PictureContrast(const Screen& s, Box b, int scale, int* groundLuma)
{
    auto colour = [](const uint8_t* p) {
        return paintrig::Color{float(p[0]) / 255, float(p[1]) / 255, float(p[2]) / 255, 1};
    };
    const PixelBox box = Ground(s, b, scale);
    if (!box.mode)
        return 0;
    const int l = box.l, t = box.t, r = box.r, bt = box.bt;
    const uint32_t mode = *box.mode;
    const uint8_t ground[3] = {uint8_t(mode >> 16), uint8_t((mode >> 8) & 255), uint8_t(mode & 255)};
    *groundLuma = (299 * ground[0] + 587 * ground[1] + 114 * ground[2]) / 1000;
    double most = 1;
    for (int y = t; y < bt; ++y)
        for (int x = l; x < r; ++x)
            most = std::max(most, double(qelui::ui::ContrastRatio(colour(s.At(x, y)), colour(ground))));
    return most;
}

// Preferences > Metadata with an export template chosen: its delete button
// is enabled, the preservation rule's (none chosen) disabled. The disabled
// one reads as disabled (a paler face than the enabled one's) while its
// picture still stands out from its face at 3:1, measured from the
// screen's pixels.
TEST_F(Layout, ADisabledPictureButtonIsPaleYetItsPictureIsPlain)
{
    std::ostringstream report;
    std::optional<qvthost::Startup> startup;
    ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithView(startup, report));
    const zereviz::filesupport::Dir folder = TranscodeCore::GetTemplateFolderDir(true);
    const fs::path chosen = fs::path(zereviz::utility::UTF16to8(folder.FullPath())) / "Interview.xmp";
    std::ofstream(chosen) << "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                             "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>\n";
    QVT::foundation::CPreferences::GetInstance().SetStringValue("TopLevelThinningTemplateFilePath",
                                                                zereviz::utility::UTF8to16(chosen.string()));
    double enabled = 0, disabled = 0;
    int enabledGround = 0, disabledGround = 0;
    {
        qvthost::HostApplication app;
        qvthost::QueueWindowRun run(app, {}, report);
        ASSERT_TRUE(run.Open()) << report.str();
        qelui::ui::OS_Window& window = app.GetMainWindow();
        qvthost_test::DriveThenQuit(run, window, [&](RealInput& input) {
            if (!WaitOnUi([&] { return qelui::gtk::testing::IsMapped(window); }))
                throw std::runtime_error("the window never showed");
            GtkWidget* menus = OnUi([&] { return qelui::gtk::MenuBarOf(window); });
            // (Again when the first click only made the window active, under a window manager.)
            auto itemShown = [&] {
                GtkWidget* w = Labelled(menus, GTK_TYPE_MENU_ITEM, "Preferences...");
                return w != nullptr && qelui::gtk::testing::IsPlaced(w);
            };
            for (int attempt = 0; attempt < 3 && !OnUi(itemShown); ++attempt) {
                input.Click(PlacedPoint([&] { return Labelled(menus, GTK_TYPE_MENU_ITEM, "File"); }));
                WaitOnUi(itemShown, std::chrono::seconds(10));
            }
            input.Click(PlacedPoint([&] { return Labelled(menus, GTK_TYPE_MENU_ITEM, "Preferences..."); }));
            if (!WaitOnUi([] { return ShownWindowTitled("Preferences") != nullptr; }))
                throw std::runtime_error("File > Preferences... opened no dialog");
            input.Click(Reach(input, [&] { return PageRow(ShownWindowTitled("Preferences"), "Metadata"); }));
            auto button = [](const char* id) {
                for (qelui::ui::OS_Window* w : qelui::gtk::testing::ShownWindows())
                    if (qelui::ui::UI_Node* node = w->UI_FindNode(id))
                        if (GtkWidget* widget = qelui::gtk::testing::WidgetFor(*node);
                            widget != nullptr && gtk_widget_get_mapped(widget))
                            return widget;
                return static_cast<GtkWidget*>(nullptr);
            };
            const char* const ids[] = {"UI_TextButtonDeleteTemplate", "UI_TextButtonDeleteThinningTemplate"};
            if (!WaitOnUi([&] {
                    return button(ids[0]) != nullptr && button(ids[1]) != nullptr &&
                           gtk_widget_is_sensitive(button(ids[0])) && !gtk_widget_is_sensitive(button(ids[1]));
                }))
                throw std::runtime_error("the page never showed an enabled and a disabled delete button");
            for (const char* id : ids)
                Reach(input, [&] { return button(id); });
            // Both drawn since (a busy machine may not have drawn the page
            // yet), then the screen once it holds still.
            static std::atomic<int> drawn[2];
            for (int i = 0; i < 2; ++i) {
                drawn[i] = 0;
                OnUi([&] {
                    GtkWidget* w = button(ids[i]);
                    const gulong handler =
                        g_signal_connect_after(w, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer count) {
                                                   ++*static_cast<std::atomic<int>*>(count);
                                                   return FALSE;
                                               }),
                                               &drawn[i]);
                    gtk_widget_queue_draw(w);
                    return handler;
                });
            }
            if (!WaitOnUi([&] { return drawn[0] > 0 && drawn[1] > 0; }, std::chrono::seconds(60)))
                throw std::runtime_error("the delete buttons were never drawn");
            const Screen screen = SettledScreen();
            OnUi([&] {
                enabled = PictureContrast(screen, ShownBox(button(ids[0])), Scale(), &enabledGround);
                disabled = PictureContrast(screen, ShownBox(button(ids[1])), Scale(), &disabledGround);
                return 0;
            });
            input.Click(
                Reach(input, [&] { return Labelled(ShownWindowTitled("Preferences"), GTK_TYPE_BUTTON, "Cancel"); }));
            if (!WaitOnUi([] { return ShownWindowTitled("Preferences") == nullptr; }))
                throw std::runtime_error("Cancel did not close the dialog");
        });
    }
    EXPECT_GE(disabled, 3.0) << "the disabled picture is faint (enabled " << enabled << ":1)";
    EXPECT_GE(std::abs(enabledGround - disabledGround), 12)
        << "the disabled button's face (luma " << disabledGround << ") is the enabled one's (" << enabledGround << ")";
    EXPECT_TRUE(startup->Stop()) << report.str();
}

} // namespace
