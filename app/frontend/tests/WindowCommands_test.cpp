// The main window's commands, keys and actions over the real queue, the
// watch-folder manager and the queue view.
#include <chrono>
#include <filesystem>

#include "QDR/UILoop.h"
#include "PreferenceDialog.h"
#include "WindowTestSupport.h"
#include "batch/BatchItemInfo.h"
#include "qelui/ui/NodeManager.h"
#include "transcodecore/XMPHelpers.h"
#include "tunedeck/metadata/MetadataDialogs.h"

namespace qstest {
namespace {

namespace fs = std::filesystem;
using qelui::dialogs::kButtonCancel;
using qelui::dialogs::kButtonNo;
using qelui::dialogs::kButtonYes;
using qelui::ui::KeyboardCode;

class WindowCommandsTest : public WindowTest {
protected:
    void Select(std::initializer_list<size_t> rows) { Select(std::vector<size_t>(rows)); }
    void Select(const std::vector<size_t>& rows)
    {
        auto* view = Window()->GetBatchUI();
        view->SelectAllRows(false, false);
        size_t n = 0;
        for (size_t row : rows)
            view->SelectRow(view->GetRow(row).get(), true, true, ++n == rows.size());
        Deliver();
    }
    size_t Deeds() { return Window()->GetBatchUI()->GetUndoer()->size(); }
    std::vector<size_t> SelectedRows()
    {
        std::vector<size_t> rows;
        auto* view = Window()->GetBatchUI();
        for (size_t i = 0; i < view->CountRows(false); ++i)
            if (view->GetRow(i)->IsSelected())
                rows.push_back(i);
        return rows;
    }
};

// Every number the window knows: its rule in the start-up state (no
// selection, the queue commands refused until the view reports) and
// whether ExecuteCommand takes it; others are left alone and the flag stays
// as it was.
TEST_F(WindowCommandsTest, CommandTable)
{
    setenv("QVT_OPEN_COMMAND", "true", 1);
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetBoolValue("WarnOnRemove", true);
    MakeWindow();
    struct Row {
        int32_t command;
        const char* rule;
        bool handled;
    };
    const Row rows[] = {
        {50001, "1", true}, {50002, "1", true},  {50003, "0", true},  {50004, "0", true},  {50005, "1", true},
        {50006, "1", true}, {50007, "1", false}, {50008, "1", true},  {50010, "1", true},  {50011, "1", true},
        {50043, "0", true}, {50044, "0", true},  {50046, "0", true},  {50047, "0", true},  {50048, "0", true},
        {50049, "0", true}, {50050, "1", true},  {50051, "0", true},  {50052, "1", true},  {50053, "0", true},
        {50054, "0", true}, {50085, "1", true},  {50089, "1", false}, {50127, "0", true},  {60050, "-", false},
        {0, "-", false},    {50000, "-", false}, {50009, "-", false}, {50128, "-", false}, {60051, "-", false},
    };
    for (const Row& row : rows) {
        bool flag = true;
        const bool rules = Window()->QueryCommandEnabled(row.command, flag);
        EXPECT_EQ(Rule(row.command), row.rule) << row.command;
        if (!rules) {
            EXPECT_TRUE(flag) << row.command << ": the flag is left alone";
        }
    }
    // The questions and choosers are answered "no" so nothing is changed.
    UIDriver::QueueFileDialogAnswer(0);                                                               // 50001
    UIDriver::QueueMessageBoxAnswer(kButtonCancel);                                                   // 50004
    UIDriver::QueueFileDialogAnswer(0);                                                               // 50008
    UIDriver::QueueMessageBoxAnswer(kButtonCancel);                                                   // 50127
    UIDriver::QueueModalScript([](qelui::ui::OS_Dialog& shown) { UIDriver::CloseDialog(shown, 0); }); // 50052
    for (const Row& row : rows) {
        const bool handled = Window()->ExecuteCommand(row.command);
        EXPECT_EQ(handled, row.handled) << row.command;
    }
    EXPECT_EQ(mSlots->Encoder()->GetState(), 0);
    unsetenv("QVT_OPEN_COMMAND");
}

// The preferences command opens the dialog on its General page.
TEST_F(WindowCommandsTest, PreferencesOpenOnTheGeneralPage)
{
    MakeWindow();
    bool shown = false;
    UIDriver::QueueModalScript([&](qelui::ui::OS_Dialog& dialog) {
        auto* preferences = dynamic_cast<QVT::Frontend::PreferenceDialog*>(&dialog);
        ASSERT_NE(preferences, nullptr);
        EXPECT_EQ(preferences->GetActivePage(), preferences->GetGeneralPage());
        shown = true;
        UIDriver::CloseDialog(dialog, 0);
    });
    EXPECT_TRUE(Window()->ExecuteCommand(50052));
    EXPECT_TRUE(shown);
}

// The eleven mappings, in order, as the key manager records them.
TEST_F(WindowCommandsTest, KeyMappings)
{
    MakeWindow();
    struct Row {
        int32_t command;
        uint32_t code;
        uint32_t modifiers;
    };
    const Row expected[] = {
        {50044, 0x80000059, 4}, {50043, 0x8000005A, 4}, {50048, 0x80000044, 4}, {50049, 35, 0},
        {50050, 0x80000041, 4}, {50051, 0x80000045, 4}, {50054, 0x8000004D, 4}, {50002, 0x80000053, 4},
        {50085, 7, 0},          {60050, 47, 4},         {50007, 0x80000051, 4},
    };
    const auto& mappings = zeph::uisupport::KeyCommandManager::GetInstance().GetKeyMappings();
    ASSERT_EQ(mappings.size(), std::size(expected));
    for (size_t i = 0; i < mappings.size(); ++i) {
        EXPECT_EQ(mappings[i].command, expected[i].command) << i;
        EXPECT_EQ(uint32_t(mappings[i].code), expected[i].code) << i;
        EXPECT_EQ(mappings[i].modifiers, expected[i].modifiers) << i;
        EXPECT_EQ(mappings[i].keyAction, 1) << i;
        EXPECT_EQ(mappings[i].data, nullptr) << i;
        EXPECT_EQ(mappings[i].flag, expected[i].command == 60050) << i;
        EXPECT_FALSE(mappings[i].lastFlag) << i;
    }
    EXPECT_EQ(uint32_t(KeyboardCode::Delete), 35u);
    EXPECT_EQ(uint32_t(KeyboardCode::F1), 7u);
    EXPECT_EQ(uint32_t(KeyboardCode::Insert), 47u);
}

// Ctrl+Z on the window undoes the posted deed through the key manager; the
// same keys in a text edit of the window stay there: Ctrl+Z types, Delete
// removes nothing.
TEST_F(WindowCommandsTest, KeysRouteUnlessATextEditHasThem)
{
    QVT::foundation::CPreferences::GetInstance().SetBoolValue("WarnOnRemove", false);
    AddGroup(1);
    AddGroup(1);
    Deliver();
    QVTWindowImpl& window = MakeWindow();
    auto& os = *mSlots->Window();

    auto edit = qelui::ui::NodeRef<qelui::controls::UI_TextEdit>(new qelui::controls::UI_TextEdit("edit"));
    edit->SetWantsKeyboardFocus(true);
    edit->UI_SetLocalRectF({0, 0, 50, 18});
    Control<qelui::ui::UI_SubView>("UI_SubView_Message").ChildPushBack(qelui::ui::UI_NodeRef(edit));

    Select({1});
    ASSERT_TRUE(edit->UI_GainKeyboardFocus());
    UIDriver::PressKey(os, KeyboardCode::Delete);
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 2u) << "Delete in a text edit removes nothing";

