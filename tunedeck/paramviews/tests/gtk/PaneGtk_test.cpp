// The advanced settings pane shown in a real window by the toolkit's GTK
// view (run under a virtual X server): the screenshot of both preview areas
// and the band agrees with the Cairo rendering, and a tab clicked and a
// step key pressed in GTK reach the pane as the driver's do; with the
// cue-point view below it, a time typed into GTK's field, the add button
// clicked in GTK and step keys move the pane, both previews and the cue
// view's add button together.
#include <gtk/gtk.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "../PaneFixture.h"
#include "qelui/gtk/Testing.h"
#include "qelui/gtk/View.h"
#include "qelui/render/Render.h"
#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"
#include "transcodecore/MediaHelpers.h"
#include "transcodecore/CuePoint.h"
#include "tunedeck/CuePointsView.h"
#include "tunedeck/OutputWindow.h"
#include "tunedeck/PreviewTab.h"
#include "tunedeck/SourceWindow.h"
#include "tunedeck/TimeCodeBar.h"
#include "tunedeck/TimecodeCtrl.h"
#include "tunedeck/TuneDeck.h"

namespace tdtest {
namespace {

using namespace panetest;

class PaneGtk : public Pane {
protected:
    void SetUp() override
    {
        Pane::SetUp();
        std::string why;
        ASSERT_EQ(qelui::view::Start(qelui::view::ViewKind::Gtk, false, &why), qelui::view::ViewKind::Gtk) << why;
    }
    void TearDown() override
    {
        if (mWindow)
            qelui::gtk::Hide(*mWindow->window);
        Pane::TearDown();
    }
    // The preview's frame area in the pane, less its blended edge.
    static Rect FrameArea(AdvancedSettingsPaneView& pane, QVTUI::QVTPreviewWindow& preview)
    {
        const Rect d = preview.GetDisplayRect();
        qelui::ui::UI_TransformSubView* content = preview.GetContentView();
        const Rect c = content->UI_GetLocalRectF(false);
        const qelui::ui::Point a =
            pane.UI_GlobalToLocalF(content->UI_LocalToGlobalF({(c.width - d.width) / 2, (c.height - d.height) / 2}));
        return Rect{std::ceil(a.x) + 1, std::ceil(a.y) + 1, std::floor(d.width) - 3, std::floor(d.height) - 3};
    }
    void PressKey(guint keyval)
    {
        GtkWidget* toplevel = gtk_widget_get_toplevel(qelui::gtk::GetWidget(*mWindow->window));
        ASSERT_TRUE(GTK_IS_WINDOW(toplevel));
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
        event->key.keyval = keyval;
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        gboolean handled = FALSE;
        g_signal_emit_by_name(toplevel, "key-press-event", event, &handled);
        gdk_event_free(event);
        qelui::gtk::testing::Flush();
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

bool Similar(const uint8_t* a, const uint8_t* b)
{
    return std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 && std::abs(a[2] - b[2]) <= 2;
}

TEST_F(PaneGtk, ScreenshotAgreesAndGtkInputReachesThePane)
{
    Model();
    auto& pane = Open();
    Encoder().source->Deliver(Encoder().source->requests.size() - 1, MakeFrame(200));
    Encoder().output->Deliver(Encoder().output->requests.size() - 1, MakeFrame(90));
    auto* tab = pane.GetPreviewTab();
    qelui::gtk::Show(*mWindow->window);
    qelui::gtk::testing::Flush();

    for (int32_t id : {QVTUI::kPreviewTabSource, QVTUI::kPreviewTabOutput}) {
        SCOPED_TRACE(id);
        if (id == QVTUI::kPreviewTabOutput) {
            // The Output tab clicked in GTK's notebook.
            GtkWidget* notebook = qelui::gtk::GetWidget(*tab->GetTabWell());
            ASSERT_NE(notebook, nullptr);
            ASSERT_TRUE(GTK_IS_NOTEBOOK(notebook));
            gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), 1);
            qelui::gtk::testing::Flush();
            ASSERT_EQ(tab->GetSelectedIndex(), 1) << "the tab chosen in GTK is the pane's";
        }
        const auto shot = qelui::gtk::testing::CaptureWindow(*mWindow->window);
        const auto rendered = qelui::render::RenderToImage(pane);
        ASSERT_GE(shot.width, rendered.width);
        ASSERT_GE(shot.height, rendered.height);
        QVTUI::QVTPreviewWindow& preview =
            id == QVTUI::kPreviewTabSource
                ? static_cast<QVTUI::QVTPreviewWindow&>(*tab->GetSourceWindow()->GetPreviewWindow())
                : static_cast<QVTUI::QVTPreviewWindow&>(*tab->GetOutputWindow()->GetPreviewWindow());
        ASSERT_GT(preview.GetDisplayRect().width, 0);
        const Rect t = tab->UI_GetLocalRectF();
        const std::vector<Rect> regions{FrameArea(pane, preview), Rect{0, t.top + t.height, rendered.width * 1.0f, 4}};
        size_t compared = 0, close = 0;
        for (const Rect& r : regions)
            for (int y = int(r.top); y < int(r.top + r.height); ++y)
                for (int x = int(r.left); x < int(r.left + r.width); ++x) {
                    ++compared;
                    close += Similar(shot.At(x, y), rendered.At(x, y));
                }
        ASSERT_GT(compared, 1000u);
        EXPECT_GE(double(close) / double(compared), 0.995);
        if (double(close) / double(compared) < 0.995) {
            WritePng(shot, "pane-gtk-screenshot.png");
            WritePng(rendered, "pane-gtk-rendered.png");
        }
    }

