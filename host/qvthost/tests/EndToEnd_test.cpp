// The system end to end under a virtual X server: the host's start-up with
// the GTK view and the WAV importer and exporter, the queue window on
// screen against its model's rendering, a source added through a real
// click and the file chooser, a user preset chosen in the row's pop-up, the
// queue run from a real click with its progress, statuses and menu, the
// output and the log read back, and the window closed by its close box.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Application.h"
#include "BatchUI.h"
#include "BuiltInSources.h"
#include "HostHome.h"
#include "HotTextButtonWithTruncation.h"
#include "Plugins.h"
#include "QDR/ClassFactory.h"
#include "QDR/UILoop.h"
#include "QueueRows.h"
#include "MonoPreset.h"
#include "RunProgram.h"
#include "Startup.h"
#include "Windowed.h"
#include "WindowTestSteps.h"
#include "ScreenshotSupport.h"
#include "appground/LogFile.h"
#include "appground/Preferences.h"
#include "batch/BatchFactory.h"
#include "batch/BatchConstants.h"
#include "batch/BatchEncoder.h"
#include "batch/BatchModel.h"
#include "batch/HostConfig.h"
#include "qelui/controls/Controls.h"
#include "qelui/gtk/Testing.h"
#include "qelui/gtk/View.h"
#include "qelui/paintrig/Geometry.h"
#include "qelui/paintrig/RecordingSurface.h"
#include "qelui/render/Render.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "writerhost/ExporterModule.h"

namespace {

namespace fs = std::filesystem;
using qelui::ui::Rect;
using qelui::ui::UI_Node;
using zereviz::utility::UTF16to8;
using qvthost_test::PumpUntil;
using zereviz::utility::UTF8to16;

// A widget's frame in the window's content, as the model's frames are.
Rect InContent(GtkWidget* widget, const qelui::ui::OS_Window& window)
{
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, qelui::gtk::ContentOf(window), 0, 0, &x, &y);
    return {float(x), float(y), float(a.width), float(a.height)};
}

Rect InWindow(UI_Node& node, const qelui::ui::OS_Window& window)
{
    return qelui::paintrig::MapRect(node.UI_GetSelfToSpecificParentMatrix(&window), node.UI_GetLocalRectF(false));
}

using qelui::gtk::testing::Differ;
using qelui::gtk::testing::WritePng;

void Walk(UI_Node& node, const std::function<void(UI_Node&)>& visit)
{
    visit(node);
    for (size_t i = 0; i < node.UI_GetChildCount(); ++i)
        Walk(*node.UI_GetChild(i), visit);
}

// The toplevel GTK window shown now whose type is `type`, or null.
GtkWidget* ShownToplevel(GType type)
{
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* w = all; w != nullptr; w = w->next)
        if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, type) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    g_list_free(all);
    return found;
}

