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
    EXPECT_EQ(text.substr(text.size() - 16), "\r\ntr_tr:T\xC3\xBCrk\xC3\xA7" "e");

    const auto names = FE::ReadLanguageNames();
    EXPECT_EQ(names.size(), 16u);
    EXPECT_EQ(names.at("es_es"), "Espa\xC3\xB1ol");
}

// Default, an empty item, then the table's order; the stored index is
// selected and the user's choice is stored before any OK.
TEST_F(LanguageTest, PopupListsTableOrderAndStoresAtOnce)
{
    Prefs().SetIntValue(FE::sLanguagePrefKey.c_str(), 5);
    qelui::ui::NodeRef<qelui::controls::UI_Popup> popup(new qelui::controls::UI_Popup("UI_PopupLanguage"));
    FE::FillLanguagePopup(*popup, FE::ReadLanguageNames());
    EXPECT_EQ(Items(*popup),
              (std::vector<UTF16String>{u"Default", u"", u"English", u"Česky", u"Deutsch", u"Español", u"Français",
                                        u"Italiano", u"日本語", u"한국어", u"Nederlands", u"Polski", u"Português",
                                        u"Pусский", u"Svenska", u"Türkçe", u"简体中文", u"繁體中文"}));
    EXPECT_EQ(popup->GetSelectedIndex(), 5);
    UIDriver::SelectItem(*popup, "UI_PopupLanguage", 4);
    int32_t stored = 0;
    EXPECT_TRUE(Prefs().GetIntValue(FE::sLanguagePrefKey.c_str(), stored));
    EXPECT_EQ(stored, 4);
}

TEST_F(LanguageTest, OddResourcesKeepTheItems)
{
    // Two bytes: no names, still eighteen items.
    qelui::ui::NodeRef<qelui::controls::UI_Popup> popup(new qelui::controls::UI_Popup);
    FE::FillLanguagePopup(*popup, FE::ReadLanguageNames(Bytes("ab")));
    ASSERT_EQ(popup->Size(), 18u);
    for (size_t i = 1; i < 18; ++i)
        EXPECT_EQ(popup->GetItems()[i].text, u"") << i;
    EXPECT_EQ(popup->GetSelectedIndex(), 0);

    // A name with blanks keeps its first word; the others name themselves;
    // a later code replaces an earlier one; a token without a colon is both.
    const auto names = FE::ReadLanguageNames(Bytes("\xEF\xBB\xBF" "de_de:Hoch Deutsch\r\nx:1\r\nx:2 plain"));
    const std::map<std::string, std::string> expected{
        {"de_de", "Hoch"}, {"Deutsch", "Deutsch"}, {"x", "2"}, {"plain", "plain"}};
    EXPECT_EQ(names, expected);
}

} // namespace
} // namespace qstest