    ASSERT_TRUE(Button("UI_TextButton_Add").UI_GainKeyboardFocus());
    UIDriver::PressKey(os, KeyboardCode::Delete);
    Deliver();
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 1u);
    ASSERT_EQ(Deeds(), 1u);

    ASSERT_TRUE(edit->UI_GainKeyboardFocus());
    UIDriver::PressKey(os, KeyboardCode::Character, u'z', 4);
    Deliver();
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 1u) << "the text edit took Ctrl+Z";
    EXPECT_NE(window.GetBatchUI()->GetUndoer()->CouldUndoDeed(), nullptr);

    ASSERT_TRUE(Button("UI_TextButton_Add").UI_GainKeyboardFocus());
    UIDriver::PressKey(os, KeyboardCode::Character, u'z', 4);
    Deliver();
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 2u) << "Ctrl+Z undid the removal";
    EXPECT_EQ(window.GetBatchUI()->GetUndoer()->CouldUndoDeed(), nullptr);
    window.GetBatchUI()->ChildRemove(edit.get());
    Control<qelui::ui::UI_SubView>("UI_SubView_Message").ChildRemove(edit.get());
}

// A creator that cannot copy itself: Duplicate makes nothing.
class NoCopyCreator : public RecordingCreator {
public:
    explicit NoCopyCreator(QVTBatch::IMediaCreatorRef media) : mMedia(std::move(media)) {}
    QDR::Result GetMedia(bool flag, BE::Deprecated::IMediaInfoRef& info, Kvx::BinaryData& data,
                         BE::ISequenceRef& sequence) override
    {
        return mMedia->GetMedia(flag, info, data, sequence);
    }
    QDR::Result Clone(QDR::InterfaceRef<QVTBatch::IMediaCreator>&) override { return QVTBatch::kBatchNoMedia; }

private:
    QVTBatch::IMediaCreatorRef mMedia;
};

