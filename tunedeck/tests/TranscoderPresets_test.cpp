// Presets in the model over the real preset managers: the entry's equality,
// lists, selecting and applying, the custom entry, saving, importing,
// deleting, exporting and the OK check.
#include <fstream>

#include "KLX/KLX.h"
#include "appground/Preferences.h"
#include "qelcore/Error.h"
#include "qelcore/SafeSave.h"
#include "support/ModelDoubles.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "tunedeck/Exceptions.h"

namespace tdtest {
namespace {

using QVT::Preset;
using TranscodeCore::FileBasedPresetHandler;

class TranscoderPresets : public ModelTest {
protected:
    // A model on MP4 with the given system presets and one source.
    void Start(std::initializer_list<const char16_t*> systemPresets, uint32_t mode = 0)
    {
        int32_t value = 1;
        for (const char16_t* name : systemPresets)
            WriteSystemPreset(name, *mMP4, value++);
        Make(mode);
        mModel->InitializeFormats(Zq::IExporterModuleRef(mMP4.Get()));
        AddSource();
        mRecorder.Take();
        Calls().Take();
    }
    // A user preset file written before the model lists it.
    void WriteUserPreset(const UTF16String& name, int32_t value)
    {
        FileBasedPresetHandler handler(zereviz::utility::UTF8to16(mUserFolder.string()));
        ASSERT_GE(handler.SaveAsUserPreset(MakePreset(name, *mMP4, value), name, u"", false), 0);
    }
    std::string SchemaErrors(const std::filesystem::path& file)
    {
        const std::string log = (mHome / "lint.txt").string();
        const std::string cmd = std::string(QVT_XMLLINT) + " --noout --relaxng '" + QVT_BACKEND_SCHEMA + "' '" +
                                file.string() + "' > '" + log + "' 2>&1";
        if (std::system(cmd.c_str()) == 0)
            return {};
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<UTF16String> Names(const std::vector<Preset>& list)
    {
        std::vector<UTF16String> names;
        names.reserve(list.size());
        for (const auto& entry : list)
            names.push_back(entry.GetName());
        return names;
    }
    SaveScript mScript;
};

// The entry's equality: custom entries are one; empty references equal;
// one empty differs; otherwise the presets' IDs.
TEST_F(TranscoderPresets, EntryEquality)
{
    auto a = MakePreset(u"A", *mMP4);
    auto b = MakePreset(u"B", *mMP4);
    struct Row {
        Preset left, right;
        bool equal;
        const char* what;
    };
    const Row rows[] = {
        {Preset(-1, 2, a), Preset(-1, 2, b), true, "two custom entries"},
        {Preset(-1, 2, a), Preset(-1, 2, {}), true, "custom with and without a preset"},
        {Preset::NoneEntry(), Preset(4, 1, {}), true, "empty references, any kind"},
        {Preset::NoneEntry(), Preset(-1, 3, a), false, "one empty"},
        {Preset(0, 0, a), Preset(7, 1, a), true, "one preset in two lists"},
        {Preset(0, 0, a), Preset(0, 0, a->Clone()), false, "a clone is another preset"},
        {Preset(0, 0, a), Preset(0, 0, b), false, "different IDs"},
        {Preset(-1, 2, a), Preset(0, 0, a), true, "custom and system of one preset"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.left == row.right, row.equal) << row.what;
        EXPECT_EQ(row.left != row.right, !row.equal) << row.what;
    }
    const Preset named(3, 1, a, u"Shown");
    EXPECT_EQ(named.GetName(), u"Shown");
    EXPECT_EQ(Preset(3, 1, a).GetName(), u"A");
    Preset copy;
    copy = named;
    copy = copy;
    EXPECT_EQ(copy.GetName(), u"Shown");
    EXPECT_EQ(copy.mIndex, 3);
    EXPECT_EQ(Preset().mKind, 3u);
}

// The lists keep the manager's positions, with gaps where the host refused.
TEST_F(TranscoderPresets, ListsKeepTheirPositions)
{
    WriteSystemPreset(u"A", *mMP4, 1);
    WriteSystemPreset(u"B", *mMP4, 2);
    WriteSystemPreset(u"C", *mMP4, 3);
    Make();
    mCallbacks->listPreset = [](uint32_t, bool system, const UTF16String& name) { return !(system && name == u"B"); };
    mModel->InitializeFormats(Zq::IExporterModuleRef(mMP4.Get()));
    AddSource();
    auto system = mModel->GetSystemPresets();
    ASSERT_EQ(system.size(), 2u);
    EXPECT_EQ(system[0].mIndex, 0);
    EXPECT_EQ(system[1].mIndex, 2);
    EXPECT_EQ(system[1].mKind, 0u);
    EXPECT_TRUE(mModel->PresetNameExists(u"C", true));
    EXPECT_FALSE(mModel->PresetNameExists(u"c", true));
    EXPECT_FALSE(mModel->PresetNameExists(u"C", false));
    EXPECT_FALSE(mModel->PresetNameExists(u"B", true));
    EXPECT_THROW(mModel->PresetNameExists(nullptr, true), zereviz::config::Exception);
}

// Selecting and applying.
TEST_F(TranscoderPresets, SelectAndApply)
{
    Start({u"Web", u"Phone"});
    WriteSystemPreset(u"Web", *mMP4, 9); // same file, rewritten
    // By name: the first of that name.
    EXPECT_EQ(mModel->SelectPreset(0, MakePreset(u"Phone", *mMP4)), 0);
    EXPECT_EQ(mModel->GetCurrentPreset().GetName(), u"Phone");
    // A name no entry has: nothing changes.
    Calls().Take();
    mRecorder.Take();
    EXPECT_EQ(mModel->SelectPreset(0, MakePreset(u"Nothing", *mMP4)), 0);
    EXPECT_EQ(mModel->SelectPreset(1, MakePreset(u"Phone", *mMP4)), 0);
    EXPECT_EQ(mModel->SelectPreset(3, {}), 0);
    EXPECT_EQ(mModel->SelectPreset(7, MakePreset(u"Phone", *mMP4)), 0);
    EXPECT_EQ(mModel->GetCurrentPreset().GetName(), u"Phone");
    EXPECT_EQ(Calls().Count("ApplyPreset"), 0u);
    EXPECT_TRUE(mRecorder.Take().empty());
    // The current entry without force: nothing; with force: applied again.
    EXPECT_EQ(mModel->ApplyPreset(mModel->GetCurrentPreset(), true, false), 0);
    EXPECT_TRUE(mRecorder.Take().empty());
    EXPECT_EQ(mModel->ApplyPreset(mModel->GetCurrentPreset(), true, true), 0);
    EXPECT_EQ(Calls().Count("ApplyPreset(Phone)"), 1u);
    EXPECT_EQ(Calls().Count("OnCreateNewWriter"), 1u);
    const auto messages = mRecorder.Take();
    EXPECT_EQ(messages.front(), "DiskSpaceRequirementChanged");
    EXPECT_EQ(messages.back(), "UpdateAllSettings");
    // A preset handed in directly.
    auto handed = MakePreset(u"Handed", *mMP4, 4);
    EXPECT_EQ(mModel->SelectPreset(3, handed), 0);
    EXPECT_EQ(mModel->GetCurrentPreset().mKind, 3u);
    EXPECT_EQ(mModel->GetCurrentPreset().mPreset->GetPresetID(), handed->GetPresetID());
    // Two entries of one name: the first.
    WriteSystemPreset(u"Twin", *mMP4, 5);
    auto twin = MakePreset(u"Twin", *mMP4, 6);
    ASSERT_GE(FileBasedPresetHandler::WritePresetToFile(
                  twin, zereviz::utility::UTF8to16((mSystemFolder / "Twin2.epr").string())),
              0);
    Zq::IExporterModuleRef mp4(mMP4.Get());
    mModel->SelectExporter(mp4);
    EXPECT_EQ(mModel->SelectPreset(0, twin), 0);
    const auto system = mModel->GetSystemPresets();
    for (const auto& entry : system)
        if (entry.GetName() == u"Twin") {
            EXPECT_EQ(mModel->GetCurrentPreset().mIndex, entry.mIndex);
            break;
        }
}

// Leaving the custom entry for a system entry stores it as the placeholder;
// the next refresh brings it back as the custom entry.
TEST_F(TranscoderPresets, CustomSettingsComeBackAsPlaceholder)
{
    Start({u"Web"});
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::SettingsChanged());
    const auto custom = mModel->GetCurrentPreset();
    ASSERT_EQ(custom.mKind, 2u);
    EXPECT_EQ(mModel->SelectPreset(0, MakePreset(u"Web", *mMP4)), 0);
    EXPECT_EQ(mModel->GetCurrentPreset().mKind, 0u);
    mModel->RefreshPresetLists(true);
    EXPECT_EQ(mRecorder.Take().back(), "PresetListChanged");
    const auto back = mModel->GetCustomPreset();
    EXPECT_EQ(back.mKind, 2u);
    ASSERT_TRUE(back.mPreset);
    EXPECT_EQ(back.mPreset->GetPresetID(), custom.mPreset->GetPresetID());
    EXPECT_EQ(mModel->FindPreset(2, u"").mPreset->GetPresetID(), custom.mPreset->GetPresetID());
    EXPECT_EQ(mModel->FindPreset(0, u"Web").GetName(), u"Web");
    EXPECT_EQ(mModel->FindPreset(1, u"Web"), Preset::NoneEntry());
    EXPECT_EQ(mModel->RefreshCustomPresetEntry(), 0);
}

// With no preset at all the model makes a custom one from the encoder's
// settings and keeps it as the placeholder; user comments turn the current
// entry custom and land on its preset.
TEST_F(TranscoderPresets, NoPresetsMakeACustomPlaceholder)
{
    Start({});
    const auto current = mModel->GetCurrentPreset();
    ASSERT_EQ(current.mKind, 2u);
    EXPECT_EQ(current.GetName(), u"Custom");
    const auto placeholder = mModel->FindPreset(2, u"");
    ASSERT_TRUE(placeholder.mPreset);
    EXPECT_EQ(placeholder.mPreset->GetPresetID(), current.mPreset->GetPresetID());
    mModel->SetPresetUserComments(u"my note");
    EXPECT_EQ(mModel->GetCurrentPreset().mPreset->GetPresetUserComments(), u"my note");
    EXPECT_EQ(mModel->GetCurrentPreset().mKind, 2u);
}

// With mode bit 0x20 changes never make the custom entry.
TEST_F(TranscoderPresets, ModeBit20NeverMakesTheCustomEntry)
{
    Start({u"Web"}, 0x20);
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::SettingsChanged());
    mModel->SetPresetUserComments(u"note");
    EXPECT_EQ(mModel->GetCurrentPreset().GetName(), u"Web");
    EXPECT_EQ(mModel->GetCurrentPreset().mKind, 0u);
    EXPECT_TRUE(mRecorder.selected.empty());
}

// Saving: every question starts from the default name; a declined
// overwrite asks again, a confirmed one overwrites; the saved file is a
// valid preset file in the user folder.
TEST_F(TranscoderPresets, SaveAsksAgainAfterADeclinedOverwrite)
{
    Start({u"Web"});
    mScript.names = {UTF16String(u"Mine")};
    EXPECT_EQ(mModel->SaveCurrentAsNewPreset(Scripted(mScript)), 0);
    EXPECT_EQ(mScript.asked, std::vector<UTF16String>{u"Copy of Video Preset File"});
    EXPECT_EQ(mScript.destroyed, 1);
    EXPECT_EQ(UserPresetFiles(), std::vector<std::string>{"Mine.epr"});
    EXPECT_EQ(SchemaErrors(mUserFolder / "Mine.epr"), "");
    EXPECT_EQ(mModel->GetCurrentPreset().mKind, 1u);
    EXPECT_EQ(mRecorder.Take().back(), "PresetListChanged");
    EXPECT_EQ(Names(mModel->GetUserPresets()), std::vector<UTF16String>{u"Mine"});

    // A settings change after a system preset: the base proposes the name.
    mModel->SelectPreset(0, MakePreset(u"Web", *mMP4));
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::SettingsChanged());
    mScript = {};
    mScript.names = {UTF16String(u"Mine"), UTF16String(u"Mine")};
    mScript.overwrites = {false, true};
    EXPECT_EQ(mModel->SaveCurrentAsNewPreset(Scripted(mScript)), 0);
    EXPECT_EQ(mScript.asked, (std::vector<UTF16String>{u"Copy of Web", u"Copy of Web"}));
    EXPECT_EQ(mScript.confirmAsked, (std::vector<UTF16String>{u"Mine", u"Mine"}));
    EXPECT_EQ(UserPresetFiles(), std::vector<std::string>{"Mine.epr"});

