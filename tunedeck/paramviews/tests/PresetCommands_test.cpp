// The preset commands behind the picture buttons, the preset file dialogs,
// the format pop-up and the match-sequence switch.
#include "ExportSettingsFixture.h"
#include "qelcore/SafeSave.h"
#include "qelui/ui/Dialog.h"

namespace tdtest {
namespace {

using Boxes = std::vector<std::pair<UTF16String, UTF16String>>;
namespace dlg = qelui::dialogs;

constexpr uint32_t kAlt = 0x10, kShortcut = 0x04;

class PresetCommandsTest : public ExportSettingsTest {
protected:
    // The name dialog's next run: its proposal is recorded, then `name` is
    // typed and confirmed, or (empty) the dialog is cancelled.
    void AnswerName(const UTF16String& name)
    {
        UIDriver::QueueModalScript([this, name](qelui::ui::OS_Dialog& dialog) {
            proposals.push_back(UIDriver::FindAs<qelui::controls::UI_TextEdit>(dialog, "PresetEdit").GetValue());
            if (name.empty()) {
                UIDriver::Click(dialog, "ButtonCancel");
                return;
            }
            UIDriver::TypeAndCommit(dialog, "PresetEdit", name);
            UIDriver::Click(dialog, "ButtonOK");
        });
    }
    void MakeCustom() { QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::SettingsChanged()); }
    UTF16String Path(const std::string& name) const { return zereviz::utility::UTF8to16((mHome / name).string()); }
    UTF16String PresetFolderPreference()
    {
        UTF16String folder;
        QVT::foundation::CPreferences::GetInstance().GetStringValue(QVT::foundation::prefs::kDefaultPresetFolder,
                                                                    folder);
        return folder;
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
    std::vector<UTF16String> proposals;
};

// The refusals and silent ends of the preset buttons, as one table: what
// is current, the button with its modifiers, the answers queued, and the
// message shown (none: empty).
TEST_F(PresetCommandsTest, ButtonsRefuseAndEndQuietly)
{
    enum class Current { System, User, Custom };
    struct Row {
        const char* what;
        Current current;
        const char* button;
        uint32_t mods;
        std::vector<uint32_t> boxAnswers;
        UTF16String box;
        size_t userPresetsAfter;
    };
    const Row rows[] = {
        {"save on a system preset",
         Current::System,
         "Save",
         0,
         {},
         u"The selected preset is a system preset. It cannot be overwritten.",
         1},
        {"save on an unchanged user preset",
         Current::User,
         "Save",
         0,
         {},
         u"You cannot save to the current preset.",
         1},
        {"delete on a system preset",
         Current::System,
         "Delete",
         0,
         {},
         u"The selected preset is a system preset. It cannot be deleted.",
         1},
        {"delete on Custom",
         Current::Custom,
         "Delete",
         0,
         {},
         u"The selected preset is a system preset. It cannot be deleted.",
         1},
        {"cancel in the delete question", Current::User, "Delete", 0, {dlg::kButtonCancel}, u"", 1},
        {"no to the reset question on a system preset",
         Current::System,
         "Delete",
         kAlt | kShortcut,
         {dlg::kButtonNo},
         u"",
         1},
        {"yes to the reset question", Current::System, "Delete", kAlt | kShortcut, {dlg::kButtonYes}, u"", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DropView();
        for (const auto& file : std::filesystem::directory_iterator(mUserFolder))
            std::filesystem::remove(file.path());
        StartModel({u"Sys A", u"Sys B"}, {u"Mine"});
        Build();
        if (row.current == Current::User)
            UIDriver::SelectItem(Root(), "PresetPopup", 0);
        if (row.current == Current::Custom) {
            MakeCustom();
            // Custom settings disable Delete; a host may enable it again.
            Node("Delete")->UI_SetDisabled(false);
        }
        for (uint32_t answer : row.boxAnswers)
            UIDriver::QueueMessageBoxAnswer(answer);
        ForgetLog();
        UIDriver::Click(Root(), row.button, row.mods);
        const Boxes boxes = TakeBoxes();
        const size_t questions = row.boxAnswers.size();
        ASSERT_EQ(boxes.size(), questions + (row.box.empty() ? 0 : 1));
        if (!row.box.empty()) {
            EXPECT_EQ(boxes.back(), (std::pair<UTF16String, UTF16String>{u"Preset Error", row.box}));
        }
        if (row.mods == (kAlt | kShortcut)) {
            EXPECT_EQ(boxes.front().first, u"Reset Presets");
        }
        EXPECT_EQ(UserPresetNames().size(), row.userPresetsAfter);
        EXPECT_EQ(UIDriver::PendingScriptCount(), 0u);
    }
}

// Save of the custom settings: the name dialog proposes "Copy of " and the
// base name; the saved preset is an .epr file under the separator, current
// and selected; its file passes the schema.
TEST_F(PresetCommandsTest, SaveCustomSettings)
{
    StartModel({u"Sys A", u"Sys B"});
    Build();
    MakeCustom();
    AnswerName(u"Saved");
    UIDriver::Click(Root(), "Save");
    EXPECT_EQ(proposals, (std::vector<UTF16String>{u"Copy of Sys A"}));
    ASSERT_EQ(UserPresetNames(), (std::vector<std::string>{"Saved.epr"}));
    EXPECT_EQ(SchemaErrors(mUserFolder / "Saved.epr"), "");
    EXPECT_EQ(PresetTexts(), (std::vector<UTF16String>{u"Custom", u"-", u"Saved", u"-", u"Sys A", u"Sys B"}));
    EXPECT_EQ(SelectedPreset(), u"Saved");
    EXPECT_TRUE(TakeBoxes().empty());
}

// No to the overwrite question brings the name dialog back; a cancel then
// saves nothing and says nothing. The question is the toolkit's own box:
// Yes and No, No the default, icon 2, no parent.
TEST_F(PresetCommandsTest, DeclinedOverwriteThenCancel)
{
    StartModel({u"Sys A"}, {u"Mine"});
    Build();
    MakeCustom();
    const auto before = std::filesystem::last_write_time(mUserFolder / "Mine.epr");
    AnswerName(u"Mine");
    UIDriver::QueueMessageBoxAnswer(dlg::kButtonNo);
    AnswerName(u"");
    ForgetLog();
    UIDriver::Click(Root(), "Save");
    EXPECT_EQ(proposals.size(), 2u);
    const auto boxes = TakeLog(LogEntry::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, u"Save Preset");
    EXPECT_EQ(boxes[0].buttons, dlg::kButtonYes | dlg::kButtonNo);
    EXPECT_EQ(boxes[0].defaultButton, dlg::kButtonNo);
    EXPECT_EQ(boxes[0].icon, 2);
    EXPECT_EQ(boxes[0].parent, nullptr);
    EXPECT_EQ(UserPresetNames(), (std::vector<std::string>{"Mine.epr"}));
    EXPECT_EQ(std::filesystem::last_write_time(mUserFolder / "Mine.epr"), before);
}

// Saves and exports that cannot be written are said so, once each.
TEST_F(PresetCommandsTest, FailedWritesAreShown)
{
    StartModel({u"Sys A"});
    Build();
    MakeCustom();
    UTF16String engineText;
    {
        zereviz::filesupport::testing::ScopedSafeSaveFailure failure(
            zereviz::filesupport::testing::SafeSaveStep::Create);
        AnswerName(u"Lost");
        ForgetLog();
        UIDriver::Click(Root(), "Save");
        Boxes boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].first, u"Preset Error");
        EXPECT_FALSE(boxes[0].second.empty());
        EXPECT_TRUE(UserPresetNames().empty());

        UIDriver::QueueFileDialogAnswer(1, {Path("lost.epr")});
        UIDriver::Click(Root(), "Save", kAlt);
        boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].first, u"Preset Error");
        EXPECT_FALSE(std::filesystem::exists(mHome / "lost.epr"));
    }
    const auto log = TakeLog(LogEntry::Kind::MessageBox);
    EXPECT_TRUE(log.empty());
}