// The edge cases of remove, duplicate and add: each row starts from two
// watch folders and two groups of one output (rows F, F, O, O).
TEST_F(WindowCommandsTest, ActionEdgeCases)
{
    struct Row {
        const char* name;
        bool warn;
        uint32_t answer; // 0: no question expected
        std::vector<size_t> selection;
        int32_t command;
        size_t folders, groups, deeds;
        std::vector<size_t> selectedAfter;
    };
    const Row rows[] = {
        {"remove without the question", false, 0, {0, 2}, 50049, 1, 1, 1, {}},
        {"remove answered No", true, kButtonNo, {0, 2}, 50049, 2, 2, 0, {0, 2}},
        {"remove answered Yes", true, kButtonYes, {1, 3}, 50049, 1, 1, 1, {}},
        {"only watch folders", false, 0, {0, 1}, 50049, 0, 2, 0, {}},
        {"duplicate selects the copies", false, 0, {2, 3}, 50048, 2, 4, 1, {4, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UIDriver::Reset();
        QVT::foundation::CPreferences::GetInstance().SetBoolValue("WarnOnRemove", row.warn);
        AddWatchFolder(std::string("w1") + row.name);
        AddWatchFolder(std::string("w2") + row.name);
        AddGroup(1);
        AddGroup(1);
        Deliver();
        MakeWindow();
        Select(row.selection);
        if (row.answer)
            UIDriver::QueueMessageBoxAnswer(row.answer);
        EXPECT_TRUE(Window()->ExecuteCommand(row.command));
        Deliver();
        EXPECT_EQ(MessageBoxes().size(), row.answer ? 1u : 0u);
        EXPECT_EQ(mManager->GetDropScannerCount(), row.folders);
        EXPECT_EQ(mQueue->GetBatchItemGrCount(), row.groups);
        EXPECT_EQ(Deeds(), row.deeds);
        if (row.command == 50048) {
            EXPECT_EQ(SelectedRows(), row.selectedAfter);
        }
        Release();
        // The next window would load the list the last one saved.
        fs::remove(mListFile);
        while (mManager->GetDropScannerCount() > 0)
            mManager->RemoveDropScanner(0);
        while (mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
        Deliver();
    }
}

// A duplicate that copies nothing still posts its deed and selects nothing.
TEST_F(WindowCommandsTest, FailedDuplicatePostsItsDeedAndSelectsNothing)
{
    QVTBatch::IBatchItemGroupRef media, group;
    ASSERT_GE(mSlots->Factory()->CreateBatchItemGroup(U16(mWav), media), 0);
    ASSERT_GE(mSlots->Factory()->CreateBatchItemGroupForCreator(
                  QVTBatch::IMediaCreatorRef(new NoCopyCreator(media->GetMediaCreator())), group),
              0);
    ASSERT_GE(mQueue->Add(group), 0);
    auto item = mSlots->Factory()->CreateBatchItem(group, mWave, U16(mDir.File("x.wav")), {}, {}, 0, {}, {});
    ASSERT_GE(group->Add(item), 0);
    Deliver();
    MakeWindow();
    Select({0});
    EXPECT_TRUE(Window()->ExecuteCommand(50048));
    Deliver();
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 1u);
    EXPECT_EQ(Deeds(), 1u);
    EXPECT_EQ(SelectedRows(), std::vector<size_t>{0}) << "the selection is left as it was";
}

// Add selects as many new rows as paths, from the old row count on.
TEST_F(WindowCommandsTest, AddSelectsTheNewRows)
{
    AddGroup(1);
    Deliver();
    MakeWindow();
    const std::string second = mDir.File("second.wav");
    WriteToneWav(second, 1.0);
    UIDriver::QueueFileDialogAnswer(1, {U16(mWav), U16(second)});
    UIDriver::Click(*Window(), "UI_TextButton_Add");
    Deliver();
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 3u);
    EXPECT_EQ(SelectedRows(), (std::vector<size_t>{1, 2}));
    EXPECT_EQ(Deeds(), 1u);
}

// Reset and skip reach the selected watch folders by ID; a cancelled
// folder chooser inserts nothing.
TEST_F(WindowCommandsTest, WatchFolderStatusAndCancelledChooser)
{
    AddWatchFolder("w1");
    AddWatchFolder("w2");
    Deliver();
    MakeWindow();
    Select({1});
    EXPECT_TRUE(Window()->ExecuteCommand(50047));
    Deliver();
    EXPECT_EQ(mManager->GetDropScanner(1)->GetStatus(), 1);
    EXPECT_EQ(mManager->GetDropScanner(0)->GetStatus(), 0);
    EXPECT_TRUE(Window()->ExecuteCommand(50046));
    Deliver();
    EXPECT_EQ(mManager->GetDropScanner(1)->GetStatus(), 0);
    EXPECT_EQ(Deeds(), 0u);

    UIDriver::QueueFileDialogAnswer(0);
    EXPECT_TRUE(Window()->ExecuteCommand(50008));
    Deliver();
    EXPECT_EQ(mManager->GetDropScannerCount(), 2u);
}

// With the WAVE exporter renamed to the 0x51565420/0x464C564E format, a
// new watch folder without a saved format takes that one; with a saved
// one it takes the saved one; the chooser starts at the documents folder
// and the chosen folder is remembered.
class WatchFolderFormatTest : public WindowCommandsTest {
protected:
    void SetUp() override
    {
        setenv("FAKEEXPORTER_CLASS", "QVT ", 1);
        setenv("FAKEEXPORTER_FILETYPE", "FLVN", 1);
        WindowCommandsTest::SetUp();
    }
    void TearDown() override
    {
        WindowCommandsTest::TearDown();
        unsetenv("FAKEEXPORTER_CLASS");
        unsetenv("FAKEEXPORTER_FILETYPE");
    }
};

TEST_F(WatchFolderFormatTest, FormatRule)
{
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    struct Row {
        bool saved;
        uint32_t classID, fileType;
        uint32_t expectedFileType;
    };
    const Row rows[] = {
        {false, 0, 0, 0x464C564E},
        {true, 0x46414B45, 0x4D503320, 0x4D503320}, // "FAKE"/"MP3 "
        {true, 1, 2, 0x464C564E},
    };
    MakeWindow();
    int n = 0;
    for (const Row& row : rows) {
        UIDriver::Reset();
        // The fixture starts without a saved format; later rows save one.
        if (row.saved) {
            prefs.SetULongValue("LastFormatClassID", row.classID);
            prefs.SetULongValue("LastFormatFileType", row.fileType);
        }
        const std::string folder = mDir.File("watched" + std::to_string(n++));
        fs::create_directories(folder);
        UIDriver::QueueFileDialogAnswer(1, {U16(folder)});
        EXPECT_TRUE(Window()->ExecuteCommand(50008));
        Deliver();
        ASSERT_EQ(mManager->GetDropScannerCount(), size_t(n));
        auto added = mManager->GetDropScanner(uint32_t(n - 1));
        EXPECT_EQ(added->GetExporterModule()->GetFileType(), row.expectedFileType);
        std::u16string remembered;
        prefs.GetStringValue("DefaultDropScannerPath", remembered);
        EXPECT_EQ(remembered, U16(folder) + u"/") << "the folder's full path";
        for (const LogEntry& e : UIDriver::GetLog())
            if (e.kind == LogEntry::Kind::FileDialog) {
                EXPECT_EQ(e.flags, 4u);
            }
    }
}

} // namespace
} // namespace qstest

