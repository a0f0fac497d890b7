// The Metadata page: the option word, the two template lists over their
// folders, the editor's templates, deleting a rule and the pictures.
#include "PreferenceTestSupport.h"

#include <fstream>

#include "BE/Backend.h"
#include "BE/Project.h"
#include "PreferencePages.h"
#include "qelui/ui/TextMetrics.h"
#include "transcodecore/XMPHelpers.h"

namespace qstest {
namespace {

namespace FE = QVT::Frontend;
using qelui::controls::UI_Popup;
using zereviz::UTF16String;

// Base fixture for the page tests. Preferences and template files are put in place first and
// Make() then builds a page that reads them, so a test that changes either one must call Make()
// again to see the effect.
class MetadataPageTest : public PreferencePageTest {
protected:
    void SetUp() override
    {
        // The order matters: the base fixture comes up before the backend and goes down after it.
        // If the ASSERT fails, googletest skips the test body but still runs TearDown, which copes
        // with an empty mFolders and a null mPage.
        PreferencePageTest::SetUp();
        ASSERT_GE(BE::Initialize(), 0);
        // This order fixes the indices in mFolders: 0 is the export-template folder and 1 the rule
        // folder. Put() relies on it.
        for (bool exportTemplate : {true, false}) {
            const std::string folder =
                zereviz::utility::UTF16to8(TranscodeCore::GetTemplateFolderDir(exportTemplate).FullPath());
            // A folder that does not exist is no error for remove_all, and the error_code overload
            // reports other failures without throwing. create_directories has no such argument, so
            // it throws if the folder cannot be made.
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
            std::filesystem::create_directories(folder);
            mFolders.push_back(folder);
        }
    }
    void TearDown() override
    {
        // Drops the fixture's reference to the page while the backend and the base fixture are
        // still up, undoing SetUp in reverse.
        mPage = {};
        for (const std::string& folder : mFolders) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
        BE::Shutdown();
        PreferencePageTest::TearDown();
    }
    // A file in the export-template (true) or rule folder.
    std::string Put(bool exportTemplate, const std::string& name)
    {
        std::string path = mFolders[exportTemplate ? 0 : 1];
        // Adds the separator only when the folder path lacks one. The returned string is compared
        // with the stored preference character by character, so a doubled slash would matter.
        if (path.back() != '/')
            path += "/";
        path += name;
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before the path is returned.
        std::ofstream(path) << "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
        return path;
    }
    FE::MetadataPreferencePage& Make()
    {
        // The new page is constructed while mPage still holds the previous one; the assignment
        // then drops that reference. References obtained through Root() or Popup() before this
        // call must not be used after it.
        mPage = qelui::ui::NodeRef<FE::MetadataPreferencePage>(new FE::MetadataPreferencePage(3, Parent()));
        return *mPage;
    }
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the page's own reference keeps its root
    qelui::ui::UI_Node& Root() { return *mPage->GetRoot(); }
    UI_Popup& Popup(const char* id) { return UIDriver::FindAs<UI_Popup>(Root(), id); }
    std::vector<UTF16String> Items(const char* id)
    {
        std::vector<UTF16String> items;
        for (const auto& item : Popup(id).GetItems())
            items.push_back(item.text);
        return items;
    }
    bool Disabled(const char* id) { return UIDriver::Find(Root(), id)->IsDisabled(); }
    static uint32_t Word()
    {
        uint32_t word = 0;
        // The expectation separates a stored 0 from a missing key, which would otherwise both come
        // back as 0.
        EXPECT_TRUE(Prefs().GetULongValue("XMPExportOptions", word));
        return word;
    }