    // A step key pressed in GTK: both previews asked for the next frame.
    const size_t sourceBefore = Encoder().source->requests.size();
    const size_t outputBefore = Encoder().output->requests.size();
    const TickTime before = Encoder().output->requests.back().time;
    pane.UI_GainKeyboardFocus();
    PressKey(GDK_KEY_Right);
    ASSERT_GT(Encoder().output->requests.size(), outputBefore);
    EXPECT_GT(Encoder().output->requests.back().time, before);
    EXPECT_GE(Encoder().source->requests.size(), sourceBefore);
    EXPECT_EQ(Encoder().source->requests.back().time, Encoder().output->requests.back().time);
}

int64_t MsOf(TickTime t) { return t.GetTicks() / (qelmediatypes::kTicksPerSecond / 1000); }

// The pane with the cue-point view below it, the cue points in the engine's
// own editor.
class PaneAndCuesGtk : public PaneGtk {
protected:
    void SetUp() override
    {
        PaneGtk::SetUp();
        if (HasFatalFailure())
            return;
        mWindow = std::make_unique<Window>(900, 960);
        ASSERT_GE(IngestHost::Initialize(), 0);
        mIngest = true;
        ASSERT_EQ(IngestHost::LoadImporter(zereviz::utility::UTF8to16(QVT_TESTIMPORTER_PATH)), QDR::kSuccess);
        const auto path = mHome / "clip.tstclip";
        std::ofstream(path) << "QVTTESTCLIP\nwidth=64\nheight=48\nrate=25/1\nframes=300\n";
        Kvx::BinaryData xmp;
        TranscodeCore::PropertyTextMap properties;
        BE::Deprecated::IMediaInfoRef info;
        ASSERT_EQ(
            TranscodeCore::CreateMediaInfoFromPath(zereviz::utility::UTF8to16(path.string()), xmp, properties, info),
            0);
        ASSERT_EQ(TranscodeCore::CreateSequenceFromMediaInfo(info, xmp, mSequence), 0);
        mEditor = QDR::CreateClassInstanceRef<TranscodeCore::ICuePointEditor>(TranscodeCore::kCuePointEditorClassID);
        ASSERT_TRUE(mEditor);
        ASSERT_EQ(mEditor->SetSequence(mSequence), 0);
        mPaneFactory->editor = QDR::InterfaceRef<QDR::QDRUnknown>(mEditor.Get());
        QVTUI::AcquireModuleResources();
        mResources = true;
    }
    void TearDown() override
    {
        if (mWindow && mCues != nullptr) {
            if (mShown)
                qelui::gtk::Hide(*mWindow->window);
            mShown = false;
            mWindow->window->ChildRemove(mCues);
        }
        mCues = nullptr;
        PaneGtk::TearDown();
        mEditor.Reset();
        mSequence = nullptr;
        if (mResources)
            QVTUI::ReleaseModuleResources();
        if (mIngest)
            IngestHost::Shutdown();
    }
    QVTUI::CuePointsView& OpenCues()
    {
        mCues = new QVTUI::CuePointsView(mWindow->window->UI_GetDrawSupplier(), mModel);
        const Rect r = mCues->UI_GetLocalRectF();
        mWindow->Add(mCues, {0, 610, r.width, r.height});
        return *mCues;
    }
    // GTK's widget of a node, after the view took the model's state.
    GtkWidget* Widget(const qelui::ui::UI_Node& node)
    {
        qelui::gtk::Sync();
        qelui::gtk::testing::Flush();
        return qelui::gtk::GetWidget(node);
    }
    // Types a time as a user does: a click on the time-code bar's field
    // opens its in-place editor, whose GTK entry takes the text and Return.
    void TypeTime(qelui::controls::UI_HotTextNumber& field, const char* text)
    {
        GtkWidget* drawn = Widget(field);
        ASSERT_NE(drawn, nullptr);
        ASSERT_TRUE(GTK_IS_DRAWING_AREA(drawn)) << "the field draws its timecode";
        const Rect r = field.UI_GetLocalRectF(false);
        const qelui::ui::Point at = field.UI_LocalToGlobalF({r.width / 2, r.height / 2});
        using qelui::ui::MouseAction;
        mWindow->window->DispatchMouseEvent(qelui::ui::MouseEvent(MouseAction::Press, at, 1, 0));
        mWindow->window->DispatchMouseEvent(qelui::ui::MouseEvent(MouseAction::Release, at, 1, 0));
        ASSERT_NE(field.GetInPlaceEdit(), nullptr);
        GtkWidget* entry = Widget(*field.GetInPlaceEdit());
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(GTK_IS_ENTRY(entry));
        gtk_entry_set_text(GTK_ENTRY(entry), text);
        g_signal_emit_by_name(entry, "activate");
        qelui::gtk::testing::Flush();
    }
    bool AddOnScreen()
    {
        GtkWidget* add = Widget(*mCues->UI_FindNode("AddCuePointBtn"));
        EXPECT_NE(add, nullptr);
        return add != nullptr && gtk_widget_get_sensitive(add);
    }

