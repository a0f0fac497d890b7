// The export-settings view over the engine's own encoder for the fake
// exporter, with the real preset managers: saving the custom settings,
// exporting, importing a preset of another format and deleting, as the
// user does them through the view.
#include <fstream>

#include "../../tests/WindowFixture.h"
#include "../../tests/support/EngineSeam.h"
#include "../../tests/support/ModelDoubles.h"
#include "IngestHost/IngestHost.h"
#include "qelui/testing/UIDriver.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "tunedeck/ExportSettingsView.h"
#include "tunedeck/QVTDialog.h"
#include "writerhost/ExporterModule.h"

namespace tdtest {
namespace {

using qelui::testing::LogEntry;
using qelui::testing::UIDriver;
using TranscodeCore::FileBasedPresetHandler;

// Runs the view's preset commands against real exporter modules and real files, with dialogs
// answered from queued scripts. SetUp starts the engine, then finds one module to work in and a
// WAVE module to serve as the foreign format. The test writes system presets before making the
// model, builds the view over it, and clicks through save, export, import and delete, each step
// relying on the state the last one left. TearDown releases things from the view down to the
// engine, since the upper layers hold references into the lower ones.
class ExportSettingsSeam : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        mFont = std::make_unique<DefaultFont>();
        QVTUI::AcquireModuleResources();
        ::setenv("FAKEEXPORTER_POSTPROCESS", "0", 1);
        // The base fixture's encoder factory registration is given up before the engine starts, so
        // the factory created by class id below is not that double.
        mRegistration.reset();
        QDR::InterfaceRef<Zq::IPlugin> plugin;
        tunedecktest::StartEngineSeam(QVT_TESTIMPORTER_PATH, QVT_FAKE_EXPORTER_PATH, plugin, mModuleFactory);
        // A fatal assertion inside a helper returns only from the helper, so SetUp has to check
        // for it and stop before using a half-started engine.
        if (HasFatalFailure())
            return;
        mFactory2 = QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
        ASSERT_TRUE(mFactory2);
        mModule = mFactory2->FindExporterModule(FourCC("MP3 "), FourCC("FAKE"));
        // Null entries are skipped, and if several modules write WAVE the last one listed is kept.
        // The assertion below catches the case where none does.
        for (const auto& m : mFactory2->GetExporterModules())
            if (m && m->GetFileType() == FourCC("WAVE"))
                mWave = m;
        ASSERT_TRUE(mModule && mWave);
        mSequence = tunedecktest::TestClipSequence(mHome);
        ASSERT_TRUE(mSequence);
    }
    void TearDown() override
    {
        // SetUp or the test may have stopped early, so the view and the model are checked before
        // use. The view leaves its window before its reference is dropped.
        if (mView) {
            mWindow->window->ChildRemove(mView.get());
            mView = {};
        }
        QVT::QVTDialog::DropWindowRegistration(this);
        mWindow.reset();
        QDR::StationUtils::FlushPostedMessagesOnUIThread();
        QVTUI::ReleaseModuleResources();
        mFont.reset();
        // The recorder is removed while the model can still supply its station id.
        if (mModel)
            QDR::StationUtils::RemoveListener(mModel->GetStationID(), &mRecorder);
        mModel.reset();
        // The sequence, modules and encoder factory are let go before the exporter list is
        // cleared, and the plug-in module factory after it, all ahead of the host's shutdown.
        mSequence = nullptr;
        mModule = mWave = nullptr;
        mFactory2 = nullptr;
        Zq::ClearExporterModuleList();
        mModuleFactory = nullptr;
        IngestHost::Shutdown();
        ::unsetenv("FAKEEXPORTER_POSTPROCESS");
        ModelTest::TearDown();
    }
    // A preset file of the module's own settings.
    void WritePreset(const Zq::IExporterModuleRef& module, const std::filesystem::path& file, const char16_t* name)
    {
        // A fresh encoder is made for the module and its untouched settings become the preset, so
        // the file carries that module's own file type. That is what lets the WAVE preset be
        // recognised as foreign later. The preset's name is set separately from the file's name.
        uint32_t flags = 0;
        auto encoder = mFactory2->CreateEncoder(mSequence, {}, module, u"", flags);
        ASSERT_TRUE(encoder);
        TranscodeCore::IPresetRef preset;
        ASSERT_GE(encoder->CreatePresetFromSettings(preset), 0);
        preset->SetPresetName(name);
        ASSERT_GE(FileBasedPresetHandler::WritePresetToFile(preset, zereviz::utility::UTF8to16(file.string())), 0);
    }
    std::vector<UTF16String> PresetTexts()
    {
        std::vector<UTF16String> texts;
        auto& popup = *mView->GetPresetPopup();
        for (uint32_t i = 0; i < popup.GetItemCount(); ++i)
            texts.push_back(popup.GetItem(i)->isSeparator ? u"-" : popup.GetItem(i)->text);
        return texts;
    }
    // Takes a start index instead of keeping a mark: the caller notes the log's size before a step
    // and gets only the boxes shown since.
    std::vector<std::pair<UTF16String, UTF16String>> Boxes(size_t from)
    {
        std::vector<std::pair<UTF16String, UTF16String>> boxes;
        const auto& log = UIDriver::GetLog();
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].kind == LogEntry::Kind::MessageBox)
                boxes.emplace_back(log[i].title, log[i].texts.empty() ? u"" : log[i].texts.front());
        return boxes;
    }

    QDR::InterfaceRef<Zq::IPluginModuleFactory> mModuleFactory;
    // The engine's factory, held apart from the base fixture's `mFactory`, which is for the
    // double.
    QDR::InterfaceRef<TranscodeCore::IEncoderFactory> mFactory2;
    Zq::IExporterModuleRef mModule, mWave;
    BE::ISequenceRef mSequence;
    std::unique_ptr<DefaultFont> mFont;
    std::unique_ptr<Window> mWindow;
    qelui::ui::NodeRef<QVTUI::ExportSettingsView> mView;
};

