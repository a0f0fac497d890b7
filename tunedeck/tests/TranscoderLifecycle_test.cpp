// The settings model's construction and destruction: the state a fresh model
// reports, the refusal without an encoder factory, and the keys it leaves in
// the preferences file for the next dialog.
#include <cstdlib>
#include <fstream>

#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "appground/Preferences.h"
#include "support/ModelDoubles.h"
#include "transcodecore/EngineConstants.h"

namespace tdtest {
namespace {

using QVT::Preset;
using QVT::Transcoder;

class TranscoderLifecycle : public ModelTest {
protected:
    // Saves the preferences file and reads it back through a new object.
    QVT::foundation::CPreferences& Reloaded()
    {
        QVT::foundation::CPreferences::DestroyInstance();
        EXPECT_EQ(std::system((std::string(QVT_XMLLINT) + " --noout '" + PrefsFile().string() + "'").c_str()), 0);
        return QVT::foundation::CPreferences::GetInstance();
    }
};

// A fresh model: every element enabled, every one but bit 39 visible, exit
// state 1, the width/height link true without a preference, no events.
TEST_F(TranscoderLifecycle, FreshModelState)
{
    auto model = Make();
    EXPECT_EQ(model->GetEnabledElements(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(model->GetVisibleElements(), 0xFFFFFF7FFFFFFFFFull);
    EXPECT_EQ(model->GetExitState(), 1u);
    EXPECT_TRUE(model->GetWidthHeightConstraint());
    EXPECT_EQ(model->GetCurrentPreset(), Preset::NoneEntry());
    EXPECT_EQ(model->GetCurrentPreset().mKind, 3u);
    EXPECT_EQ(model->GetCurrentMediaIndex(), -1);
    EXPECT_EQ(model->GetLinkedFrameWidth(), 720u);
    EXPECT_EQ(model->GetLinkedFrameHeight(), 480u);
    EXPECT_FALSE(model->GetOutputNameChosen());
    EXPECT_TRUE(model->GetFrameSizeSync());
    EXPECT_EQ(model->GetPreviewMediaIndex(), 0u);
    ASSERT_TRUE(model->GetUndoer());
    EXPECT_EQ(model->GetUndoer()->GetCapacity(), 1000);
    EXPECT_EQ(model->GetUndoer()->size(), 0u);
    ASSERT_TRUE(model->GetTargets());
    EXPECT_EQ(model->GetTargets()->GetMaximumCount(), 10);
    EXPECT_EQ(model->GetExporterModules().size(), 2u);
    EXPECT_EQ(model->GetLastEvent().kind, 0u);
    EXPECT_TRUE(QDR::StationRegistry::IsRegistered(model->GetStationID()));
    // What needs an encoder refuses before the first source.
    EXPECT_THROW(model->GetExportParams(), QDR::NullInterfaceException);
    EXPECT_THROW(model->ValidateForOK(0), QDR::NullInterfaceException);
    EXPECT_THROW(model->SetDoEmulation(true), QDR::NullInterfaceException);
    EXPECT_EQ(model->PushExtraSettingsToEncoder(), 0);
}

// The link starts from the stored preference.
TEST_F(TranscoderLifecycle, LinkFromThePreference)
{
    QVT::foundation::CPreferences::GetInstance().SetBoolValue("WidthHeightConstraint", false);
    EXPECT_FALSE(Make()->GetWidthHeightConstraint());
}

// Without an encoder factory construction fails before joining a station
// and leaves the owning pointers empty.
TEST_F(TranscoderLifecycle, NoFactoryRefusesConstruction)
{
    mRegistration.reset();
    std::unique_ptr<TranscodeCore::AbstractHostConfig> config = std::make_unique<TestHostConfig>(u"", u"");
    std::unique_ptr<QVT::AbstractTuneDeckCallbacks> callbacks = std::make_unique<TestCallbacks>();
    EXPECT_THROW(Transcoder::Create(0, config, callbacks), QDR::NullInterfaceException);
    EXPECT_FALSE(config);
    EXPECT_FALSE(callbacks);
}

// A model that never had a format writes only the kind of the none entry.
TEST_F(TranscoderLifecycle, DestroyWithoutFormatWritesOnlyTheKind)
{
    Make();
    mModel.reset();
    auto& prefs = Reloaded();
    uint32_t kind = 0, value = 0;
    UTF16String name;
    EXPECT_TRUE(prefs.GetULongValue("sLastSelectedPresetType", kind));
    EXPECT_EQ(kind, 3u);
    EXPECT_FALSE(prefs.GetULongValue("sEncoderFileType", value));
    EXPECT_FALSE(prefs.GetULongValue("sEncoderClassID", value));
    EXPECT_FALSE(prefs.GetStringValue("sLastSelectedPresetName", name));
}

// With a format but no engine preset: the two exporter keys and the kind.
TEST_F(TranscoderLifecycle, DestroyWithFormatWritesTheExporterKeys)
{
    auto model = Make();
    model->InitializeFormats(Zq::IExporterModuleRef(mMOV.Get()));
    model.reset();
    mModel.reset();
    auto& prefs = Reloaded();
    uint32_t fileType = 0, classID = 0, kind = 0;
    UTF16String name;
    EXPECT_TRUE(prefs.GetULongValue("sEncoderFileType", fileType));
    EXPECT_TRUE(prefs.GetULongValue("sEncoderClassID", classID));
    EXPECT_TRUE(prefs.GetULongValue("sLastSelectedPresetType", kind));
    EXPECT_EQ(fileType, FourCC("MooV"));
    EXPECT_EQ(classID, FourCC("QVT "));
    EXPECT_EQ(kind, 3u);
    EXPECT_FALSE(prefs.GetStringValue("sLastSelectedPresetName", name));
}

// With a preset also its name.
TEST_F(TranscoderLifecycle, DestroyWithPresetWritesItsName)
{
    WriteSystemPreset(u"Web", *mMP4, 1);
    auto model = Make();
    model->InitializeFormats(Zq::IExporterModuleRef(mMP4.Get()));
    AddSource();
    ASSERT_EQ(model->GetCurrentPreset().GetName(), u"Web");
    model.reset();
    mModel.reset();
    auto& prefs = Reloaded();
    uint32_t kind = 9;
    UTF16String name;
    EXPECT_TRUE(prefs.GetULongValue("sLastSelectedPresetType", kind));
    EXPECT_EQ(kind, 0u);
    EXPECT_TRUE(prefs.GetStringValue("sLastSelectedPresetName", name));
    EXPECT_EQ(name, u"Web");
}

// The station goes with the model, and so do the process-wide entries'
// references.
TEST_F(TranscoderLifecycle, DestructionReleasesStationAndConstants)
{
    auto model = Make();
    const QDR::StationID station = model->GetStationID();
    Preset::CustomConstant().mPreset = MakePreset(u"X", *mMP4);
    model.reset();
    mModel.reset();
    EXPECT_FALSE(QDR::StationRegistry::IsRegistered(station));
    EXPECT_FALSE(Preset::CustomConstant().mPreset);
    EXPECT_FALSE(Preset::NoneEntry().mPreset);
}

// The dialog's enabled mask: exactly the given bits, no message.
TEST_F(TranscoderLifecycle, DialogElementsEnabledClearsExactlyTheMask)
{
    auto model = Make();
    model->SetDialogElementsEnabled(0x20000 | 0x1, false);
    EXPECT_EQ(model->GetEnabledElements(), ~uint64_t(0x20001));
    model->SetDialogElementsEnabled(0x1, true);
    EXPECT_EQ(model->GetEnabledElements(), ~uint64_t(0x20000));
    EXPECT_TRUE(mRecorder.Take().empty());
}

// The plain values the host passes through the dialog.
TEST_F(TranscoderLifecycle, PlainValues)
{
    auto model = Make();
    uint32_t value = 0;
    EXPECT_EQ(model->SetUserValue(42), 0);
    EXPECT_EQ(model->GetUserValue(&value), 0);
    EXPECT_EQ(value, 42u);
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(model->SetSourceXMP(bytes), 0);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(model->GetSourceXMP(), (std::vector<uint8_t>{1, 2, 3}));
    model->SetDialogMode(0x21);
    EXPECT_EQ(model->GetDialogMode(), 0x21u);
    model->SetSourceType(3);
    EXPECT_EQ(model->GetSourceType(), 3u);
    model->SetOutputNameChosen(true);
    EXPECT_TRUE(model->GetOutputNameChosen());
    model->SetPreviewMediaIndex(7);
    EXPECT_EQ(model->GetPreviewMediaIndex(), 7u);
    EXPECT_TRUE(model->IsOptionAvailable());
    model->SetOptionAvailable(false);
    EXPECT_TRUE(model->IsOptionAvailable());
    EXPECT_EQ(QVT::IntToUTF16String(-12), u"-12");
}

} // namespace
} // namespace tdtest
