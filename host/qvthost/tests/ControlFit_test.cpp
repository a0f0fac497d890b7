// Every control of the queue window, of the Preferences dialog (each of
// its pages) and of the metadata page's editors fits its text in its frame
// on screen, in width and in height, measured by the widget
// that draws it, in the font it draws with. The same program runs under a
// second font family (the ".liberation" and ".noto" runs), where the model's
// measure and the screen both get that family.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Application.h"
#include "BatchUI.h"
#include "BuiltInSources.h"
#include "HostHome.h"
#include "QDR/ClassFactory.h"
#include "QueueRows.h"
#include "batch/BatchFactory.h"
#include "transcodecore/SkyloomManager.h"
#include "QDR/UILoop.h"
#include "Windowed.h"
#include "WindowTestSteps.h"
#include "appground/Preferences.h"
#include "qelui/controls/Controls.h"
#include "qelui/controls/HotText.h"
#include "qelui/controls/MultiColumnTree.h"
#include "qelui/controls/Views.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/gtk/Testing.h"
#include "qelui/gtk/View.h"
// Last: Xlib's macros would clash with the names above.
#include "RealInput.h"

namespace {

using qelui::gtk::testing::OnUi;
using qelui::gtk::testing::PlacedPoint;
using qelui::gtk::testing::RealInput;
using qelui::gtk::testing::WaitOnUi;
namespace controls = qelui::controls;

// The widget that draws a control's text, or null for a control without
// one: a label itself, or the label inside a button, a check box or a list
// row; an outline box's caption is its frame's label.
GtkWidget* TextWidgetOf(const qelui::ui::UI_Node& node)
{
    if (auto* parent = dynamic_cast<const controls::UI_OutlineBox*>(node.UI_GetParentNode());
        parent != nullptr && parent->GetCaption() == &node)
        if (GtkWidget* frame = qelui::gtk::testing::WidgetFor(*parent); frame != nullptr && GTK_IS_FRAME(frame))
            return gtk_frame_get_label_widget(GTK_FRAME(frame));
    GtkWidget* w = qelui::gtk::testing::WidgetFor(node);
    if (w == nullptr || GTK_IS_LABEL(w))
        return w;
    if (GTK_IS_LIST_BOX_ROW(w)) {
        // The row's fixed, then its label.
        GtkWidget* inner = gtk_bin_get_child(GTK_BIN(w));
        GList* children = inner != nullptr ? gtk_container_get_children(GTK_CONTAINER(inner)) : nullptr;
        GtkWidget* label = children != nullptr && GTK_IS_LABEL(children->data) ? GTK_WIDGET(children->data) : nullptr;
        g_list_free(children);
        return label;
    }
    return GTK_IS_BUTTON(w) ? w : nullptr;
}

// The texts of fixed wording (labels, buttons, check boxes, captions) shown
// now whose widget needs more room than the model's frame gives. Data the
// window shows (the rows' cells, paths) is cut by design and left out.
void Misfits(qelui::ui::UI_Node& node, std::vector<std::string>& out, bool& placed)
{
    // Hidden nodes (the pages not shown) and their children are not on screen.
    if (dynamic_cast<controls::UI_MultiColumnTree*>(&node) != nullptr || !node.UI_IsVisible())
        return;
    std::string text;
    bool checked = false;
    if (auto* label = dynamic_cast<controls::UI_StaticText*>(&node)) {
        text = zereviz::utility::UTF16to8(label->GetValue());
        checked = !label->IsMultiLine() && text.find('/') == std::string::npos;
    } else if (auto* button = dynamic_cast<controls::UI_TextButton*>(&node)) {
        text = zereviz::utility::UTF16to8(button->GetText());
        checked = true;
    } else if (auto* box = dynamic_cast<controls::UI_Checkbox*>(&node)) {
        text = zereviz::utility::UTF16to8(box->GetText());
        checked = true;
    }
    GtkWidget* widget = checked && !text.empty() ? TextWidgetOf(node) : nullptr;
    GtkWidget* label = widget != nullptr && GTK_IS_BIN(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : widget;
    // A widget GTK gave no room at all (1 px) shows nothing to measure.
    if (label != nullptr && GTK_IS_LABEL(label) && gtk_widget_get_mapped(label) &&
        gtk_widget_get_allocated_width(widget) > 1) {
        int requested = -1;
        gtk_widget_get_size_request(widget, &requested, nullptr);
        placed = placed && gtk_widget_get_allocated_width(widget) >= requested;
        // The text's width in the label's own font, against the room the
        // label has inside the control at its frame (a caption's room is its
        // outline box's width).
        PangoLayout* layout = gtk_widget_create_pango_layout(label, gtk_label_get_text(GTK_LABEL(label)));
        int textWidth = 0;
        pango_layout_get_pixel_size(layout, &textWidth, nullptr);
        // The height its glyphs take (the line's leading may overhang).
        PangoRectangle ink;
        pango_layout_get_pixel_extents(layout, &ink, nullptr);
        g_object_unref(layout);
        GtkAllocation room, whole;
        gtk_widget_get_allocation(label, &room);
        gtk_widget_get_allocation(widget, &whole);
        const qelui::ui::Rect frame = node.UI_GetLocalRectF(false);
        auto* box = dynamic_cast<controls::UI_OutlineBox*>(node.UI_GetParentNode());
        const bool caption = box != nullptr && box->GetCaption() == &node;
        // A control wider than its frame gives its text room the frame has not.
        const int spare = caption ? 0 : std::max(0, whole.width - int(std::lround(frame.width)));
        // Taller: the glyphs reach past the room the control's frame gives
        // its text (the label's room, less what the control has beyond its
        // frame; a caption's room is the frame's label's own).
        const int spareHeight = caption ? 0 : std::max(0, whole.height - int(std::lround(frame.height)));
        const bool taller = ink.height > room.height - spareHeight;
        if (textWidth > room.width - spare || taller) {
            std::ostringstream s;
            s << '"' << text << "\" (" << node.UI_GetClassName() << ") is " << textWidth << " x " << ink.height
              << " px with " << room.width - spare << " x " << room.height - spareHeight << " px of room (frame "
              << frame.width << " x " << frame.height << "; the model measures "
              << qelui::ui::MeasureText(zereviz::utility::UTF8to16(text), node.UI_GetFontSize()).width << " at "
              << node.UI_GetFontSize() << " px)";
            out.push_back(s.str());
        }
    }
    for (size_t i = 0; i < node.UI_GetChildCount(); ++i)
        Misfits(*node.UI_GetChild(i), out, placed);
}

// The misfits once every measured control is placed at its size (a window
// just shown, or a page just switched to, may not be laid out yet).
std::vector<std::string> MisfitsOnScreen()
{
    std::vector<std::string> out;
    WaitOnUi([&] {
        out.clear();
        bool placed = true;
        for (qelui::ui::OS_Window* window : qelui::gtk::testing::ShownWindows())
            Misfits(*window, out, placed);
        return placed;
    });
    return out;
}

using qvthost_test::Collect;
using qvthost_test::Labelled;
using qvthost_test::LabelOf;
using qvthost_test::PageRow;
using qvthost_test::ShownWindowTitled;

using qvthost_test::OtherShownWindow;

class ControlFit : public qvthost_test::HostHome {};

TEST_F(ControlFit, EveryTextFitsItsFrameInTheWindowAndEveryPreferencesPage)
{
    std::ostringstream report;
    std::optional<qvthost::Startup> startup;
    ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithView(startup, report));
    {
        std::vector<std::string> misfits;
        std::vector<std::string> pages, editors;
        ASSERT_NO_FATAL_FAILURE(qvthost_test::RunQueueWindow(
            report, {}, [&](RealInput& input, qelui::ui::OS_Window& window, QVT::Frontend::BatchUI&) {
                // Laid out and drawn once before anything is measured.
                PlacedPoint([&] { return qelui::gtk::testing::WidgetFor(window); });
                for (const std::string& m : MisfitsOnScreen())
                    misfits.push_back("queue window: " + m);

                qvthost_test::OpenPreferences(input, window);
                pages = OnUi([] { return qvthost_test::PageTitles(ShownWindowTitled("Preferences")); });
                qvthost_test::ClickEachPreferencesPage(input, pages, [&](const std::string& title) {
                    for (const std::string& m : MisfitsOnScreen())
                        misfits.push_back(std::string(title).append(" page: ").append(m));
                });
                // The metadata page's two editors (a new export template, a
                // new preservation rule), each opened by its New button and
                // closed by its Cancel.
                input.Click(PlacedPoint([&] { return PageRow(ShownWindowTitled("Preferences"), "Metadata"); }));
                const std::string mainTitle = OnUi([&] {
                    GtkWidget* top = gtk_widget_get_toplevel(qelui::gtk::testing::WidgetFor(window));
                    return std::string(gtk_window_get_title(GTK_WINDOW(top)));
                });
                for (int which = 0; which < 2; ++which) {
                    auto newButton = [which] { return qvthost_test::PreferencesNewButton(size_t(which)); };
                    input.Click(PlacedPoint(newButton));
                    GtkWidget* editor = nullptr;
                    if (!WaitOnUi([&] { return (editor = OtherShownWindow({"Preferences", mainTitle})) != nullptr; }))
                        throw std::runtime_error("New opened no editor");
                    const std::string name =
                        OnUi([&] { return std::string(gtk_window_get_title(GTK_WINDOW(editor))); });
                    editors.push_back(name);
                    for (const std::string& m : MisfitsOnScreen())
                        misfits.push_back(std::string(name).append(" dialog: ").append(m));
                    input.Click(PlacedPoint([&] { return Labelled(editor, GTK_TYPE_BUTTON, "Cancel"); }));
                    if (!WaitOnUi([&] { return OtherShownWindow({"Preferences", mainTitle}) == nullptr; }))
                        throw std::runtime_error("Cancel did not close " + name);
                }
                input.Click(
                    PlacedPoint([&] { return Labelled(ShownWindowTitled("Preferences"), GTK_TYPE_BUTTON, "Cancel"); }));
                if (!WaitOnUi([] { return ShownWindowTitled("Preferences") == nullptr; }))
                    throw std::runtime_error("Cancel did not close the dialog");
            }));
        EXPECT_GE(pages.size(), 4u);
        EXPECT_EQ(editors.size(), 2u);
        std::string all;
        for (const std::string& m : misfits)
            all += "\n  " + m;
        EXPECT_TRUE(misfits.empty()) << "texts wider than their frames:" << all;
    }
    EXPECT_TRUE(startup->Stop()) << report.str();
}

// The export settings a row opens from its preset pop-up (its first pane)
// and the preset-name dialog its Save Preset opens, each closed by Cancel.
class ControlFitWithARow : public qvthost_test::HostHome {
protected:
    void SetUp() override
    {
        HostHome::SetUp();
        for (const char* plugin : {QVTHOST_WAVIN, QVTHOST_WAVOUT})
            std::filesystem::copy_file(plugin, mHome / "plugins" / std::filesystem::path(plugin).filename());
        ::setenv("QVT_APP_DIR", QVTHOST_APP_DIR, 1);
        mTone = (mHome / "tone.wav").string();
        std::ofstream(mTone, std::ios::binary) << qvthost::MakeToneWav(1.0, 44100, 2);
    }
    void TearDown() override
    {
        ::unsetenv("QVT_APP_DIR");
        HostHome::TearDown();
    }
    std::string mTone;
};

using qvthost_test::ComboShowing;

TEST_F(ControlFitWithARow, EveryTextFitsItsFrameInTheExportSettingsAndThePresetName)
{
    std::ostringstream report;
    std::optional<qvthost::Startup> startup;
    Zq::IExporterModuleRef wavOut;
    ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithWaveform(startup, report, wavOut));
    {
        // One row, on the tone.
        QVT::Frontend::BatchItem* row = nullptr;
        auto addRow = [&](QVT::Frontend::BatchUI& view) {
            ASSERT_NO_FATAL_FAILURE(qvthost_test::QueueSource(mTone, wavOut));
            ASSERT_TRUE(qvthost_test::PumpUntil([&] { return view.CountRows(false) == 1; }, 30000)) << report.str();
            row = dynamic_cast<QVT::Frontend::BatchItem*>(view.GetItemRow(0));
            ASSERT_NE(row, nullptr);
        };

        std::vector<std::string> misfits, seen;
        ASSERT_NO_FATAL_FAILURE(qvthost_test::RunQueueWindow(
            report, addRow, [&](RealInput& input, qelui::ui::OS_Window& window, QVT::Frontend::BatchUI&) {
                PlacedPoint([&] { return qelui::gtk::testing::WidgetFor(window); });
                // Edit Export Settings..., the pop-up's last item.
                GtkWidget* presets = OnUi([&] { return qelui::gtk::testing::WidgetFor(*row->GetPresetPopup()); });
                input.Click(PlacedPoint([&] { return presets; }));
                if (!WaitOnUi([&] { return qvthost_test::PopupOpen(presets); }))
                    throw std::runtime_error("the preset pop-up did not open");
                input.Key(XK_End);
                input.Key(XK_Return);
                if (!WaitOnUi([] { return ShownWindowTitled("Export Settings") != nullptr; }))
                    throw std::runtime_error("Edit Export Settings... opened no dialog");
                auto settings = [] { return ShownWindowTitled("Export Settings"); };
                PlacedPoint([&] { return ComboShowing(settings(), "Stereo"); });
                seen.push_back("Export Settings");
                for (const std::string& m : MisfitsOnScreen())
                    misfits.push_back("Export Settings: " + m);
                // Mono, so the preset is Custom and may be saved.
                GtkWidget* channels = OnUi([&] { return ComboShowing(settings(), "Stereo"); });
                input.Click(PlacedPoint([&] { return channels; }));
                if (!WaitOnUi([&] { return qvthost_test::PopupOpen(channels); }))
                    throw std::runtime_error("the channels pop-up did not open");
                input.Key(XK_Home);
                input.Key(XK_Return);
                PlacedPoint([&] { return ComboShowing(settings(), "Custom"); });
                GtkWidget* save = OnUi([] { return qvthost_test::ShownWidget("Save"); });
                input.Click(PlacedPoint([&] { return save; }));
                if (!WaitOnUi([] { return ShownWindowTitled("Choose Name") != nullptr; }))
                    throw std::runtime_error("Save Preset opened no name dialog");
                PlacedPoint([&] { return Labelled(ShownWindowTitled("Choose Name"), GTK_TYPE_BUTTON, "OK"); });
                seen.push_back("Choose Name");
                for (const std::string& m : MisfitsOnScreen())
                    misfits.push_back("Choose Name: " + m);
                input.Click(
                    PlacedPoint([&] { return Labelled(ShownWindowTitled("Choose Name"), GTK_TYPE_BUTTON, "Cancel"); }));
                if (!WaitOnUi([] { return ShownWindowTitled("Choose Name") == nullptr; }))
                    throw std::runtime_error("Cancel did not close the name dialog");
                input.Click(PlacedPoint([&] { return Labelled(settings(), GTK_TYPE_BUTTON, "Cancel"); }));
                if (!WaitOnUi([] { return ShownWindowTitled("Export Settings") == nullptr; }))
                    throw std::runtime_error("Cancel did not close the export settings");
            }));
        EXPECT_EQ(seen, (std::vector<std::string>{"Export Settings", "Choose Name"}));
        std::string all;
        for (const std::string& m : misfits)
            all += "\n  " + m;
        EXPECT_TRUE(misfits.empty()) << "texts larger than their frames:" << all;
    }
    EXPECT_TRUE(startup->Stop()) << report.str();
}

} // namespace
