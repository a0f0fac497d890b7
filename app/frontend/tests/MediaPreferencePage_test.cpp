// The Media page: the Backend's folders and side-by-side switch, the
// location check over a supplied mount table, the database folder's
// move-or-delete prompt, and the clean behind its progress dialog.
#include "PreferenceTestSupport.h"

#include "BE/Backend.h"
#include "BE/Project.h"
#include "PreferencePages.h"
#include "QDR/BatchOperation.h"
#include "QDR/OperationMessages.h"
#include "Win32/Volumes.h"
#include "qelui/dialogs/ProgressDialog.h"
#include "zq/MediaAcceleratorDatabase.h"

namespace qstest {
namespace {

namespace FE = QVT::Frontend;
using qelui::controls::UI_StaticText;
using zereviz::UTF16String;

// A clean that reports on its own station when the test says so.
class TestClean : public QDR::ObjectImpl<TestClean, Zq::IMediaAcceleratorDatabase, QDR::IBatchOperation> {
public:
    // The page makes the clean object itself through the class factory, so a test never holds a
    // pointer to it. What the object saw is kept in this static record instead, where it can still
    // be read after the object has gone.
    struct Record {
        QDR::StationID station;
        int starts = 0;
        int aborts = 0;
    };
    // One record serves every instance, and the constructor overwrites it, so it describes the
    // most recently built clean only. Read it after the click that builds the object; before that
    // it belongs to the previous clean.
    static Record& Last()
    {
        static Record record;
        return record;
    }
    static void Create(QDR::InterfaceRef<QDR::QDRUnknown>& out)
    {
        out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(QDR::MakeObject<TestClean>());
    }
    // Each new object takes its own station and sets both counts back to zero. Two cleans in a row
    // therefore each show starts == 1 rather than 1 and then 2, and a message sent to an earlier
    // clean's station does not reach the current one.
    TestClean() { Last() = {QDR::StationRegistry::RegisterUniqueStation(), 0, 0}; }

