// The whole dialog over the engine's own encoder: the component made by
// class ID, the fake exporter's format through WriterHost, a test-importer
// clip as the source, system presets from the exporter's settings; driven
// as a user and read back as the front end does; and the dialog's own
// export writing a file through the WAV exporter plug-in.
#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"
#include "appground/Preferences.h"
#include "plugloader/Plugin.h"
#include "support/EngineSeam.h"
#include "support/ModelDoubles.h"
#include "RunProgram.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "tunedeck/ParamsView.h"
#include "tunedeck/QVTDialog.h"
#include "tunedeck/QVTSettingsDlg.h"
#include "tunedeck/SettingsDialogViews.h"
#include "tunedeck/TuneDeckConstants.h"

namespace tdtest {
namespace {

using qelui::testing::UIDriver;

// Drives the real settings dialog over the engine's own encoder, from starting the engine to
// reading back what a user's clicks left. SetUp brings up the engine, finds the exporter module,
// opens a clip and writes two system presets to disk before any dialog exists; MakeDialog then
// creates the dialog on that module and clip. Each test queues a script and calls RunModal, which
// plays the script against the open dialog, and afterwards reads the component's state or the
// exported file. The module, clip, window and dialog are shared members, and TearDown releases
// them in a set order. SettingsWavSeam repeats the same path with a different exporter.
class SettingsSeam : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        ::setenv("FAKEEXPORTER_POSTPROCESS", "0", 1);
        mRegistration.reset();
        QDR::InterfaceRef<Zq::IPlugin> plugin;
        tunedecktest::StartEngineSeam(QVT_TESTIMPORTER_PATH, ExporterPath(), plugin, mModuleFactory);
        // A fatal assertion inside a called function returns only from that function, so the
        // failure has to be looked for here or SetUp would go on without an engine.
        if (HasFatalFailure())
            return;
        auto factory =
            QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
        ASSERT_TRUE(factory);
        // The two codes must match a module that the plug-in at ExporterPath() registers, which is
        // why derived fixtures override all three together.
        mModule = factory->FindExporterModule(FileType(), ClassID());
        ASSERT_TRUE(mModule);
        mSequence = tunedecktest::TestClipSequence(mHome);
        ASSERT_TRUE(mSequence);
        uint32_t flags = 0;
        auto encoder = factory->CreateEncoder(mSequence, {}, mModule, u"", flags);
        ASSERT_TRUE(encoder);
        // Both presets are made from the same encoder's unchanged settings, so they differ only in
        // name and file, Low.epr and High.epr. They are written before the dialog is created, and
        // ChosenAndReadBack relies on finding exactly these two.
        for (const char* name : {"Low", "High"}) {
            TranscodeCore::IPresetRef preset;
            ASSERT_GE(encoder->CreatePresetFromSettings(preset), 0);
            preset->SetPresetName(zereviz::utility::UTF8to16(name));
            const auto file = mSystemFolder / (std::string(name) + ".epr");
            ASSERT_GE(TranscodeCore::FileBasedPresetHandler::WritePresetToFile(
                          preset, zereviz::utility::UTF8to16(file.string())),
                      0);
        }
        // The UI library is started before the host window is made, and TearDown undoes the two in
        // the opposite order.
        QVTUI::Initialize();
        mHost = std::make_unique<Window>(1920, 1080);
    }
    void TearDown() override
    {
        // The dialog was given a raw pointer to the host window, so it goes before the window
        // does. The clip and module references are dropped next, before the exporter list is
        // cleared and the engine shut down. This also runs after a SetUp that stopped early, when
        // some of these members are still null.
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
    // These three are virtual so that a derived fixture can change the exporter while keeping
    // SetUp as it is; SetUp runs after construction, so the overrides take effect.
    virtual const char* ExporterPath() const { return QVT_FAKE_EXPORTER_PATH; }
    virtual uint32_t FileType() const { return FourCC("MP3 "); }
    virtual uint32_t ClassID() const { return FourCC("FAKE"); }

    // The component by class ID over the engine, the clip as its media.
    boost::shared_ptr<QVT::Transcoder> MakeDialog()
    {
        mDlg = QDR::CreateClassInstanceRef<QVT::IQVTSettingsDlg>(QVT::kQVTTuneDeckClassID);
        EXPECT_TRUE(mDlg);
        // The ASSERT macros cannot be used in a function that returns a value, so a failed
        // creation is recorded as an expectation and an empty pointer is returned. Callers must
        // test the result before using it.
        if (!mDlg)
            return {};
        std::unique_ptr<TranscodeCore::AbstractHostConfig> config = std::make_unique<TestHostConfig>(
            zereviz::utility::UTF8to16(mUserFolder.string()), zereviz::utility::UTF8to16(mSystemFolder.string()));
        EXPECT_EQ(mDlg->Initialize(mHost->window.get(), std::move(config), mModule, std::make_unique<TestCallbacks>()),
                  0);
        // The cast down to the concrete class is unchecked and holds only as long as this class ID
        // creates a QVTSettingsDlg.
        auto model = static_cast<QVT::QVTSettingsDlg*>(mDlg.Get())->GetImplementation()->GetTranscoder();
        EXPECT_EQ(model->AddMedia({}, mSequence, 0), 0);
        EXPECT_TRUE(model->GetEncoder());
        return model;
    }

    QDR::InterfaceRef<Zq::IPluginModuleFactory> mModuleFactory;
    Zq::IExporterModuleRef mModule;
    BE::ISequenceRef mSequence;
    std::unique_ptr<Window> mHost;
    QDR::InterfaceRef<QVT::IQVTSettingsDlg> mDlg;
};

TEST_F(SettingsSeam, ChosenAndReadBack)
{
    auto model = MakeDialog();
    ASSERT_TRUE(model && model->GetEncoder());
    // With bit 3 turned off the dialog offers OK instead of Export, and OK is the button the
    // script below clicks.
    mDlg->SetDialogElementsVisible(1ull << 3, false);
    mDlg->SetMaxRenderQuality(false);
    const auto system = model->GetSystemPresets();
    ASSERT_EQ(system.size(), 2u);
    // No listing order is assumed: there are exactly two presets, so if the first is not High the
    // second must be.
    const size_t high = system[0].GetName() == u"High" ? 0 : 1;
    ASSERT_EQ(mDlg->SelectPreset(0, system[high].GetPreset()), 0);

    std::vector<int32_t> tabs;
    bool boxDisabled = false;
    // This first run has no script queued. The same component is then run again, so the preset
    // chosen above has to survive a closed dialog.
    EXPECT_EQ(mDlg->RunModal(nullptr, nullptr, 1), 1) << "an unscripted run ends as a close";
    // RunModal returns only when the dialog has closed, so the script is queued beforehand and
    // hands its findings out through the captured locals.
    UIDriver::QueueModalScript(
        [&](qelui::ui::OS_Dialog& dialog) {
            auto& d = dynamic_cast<QVT::QVTDialog&>(dialog);
            tabs = d.GetSettingsView()->GetTabbedSettingsView()->GetTabIdentifiers();
            // The format writes no video: its render switches are off.
            boxDisabled = d.UI_FindNode("MaximumRenderQuality")->IsDisabled();
            // The box is disabled, so this attempt must leave the setting alone;
            // GetMaxRenderQuality is expected to be false after the run.
            UIDriver::SetCheck(d, "MaximumRenderQuality", true);
            UIDriver::Click(d, "OK");
        },
        "QVTSettingsDialog");
    EXPECT_EQ(mDlg->RunModal(nullptr, nullptr, 1), 0);
    EXPECT_FALSE(tabs.empty());
    EXPECT_EQ(std::count(tabs.begin(), tabs.end(), 6), 0) << "no Video tab for an audio format";
    EXPECT_EQ(std::count(tabs.begin(), tabs.end(), 7), 1);
    EXPECT_TRUE(boxDisabled);
    // The value 9 is none of the expected results, so a kind of 0 afterwards shows that the call
    // really wrote it.
    uint32_t index = 9, kind = 9, state = 9;
    TranscodeCore::IPresetRef preset;
    EXPECT_EQ(mDlg->GetSelectedPreset(&index, &kind, &preset), 0);
    EXPECT_EQ(kind, 0u);
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->GetPresetName(), u"High");
    EXPECT_FALSE(mDlg->GetMaxRenderQuality());
    EXPECT_EQ(mDlg->GetExitState(&state), 0u);
}