    BE::ISequenceRef mSequence;
    TranscodeCore::ICuePointEditorRef mEditor;
    QVTUI::CuePointsView* mCues = nullptr;
    bool mResources = false;
    bool mIngest = false;
    bool mShown = false;
};

// Absolute times typed into the time-code bar's in-place editor and confirmed
// land where they read, in the source's frames.
TEST_F(PaneAndCuesGtk, TypedAbsoluteTimesMoveThePane)
{
    struct Case {
        const char* text;
        int64_t ms;
    };
    const Case cases[] = {{"00:00:01:00", 1000}, {"00:00:02:12", 2480}, {"00:00:00:05", 200}, {"1:00", 1000}};
    Model(QVTUI::kElementExportRange, QVTUI::kElementExportRange, 1, 0, {}, false, mSequence);
    auto& pane = Open();
    qelui::gtk::Show(*mWindow->window);
    mShown = true;
    qelui::gtk::testing::Flush();
    auto& field = *pane.GetTimeCodeBar()->GetTimecodeCtrl();
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(TypeTime(field, c.text));
        EXPECT_EQ(MsOf(pane.GetCurrentTime()), c.ms) << c.text;
        EXPECT_EQ(MsOf(pane.GetTimeline()->GetCurrentTime()), c.ms) << c.text;
    }
}

TEST_F(PaneAndCuesGtk, TypedTimeAddAndStepKeysMoveBothViews)
{
    Model(QVTUI::kElementExportRange, QVTUI::kElementExportRange, 1, 0, {}, false, mSequence);
    auto& pane = Open();
    auto& cues = OpenCues();
    qelui::gtk::Show(*mWindow->window);
    mShown = true;
    qelui::gtk::testing::Flush();
    ASSERT_TRUE(AddOnScreen());

    // A time typed into the time-code bar's in-place editor and confirmed: a
    // second of the source's frames on.
    ASSERT_NO_FATAL_FAILURE(TypeTime(*pane.GetTimeCodeBar()->GetTimecodeCtrl(), "+25"));
    const int64_t typed = MsOf(pane.GetCurrentTime());
    EXPECT_EQ(typed, 1000);
    EXPECT_EQ(MsOf(pane.GetTimeline()->GetCurrentTime()), typed);
    EXPECT_EQ(MsOf(Encoder().source->requests.back().time), typed);
    EXPECT_EQ(MsOf(Encoder().output->requests.back().time), typed);
    EXPECT_EQ(MsOf(cues.GetPreviewTimecode().GetTime()), typed) << "the cue view follows the typed time";

    // The add button clicked in GTK: a cue point there, and the button off
    // on screen.
    GtkWidget* add = Widget(*cues.UI_FindNode("AddCuePointBtn"));
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(GTK_IS_BUTTON(add));
    gtk_button_clicked(GTK_BUTTON(add));
    qelui::gtk::testing::Flush();
    const auto added = mEditor->GetCuePoints();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(MsOf(added[0].time), typed);
    EXPECT_FALSE(AddOnScreen());

    // A step key in GTK: both previews asked for the next frame, and the cue
    // view's add button on again; the step back turns it off.
    struct Step {
        guint key;
        bool forward;
        bool addOn;
    };
    for (const Step& step : {Step{GDK_KEY_Right, true, true}, Step{GDK_KEY_Left, false, false}}) {
        SCOPED_TRACE(step.key);
        const int64_t before = MsOf(pane.GetCurrentTime());
        const size_t sourceBefore = Encoder().source->requests.size();
        const size_t outputBefore = Encoder().output->requests.size();
        pane.UI_GainKeyboardFocus();
        PressKey(step.key);
        const int64_t now = MsOf(pane.GetCurrentTime());
        EXPECT_EQ(now > before, step.forward);
        EXPECT_EQ(now < before, !step.forward);
        ASSERT_GT(Encoder().source->requests.size(), sourceBefore);
        ASSERT_GT(Encoder().output->requests.size(), outputBefore);
        EXPECT_EQ(MsOf(Encoder().source->requests.back().time), now);
        EXPECT_EQ(MsOf(Encoder().output->requests.back().time), now);
        EXPECT_EQ(MsOf(cues.GetPreviewTimecode().GetTime()), now);
        EXPECT_EQ(AddOnScreen(), step.addOn);
    }
    EXPECT_EQ(MsOf(pane.GetCurrentTime()), typed);
}

} // namespace
} // namespace tdtest