    // The database half of the interface is inert: lookups return -1, additions return 0, and
    // nothing is stored. Only the batch operation half below matters to these tests.
    int32_t Find(const Guid&, const Guid&, const String&, const String&, String&) override { return -1; }
    int32_t Find(const Guid&, const Guid&, uint64_t, const String&, String&) override { return -1; }
    int32_t Add(const Guid&, const Guid&, const String&, const String&, const String&, const String&, bool) override
    {
        return 0;
    }
    int32_t Add(const Guid&, const Guid&, const String&, uint64_t, const String&, const String&, bool) override
    {
        return 0;
    }
    void Clean() override {}
    void Copy(const Guid&, const Guid&, const String&, const String&) override {}
    QDR::InterfaceRef<Zq::IMediaAcceleratorDatabase> GetSelfReference() override
    {
        return QDR::InterfaceRef<Zq::IMediaAcceleratorDatabase>(this);
    }
    QDR::StationID GetStationID() override { return Last().station; }
    zereviz::UTF16String GetDescription() override { return u"test clean"; }
    // Counts the call and reports success, but sends no progress and no completion. The test
    // broadcasts both on the station, which lets it choose the exact moment the clean ends.
    bool Start() override
    {
        ++Last().starts;
        return true;
    }
    // Only counts. No completion follows an abort by itself, so the page stays on the station
    // until the test sends one.
    void Abort() override { ++Last().aborts; }
};

// TearDown registers this in place of TestClean::Create, so code that runs after this fixture gets
// the real database from the same class ID.
void CreateRealDatabase(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(
        static_cast<Zq::IMediaAcceleratorDatabase*>(new Zq::MediaAcceleratorDatabase));
}

class MediaPageTest : public PreferencePageTest {
protected:
    // The Backend must be up before Cache() is used. The class ID is unregistered before it is
    // registered again, so that it leads to TestClean by the time a page asks for it.
    void SetUp() override
    {
        PreferencePageTest::SetUp();
        ASSERT_GE(BE::Initialize(), 0);
        QDR::ClassFactory::UnregisterQDRClass(FE::kMediaAcceleratorDatabaseClassID);
        QDR::ClassFactory::RegisterQDRClass(FE::kMediaAcceleratorDatabaseClassID, "kMediaAcceleratorDatabaseClassID",
                                            "TestClean", &TestClean::Create, &QDR::QDRGetClassCategories);
        mFiles = U16(mDir.File("files"));
        mDatabase = U16(mDir.File("db"));
        // Both folders exist on disk before the Backend is told about them.
        for (const auto& f : {mFiles, mDatabase})
            std::filesystem::create_directories(zereviz::utility::UTF16to8(f));
        Cache()->SetMediaCacheFolder(mFiles);
        Cache()->SetMediaCacheDatabaseFolder(mDatabase, false);
    }
    // The page is released first, while the Backend and the substituted class are still there. The
    // mount table is then cleared and the real class put back, so neither carries over into the
    // next test; the Backend goes down only after that.
    void TearDown() override
    {
        mPage = {};
        Win32::testing::SetMountInfoForTesting(nullptr, nullptr);
        QDR::ClassFactory::UnregisterQDRClass(FE::kMediaAcceleratorDatabaseClassID);
        QDR::ClassFactory::RegisterQDRClass(FE::kMediaAcceleratorDatabaseClassID, "kMediaAcceleratorDatabaseClassID",
                                            "MediaAcceleratorDatabase", &CreateRealDatabase,
                                            &QDR::QDRGetClassCategories);
        BE::Shutdown();
        PreferencePageTest::TearDown();
    }
    static QDR::InterfaceRef<BE::IMediaCacheSettings> Cache() { return BE::GetBackend()->GetMediaCacheSettings(); }
    // An absent property map or value gives nullopt, which compares unequal to both true and
    // false. EXPECT_EQ(BackendSideBySide(), false) therefore passes only when false was really
    // stored, not when the value is missing.
    static std::optional<bool> BackendSideBySide()
    {
        auto map = QDR::QueryInterfaceRef<BE::IPropertyMap>(BE::GetBackend().Get_NoThrow());
        BE::SerializeableValue<bool> value;
        if (!map || !map->GetValue(BE::kPrefsMediaCacheFilesSideBySide, value))
            return std::nullopt;
        return value.GetValue();
    }
    // Call this after the Backend values and the mount table are arranged, and before Root() or
    // Label(), which dereference mPage. The fixture holds the reference until TearDown or the next
    // Make().
    FE::MediaPreferencePage& Make()
    {
        mPage = qelui::ui::NodeRef<FE::MediaPreferencePage>(new FE::MediaPreferencePage(2, Parent()));
        return *mPage;
    }
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the page's own reference keeps its root
    qelui::ui::UI_Node& Root() { return *mPage->GetRoot(); }
    UTF16String Label(const char* id) { return UIDriver::FindAs<UI_StaticText>(Root(), id).GetValue(); }
    // A chosen folder is expected on the label in its FullPath() form, so expectations about
    // chosen folders go through here instead of comparing the raw string.
    static UTF16String Full(const UTF16String& folder) { return zereviz::filesupport::Dir(folder).FullPath(); }
    std::vector<UTF16String> StopTitles() const
    {
        std::vector<UTF16String> titles;
        for (const LogEntry& e : MessageBoxes())
            titles.push_back(e.title);
        return titles;
    }