// Export: the dialog proposes the base name with the one preset filter;
// a cancel writes nothing and keeps "DefaultPresetFolder"; a choice writes
// a preset file with the comments as user comments and moves the folder.
TEST_F(PresetCommandsTest, ExportPreset)
{
    StartModel({u"Sys A"});
    Build();
    MakeCustom();
    QVT::foundation::CPreferences::GetInstance().SetStringValue(QVT::foundation::prefs::kDefaultPresetFolder,
                                                                u"/start");
    UIDriver::QueueFileDialogAnswer(0);
    ForgetLog();
    UIDriver::Click(Root(), "Save", kAlt);
    auto dialogs = TakeLog(LogEntry::Kind::FileDialog);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].identifier, "save");
    EXPECT_EQ(dialogs[0].title, u"Export Preset");
    EXPECT_EQ(dialogs[0].texts, (std::vector<UTF16String>{u"Sys A", u"/start"}));
    EXPECT_EQ(dialogs[0].flags, 14u);
    EXPECT_EQ(dialogs[0].filters,
              (std::vector<dlg::FileDialogFilterInfo>{{u"Video Preset File(*.epr)", u"epr", u"epr"}}));
    EXPECT_EQ(PresetFolderPreference(), u"/start");

    UIDriver::TypeAndCommit(Root(), "Comments", u"for the web");
    std::filesystem::create_directories(mHome / "out");
    UIDriver::QueueFileDialogAnswer(1, {Path("out/Web.epr")});
    UIDriver::Click(Root(), "Save", kAlt);
    ASSERT_TRUE(std::filesystem::exists(mHome / "out" / "Web.epr"));
    EXPECT_EQ(SchemaErrors(mHome / "out" / "Web.epr"), "");
    auto read = TranscodeCore::FileBasedPresetHandler::ReadPresetFromFile(Path("out/Web.epr"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetPresetName(), u"Web");
    EXPECT_EQ(read->GetPresetUserComments(), u"for the web");
    EXPECT_EQ(PresetFolderPreference(), Path("out"));
    EXPECT_TRUE(TakeBoxes().empty());
    // The folder is kept in "QVTPrefs.xml".
    DropView();
    QDR::StationUtils::RemoveListener(mModel->GetStationID(), &mRecorder);
    mModel.reset();
    QVT::foundation::CPreferences::DestroyInstance();
    std::ifstream in(PrefsFile());
    const std::string xml((std::istreambuf_iterator<char>(in)), {});
    const size_t key = xml.find("DefaultPresetFolder");
    ASSERT_NE(key, std::string::npos);
    EXPECT_NE(xml.find((mHome / "out").string(), key), std::string::npos);
}

