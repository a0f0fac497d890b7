// Preset search: the console command's output, the dialog's patterns and
// list, and the command registered by the window.
#include "QueueViewSupport.h"

#include <fstream>
#include <sstream>

#include "FrontendConstants.h"
#include "PresetSearch.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/ObjectImpl.h"
#include "QVTWindowImpl.h"
#include "queueshell/Frontend.h"
#include "queueshell/PresetSearchDialog.h"

namespace qstest {
namespace {

namespace FE = QVT::Frontend;
using zereviz::UTF16String;

// A preset database whose search records the pattern and visits its names.
class TestPresetDb : public QDR::ObjectImpl<TestPresetDb, TranscodeCore::IPresetDb> {
public:
    // The list is static because the class factory makes the instances and a test never holds one.
    // It sets what every instance will report, and it outlives the test, so TearDown clears it.
    static std::vector<UTF16String>& Names()
    {
        static std::vector<UTF16String> names;
        return names;
    }
    static std::vector<UTF16String>& Patterns()
    {
        static std::vector<UTF16String> patterns;
        return patterns;
    }
    // Called by the class factory for the registered class ID. Each call makes a new object, yet
    // all of them share the static names and patterns.
    static void Create(QDR::InterfaceRef<QDR::QDRUnknown>& out)
    {
        out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(QDR::MakeObject<TestPresetDb>());
    }

    bool StartMonitoring() override { return false; }
    bool StopMonitoring() override { return false; }
    QDR::Result AddPresetsFromFolderToDb(const UTF16String&, bool, TranscodeCore::PresetType) override { return 0; }
    QDR::Result AddPresetFileToDb(const UTF16String&, TranscodeCore::PresetType) override { return 0; }
    bool IsFolderCached(const UTF16String&) override { return false; }
    bool ConsolidatePresetsDb(const UTF16String&, bool) override { return false; }
    // Records the text, then offers every name without matching it against the pattern, so a test
    // alone decides the results. A visitor that returns false ends the search early, and the
    // result is still 0.
    QDR::Result SearchPreset(const UTF16String& text, TranscodeCore::PresetIterator* iterator) override
    {
        Patterns().push_back(text);
        for (const UTF16String& name : Names())
            if (!iterator->Visit(name, 0, 0, u"", u""))
                break;
        return 0;
    }
    QDR::Result FindPresets(uint32_t, uint32_t, const UTF16String&, const std::vector<UTF16String>&, bool,
                            TranscodeCore::PresetIterator*) override
    {
        return 0;
    }
    QDR::Result RemovePresetFromDb(const UTF16String&) override { return 0; }
    TranscodeCore::IPresetDbRef GetSelfRef() override { return TranscodeCore::IPresetDbRef(this); }
};

// The engine's own database, registered again after a test replaced it.
void CreateRealPresetDb(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    // Hands out the database that GetPresetDb holds instead of constructing another one.
    out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(TranscodeCore::GetPresetDb().Get_NoThrow());
}

// None leaves the class ID unregistered, which is how the tests provoke the null-interface error.
enum class Db { Real, Test, None };

class PresetSearchTest : public QueueViewTest {
protected:
    // Registrations and the static lists outlast a test, so both are put back here before the base
    // fixture is taken down.
    void TearDown() override
    {
        UseDb(Db::Real);
        TestPresetDb::Names().clear();
        TestPresetDb::Patterns().clear();
        QueueViewTest::TearDown();
    }
    static void UseDb(Db db)
    {
        // The old class is always removed first, so the ID never has two registrations. For
        // Db::None the work ends here.
        QDR::ClassFactory::UnregisterQDRClass(FE::kPresetDBClassID);
        if (db == Db::Test)
            QDR::ClassFactory::RegisterQDRClass(FE::kPresetDBClassID, "kPresetDBClassID", "TestPresetDb",
                                                &TestPresetDb::Create, &QDR::QDRGetClassCategories);
        else if (db == Db::Real)
            QDR::ClassFactory::RegisterQDRClass(FE::kPresetDBClassID, "kPresetDBClassID", "PresetDb",
                                                &CreateRealPresetDb, &QDR::QDRGetClassCategories);
    }
    // The command's output, and whether it raised the null-interface error.
    static std::string Run(const UTF16String& arguments, bool* raised = nullptr)
    {
        // The stream is declared outside the try block, so whatever was written before an
        // exception is still returned. Exceptions of other types pass through to the test.
        std::basic_ostringstream<char16_t> out;
        FE::SearchPresetCache command(FE::kSearchPresetCommand, FE::kSearchPresetHelp);
        bool threw = false;
        try {
            command.Execute(arguments, out);
        } catch (const QDR::NullInterfaceException&) {
            threw = true;
        }
        // Written on success too, so a flag left true by an earlier call is reset.
        if (raised)
            *raised = threw;
        return zereviz::utility::UTF16to8(out.str());
    }
    // Splits at "\r\n" and drops the terminators. Text after the last terminator is not returned
    // but fails the check below: for "a\r\nb" the result is {"a"}, and the position stops at 3
    // while the size is 4. Empty text gives no lines and passes.
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        size_t at = 0;
        for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(text.substr(at, end - at));
        EXPECT_EQ(at, text.size()) << "a line without its \\r\\n";
        return lines;
    }
    static std::vector<std::string> ListedNames(qelui::controls::UI_ListBox& list)
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < list.CountItems(); ++i)
            names.push_back(zereviz::utility::UTF16to8(FE::PresetSearchItemText(*list.GetItem(i))));
        return names;
    }
};