    std::vector<std::string> mFolders;
    qelui::ui::NodeRef<FE::MetadataPreferencePage> mPage;
};

// The word's defaults and what a stored word shows; accept keeps bits 0 to
// 3 only; the fixed entries disable Edit and Delete.
TEST_F(MetadataPageTest, OptionWordShownAndStored)
{
    // Bit 0 is the sidecar file, bit 1 embedding, bit 2 Exclude All and bit 3 the markers. So 10
    // (8 + 2) shows embedding with markers, and 5 (4 + 1) a sidecar with Exclude All. 0xF3 loses
    // its high bits and is stored as 3, while 0x10 has no low bits and becomes 0.
    const struct {
        std::optional<uint32_t> stored;
        const char16_t* option;
        bool markers;
        const char16_t* rule;
        uint32_t accepted;
    } cases[] = {
        {std::nullopt, u"Embed in Output File", true, u"Preserve All", 10},
        {5, u"Create Sidecar File", false, u"Exclude All", 5},
        {0xF3, u"Embed in Output File and Create Sidecar File", false, u"Preserve All", 3},
        {0x10, u"None", false, u"Preserve All", 0},
    };
    for (const auto& c : cases) {
        // Each round stores a word on Accept, so without clearing, a case with no stored word
        // would see the one left by an earlier round.
        Prefs().ClearPreferences();
        if (c.stored)
            Prefs().SetULongValue("XMPExportOptions", *c.stored);
        Make();
        EXPECT_EQ(mPage->GetTitle(), u"Metadata");
        EXPECT_EQ(Popup("UI_PopupExportOption").GetSelectedText(), c.option);
        EXPECT_EQ(
            UIDriver::FindAs<qelui::controls::UI_Checkbox>(Root(), "UI_CheckboxExportSequenceMarkers").IsChecked(),
            c.markers);
        EXPECT_EQ(Popup("UI_PopupThinningTemplateList").GetSelectedText(), c.rule);
        EXPECT_EQ(Popup("UI_PopupTemplateList").GetSelectedText(), u"All Metadata");
        for (const char* id : {"UI_TextButtonEditTemplate", "UI_TextButtonDeleteTemplate",
                               "UI_TextButtonEditThinningTemplate", "UI_TextButtonDeleteThinningTemplate"})
            EXPECT_TRUE(Disabled(id)) << id;
        EXPECT_FALSE(Disabled("UI_TextButtonNewTemplate"));
        mPage->Accept();
        EXPECT_EQ(Word(), c.accepted);
        // Accept writes the word even when nothing was touched, but neither filling in the default
        // 10 nor cutting 0xF3 down to 3 counts as a usage change.
        EXPECT_TRUE(UsageRecorder::Pairs().empty());
    }
}

// Only ".xmp" files (any letter case) are listed; a rule file stores its
// path and clears bit 2; the fixed rules store an empty path with bit 2
// clear or set; changes record their usage pairs.
TEST_F(MetadataPageTest, RuleChoicesStorePathAndBit)
{
    // One file in each folder shows that each list reads only its own folder, and the titles drop
    // the extension.
    const std::string rule = Put(false, "keep.XMP");
    Put(false, "notes.txt");
    Put(true, "stamp.xmp");
    // 14 is 8 + 4 + 2, so bit 2 starts out set and choosing the rule file first has to clear it.
    Prefs().SetULongValue("XMPExportOptions", 14);
    Make();
    EXPECT_EQ(Items("UI_PopupThinningTemplateList"),
              (std::vector<UTF16String>{u"Preserve All", u"Exclude All", u"keep"}));
    EXPECT_EQ(Items("UI_PopupTemplateList"), (std::vector<UTF16String>{u"All Metadata", u"stamp"}));

    const struct {
        size_t index;
        std::string path;
        bool exclude;
    } choices[] = {{2, rule, false}, {0, "", false}, {1, "", true}};
    for (const auto& c : choices) {
        UIDriver::SelectItem(Root(), "UI_PopupThinningTemplateList", c.index);
        EXPECT_EQ(Disabled("UI_TextButtonEditThinningTemplate"), c.path.empty());
        mPage->Accept();
        // The fallback "?" differs from an empty path, so a key that was never written cannot pass
        // for a stored empty one.
        EXPECT_EQ(Stored("PantryThinningTemplateFilePath", UTF16String(u"?")), zereviz::utility::UTF8to16(c.path));
        EXPECT_EQ((Word() & FE::kXMPExcludeSource) != 0, c.exclude) << c.index;
    }
    UIDriver::SelectItem(Root(), "UI_PopupExportOption", 3);
    UIDriver::SetCheck(Root(), "UI_CheckboxExportSequenceMarkers", false);
    UIDriver::SetCheck(Root(), "UI_CheckboxWriteXMPID", true);
    // Removes the pairs recorded by the Accept calls in the loop. The rule has not changed since
    // the last of them, so only the three controls set above are expected.
    UsageRecorder::Pairs().clear();
    mPage->Accept();
    EXPECT_EQ(UsageRecorder::Pairs(), (FE::UsagePairs{{"WriteXMPIdOnImport", "Turned On"},
                                                      {"ExportMasterSpeechTrackandSequenceMarkers", "Turned Off"},
                                                      {"XMPExportOptions", "None"}}));
    // This choice is kept in the backend's media cache settings, not in the option word.
    EXPECT_TRUE(BE::GetBackend()->GetMediaCacheSettings()->GetWriteXMPIDOnImport());

    // A stored rule path is selected again by its title.
    Make();
    EXPECT_EQ(Popup("UI_PopupThinningTemplateList").GetSelectedText(), u"Exclude All");
    // The stored word still has bit 2 set here, so selecting "keep" below shows that a stored path
    // takes precedence over the bit.
    Prefs().SetStringValue("PantryThinningTemplateFilePath", zereviz::utility::UTF8to16(rule));
    Make();
    EXPECT_EQ(Popup("UI_PopupThinningTemplateList").GetSelectedText(), u"keep");
}

// Deleting the selected rule asks Yes/No over the page, removes the file
// and the item and goes back to the entry bit 2 of the word read at
// construction names; No changes nothing.
TEST_F(MetadataPageTest, DeleteRuleAsksAndRemoves)
{
    // Bit 2 is set in 14 and clear in 10, so the two rounds fall back to Exclude All and Preserve
    // All.
    for (uint32_t word : {uint32_t(14), uint32_t(10)}) {
        const std::string rule = Put(false, "old.xmp");
        Prefs().SetULongValue("XMPExportOptions", word);
        Prefs().SetStringValue("PantryThinningTemplateFilePath", zereviz::utility::UTF8to16(rule));
        Make();
        ASSERT_EQ(Popup("UI_PopupThinningTemplateList").GetSelectedText(), u"old");
        // 0x40 answers No and 0x10 Yes; together they make the button mask 80. An answer has to be
        // queued before the click, because the box is shown and answered during it.
        UIDriver::QueueMessageBoxAnswer(0x40);
        UIDriver::Click(Root(), "UI_TextButtonDeleteThinningTemplate");
        EXPECT_TRUE(std::filesystem::exists(rule));
        UIDriver::QueueMessageBoxAnswer(0x10);
        UIDriver::Click(Root(), "UI_TextButtonDeleteThinningTemplate");
        // The log also holds the box answered with No, so the last entry is the one that led to
        // the deletion.
        const LogEntry box = MessageBoxes().back();
        EXPECT_EQ(box.title, u"Delete Preservation Rule");
        EXPECT_EQ(box.buttons, 80u);
        EXPECT_EQ(box.defaultButton, 0x10u);
        EXPECT_EQ(box.icon, 2);
        ASSERT_FALSE(box.texts.empty());
        EXPECT_EQ(box.texts.back(), u"Delete the preservation rule 'old'? This cannot be undone.");
        EXPECT_FALSE(std::filesystem::exists(rule));
        EXPECT_EQ(Items("UI_PopupThinningTemplateList"), (std::vector<UTF16String>{u"Preserve All", u"Exclude All"}));
        EXPECT_EQ(Popup("UI_PopupThinningTemplateList").GetSelectedText(),
                  (word & FE::kXMPExcludeSource) ? u"Exclude All" : u"Preserve All");
        EXPECT_TRUE(Disabled("UI_TextButtonDeleteThinningTemplate"));
        // The path list runs parallel to the pop-up's items, so the rule's path must go along with
        // its item, leaving the two fixed entries.
        EXPECT_EQ(mPage->GetPaths(false).size(), 2u);
    }
}

// A template saved by the editor is added and selected; saved again under
// the same path it selects the existing item.
TEST_F(MetadataPageTest, EditorTemplatesJoinTheList)
{
    Make();
    // The script runs while the click on New has the modal dialog open, so it must be queued
    // beforehand.
    UIDriver::QueueModalScript(
        [](qelui::ui::OS_Dialog& d) {
            UIDriver::TypeAndCommit(d, "UI_TextEditTemplateName", u"alpha");
            UIDriver::Click(d, "UI_TextButtonOK");
        },
        "MetadataTemplateExportDialog");
    UIDriver::Click(Root(), "UI_TextButtonNewTemplate");
    EXPECT_EQ(Items("UI_PopupTemplateList"), (std::vector<UTF16String>{u"All Metadata", u"alpha"}));
    EXPECT_EQ(Popup("UI_PopupTemplateList").GetSelectedText(), u"alpha");
    EXPECT_FALSE(Disabled("UI_TextButtonEditTemplate"));

    UIDriver::SelectItem(Root(), "UI_PopupTemplateList", 0);
    UIDriver::SelectItem(Root(), "UI_PopupTemplateList", 1);
    // No name is typed this time, so the template keeps its path. Adding an item without looking
    // for that path first would list "alpha" twice.
    UIDriver::QueueModalScript([](qelui::ui::OS_Dialog& d) { UIDriver::Click(d, "UI_TextButtonOK"); },
                               "MetadataTemplateExportDialog");
    UIDriver::Click(Root(), "UI_TextButtonEditTemplate");
    EXPECT_EQ(Items("UI_PopupTemplateList"), (std::vector<UTF16String>{u"All Metadata", u"alpha"}));
    EXPECT_EQ(Popup("UI_PopupTemplateList").GetSelectedText(), u"alpha");
    mPage->Accept();
    // Index 1 is the path of "alpha", since index 0 belongs to the fixed entry All Metadata.
    EXPECT_EQ(Stored("TopLevelThinningTemplateFilePath", UTF16String()), mPage->GetPaths(true)[1]);
}

// Longer texts: the button groups grow leftwards keeping their right
// edges, the labels end at one edge, the pop-ups fill up to the buttons.
TEST_F(MetadataPageTest, LayoutFitsLongerTexts)
{
    // The widths must be set before Make(), as the page is not laid out again afterwards in this
    // test.
    qelui::ui::ScopedTextMetrics metrics;
    metrics.SetWidth(u"Edit", 90).SetWidth(u"New", 70).SetWidth(u"Preservation Rules:", 150.5f);
    Make();
    auto frame = [&](const char* id) { return UIDriver::Find(Root(), id)->UI_GetLocalRectF(true); };
    // The buttons' recommended sizes are asked for rather than assumed, as they need not equal the
    // bare text widths 70 and 90.
    const float newWidth = std::ceil(UIDriver::Find(Root(), "UI_TextButtonNewTemplate")->UI_GetRecommendedSize().width);
    const float editWidth =
        std::ceil(UIDriver::Find(Root(), "UI_TextButtonEditTemplate")->UI_GetRecommendedSize().width);
    for (const char* holder : {"UI_SubViewTopLevelThinningButtonsHolder", "UI_SubViewPantryThinningButtonsHolder"}) {
        const qelui::ui::Rect r = frame(holder);
        // With the right edge held at 434, the left edge is 414 minus both button widths, so wider
        // texts move it left.
        EXPECT_FLOAT_EQ(r.left + r.width, 434) << holder;
        EXPECT_FLOAT_EQ(r.width, newWidth + editWidth + 20) << holder;
    }
    EXPECT_FLOAT_EQ(frame("UI_TextButtonEditTemplate").left, newWidth);
    // 150.5 is rounded up to 151, giving an edge of 164. The rules label is 154 wide and so starts
    // at 10, where the checkbox must start too.
    const float edge = 151 + 13;
    const qelui::ui::Rect rules = frame("UI_StaticTextThinningTemplate");
    EXPECT_FLOAT_EQ(rules.left + rules.width, edge);
    EXPECT_FLOAT_EQ(rules.width, 151 + 3);
    const qelui::ui::Rect option = frame("UI_StaticTextExportOption");
    // The frames are relative to their parents, so the common edge reads 174 for this label and
    // 164 for the other.
    EXPECT_FLOAT_EQ(option.left + option.width, edge + 10);
    const qelui::ui::Rect list = frame("UI_PopupTemplateList");
    EXPECT_FLOAT_EQ(list.left, edge + 6);
    EXPECT_FLOAT_EQ(list.left + list.width, frame("UI_SubViewTopLevelThinningButtonsHolder").left - 5);
    EXPECT_FLOAT_EQ(frame("UI_CheckboxExportSequenceMarkers").left, rules.left);
}

TEST(MetadataPagePictures, DeleteButtonNames)
{
    // State 2 gives the "_R" picture, but 6, which adds bit 2, falls back to "_N". Icon 1 appends
    // "_D" whatever the state.
    const struct {
        uint32_t state;
        int32_t icon;
        const char* name;
    } cases[] = {{0, 0, "P_Delete_Sm_N"}, {2, 0, "P_Delete_Sm_R"},   {6, 0, "P_Delete_Sm_N"},
                 {1, 0, "P_Delete_Sm_N"}, {2, 1, "P_Delete_Sm_R_D"}, {0, 1, "P_Delete_Sm_N_D"}};
    for (const auto& c : cases)
        EXPECT_EQ(FE::MetadataPreferencePage::DeletePictureName(c.state, c.icon), c.name) << c.state << c.icon;
}

} // namespace
} // namespace qstest
