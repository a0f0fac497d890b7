// The system presets installed beside the host, in the queue window on
// screen: a WAV output added to the queue takes the first of them, its
// row's GTK preset pop-up lists them by name, and choosing one there gives
// the item that preset.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "Application.h"
#include "BatchUI.h"
#include "BuiltInSources.h"
#include "HostHome.h"
#include "Plugins.h"
#include "QDR/ClassFactory.h"
#include "QueueRows.h"
#include "Startup.h"
#include "Windowed.h"
#include "WindowTestSteps.h"
#include "batch/BatchFactory.h"
#include "qelui/controls/Controls.h"
#include "qelui/gtk/Testing.h"
#include "qelui/gtk/View.h"
#include "transcodecore/SkyloomManager.h"
#include "writerhost/ExporterModule.h"

namespace {

namespace fs = std::filesystem;
using zereviz::utility::UTF16to8;
using qvthost_test::PumpUntil;
using zereviz::utility::UTF8to16;

// Runs a real host with only the WAV importer and exporter copied into its plug-in folder, and
// follows one preset choice from the GTK widget back to the queue item. The fixture prepares the
// folder, the preset location and a source tone before the host starts, since the start is what
// loads the plug-ins. The test then queues one output, waits for its row, and changes the preset
// through the row's combo box. GLib's loop has to be pumped between steps for the window to catch
// up with the queue and the item with the combo box.
class SystemPresetsInTheWindow : public qvthost_test::HostHome {
protected:
    void SetUp() override
    {
        HostHome::SetUp();
        for (const char* plugin : {QVTHOST_WAVIN, QVTHOST_WAVOUT})
            fs::copy_file(plugin, mHome / "plugins" / fs::path(plugin).filename());
        // The build's program folder, where the build installs the presets.
        ::setenv("QVT_APP_DIR", QVTHOST_APP_DIR, 1);
        mTone = (mHome / "tone.wav").string();
        // One second of mono tone at 44100 Hz, so the source's own format differs from the 48 kHz
        // stereo preset the test expects first.
        std::ofstream(mTone, std::ios::binary) << qvthost::MakeToneWav(1.0, 44100, 1);
    }
    void TearDown() override
    {
        ::unsetenv("QVT_APP_DIR");
        HostHome::TearDown();
    }
    std::string mTone;
};

TEST_F(SystemPresetsInTheWindow, ThePopupListsAndAppliesThemByName)
{
    std::ostringstream report;
    // Declared outside the inner block so that the window, the run and the item are gone before
    // Stop is called at the end.
    std::optional<qvthost::Startup> startup;
    // A fatal assertion in the helper returns only from the helper; without this wrapper the test
    // would go on with a host that had not started.
    ASSERT_NO_FATAL_FAILURE(qvthost_test::StartHostWithView(startup, report));
    Zq::IExporterModuleRef wavOut;
    for (const auto& module : Zq::GetExporterModuleList())
        if (module && UTF16to8(module->GetName()) == "Windows Waveform")
            wavOut = module;
    ASSERT_TRUE(wavOut) << report.str();
    {
        qvthost::HostApplication app;
        qvthost::QueueWindowRun run(app, {}, report);
        ASSERT_TRUE(run.Open()) << report.str();
        auto* view = dynamic_cast<QVT::Frontend::BatchUI*>(app.GetMainWindow().UI_FindNode("BatchTree"));
        ASSERT_NE(view, nullptr);

        auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
        QVTBatch::IBatchItemGroupRef group;
        ASSERT_GE(factory->CreateBatchItemGroup(UTF8to16(mTone), group), 0);
        TranscodeCore::SkyloomProject project;
        auto item = factory->CreateBatchItem(group, wavOut, {}, {}, project, 0, zereviz::utility::Guid(), {});
        ASSERT_TRUE(item && item->GetPreset());
        group->Add(item);
        factory->GetBatch()->Add(group);
        // Adding the group does not promise a row at once; GetItemRow(0) below relies on this
        // wait.
        ASSERT_TRUE(PumpUntil([&] { return view->CountRows(false) == 1; }, 30000)) << report.str();
        // A new output of an audio format takes the format's first preset.
        EXPECT_EQ(UTF16to8(item->GetPreset()->GetPresetName()), "WAV 48 kHz 16-bit Stereo");

        auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(view->GetItemRow(0));
        ASSERT_NE(row, nullptr);
        auto* popup = row->GetPresetPopup();
        ASSERT_NE(popup, nullptr);
        EXPECT_GE(popup->FindStringExact(u"WAV 48 kHz 16-bit Stereo"), 0);
        const int32_t mono = popup->FindStringExact(u"WAV 48 kHz 16-bit Mono");
        ASSERT_GE(mono, 0);
        GtkWidget* combo = qelui::gtk::testing::WidgetFor(*popup);
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(GTK_IS_COMBO_BOX(combo));
        // The index found in the toolkit's pop-up is used as the GTK row, so both lists must keep
        // the same order. Setting it emits the combo box's "changed" signal, as a user's choice
        // does.
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), mono);
        EXPECT_TRUE(PumpUntil([&] { return item->GetPreset()->GetPresetName() == u"WAV 48 kHz 16-bit Mono"; }, 30000));
        EXPECT_EQ(row->GetPresetHotText()->GetText(), u"WAV 48 kHz 16-bit Mono");
        run.Close();
    }
    EXPECT_TRUE(startup->Stop());
}

} // namespace