// A pointer press and release at the centre of the node's button, on the
// input window the button takes its pointer events in, as the X server
// delivers them.
void RealClick(UI_Node& node)
{
    GtkWidget* widget = qelui::gtk::testing::WidgetFor(node);
    ASSERT_NE(widget, nullptr) << node.UI_GetIdentifier();
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    GdkWindow* target = nullptr;
    GList* children = gdk_window_peek_children(gtk_widget_get_window(widget));
    for (GList* c = children; c != nullptr; c = c->next) {
        gpointer owner = nullptr;
        gdk_window_get_user_data(GDK_WINDOW(c->data), &owner);
        if (owner == widget)
            target = GDK_WINDOW(c->data);
    }
    ASSERT_NE(target, nullptr) << node.UI_GetIdentifier();
    for (GdkEventType type : {GDK_ENTER_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target));
        gdk_event_set_device(event, gdk_seat_get_pointer(seat));
        if (type == GDK_ENTER_NOTIFY) {
            event->crossing.window = GDK_WINDOW(g_object_ref(target));
            event->crossing.x = a.width / 2.0, event->crossing.y = a.height / 2.0;
            event->crossing.mode = GDK_CROSSING_NORMAL;
            event->crossing.detail = GDK_NOTIFY_ANCESTOR;
        } else {
            event->button.window = GDK_WINDOW(g_object_ref(target));
            event->button.x = a.width / 2.0, event->button.y = a.height / 2.0;
            event->button.button = 1;
            event->button.time = GDK_CURRENT_TIME;
        }
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

class StatusRecorder : public QDR::Listener {
public:
    void ReceiveMessage(const QDR::Message& m) override
    {
        if (QVTBatch::BatchItemStatusMessage::Matches(m))
            statuses.push_back(int32_t(static_cast<const QVTBatch::BatchItemStatusMessage&>(m).GetValue()));
    }
    std::vector<int32_t> statuses;
};

// The encoder's progress messages (the last one and how many); after each
// of its messages, which the window took first, `look` runs.
class ProgressRecorder : public QDR::Listener {
public:
    void ReceiveMessage(const QDR::Message& m) override
    {
        if (QVTBatch::EncodingItemProgressMessage::Matches(m)) {
            last = static_cast<const QVTBatch::EncodingItemProgressMessage&>(m).GetProgress();
            ++count;
        }
        if (look)
            look();
    }
    float last = 0;
    size_t count = 0;
    std::function<void()> look;
};

class EndToEnd : public qvthost_test::HostHome {
protected:
    void SetUp() override
    {
        HostHome::SetUp();
        for (const char* plugin : {QVTHOST_WAVIN, QVTHOST_WAVOUT})
            fs::copy_file(plugin, mHome / "plugins" / fs::path(plugin).filename());
        fs::create_directories(mHome / "media");
        mTone = (mHome / "media" / "tone.wav").string();
        std::ofstream(mTone, std::ios::binary) << qvthost::MakeToneWav(20.0, 44100, 2);
    }

    // The screenshot against the model's rendering at the same size: every
    // control within 1 pixel of its frame, the drawing layers at 99.5 %
    // within 2 levels, the whole window at 90 % within 24.
    // `rowLayers`: the queue view's own drawing and the rows' hot texts
    // count as layers only while the queue is empty; a row's GTK pop-ups,
    // taller and wider than the model's arrows, lie over its hot texts.
    // `extra`: further nodes whose pixels count as a layer.
    void CompareWithModel(qelui::ui::OS_Window& window, const std::string& name, bool rowLayers,
                          std::vector<UI_Node*> extra = {})
    {
        SCOPED_TRACE(name);
        const auto shot = qelui::gtk::testing::CaptureWindow(window);
        const auto rendered = qelui::render::RenderToImage(window);
        EXPECT_EQ(shot.width, rendered.width);
        EXPECT_EQ(shot.height, rendered.height);
        ASSERT_GE(shot.width, rendered.width);
        ASSERT_GE(shot.height, rendered.height);
        std::vector<Rect> layers;
        std::string misplaced;
        size_t tooSmall = 0;
        Walk(window, [&](UI_Node& node) {
            if (&node == &window || !node.UI_IsVisible())
                return;
            GtkWidget* w = qelui::gtk::testing::WidgetFor(node);
            if (w == nullptr || !gtk_widget_get_mapped(w))
                return;
            const Rect model = InWindow(node, window);
            const Rect gtk = InContent(w, window);
            // GTK's combo box is never smaller than its arrow and one line
            // of text; the rows' arrow-only pop-ups are narrower still.
            int minWidth = 0, minHeight = 0;
            gtk_widget_get_preferred_width(w, &minWidth, nullptr);
            gtk_widget_get_preferred_height(w, &minHeight, nullptr);
            if (GTK_IS_COMBO_BOX(w) && (minWidth > model.width + 1 || minHeight > model.height + 1)) {
                ++tooSmall;
                return;
            }
            if (std::abs(model.left - gtk.left) > 1 || std::abs(model.top - gtk.top) > 1 ||
                std::abs(model.width - gtk.width) > 1 || std::abs(model.height - gtk.height) > 1) {
                std::ostringstream line;
                line << node.UI_GetIdentifier() << " (" << node.UI_GetClassName() << ") model " << model.left << ","
                     << model.top << " " << model.width << "x" << model.height << " GTK " << gtk.left << "," << gtk.top
                     << " " << gtk.width << "x" << gtk.height << "\n";
                misplaced += line.str();
            }
            if (std::find(extra.begin(), extra.end(), &node) != extra.end() ||
                node.UI_GetIdentifier() == "UI_SubView_Preview" ||
                (rowLayers && (node.UI_GetIdentifier() == "BatchTree" ||
                               dynamic_cast<QVT::Frontend::HotTextButtonWithTruncation*>(&node) != nullptr)))
                layers.push_back(model);
        });
        EXPECT_EQ(misplaced, "");
        EXPECT_LE(tooSmall, 2u) << "only a row's two pop-ups";
        size_t inLayers = 0, layerPixels = 0, near = 0;
        for (int y = 0; y < rendered.height; ++y)
            for (int x = 0; x < rendered.width; ++x) {
                const int d = Differ(shot.At(x, y), rendered.At(x, y));
                near += d <= 24;
                for (const Rect& r : layers)
                    if (x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height) {
                        ++layerPixels;
                        inLayers += d <= 2;
                        break;
                    }
            }
        EXPECT_TRUE(layerPixels > 0 || (!rowLayers && extra.empty())) << "no drawing layer on screen";
        const double layerShare = layerPixels > 0 ? double(inLayers) / double(layerPixels) : 1.0;
        const double overall = double(near) / double(rendered.width * rendered.height);
        EXPECT_GE(layerShare, 0.995);
        EXPECT_GE(overall, 0.90);
        if (layerShare < 0.995 || overall < 0.90 || !misplaced.empty()) {
            const std::string base = (fs::current_path() / ("endtoend-" + name)).string();
            WritePng(shot, base + "-screenshot.png");
            WritePng(rendered, base + "-rendered.png");
            qvttest::RunProgram(
                {"compare", base + "-screenshot.png", base + "-rendered.png", base + "-difference.png"});
        }
    }

    std::string mTone;
};

TEST_F(EndToEnd, AddChooseAPresetRunAndClose)
{
    if (qvttest::RunProgram({"sox", "--version"}) != 0)
        GTEST_FAIL() << "sox is missing: install the Debian package sox";
    std::ostringstream report;
    std::optional<qvthost::Startup> startup;
    ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithView(startup, report));

    Zq::IExporterModuleRef wavOut = qvthost_test::WaveformExporter();
    ASSERT_TRUE(wavOut) << "WavOut is not loaded";
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetULongValue("LastFormatClassID", wavOut->GetClassID());
    prefs.SetULongValue("LastFormatFileType", wavOut->GetFileType());
    prefs.SetBoolValue("StartWhenIdle", false);
    // Done outputs stay in the saved queue.
    prefs.SetBoolValue("RemoveOnExit", false);
    {
        // The user preset: the exporter's defaults (48 kHz, 16-bit) in mono.
        auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
        ASSERT_NO_FATAL_FAILURE(
            SaveMonoPreset(*factory, UTF8to16(mTone), wavOut, UTF8to16((mHome / "scratch.wav").string())));
    }

    std::string queueFile, output;
    {
        qvthost::HostApplication app;
        qvthost::QueueWindowRun run(app, {}, report);
        ASSERT_TRUE(run.Open()) << report.str();
        qelui::ui::OS_Window& window = app.GetMainWindow();
        queueFile = UTF16to8(run.GetQueueFile());
        auto* view = dynamic_cast<QVT::Frontend::BatchUI*>(window.UI_FindNode("BatchTree"));
        ASSERT_NE(view, nullptr);
        auto hint = [view] {
            auto surface = qelui::paintrig::Make<qelui::paintrig::RecordingSurface>();
            qelui::paintrig::Paintrig draw(qelui::paintrig::NewOSSupplier(), surface);
            view->UI_Draw(draw);
            for (const auto& c : surface->GetCalls())
                if (c.kind == qelui::paintrig::DrawCall::Kind::DrawString &&
                    c.text.find(u"render queue") != std::u16string::npos)
                    return true;
            return false;
        };

        // 1. On screen as its model draws it, the empty-queue hint showing.
        ASSERT_TRUE(qelui::gtk::testing::IsMapped(window));
        EXPECT_TRUE(hint());
        CompareWithModel(window, "empty", true);

        // 2. A real click on Add; the file chooser answered with the tone.
        // The chooser takes the file once it has read its folder; only a
        // selected file lets it accept.
        bool answered = false, selected = false;
        const auto chooser = QDR::UILoop::AddIdleCallback([&] {
            GtkWidget* dialog = ShownToplevel(GTK_TYPE_FILE_CHOOSER_DIALOG);
            if (answered || dialog == nullptr)
                return false;
            if (!selected) {
                selected = true;
                gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), mTone.c_str());
                return false;
            }
            gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
            const bool ready = chosen != nullptr && mTone == chosen;
            g_free(chosen);
            if (ready) {
                answered = true;
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
            }
            return false;
        });
        RealClick(*window.UI_FindNode("UI_TextButton_Add"));
        EXPECT_TRUE(PumpUntil([&] { return view->CountRows(false) == 1; }, 10000)) << report.str();
        QDR::UILoop::RemoveIdleCallback(chooser);
        ASSERT_TRUE(answered) << "no file chooser opened";
        ASSERT_EQ(view->CountRows(false), 1u);
        auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(view->GetItemRow(0));
        ASSERT_NE(row, nullptr);
        const std::string sourceText = UTF16to8(row->GetSourceText()->GetValue());
        EXPECT_TRUE(sourceText.size() >= 8 && sourceText.substr(sourceText.size() - 8) == "tone.wav") << sourceText;
        QVTBatch::IBatchItemRef item = row->GetItem();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->GetExporterModule()->GetClassID(), wavOut->GetClassID());
        GtkWidget* source = qelui::gtk::testing::WidgetFor(*row->GetSourceText());
        ASSERT_NE(source, nullptr);
        EXPECT_TRUE(gtk_widget_get_mapped(source));
        EXPECT_EQ(gtk_label_get_text(GTK_LABEL(source)), sourceText);
        EXPECT_FALSE(hint());

        // 3. The user preset chosen through the row's GTK pop-up.
        auto* popup = row->GetPresetPopup();
        const int32_t mono = popup->FindStringExact(u"Mono 48k");
        ASSERT_GE(mono, 0);
        GtkWidget* combo = qelui::gtk::testing::WidgetFor(*popup);
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(GTK_IS_COMBO_BOX(combo));
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), mono);
        PumpUntil([&] { return item->GetPreset()->GetPresetName() == u"Mono 48k"; });
        EXPECT_EQ(item->GetPreset()->GetPresetName(), u"Mono 48k");
        EXPECT_EQ(row->GetPresetHotText()->GetText(), u"Mono 48k");
        EXPECT_EQ(view->GetUndoer()->size(), 2u) << "the Add and the preset change";
        output = UTF16to8(item->GetOutputFileName());

        // 4. A real click on Start Queue; the run seen in the model and GTK.
        StatusRecorder statuses;
        item->AddListener(&statuses);
        auto* bar = window.UI_FindNodeAs<qelui::controls::UI_ProgressBar>("UI_ProgressBar_Batch");
        ASSERT_NE(bar, nullptr);
        auto* message = window.UI_FindNodeAs<qelui::controls::UI_StaticText>("UI_StaticText_Message_Value");
        ASSERT_NE(message, nullptr);
        bool sawLine = false, sawStopQueue = false, checkedBar = false;
        ProgressRecorder progress;
        auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
        QVTBatch::IBatchEncoderRef encoder = factory->GetBatchEncoder(factory->GetBatch());
        encoder->AddListener(&progress);
        RealClick(*window.UI_FindNode("UI_TextButton_StopQ"));
        // The encode may end within a few looks: the window's state is also
        // looked at after each of the encoder's messages.
        auto lookWhileEncoding = [&] {
            if (item->GetStatus() != QVTBatch::kStatusEncoding)
                return;
            qelui::gtk::Sync();
            const auto file = qelui::gtk::testing::MenuEntries(window, 0);
            sawLine |= message->GetValue() == u"Encoding item 1 of 1";
            sawStopQueue |= std::find(file.begin(), file.end(), "Stop Queue:50127") != file.end();
        };
        progress.look = lookWhileEncoding;
        const bool done = PumpUntil([&] {
            lookWhileEncoding();
            // The GTK bar follows the strip's model at every look.
            EXPECT_NEAR(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(qelui::gtk::testing::WidgetFor(*bar))),
                        bar->GetFraction(), 0.001);
            // The first progress between 0 and 1, once the strip took it.
            if (!checkedBar && progress.count > 0 && progress.last > 0 && progress.last < 1) {
                checkedBar = true;
                EXPECT_EQ(bar->GetValue(), std::trunc(double(progress.last) * 1000)) << progress.last;
                EXPECT_NEAR(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(qelui::gtk::testing::WidgetFor(*bar))),
                            bar->GetFraction(), 0.001);
            }
            return item->GetStatus() == QVTBatch::kStatusDone && statuses.statuses.size() >= 2;
        });
        item->RemoveListener(&statuses);
        encoder->RemoveListener(&progress);
        progress.look = nullptr;
        ASSERT_TRUE(done) << "status " << item->GetStatus() << "\n" << report.str();
        EXPECT_EQ(statuses.statuses.front(), QVTBatch::kStatusEncoding);
        EXPECT_EQ(statuses.statuses.back(), QVTBatch::kStatusDone);
        EXPECT_TRUE(sawLine) << "the message line while encoding";
        EXPECT_TRUE(sawStopQueue) << "the File menu's Stop Queue while encoding";
        // The exporter reports at most every 100 ms: a short encode may end
        // before any progress between 0 and 1.
        if (!checkedBar)
            std::cout << "[ NOTE     ] no progress between 0 and 1 arrived (" << progress.count << " messages)\n";
        PumpUntil([&] {
            const auto file = qelui::gtk::testing::MenuEntries(window, 0);
            return std::find(file.begin(), file.end(), "Start Queue:50003") != file.end();
        });
        const auto file = qelui::gtk::testing::MenuEntries(window, 0);
        EXPECT_NE(std::find(file.begin(), file.end(), "Start Queue:50003"), file.end());
        EXPECT_TRUE(row->GetStatusIcon()->RequestPicture()) << "the Done picture";
        GtkWidget* icon = qelui::gtk::testing::WidgetFor(*row->GetStatusIcon());
        ASSERT_NE(icon, nullptr);
        EXPECT_NE(gtk_button_get_image(GTK_BUTTON(icon)), nullptr) << "the Done picture in GTK";

        // 6. Again as the model draws it; the close box ends the run.
        CompareWithModel(window, "done", false);
        {
            // The status cell's picture on screen is the Done PNG where the
            // PNG is opaque (the model's frame lies half a pixel off the
            // grid, so its own rendering is smoothed).
            const auto shot = qelui::gtk::testing::CaptureWindow(window);
            const Rect at = InContent(icon, window);
            GError* error = nullptr;
            GdkPixbuf* png = gdk_pixbuf_new_from_file(QVTHOST_DONE_PNG, &error);
            ASSERT_NE(png, nullptr) << (error != nullptr ? error->message : "");
            const int channels = gdk_pixbuf_get_n_channels(png);
            const int left = int(at.left) + (int(at.width) - gdk_pixbuf_get_width(png)) / 2;
            const int top = int(at.top) + (int(at.height) - gdk_pixbuf_get_height(png)) / 2;
            size_t opaque = 0, same = 0;
            for (int y = 0; y < gdk_pixbuf_get_height(png); ++y)
                for (int x = 0; x < gdk_pixbuf_get_width(png); ++x) {
                    const guchar* p = gdk_pixbuf_read_pixels(png) + y * gdk_pixbuf_get_rowstride(png) + x * channels;
                    if (channels == 4 && p[3] != 255)
                        continue;
                    ++opaque;
                    const uint8_t bgr[3] = {p[2], p[1], p[0]};
                    same += Differ(shot.At(left + x, top + y), bgr) <= 2;
                }
            g_object_unref(png);
            ASSERT_GT(opaque, 0u);
            EXPECT_GE(double(same) / double(opaque), 0.99) << same << " of " << opaque;
        }
        QDR::UILoop::Post([&window] { qelui::gtk::testing::ClickCloseBox(window); });
        run.Run();
        EXPECT_NE(report.str().find("qvthost: the window was closed\n"), std::string::npos);
        run.Close();
    }

    // 5. The output and the log read back with outside tools.
    std::string info;
    ASSERT_EQ(qvttest::RunProgram({"sox", "--i", output}, (mHome / "soxi.txt").string(), info), 0) << output;
    EXPECT_NE(info.find("Sample Rate    : 48000\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Channels       : 1\n"), std::string::npos) << info;
    std::string samples;
    ASSERT_EQ(qvttest::RunProgram({"sox", "--i", "-s", output}, (mHome / "samples.txt").string(), samples), 0);
    EXPECT_LE(std::labs(std::stol(samples) - 20 * 48000), 48000 / 25) << "20 s within one output block";
    const std::string log = UTF16to8(QVT::foundation::LogFile::GetInstance()->GetLogFilePath());
    std::string text;
    ASSERT_EQ(qvttest::RunProgram({"iconv", "-f", "UTF-16LE", "-t", "UTF-8", log}, (mHome / "log.txt").string(), text),
              0);
    EXPECT_NE(text.find("Queue Started"), std::string::npos) << text;
    EXPECT_NE(text.find("Queue Stopped"), std::string::npos) << text;

    // The saved queue holds the item as Done.
    std::ifstream in(queueFile);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_NE(saved.str().find("tone.wav"), std::string::npos) << saved.str();
    const std::string status = "<Value key=\"Status\" type=\"6\">1</Value>";
    EXPECT_NE(saved.str().find(status), std::string::npos) << saved.str();
    EXPECT_TRUE(startup->Stop()) << report.str();
}

} // namespace