// The audio tab's view under `node`, or null.
QVTUI::ParamsView* FindAudioView(qelui::ui::UI_Node& node)
{
    // Media kind 0 is audio. A parameter view of another kind is not returned, but its children
    // are still searched.
    if (auto* view = dynamic_cast<QVTUI::ParamsView*>(&node); view != nullptr && view->GetMediaKind() == 0)
        return view;
    for (size_t i = 0; i < node.UI_GetChildCount(); ++i)
        if (auto* found = FindAudioView(*node.UI_GetChild(i)))
            return found;
    return nullptr;
}

// Picks, in the audio tab, the channel layout `name` as a user does: the
// row's pop-up changed and its change reported by the widget.
bool ChooseChannels(QVT::QVTDialog& d, const UTF16String& name)
{
    auto& tabs = *d.GetSettingsView()->GetTabbedSettingsView();
    tabs.SelectTabById(QVTUI::TabbedSettingsView::kAudioTab);
    QVTUI::ParamsView* audio = FindAudioView(tabs);
    if (audio == nullptr)
        return false;
    QVT::ParamRef param;
    // The result comes back through param, which stays null when the tree has no such parameter;
    // the next test checks that before asking for the instance ID.
    QVT::FindParamByIdentifier(audio->GetRoot().Get(), u"KSTVAudioNumChannels", param);
    QVT::PropertyItem* item = nullptr;
    if (!param || audio->FindItem(uint32_t(param->GetInstanceID()), &item) != 0)
        return false;
    // FindItem hands over a reference; the view keeps its own.
    item->Release();
    auto* row = dynamic_cast<QVT::WidgetPropertyItem*>(item);
    void* face = nullptr;
    if (row == nullptr || row->GetWidget()->QueryInterface(QVT::IQVTEnumPropertyWidget::kIID, &face) != 0)
        return false;
    // QueryInterface returned an untyped pointer, so this cast must name the same interface that
    // was asked for. The reference it added is given back at once, and the row's widget is relied
    // on to keep the object alive.
    auto* popup = static_cast<QVT::IQVTEnumPropertyWidget*>(face);
    popup->Release();
    // The items' values are their places; the texts name the layouts.
    uint32_t at = 0;
    // The count is tested before the item is read, so a name that is not listed ends with at equal
    // to the count, which is rejected before any selection is made.
    while (at < popup->GetItemCount() && popup->GetItem(at)->text != name)
        ++at;
    if (at == popup->GetItemCount() || popup->SetSelectedIndex(at) != 0)
        return false;
    row->GetChangeHandler()->OnWidgetChanged(row->GetWidget());
    return true;
}