    // A cancelled question changes nothing.
    const auto current = mModel->GetCurrentPreset();
    mScript = {};
    mRecorder.Take();
    EXPECT_EQ(mModel->SaveCurrentAsNewPreset(Scripted(mScript)), 0);
    EXPECT_EQ(mScript.destroyed, 1);
    EXPECT_EQ(mModel->GetCurrentPreset(), current);
    EXPECT_TRUE(mRecorder.Take().empty());
}

// A save the encoder's validation refuses asks nothing and saves nothing.
TEST_F(TranscoderPresets, SaveRefusedByValidation)
{
    Start({u"Web"});
    mFactory->last->validate = false;
    mScript.names = {UTF16String(u"Never")};
    EXPECT_EQ(mModel->SaveCurrentAsNewPreset(Scripted(mScript)), 0);
    EXPECT_TRUE(mScript.asked.empty());
    EXPECT_TRUE(UserPresetFiles().empty());
    EXPECT_EQ(mModel->GetCurrentPreset().GetName(), u"Web");
}

// A failed write leaves the current entry and the lists, and the next save
// asks for a name again.
TEST_F(TranscoderPresets, FailedSaveKeepsTheCurrentEntry)
{
    Start({u"Web"});
    const auto current = mModel->GetCurrentPreset();
    int32_t result = 0;
    {
        zereviz::filesupport::testing::SetSafeSaveFailure(zereviz::filesupport::testing::SafeSaveStep::Rename);
        mScript.names = {UTF16String(u"Broken")};
        result = mModel->SaveCurrentAsNewPreset(Scripted(mScript));
        zereviz::filesupport::testing::SetSafeSaveFailure(zereviz::filesupport::testing::SafeSaveStep::None);
    }
    EXPECT_LT(result, 0);
    EXPECT_EQ(mModel->GetCurrentPreset(), current);
    EXPECT_EQ(mModel->GetCurrentPreset().mKind, 0u);
    EXPECT_TRUE(mModel->GetUserPresets().empty());
    EXPECT_EQ(mModel->GetSystemPresets().size(), 1u);
    EXPECT_TRUE(UserPresetFiles().empty());
    mScript = {};
    mScript.names = {UTF16String(u"Works")};
    EXPECT_EQ(mModel->SaveCurrentAsNewPreset(Scripted(mScript)), 0);
    EXPECT_EQ(mScript.asked.size(), 1u);
    EXPECT_EQ(UserPresetFiles(), std::vector<std::string>{"Works.epr"});
}