// The parentheses matter: braces would make a string of two characters instead of 47 dashes.
const std::string kRule(47, '-');

// Header, the names, the timing line: every line ended by "\r\n"; with no
// database the header is written and the error leaves Execute; the real
// database visits nothing.
TEST_F(PresetSearchTest, ConsoleCommandOutput)
{
    UseDb(Db::Test);
    TestPresetDb::Names() = {u"HD 1080i", u"HD 720p", u"HDV"};
    std::vector<std::string> lines = Lines(Run(u"%hd%"));
    // Three header lines, three names and the timing line.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], kRule);
    EXPECT_EQ(lines[1], "Results for SearchPreset on '%hd%'");
    EXPECT_EQ(lines[2], kRule);
    EXPECT_EQ((std::vector<std::string>(lines.begin() + 3, lines.begin() + 6)),
              (std::vector<std::string>{"HD 1080i", "HD 720p", "HDV"}));
    const std::string timing = lines[6];
    EXPECT_EQ(timing.substr(0, 39), std::string(38, '-') + " ");
    // The line is 38 dashes and a space (39 characters), the number, then " secs" (5 characters).
    // More than 44 characters therefore means the number is not empty, which std::stod needs. For
    // "0.01" the line has 48 characters and the substring below takes 48 - 44 = 4.
    ASSERT_GT(timing.size(), 44u);
    EXPECT_EQ(timing.substr(timing.size() - 5), " secs");
    const std::string seconds = timing.substr(39, timing.size() - 44);
    EXPECT_GE(std::stod(seconds), 0.0) << seconds;
    EXPECT_EQ(TestPresetDb::Patterns(), (std::vector<UTF16String>{u"%hd%"}));

    // An empty argument is still searched for, and reaches the database unchanged.
    lines = Lines(Run(u""));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "Results for SearchPreset on ''");
    EXPECT_EQ(TestPresetDb::Patterns().back(), u"");

    UseDb(Db::None);
    bool raised = false;
    lines = Lines(Run(u"%a%", &raised));
    EXPECT_TRUE(raised);
    // The header survives the exception, but neither names nor a timing line follow.
    EXPECT_EQ(lines, (std::vector<std::string>{kRule, "Results for SearchPreset on '%a%'", kRule}));

    UseDb(Db::Real);
    lines = Lines(Run(u"%a%", &raised));
    EXPECT_FALSE(raised);
    // Header plus timing line, with no names between them.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].substr(0, 39), std::string(38, '-') + " ");
}

