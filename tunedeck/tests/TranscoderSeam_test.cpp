// The model over the engine's own encoder: the fake exporter plug-in loaded
// through WriterHost, a test-importer clip as the source, system presets
// made from that exporter's settings, and a user preset saved, read back
// and restored by the next dialog.
#include <fstream>

#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"
#include "plugloader/Plugin.h"
#include "support/EngineSeam.h"
#include "support/ModelDoubles.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "transcodecore/MediaHelpers.h"
#include "transcodecore/RecommendedPreset.h"
#include "writerhost/ExporterModule.h"

namespace tdtest {
namespace {

using TranscodeCore::FileBasedPresetHandler;

// Answers -1 when the container has no such parameter, so a missing one shows as a mismatch in the
// caller's check; the rates compared here are 128, 192 and 320.
int32_t IntValue(const ContainerRef& container, const UTF16String& identifier)
{
    ParamRef param;
    container->FindParam(param, identifier, true);
    if (!param)
        return -1;
    Kvx::ParamValue<int32_t> holder(0);
    param->GetValue(&holder);
    return holder.GetValue();
}

// Returns void because ASSERT_TRUE needs it. A missing parameter fails the test but leaves only
// this function, so the caller's next statements still run.
void SetIntValue(const ContainerRef& container, const UTF16String& identifier, int32_t value)
{
    ParamRef param;
    container->FindParam(param, identifier, true);
    ASSERT_TRUE(param);
    Kvx::ParamValue<int32_t> holder(value);
    Edit(param)->SetValue(&holder);
}

class TranscoderSeam : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // Presets apply only where the exporter's post-processing succeeds.
        ::setenv("FAKEEXPORTER_POSTPROCESS", "0", 1);
        mRegistration.reset();
        QDR::InterfaceRef<Zq::IPlugin> plugin;
        tunedecktest::StartEngineSeam(QVT_TESTIMPORTER_PATH, QVT_FAKE_EXPORTER_PATH, plugin, mModuleFactory);
        // A failed ASSERT inside StartEngineSeam returns only from that function, so SetUp has to
        // look for it here before it goes on to the encoder factory.
        if (HasFatalFailure())
            return;
        auto factory =
            QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
        ASSERT_TRUE(factory);
        mModule = factory->FindExporterModule(FourCC("MP3 "), FourCC("FAKE"));
        ASSERT_TRUE(mModule);
        mSequence = MakeSource();
        ASSERT_TRUE(mSequence);
    }
    // Runs even after a SetUp that stopped early, hence the null check on the model. The listener
    // goes first because the station's ID comes from the model. The model, the sequence and the
    // module then give up their references before the exporter list is cleared, the module factory
    // dropped and the ingest host shut down.
    void TearDown() override
    {
        if (mModel)
            QDR::StationUtils::RemoveListener(mModel->GetStationID(), &mRecorder);
        mModel.reset();
        mSequence = nullptr;
        mModule = nullptr;
        Zq::ClearExporterModuleList();
        mModuleFactory = nullptr;
        IngestHost::Shutdown();
        ::unsetenv("FAKEEXPORTER_POSTPROCESS");
        ModelTest::TearDown();
    }
    BE::ISequenceRef MakeSource() { return tunedecktest::TestClipSequence(mHome); }
    // System presets made from the exporter's own settings, with two bit rates.
    void WriteSystemPresets()
    {
        auto factory =
            QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
        uint32_t flags = 0;
        auto encoder = factory->CreateEncoder(mSequence, {}, mModule, u"", flags);
        ASSERT_TRUE(encoder);
        // One encoder makes both presets: each pass changes its BitRate first and then turns the
        // settings into a preset, giving Low.epr with 128 and High.epr with 192.
        for (const auto& [name, rate] : {std::pair<const char*, int32_t>{"Low", 128}, {"High", 192}}) {
            SetIntValue(encoder->GetExportParams(), u"BitRate", rate);
            TranscodeCore::IPresetRef preset;
            ASSERT_GE(encoder->CreatePresetFromSettings(preset), 0);
            preset->SetPresetName(zereviz::utility::UTF8to16(name));
            const auto file = mSystemFolder / (std::string(name) + ".epr");
            ASSERT_GE(FileBasedPresetHandler::WritePresetToFile(preset, zereviz::utility::UTF8to16(file.string())), 0);
        }
    }

    QDR::InterfaceRef<Zq::IPluginModuleFactory> mModuleFactory;
    Zq::IExporterModuleRef mModule;
    BE::ISequenceRef mSequence;
};