// Deleting: system and custom entries refused; a user entry removes
// exactly its file and the next user entry becomes current.
TEST_F(TranscoderPresets, DeleteUserPresets)
{
    WriteUserPreset(u"One", 1);
    WriteUserPreset(u"Two", 2);
    WriteUserPreset(u"Three", 3);
    Start({u"Web"});
    ASSERT_EQ(mModel->GetUserPresets().size(), 3u);
    EXPECT_THROW(mModel->DeletePreset(mModel->GetSystemPresets()[0]), QVT::CantDeleteSystemPreset);
    EXPECT_THROW(mModel->DeletePreset(Preset(-1, 2, {})), QVT::CantDeleteSystemPreset);
    EXPECT_THROW(mModel->DeletePreset(Preset(-1, 3, MakePreset(u"Stranger", *mMP4))), QVT::PresetDeleteError);

    const auto users = mModel->GetUserPresets();
    const Preset& middle = users[1];
    const std::string middleFile = Narrow(middle.GetName()) + ".epr";
    mRecorder.Take();
    EXPECT_EQ(mModel->DeletePreset(middle), 0);
    EXPECT_EQ(mCallbacks->deleted, std::vector<std::string>{"1:" + Narrow(middle.GetName())});
    auto files = UserPresetFiles();
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(std::find(files.begin(), files.end(), middleFile), files.end());
    EXPECT_EQ(mModel->GetCurrentPreset(), users[2]);
    EXPECT_EQ(mModel->GetUserPresets()[1].mIndex, 1);
    EXPECT_EQ(mRecorder.Take().back(), "PresetListChanged");

    // The none entry deletes every user preset; the first system entry is current.
    EXPECT_EQ(mModel->DeletePreset(Preset::NoneEntry()), 0);
    EXPECT_TRUE(UserPresetFiles().empty());
    EXPECT_TRUE(mModel->GetUserPresets().empty());
    EXPECT_EQ(mModel->GetCurrentPreset().GetName(), u"Web");
}