class SettingsWavSeam : public SettingsSeam {
protected:
    const char* ExporterPath() const override { return QVT_WAVOUT_PATH; }
    uint32_t FileType() const override { return FourCC("WAVE"); }
    uint32_t ClassID() const override { return FourCC("????"); }
};

// Export from the dialog: the engine's encoder hands the clip's audio to
// the WAV exporter loaded from disk; the file it writes has the rate the
// dialog's settings give, the channel count chosen in the audio tab and
// the length of the range, the source's packet and the output's own
// properties in its XMP, and the dialog closes with exit state 3.
TEST_F(SettingsWavSeam, ExportWritesTheWaveFile)
{
    auto model = MakeDialog();
    ASSERT_TRUE(model && model->GetEncoder());
    const auto output = mHome / "out" / "export.wav";
    std::filesystem::create_directories(output.parent_path());
    model->SetOutputFileName(zereviz::utility::UTF8to16(output.string()), false);
    // The mask names every bit except 39 and 10. Bit 3 is among them, so the dialog shows the
    // Export button that the script needs.
    mDlg->SetDialogElementsVisible(~((1ull << 39) | (1ull << 10)), true);
    const std::string source =
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Seam Source"
        "</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF>";
    mDlg->SetSourceXMP(Kvx::BinaryData(reinterpret_cast<const uint8_t*>(source.data()), source.size()));
    uint32_t width = 0, height = 0, lastValue = 0;
    qelmediatypes::FrameRate frameRate;
    qelmediatypes::PixelAspectRatio par;
    int32_t fieldType = 0, sampleType = 0, channelType = 0;
    double sampleRate = 0;
    // The rate is read from the encoder before the run and becomes the expected value for the
    // file. It must be above zero because the length tolerance divides by it.
    ASSERT_GE(model->GetEncoder()->QueryOutputSettings(width, height, frameRate, par, fieldType, sampleRate, sampleType,
                                                       channelType, lastValue),
              0);
    ASSERT_GT(sampleRate, 0.0);

    size_t updates = 0;
    bool chosen = false;
    const int32_t result = [&] {
        UIDriver::QueueModalScript(
            [&](qelui::ui::OS_Dialog& dialog) {
                auto& d = dynamic_cast<QVT::QVTDialog&>(dialog);
                // The layout has to be chosen before Export is clicked for it to reach the file. A
                // failed choice leaves chosen false and is reported after the run.
                chosen = ChooseChannels(d, u"Mono");
                UIDriver::Click(d, "Export");
                if (auto* progress = d.GetSettingsView()->GetProgressDialog())
                    updates = progress->GetUpdateCount();
                UIDriver::Settle();
                // If the export did not close the dialog, closing it here lets RunModal return, so
                // the test fails on its expectations instead of hanging.
                if (!d.IsClosed())
                    UIDriver::CloseDialog(d, 0);
            },
            "QVTSettingsDialog");
        return mDlg->RunModal(nullptr, nullptr, 1);
    }();
    // A plain close also returns 1, as the unscripted run in ChosenAndReadBack shows, so only the
    // exit state of 3 tells a finished export apart.
    EXPECT_EQ(result, 1);
    // Any message box shown during the run is turned into a failure carrying its text, which
    // explains an export that went wrong.
    for (const auto& entry : UIDriver::GetLog())
        if (entry.kind == qelui::testing::LogEntry::Kind::MessageBox)
            ADD_FAILURE() << "message: " << zereviz::utility::UTF16to8(entry.texts.empty() ? u"" : entry.texts[0]);
    EXPECT_TRUE(chosen);
    uint32_t state = 0;
    EXPECT_EQ(mDlg->GetExitState(&state), 3u);
    EXPECT_GT(updates, 0u);
    ASSERT_TRUE(std::filesystem::exists(output));

    uint32_t option = 0;
    TickTime in, out;
    ASSERT_EQ(mDlg->GetExportRange(0, &option, &in, &out), 0);
    const double seconds = (out - in).GetSeconds();
    ASSERT_GT(seconds, 0.0);
    const std::string scratch = (mHome / "tool.txt").string();
    std::string rate, channels, duration, probe;
    ASSERT_EQ(qvttest::RunProgram({"sox", "--i", "-r", output.string()}, scratch, rate), 0) << "sox";
    ASSERT_EQ(qvttest::RunProgram({"sox", "--i", "-c", output.string()}, scratch, channels), 0);
    ASSERT_EQ(qvttest::RunProgram({"sox", "--i", "-D", output.string()}, scratch, duration), 0);
    EXPECT_EQ(std::stod(rate), sampleRate);
    EXPECT_EQ(std::stoi(channels), 1);
    // The file holds a whole number of samples, so its length may differ from the range by up to
    // one. At 48000 Hz that is about 20.8 microseconds, plus one more for the rounding of the
    // printed figure.
    EXPECT_NEAR(std::stod(duration), seconds, 1.0 / sampleRate + 1e-6);
    ASSERT_EQ(qvttest::RunProgram({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                   "stream=sample_rate,channels", "-of", "default=noprint_wrappers=1", output.string()},
                                  scratch, probe),
              0);
    // The cast to int matters because to_string on a double would give 48000.000000, which the
    // probe does not print.
    EXPECT_NE(probe.find("sample_rate=" + std::to_string(int(sampleRate))), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=" + std::to_string(std::stoi(channels))), std::string::npos) << probe;

    // The source's packet merged in, and the output's own properties.
    std::string tags;
    ASSERT_EQ(qvttest::RunProgram({"exiftool", "-s", "-XMP:Title", "-XMP:Format", "-XMP:AudioChannelType",
                                   "-XMP:AudioSampleRate", output.string()},
                                  scratch, tags),
              0);
    // The tool pads tag names to a fixed column, so the spaces in these search strings are part of
    // the match.
    EXPECT_NE(tags.find("Title                           : Seam Source"), std::string::npos) << tags;
    EXPECT_NE(tags.find("Format                          : Windows Waveform"), std::string::npos) << tags;
    EXPECT_NE(tags.find("AudioChannelType                : Mono"), std::string::npos) << tags;
    EXPECT_NE(tags.find("AudioSampleRate                 : " + std::to_string(int(sampleRate))), std::string::npos)
        << tags;
}

} // namespace
} // namespace tdtest