TEST_F(ExportSettingsSeam, PresetCommandsThroughTheView)
{
    // Both files must be on disk before Make, so that the model can list them as system presets.
    WritePreset(mModule, mSystemFolder / "Low.epr", u"Low");
    WritePreset(mModule, mSystemFolder / "High.epr", u"High");
    Make();
    mModel->InitializeFormats(mModule);
    ASSERT_EQ(mModel->AddMedia({}, mSequence, 0), 0);
    // A preset is applied only if the model did not already pick one, so the view starts with a
    // real selection either way.
    if (mModel->GetCurrentPreset().mKind == QVT::Preset::kKindNone)
        mModel->ApplyPreset(mModel->GetSystemPresets().front(), false, true);
    mModel->SetDialogElementsVisible(~0ull, false);
    mModel->SetDialogElementsVisible(0x1 | 0x2 | 0x10 | 0x20 | 0x40 | (1ull << 19) | (1ull << 23), true);
    mWindow = std::make_unique<Window>(1000, 700);
    QVT::QVTDialog::RegisterWindow(this, mModel, mWindow->window.get());
    mView = qelui::ui::NodeRef<QVTUI::ExportSettingsView>(new QVTUI::ExportSettingsView(mWindow->window.get(), mModel));
    mView->Initialize();
    mView->UI_Show(true);
    mWindow->window->ChildPushBack(qelui::ui::UI_NodeRef(mView.get()));
    mView->UI_SetLocalRectF({0, 0, 600, mView->GetPreferredHeight()});
    qelui::ui::OS_Window& root = *mWindow->window;
    EXPECT_EQ(UTF16String(mView->GetFormatPopup()->GetSelectedItem()->text), mModule->GetName());

    // Save of the changed settings, answered by the name dialog's script.
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::SettingsChanged());
    // The script is queued before the click because the name dialog is modal: it opens and closes
    // inside the Save click, and the file is checked straight afterwards.
    UIDriver::QueueModalScript([](qelui::ui::OS_Dialog& dialog) {
        UIDriver::TypeAndCommit(dialog, "PresetEdit", u"Seam");
        UIDriver::Click(dialog, "ButtonOK");
    });
    UIDriver::Click(root, "Save");
    ASSERT_TRUE(std::filesystem::exists(mUserFolder / "Seam.epr"));
    // The groups are Custom, user presets and system presets, with separators between. Low was
    // written before High but is listed after it, so the system group is not in order of writing.
    // Seam sits at index 2, which the delete step relies on.
    EXPECT_EQ(PresetTexts(), (std::vector<UTF16String>{u"Custom", u"-", u"Seam", u"-", u"High", u"Low"}));
    EXPECT_EQ(UTF16String(mView->GetPresetPopup()->GetSelectedItem()->text), u"Seam");

    // Export: a file the preset handler reads back.
    const auto exported = mHome / "Exported.epr";
    UIDriver::QueueFileDialogAnswer(1, {zereviz::utility::UTF8to16(exported.string())});
    // The same button exports to a chosen file when clicked with 0x10; the plain click above saved
    // a user preset.
    UIDriver::Click(root, "Save", 0x10);
    auto read = FileBasedPresetHandler::ReadPresetFromFile(zereviz::utility::UTF8to16(exported.string()));
    ASSERT_TRUE(read);
    // The exported preset is named after the chosen file, not after Seam, the preset selected at
    // the time.
    EXPECT_EQ(read->GetPresetName(), u"Exported");
    EXPECT_EQ(read->GetExporterFileType(), FourCC("MP3 "));

    // Import of another format's preset: the suggest-writer text.
    const auto wave = mHome / "Wave.epr";
    WritePreset(mWave, wave, u"Wave");
    // The size is noted before the click, so boxes from the earlier steps are not counted and
    // exactly one is expected.
    const size_t logged = UIDriver::GetLog().size();
    UIDriver::QueueFileDialogAnswer(1, {zereviz::utility::UTF8to16(wave.string())});
    UIDriver::Click(root, "Open");
    const auto boxes = Boxes(logged);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, u"Preset Error");
    EXPECT_EQ(boxes[0].second, u"The selected preset is not a valid " + mModule->GetName() +
                                   u" preset. Please import this preset for " + mWave->GetName() + u" format.");

    // Delete with OK: the file goes; the entry the model chose is selected.
    UIDriver::SelectItem(root, "PresetPopup", 2);
    ASSERT_EQ(mModel->GetCurrentPreset().GetName(), u"Seam");
    UIDriver::QueueMessageBoxAnswer(qelui::dialogs::kButtonOK);
    UIDriver::Click(root, "Delete");
    EXPECT_FALSE(std::filesystem::exists(mUserFolder / "Seam.epr"));
    // The selection is compared with the model's own choice, not a fixed name. Seam was the only
    // user preset, so the choice has to be a system one.
    EXPECT_EQ(UTF16String(mView->GetPresetPopup()->GetSelectedItem()->text), mModel->GetCurrentPreset().GetName());
    EXPECT_EQ(mModel->GetCurrentPreset().mKind, QVT::Preset::kKindSystem);
}

} // namespace
} // namespace tdtest