// The words of the typed text become the pattern.
TEST(PresetSearchPattern, FromTypedText)
{
    // The expected pattern is a "%" followed by each word with its own "%". A leading or doubled
    // space yields an empty word, so "hd  1080" splits into "hd", "" and "1080" and gives
    // "%hd%%1080%". A trailing space adds no word, while empty text counts as one empty word.
    const struct {
        const char16_t* text;
        const char16_t* pattern;
    } cases[] = {
        {u"hd 1080", u"%hd%1080%"},   {u"", u"%%"},      {u" hd", u"%%hd%"},
        {u"hd  1080", u"%hd%%1080%"}, {u"hd ", u"%hd%"}, {u"hd", u"%hd%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FE::BuildPresetSearchPattern(c.text), c.pattern) << zereviz::utility::UTF16to8(c.text);
}

TEST(PresetSearchPattern, SplitterSkipsRepeatsWhenAsked)
{
    // With true as the last argument, the doubled space gives no empty word between "a" and "b",
    // unlike the pattern table above.
    FE::WordSplitter words(u"a  b ", u" ", true);
    std::vector<UTF16String> got;
    for (UTF16String word; words.Next(word);)
        got.push_back(word);
    EXPECT_EQ(got, (std::vector<UTF16String>{u"a", u"b"}));
}

// The dialog lists everything at first, then only the last search's
// names; kinds 0 and 3 search nothing; without a database it is not made.
TEST_F(PresetSearchTest, DialogSearchesWhileTyping)
{
    // The database must be registered before the dialog is made, because the constructor already
    // runs a search.
    UseDb(Db::Test);
    TestPresetDb::Names() = {u"one", u"two"};
    auto dialog = qelui::ui::NodeRef<FE::PresetSearchDialog>(new FE::PresetSearchDialog(mSlots->Window()));
    EXPECT_EQ(dialog->UI_GetTitle(), u"Preset Search");
    EXPECT_EQ(dialog->UI_GetLocalRectF(false).width, 500);
    auto& list = UIDriver::FindAs<qelui::controls::UI_ListBox>(*dialog, "UI_ListBox");
    auto& edit = UIDriver::FindAs<qelui::controls::UI_TextEdit>(*dialog, "UI_TextEdit");
    // The first search uses a single "%", not the "%%" that empty typed text would give.
    EXPECT_EQ(TestPresetDb::Patterns(), (std::vector<UTF16String>{u"%"}));
    EXPECT_EQ(ListedNames(list), (std::vector<std::string>{"one", "two"}));

    // Changing the names shows that a new search replaces the old items: "one" and "two" must
    // disappear. "three" is listed although it does not fit the pattern, since the test database
    // does not filter.
    TestPresetDb::Names() = {u"three"};
    UIDriver::TypeAndCommit(*dialog, "UI_TextEdit", u"hd 1080");
    EXPECT_EQ(TestPresetDb::Patterns().back(), u"%hd%1080%");
    EXPECT_EQ(ListedNames(list), (std::vector<std::string>{"three"}));

    // Beginning and cancelling an edit must leave the number of recorded searches unchanged.
    const size_t searches = TestPresetDb::Patterns().size();
    edit.BeginInteractiveChange();
    edit.CancelInteractiveChange();
    EXPECT_EQ(TestPresetDb::Patterns().size(), searches);
    dialog = {};

    UseDb(Db::None);
    EXPECT_THROW(FE::PresetSearchDialog(mSlots->Window()), QDR::NullInterfaceException);
}

// The window registers both console commands; the registry then runs them.
TEST_F(PresetSearchTest, WindowRegistersTheConsoleCommands)
{
    // Both commands are removed first, so that finding them later proves that creating the window
    // registered them.
    zereviz::console::CommandRegistry::UnregisterCommand(FE::kSearchPresetCommand);
    zereviz::console::CommandRegistry::UnregisterCommand(FE::kSkyloomLoginCommand);
    auto host = qelui::ui::NodeRef<qelui::ui::UI_SubView>(new qelui::ui::UI_SubView("host"));
    host->UI_SetLocalRectF({0, 0, 809, 635});
    mSlots->Window()->ChildPushBack(qelui::ui::UI_NodeRef(host));
    // The flag is reached through the class and not an instance, so it can be set before the
    // window exists.
    FE::QVTWindowImpl::FirstDrawPending() = true;
    QVT::IQVTWindowRef window = QVT::CreateQueueShell(host.get());
    ASSERT_TRUE(window);
    EXPECT_EQ(zereviz::console::CommandRegistry::GetHelp(FE::kSearchPresetCommand),
              u"QVT.SearchPreset <string[Use % as wildcard]> - Command to search presets containing some text.");

    std::basic_ostringstream<char16_t> out;
    EXPECT_TRUE(zereviz::console::CommandRegistry::Execute(u"QVT.SearchPreset %a%", out));
    const std::vector<std::string> lines = Lines(zereviz::utility::UTF16to8(out.str()));
    // This test does not select a database, so only the three header lines are counted on.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Results for SearchPreset on '%a%'");

    std::basic_ostringstream<char16_t> login;
    EXPECT_TRUE(zereviz::console::CommandRegistry::Execute(u"QVT.SkyloomLogin", login));
    EXPECT_TRUE(login.str().empty());

    // The node pointer is taken from the window reference, so the child has to be removed from the
    // host before that reference is cleared.
    host->ChildRemove(dynamic_cast<FE::QVTWindowImpl*>(window.Get_NoThrow()));
    window = nullptr;
    Deliver();
    mSlots->Window()->ChildRemove(host.get());
}

} // namespace
} // namespace qstest