// Format, recommended preset, custom settings, a saved user preset read back
// with the changed value, and the next dialog restoring format and preset.
TEST_F(TranscoderSeam, SettingsThroughTheEnginesEncoder)
{
    // The preset files are in the system folder before the model is made, so it can find them
    // whenever it looks.
    WriteSystemPresets();
    Make();
    mModel->InitializeFormats(mModule);
    ASSERT_EQ(mModel->AddMedia({}, mSequence, 0), 0);
    EXPECT_EQ(mRecorder.messages.back(), "FormatChanged");
    ASSERT_TRUE(mModel->GetEncoder());
    EXPECT_EQ(mModel->GetExporterModule()->GetFileType(), FourCC("MP3 "));

    // The system preset the engine recommends for the source.
    const auto system = mModel->GetSystemPresets();
    ASSERT_EQ(system.size(), 2u);
    // Stays at 0, the first system preset, where the module does not allow smart selection.
    // Otherwise the engine answers an index into presets, which is filled in the order of system,
    // so the index fits both lists.
    size_t expected = 0;
    if (TranscodeCore::AllowSmartSelection(mModule)) {
        std::vector<TranscodeCore::IPresetRef> presets;
        presets.reserve(system.size());
        for (const auto& entry : system)
            presets.push_back(entry.mPreset);
        expected = TranscodeCore::GetRecommendedPreset(mSequence, presets, mModule);
    }
    EXPECT_EQ(mModel->GetCurrentPreset(), system[expected]);
    const int32_t appliedRate = IntValue(mModel->GetEncoder()->GetExportParams(), u"BitRate");
    EXPECT_EQ(appliedRate, system[expected].GetName() == u"Low" ? 128 : 192);

    // A view's edit: the parameter, the encoder told, SettingsChanged.
    SetIntValue(mModel->GetEncoder()->GetExportParams(), u"BitRate", 320);
    bool changed = false, rebuild = false;
    mModel->GetEncoder()->ExportParamChanged(u"", u"BitRate", changed, rebuild);
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::SettingsChanged());
    // Neither system preset has a rate of 320, so the model now answers a preset of kind 2 that
    // carries the edited value; after the save below the kind is 1.
    EXPECT_EQ(mModel->GetCurrentPreset().mKind, 2u);
    EXPECT_EQ(IntValue(mModel->GetCurrentPreset().mPreset->GetExportParamContainer(), u"BitRate"), 320);

    SaveScript script;
    script.names = {UTF16String(u"Seam")};
    EXPECT_EQ(mModel->SaveCurrentAsNewPreset(Scripted(script)), 0);
    // The name offered builds on the system preset the edit started from, such as "Copy of Low",
    // and is asked for once; the script answers with "Seam".
    EXPECT_EQ(script.asked, std::vector<UTF16String>{u"Copy of " + system[expected].GetName()});
    ASSERT_EQ(UserPresetFiles(), std::vector<std::string>{"Seam.epr"});
    // Read straight from the file and not through the model, which shows that 320 really is on
    // disk.
    auto read =
        FileBasedPresetHandler::ReadPresetFromFile(zereviz::utility::UTF8to16((mUserFolder / "Seam.epr").string()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetPresetName(), u"Seam");
    EXPECT_EQ(IntValue(read->GetExportParamContainer(), u"BitRate"), 320);
    EXPECT_EQ(mModel->GetCurrentPreset().mKind, 1u);

    // The next dialog: the same format, the user preset from the preferences.
    QDR::StationUtils::RemoveListener(mModel->GetStationID(), &mRecorder);
    mModel.reset();
    Make();
    // No module is passed this time, so the model has to settle on the MP3 format without the
    // caller's help.
    mModel->InitializeFormats({});
    EXPECT_EQ(mModel->GetExporterModule()->GetFileType(), FourCC("MP3 "));
    ASSERT_EQ(mModel->AddMedia({}, MakeSource(), 0), 0);
    EXPECT_EQ(mModel->GetCurrentPreset().mKind, 1u);
    EXPECT_EQ(mModel->GetCurrentPreset().GetName(), u"Seam");
    // The encoder has to carry the value too, not just the preset's name: 320 cannot come from Low
    // or High.
    EXPECT_EQ(IntValue(mModel->GetEncoder()->GetExportParams(), u"BitRate"), 320);
}

} // namespace
} // namespace tdtest