namespace qstest {
namespace {

// Undo while an export runs: the question's No changes nothing; Yes stops
// the queue, waits for the cancelled export to end, undoes and starts the
// queue again, which takes the output once more.
TEST_F(WindowCommandsTest, UndoWhileEncodingStopsUndoesAndRestarts)
{
    const std::string hold = mDir.File("hold");
    std::ofstream(hold).put('1');
    setenv("FAKEEXPORTER_HOLD", hold.c_str(), 1);
    const ItemIDPair pair = AddGroup(1)[0];
    // Encoded again after the stop, it replaces what the stopped export began.
    Item(pair)->SetOverwriteExisting(true);
    Deliver();
    QVTWindowImpl& window = MakeWindow();
    Select({0});
    ASSERT_TRUE(window.ExecuteCommand(50046)); // reset status: a deed
    Deliver();
    auto undoer = window.GetBatchUI()->GetUndoer();
    ASSERT_NE(undoer->CouldUndoDeed(), nullptr);

    const auto encoder = mSlots->Encoder();
    encoder->Start();
    auto next = encoder->GetProgressCallback();
    bool held = false;
    // A watchdog for the export, not a time limit on the test.
    for (int round = 0; round < 20000 && !held; ++round) {
        QDR::UILoop::RunFor(std::chrono::milliseconds(2));
        next();
        held = fs::exists(hold + ".waiting");
    }
    ASSERT_TRUE(held);
    ASSERT_EQ(Item(pair)->GetStatus(), QVTBatch::kStatusEncoding);

    UIDriver::QueueMessageBoxAnswer(kButtonNo);
    EXPECT_TRUE(window.ExecuteCommand(50043));
    ASSERT_EQ(MessageBoxes().size(), 1u);
    EXPECT_EQ(MessageBoxes()[0].texts[0], u"This will stop the current encoding. Would you like to continue?");
    EXPECT_EQ(encoder->GetState(), 2);
    EXPECT_EQ(Item(pair)->GetStatus(), QVTBatch::kStatusEncoding);
    EXPECT_NE(undoer->CouldUndoDeed(), nullptr);

    // The export goes on only once the question is answered: it outlasts it.
    UIDriver::QueueMessageBoxAnswer(kButtonYes);
    QDR::UILoop::Post([hold] { fs::remove(hold); });
    EXPECT_TRUE(window.ExecuteCommand(50043));
    EXPECT_EQ(undoer->CouldUndoDeed(), nullptr) << "the change was undone";
    EXPECT_NE(undoer->CouldRedoDeed(), nullptr);
    EXPECT_EQ(encoder->GetState(), 2) << "the queue was started again";
    bool encodedAgain = false;
    for (int round = 0; round < 20000 && !encodedAgain; ++round) {
        QDR::UILoop::RunFor(std::chrono::milliseconds(2));
        next();
        encodedAgain = Item(pair)->GetStatus() == QVTBatch::kStatusDone;
    }
    EXPECT_TRUE(encodedAgain) << Item(pair)->GetStatus();
    unsetenv("FAKEEXPORTER_HOLD");
}

} // namespace
} // namespace qstest