// The import dialog's filters: the preset filter alone, then one per
// further type, named for the 'QVT '/'FLVN' module.
TEST_F(PresetCommandsTest, ImportFilters)
{
    struct Row {
        const char* what;
        std::vector<UTF16String> extensions;
        bool legacyModule;
        std::vector<UTF16String> names;
    };
    const Row rows[] = {
        {"no further types", {}, false, {u"Video Preset File(*.epr)"}},
        {"the legacy module",
         {u"vpr", u"fp"},
         true,
         {u"Video Preset File(*.epr)", u"Glimmer Video Encoder Tyr3 Profile(*.vpr)",
          u"Glimmer Video Encoder Tyr3 Profile(*.fp)"}},
        {"another module", {u"vpr"}, false, {u"Video Preset File(*.epr)", u"MP4(*.vpr)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DropView();
        mMP4->fileType = row.legacyModule ? FourCC("FLVN") : FourCC("MP4 ");
        mViewFactory->configure = [&](ViewEncoder& encoder) { encoder.extensions = row.extensions; };
        StartModel({u"Sys A"});
        Build();
        UIDriver::QueueFileDialogAnswer(0);
        ForgetLog();
        UIDriver::Click(Root(), "Open");
        const auto dialogs = TakeLog(LogEntry::Kind::FileDialog);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].identifier, "open");
        EXPECT_EQ(dialogs[0].title, u"Import Preset");
        EXPECT_EQ(dialogs[0].flags, 4u);
        std::vector<UTF16String> names;
        for (const auto& filter : dialogs[0].filters)
            names.push_back(filter.description);
        EXPECT_EQ(names, row.names);
    }
}

// A file that is not a preset: its text under "Preset Error", and the
// exporter's events are relayed again afterwards. A preset file imports
// through the name dialog and moves "DefaultPresetFolder".
TEST_F(PresetCommandsTest, ImportPreset)
{
    StartModel({u"Sys A"});
    Build();
    std::ofstream(mHome / "bad.epr") << "not a preset";
    UIDriver::QueueFileDialogAnswer(1, {Path("bad.epr")});
    ForgetLog();
    UIDriver::Click(Root(), "Open");
    EXPECT_EQ(TakeBoxes(), (Boxes{{u"Preset Error", u"The selected file does not appear to be a valid preset."}}));
    mModel->OnPostEncoderEvent(1, u"after", u"d", false);
    EXPECT_EQ(mModel->GetLastEvent().title, u"after");

    std::filesystem::create_directories(mHome / "in");
    ASSERT_GE(TranscodeCore::FileBasedPresetHandler::WritePresetToFile(MakePreset(u"Brought", *mMP4, 5),
                                                                       Path("in/Brought.epr")),
              0);
    UIDriver::QueueFileDialogAnswer(1, {Path("in/Brought.epr")});
    AnswerName(u"Brought");
    UIDriver::Click(Root(), "Open");
    EXPECT_EQ(proposals, (std::vector<UTF16String>{u"Brought"}));
    EXPECT_EQ(UserPresetNames(), (std::vector<std::string>{"Brought.epr"}));
    EXPECT_EQ(SelectedPreset(), u"Brought");
    EXPECT_EQ(PresetFolderPreference(), Path("in"));
    EXPECT_TRUE(TakeBoxes().empty());
}