// The last user entry with no system presets and no placeholder: the
// current entry stays and is applied again.
TEST_F(TranscoderPresets, DeleteLastUserEntryWithoutSystemOrPlaceholder)
{
    WriteUserPreset(u"Only", 1);
    Start({});
    const auto current = mModel->GetCurrentPreset();
    ASSERT_EQ(current.GetName(), u"Only");
    ASSERT_EQ(current.mKind, 1u);
    EXPECT_EQ(mModel->DeletePreset(current), 0);
    EXPECT_EQ(mModel->GetCurrentPreset(), current);
    EXPECT_EQ(Calls().Count("ApplyPreset(Only)"), 1u);
    EXPECT_TRUE(UserPresetFiles().empty());
}

// Deleting all stops at a preset that cannot be deleted: the error is
// raised again after the lists are refreshed and announced.
TEST_F(TranscoderPresets, DeleteAllFailingPartWay)
{
    WriteUserPreset(u"A", 1);
    WriteUserPreset(u"B", 2);
    Start({u"Web"});
    ASSERT_EQ(mModel->GetUserPresets().size(), 2u);
    // The first one's file disappears behind the model's back, so its
    // deletion fails after the second one was deleted.
    const auto users = mModel->GetUserPresets();
    std::filesystem::remove(mUserFolder / (Narrow(users[0].GetName()) + ".epr"));
    mRecorder.Take();
    EXPECT_THROW(mModel->DeletePreset(Preset::NoneEntry()), QVT::QVTVRException);
    EXPECT_EQ(mRecorder.Take().back(), "PresetListChanged");
    EXPECT_TRUE(mModel->GetUserPresets().empty());
    EXPECT_TRUE(UserPresetFiles().empty());
}