namespace qstest {
namespace {

// The WAVE exporter under another class and file type, so that its XMP
// flags differ; the outputs of AddGroup use it.
template <const char* Class, const char* FileType>
class RenamedExporterTest : public WindowCommandsTest {
protected:
    void SetUp() override
    {
        setenv("FAKEEXPORTER_CLASS", Class, 1);
        setenv("FAKEEXPORTER_FILETYPE", FileType, 1);
        WindowCommandsTest::SetUp();
        if (HasFatalFailure())
            return;
        auto factory =
            QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
        auto code = [](const char* c) {
            return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
                   uint32_t(uint8_t(c[3]));
        };
        mWave = factory->FindExporterModule(code(FileType), code(Class));
        ASSERT_TRUE(mWave);
    }
    void TearDown() override
    {
        WindowCommandsTest::TearDown();
        unsetenv("FAKEEXPORTER_CLASS");
        unsetenv("FAKEEXPORTER_FILETYPE");
    }
};
constexpr char kQVT[] = "QVT ", kMpg2[] = "mpg2", kAny[] = "????", kAiff[] = "AIFF";
using SidecarOnlyTest = RenamedExporterTest<kQVT, kMpg2>;
using NoXMPTest = RenamedExporterTest<kAny, kAiff>;

size_t ModalRuns(const std::string& identifier)
{
    size_t n = 0;
    for (const LogEntry& e : UIDriver::GetLog())
        n += e.kind == LogEntry::Kind::ModalRun && e.identifier == identifier;
    return n;
}

// Edit metadata is refused, and does nothing, for two outputs; one output
// of an exporter without XMP is refused too.
TEST_F(WindowCommandsTest, EditMetadataNeedsOneOutput)
{
    AddGroup(1);
    AddGroup(1);
    Deliver();
    MakeWindow();
    Select({0, 1});
    EXPECT_EQ(Rule(50054), "0");
    EXPECT_TRUE(Window()->ExecuteCommand(50054));
    EXPECT_EQ(ModalRuns("MetadataEditorDialog"), 0u);
    Select({1});
    EXPECT_EQ(Rule(50054), "1");
}

TEST_F(NoXMPTest, EditMetadataRefusedWithoutXMP)
{
    ASSERT_TRUE((TranscodeCore::GetXMPFlags(mWave) & TranscodeCore::kXMPFlagNotSupported) != 0);
    AddGroup(1);
    Deliver();
    MakeWindow();
    Select({0});
    EXPECT_EQ(Rule(50054), "0");
}

// A sidecar-only exporter: the dialog gets the locked word 3 and the
// options with the sidecar set and embedding cleared; OK stores what the
// dialog edited, Cancel nothing of it; the start time code goes into the
// packet in the display of "TimeBaseKey".
TEST_F(SidecarOnlyTest, EditMetadata)
{
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetULongValue("TimeBaseKey", 101);
    const ItemIDPair pair = AddGroup(1)[0];
    auto item = Item(pair);
    item->SetXMPExportOptions(2 | 8); // embed and markers
    item->SetTopLevelTemplateFilePath(u"");
    Deliver();
    MakeWindow();
    Select({0});
    ASSERT_EQ(Rule(50054), "1");

    struct Seen {
        bool locked = false;
        int32_t option = -1;
    } seen;
    UIDriver::QueueModalScript(
        [&](qelui::ui::OS_Dialog& d) {
            auto& popup = UIDriver::FindAs<qelui::controls::UI_Popup>(d, "UI_PopupExportOption");
            seen.locked = popup.IsDisabled();
            seen.option = popup.GetSelectedIndex();
            UIDriver::SetCheck(d, "UI_CheckboxExportSequenceMarkers", false);
            UIDriver::Click(d, "UI_TextButtonCancel");
        },
        "MetadataEditorDialog");
    EXPECT_TRUE(Window()->ExecuteCommand(50054));
    EXPECT_EQ(ModalRuns("MetadataEditorDialog"), 1u);
    EXPECT_TRUE(seen.locked) << "the second word holds the sidecar-only lock";
    EXPECT_EQ(seen.option, QVTUI::kExportOptionSidecar);
    EXPECT_EQ(item->GetXMPExportOptions(), 1 | 8) << "Cancel keeps the options of before the dialog";

    Kvx::BinaryData packet;
    item->GetXMP(packet);
    ASSERT_FALSE(packet.empty());
    qelmediatypes::TickTime start = qelmediatypes::kTime_Invalid;
    EXPECT_TRUE(TranscodeCore::GetStartTimeCode(packet, start));
    EXPECT_EQ(start, qelmediatypes::TickTime());
    const std::string text(packet.begin(), packet.end());
    EXPECT_NE(text.find(zereviz::utility::UTF16to8(TranscodeCore::GetTimecodeFormatForDisplayMode(101))),
              std::string::npos)
        << "the display of TimeBaseKey 101";

    UIDriver::QueueModalScript(
        [&](qelui::ui::OS_Dialog& d) {
            UIDriver::SetCheck(d, "UI_CheckboxExportSequenceMarkers", false);
            UIDriver::Click(d, "UI_TextButtonOK");
        },
        "MetadataEditorDialog");
    EXPECT_TRUE(Window()->ExecuteCommand(50054));
    EXPECT_EQ(item->GetXMPExportOptions(), 1) << "OK stores the dialog's options";
    EXPECT_EQ(item->GetTopLevelTemplateFilePath(), u"");
    Kvx::BinaryData after;
    item->GetXMP(after);
    EXPECT_FALSE(after.empty());
}

} // namespace
} // namespace qstest