    UTF16String mFiles, mDatabase;
    qelui::ui::NodeRef<FE::MediaPreferencePage> mPage;
};

// Without "CacheSideBySideKey" the box starts clear and the Backend is told
// false; the folders are the Backend's; an unchanged OK writes them back
// and records nothing; a changed switch records its pair.
TEST_F(MediaPageTest, ShowsAndWritesTheBackendsValues)
{
    auto map = QDR::QueryInterfaceRef<BE::IPropertyMap>(BE::GetBackend().Get_NoThrow());
    // Starting from true makes the later false meaningful: it can only be there because building
    // the page wrote it.
    map->SetValue(BE::kPrefsMediaCacheFilesSideBySide, BE::SerializeableValue<bool>(true), true);
    Make();
    EXPECT_EQ(mPage->GetTitle(), u"Media");
    EXPECT_FALSE(UIDriver::FindAs<qelui::controls::UI_Checkbox>(Root(), "UI_CheckboxCacheSideBySide").IsChecked());
    EXPECT_EQ(BackendSideBySide(), false);
    EXPECT_EQ(Label("UI_StaticTextScratchDiskLabel"), mFiles);
    EXPECT_EQ(Label("UI_StaticTextScratchDBLabel"), mDatabase);

    mPage->Accept();
    EXPECT_TRUE(UsageRecorder::Pairs().empty());
    EXPECT_EQ(Cache()->GetMediaCacheFolder(), mFiles);
    EXPECT_EQ(Cache()->GetMediaCacheDatabaseFolder(), mDatabase);
    EXPECT_FALSE(Cache()->GetMoveExistingDatabase());
    // The second argument is the opposite of the expected result, here and after the second
    // Accept(), so a result that merely echoed the argument would fail.
    EXPECT_FALSE(Stored("CacheSideBySideKey", true));

    UIDriver::SetCheck(Root(), "UI_CheckboxCacheSideBySide", true);
    mPage->Accept();
    EXPECT_EQ(BackendSideBySide(), true);
    EXPECT_TRUE(Stored("CacheSideBySideKey", false));
    // The whole list is compared, so this also shows that the first, unchanged Accept() added no
    // pair.
    EXPECT_EQ(UsageRecorder::Pairs(), (FE::UsagePairs{{"CacheSideBySide", "Turned On"}}));
}

// An optical, a removable and a read-only mount are refused with their
// stop messages and leave the label; a cancelled chooser changes nothing;
// a usable folder is shown.
TEST_F(MediaPageTest, LocationCheckRefusesUnusableFolders)
{
    const std::string base = mDir.File("");
    // Lines in the Linux mountinfo layout: IDs, major:minor, root, mount point, options, then
    // type, source and superblock options after the dash. Mount points use the same base as the
    // chosen folders, so each choice falls on its own entry. "card" is mounted rw, so only its
    // device number sets it apart from a usable disk.
    const std::string table = "1 0 252:1 / / rw - ext4 /dev/vda1 rw\n"
                              "2 1 11:0 / " +
                              base +
                              "disc rw - iso9660 /dev/sr0 ro\n"
                              "3 1 8:17 / " +
                              base +
                              "card rw - vfat /dev/sdb1 rw\n"
                              "4 1 252:2 / " +
                              base + "locked ro - ext4 /dev/vda2 ro\n";
    // Keyed by the major:minor field of the table; 8:17 is the entry for "card".
    const std::map<std::string, bool> removable{{"8:17", true}};
    Win32::testing::SetMountInfoForTesting(&table, &removable);
    Make();
    const struct {
        const char* folder;
        const char16_t* message;
    } refused[] = {
        {"disc", u"The drive you have chosen is a CD/DVD ROM. Please choose another location."},
        {"card", u"The location you have chosen is a removable drive. Please choose another location."},
        {"locked", u"You don't appear to have write access to this directory. Please choose another location."},
        {"missing", u"You don't appear to have write access to this directory. Please choose another location."},
    };
    for (const auto& r : refused) {
        // "missing" is deliberately not created. It has no mount of its own and falls under the
        // writable root, yet it must get the same message as the read-only mount.
        if (std::string(r.folder) != "missing")
            std::filesystem::create_directories(base + r.folder);
        UIDriver::QueueFileDialogAnswer(1, {U16(base + r.folder)});
        UIDriver::Click(Root(), "UI_TextButtonBrowseScratchDisk");
        const auto boxes = MessageBoxes();
        // A fatal check, because back() on an empty vector is undefined behaviour.
        ASSERT_FALSE(boxes.empty()) << r.folder;
        EXPECT_EQ(boxes.back().title, u"Invalid location");
        ASSERT_FALSE(boxes.back().texts.empty());
        EXPECT_EQ(boxes.back().texts.back(), r.message) << r.folder;
        EXPECT_EQ(Label("UI_StaticTextScratchDiskLabel"), mFiles) << r.folder;
    }
    // Baseline for the rest of the test: neither the cancelled chooser nor the usable folder may
    // add a message box.
    const size_t stops = MessageBoxes().size();
    UIDriver::QueueFileDialogAnswer(0);
    UIDriver::Click(Root(), "UI_TextButtonBrowseScratchDisk");
    EXPECT_EQ(Label("UI_StaticTextScratchDiskLabel"), mFiles);

    // No table entry names this folder, so the rw ext4 root entry covers it.
    const std::string usable = mDir.File("usable");
    std::filesystem::create_directories(usable);
    UIDriver::QueueFileDialogAnswer(1, {U16(usable)});
    UIDriver::Click(Root(), "UI_TextButtonBrowseScratchDisk");
    EXPECT_EQ(Label("UI_StaticTextScratchDiskLabel"), Full(U16(usable)));
    EXPECT_EQ(MessageBoxes().size(), stops);
    EXPECT_EQ(Cache()->GetMediaCacheFolder(), mFiles) << "nothing reaches the Backend before OK";
}

// The Backend's own database folder is neither checked nor changed; a new
// one asks: Move sets the wish, Delete clears it, Cancel keeps both.
TEST_F(MediaPageTest, NewDatabaseFolderAsksMoveOrDelete)
{
    Cache()->SetMediaCacheDatabaseFolder(Full(mDatabase), false);
    // The whole root is an optical disc here, so a location check on any folder would raise a stop
    // message. An empty message list thus shows that the check was skipped for the current folder.
    const std::string table = "1 0 11:0 / / rw - iso9660 /dev/sr0 ro\n";
    Win32::testing::SetMountInfoForTesting(&table, nullptr);
    Make();
    UIDriver::QueueFileDialogAnswer(1, {mDatabase});
    UIDriver::Click(Root(), "UI_TextButtonBrowseScratchDB");
    EXPECT_TRUE(MessageBoxes().empty()) << "the same folder is not checked";
    EXPECT_EQ(Label("UI_StaticTextScratchDBLabel"), Full(mDatabase));
    Win32::testing::SetMountInfoForTesting(nullptr, nullptr);
    const std::string plain = "1 0 252:1 / / rw - ext4 /dev/vda1 rw\n";
    Win32::testing::SetMountInfoForTesting(&plain, nullptr);

    // The order matters, as each row starts from the state the last one left. The second
    // "moveButton" turns the wish back on after Delete, so the two cancelling rows must keep true;
    // had they followed Delete directly, keeping the wish and clearing it would look the same.
    const struct {
        const char* button;
        bool changed;
        bool move;
    } answers[] = {{"moveButton", true, true},
                   {"deleteButton", true, false},
                   {"moveButton", true, true},
                   {"cancelButton", false, true},
                   {nullptr, false, true}};
    int n = 0;
    for (const auto& a : answers) {
        // A new name each round, newdb0 to newdb4, so the choice is never the current folder and
        // the prompt appears every time.
        const std::string folder = mDir.File("newdb" + std::to_string(n++));
        std::filesystem::create_directories(folder);
        const UTF16String before = Label("UI_StaticTextScratchDBLabel");
        UIDriver::QueueFileDialogAnswer(1, {U16(folder)});
        // Building a std::string from a null pointer is undefined, so the null row becomes an
        // empty string, which the script reads as "close without pressing a button".
        const std::string button = a.button ? a.button : "";
        // The script is queued before the click because the click runs the modal prompt and
        // returns only once it is closed.
        UIDriver::QueueModalScript(
            [button](qelui::ui::OS_Dialog& prompt) {
                EXPECT_EQ(prompt.UI_GetTitle(), u"Media Cache Database");
                EXPECT_EQ(UIDriver::FindAs<UI_StaticText>(prompt, "MoveOrDeleteMessageText").GetValue(),
                          u"Move the existing media cache database to the new location, or delete it?");
                if (button.empty())
                    UIDriver::CloseDialog(prompt, 0);
                else
                    UIDriver::Click(prompt, button);
            },
            "MoveOrDeleteDialog");
        UIDriver::Click(Root(), "UI_TextButtonBrowseScratchDB");
        EXPECT_EQ(Label("UI_StaticTextScratchDBLabel"), a.changed ? Full(U16(folder)) : before) << folder;
        EXPECT_EQ(mPage->GetMoveExistingDatabase(), a.move) << folder;
    }
    // The two cancelled rows left newdb2 on the label with the wish set, and that pair is what
    // must reach the Backend.
    mPage->Accept();
    EXPECT_TRUE(Cache()->GetMoveExistingDatabase());
    EXPECT_EQ(Cache()->GetMediaCacheDatabaseFolder(), Label("UI_StaticTextScratchDBLabel"));
}

// A clean done within 100 ms keeps its dialog until 750 ms after the
// start; a longer one closes as soon as it completed; a cancelled dialog
// aborts, and the later completion still takes the page off the station.
TEST_F(MediaPageTest, CleanKeepsItsDialogUpAtLeast750ms)
{
    Make();
    // Both rows follow from the 750 ms minimum: 0.08 + 0.67 = 0.75, while 0.9 is already past it
    // and leaves nothing to wait for.
    const struct {
        double doneAfter; // seconds from the start to the completion
        double openFor;   // seconds after completion it must stay open
    } cases[] = {{0.08, 0.67}, {0.9, 0.0}};
    for (const auto& c : cases) {
        bool checked = false;
        // The captures by reference rely on the script running inside the click below, before this
        // round's locals end. The checked flag proves that it ran; without it, a dialog that never
        // appeared would pass unnoticed.
        UIDriver::QueueModalScript([&](qelui::ui::OS_Dialog& shown) {
            // Casting to a reference throws std::bad_cast if some other dialog comes up.
            auto& progress = dynamic_cast<qelui::dialogs::UI_ProgressDialog&>(shown);
            EXPECT_EQ(progress.UI_GetTitle(), u"Clean Media Cache Database");
            QDR::StationUtils::BroadcastMessage(TestClean::Last().station, QDR::UpdateOperationProgressMessage(0.5f));
            // The bar runs to 1000, so a progress of 0.5 reads as 500 and completion as 1000.
            EXPECT_EQ(progress.GetProgressBar()->GetValue(), 500);
            EXPECT_EQ(progress.GetText(), u"Cleaning Media Cache Database...");
            UIDriver::AdvanceClock(c.doneAfter);
            QDR::StationUtils::BroadcastMessage(TestClean::Last().station, QDR::OperationCompleteMessage());
            UIDriver::Settle();
            EXPECT_EQ(progress.GetProgressBar()->GetValue(), 1000);
            if (c.openFor > 0) {
                EXPECT_FALSE(progress.IsClosed());
                // For the first row this stops at 0.08 + 0.66 = 0.74 s, just short of the limit;
                // the next 0.02 s step reaches 0.76 s and must close the dialog.
                UIDriver::AdvanceClock(c.openFor - 0.01);
                EXPECT_FALSE(progress.IsClosed()) << c.doneAfter;
                UIDriver::AdvanceClock(0.02);
            }
            EXPECT_TRUE(progress.IsClosed()) << c.doneAfter;
            checked = true;
        });
        UIDriver::Click(Root(), "UI_TextButtonCleanScratchDB");
        EXPECT_TRUE(checked);
        EXPECT_EQ(TestClean::Last().starts, 1);
        EXPECT_EQ(TestClean::Last().aborts, 0);
    }

    // The user presses Cancel at the first progress shown.
    UIDriver::QueueProgressCancel(1);
    // The single progress message gives the queued cancel its trigger; no completion is sent while
    // the dialog is up.
    UIDriver::QueueModalScript([](qelui::ui::OS_Dialog&) {
        QDR::StationUtils::BroadcastMessage(TestClean::Last().station, QDR::UpdateOperationProgressMessage(0.1f));
    });
    UIDriver::Click(Root(), "UI_TextButtonCleanScratchDB");
    EXPECT_EQ(TestClean::Last().aborts, 1);
    const QDR::StationID station = TestClean::Last().station;
    // Sent after the dialog has gone, since the aborted TestClean never completes by itself.
    QDR::StationUtils::BroadcastMessage(station, QDR::OperationCompleteMessage());
    UIDriver::Settle();
    // A false result means there was no such listener left to remove, so the page had already been
    // taken off. The cast passes the page as the Listener base that the station knows.
    EXPECT_FALSE(QDR::StationUtils::RemoveListener(station, static_cast<QDR::Listener*>(mPage.get())))
        << "the completion took the page off the station";
}

} // namespace
} // namespace qstest