// Importing a preset file: another offered format, an unknown format and a
// file that is no preset are refused with their texts.
TEST_F(TranscoderPresets, ImportRefusals)
{
    Start({u"Web"});
    const auto write = [&](const char* file, const TranscodeCore::IPresetRef& preset) {
        UTF16String path = zereviz::utility::UTF8to16((mHome / file).string());
        EXPECT_GE(FileBasedPresetHandler::WritePresetToFile(preset, path), 0);
        return path;
    };
    const UTF16String movFile = write("mov.epr", MakePreset(u"Movie", *mMOV));
    auto lost = QDR::MakeObject<TestModule>("LOST", "LOST", u"Lost");
    const UTF16String lostFile = write("lost.epr", MakePreset(u"Lost", *lost));
    std::ofstream(mHome / "junk.epr") << "not a preset";
    const UTF16String junk = zereviz::utility::UTF8to16((mHome / "junk.epr").string());
    try {
        mModel->ImportPreset(movFile, Scripted(mScript));
        FAIL();
    } catch (const QVT::QVTMessageException& e) {
        EXPECT_EQ(e.GetMessage(),
                  u"The selected preset is not a valid MP4 preset. Please import this preset for MOV format.");
    }
    try {
        mModel->ImportPreset(lostFile, Scripted(mScript));
        FAIL();
    } catch (const QVT::QVTMessageException& e) {
        EXPECT_EQ(e.GetMessage(), u"The selected preset is not a valid MP4 preset. No exporter found for this preset.");
    }
    EXPECT_THROW(mModel->ImportPreset(junk, Scripted(mScript)), QVT::InvalidPresetFile);
    EXPECT_THROW(mModel->ImportPreset(u"/x/settings.txt", Scripted(mScript)), QVT::InvalidPresetFile);
    mCallbacks->allowImport = false;
    const UTF16String mine = write("mine.epr", MakePreset(u"Imported", *mMP4));
    EXPECT_EQ(uint32_t(mModel->ImportPreset(mine, Scripted(mScript))), 0xA01501C4u);
    EXPECT_EQ(mModel->GetCurrentPreset().GetName(), u"Web");
    EXPECT_TRUE(mScript.asked.empty());
}

// An imported preset is saved under its own name and applied as a user
// entry, also when its name question was cancelled.
TEST_F(TranscoderPresets, ImportAppliesAsUserEntry)
{
    Start({u"Web"});
    const UTF16String path = zereviz::utility::UTF8to16((mHome / "in.epr").string());
    ASSERT_GE(FileBasedPresetHandler::WritePresetToFile(MakePreset(u"Imported", *mMP4, 7), path), 0);
    mScript.names = {UTF16String()};
    EXPECT_EQ(mModel->ImportPreset(path, Scripted(mScript)), 0);
    EXPECT_EQ(mScript.asked, std::vector<UTF16String>{u"Imported"});
    EXPECT_EQ(UserPresetFiles(), std::vector<std::string>{"Imported.epr"});
    EXPECT_EQ(mModel->GetCurrentPreset().mKind, 1u);
    EXPECT_EQ(mModel->GetCurrentPreset().GetName(), u"Imported");

    mScript = {}; // cancels
    const UTF16String second = zereviz::utility::UTF8to16((mHome / "second.epr").string());
    ASSERT_GE(FileBasedPresetHandler::WritePresetToFile(MakePreset(u"Second", *mMP4, 8), second), 0);
    EXPECT_EQ(mModel->ImportPreset(second, Scripted(mScript)), 0);
    EXPECT_EQ(UserPresetFiles(), std::vector<std::string>{"Imported.epr"});
    EXPECT_EQ(mModel->GetCurrentPreset().mKind, 1u);
    EXPECT_EQ(mModel->GetCurrentPreset().GetName(), u"Second");
    EXPECT_EQ(mFactory->last->settingsValue, 8);
}