// Delete with OK removes the user preset's file and selects what the model
// chose; the question names the preset.
TEST_F(PresetCommandsTest, DeleteUserPreset)
{
    StartModel({u"Sys A"}, {u"Mine", u"Other"});
    Build();
    UIDriver::SelectItem(Root(), "PresetPopup", 0);
    ASSERT_EQ(SelectedPreset(), u"Mine");
    UIDriver::QueueMessageBoxAnswer(dlg::kButtonOK);
    ForgetLog();
    UIDriver::Click(Root(), "Delete");
    EXPECT_EQ(TakeBoxes(), (Boxes{{u"Delete Preset", u"Delete the preset \"Mine\"? This cannot be undone."}}));
    EXPECT_EQ(UserPresetNames(), (std::vector<std::string>{"Other.epr"}));
    EXPECT_EQ(SelectedPreset(), mModel->GetCurrentPreset().GetName());
    EXPECT_EQ(SelectedPreset(), u"Other");
}

// The marker buttons only refresh the pop-up.
TEST_F(PresetCommandsTest, MarkerButtonsOnlyRefresh)
{
    StartModel({u"Sys A"});
    Build(kAllBits | esbits::kSaveMarker | esbits::kImportMarker);
    ForgetLog();
    UIDriver::Click(Root(), "Save Marker");
    UIDriver::Click(Root(), "Open Marker");
    EXPECT_TRUE(TakeLog(LogEntry::Kind::MessageBox).empty());
    EXPECT_TRUE(TakeLog(LogEntry::Kind::FileDialog).empty());
    EXPECT_EQ(SelectedPreset(), u"Sys A");
}

// A format that cannot be selected leaves the pop-up on the previous one,
// tells the host again, and announces the format in force.
TEST_F(PresetCommandsTest, FailingFormatChoice)
{
    StartModel({u"Sys A"});
    Build();
    ASSERT_EQ(Formats().GetItemCount(), 2u);
    UIDriver::SelectItem(Root(), "FormatPopup", 1);
    EXPECT_EQ(mModel->GetExporterModule()->GetName(), u"MOV");
    EXPECT_EQ(mMessages.formats, (std::vector<UTF16String>{u"MOV"}));
    EXPECT_EQ(mView->GetFormatPosition(), 1u);

    mViewFactory->refused = Zq::IExporterModuleRef(mMP4.Get());
    mMessages.formats.clear();
    UIDriver::SelectItem(Root(), "FormatPopup", 0);
    EXPECT_EQ(Formats().GetSelectedIndex(), 1u);
    EXPECT_EQ(mModel->GetExporterModule()->GetName(), u"MOV");
    EXPECT_EQ(mMessages.formats, (std::vector<UTF16String>{u"MOV"}));
}

// Match sequence with a format the host does not list: its name is added
// and selected, both pop-ups disabled and the buttons too, until cleared.
TEST_F(PresetCommandsTest, MatchSequenceWithAnUnlistedFormat)
{
    auto avi = QDR::MakeObject<TestModule>("AVIv", "QVT ", u"AVI", u"avi");
    mViewFactory->modules.push_back(Zq::IExporterModuleRef(avi.Get()));
    mBeforeFormats = [&] {
        mCallbacks->listFormat = [](Zq::IExporterModule& module, bool&) { return module.GetName() != u"AVI"; };
    };
    StartModel({u"Sys A"});
    mModel->SetInitialPreset(MakePreset(u"Sequence", *avi, 3));
    Build(kAllBits | esbits::kMatchSequence);
    ASSERT_EQ(Formats().GetItemCount(), 2u);
    UIDriver::SetCheck(Root(), "MatchSequence", true);
    EXPECT_EQ(mModel->GetExporterModule()->GetName(), u"AVI");
    EXPECT_EQ(Formats().GetItemCount(), 3u);
    EXPECT_EQ(UTF16String(Formats().GetSelectedItem()->text), u"AVI");
    EXPECT_EQ(Formats().GetState(), 3u);
    EXPECT_EQ(Presets().GetState(), 3u);
    EXPECT_EQ(PresetTexts(), (std::vector<UTF16String>{u"Sequence Preset"}));
    for (const char* id : {"Comments", "Save", "Open", "Delete"})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_EQ(mMessages.Count("MatchSequenceStatusChanged"), 1u);

    UIDriver::SetCheck(Root(), "MatchSequence", false);
    EXPECT_EQ(Formats().GetState(), 1u);
    EXPECT_EQ(Presets().GetState(), 1u);
    EXPECT_EQ(Formats().GetItemCount(), 2u);
    for (const char* id : {"Comments", "Save", "Open"})
        EXPECT_TRUE(Enabled(id)) << id;
}

} // namespace
} // namespace tdtest
