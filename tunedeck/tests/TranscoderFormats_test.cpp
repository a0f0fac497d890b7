// The formats the model offers, the exporter selection with its encoder,
// new sources and match-sequence settings.
#include "appground/Preferences.h"
#include "support/ModelDoubles.h"

namespace tdtest {
namespace {

using QVT::Transcoder;

class TranscoderFormats : public ModelTest {};

// The offered formats and the one InitializeFormats makes current.
TEST_F(TranscoderFormats, InitializeFormatsChoosesTheFormat)
{
    auto avi = QDR::MakeObject<TestModule>("AVIV", "????", u"AVI");
    struct Row {
        const char* what;
        std::function<bool(Zq::IExporterModule&, bool&)> list;
        bool withAVI;
        bool storedMOV;
        size_t offered;
        UTF16String expected; // empty: no format
    };
    const Row rows[] = {
        {"every module refused", [](Zq::IExporterModule&, bool&) { return false; }, true, false, 0, u""},
        {"two select flags, the later wins",
         [](Zq::IExporterModule&, bool& select) {
             select = true;
             return true;
         },
         false, false, 2, u"MOV"},
        {"a refused module is removed, the next examined",
         [](Zq::IExporterModule& m, bool& select) {
             select = m.GetName() == u"MOV";
             return m.GetName() != u"MP4";
         },
         false, false, 1, u"MOV"},
        {"the stored format", nullptr, false, true, 2, u"MOV"},
        {"AVIV/???? wherever it stands", nullptr, true, false, 3, u"AVI"},
        {"else the first", nullptr, false, false, 2, u"MP4"},
    };
    for (const Row& row : rows) {
        mFactory->modules = {Zq::IExporterModuleRef(mMP4.Get()), Zq::IExporterModuleRef(mMOV.Get())};
        if (row.withAVI)
            mFactory->modules.push_back(Zq::IExporterModuleRef(avi.Get()));
        if (row.storedMOV) {
            QVT::foundation::CPreferences::GetInstance().SetULongValue("sEncoderFileType", FourCC("MooV"));
            QVT::foundation::CPreferences::GetInstance().SetULongValue("sEncoderClassID", FourCC("QVT "));
        }
        auto model = Make();
        mCallbacks->listFormat = row.list;
        model->InitializeFormats({});
        EXPECT_EQ(model->GetExporterModules().size(), row.offered) << row.what;
        if (row.expected.empty())
            EXPECT_FALSE(model->GetExporterModule()) << row.what;
        else
            EXPECT_EQ(model->GetExporterModule() ? model->GetExporterModule()->GetName() : u"none", row.expected)
                << row.what;
        // The model stores its format when it goes; each row starts clean.
        model.reset();
        mModel.reset();
        QVT::foundation::CPreferences::GetInstance().ClearPreferences();
    }
}

// A module handed in stays unless a callback selects another.
TEST_F(TranscoderFormats, HandedInModuleStays)
{
    auto model = Make();
    model->InitializeFormats(Zq::IExporterModuleRef(mMOV.Get()));
    EXPECT_EQ(model->GetExporterModule()->GetName(), u"MOV");
}

// A factory that answers no encoder, or raises, leaves the earlier encoder,
// format and presets as they were.
TEST_F(TranscoderFormats, FailedEncoderKeepsTheEarlierState)
{
    WriteSystemPreset(u"Web", *mMP4, 1);
    auto model = Make();
    model->InitializeFormats(Zq::IExporterModuleRef(mMP4.Get()));
    AddSource();
    const auto encoder = model->GetEncoder();
    const auto preset = model->GetCurrentPreset();
    ASSERT_EQ(preset.GetName(), u"Web");
    for (auto answer : {DoubleEncoderFactory::Answer::Empty, DoubleEncoderFactory::Answer::Throw}) {
        mFactory->answer = answer;
        mRecorder.Take();
        Zq::IExporterModuleRef mov(mMOV.Get());
        EXPECT_EQ(uint32_t(model->SelectExporter(mov)), 0xA01500C9u);
        EXPECT_TRUE(model->GetEncoder() == encoder);
        EXPECT_EQ(model->GetExporterModule()->GetName(), u"MP4");
        EXPECT_EQ(model->GetCurrentPreset().GetName(), u"Web");
        EXPECT_EQ(model->GetSystemPresets().size(), 1u);
        EXPECT_TRUE(mRecorder.Take().empty());
    }
}

// A module the factory does not know selects the current format again.
TEST_F(TranscoderFormats, UnknownModuleSelectsTheCurrentFormatAgain)
{
    auto model = Make();
    model->InitializeFormats(Zq::IExporterModuleRef(mMOV.Get()));
    AddSource();
    const auto before = model->GetEncoder();
    Calls().Take();
    Zq::IExporterModuleRef stranger(QDR::MakeObject<TestModule>("XXXX", "YYYY", u"Stranger").Get());
    EXPECT_EQ(model->SelectExporter(stranger), 0);
    EXPECT_EQ(stranger->GetName(), u"MOV");
    EXPECT_FALSE(model->GetEncoder() == before);
    EXPECT_EQ(Calls().Count("CreateEncoder(MOV,0)"), 1u);
    EXPECT_EQ(model->GetExporterModule()->GetName(), u"MOV");
}

// Selecting an exporter hands the encoder the extra-settings address and
// binds the targets to it.
TEST_F(TranscoderFormats, SelectExporterPreparesTheEncoder)
{
    auto model = Make();
    model->InitializeFormats({});
    AddSource();
    const auto calls = Calls().Take();
    EXPECT_EQ(calls.front(), "CreateEncoder(MP4,0)");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetExtraSettings(address)"), calls.end());
    EXPECT_EQ(model->GetTargets()->GetTargetCount(), 1);
    EXPECT_EQ(model->GetTargets()->GetMaximumCount(), 10);
    EXPECT_EQ(model->PushExtraSettingsToEncoder(), 0);
    EXPECT_EQ(Calls().Take(), std::vector<std::string>{"SetExtraSettings(address)"});
}

// The second source only appends; changing to the current or a missing
// source makes no encoder; another source gets a new one.
TEST_F(TranscoderFormats, SourcesAndTheirEncoders)
{
    auto model = Make();
    model->InitializeFormats({});
    AddSource(3);
    EXPECT_EQ(Calls().Count("CreateEncoder"), 1u);
    Calls().Take();
    AddSource(5);
    EXPECT_EQ(model->GetMediaEntries().size(), 2u);
    EXPECT_EQ(model->GetCurrentMediaIndex(), 0);
    model->SetCurrentMedia(0);
    model->SetCurrentMedia(2);
    EXPECT_EQ(Calls().Count("CreateEncoder"), 0u);
    model->SetCurrentMedia(1);
    EXPECT_EQ(Calls().Count("CreateEncoder"), 1u);
    EXPECT_EQ(model->GetCurrentMediaIndex(), 1);
    EXPECT_EQ(model->GetCurrentMedia().mSource->GetEndTime(), Seconds(5));
    EXPECT_THROW(model->AddMedia({}, {}, 0), QDR::NullInterfaceException);
}

// Before any source, the current entry is a default one.
TEST_F(TranscoderFormats, NoCurrentMediaGivesADefaultEntry)
{
    auto model = Make();
    EXPECT_FALSE(model->GetCurrentMedia().mSource);
    EXPECT_EQ(model->GetCurrentMedia().mRangeOption, 3u);
}

// Match-sequence settings: refused without an initial preset; on selects the
// initial preset's format and preset; off returns to the base preset, or
// keeps the preset current before when the base one cannot be selected.
TEST_F(TranscoderFormats, MatchSequenceSettings)
{
    WriteSystemPreset(u"Web", *mMP4, 1);
    WriteSystemPreset(u"Other", *mMP4, 2);
    auto model = Make();
    mCallbacks->listPreset = [](uint32_t, bool, const UTF16String&) { return true; };
    model->InitializeFormats(Zq::IExporterModuleRef(mMP4.Get()));
    AddSource();
    ASSERT_TRUE(model->SelectPreset(0, MakePreset(u"Web", *mMP4)) == 0);
    ASSERT_EQ(model->GetCurrentPreset().GetName(), u"Web");

    EXPECT_EQ(uint32_t(model->SetMatchSequenceSettings(true)), 0xA01501C4u);
    EXPECT_FALSE(model->GetMatchSequenceSettings());

    auto sequencePreset = MakePreset(u"Sequence", *mMOV, 9);
    model->SetInitialPreset(sequencePreset);
    EXPECT_EQ(model->GetInitialPreset().mKind, 1u);
    EXPECT_EQ(model->GetInitialPreset().mIndex, 0);
    EXPECT_EQ(model->SetMatchSequenceSettings(true), 0);
    EXPECT_TRUE(model->GetMatchSequenceSettings());
    EXPECT_EQ(model->GetExporterModule()->GetName(), u"MOV");
    EXPECT_EQ(model->GetCurrentPreset().mKind, 3u);
    EXPECT_EQ(model->GetCurrentPreset().mPreset->GetPresetID(), sequencePreset->GetPresetID());
    EXPECT_EQ(model->GetBasePresetName(), u"Web");

    EXPECT_EQ(model->SetMatchSequenceSettings(false), 0);
    EXPECT_FALSE(model->GetMatchSequenceSettings());
    EXPECT_EQ(model->GetExporterModule()->GetName(), u"MP4");
    EXPECT_EQ(model->GetCurrentPreset().GetName(), u"Web");

    // The base can no longer be listed: the preset chosen for the format stays.
    model->SetMatchSequenceSettings(true);
    mCallbacks->listPreset = [](uint32_t, bool, const UTF16String& name) { return name != u"Web"; };
    EXPECT_EQ(model->SetMatchSequenceSettings(false), 0);
    EXPECT_EQ(model->GetExporterModule()->GetName(), u"MP4");
    EXPECT_EQ(model->GetCurrentPreset().GetName(), u"Other");
}

} // namespace
} // namespace tdtest