// A legacy settings file the encoder refuses brings the kept preset back.
TEST_F(TranscoderPresets, LegacyFileRefusedRestoresThePreset)
{
    Start({u"Web"});
    mFactory->legacyModule = Zq::IExporterModuleRef(mMP4.Get());
    mFactory->last->legacyAnswer = int32_t(0xA0070218);
    Calls().Take();
    EXPECT_EQ(uint32_t(mModel->ImportPreset(u"/x/old.vpr", Scripted(mScript))), 0xA0070218u);
    EXPECT_EQ(mModel->GetCurrentPreset().GetName(), u"Web");
    EXPECT_EQ(Calls().Count("ApplyPreset(Web)"), 1u);
    EXPECT_TRUE(mScript.asked.empty());
    mFactory->last->legacyAnswer = -5;
    EXPECT_THROW(mModel->ImportPreset(u"/x/old.vpr", Scripted(mScript)), QVT::InvalidPresetFile);
    mFactory->legacyModule = nullptr;
    EXPECT_THROW(mModel->ImportPreset(u"/x/old.vpr", Scripted(mScript)), QVT::QVTMessageException);
    // An accepted one takes the record's switches and names.
    mFactory->legacyModule = Zq::IExporterModuleRef(mMP4.Get());
    mFactory->last->legacyAnswer = 0;
    mFactory->last->legacyRecord.name = u"Legacy";
    mFactory->last->legacyRecord.exportVideo = true;
    mFactory->last->legacyRecord.exportAudio = false;
    mScript.names = {UTF16String()};
    EXPECT_EQ(mModel->ImportPreset(u"/x/old.vpr", Scripted(mScript)), 0);
    EXPECT_EQ(mModel->GetCurrentPreset().GetName(), u"Legacy");
    EXPECT_FALSE(mModel->GetExportAudio());
}

// The OK check.
TEST_F(TranscoderPresets, ValidateForOK)
{
    struct Row {
        int appType;
        uint32_t mode;
        bool custom;
        uint32_t expected;
    };
    const Row rows[] = {
        {3, 0, true, 0xA01501C5}, {3, 1, true, 0}, {1, 0, true, 0}, {3, 0, false, 0}, {1, 1, false, 0},
    };
    for (const Row& row : rows) {
        Start({u"Web"}, row.mode);
        KLX::SetApplicationType(row.appType);
        if (row.custom)
            QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::SettingsChanged());
        EXPECT_EQ(mModel->ValidateForOK(0), row.expected) << row.appType << " " << row.mode << " " << row.custom;
        EXPECT_EQ(mModel->GetExitState(), row.expected == 0 ? 0u : 1u);
        // The model stores its last preset when it goes; each row starts clean.
        mModel.reset();
        QVT::foundation::CPreferences::GetInstance().ClearPreferences();
        std::filesystem::remove_all(mSystemFolder);
        std::filesystem::create_directories(mSystemFolder);
    }
    Start({u"Web"});
    mFactory->last->validate = false;
    EXPECT_EQ(mModel->ValidateForOK(0), 0xA015022Bu);
}

// Exporting the settings names the preset after the file and writes it
// there; the model does not change.
TEST_F(TranscoderPresets, ExportPresetToFile)
{
    Start({u"Web"});
    const UTF16String path = zereviz::utility::UTF8to16((mHome / "My Web.epr").string());
    EXPECT_EQ(mModel->ExportPresetToFile(u"", u"x"), 0);
    EXPECT_GE(mModel->ExportPresetToFile(path, u"for the web"), 0);
    auto read = FileBasedPresetHandler::ReadPresetFromFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetPresetName(), u"My Web");
    EXPECT_EQ(read->GetPresetUserComments(), u"for the web");
    EXPECT_EQ(mModel->GetCurrentPreset().GetName(), u"Web");
    EXPECT_TRUE(mRecorder.Take().empty());
}

} // namespace
} // namespace tdtest
