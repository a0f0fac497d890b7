// The language preference: the stored index turned into a language ID, the
// names read from the library's text, and the pop-up storing at once.
#include "FrontendTestSupport.h"

#include "FrontendConstants.h"
#include "LanguagePreference.h"
#include "appground/Preferences.h"
#include "queueshell/Frontend.h"
#include "queueshell/Language.h"

namespace qstest {
namespace {

namespace FE = QVT::Frontend;
using zereviz::UTF16String;

class LanguageTest : public FrontendTest {
protected:
    void SetUp() override
    {
        // Every test starts from empty preferences.
        Prefs().ClearPreferences();
        FrontendTest::SetUp();
    }
    static QVT::foundation::CPreferences& Prefs() { return QVT::foundation::CPreferences::GetInstance(); }
    static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
    static std::vector<UTF16String> Items(const qelui::controls::UI_Popup& popup)
    {
        std::vector<UTF16String> items;
        for (const auto& item : popup.GetItems())
            items.push_back(item.text);
        return items;
    }
};

TEST_F(LanguageTest, StoredIndexGivesTheLanguageID)
{
    EXPECT_EQ(FE::GetLanguageIDFromPref(), 0) << "nothing stored";
    const struct {
        int32_t stored;
        uint16_t id;
    } cases[] = {{0, 0}, {2, 0x0409}, {12, 0x0416}, {16, 0x0804}, {17, 0x0404}, {1, 0}, {18, 0}, {-1, 0}};
    for (const auto& c : cases) {
        Prefs().SetIntValue(FE::sLanguagePrefKey.c_str(), c.stored);
        EXPECT_EQ(FE::GetLanguageIDFromPref(), c.id) << c.stored;
    }
}

// The shipped text: the mark, CRLF lines, no line end after the last, the
// tab behind "Español" and the Latin P of "Pусский".
TEST_F(LanguageTest, ShippedNamesResource)
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FE::GetModuleResourceManager()->GetBinary("txt", "Languages", bytes));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(text.substr(3, 18), "en_us:English\r\nfr_");
    EXPECT_NE(text.find("es_es:Espa\xC3\xB1ol\t\r\n"), std::string::npos);
    EXPECT_NE(text.find("ru_ru:P\xD1\x83"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 16), "\r\ntr_tr:T\xC3\xBCrk\xC3\xA7"
                                             "e");

    const auto names = FE::ReadLanguageNames();
    EXPECT_EQ(names.size(), 16u);
    EXPECT_EQ(names.at("es_es"), "Espa\xC3\xB1ol");
}

// Default, a line, then the languages whose texts are installed (English
// alone), each valued by its place in the full list; the stored choice is
// selected and the user's is stored before any OK. A stored language
// without texts shows Default and stays stored until the user chooses.
TEST_F(LanguageTest, PopupOffersOnlyInstalledLanguagesAndStoresAtOnce)
{
    EXPECT_EQ(FE::GetInstalledLanguageCodes(), (std::vector<std::string>{"en_us"}));
    const struct {
        int32_t stored;
        int32_t shown;
    } cases[] = {{0, 0}, {2, 2}, {4, 0}, {1, 0}, {18, 0}, {-1, 0}};
    for (const auto& c : cases) {
        Prefs().SetIntValue(FE::sLanguagePrefKey.c_str(), c.stored);
        qelui::ui::NodeRef<qelui::controls::UI_Popup> popup(new qelui::controls::UI_Popup("UI_PopupLanguage"));
        FE::FillLanguagePopup(*popup, FE::ReadLanguageNames());
        ASSERT_EQ(popup->Size(), 3u);
        EXPECT_EQ(popup->GetItems()[0].text, u"Default");
        EXPECT_TRUE(popup->GetItems()[1].separator) << "a line, not an empty item";
        EXPECT_EQ(popup->GetItems()[2].text, u"English");
        EXPECT_EQ(popup->GetItems()[2].value, 2);
        EXPECT_EQ(popup->GetValue(), c.shown) << c.stored;
        int32_t stored = 0;
        EXPECT_TRUE(Prefs().GetIntValue(FE::sLanguagePrefKey.c_str(), stored));
        EXPECT_EQ(stored, c.stored) << "filling the list stores nothing";
        if (c.stored == 4) {
            UIDriver::SelectItem(*popup, "UI_PopupLanguage", 2);
            EXPECT_TRUE(Prefs().GetIntValue(FE::sLanguagePrefKey.c_str(), stored));
            EXPECT_EQ(stored, 2);
            EXPECT_FALSE(popup->UserSelect(1)) << "the line cannot be chosen";
        }
    }
    EXPECT_TRUE(FE::HasInstalledTexts(0x0409));
    EXPECT_FALSE(FE::HasInstalledTexts(0x0407));
}

TEST_F(LanguageTest, OddResourcesKeepTheItems)
{
    // Two bytes: no names, still the three items, English without a name.
    qelui::ui::NodeRef<qelui::controls::UI_Popup> popup(new qelui::controls::UI_Popup);
    FE::FillLanguagePopup(*popup, FE::ReadLanguageNames(Bytes("ab")));
    ASSERT_EQ(popup->Size(), 3u);
    EXPECT_EQ(popup->GetItems()[2].text, u"");
    EXPECT_EQ(popup->GetSelectedIndex(), 0);

    // A name with blanks keeps its first word; the others name themselves;
    // a later code replaces an earlier one; a token without a colon is both.
    const auto names = FE::ReadLanguageNames(Bytes("\xEF\xBB\xBF"
                                                   "de_de:Hoch Deutsch\r\nx:1\r\nx:2 plain"));
    const std::map<std::string, std::string> expected{
        {"de_de", "Hoch"}, {"Deutsch", "Deutsch"}, {"x", "2"}, {"plain", "plain"}};
    EXPECT_EQ(names, expected);
}

} // namespace
} // namespace qstest
