// The whole dialog over the engine's own encoder: the component made by
// class ID, the fake exporter's format through WriterHost, a test-importer
// clip as the source, system presets from the exporter's settings; driven
// as a user and read back as the front end does.
#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"
#include "appground/Preferences.h"
#include "plugloader/Plugin.h"
#include "support/EngineSeam.h"
#include "support/ModelDoubles.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "tunedeck/QVTDialog.h"
#include "tunedeck/QVTSettingsDlg.h"
#include "tunedeck/SettingsDialogViews.h"
#include "tunedeck/TuneDeckConstants.h"

namespace tdtest {
namespace {

using qelui::testing::UIDriver;

class SettingsSeam : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        ::setenv("FAKEEXPORTER_POSTPROCESS", "0", 1);
        mRegistration.reset();
        QDR::InterfaceRef<Zq::IPlugin> plugin;
        tunedecktest::StartEngineSeam(QVT_TESTIMPORTER_PATH, QVT_FAKE_EXPORTER_PATH, plugin, mModuleFactory);
        if (HasFatalFailure())
            return;
        auto factory =
            QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
        ASSERT_TRUE(factory);
        mModule = factory->FindExporterModule(FourCC("MP3 "), FourCC("FAKE"));
        ASSERT_TRUE(mModule);
        mSequence = tunedecktest::TestClipSequence(mHome);
        ASSERT_TRUE(mSequence);
        uint32_t flags = 0;
        auto encoder = factory->CreateEncoder(mSequence, {}, mModule, u"", flags);
        ASSERT_TRUE(encoder);
        for (const char* name : {"Low", "High"}) {
            TranscodeCore::IPresetRef preset;
            ASSERT_GE(encoder->CreatePresetFromSettings(preset), 0);
            preset->SetPresetName(zereviz::utility::UTF8to16(name));
            const auto file = mSystemFolder / (std::string(name) + ".epr");
            ASSERT_GE(TranscodeCore::FileBasedPresetHandler::WritePresetToFile(
                          preset, zereviz::utility::UTF8to16(file.string())),
                      0);
        }
        QVTUI::Initialize();
        mHost = std::make_unique<Window>(1920, 1080);
    }
    void TearDown() override
    {
        mDlg = nullptr;
        mHost.reset();
        QVTUI::Terminate();
        mSequence = nullptr;
        mModule = nullptr;
        Zq::ClearExporterModuleList();
        mModuleFactory = nullptr;
        IngestHost::Shutdown();
        ::unsetenv("FAKEEXPORTER_POSTPROCESS");
        ModelTest::TearDown();
    }

    QDR::InterfaceRef<Zq::IPluginModuleFactory> mModuleFactory;
    Zq::IExporterModuleRef mModule;
    BE::ISequenceRef mSequence;
    std::unique_ptr<Window> mHost;
    QDR::InterfaceRef<QVT::IQVTSettingsDlg> mDlg;
};

TEST_F(SettingsSeam, ChosenAndReadBack)
{
    mDlg = QDR::CreateClassInstanceRef<QVT::IQVTSettingsDlg>(QVT::kQVTTuneDeckClassID);
    ASSERT_TRUE(mDlg);
    std::unique_ptr<TranscodeCore::AbstractHostConfig> config = std::make_unique<TestHostConfig>(
        zereviz::utility::UTF8to16(mUserFolder.string()), zereviz::utility::UTF8to16(mSystemFolder.string()));
    ASSERT_EQ(mDlg->Initialize(mHost->window.get(), std::move(config), mModule, std::make_unique<TestCallbacks>()), 0);
    auto model = static_cast<QVT::QVTSettingsDlg*>(mDlg.Get())->GetImplementation()->GetTranscoder();
    ASSERT_EQ(model->AddMedia({}, mSequence, 0), 0);
    ASSERT_TRUE(model->GetEncoder());
    mDlg->SetDialogElementsVisible(1ull << 3, false);
    mDlg->SetMaxRenderQuality(false);
    const auto system = model->GetSystemPresets();
    ASSERT_EQ(system.size(), 2u);
    const size_t high = system[0].GetName() == u"High" ? 0 : 1;
    ASSERT_EQ(mDlg->SelectPreset(0, system[high].GetPreset()), 0);

    std::vector<int32_t> tabs;
    bool boxDisabled = false;
    EXPECT_EQ(mDlg->RunModal(nullptr, nullptr, 1), 1) << "an unscripted run ends as a close";
    UIDriver::QueueModalScript(
        [&](qelui::ui::OS_Dialog& dialog) {
            auto& d = dynamic_cast<QVT::QVTDialog&>(dialog);
            tabs = d.GetSettingsView()->GetTabbedSettingsView()->GetTabIdentifiers();
            // The format writes no video: its render switches are off.
            boxDisabled = d.UI_FindNode("MaximumRenderQuality")->IsDisabled();
            UIDriver::SetCheck(d, "MaximumRenderQuality", true);
            UIDriver::Click(d, "OK");
        },
        "QVTSettingsDialog");
    EXPECT_EQ(mDlg->RunModal(nullptr, nullptr, 1), 0);
    EXPECT_FALSE(tabs.empty());
    EXPECT_EQ(std::count(tabs.begin(), tabs.end(), 6), 0) << "no Video tab for an audio format";
    EXPECT_EQ(std::count(tabs.begin(), tabs.end(), 7), 1);
    EXPECT_TRUE(boxDisabled);
    uint32_t index = 9, kind = 9, state = 9;
    TranscodeCore::IPresetRef preset;
    EXPECT_EQ(mDlg->GetSelectedPreset(&index, &kind, &preset), 0);
    EXPECT_EQ(kind, 0u);
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->GetPresetName(), u"High");
    EXPECT_FALSE(mDlg->GetMaxRenderQuality());
    EXPECT_EQ(mDlg->GetExitState(&state), 0u);
}

} // namespace
} // namespace tdtest
